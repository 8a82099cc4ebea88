// Results arrive no faster than tests can be played, at the SQL level, under the API roles as the
// REST interface sets them. Time passes by moving the user's pacing clocks into the past, as if
// the seconds had gone by: the database's own clock is the real one.

#include "support/testbackend.h"

#include <QTest>

#include <algorithm>

namespace {

// A finished test: its mode and amount, how long it took to play (a time test: its amount), and
// how late its result reached the server.
struct Played {
    const char* mode;
    int amount;
    double seconds;
    double delay;
};

} // namespace

Q_DECLARE_METATYPE(QList<Played>)

class ResultPacingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void backToBackTestsAreAccepted_data();
    void backToBackTestsAreAccepted();
    void timeTestsFasterThanPlayedAreRefused();
    void sameInstantTimeTestsBeyondTheSlackAreRefused();
    void burstOfResultsIsLimited();
    void ownerIsNotPaced();

private:
    QString user();
    // `count` results in one statement: they arrive at the same instant.
    SqlResult insert(const QString& userId, const QString& mode, int amount, int count = 1,
                     const QString& role = QStringLiteral("authenticated"));
    void pass(const QString& userId, double seconds);
    int resultCount(const QString& userId);

    TestBackend m_backend;
};

void ResultPacingTest::initTestCase() {
    if (!TestBackend::configured()) {
        QSKIP("needs the backend fixture");
    }
}

QString ResultPacingTest::user() {
    const QString id = m_backend.createUser(m_backend.uniqueUsername(QStringLiteral("Pace")));
    return id;
}

SqlResult ResultPacingTest::insert(const QString& userId, const QString& mode, int amount,
                                   int count, const QString& role) {
    // 48 wpm is whole characters on every time board.
    return m_backend.execAs(
        role, TestBackend::userClaims(userId),
        QStringLiteral("insert into public.results (user_id, mode, amount, wpm, raw, accuracy, "
                       "consistency) select $1, $2, $3::int, 48, 48, 97, 80 "
                       "from generate_series(1, $4::int)"),
        {userId, mode, QString::number(amount), QString::number(count)});
}

void ResultPacingTest::pass(const QString& userId, double seconds) {
    const SqlResult moved = m_backend.exec(
        QStringLiteral("update public.result_pacing "
                       "set played_until = played_until - make_interval(secs => $2::float8), "
                       "burst_until = burst_until - make_interval(secs => $2::float8) "
                       "where user_id = $1"),
        {userId, QString::number(seconds, 'f', 3)});
    QVERIFY2(moved.ok, qPrintable(moved.describe()));
}

int ResultPacingTest::resultCount(const QString& userId) {
    return m_backend
        .exec(QStringLiteral("select count(*) from public.results where user_id = $1"), {userId})
        .value()
        .toInt();
}

void ResultPacingTest::backToBackTestsAreAccepted_data() {
    QTest::addColumn<QList<Played>>("tests");
    QList<Played> onTime;
    QList<Played> lateAndBunched;
    QList<Played> mixed;
    const double delays[] = {0, 55, 50, 45, 40, 0, 59, 0, 30, 59, 58, 1, 0, 57, 20};
    for (double delay : delays) {
        onTime.append({"time", 15, 15, 0});
        lateAndBunched.append({"time", 15, 15, delay});
    }
    // Quick words tests between time tests of every length, most of them delayed.
    int next = 0;
    for (int amount : {120, 60, 30, 15, 120, 15, 60}) {
        mixed.append({"time", amount, double(amount), delays[next++ % 15]});
        mixed.append({"words", 10, 2.5, delays[next++ % 15]});
        mixed.append({"words", 25, 6, delays[next++ % 15]});
    }
    QTest::newRow("time 15, on time") << onTime;
    QTest::newRow("time 15, late and bunched") << lateAndBunched;
    // Some of these arrive after results of tests played later.
    QTest::newRow("mixed, late, bunched and out of order") << mixed;
}

void ResultPacingTest::backToBackTestsAreAccepted() {
    QFETCH(QList<Played>, tests);
    const QString player = user();
    // Results arrive in the order of their arrival times, not of the tests.
    QList<std::pair<double, Played>> arrivals;
    double end = 0;
    for (const Played& test : tests) {
        end += test.seconds;
        arrivals.append({end + test.delay, test});
    }
    std::stable_sort(arrivals.begin(), arrivals.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    double now = arrivals.first().first;
    for (const auto& [arrival, test] : arrivals) {
        pass(player, arrival - now);
        now = arrival;
        const SqlResult inserted = insert(player, QString::fromLatin1(test.mode), test.amount);
        QVERIFY2(inserted.ok,
                 qPrintable(QStringLiteral("at %1 s: %2").arg(now).arg(inserted.describe())));
    }
    QCOMPARE(resultCount(player), tests.size());
}

void ResultPacingTest::timeTestsFasterThanPlayedAreRefused() {
    // A time 60 result every 30 seconds: the slack (a minute) and the longest test (two) let the
    // first ones through, then the results must keep to a minute each.
    const QString forger = user();
    int accepted = 0;
    SqlResult refused;
    for (int attempt = 0; attempt < 10 && refused.sqlState.isEmpty(); ++attempt) {
        if (attempt > 0) {
            pass(forger, 30);
        }
        const SqlResult inserted = insert(forger, QStringLiteral("time"), 60);
        if (inserted.ok) {
            ++accepted;
        } else {
            refused = inserted;
        }
    }
    QCOMPARE(accepted, 5);
    QCOMPARE(refused.sqlState, QStringLiteral("23514"));
    QVERIFY2(refused.error.contains(QStringLiteral("results_played_in_real_time")),
             qPrintable(refused.error));
    QCOMPARE(resultCount(forger), 5);
    // The refused result did not count: 30 seconds later there is room for one more.
    pass(forger, 30);
    QVERIFY(insert(forger, QStringLiteral("time"), 60).ok);
    QCOMPARE(insert(forger, QStringLiteral("time"), 15).sqlState, QStringLiteral("23514"));
    // Words tests have no fixed length; they are only held to the burst limit.
    QVERIFY(insert(forger, QStringLiteral("words"), 10).ok);
}

void ResultPacingTest::sameInstantTimeTestsBeyondTheSlackAreRefused() {
    // Twelve 15-second tests fit into the slack and the longest test (three minutes), a
    // thirteenth does not.
    const QString forger = user();
    QCOMPARE(insert(forger, QStringLiteral("time"), 15, 13).sqlState, QStringLiteral("23514"));
    QCOMPARE(resultCount(forger), 0);
    const SqlResult twelve = insert(forger, QStringLiteral("time"), 15, 12);
    QVERIFY2(twelve.ok, qPrintable(twelve.describe()));
    QCOMPARE(insert(forger, QStringLiteral("time"), 15).sqlState, QStringLiteral("23514"));
    pass(forger, 15);
    QVERIFY(insert(forger, QStringLiteral("time"), 15).ok);
    QCOMPARE(resultCount(forger), 13);
}

void ResultPacingTest::burstOfResultsIsLimited() {
    // Twenty results at once, then one a second.
    const QString flooder = user();
    const SqlResult burst = insert(flooder, QStringLiteral("words"), 10, 20);
    QVERIFY2(burst.ok, qPrintable(burst.describe()));
    const SqlResult refused = insert(flooder, QStringLiteral("words"), 10, 5);
    QCOMPARE(refused.sqlState, QStringLiteral("23514"));
    QVERIFY2(refused.error.contains(QStringLiteral("results_burst_limit")),
             qPrintable(refused.error));
    pass(flooder, 5);
    QVERIFY(insert(flooder, QStringLiteral("words"), 10, 5).ok);
    QCOMPARE(insert(flooder, QStringLiteral("words"), 10, 5).sqlState, QStringLiteral("23514"));
    pass(flooder, 60);
    QVERIFY(insert(flooder, QStringLiteral("words"), 25, 20).ok);
    QCOMPARE(resultCount(flooder), 45);
}

void ResultPacingTest::ownerIsNotPaced() {
    // The project's owner loads results at any pace, through the service role or as postgres.
    const QString player = user();
    const SqlResult inserted =
        insert(player, QStringLiteral("time"), 120, 25, QStringLiteral("service_role"));
    QVERIFY2(inserted.ok, qPrintable(inserted.describe()));
    const SqlResult seeded = m_backend.exec(
        QStringLiteral("insert into public.results (user_id, mode, amount, wpm, raw, accuracy, "
                       "consistency) select $1, 'time', 120, 48, 48, 97, 80 "
                       "from generate_series(1, 25)"),
        {player});
    QVERIFY2(seeded.ok, qPrintable(seeded.describe()));
    QCOMPARE(resultCount(player), 50);
    // The user's own next result is still paced from scratch.
    QVERIFY(insert(player, QStringLiteral("time"), 120).ok);
}

QTEST_GUILESS_MAIN(ResultPacingTest)
#include "resultpacingtest.moc"
