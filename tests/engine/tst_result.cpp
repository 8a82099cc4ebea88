#include "enginefixture.h"

#include <QTest>

class ResultTest : public QObject {
    Q_OBJECT

private slots:
    void wordsTestExample() {
        // "the be" typed without error in 3.0 s, finished by its last letter.
        FakeClock clock;
        auto engine = makeEngine(TestMode::words(2), basicWords(), clock);
        clock.now = 100.0;
        play(*engine, "the b|||");
        clock.now = 103.0;
        engine->type("e");
        const TestResult result = *engine->result();
        QCOMPARE(result.correctChars, 5);
        QCOMPARE(result.incorrectChars, 0);
        QCOMPARE(result.extraChars, 0);
        QCOMPARE(result.missedChars, 0);
        QCOMPARE(result.accuracy, 100.0);
        QCOMPARE(result.wpm, 6 / 5.0 / (3.0 / 60));
        QCOMPARE(result.raw, 6 / 5.0 / (3.0 / 60));
        QCOMPARE(result.wpm, 24.0);
        QCOMPARE(result.seconds, 3.0);
        QCOMPARE(result.mode, TestMode::words(2));
        QCOMPARE(result.rawHistory, engine->rawHistory());
    }

    void timeTest_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<qint64>("correct");
        QTest::addColumn<qint64>("incorrect");
        QTest::addColumn<qint64>("extra");
        QTest::addColumn<qint64>("missed");
        QTest::addColumn<double>("accuracy");
        QTest::addColumn<double>("wpm");
        QTest::addColumn<double>("raw");
        // 15-second tests: minutes = 0.25, so a speed is characters / 5 / 0.25.
        QTest::newRow("ended mid word")
            << "thee b o" << qint64(5) << qint64(0) << qint64(1) << qint64(1) << 62.5 << 0.8 << 6.4;
        QTest::newRow("corrected before space")
            << "tx<he " << qint64(3) << qint64(0) << qint64(0) << qint64(0) << 80.0 << 3.2 << 3.2;
        QTest::newRow("every keystroke wrong")
            << "xxx yy" << qint64(0) << qint64(5) << qint64(0) << qint64(0) << 0.0 << 0.0 << 4.8;
        QTest::newRow("short words missed") << "t b of" << qint64(4) << qint64(0) << qint64(0)
                                            << qint64(3) << 4 / 6.0 * 100 << 1.6 << 4.8;
        QTest::newRow("wrong word earns nothing")
            << "thx be " << qint64(4) << qint64(1) << qint64(0) << qint64(0) << 5 / 7.0 * 100
            << 3 / 5.0 / 0.25 << 7 / 5.0 / 0.25;
    }
    void timeTest() {
        QFETCH(QString, script);
        QFETCH(qint64, correct);
        QFETCH(qint64, incorrect);
        QFETCH(qint64, extra);
        QFETCH(qint64, missed);
        QFETCH(double, accuracy);
        QFETCH(double, wpm);
        QFETCH(double, raw);
        FakeClock clock;
        auto engine = makeEngine(TestMode::time(15), basicWords(), clock);
        play(*engine, script + QString(15, QLatin1Char('|')));
        QCOMPARE(engine->phase(), TestPhase::finished);
        const TestResult result = *engine->result();
        QCOMPARE(result.correctChars, correct);
        QCOMPARE(result.incorrectChars, incorrect);
        QCOMPARE(result.extraChars, extra);
        QCOMPARE(result.missedChars, missed);
        QCOMPARE(result.accuracy, accuracy);
        QCOMPARE(result.wpm, wpm);
        QCOMPARE(result.raw, raw);
        QCOMPARE(result.seconds, 15.0);
        QCOMPARE(result.rawHistory.size(), 15);
        QCOMPARE(result.consistency, TypingEngine::consistency(result.rawHistory));
    }

    void zeroDurationAndNoKeystrokes() {
        FakeClock clock;
        auto engine = makeEngine(TestMode::time(15), basicWords(), clock);
        TestResult result = engine->computeResult(0);
        QCOMPARE(result.wpm, 0.0);
        QCOMPARE(result.raw, 0.0);
        QCOMPARE(result.accuracy, 0.0);
        QCOMPARE(result.consistency, 0.0);
        play(*engine, "the be");
        result = engine->computeResult(0);
        QCOMPARE(result.wpm, 0.0);
        QCOMPARE(result.raw, 0.0);
        QCOMPARE(result.accuracy, 100.0);
        // Computing changes nothing.
        QCOMPARE(engine->phase(), TestPhase::running);
        QVERIFY(!engine->result());
        QCOMPARE(engine->computeResult(30), engine->computeResult(30));
    }

    void consistency_data() {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<double>("expected");
        QTest::newRow("none") << QList<double>{} << 0.0;
        QTest::newRow("one") << QList<double>{37.5} << 100.0;
        QTest::newRow("steady") << QList<double>{60, 60} << 100.0;
        QTest::newRow("zeros") << QList<double>{0, 0} << 0.0;
        QTest::newRow("30 and 90") << QList<double>{30, 90} << 50.1;
        QTest::newRow("72 48 60") << QList<double>{72, 48, 60} << 83.7;
        QTest::newRow("120 and 0") << QList<double>{120, 0} << 8.9;
        QTest::newRow("negative mean") << QList<double>{-10, 5} << 0.0;
    }
    void consistency() {
        QFETCH(QList<double>, values);
        QFETCH(double, expected);
        const double value = TypingEngine::consistency(values);
        QVERIFY2(qAbs(value - expected) < 0.05, qPrintable(QString::number(value)));
        QVERIFY(value >= 0 && value <= 100);
    }

    void consistencyFormula() {
        // Population deviation (divided by n) and the series v + v^3/3 + v^5/5.
        const double mean = 60;
        const double v = std::sqrt((144.0 + 144.0 + 0.0) / 3) / mean;
        QCOMPARE(TypingEngine::consistency({72, 48, 60}),
                 (1 - std::tanh(v + std::pow(v, 3) / 3 + std::pow(v, 5) / 5)) * 100);
    }
};

QTEST_GUILESS_MAIN(ResultTest)
#include "tst_result.moc"
