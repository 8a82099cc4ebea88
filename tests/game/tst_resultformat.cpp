/*
 * Pins down how result numbers become text: rounded to whole numbers, with a suffix for
 * percentages and seconds, and the character counts joined by slashes. The functions are called
 * directly with plain values, so no widget or application object is needed.
 */
#include "engine/testresult.h"
#include "game/resultformat.h"

#include <QTest>

#include <limits>

class ResultFormatTest : public QObject {
    Q_OBJECT

private slots:
    void whole_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("half up") << 87.5 << "88";
        QTest::newRow("below half") << 87.4 << "87";
        // Rounding happens in one step. Going through one decimal first would turn this into 87.5
        // and then 88.
        QTest::newRow("just below half") << 87.49999 << "87";
        QTest::newRow("zero and a half") << 0.5 << "1";
        // Halves go away from zero, so -2.5 gives -3, and 2.5 gives 3 rather than the even
        // neighbour 2.
        QTest::newRow("negative half") << -2.5 << "-3";
        // Rounds to zero without keeping the sign, so no "-0" appears.
        QTest::newRow("small negative") << -0.4 << "0";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("no grouping") << 12345.6 << "12346";
        QTest::newRow("even half") << 2.5 << "3";
        // Values that are not finite are shown as 0 instead of as "nan" or "inf".
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "0";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "0";
    }
    void whole() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(ResultFormat::whole(value), text);
    }

    void suffixes_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("seconds");
        // The display may read 100% although the accuracy is below 100.
        QTest::newRow("accuracy rounds up to 100") << 99.5 << "100%"
                                                   << "100s";
        QTest::newRow("just under") << 99.49 << "99%"
                                    << "99s";
        QTest::newRow("timed test") << 15.02 << "15%"
                                    << "15s";
        QTest::newRow("half second") << 30.5 << "31%"
                                     << "31s";
    }
    void suffixes() {
        QFETCH(double, value);
        QFETCH(QString, percent);
        QFETCH(QString, seconds);
        QCOMPARE(ResultFormat::percent(value), percent);
        QCOMPARE(ResultFormat::seconds(value), seconds);
    }

    void characters() {
        TestResult result;
        // The four counts differ, so a swapped order would show in the text.
        result.correctChars = 152;
        result.incorrectChars = 3;
        result.extraChars = 0;
        result.missedChars = 1;
        QCOMPARE(ResultFormat::characters(result), QStringLiteral("152/3/0/1"));
    }
};

QTEST_APPLESS_MAIN(ResultFormatTest)
#include "tst_resultformat.moc"
