#include "animations.h"
#include "game/caretview.h"
#include "game/keyhints.h"
#include "game/modebar.h"
#include "game/resultsview.h"
#include "game/typinggameview.h"
#include "game/wordsheader.h"
#include "game/wordsview.h"
#include "gamefixture.h"
#include "ui/sublink.h"
#include "ui/theme.h"
#include "widgetimage.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The game screen on a controller with reproducible words, as the bubble builds it.
struct ScreenFixture {
    ScratchSettings settings;
    GameFixture f;
    TypingMetrics metrics{26};
    QList<BubbleScreen> shown;
    TypingGameView view{
        &f.game,     nullptr,
        metrics,     BubbleActions{[this](BubbleScreen screen) { shown.append(screen); }, {}},
        new QWidget, [this] { return f.now; }};

    ScreenFixture() {
        view.resize(view.sizeHint());
        view.show();
    }

    void settle() {
        finishAnimations(view);
        QCoreApplication::processEvents();
    }

    // Plays a words 10 test to its end and waits for the controller to reveal the results.
    void finishTest() {
        f.game.setMode(TestMode::words(10));
        QTRY_COMPARE(f.engine.mode(), TestMode::words(10));
        QTRY_COMPARE(f.game.contentOpacity(), 1.0);
        for (int i = 0; i < 10; ++i) {
            f.type(f.engine.words()[f.engine.currentIndex()] + (i < 9 ? " " : ""));
        }
        QTRY_VERIFY(f.game.showingResults());
        QTRY_COMPARE(f.game.contentOpacity(), 1.0);
        settle();
    }
};

} // namespace

class TypingGameViewTest : public QObject {
    Q_OBJECT

private slots:
    void sizes() {
        ScreenFixture s;
        const double column = 47 * s.metrics.charWidth;
        QCOMPARE(s.view.columnWidth(), column);
        QCOMPARE(s.view.topRow()->height(), 30);
        QVERIFY(std::abs(s.view.topRow()->width() - column) <= 1);
        QCOMPARE(s.view.content()->height(), 196);
        QCOMPARE(s.view.content()->y(), 30);
        // The words sit under the header, 12 points down plus the header and 4 points.
        QCOMPARE(s.view.header()->y(), 12);
        QCOMPARE(s.view.header()->height(), qCeil(1.25 * 26));
        QCOMPARE(s.view.wordsView()->y(), 12 + s.view.header()->height() + 4);
        QCOMPARE(s.view.wordsView()->height(), qRound(3 * s.metrics.lineHeight));
        QCOMPARE(s.view.height(), 30 + 196 + s.view.hints()->height() + 16);
    }

    void idleScreen() {
        ScreenFixture s;
        s.settle();
        QVERIFY(s.view.topRow()->isVisible());
        QVERIFY(s.view.modeBar()->isVisible());
        QVERIFY(s.view.leaderboardLink()->isVisible());
        QVERIFY(s.view.hints()->isVisible());
        QVERIFY(s.view.wordsView()->isVisible());
        QVERIFY(!s.view.resultsView()->isVisible());
        QCOMPARE(s.view.header()->timerProgress(), 0.0);
        // The language label is drawn centred in grey; no pink timer at the left.
        const QImage header = renderWidget(*s.view.header());
        const int middle = header.width() / 2;
        bool greyNearMiddle = false;
        for (int y = 0; y < header.height(); ++y) {
            for (int x = middle - 60; x < middle + 60; ++x) {
                greyNearMiddle |= near(header.pixelColor(x, y), Theme::sub, 12);
            }
        }
        QVERIFY(greyNearMiddle);
    }

    void topRowAndHintsHiddenWhileRunning() {
        ScreenFixture s;
        s.f.type("x");
        QCOMPARE(s.f.engine.phase(), TestPhase::running);
        s.settle();
        QVERIFY(!s.view.topRow()->isVisible()); // invisible, and takes no clicks
        QVERIFY(!s.view.hints()->isVisible());
        QCOMPARE(s.view.header()->timerProgress(), 1.0);
        // The timer reads the remaining seconds in pink at the left of the header.
        const QImage header = renderWidget(*s.view.header());
        bool pinkAtLeft = false;
        for (int y = 0; y < header.height(); ++y) {
            for (int x = 0; x < 40; ++x) {
                pinkAtLeft |= near(header.pixelColor(x, y), Theme::main, 12);
            }
        }
        QVERIFY(pinkAtLeft);
        // A whole-screen render shows nothing in the top row.
        const QImage screen = renderWidget(s.view);
        const QRect top = s.view.topRow()->geometry();
        for (int y = top.top(); y <= top.bottom(); ++y) {
            for (int x = top.left(); x <= top.right(); ++x) {
                QVERIFY(near(screen.pixelColor(x, y), Qt::black, 2));
            }
        }

        s.f.game.resetIfRunning();
        s.settle();
        QVERIFY(s.view.topRow()->isVisible());
        QVERIFY(s.view.hints()->isVisible());
    }

    void topRowFadesRatherThanJumps() {
        ScreenFixture s;
        s.f.type("x");
        // Mid-way through the fade the row is still there, partly transparent.
        for (auto* animation : s.view.findChildren<QVariantAnimation*>()) {
            if (animation->state() == QAbstractAnimation::Running) {
                animation->setCurrentTime(animation->duration() / 2);
            }
        }
        QVERIFY(s.view.topRow()->isVisible());
        QVERIFY(s.view.topRow()->graphicsEffect() != nullptr);
        s.settle();
        QVERIFY(s.view.topRow()->graphicsEffect() == nullptr);
    }

    void resultsReplaceTheWords() {
        ScreenFixture s;
        s.finishTest();
        QVERIFY(s.view.resultsView()->isVisible());
        QVERIFY(!s.view.wordsView()->isVisible());
        QVERIFY(!s.view.header()->isVisible());
        QCOMPARE(s.view.resultsView()->result(), *s.f.engine.result());
        // The mode bar goes; the leaderboard link stays and works.
        QVERIFY(!s.view.modeBar()->isVisible());
        QVERIFY(s.view.leaderboardLink()->isVisible());
        QVERIFY(s.view.hints()->isVisible());
        QTest::mouseClick(s.view.leaderboardLink(), Qt::LeftButton);
        QCOMPARE(s.shown, QList<BubbleScreen>{BubbleScreen::leaderboard});

        // Tab then Enter brings fresh words back.
        s.f.press(Qt::Key_Tab);
        s.f.press(Qt::Key_Return);
        QTRY_VERIFY(!s.f.game.showingResults());
        QTRY_COMPARE(s.f.game.contentOpacity(), 1.0);
        s.settle();
        QVERIFY(s.view.wordsView()->isVisible());
        QVERIFY(!s.view.resultsView()->isVisible());
        QVERIFY(s.view.modeBar()->isVisible());
    }

    void contentFollowsTheCrossFade() {
        ScreenFixture s;
        s.f.game.restart();
        // Half-way out the content is drawn through an opacity effect; at 0 it is gone.
        QTRY_VERIFY(!s.view.content()->isVisible() || s.view.content()->graphicsEffect());
        QTRY_COMPARE(s.f.game.contentOpacity(), 1.0);
        QVERIFY(s.view.content()->isVisible());
        QVERIFY(s.view.content()->graphicsEffect() == nullptr);
    }

    void caretBlinksOnlyWhileActive() {
        ScreenFixture s;
        CaretView* caret = s.view.wordsView()->caretView();
        QVERIFY(!caret->isFrameClockRunning());
        s.view.setActive(true);
        QVERIFY(caret->isFrameClockRunning());
        s.view.setActive(false);
        QVERIFY(!caret->isFrameClockRunning());
    }

    void keystrokeRepaintsOnlyTheWords() {
        ScreenFixture s;
        QVERIFY(QTest::qWaitForWindowExposed(&s.view));
        s.f.type("t"); // starts the test; the top row and hints fade
        s.settle();
        QTest::qWait(20);

        struct Counter : QObject {
            QMap<QObject*, int> paints;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::Paint) {
                    ++paints[watched];
                }
                return false;
            }
        } counter;
        for (QWidget* part : std::initializer_list<QWidget*>{
                 &s.view, s.view.content(), s.view.header(), s.view.wordsView(), s.view.hints()}) {
            part->installEventFilter(&counter);
        }
        s.f.type("h");
        QTRY_VERIFY(counter.paints.value(s.view.wordsView()) > 0);
        // The header, the hints and the (hidden) top row keep what they drew.
        QCOMPARE(counter.paints.value(s.view.header()), 0);
        QCOMPARE(counter.paints.value(s.view.hints()), 0);
        QCOMPARE(counter.paints.value(s.view.topRow()), 0);
    }
};

QTEST_MAIN(TypingGameViewTest)
#include "tst_typinggameview.moc"
