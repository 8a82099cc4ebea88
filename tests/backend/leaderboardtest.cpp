// The "leaderboard" procedure and the best-per-user table behind it, at the SQL level. Each test
// empties the board it uses first, so the expected boards are exact.

#include "support/testbackend.h"

#include <QTest>
#include <QUuid>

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
    // The counts behind the ranks, per whole wpm, exact speed and (on time boards) exact speed
    // and month, match the bests they count, on every board.
    const SqlResult drift = m_backend.exec(QStringLiteral(
        "with bests as (select mode, amount, floor(wpm)::integer as bucket, wpm from "
        "               public.best_results), "
        "     whole as (select coalesce(c.mode, b.mode) as mode, c.entries, b.entries as actual "
        "               from (select * from public.best_result_counts where entries <> 0) c "
        "               full join (select mode, amount, bucket, count(*) as entries from bests "
        "                          group by 1, 2, 3) b "
        "               on (c.mode, c.amount, c.bucket) = (b.mode, b.amount, b.bucket)), "
        "     speeds as (select coalesce(c.mode, b.mode) as mode, c.entries, b.entries as actual "
        "                from (select * from public.best_speed_counts where entries <> 0) c "
        "                full join (select mode, amount, wpm, count(*) as entries from bests "
        "                           group by 1, 2, 3) b "
        "                on (c.mode, c.amount, c.wpm) = (b.mode, b.amount, b.wpm)), "
        "     months as (select coalesce(c.mode, b.mode) as mode, c.entries, b.entries as actual "
        "                from (select * from public.best_speed_month_counts where entries <> 0) c "
        "                full join (select mode, amount, wpm, public.result_month(created_at) as "
        "                           month, count(*) as entries from public.best_results "
        "                           where mode = 'time' group by 1, 2, 3, 4) b "
        "                on (c.mode, c.amount, c.wpm, c.month) = (b.mode, b.amount, b.wpm, "
        "b.month)) "
        "select 'whole', * from whole where entries is distinct from actual "
        "union all select 'speed', * from speeds where entries is distinct from actual "
        "union all select 'month', * from months where entries is distinct from actual"));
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
    // Five speeds within three whole wpm: tenths of a wpm on a time board, hundredths on a words
    // board (whose players sharing a speed are counted without the counts per month).
    QTest::addColumn<QString>("speeds");
    // The first of four creation times, and the step between them.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("step");
    const QString june = QStringLiteral("2025-06-01 12:00+00");
    const QString days = QStringLiteral("20 days");
    QTest::newRow("time") << kMode << kAmount
                          << QStringLiteral("{60, 60.1, 60.2, 60.2, 60.2, 60.1, 61.5, 99.9}")
                          << june << days;
    QTest::newRow("words") << QStringLiteral("words") << QStringLiteral("100")
                           << QStringLiteral("{60, 60.01, 60.02, 60.02, 60.02, 60.01, 61.5, 99.99}")
                           << june << days;
    // Ties whose times straddle the end of a month (UTC): the earlier month's players are
    // counted from the counts per month, the later month's one by one.
    QTest::newRow("time across a month's end")
        << kMode << kAmount << QStringLiteral("{60, 60.1, 60.2, 60.2, 60.2, 60.1, 61.5, 99.9}")
        << QStringLiteral("2025-06-30 23:59:58+00") << QStringLiteral("1 second");
    // Ties over four months, so that one statement moves the counts of several months at one
    // speed.
    QTest::newRow("time over four months")
        << kMode << kAmount << QStringLiteral("{60, 60.1, 60.2, 60.2, 60.2, 60.1, 61.5, 99.9}")
        << june << QStringLiteral("31 days");
}

void LeaderboardTest::ranksMatchANaiveRankingWithManyTies() {
    QFETCH(QString, mode);
    QFETCH(QString, amount);
    QFETCH(QString, speeds);
    QFETCH(QString, start);
    QFETCH(QString, step);
    QVERIFY(
        m_backend
            .exec(QStringLiteral("delete from public.results where mode = $1 and amount = $2::int"),
                  {mode, amount})
            .ok);
    // 300 players, one to three results each, at five speeds within three whole wpm and four
    // creation times (in two to four months): most players share their exact speed, many also
    // its time.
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
    const SqlResult seeded = m_backend.exec(
        seedResults, {idArray, mode, amount, QStringLiteral("first"), speeds, start, step});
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
    const SqlResult more = m_backend.exec(
        seedResults, {QLatin1Char('{') + ids.mid(0, 100).join(QLatin1Char(',')) + QLatin1Char('}'),
                      mode, amount, QStringLiteral("second"), speeds, start, step});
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
    const SqlResult bucket =
        m_backend.exec(QStringLiteral("select max(bucket) from public.best_result_counts "
                                      "where mode = $1 and amount = $2::int and entries >= 50"),
                       {kMode, kAmount});
    QCOMPARE(bucket.value(), crowded);
    const QStringList differences = rankDifferences(kMode, kAmount);
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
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
