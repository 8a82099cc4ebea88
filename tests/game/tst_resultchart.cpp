/*
 * Checks the result chart in two layers. The numeric layer needs no widget: histories become
 * samples, samples become a scale, and the scale decides the axis values and the height of the
 * error marks. The drawing layer sets a size and a result on a ResultChart, renders it to an image
 * and looks for theme colours at the places the chart's own position() and plotRect() report.
 * Because the pixel tests ask the chart for its geometry, they keep working when margins change,
 * but they rely on those two methods agreeing with what is painted.
 */
#include "engine/testresult.h"
#include "game/monotonecurve.h"
#include "game/niceticks.h"
#include "game/resultchart.h"
#include "ui/theme.h"
#include "widgetimage.h"

#include <QApplication>
#include <QTest>

namespace {

// Sets the three histories alone, one entry per second, and leaves all other fields at their
// defaults.
TestResult resultWith(const QList<double>& wpm, const QList<double>& raw,
                      const QList<qint64>& errors) {
    TestResult result;
    result.wpmHistory = wpm;
    result.rawHistory = raw;
    result.errorHistory = errors;
    return result;
}

// Vertical centre of the pixels drawn in `colour` in the column band [left, right].
double inkCentreY(const QImage& image, const QColor& colour, int left, int right) {
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = std::max(0, left); x <= std::min(image.width() - 1, right); ++x) {
            if (near(image.pixelColor(x, y), colour, 40)) {
                sum += y;
                ++count;
            }
        }
    }
    return count > 0 ? sum / count : -1;
}

} // namespace

class ResultChartTest : public QObject {
    Q_OBJECT

private slots:
    void samplesFollowTheHistories() {
        // The wpm history has two entries and the others three, so the surplus third second is
        // dropped. The fields of a sample are the index from 0, the second from 1, wpm, raw and
        // errors.
        const auto samples = ResultChart::samplesOf(resultWith({40, 50}, {45, 55, 60}, {0, 2, 1}));
        QCOMPARE(samples.size(), 2);
        QCOMPARE(samples[0], (ResultChart::Sample{0, 1, 40, 45, 0}));
        QCOMPARE(samples[1], (ResultChart::Sample{1, 2, 50, 55, 2}));
    }

    void scales_data() {
        QTest::addColumn<QList<double>>("wpm");
        QTest::addColumn<QList<double>>("raw");
        QTest::addColumn<QList<qint64>>("errors");
        QTest::addColumn<double>("yMax");
        QTest::addColumn<double>("xMax");
        QTest::addColumn<qint64>("errorScale");
        // With nothing to show the scale still has a usable extent. The rows agree with yMax being
        // 1.1 times the highest speed, with that speed taken as at least 10, with xMax being the
        // number of samples but at least 2, and with the error scale being the highest error count
        // but at least 1, which keeps it from being zero.
        QTest::newRow("no samples")
            << QList<double>{} << QList<double>{} << QList<qint64>{} << 11.0 << 2.0 << qint64(1);
        QTest::newRow("one sample") << QList<double>{30} << QList<double>{40} << QList<qint64>{0}
                                    << 44.0 << 2.0 << qint64(1);
        QTest::newRow("slow test") << QList<double>{4, 10} << QList<double>{8, 10}
                                   << QList<qint64>{0, 0} << 11.0 << 2.0 << qint64(1);
        // The highest speed is taken over both lines. Here raw leads with 120, giving 132; in the
        // next row wpm leads with 50, giving 55.
        QTest::newRow("raw peak") << QList<double>{80, 90, 100} << QList<double>{100, 120, 110}
                                  << QList<qint64>{0, 3, 1} << 132.0 << 3.0 << qint64(3);
        QTest::newRow("wpm peak") << QList<double>{50, 20, 20, 20} << QList<double>{20, 20, 20, 20}
                                  << QList<qint64>{0, 0, 0, 5} << 55.0 << 4.0 << qint64(5);
    }
    void scales() {
        QFETCH(QList<double>, wpm);
        QFETCH(QList<double>, raw);
        QFETCH(QList<qint64>, errors);
        QFETCH(double, yMax);
        QFETCH(double, xMax);
        QFETCH(qint64, errorScale);
        const ResultChart::Scale scale =
            ResultChart::scaleOf(ResultChart::samplesOf(resultWith(wpm, raw, errors)));
        QCOMPARE(scale.xMin, 1.0);
        QCOMPARE(scale.xMax, xMax);
        QVERIFY(qFuzzyCompare(scale.yMax, yMax));
        QCOMPARE(scale.errorScale, errorScale);
    }

    void errorMarksFloatInTheTopBand() {
        // The fields are xMin, xMax, yMax and errorScale. The expected values lie on 72 + 25 *
        // errors / 4, so the marks keep to the band from 72 to 97 percent of yMax: 4 errors give
        // 97, 2 give 84.5 and 1 gives 78.25.
        const ResultChart::Scale scale{1, 3, 100, 4};
        QVERIFY(qFuzzyCompare(ResultChart::errorMarkValue(4, scale), 97.0));
        QVERIFY(qFuzzyCompare(ResultChart::errorMarkValue(2, scale), 84.5));
        QVERIFY(qFuzzyCompare(ResultChart::errorMarkValue(1, scale), 78.25));
    }

    void niceAxisValues_data() {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QList<double>>("values");
        // The count is a wish, not a promise. The range divided by it gives a rough step, and the
        // expected steps are the next larger round one: 11 / 4 = 2.75 becomes 5, 132 / 4 = 33
        // becomes 50 and 66 / 4 = 16.5 becomes 20.
        QTest::newRow("empty chart y") << 0.0 << 11.0 << 4 << false << QList<double>{0, 5, 10};
        QTest::newRow("y to 132") << 0.0 << 132.0 << 4 << false << QList<double>{0, 50, 100};
        QTest::newRow("y to 66") << 0.0 << 66.0 << 4 << false << QList<double>{0, 20, 40, 60};
        QTest::newRow("one second") << 1.0 << 2.0 << 1 << true << QList<double>{1, 2};
        // A span of 2 over 3 steps would be about 0.67 each; with whole set the step does not go
        // below 1, as seconds have no fractions here.
        QTest::newRow("three seconds, whole steps")
            << 1.0 << 3.0 << 3 << true << QList<double>{1, 2, 3};
        // Values are multiples of the step inside the range, so they start at 2 and not at the
        // range's own start of 1.
        QTest::newRow("15 seconds")
            << 1.0 << 15.0 << 8 << true << QList<double>{2, 4, 6, 8, 10, 12, 14};
        QTest::newRow("60 seconds")
            << 1.0 << 60.0 << 8 << true << QList<double>{10, 20, 30, 40, 50, 60};
        // A count of zero or a range that runs backwards gives an empty list.
        QTest::newRow("no count") << 1.0 << 2.0 << 0 << true << QList<double>{};
        QTest::newRow("reversed") << 2.0 << 1.0 << 4 << false << QList<double>{};
    }
    void niceAxisValues() {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(int, count);
        QFETCH(bool, whole);
        QFETCH(QList<double>, values);
        QCOMPARE(niceTicks(from, to, count, whole), values);
    }

    void axesOfTheChart() {
        ResultChart chart;
        chart.setResult(resultWith({}, {}, {}));
        QCOMPARE(chart.yValues(), (QList<double>{0, 5, 10}));
        // The y axis keeps its values without samples, but the x axis has none, even though the
        // scale still spans seconds 1 to 2.
        QVERIFY(chart.xValues().isEmpty());

        QList<double> wpm(15, 50);
        QList<qint64> errors(15, 0);
        chart.setResult(resultWith(wpm, wpm, errors));
        QCOMPARE(chart.xValues(), (QList<double>{2, 4, 6, 8, 10, 12, 14}));
        // The peak of 50 puts yMax at 55; 55 / 4 = 13.75 becomes a step of 20, and 60 would lie
        // above the top.
        QCOMPARE(chart.yValues(), (QList<double>{0, 20, 40}));
    }

    void smoothingStaysWithinTheSamples() {
        // A monotone curve does not overshoot: between two equal samples it stays flat, and it
        // never rises above the peak.
        const QPainterPath path =
            MonotoneCurve::path({{0, 10}, {10, 10}, {20, 50}, {30, 20}, {40, 20}});
        // One move to the first point, then a cubic curve for each of the four gaps, which a
        // QPainterPath stores as three elements.
        QCOMPARE(path.elementCount(), 1 + 4 * 3);
        // boundingRect() covers the curve itself, unlike controlPointRect(), so control points
        // outside the samples would not count as overshoot.
        const QRectF bounds = path.boundingRect();
        QVERIFY(bounds.top() >= 10 - 1e-9);
        QVERIFY(bounds.bottom() <= 50 + 1e-9);
        for (int percent = 0; percent <= 100; ++percent) {
            const QPointF p = path.pointAtPercent(percent / 100.0);
            // The first gap lies between two samples at 10 and the last between two at 20, so the
            // curve must stay at those values there.
            if (p.x() <= 10 || p.x() >= 30) {
                QVERIFY2(std::abs(p.y() - (p.x() <= 10 ? 10 : 20)) < 1e-6,
                         qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
            }
        }
    }

    void drawsErrorCrossesAtTheirHeight() {
        ResultChart chart;
        chart.resize(400, static_cast<int>(ResultChart::fixedHeight));
        // The most errors in second 1, half as many in second 3, none in second 5.
        chart.setResult(resultWith({20, 20, 20, 20, 20}, {20, 20, 20, 20, 20}, {4, 0, 2, 0, 0}));
        const QImage image = renderWidget(chart);
        const QRectF plot = chart.plotRect();
        // Gives the height of a cross as a share of the plot, measured from the bottom because
        // image rows count downwards. The result compares directly with errorMarkValue() divided
        // by yMax: 4 of 4 errors is 0.97 and 2 of 4 is 0.845.
        const auto heightAt = [&](int second) {
            const int x = qRound(chart.position(second, 0).x());
            const double y = inkCentreY(image, Theme::error, x - 4, x + 4);
            return (plot.bottom() - y) / plot.height();
        };
        QVERIFY2(std::abs(heightAt(1) - 0.97) < 0.03, qPrintable(QString::number(heightAt(1))));
        QVERIFY2(std::abs(heightAt(3) - 0.845) < 0.03, qPrintable(QString::number(heightAt(3))));
        const int x5 = qRound(chart.position(5, 0).x());
        // Here -1 is the wanted answer: a second without errors gets no mark.
        QCOMPARE(inkCentreY(image, Theme::error, x5 - 4, x5 + 4), -1.0);
    }

    void drawsTheSpeedLineInTheAccent() {
        ResultChart chart;
        chart.resize(400, static_cast<int>(ResultChart::fixedHeight));
        chart.setResult(resultWith({30, 30, 30}, {60, 60, 60}, {0, 0, 0}));
        const QImage image = renderWidget(chart);
        const int x = qRound(chart.position(2, 0).x());
        const double wpmY = inkCentreY(image, Theme::main, x - 1, x + 1);
        QVERIFY2(std::abs(wpmY - chart.position(2, 30).y()) < 1.5,
                 qPrintable(QString::number(wpmY)));
        // The raw area fills under its line with a faint grey and leaves the space above empty.
        const int rawY = qRound(chart.position(2, 60).y());
        // Both probes sit 7 pixels beside the sample and 10 pixels from the raw line, so that they
        // read the fill and the empty space rather than the line itself.
        const QColor under = image.pixelColor(x + 7, rawY + 10);
        const QColor above = image.pixelColor(x + 7, rawY - 10);
        QVERIFY(under.red() > above.red());
    }

    // The chart keeps its picture between paints; whatever changed since must show as it would
    // on a chart drawn afresh.
    void repaintsWhatChanged_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("new result") << QStringLiteral("result");
        QTest::newRow("new width") << QStringLiteral("width");
        QTest::newRow("sharper target") << QStringLiteral("ratio");
    }

    void repaintsWhatChanged() {
        QFETCH(QString, change);
        const TestResult first = resultWith({20, 30, 40}, {25, 35, 45}, {1, 0, 0});
        const TestResult second = resultWith({50, 40, 30, 20}, {55, 45, 35, 25}, {0, 0, 3, 0});
        ResultChart reused;
        reused.resize(400, static_cast<int>(ResultChart::fixedHeight));
        reused.setResult(first);
        // This first paint is what gives the chart a picture to keep. Without it both charts would
        // be painting for the first time and the comparison would prove nothing.
        renderWidget(reused);

        ResultChart fresh;
        fresh.resize(400, static_cast<int>(ResultChart::fixedHeight));
        fresh.setResult(first);
        qreal dpr = 1;
        if (change == QLatin1String("result")) {
            reused.setResult(second);
            fresh.setResult(second);
        } else if (change == QLatin1String("width")) {
            reused.resize(300, reused.height());
            fresh.resize(300, fresh.height());
        } else {
            // Neither chart is touched here; just the image they are painted on gets sharper, so
            // the kept picture has to be given up for that reason alone.
            dpr = 2;
        }
        QCOMPARE(renderWidget(reused, Qt::black, dpr), renderWidget(fresh, Qt::black, dpr));
    }

    // At two pixels per point the chart is drawn at that resolution, not enlarged from one.
    void drawsAtTheTargetsPixelRatio() {
        ResultChart chart;
        chart.resize(400, static_cast<int>(ResultChart::fixedHeight));
        chart.setResult(resultWith({20, 30, 40}, {25, 35, 45}, {1, 0, 2}));
        const QImage image = renderWidget(chart, Qt::black, 2);
        // Counts the 2 by 2 pixel blocks, one per point, that are not a single colour. A picture
        // enlarged from one pixel per point would repeat each pixel over its block and give a
        // count near zero.
        int finerThanAPoint = 0;
        for (int y = 0; y + 1 < image.height(); y += 2) {
            for (int x = 0; x + 1 < image.width(); x += 2) {
                const QRgb corner = image.pixel(x, y);
                if (image.pixel(x + 1, y) != corner || image.pixel(x, y + 1) != corner ||
                    image.pixel(x + 1, y + 1) != corner) {
                    ++finerThanAPoint;
                }
            }
        }
        QVERIFY2(finerThanAPoint > 100, qPrintable(QString::number(finerThanAPoint)));
    }
};

QTEST_MAIN(ResultChartTest)
#include "tst_resultchart.moc"
