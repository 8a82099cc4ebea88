/*
 * Checks the numbers TypingMetrics derives from a font size: a table of sizes with expected line
 * height and caret dimensions, the cell width of its font, and what equality takes into account.
 * QTest runs rounding() once per row supplied by rounding_data().
 */
#include "ui/typingmetrics.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QTest>

class TypingMetricsTest : public QObject {
    Q_OBJECT

private slots:
    void rounding_data() {
        QTest::addColumn<double>("fontSize");
        QTest::addColumn<double>("lineHeight");
        QTest::addColumn<double>("caretWidth");
        QTest::addColumn<double>("caretHeight");
        // The rows fit factors of 1.6, 0.1 and 1.2, then rounding: 26 gives 41.6, 2.6 and 31.2,
        // hence 42, 3 and 31.
        QTest::newRow("application size") << 26.0 << 42.0 << 3.0 << 31.0;
        QTest::newRow("caret at its minimum") << 10.0 << 16.0 << 2.0 << 12.0;
        // Rounding halves away from zero would give 3 here, so this row tells the two modes apart.
        QTest::newRow("2.5 rounds to even") << 25.0 << 40.0 << 2.0 << 30.0;
        QTest::newRow("4.5 rounds to even") << 45.0 << 72.0 << 4.0 << 54.0;
        QTest::newRow("3.5 rounds to even") << 35.0 << 56.0 << 4.0 << 42.0;
    }

    void rounding() {
        QFETCH(double, fontSize);
        const TypingMetrics metrics(fontSize);
        QCOMPARE(metrics.fontSize, fontSize);
        QTEST(metrics.lineHeight, "lineHeight");
        QTEST(metrics.caretWidth, "caretWidth");
        QTEST(metrics.caretHeight, "caretHeight");
    }

    void charWidthIsTheAdvanceOfOneCell() {
        const TypingMetrics metrics(26);
        QVERIFY(metrics.charWidth > 10 && metrics.charWidth < 26);
        // Monospaced: any run of n characters is n cells wide.
        const QFontMetricsF measured(metrics.font);
        // Narrow letters and a full stop would expose a proportional font.
        QCOMPARE(measured.horizontalAdvance(QStringLiteral("wiki.")), 5 * metrics.charWidth);
    }

    void equalityComparesOnlyTheSize() {
        TypingMetrics a(26);
        TypingMetrics b(26);
        b.charWidth = a.charWidth + 3;
        b.caretWidth = 9;
        QVERIFY(a == b);
        QVERIFY(!(a == TypingMetrics(25)));
    }
};

QTEST_MAIN(TypingMetricsTest)
#include "tst_typingmetrics.moc"
