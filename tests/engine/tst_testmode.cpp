#include "engine/testmode.h"

#include <QHash>
#include <QTest>

#include <unordered_set>

class TestModeTest : public QObject {
    Q_OBJECT

private slots:
    void label_data() {
        QTest::addColumn<TestMode>("mode");
        QTest::addColumn<QString>("label");
        QTest::newRow("time 15") << TestMode::time(15) << "time 15";
        QTest::newRow("time 120") << TestMode::time(120) << "time 120";
        QTest::newRow("words 10") << TestMode::words(10) << "words 10";
        QTest::newRow("words 100") << TestMode::words(100) << "words 100";
        QTest::newRow("no grouping") << TestMode::time(1234567) << "time 1234567";
    }
    void label() {
        QFETCH(TestMode, mode);
        QFETCH(QString, label);
        QCOMPARE(mode.label(), label);
    }

    void options() {
        QCOMPARE(TestMode::timeOptions(), (QList<qint64>{15, 30, 60, 120}));
        QCOMPARE(TestMode::wordOptions(), (QList<qint64>{10, 25, 50, 100}));
        QVERIFY(TestMode::time(60).isOffered());
        QVERIFY(!TestMode::time(10).isOffered());
        QVERIFY(TestMode::words(10).isOffered());
        QVERIFY(!TestMode::words(15).isOffered());
    }

    void defaultIsTime15() { QCOMPARE(TestMode(), TestMode::time(15)); }

    void equalityAndHash_data() {
        QTest::addColumn<TestMode>("a");
        QTest::addColumn<TestMode>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same time") << TestMode::time(30) << TestMode::time(30) << true;
        QTest::newRow("same words") << TestMode::words(25) << TestMode::words(25) << true;
        QTest::newRow("kind differs") << TestMode::time(30) << TestMode::words(30) << false;
        QTest::newRow("amount differs") << TestMode::time(30) << TestMode::time(60) << false;
        QTest::newRow("kind zero") << TestMode::time(0) << TestMode::words(0) << false;
    }
    void equalityAndHash() {
        QFETCH(TestMode, a);
        QFETCH(TestMode, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
        QCOMPARE(a != b, !equal);
        QCOMPARE(qHash(a, 7) == qHash(b, 7), equal);
        QCOMPARE(std::hash<TestMode>{}(a) == std::hash<TestMode>{}(b), equal);
    }

    void usableAsKey() {
        QHash<TestMode, int> byMode;
        std::unordered_set<TestMode> set;
        for (qint64 amount : TestMode::timeOptions()) {
            byMode.insert(TestMode::time(amount), 1);
            set.insert(TestMode::time(amount));
        }
        for (qint64 amount : TestMode::wordOptions()) {
            byMode.insert(TestMode::words(amount), 2);
            set.insert(TestMode::words(amount));
        }
        QCOMPARE(byMode.size(), 8);
        QCOMPARE(set.size(), size_t(8));
        QCOMPARE(byMode.value(TestMode::words(50)), 2);
    }

    void kindName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<std::optional<TestMode>>("mode");
        QTest::newRow("time") << "time" << qint64(60) << std::optional(TestMode::time(60));
        QTest::newRow("words") << "words" << qint64(25) << std::optional(TestMode::words(25));
        QTest::newRow("unknown") << "Time" << qint64(60) << std::optional<TestMode>();
        QTest::newRow("empty") << "" << qint64(60) << std::optional<TestMode>();
    }
    void kindName() {
        QFETCH(QString, name);
        QFETCH(qint64, amount);
        QFETCH(std::optional<TestMode>, mode);
        QCOMPARE(TestMode::fromKindName(name, amount), mode);
        if (mode) {
            QCOMPARE(mode->kindName(), name);
            QCOMPARE(mode->amount(), amount);
        }
    }
};

QTEST_GUILESS_MAIN(TestModeTest)
#include "tst_testmode.moc"
