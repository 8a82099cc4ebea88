/*
 * Follows a typing result from the end of a test to its upload: first the rounding and capping
 * that ResultInsert applies, then the checks AccountModel::submit makes before it sends anything.
 * The conversion tests are plain data tables and need no model. The model tests use a client whose
 * server address nobody answers, so an accepted result ends in a connection failure and a refused
 * one in an invalid state, which tells the two apart without a backend. Each run of a model test
 * has its own temporary session folder, so no session carries over to the next row.
 */
#include "account/accountmodel.h"
#include "account/resultinsert.h"
#include "accounttesting.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace AccountTesting;

namespace {
// The defaults fill the fields a test doesn't vary. Rows of insertRow_data that pass no mode rely
// on the last one: they expect "words" and 25 back.
TestResult resultWith(double wpm, double accuracy, double raw = 60, double consistency = 80,
                      TestMode mode = TestMode::words(25)) {
    TestResult result;
    result.wpm = wpm;
    result.accuracy = accuracy;
    result.raw = raw;
    result.consistency = consistency;
    result.mode = mode;
    return result;
}

// Every ordered comparison with NaN is false, so a check written only as "accuracy < 75" would let
// it through. The rows that use it pin down that NaN is refused.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
} // namespace

class SubmitTest : public QObject {
    Q_OBJECT

private slots:
    void rounding_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("rounded");
        // The halves in this table are sums of powers of two, so a double holds them exactly:
        // 10.125 * 100 is 1012.5, a real tie that goes to 1013. A decimal without an exact double
        // would land on one side and not test the tie.
        QTest::newRow("exact half rounds up") << 10.125 << 10.13;
        QTest::newRow("another exact half") << 0.375 << 0.38;
        QTest::newRow("below half") << 87.4449 << 87.44;
        QTest::newRow("above half") << 87.4451 << 87.45;
        QTest::newRow("two decimals stay") << 97.5 << 97.5;
        QTest::newRow("negative half away from zero") << -0.125 << -0.13;
        QTest::newRow("rounds to a whole number") << 399.996 << 400.0;
    }

    void rounding() {
        QFETCH(double, value);
        QFETCH(double, rounded);
        QCOMPARE(ResultInsert::roundToHundredths(value), rounded);
    }

    void insertRow_data() {
        QTest::addColumn<TestResult>("result");
        QTest::addColumn<QJsonObject>("row");
        const auto row = [](const char* mode, int amount, double wpm, double raw, double accuracy,
                            double consistency) {
            return QJsonObject{{"mode", mode},         {"amount", amount},
                               {"wpm", wpm},           {"raw", raw},
                               {"accuracy", accuracy}, {"consistency", consistency}};
        };
        QTest::newRow("words 25") << resultWith(71.23456, 96.8751, 75.5, 81.125)
                                  << row("words", 25, 71.23, 75.5, 96.88, 81.13);
        QTest::newRow("time 60") << resultWith(50, 80, 55, 70, TestMode::time(60))
                                 << row("time", 60, 50, 55, 80, 70);
        QTest::newRow("raw capped at 400")
            << resultWith(300, 99, 512, 50) << row("words", 25, 300, 400, 99, 50);
        // 399.996 is under the cap, yet rounds to 400.00. The row must still hold no more than
        // 400.
        QTest::newRow("raw just below the cap rounds to it")
            << resultWith(300, 99, 399.996, 50) << row("words", 25, 300, 400, 99, 50);
        QTest::newRow("wpm with an exact half")
            << resultWith(10.125, 75, 10.125, 0) << row("words", 25, 10.13, 10.13, 75, 0);
    }

    void insertRow() {
        QFETCH(TestResult, result);
        QFETCH(QJsonObject, row);
        QCOMPARE(ResultInsert::from(result).toJson(), row);
    }

    // A signed-in model (a stored session for a user the absent server never sees): the checks
    // decide, and a result that passes them fails at the insert.
    void checks_data() {
        QTest::addColumn<double>("wpm");
        QTest::addColumn<double>("accuracy");
        QTest::addColumn<QString>("outcome");
        const QString sent =
            QStringLiteral("failed: can't reach the server — check your connection");
        const QString lowAccuracy = QStringLiteral("invalid: accuracy too low");
        const QString badSpeed = QStringLiteral("invalid: wpm out of range");
        QTest::newRow("accuracy exactly 75") << 50.0 << 75.0 << sent;
        QTest::newRow("accuracy a hair below 75") << 50.0 << 74.9999999 << lowAccuracy;
        QTest::newRow("accuracy not a number") << 50.0 << notANumber << lowAccuracy;
        // Both values are out of range here, so the expected message fixes the order of the
        // checks.
        QTest::newRow("accuracy checked before speed") << 400.0 << 10.0 << lowAccuracy;
        QTest::newRow("speed exactly 350") << 350.0 << 90.0 << sent;
        QTest::newRow("speed a hair above 350") << 350.0000001 << 90.0 << badSpeed;
        QTest::newRow("speed 0") << 0.0 << 90.0 << badSpeed;
        QTest::newRow("negative speed") << -5.0 << 90.0 << badSpeed;
        QTest::newRow("speed not a number") << notANumber << 90.0 << badSpeed;
        QTest::newRow("infinite speed")
            << std::numeric_limits<double>::infinity() << 90.0 << badSpeed;
    }

    void checks() {
        QFETCH(double, wpm);
        QFETCH(double, accuracy);
        QFETCH(QString, outcome);
        QTemporaryDir folder;
        // The session must be in the folder before the client is made, because signing in from
        // storage is the only way in without a server.
        FileSessionStorage(QDir(folder.path()))
            .store(QStringLiteral("sb-127-auth-token"),
                   forgedSession(QUuid::createUuid(), QStringLiteral("sam"), inOneHour()));
        const auto client = makeClient(unusedLocalUrl(), QStringLiteral("key"), folder.path());
        AccountModel model(*client);
        QTRY_VERIFY(model.status().isSignedIn());

        QList<AccountModel::SaveState> states;
        // Connected only after sign-in and before submit, so the list holds just the states this
        // one result causes, even those signalled during the call.
        connect(&model, &AccountModel::saveStateChanged, this,
                [&] { states.append(model.saveState()); });
        model.submit(resultWith(wpm, accuracy));
        // "saving" is a passing state; the comparison has to wait for the one that follows it.
        QTRY_VERIFY(!states.isEmpty() &&
                    states.last().kind() != AccountModel::SaveState::Kind::saving);
        const AccountModel::SaveState last = states.last();
        const QString kind =
            last.kind() == AccountModel::SaveState::Kind::invalid ? "invalid" : "failed";
        QCOMPARE(kind + QStringLiteral(": ") + last.message(), outcome);
        // Only results that pass the checks go through "saving".
        QCOMPARE(states.size(), outcome.startsWith(QStringLiteral("failed")) ? 2 : 1);
    }

    void signedOutResultIsNotSent() {
        QTemporaryDir folder;
        const auto client = makeClient(unusedLocalUrl(), QStringLiteral("key"), folder.path());
        AccountModel model(*client);
        // Still loading: nobody is signed in yet.
        model.submit(resultWith(80, 99));
        QCOMPARE(model.saveState(), AccountModel::SaveState::failed("not signed in"));
        QTRY_COMPARE(model.status(), AccountModel::Status::signedOut());
        // Speed 0 and accuracy 10 would both be refused as invalid, so the same "not signed in"
        // shows that the sign-in check comes before the checks on the result.
        model.submit(resultWith(0, 10));
        QCOMPARE(model.saveState(), AccountModel::SaveState::failed("not signed in"));
    }
};

// QTRY_VERIFY and the network need an event loop but no display, so a core application is enough.
QTEST_GUILESS_MAIN(SubmitTest)
#include "tst_submit.moc"
