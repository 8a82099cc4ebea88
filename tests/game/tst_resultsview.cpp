/*
 * Tests the results screen from one sample result: the two figures that count up, the row of
 * details, and the status line that reports on saving. Setting the result starts animations, so
 * tests that look at final values or count paints first run them to their end with
 * finishAnimations(). The save state is set separately and after the result, because its text
 * names the mode that was played. Rendered images are checked for the presence of theme colours,
 * not compared with stored pictures.
 */
#include "account/savestate.h"
#include "animations.h"
#include "engine/testresult.h"
#include "game/bigfigure.h"
#include "game/resultchart.h"
#include "game/resultdetails.h"
#include "game/resultsview.h"
#include "game/savestatusline.h"
#include "ui/theme.h"
#include "widgetimage.h"

#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <QVariantAnimation>

namespace {

TestResult sampleResult() {
    TestResult result;
    result.wpm = 87.5;
    result.raw = 120.4;
    result.accuracy = 99.5;
    result.consistency = 80.5;
    result.correctChars = 152;
    result.incorrectChars = 3;
    result.extraChars = 0;
    result.missedChars = 1;
    result.seconds = 15.02;
    result.mode = TestMode::time(15);
    result.wpmHistory = {80, 90, 92};
    result.rawHistory = {100, 120, 110};
    result.errorHistory = {0, 2, 1};
    return result;
}

// The tolerance is passed on to near(): a small one asks for the plain colour, a larger one also
// accepts pixels that are further from it.
int inkCount(const QImage& image, const QColor& colour, int tolerance = 10) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (near(image.pixelColor(x, y), colour, tolerance)) {
                ++count;
            }
        }
    }
    return count;
}

} // namespace

class ResultsViewTest : public QObject {
    Q_OBJECT

private slots:
    void figuresCountUpToTheRoundedValues() {
        ResultsView view;
        view.resize(700, 190);
        view.setResult(sampleResult());
        // No event loop has run since setResult(), so the count still stands at its start.
        QCOMPARE(view.wpmFigure()->valueText(), QStringLiteral("0"));
        QCOMPARE(view.accuracyFigure()->valueText(), QStringLiteral("0%"));
        // Half-way through the count the figure is between the two.
        for (auto* animation : view.wpmFigure()->findChildren<QVariantAnimation*>()) {
            // Moving the animation's clock by hand avoids waiting and gives the same point on each
            // run. If the figure had no animation, the value would still be 0 and the check below
            // would fail.
            animation->setCurrentTime(animation->duration() / 2);
        }
        const int halfway = view.wpmFigure()->valueText().toInt();
        QVERIFY2(halfway > 0 && halfway < 88, qPrintable(view.wpmFigure()->valueText()));
        finishAnimations(view);
        QCOMPARE(view.wpmFigure()->valueText(), QStringLiteral("88"));
        QCOMPARE(view.accuracyFigure()->valueText(), QStringLiteral("100%"));
        QCOMPARE(view.wpmFigure()->label(), QStringLiteral("wpm"));
        QCOMPARE(view.accuracyFigure()->label(), QStringLiteral("acc"));
    }

    void figuresAreAsWideAsTheirValues() {
        ResultsView view;
        view.resize(700, 190);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setResult(sampleResult());
        finishAnimations(view);
        // A longer text asks for a new layout through a posted event. Delivering it here makes the
        // widths below belong to the final values, such as "100%", and not to the "0%" the count
        // began with.
        QCoreApplication::sendPostedEvents();
        for (const BigFigure* figure : {view.wpmFigure(), view.accuracyFigure()}) {
            QVERIFY2(figure->width() >= figure->sizeHint().width(),
                     qPrintable(figure->valueText() + QStringLiteral(" cut to ") +
                                QString::number(figure->width())));
        }
    }

    void figureRendering() {
        BigFigure figure(QStringLiteral("wpm"), [](double v) { return QString::number(v); });
        figure.setValue(42);
        finishAnimations(figure);
        // The size is taken after the count has ended, so that it fits the final text.
        figure.resize(figure.sizeHint());
        const QImage image = renderWidget(figure);
        QVERIFY(inkCount(image, Theme::sub) > 0);  // the label
        QVERIFY(inkCount(image, Theme::main) > 0); // the value
    }

    void details() {
        const QList<ResultDetails::Detail> details = ResultDetails::detailsOf(sampleResult());
        QStringList titles;
        QList<QStringList> values;
        for (const auto& detail : details) {
            titles.append(detail.title);
            values.append(detail.valueLines);
        }
        QCOMPARE(titles, (QStringList{"test type", "raw", "characters", "consistency", "time"}));
        QCOMPARE(values, (QList<QStringList>{
                             {"time 15", "english"}, {"120"}, {"152/3/0/1"}, {"81%"}, {"15s"}}));
        // The test type has two lines and a smaller size, 11 against 19 for the single-line
        // number.
        QCOMPARE(details[0].valueSize, 11.0);
        QCOMPARE(details[1].valueSize, 19.0);
        QCOMPARE(details[2].toolTip, QStringLiteral("correct / incorrect / extra / missed"));
    }

    void detailsSpreadOverTheWidth() {
        ResultDetails details;
        details.setResult(sampleResult());
        details.resize(700, details.sizeHint().height());
        const QList<QRectF> rects = details.detailRects();
        QCOMPARE(rects.size(), 5);
        QCOMPARE(rects.first().left(), 0.0);
        // The first detail touches the left edge and the last the right one; the spare width goes
        // into the gaps between them, which never fall below minimumGap.
        QVERIFY(std::abs(rects.last().right() - 700) < 0.5);
        for (qsizetype i = 1; i < rects.size(); ++i) {
            QVERIFY(rects[i].left() - rects[i - 1].right() >= ResultDetails::minimumGap - 1e-9);
        }
        // Narrower than the details need: they keep their size, 8 points apart.
        details.resize(100, details.height());
        const QList<QRectF> tight = details.detailRects();
        QCOMPARE(tight[1].left() - tight[0].right(), ResultDetails::minimumGap);
        // Equal sizes at 700 and 100 wide show that details are neither shrunk nor cut, so the row
        // may run past the widget's right edge.
        QCOMPARE(tight[0].size(), rects[0].size());
    }

    void status_data() {
        QTest::addColumn<SaveState>("state");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QColor>("colour");
        // Idle has a single space as its text and an empty icon name. The colours are wrapped in
        // QColor because a value must have exactly the type its column was declared with.
        QTest::newRow("idle") << SaveState::idle() << "" << QStringList{" "} << QColor(Theme::sub);
        QTest::newRow("saving") << SaveState::saving() << "" << QStringList{"saving\u2026"}
                                << QColor(Theme::sub);
        // Being a personal best decides the icon, the first text and the colour; having a rank
        // just adds a second text. The four saved rows cover each combination of the two.
        QTest::newRow("personal best with rank")
            << SaveState::saved(4, true) << "crown.fill"
            << QStringList{"new personal best", "\u00B7 #4 on the time 15 leaderboard"}
            << QColor(Theme::main);
        QTest::newRow("saved with rank")
            << SaveState::saved(12, false) << "checkmark"
            << QStringList{"saved", "\u00B7 #12 on the time 15 leaderboard"} << QColor(Theme::sub);
        QTest::newRow("saved without rank") << SaveState::saved(std::nullopt, false) << "checkmark"
                                            << QStringList{"saved"} << QColor(Theme::sub);
        QTest::newRow("best without rank")
            << SaveState::saved(std::nullopt, true) << "crown.fill"
            << QStringList{"new personal best"} << QColor(Theme::main);
        // Invalid and failed results share the error colour and have no icon; the reason is
        // appended to the message after a dash.
        QTest::newRow("invalid") << SaveState::invalid("accuracy too low") << ""
                                 << QStringList{"test invalid \u2013 accuracy too low"}
                                 << QColor(Theme::error);
        QTest::newRow("failed") << SaveState::failed("not signed in") << ""
                                << QStringList{"couldn't save result \u2013 not signed in"}
                                << QColor(Theme::error);
    }
    void status() {
        QFETCH(SaveState, state);
        QFETCH(QString, icon);
        QFETCH(QStringList, texts);
        QFETCH(QColor, colour);
        ResultsView view;
        view.resize(700, 190);
        view.setResult(sampleResult());
        view.setSaveState(state);
        SaveStatusLine* line = view.statusLine();
        QCOMPARE(line->iconName(), icon);
        QCOMPARE(line->texts(), texts);
        QCOMPARE(line->colour(), colour);
        // The height is the same for all states, including idle, so the status line takes up its
        // space before there is anything to say.
        QCOMPARE(line->height(), 16);

        const QImage image = renderWidget(*line);
        if (state.kind() == SaveState::Kind::idle) {
            // The wide tolerance makes this check strict, as even faint grey pixels would be
            // counted. The other states use a narrow one, to prove that the right colour was
            // drawn.
            QCOMPARE(inkCount(image, Theme::sub, 60), 0);
        } else {
            QVERIFY(inkCount(image, colour, 12) > 0);
        }
    }

    void failureCutToOneLineInvalidReasonWraps() {
        // At 19 characters a repeat this is 228 characters, far more than fits into 300 pixels.
        const QString longReason = QString("the server said no ").repeated(12);
        SaveStatusLine line;
        line.resize(300, 16);
        line.setState(SaveState::failed(longReason), TestMode::time(15));
        QCOMPARE(line.height(), 16);
        QVERIFY(!line.wraps());
        line.setState(SaveState::invalid(longReason), TestMode::time(15));
        QVERIFY(line.wraps());
        // More than twice the one-line height of 16, so the reason takes at least three lines. The
        // same widget is reused, which shows that the height follows the new state.
        QVERIFY(line.height() > 32);
    }

    void saveStateChangeRepaintsOnlyTheStatusLine() {
        ResultsView view;
        view.resize(700, 190);
        view.setResult(sampleResult());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        finishAnimations(view);
        // Paints still waiting from showing the window and from the animations are handled before
        // the counter is installed; otherwise they would be counted as caused by the save state.
        QCoreApplication::processEvents();

        // Count paints of every part after the change of state.
        struct Counter : QObject {
            QMap<QObject*, int> paints;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::Paint) {
                    ++paints[watched];
                }
                // Returning false lets the event go on to the widget, so counting does not stop
                // the painting.
                return false;
            }
        } counter;
        for (QWidget* part :
             std::initializer_list<QWidget*>{view.wpmFigure(), view.accuracyFigure(), view.chart(),
                                             view.details(), view.statusLine()}) {
            part->installEventFilter(&counter);
        }
        view.setSaveState(SaveState::saving());
        // setSaveState() only requests a repaint, so the paint is awaited. Once the status line
        // has been painted, the other parts are checked; value() gives 0 for a part that never
        // received a paint event.
        QTRY_VERIFY(counter.paints.value(view.statusLine()) > 0);
        QCOMPARE(counter.paints.value(view.chart()), 0);
        QCOMPARE(counter.paints.value(view.details()), 0);
        QCOMPARE(counter.paints.value(view.wpmFigure()), 0);
    }
};

QTEST_MAIN(ResultsViewTest)
#include "tst_resultsview.moc"
