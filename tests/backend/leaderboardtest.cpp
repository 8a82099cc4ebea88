// The "leaderboard" procedure and the best-per-user table behind it, at the SQL level. Each test
// empties the board it uses first, so the expected boards are exact.

#include "support/testbackend.h"

#include <QScopeGuard>
#include <QTest>
#include <QUuid>

#include <thread>

namespace {

const QString kMode = QStringLiteral("time");
const QString kAmount = QStringLiteral("120");

} // namespace

class LeaderboardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void ranksUsersByBestSpeed();
    void oneRowPerUserWithTheBestResult();
    void earlierResultWinsATie_data();
    void earlierResultWinsATie();
    void userFilterAndLimit();
    void manyResultsInOneStatement();
    void boardsAreSeparate();
    void readableByEveryone();
    void removedResultsLeaveTheBoard();
    void ranksMatchANaiveRankingWithManyTies_data();
    void ranksMatchANaiveRankingWithManyTies();
    void ranksAroundTheFiftiethRow_data();
    void ranksAroundTheFiftiethRow();
    void changedBestsMoveTheirCounts_data();
    void changedBestsMoveTheirCounts();
    void concurrentStatementsCountTheSameKey_data();
    void concurrentStatementsCountTheSameKey();
    void filterReachesTheIndexes();

private:
    QString user(const QString& prefix);
    // Inserts a result as its user would, through the API roles, long after the user's last.
    void submit(const QString& userId, const QString& wpm, const QString& amount = kAmount);
    // Inserts a result with a given creation time (as an administrator could).
    // Speeds on this board are whole characters: tenths of a wpm. Raw defaults to wpm.
    void seed(const QString& userId, const QString& wpm, const QString& createdAt,
              const QString& raw = {});
    // Players whose ranks differ from a naive ranking of all results, as "user: rank, naive"
    // lines: the whole board, and each player's own entry as the REST interface reads it.
    QStringList rankDifferences(const QString& mode, const QString& amount);
    // The board as "rank username wpm" lines.
    QStringList board(const QString& amount = kAmount, const QString& tail = {},
                      const QStringList& params = {});

    TestBackend m_backend;
    QHash<QString, QString> m_names;
};

void LeaderboardTest::initTestCase() {
    if (!TestBackend::configured()) {
        QSKIP("needs the backend fixture");
    }
}

void LeaderboardTest::init() {
    const SqlResult cleared = m_backend.exec(
        QStringLiteral("delete from public.results where mode = $1 and amount = $2::int"),
        {kMode, kAmount});
    QVERIFY2(cleared.ok, qPrintable(cleared.describe()));
}

void LeaderboardTest::cleanup() {
    QVERIFY(m_backend.exec(QStringLiteral("reset timezone")).ok);
    // The counts behind the ranks, per whole wpm and per slot (on time boards per slot and month),
    // are those of the bests they count, on every board.
    const SqlResult drift = m_backend.exec(QStringLiteral(
        "with whole as (select c.wpm, b.mode, b.amount, b.entries "
        "               from public.best_wpm_counts c "
        "               cross join lateral (values ('time', 15, c.time_15), "
        "                   ('time', 30, c.time_30), ('time', 60, c.time_60), "
        "                   ('time', 120, c.time_120), "
        "                   ('words', 10, c.words_10), ('words', 25, c.words_25), "
        "                   ('words', 50, c.words_50), ('words', 100, c.words_100)) "
        "                   as b(mode, amount, entries) "
        "               where b.entries <> 0), "
        "     whole_drift as (select coalesce(c.mode, b.mode) as mode, c.entries, "
        "                            b.entries as actual "
        "                     from whole c "
        "                     full join (select floor(wpm)::integer as wpm, mode, amount, "
        "                                       count(*) as entries "
        "                                from public.best_results group by 1, 2, 3) b "
        "                     on (c.wpm, c.mode, c.amount) = (b.wpm, b.mode, b.amount)), "
        "     slot_drift as (select c.key, c.entries, b.entries as actual "
        "                    from (select * from public.best_slot_counts where entries <> 0) c "
        "                    full join (select public.best_count_key_of(mode, amount, wpm, "
        "                                                               created_at) as key, "
        "                                      count(*) as entries "
        "                               from public.best_results group by 1) b "
        "                    on c.key = b.key) "
        "select 'whole', mode, entries, actual from whole_drift "
        "where entries is distinct from actual "
        "union all select 'slot', key::text, entries, actual from slot_drift "
        "where entries is distinct from actual"));
    QVERIFY2(drift.ok && drift.rows.isEmpty(), qPrintable(drift.describe()));
}

QString LeaderboardTest::user(const QString& prefix) {
    const QString name = m_backend.uniqueUsername(prefix);
    QString id = m_backend.createUser(name);
    m_names.insert(id, name);
    return id;
}

void LeaderboardTest::submit(const QString& userId, const QString& wpm, const QString& amount) {
    // Each result arrives long after the user's previous one (the pacing has a test of its own).
    QVERIFY(
        m_backend
            .exec(QStringLiteral("delete from public.result_pacing where user_id = $1"), {userId})
            .ok);
    const SqlResult inserted = m_backend.execAs(
        QStringLiteral("authenticated"), TestBackend::userClaims(userId),
        QStringLiteral("insert into public.results (mode, amount, wpm, raw, accuracy, consistency) "
                       "values ($1, $2, $3, $3, 95, 80)"),
        {kMode, amount, wpm});
    QVERIFY2(inserted.ok, qPrintable(inserted.describe()));
}

void LeaderboardTest::seed(const QString& userId, const QString& wpm, const QString& createdAt,
                           const QString& raw) {
    const SqlResult inserted = m_backend.exec(
        QStringLiteral("insert into public.results (user_id, mode, amount, wpm, raw, accuracy, "
                       "consistency, created_at) values ($1, $2, $3, $4, $5, 95, 80, $6)"),
        {userId, kMode, kAmount, wpm, raw.isNull() ? wpm : raw, createdAt});
    QVERIFY2(inserted.ok, qPrintable(inserted.describe()));
}

QStringList LeaderboardTest::board(const QString& amount, const QString& tail,
                                   const QStringList& params) {
    const SqlResult rows = m_backend.execAs(
        QStringLiteral("authenticated"), TestBackend::userClaims(m_names.keys().value(0)),
        QStringLiteral("select rank, username, wpm from public.leaderboard($1, $2) ") + tail,
        QStringList{kMode, amount} + params);
    QStringList lines;
    if (!rows.ok) {
        lines << rows.describe();
    }
    for (const QStringList& row : rows.rows) {
        lines << row.join(QLatin1Char(' '));
    }
    return lines;
}

void LeaderboardTest::ranksUsersByBestSpeed() {
    const QString slow = user(QStringLiteral("Slow"));
    const QString fast = user(QStringLiteral("Fast"));
    const QString mid = user(QStringLiteral("Mid"));
    const QString quick = user(QStringLiteral("Quick"));
    submit(slow, QStringLiteral("50.5"));
    submit(fast, QStringLiteral("120.3"));
    submit(mid, QStringLiteral("80"));
    submit(quick, QStringLiteral("100"));
    QCOMPARE(board(), (QStringList{"1 " + m_names[fast] + " 120.3", "2 " + m_names[quick] + " 100",
                                   "3 " + m_names[mid] + " 80", "4 " + m_names[slow] + " 50.5"}));
}

void LeaderboardTest::oneRowPerUserWithTheBestResult() {
    const QString player = user(QStringLiteral("Many"));
    const QString rival = user(QStringLiteral("Rival"));
    seed(player, QStringLiteral("60"), QStringLiteral("2025-03-01 10:00:00+00"),
         QStringLiteral("61"));
    seed(player, QStringLiteral("90"), QStringLiteral("2025-03-02 10:00:00+00"),
         QStringLiteral("92"));
    seed(player, QStringLiteral("70"), QStringLiteral("2025-03-03 10:00:00+00"),
         QStringLiteral("71"));
    seed(rival, QStringLiteral("85"), QStringLiteral("2025-03-01 09:00:00+00"));
    QCOMPARE(board(), (QStringList{"1 " + m_names[player] + " 90", "2 " + m_names[rival] + " 85"}));
    // Every column of the row comes from the best result.
    const SqlResult row = m_backend.exec(
        QStringLiteral(
            "select user_id, wpm, raw, accuracy, consistency, created_at = $3::timestamptz "
            "from public.leaderboard($1, $2) where user_id = $4"),
        {kMode, kAmount, QStringLiteral("2025-03-02 10:00:00+00"), player});
    QCOMPARE(row.rows.value(0), (QStringList{player, "90", "92", "95", "80", "t"}));
}

void LeaderboardTest::earlierResultWinsATie_data() {
    QTest::addColumn<bool>("earlierInsertedFirst");
    QTest::newRow("earlier inserted first") << true;
    QTest::newRow("earlier inserted last") << false;
}

void LeaderboardTest::earlierResultWinsATie() {
    QFETCH(bool, earlierInsertedFirst);
    const QString early = QStringLiteral("2025-05-01 12:00:00+00");
    const QString late = QStringLiteral("2025-05-01 12:00:01+00");
    const QString first = user(QStringLiteral("First"));
    const QString second = user(QStringLiteral("Second"));
    if (earlierInsertedFirst) {
        seed(first, QStringLiteral("100"), early, QStringLiteral("101"));
        seed(second, QStringLiteral("100"), late);
        seed(first, QStringLiteral("100"), late, QStringLiteral("102"));
    } else {
        seed(first, QStringLiteral("100"), late, QStringLiteral("102"));
        seed(second, QStringLiteral("100"), late);
        seed(first, QStringLiteral("100"), early, QStringLiteral("101"));
    }
    QCOMPARE(board(),
             (QStringList{"1 " + m_names[first] + " 100", "2 " + m_names[second] + " 100"}));
    // The same user's equal result keeps the earlier one.
    const SqlResult kept = m_backend.exec(
        QStringLiteral("select raw from public.leaderboard($1, $2) where user_id = $3"),
        {kMode, kAmount, first});
    QCOMPARE(kept.value(), QStringLiteral("101"));
}

void LeaderboardTest::userFilterAndLimit() {
    // Speeds within one whole wpm and across several, slowest first.
    const QStringList speeds{"150", "170.1", "170.9", "170.5", "200", "199.9"};
    QStringList ids;
    for (const QString& speed : speeds) {
        ids << user(QStringLiteral("Rank"));
        submit(ids.last(), speed);
    }
    const QStringList expected{"1 " + m_names[ids[4]] + " 200",   "2 " + m_names[ids[5]] + " 199.9",
                               "3 " + m_names[ids[2]] + " 170.9", "4 " + m_names[ids[3]] + " 170.5",
                               "5 " + m_names[ids[1]] + " 170.1", "6 " + m_names[ids[0]] + " 150"};
    QCOMPARE(board(), expected);
    const QString filter = QStringLiteral("where user_id = $3 limit 1");
    for (const QString& line : expected) {
        const QString id = m_names.key(line.section(QLatin1Char(' '), 1, 1));
        QCOMPARE(board(kAmount, filter, {id}), QStringList{line});
    }
    QCOMPARE(board(kAmount, filter, {user(QStringLiteral("Absent"))}), QStringList{});
    QCOMPARE(board(kAmount, QStringLiteral("limit 2")), expected.mid(0, 2));
    // A better result moves the user up and everyone passed down by one.
    submit(ids[0], QStringLiteral("170.7"));
    QCOMPARE(board(kAmount, filter, {ids[0]}), QStringList{"4 " + m_names[ids[0]] + " 170.7"});
    QCOMPARE(board(kAmount, filter, {ids[3]}), QStringList{"5 " + m_names[ids[3]] + " 170.5"});
    QCOMPARE(board(kAmount, filter, {ids[1]}), QStringList{"6 " + m_names[ids[1]] + " 170.1"});
    submit(ids[1], QStringLiteral("201"));
    QCOMPARE(board(kAmount, filter, {ids[1]}), QStringList{"1 " + m_names[ids[1]] + " 201"});
    QCOMPARE(board(kAmount, filter, {ids[4]}), QStringList{"2 " + m_names[ids[4]] + " 200"});
}

void LeaderboardTest::manyResultsInOneStatement() {
    const QString player = user(QStringLiteral("Batch"));
    const QString rival = user(QStringLiteral("Rival"));
    seed(rival, QStringLiteral("95.5"), QStringLiteral("2025-02-01 00:00:00+00"));
    // Several results of two users at once, the best of one user in the middle.
    const SqlResult inserted = m_backend.exec(
        QStringLiteral("insert into public.results (user_id, mode, amount, wpm, raw, accuracy, "
                       "consistency, created_at) values "
                       "($1, $3, $4::int, 90, 91, 95, 80, '2025-02-02'), "
                       "($1, $3, $4::int, 97.3, 98, 95, 80, '2025-02-03'), "
                       "($2, $3, $4::int, 80, 81, 95, 80, '2025-02-04'), "
                       "($1, $3, $4::int, 96, 97, 95, 80, '2025-02-05'), "
                       "($2, $3, $4::int, 99, 99, 95, 80, '2025-02-06')"),
        {player, rival, kMode, kAmount});
    QVERIFY2(inserted.ok, qPrintable(inserted.describe()));
    QCOMPARE(board(),
             (QStringList{"1 " + m_names[rival] + " 99", "2 " + m_names[player] + " 97.3"}));
    const SqlResult row = m_backend.exec(
        QStringLiteral("select raw from public.leaderboard($1, $2) where user_id = $3"),
        {kMode, kAmount, player});
    QCOMPARE(row.value(), QStringLiteral("98"));
}

void LeaderboardTest::boardsAreSeparate() {
    const QString player = user(QStringLiteral("Boards"));
    submit(player, QStringLiteral("150"), QStringLiteral("60"));
    submit(player, QStringLiteral("55"));
    QCOMPARE(board(), QStringList{"1 " + m_names[player] + " 55"});
    const QStringList other =
        board(QStringLiteral("60"), QStringLiteral("where user_id = $3"), {player});
    QCOMPARE(other.size(), 1);
    QVERIFY2(other.first().endsWith(m_names[player] + " 150"), qPrintable(other.first()));
    // A board that is not offered is simply empty.
    QCOMPARE(board(QStringLiteral("45")), QStringList{});
}

void LeaderboardTest::readableByEveryone() {
    const QString player = user(QStringLiteral("Public"));
    submit(player, QStringLiteral("77.7"));
    const QString call =
        QStringLiteral("select rank, username from public.leaderboard($1, $2::int)");
    const SqlResult anon =
        m_backend.execAs(QStringLiteral("anon"), TestBackend::anonClaims(), call, {kMode, kAmount});
    QVERIFY2(anon.ok, qPrintable(anon.describe()));
    QCOMPARE(anon.rows, (QList<QStringList>{{"1", m_names[player]}}));
}

void LeaderboardTest::removedResultsLeaveTheBoard() {
    const QString player = user(QStringLiteral("Removed"));
    const QString rival = user(QStringLiteral("Stays"));
    seed(player, QStringLiteral("90"), QStringLiteral("2025-01-01 00:00:00+00"));
    seed(player, QStringLiteral("120"), QStringLiteral("2025-01-02 00:00:00+00"));
    seed(rival, QStringLiteral("100"), QStringLiteral("2025-01-01 00:00:00+00"));
    QCOMPARE(board().first(), "1 " + m_names[player] + " 120");
    // An administrator removes the best result: the next best counts.
    QVERIFY(m_backend
                .exec(QStringLiteral("delete from public.results where user_id = $1 and wpm = 120"),
                      {player})
                .ok);
    QCOMPARE(board(),
             (QStringList{"1 " + m_names[rival] + " 100", "2 " + m_names[player] + " 90"}));
    // Deleting the account removes its entry.
    QVERIFY(m_backend.exec(QStringLiteral("delete from auth.users where id = $1"), {player}).ok);
    QCOMPARE(board(), QStringList{"1 " + m_names[rival] + " 100"});
}

QStringList LeaderboardTest::rankDifferences(const QString& mode, const QString& amount) {
    const QString naive = QStringLiteral(
        "(select row_number() over (order by b.wpm desc, b.created_at, b.id) as rank, b.user_id "
        " from (select distinct on (r.user_id) r.* from public.results r "
        "       where r.mode = $1 and r.amount = $2::int "
        "       order by r.user_id, r.wpm desc, r.created_at, r.id) b)");
    const SqlResult board = m_backend.exec(
        QStringLiteral("select coalesce(n.user_id, l.user_id) || ': ' || coalesce(l.rank::text, "
                       "'none') || ', ' || coalesce(n.rank::text, 'none') "
                       "from public.leaderboard($1, $2::int) l full join ") +
            naive +
            QStringLiteral(" n on n.user_id = l.user_id where l.rank is distinct from n.rank"),
        {mode, amount});
    QStringList differences;
    if (!board.ok) {
        return {board.describe()};
    }
    for (const QStringList& row : board.rows) {
        differences << row.value(0);
    }
    // Each player's own entry, filtered and limited as the REST interface applies it.
    const SqlResult players = m_backend.exec(QStringLiteral("select n.user_id, n.rank from ") +
                                                 naive + QStringLiteral(" n"),
                                             {mode, amount});
    for (const QStringList& player : players.rows) {
        const SqlResult own = m_backend.execAs(
            QStringLiteral("anon"), TestBackend::anonClaims(),
            QStringLiteral("select rank from public.leaderboard($1, $2::int) where user_id = $3 "
                           "limit 1"),
            {mode, amount, player.value(0)});
        if (own.value() != player.value(1)) {
            differences << player.value(0) + QStringLiteral(" alone: ") + own.value() +
                               QStringLiteral(", ") + player.value(1);
        }
    }
    return differences;
}

void LeaderboardTest::ranksMatchANaiveRankingWithManyTies_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("amount");
    // Eight speeds, six of them within 60 wpm: tenths of a wpm on a time board, hundredths on a
    // words board (whose players sharing a speed are counted without the counts per month).
    QTest::addColumn<QString>("speeds");
    // The first of four creation times, and the step between them.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("step");
    // The session's time zone while the results are stored (months are UTC's).
    QTest::addColumn<QString>("timeZone");
    const QString june = QStringLiteral("2025-06-01 12:00+00");
    const QString days = QStringLiteral("20 days");
    const QString utc = QStringLiteral("UTC");
    const QString ties = QStringLiteral("{60, 60.1, 60.2, 60.2, 60.2, 60.1, 61.5, 99.9}");
    QTest::newRow("time") << kMode << kAmount << ties << june << days << utc;
    QTest::newRow("words") << QStringLiteral("words") << QStringLiteral("100")
                           << QStringLiteral("{60, 60.01, 60.02, 60.02, 60.02, 60.01, 61.5, 99.99}")
                           << june << days << utc;
    // Speeds on both sides of a whole wpm's bounds, where the slots of one whole wpm end.
    QTest::newRow("time at the bounds of a whole wpm")
        << kMode << kAmount << QStringLiteral("{60, 60, 60.9, 60.9, 60.5, 60.1, 61, 99.9}") << june
        << days << utc;
    QTest::newRow("words at the bounds of a whole wpm")
        << QStringLiteral("words") << QStringLiteral("100")
        << QStringLiteral("{60, 60, 60.99, 60.99, 60.5, 60.01, 61, 99.99}") << june << days << utc;
    // Speeds that share a slot of the counts without being equal: forged ones, which a time board
    // accepts within the tolerance of its whole characters, and a words board as they come.
    QTest::newRow("time, unequal speeds in one slot")
        << kMode << kAmount
        << QStringLiteral("{60.2, 60.2, 60.20000005, 60.19999995, 60.2, 60.1, 61.5, 99.9}") << june
        << days << utc;
    QTest::newRow("words, unequal speeds in one slot")
        << QStringLiteral("words") << QStringLiteral("100")
        << QStringLiteral("{60, 60.001, 60.004, 60.0078, 60.005, 60.01, 61.5, 99.99}") << june
        << days << utc;
    // Ties whose times straddle the end of a month (UTC): the earlier month's players are
    // counted from the counts per month, the later month's one by one.
    const QString seconds = QStringLiteral("1 second");
    QTest::newRow("time across a month's end")
        << kMode << kAmount << ties << QStringLiteral("2025-06-30 23:59:58+00") << seconds << utc;
    QTest::newRow("time across a year's end")
        << kMode << kAmount << ties << QStringLiteral("2025-12-31 23:59:58+00") << seconds << utc;
    QTest::newRow("time across the first year, which follows 1 BC")
        << kMode << kAmount << ties << QStringLiteral("0001-12-31 23:59:58+00 BC") << seconds
        << utc;
    // Stored where it is already the next month.
    QTest::newRow("time across a month's end, stored at UTC+14")
        << kMode << kAmount << ties << QStringLiteral("2025-06-30 23:59:58+00") << seconds
        << QStringLiteral("Pacific/Kiritimati");
    QTest::newRow("time at the end of time")
        << kMode << kAmount << ties << QStringLiteral("infinity") << seconds << utc;
    // Ties over four months, so that one statement moves the counts of several months at one
    // speed.
    QTest::newRow("time over four months")
        << kMode << kAmount << ties << june << QStringLiteral("31 days") << utc;
}

void LeaderboardTest::ranksMatchANaiveRankingWithManyTies() {
    QFETCH(QString, mode);
    QFETCH(QString, amount);
    QFETCH(QString, speeds);
    QFETCH(QString, start);
    QFETCH(QString, step);
    QFETCH(QString, timeZone);
    QVERIFY(
        m_backend
            .exec(QStringLiteral("delete from public.results where mode = $1 and amount = $2::int"),
                  {mode, amount})
            .ok);
    // Results are stored in the given time zone, ranks read in the session's own.
    const auto storedIn = [this](const QString& zone) {
        return m_backend.exec(QStringLiteral("select set_config('timezone', $1, false)"), {zone})
            .ok;
    };
    const auto storedAsUsual = [this] {
        return m_backend.exec(QStringLiteral("reset timezone")).ok;
    };
    // 300 players, one to three results each, at eight speeds (six within one whole wpm) and four
    // creation times (in up to four months): most players share their exact speed, many also its
    // time.
    QStringList ids;
    for (int i = 0; i < 300; ++i) {
        ids << user(QStringLiteral("Tie"));
    }
    const QString seedResults = QStringLiteral(
        "insert into public.results (user_id, mode, amount, wpm, raw, accuracy, consistency, "
        "created_at) "
        "select u.id, $2, $3::int, s.wpm, s.wpm, 95, 80, "
        "       $6::timestamptz + (abs(hashtext(u.id::text || n || $4)) % 4) * $7::interval "
        "from unnest($1::uuid[]) as u(id), "
        "     generate_series(1, 1 + abs(hashtext(u.id::text || $4)) % 3) as n, "
        "     lateral (select ($5::float8[])"
        "                     [1 + abs(hashtext(u.id::text || n || 'speed' || $4)) % 8] as wpm) s");
    const QString idArray = QLatin1Char('{') + ids.join(QLatin1Char(',')) + QLatin1Char('}');
    QVERIFY(storedIn(timeZone));
    const SqlResult seeded = m_backend.exec(
        seedResults, {idArray, mode, amount, QStringLiteral("first"), speeds, start, step});
    QVERIFY(storedAsUsual());
    QVERIFY2(seeded.ok, qPrintable(seeded.describe()));
    const SqlResult entries = m_backend.exec(
        QStringLiteral("select count(*) from public.leaderboard($1, $2::int)"), {mode, amount});
    QCOMPARE(entries.value(), QString::number(ids.size()));
    // Enough players within 60 wpm that their ranks come from the finer counts, few enough
    // within 61 and 99 that theirs are counted on the board.
    const SqlResult crowded = m_backend.exec(
        QStringLiteral("select count(*) filter (where floor(wpm) = 60) > 100, "
                       "count(*) filter (where floor(wpm) = 61) <= 100 "
                       "from public.best_results where mode = $1 and amount = $2::int"),
        {mode, amount});
    QCOMPARE(crowded.rows.value(0), (QStringList{"t", "t"}));
    {
        const QStringList differences = rankDifferences(mode, amount);
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
    }

    // Live: a third of the players add results (some better, some ties, some worse), and an
    // administrator removes some players' best results.
    QVERIFY(storedIn(timeZone));
    const SqlResult more = m_backend.exec(
        seedResults, {QLatin1Char('{') + ids.mid(0, 100).join(QLatin1Char(',')) + QLatin1Char('}'),
                      mode, amount, QStringLiteral("second"), speeds, start, step});
    QVERIFY(storedAsUsual());
    QVERIFY2(more.ok, qPrintable(more.describe()));
    const SqlResult removed = m_backend.exec(
        QStringLiteral("delete from public.results r using public.best_results b "
                       "where b.result_id = r.id and b.mode = $1 and b.amount = $2::int "
                       "and b.user_id = any($3::uuid[])"),
        {mode, amount,
         QLatin1Char('{') + ids.mid(200, 60).join(QLatin1Char(',')) + QLatin1Char('}')});
    QVERIFY2(removed.ok, qPrintable(removed.describe()));
    {
        const QStringList differences = rankDifferences(mode, amount);
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
    }
}

void LeaderboardTest::ranksAroundTheFiftiethRow_data() {
    // The first 50 rows are ranked by their position, every other row by the counts: ranks on
    // both sides of the fiftieth row, with ties across it. One speed per player, in order, from a
    // query.
    QTest::addColumn<QString>("speeds");
    // The fastest whole wpm that 50 players share, or empty when none does.
    QTest::addColumn<QString>("crowded");
    QTest::newRow("the fiftieth shares a crowded whole wpm")
        << QStringLiteral("select 120 + i / 10.0 from generate_series(1, 30) i "
                          "union all select 99.5 from generate_series(1, 60) "
                          "union all select 80 from generate_series(1, 20)")
        << QStringLiteral("99");
    QTest::newRow("no whole wpm holds fifty")
        << QStringLiteral("select 100 + i + (i % 10) / 10.0 from generate_series(1, 70) i")
        << QString();
    QTest::newRow("fifty share a whole wpm far below the top")
        << QStringLiteral("select 100 + i from generate_series(1, 70) i "
                          "union all select 60.3 from generate_series(1, 55)")
        << QStringLiteral("60");
    QTest::newRow("exactly fifty share the fastest whole wpm")
        << QStringLiteral("select 150 + (i % 3) / 10.0 from generate_series(1, 50) i "
                          "union all select 100 from generate_series(1, 30)")
        << QStringLiteral("150");
}

void LeaderboardTest::ranksAroundTheFiftiethRow() {
    QFETCH(QString, speeds);
    QFETCH(QString, crowded);
    const SqlResult wanted =
        m_backend.exec(QStringLiteral("select count(*) from (") + speeds + QStringLiteral(") s"));
    QVERIFY2(wanted.ok, qPrintable(wanted.describe()));
    QStringList ids;
    for (int i = 0; i < wanted.value().toInt(); ++i) {
        ids << user(QStringLiteral("Top"));
    }
    // Creation times repeat, so that equal speeds are ordered by time and, at equal times, by
    // result.
    const SqlResult seeded = m_backend.exec(
        QStringLiteral(
            "insert into public.results (user_id, mode, amount, wpm, raw, accuracy, "
            "consistency, created_at) "
            "select u.id, $2, $3::int, s.wpm, s.wpm, 95, 80, "
            "       timestamptz '2025-06-01 12:00+00' + (u.n * 7 % 5) * interval '1 day' "
            "from unnest($1::uuid[]) with ordinality as u(id, n) "
            "join (select row_number() over () as n, w::float8 as wpm from (") +
            speeds + QStringLiteral(") as s(w)) s on s.n = u.n"),
        {QLatin1Char('{') + ids.join(QLatin1Char(',')) + QLatin1Char('}'), kMode, kAmount});
    QVERIFY2(seeded.ok, qPrintable(seeded.describe()));
    const SqlResult bucket = m_backend.exec(
        QStringLiteral("select max(w) from (select floor(wpm) as w from public.best_results "
                       "where mode = $1 and amount = $2::int group by 1 having count(*) >= 50) b"),
        {kMode, kAmount});
    QCOMPARE(bucket.value(), crowded);
    const QStringList differences = rankDifferences(kMode, kAmount);
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
}

void LeaderboardTest::changedBestsMoveTheirCounts_data() {
    // What an administrator (or a deleted account) does to the results of the players it is given
    // as $1: each moves their bests to other counts, on this board or to another.
    QTest::addColumn<QString>("change");
    QTest::newRow("into an earlier month")
        << QStringLiteral("update public.results set created_at = created_at - interval '40 days' "
                          "where user_id = any($1::uuid[])");
    QTest::newRow("to another speed within the whole wpm")
        << QStringLiteral("update public.results set wpm = 60.9, raw = 60.9 "
                          "where user_id = any($1::uuid[]) and wpm < 61");
    QTest::newRow("to another whole wpm")
        << QStringLiteral("update public.results set wpm = 59.9, raw = 59.9 "
                          "where user_id = any($1::uuid[]) and wpm >= 60.2");
    QTest::newRow("to another board")
        << QStringLiteral("update public.results set mode = 'words', amount = 100 "
                          "where user_id = any($1::uuid[])");
    QTest::newRow("best results removed")
        << QStringLiteral("delete from public.results r using public.best_results b "
                          "where b.result_id = r.id and b.user_id = any($1::uuid[])");
    QTest::newRow("accounts deleted")
        << QStringLiteral("delete from auth.users where id = any($1::uuid[])");
}

void LeaderboardTest::changedBestsMoveTheirCounts() {
    QFETCH(QString, change);
    const QString words = QStringLiteral("words");
    const QString hundred = QStringLiteral("100");
    QVERIFY(m_backend
                .exec(QStringLiteral("delete from public.results where mode = $1 and amount = $2"),
                      {words, hundred})
                .ok);
    // 150 players crowding 60 wpm on both boards, over three months.
    QStringList ids;
    for (int i = 0; i < 150; ++i) {
        ids << user(QStringLiteral("Moved"));
    }
    const QString idArray = QLatin1Char('{') + ids.join(QLatin1Char(',')) + QLatin1Char('}');
    const SqlResult seeded = m_backend.exec(
        QStringLiteral(
            "insert into public.results (user_id, mode, amount, wpm, raw, accuracy, consistency, "
            "created_at) "
            "select u.id, b.mode, b.amount, s.wpm, s.wpm, 95, 80, "
            "       timestamptz '2025-06-01 12:00+00' + (u.n * 7 % 4) * interval '25 days' "
            "from unnest($1::uuid[]) with ordinality as u(id, n), "
            "     (values ('time', 120), ('words', 100)) as b(mode, amount), "
            "     lateral (select (array[60, 60.1, 60.2, 60.2, 60.3, 61.5])[1 + (u.n + n) % 6]"
            "                     ::float8 as wpm from generate_series(1, 1 + u.n % 2) n) s"),
        {idArray});
    QVERIFY2(seeded.ok, qPrintable(seeded.describe()));
    // Every third player, so that those changed and those not share every count.
    QStringList changedIds;
    for (qsizetype i = 0; i < ids.size(); i += 3) {
        changedIds << ids[i];
    }
    const SqlResult changed = m_backend.exec(
        change, {QLatin1Char('{') + changedIds.join(QLatin1Char(',')) + QLatin1Char('}')});
    QVERIFY2(changed.ok && changed.affected > 0, qPrintable(changed.describe()));
    for (const auto& [mode, amount] : {std::pair{kMode, kAmount}, std::pair{words, hundred}}) {
        const QStringList differences = rankDifferences(mode, amount);
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
    }
}

void LeaderboardTest::concurrentStatementsCountTheSameKey_data() {
    // Whether another player holds the speed and month already, so that the first statement finds
    // the counts to change, or makes them and the second waits for it to commit.
    QTest::addColumn<bool>("existing");
    QTest::newRow("a speed no one holds yet") << false;
    QTest::newRow("a speed someone holds") << true;
}

void LeaderboardTest::concurrentStatementsCountTheSameKey() {
    QFETCH(bool, existing);
    const QString createdAt = QStringLiteral("2031-05-02 10:00+00");
    const QString insert = QStringLiteral(
        "insert into public.results (user_id, mode, amount, wpm, raw, accuracy, consistency, "
        "created_at) values ($1, $2, $3::int, 333.3, 333.3, 95, 80, $4)");
    if (existing) {
        QVERIFY(
            m_backend.exec(insert, {user(QStringLiteral("Holder")), kMode, kAmount, createdAt}).ok);
    }
    const QString first = user(QStringLiteral("Racer"));
    const QString second = user(QStringLiteral("Racer"));
    // One statement holds its counts in an open transaction while another moves the same counts.
    TestBackend other;
    TestBackend watcher;
    const SqlResult otherPid = other.exec(QStringLiteral("select pg_backend_pid()"));
    QVERIFY2(otherPid.ok, qPrintable(otherPid.describe()));
    QVERIFY(m_backend.exec(QStringLiteral("begin")).ok);
    const SqlResult held = m_backend.exec(insert, {first, kMode, kAmount, createdAt});
    QVERIFY2(held.ok, qPrintable(held.describe()));
    SqlResult waited;
    std::thread waiting([&] { waited = other.exec(insert, {second, kMode, kAmount, createdAt}); });
    // Whatever the checks find, the transaction ends and the waiting statement returns.
    bool committed = false;
    bool released = false;
    const auto release = [&] {
        if (!released) {
            released = true;
            committed = m_backend.exec(QStringLiteral("commit")).ok;
            waiting.join();
        }
    };
    const auto releaseOnReturn = qScopeGuard(release);
    const auto waitingForALock = [&] {
        const SqlResult state = watcher.exec(
            QStringLiteral("select wait_event_type from pg_stat_activity where pid = $1::int"),
            {otherPid.value()});
        return state.value() == QStringLiteral("Lock");
    };
    QTRY_VERIFY_WITH_TIMEOUT(waitingForALock(), 10000);
    release();
    QVERIFY(committed);
    QVERIFY2(waited.ok, qPrintable(waited.describe()));
    // Both statements counted, neither lost the other's count.
    const QString players = QString::number(existing ? 3 : 2);
    const SqlResult counts = m_backend.exec(
        QStringLiteral("select (select time_120 from public.best_wpm_counts where wpm = 333), "
                       "       (select entries from public.best_slot_counts "
                       "        where key = public.best_count_key_of($1, $2, 333.3, $3))"),
        {kMode, kAmount, createdAt});
    QCOMPARE(counts.rows.value(0), (QStringList{players, players}));
    QCOMPARE(board(kAmount, QStringLiteral("where user_id = $3"), {second}),
             QStringList{players + QLatin1Char(' ') + m_names[second] + QStringLiteral(" 333.3")});
}

void LeaderboardTest::filterReachesTheIndexes() {
    // The call as the REST interface issues it; the function must be inlined so that the user
    // filter and the limit reach the indexes instead of ranking the whole board.
    const SqlResult plan = m_backend.execAs(
        QStringLiteral("anon"), TestBackend::anonClaims(),
        QStringLiteral(
            "explain with pgrst_source as (select pgrst_call.* "
            "from (select $1::json as json_data) pgrst_payload, "
            "lateral (select p_mode, p_amount from json_to_record(pgrst_payload.json_data) "
            "as _(p_mode text, p_amount integer) limit 1) pgrst_body, "
            "lateral public.leaderboard(p_mode := pgrst_body.p_mode, "
            "p_amount := pgrst_body.p_amount) pgrst_call) "
            "select coalesce(json_agg(_postgrest_t), '[]') from (select pgrst_source.* "
            "from pgrst_source where pgrst_source.user_id = $2::uuid limit 1 offset 0) "
            "_postgrest_t"),
        {QStringLiteral("{\"p_mode\":\"time\",\"p_amount\":120}"),
         QUuid::createUuid().toString(QUuid::WithoutBraces)});
    QVERIFY2(plan.ok, qPrintable(plan.describe()));
    QStringList lines;
    for (const QStringList& row : plan.rows) {
        lines << row.value(0);
    }
    const QString text = lines.join(QLatin1Char('\n'));
    QVERIFY2(!text.contains(QStringLiteral("Function Scan on leaderboard")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("WindowAgg")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("on results")), qPrintable(text));
}

QTEST_GUILESS_MAIN(LeaderboardTest)
#include "leaderboardtest.moc"
