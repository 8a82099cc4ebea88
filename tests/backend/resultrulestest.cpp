// What may be stored in "results", and by whom, at the SQL level, under the API roles exactly as
// the REST interface sets them.

#include "support/testbackend.h"

#include <QTest>

class ResultRulesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void limits_data();
    void limits();
    void boards_data();
    void boards();
    void timeTestSpeeds_data();
    void timeTestSpeeds();
    void rowBelongsToTheRequestingUser();
    void serverSetsIdAndTime_data();
    void serverSetsIdAndTime();
    void anonInsertsNothing();
    void userCannotInsertAsAnother();
    void resultsCannotBeChangedThroughTheApi_data();
    void resultsCannotBeChangedThroughTheApi();
    void usersReadOnlyTheirOwnResults();
    void bestResultsAreReadOnly();

private:
    SqlResult insertAs(const QString& userId, const QString& mode, const QString& amount,
                       const QString& wpm, const QString& raw, const QString& accuracy,
                       const QString& consistency);

    // The user's results so far are long past: the next one is not held back by the pace of
    // the earlier ones (the pacing has a test of its own).
    void allowNextResult(const QString& userId);

    TestBackend m_backend;
    QString m_user;
    QString m_other;
};

void ResultRulesTest::initTestCase() {
    if (!TestBackend::configured()) {
        QSKIP("needs the backend fixture");
    }
    m_user = m_backend.createUser(m_backend.uniqueUsername(QStringLiteral("Rules")));
    m_other = m_backend.createUser(m_backend.uniqueUsername(QStringLiteral("Other")));
    QVERIFY(!m_user.isNull());
    QVERIFY(!m_other.isNull());
}

void ResultRulesTest::allowNextResult(const QString& userId) {
    const SqlResult cleared = m_backend.exec(
        QStringLiteral("delete from public.result_pacing where user_id = $1"), {userId});
    QVERIFY2(cleared.ok, qPrintable(cleared.describe()));
}

SqlResult ResultRulesTest::insertAs(const QString& userId, const QString& mode,
                                    const QString& amount, const QString& wpm, const QString& raw,
                                    const QString& accuracy, const QString& consistency) {
    allowNextResult(userId);
    return m_backend.execAs(
        QStringLiteral("authenticated"), TestBackend::userClaims(userId),
        QStringLiteral("insert into public.results (mode, amount, wpm, raw, accuracy, consistency) "
                       "values ($1, $2, $3, $4, $5, $6) returning id"),
        {mode, amount, wpm, raw, accuracy, consistency});
}

void ResultRulesTest::limits_data() {
    QTest::addColumn<QString>("wpm");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("accuracy");
    QTest::addColumn<QString>("consistency");
    QTest::addColumn<bool>("accepted");
    const QString wpm = QStringLiteral("80");
    const QString raw = QStringLiteral("360");
    const QString accuracy = QStringLiteral("95");
    const QString consistency = QStringLiteral("70");
    QTest::newRow("typical") << wpm << raw << accuracy << consistency << true;

    QTest::newRow("wpm 0") << "0" << raw << accuracy << consistency << false;
    QTest::newRow("wpm negative") << "-1" << raw << accuracy << consistency << false;
    QTest::newRow("wpm 0.01") << "0.01" << raw << accuracy << consistency << true;
    QTest::newRow("wpm 350") << "350" << raw << accuracy << consistency << true;
    QTest::newRow("wpm 350.01") << "350.01" << raw << accuracy << consistency << false;
    QTest::newRow("wpm NaN") << "NaN" << raw << accuracy << consistency << false;
    QTest::newRow("wpm infinite") << "Infinity" << raw << accuracy << consistency << false;

    QTest::newRow("raw -0.01") << wpm << "-0.01" << accuracy << consistency << false;
    QTest::newRow("raw 400") << wpm << "400" << accuracy << consistency << true;
    QTest::newRow("raw 400.01") << wpm << "400.01" << accuracy << consistency << false;
    QTest::newRow("raw NaN") << wpm << "NaN" << accuracy << consistency << false;
    // Net characters are among the typed ones: raw is never below wpm.
    QTest::newRow("raw 0 under wpm 80") << wpm << "0" << accuracy << consistency << false;
    QTest::newRow("raw a hundredth under wpm")
        << wpm << "79.99" << accuracy << consistency << false;
    QTest::newRow("raw equal to wpm") << wpm << wpm << accuracy << consistency << true;
    QTest::newRow("wpm 350, raw 0") << "350"
                                    << "0"
                                    << "100"
                                    << "100" << false;

    QTest::newRow("accuracy 74.99") << wpm << raw << "74.99" << consistency << false;
    QTest::newRow("accuracy 75") << wpm << raw << "75" << consistency << true;
    QTest::newRow("accuracy 100") << wpm << raw << "100" << consistency << true;
    QTest::newRow("accuracy 100.01") << wpm << raw << "100.01" << consistency << false;
    QTest::newRow("accuracy NaN") << wpm << raw << "NaN" << consistency << false;

    QTest::newRow("consistency -0.01") << wpm << raw << accuracy << "-0.01" << false;
    QTest::newRow("consistency 0") << wpm << raw << accuracy << "0" << true;
    QTest::newRow("consistency 100") << wpm << raw << accuracy << "100" << true;
    QTest::newRow("consistency 100.01") << wpm << raw << accuracy << "100.01" << false;
    QTest::newRow("consistency NaN") << wpm << raw << accuracy << "NaN" << false;
}

void ResultRulesTest::limits() {
    QFETCH(QString, wpm);
    QFETCH(QString, raw);
    QFETCH(QString, accuracy);
    QFETCH(QString, consistency);
    QFETCH(bool, accepted);
    const SqlResult inserted = insertAs(m_user, QStringLiteral("words"), QStringLiteral("25"), wpm,
                                        raw, accuracy, consistency);
    QVERIFY2(inserted.ok == accepted, qPrintable(inserted.describe()));
    if (!accepted) {
        QCOMPARE(inserted.sqlState, QStringLiteral("23514"));
    }
}

void ResultRulesTest::boards_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("accepted");
    for (const char* amount : {"15", "30", "60", "120"}) {
        QTest::addRow("time %s", amount) << "time" << amount << true;
        QTest::addRow("words %s", amount) << "words" << amount << false;
    }
    for (const char* amount : {"10", "25", "50", "100"}) {
        QTest::addRow("words %s", amount) << "words" << amount << true;
        QTest::addRow("time %s", amount) << "time" << amount << false;
    }
    QTest::newRow("time 0") << "time"
                            << "0" << false;
    QTest::newRow("time -15") << "time"
                              << "-15" << false;
    QTest::newRow("Time 15") << "Time"
                             << "15" << false;
    QTest::newRow("zen 15") << "zen"
                            << "15" << false;
    QTest::newRow("empty mode") << ""
                                << "15" << false;
}

void ResultRulesTest::boards() {
    QFETCH(QString, mode);
    QFETCH(QString, amount);
    QFETCH(bool, accepted);
    const SqlResult inserted =
        insertAs(m_user, mode, amount, QStringLiteral("60"), QStringLiteral("64"),
                 QStringLiteral("90"), QStringLiteral("80"));
    QVERIFY2(inserted.ok == accepted, qPrintable(inserted.describe()));
    if (!accepted) {
        QCOMPARE(inserted.sqlState, QStringLiteral("23514"));
    }
}

void ResultRulesTest::timeTestSpeeds_data() {
    // A time test lasts exactly its seconds: its speeds are whole characters times 12 / seconds.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("wpm");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("time 15, one character") << "time"
                                            << "15"
                                            << "0.8"
                                            << "0.8" << true;
    QTest::newRow("time 15, whole characters") << "time"
                                               << "15"
                                               << "99.2"
                                               << "104.8" << true;
    QTest::newRow("time 15, wpm between") << "time"
                                          << "15"
                                          << "99.6"
                                          << "104.8" << false;
    QTest::newRow("time 15, raw between") << "time"
                                          << "15"
                                          << "99.2"
                                          << "104.9" << false;
    QTest::newRow("time 15, raw capped") << "time"
                                         << "15"
                                         << "349.6"
                                         << "400" << true;
    QTest::newRow("time 30, whole characters") << "time"
                                               << "30"
                                               << "80.4"
                                               << "81.2" << true;
    QTest::newRow("time 30, wpm between") << "time"
                                          << "30"
                                          << "80.2"
                                          << "81.2" << false;
    QTest::newRow("time 60, whole characters") << "time"
                                               << "60"
                                               << "80.2"
                                               << "81.4" << true;
    QTest::newRow("time 60, wpm between") << "time"
                                          << "60"
                                          << "80.3"
                                          << "81.4" << false;
    QTest::newRow("time 120, whole characters") << "time"
                                                << "120"
                                                << "80.1"
                                                << "80.3" << true;
    QTest::newRow("time 120, hundredths") << "time"
                                          << "120"
                                          << "80.15"
                                          << "80.3" << false;
    QTest::newRow("time 120, raw hundredths") << "time"
                                              << "120"
                                              << "80.1"
                                              << "80.35" << false;
    QTest::newRow("the fastest time 60") << "time"
                                         << "60"
                                         << "350"
                                         << "350" << true;
    // A words test lasts as long as it takes: any hundredth.
    QTest::newRow("words 10, hundredths") << "words"
                                          << "10"
                                          << "80.15"
                                          << "80.33" << true;
}

void ResultRulesTest::timeTestSpeeds() {
    QFETCH(QString, mode);
    QFETCH(QString, amount);
    QFETCH(QString, wpm);
    QFETCH(QString, raw);
    QFETCH(bool, accepted);
    const SqlResult inserted =
        insertAs(m_user, mode, amount, wpm, raw, QStringLiteral("97"), QStringLiteral("80"));
    QVERIFY2(inserted.ok == accepted, qPrintable(inserted.describe()));
    if (!accepted) {
        QCOMPARE(inserted.sqlState, QStringLiteral("23514"));
        QVERIFY2(inserted.error.contains(QStringLiteral("results_time_speeds_in_whole_characters")),
                 qPrintable(inserted.error));
    }
}

void ResultRulesTest::rowBelongsToTheRequestingUser() {
    const SqlResult inserted =
        insertAs(m_user, QStringLiteral("time"), QStringLiteral("30"), QStringLiteral("71.2"),
                 QStringLiteral("75.6"), QStringLiteral("96.5"), QStringLiteral("81.75"));
    QVERIFY2(inserted.ok, qPrintable(inserted.describe()));
    const SqlResult row = m_backend.exec(
        QStringLiteral("select user_id, mode, amount, wpm, raw, accuracy, consistency, "
                       "created_at is not null from public.results where id = $1"),
        {inserted.value()});
    QCOMPARE(row.rows.value(0),
             (QStringList{m_user, "time", "30", "71.2", "75.6", "96.5", "81.75", "t"}));
    // Naming oneself explicitly is allowed too.
    allowNextResult(m_user);
    const SqlResult explicitUser = m_backend.execAs(
        QStringLiteral("authenticated"), TestBackend::userClaims(m_user),
        QStringLiteral("insert into public.results (user_id, mode, amount, wpm, raw, accuracy, "
                       "consistency) values ($1, 'time', 30, 50, 50, 90, 90)"),
        {m_user});
    QVERIFY2(explicitUser.ok, qPrintable(explicitUser.describe()));
}

void ResultRulesTest::serverSetsIdAndTime_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("sqlState");
    QTest::newRow("created_at")
        << QStringLiteral(
               "insert into public.results (mode, amount, wpm, raw, accuracy, consistency, "
               "created_at) values ('time', 15, 48, 48, 90, 90, '2001-01-01')")
        << QStringLiteral("42501");
    // An identity column refuses any value before privileges are checked.
    QTest::newRow("id")
        << QStringLiteral(
               "insert into public.results (id, mode, amount, wpm, raw, accuracy, consistency) "
               "values (424242, 'time', 15, 48, 48, 90, 90)")
        << QStringLiteral("428C9");
}

void ResultRulesTest::serverSetsIdAndTime() {
    QFETCH(QString, statement);
    QFETCH(QString, sqlState);
    const SqlResult inserted = m_backend.execAs(QStringLiteral("authenticated"),
                                                TestBackend::userClaims(m_user), statement);
    QVERIFY2(!inserted.ok, qPrintable(inserted.describe()));
    QCOMPARE(inserted.sqlState, sqlState);
}

void ResultRulesTest::anonInsertsNothing() {
    const QString insert = QStringLiteral(
        "insert into public.results (user_id, mode, amount, wpm, raw, accuracy, consistency) "
        "values ($1, 'time', 15, 48, 48, 90, 90)");
    // With or without naming a user.
    const SqlResult named =
        m_backend.execAs(QStringLiteral("anon"), TestBackend::anonClaims(), insert, {m_user});
    QCOMPARE(named.sqlState, QStringLiteral("42501"));
    const SqlResult unnamed = m_backend.execAs(
        QStringLiteral("anon"), TestBackend::anonClaims(),
        QStringLiteral("insert into public.results (mode, amount, wpm, raw, accuracy, consistency) "
                       "values ('time', 15, 48, 48, 90, 90)"));
    QCOMPARE(unnamed.sqlState, QStringLiteral("42501"));
}

void ResultRulesTest::userCannotInsertAsAnother() {
    const SqlResult before = m_backend.exec(
        QStringLiteral("select count(*) from public.results where user_id = $1"), {m_other});
    const SqlResult inserted = m_backend.execAs(
        QStringLiteral("authenticated"), TestBackend::userClaims(m_user),
        QStringLiteral("insert into public.results (user_id, mode, amount, wpm, raw, accuracy, "
                       "consistency) values ($1, 'time', 15, 48, 48, 90, 90)"),
        {m_other});
    QCOMPARE(inserted.sqlState, QStringLiteral("42501"));
    QVERIFY2(inserted.error.contains(QStringLiteral("row-level security")),
             qPrintable(inserted.error));
    QCOMPARE(m_backend
                 .exec(QStringLiteral("select count(*) from public.results where user_id = $1"),
                       {m_other})
                 .value(),
             before.value());
}

void ResultRulesTest::resultsCannotBeChangedThroughTheApi_data() {
    QTest::addColumn<QString>("statement");
    QTest::newRow("update wpm") << QStringLiteral(
        "update public.results set wpm = 349 where id = $1");
    QTest::newRow("update owner") << QStringLiteral(
        "update public.results set user_id = auth.uid() where id = $1");
    QTest::newRow("delete") << QStringLiteral("delete from public.results where id = $1");
}

void ResultRulesTest::resultsCannotBeChangedThroughTheApi() {
    QFETCH(QString, statement);
    const SqlResult mine =
        insertAs(m_user, QStringLiteral("time"), QStringLiteral("60"), QStringLiteral("40"),
                 QStringLiteral("45"), QStringLiteral("90"), QStringLiteral("80"));
    const SqlResult theirs =
        insertAs(m_other, QStringLiteral("time"), QStringLiteral("60"), QStringLiteral("40"),
                 QStringLiteral("45"), QStringLiteral("90"), QStringLiteral("80"));
    QVERIFY(mine.ok && theirs.ok);
    for (const QString& id : {mine.value(), theirs.value()}) {
        const SqlResult changed = m_backend.execAs(
            QStringLiteral("authenticated"), TestBackend::userClaims(m_user), statement, {id});
        QCOMPARE(changed.sqlState, QStringLiteral("42501"));
        const SqlResult anon =
            m_backend.execAs(QStringLiteral("anon"), TestBackend::anonClaims(), statement, {id});
        QCOMPARE(anon.sqlState, QStringLiteral("42501"));
        const SqlResult row = m_backend.exec(
            QStringLiteral("select wpm, user_id from public.results where id = $1"), {id});
        QCOMPARE(row.value(0, 0), QStringLiteral("40"));
    }
}

void ResultRulesTest::usersReadOnlyTheirOwnResults() {
    QVERIFY(insertAs(m_other, QStringLiteral("words"), QStringLiteral("10"), QStringLiteral("33"),
                     QStringLiteral("33"), QStringLiteral("90"), QStringLiteral("90"))
                .ok);
    const SqlResult seen = m_backend.execAs(
        QStringLiteral("authenticated"), TestBackend::userClaims(m_user),
        QStringLiteral("select count(*) filter (where user_id <> auth.uid()), count(*) "
                       "from public.results"));
    QCOMPARE(seen.value(0, 0), QStringLiteral("0"));
    QVERIFY(seen.value(0, 1).toInt() > 0);
    const SqlResult anon = m_backend.execAs(QStringLiteral("anon"), TestBackend::anonClaims(),
                                            QStringLiteral("select count(*) from public.results"));
    QCOMPARE(anon.sqlState, QStringLiteral("42501"));
}

void ResultRulesTest::bestResultsAreReadOnly() {
    for (const QString& statement :
         {QStringLiteral("update public.best_results set wpm = 350 where user_id = $1"),
          QStringLiteral("delete from public.best_results where user_id = $1"),
          QStringLiteral("insert into public.best_results (user_id, mode, amount, result_id, wpm, "
                         "raw, accuracy, consistency, created_at) "
                         "values ($1, 'time', 15, 1, 350, 350, 100, 100, now())")}) {
        const SqlResult changed = m_backend.execAs(
            QStringLiteral("authenticated"), TestBackend::userClaims(m_user), statement, {m_user});
        QVERIFY2(changed.sqlState == QLatin1String("42501"), qPrintable(statement));
    }
}

QTEST_GUILESS_MAIN(ResultRulesTest)
#include "resultrulestest.moc"
