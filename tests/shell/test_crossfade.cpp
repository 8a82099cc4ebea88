#include "shell/bubblecontent.h"
#include "shell/contenteffect.h"
#include "shell/fadeeffect.h"
#include "shell/notchshape.h"
#include "shell/rasterdevice.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace {

// A screen stand-in whose parts overlap: a fade that laid on each part at the opacity instead of
// the whole would show the frame through the text.
QWidget* screenWith(const QString& text) {
    auto* screen = new QWidget;
    auto* panel = new QFrame(screen);
    panel->setGeometry(10, 10, 120, 50);
    panel->setAutoFillBackground(true);
    panel->setStyleSheet(QStringLiteral("background: #3a6ea5;"));
    auto* label = new QLabel(text, screen);
    label->setObjectName(QStringLiteral("text"));
    label->setGeometry(0, 20, 200, 40);
    label->setStyleSheet(QStringLiteral("color: white; font-size: 20px;"));
    return screen;
}

// `parent` and its children drawn into an image of the given ratio, over an opaque colour.
QImage drawn(QWidget& parent, double ratio) {
    QImage image((QSizeF(parent.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(40, 20, 60));
    parent.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

struct Faded {
    explicit Faded(const std::function<QGraphicsEffect*(QWidget*)>& effect) {
        parent.resize(240, 100);
        screen = screenWith(QStringLiteral("typed so far"));
        screen->setParent(&parent);
        // Off the device's pixel grid at ratio 1: the picture must still sit where the widget does.
        screen->setGeometry(13, 7, 210, 80);
        screen->setGraphicsEffect(effect(screen));
        parent.show();
    }
    QWidget parent;
    QWidget* screen;
};

// A screen that notes what befalls it.
class WatchedScreen : public QWidget {
public:
    struct Record {
        int built = 0;
        int painted = 0;
        int shown = 0;
        int destroyed = 0;
    };
    explicit WatchedScreen(Record& record) : m_record(record) { ++m_record.built; }
    ~WatchedScreen() override { ++m_record.destroyed; }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        ++m_record.painted;
        QPainter(this).drawText(rect(), QStringLiteral("watched"));
    }
    void showEvent(QShowEvent* /*event*/) override { ++m_record.shown; }

private:
    Record& m_record;
};

// A content of watched screens, shown on the game screen.
struct WatchedContent {
    WatchedContent() {
        content.resize(260, 300);
        content.setScreenArea(QRect(10, 20, 230, 270));
        content.showScreen(BubbleScreen::game, false);
        content.show();
    }
    // Before the content, whose screens note their end in it.
    std::map<BubbleScreen, WatchedScreen::Record> records;
    BubbleContent content{
        [this](BubbleScreen screen) -> QWidget* { return new WatchedScreen(records[screen]); }};
};

// Deletes what was let go, as the event loop's next turn does.
void deleteLetGo() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Takes every step of preparing `screen`, as the view takes them a turn apart: how many it took.
int prepareWhole(BubbleContent& content, BubbleScreen screen, const QSize& size, double ratio) {
    int steps = 0;
    while (steps < 1000 && content.prepareScreen(screen, size, ratio)) {
        ++steps;
    }
    return steps;
}

} // namespace

Q_DECLARE_METATYPE(NotchShape)

class TestCrossFade : public QObject {
    Q_OBJECT

private slots:
    void fadeLooksAsQtsOpacityEffect_data() {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("opacity");
        for (const double ratio : {1.0, 2.0}) {
            for (const double opacity : {0.2, 0.55, 0.97}) {
                QTest::addRow("ratio %g, opacity %g", ratio, opacity) << ratio << opacity;
            }
        }
    }
    void fadeLooksAsQtsOpacityEffect() {
        QFETCH(double, ratio);
        QFETCH(double, opacity);
        Faded ours([&](QWidget* screen) {
            auto* effect = new FadeEffect(screen);
            effect->setOpacity(opacity);
            return effect;
        });
        Faded qts([&](QWidget* screen) {
            auto* effect = new QGraphicsOpacityEffect(screen);
            effect->setOpacity(opacity);
            return effect;
        });
        QCOMPARE(drawn(ours.parent, ratio), drawn(qts.parent, ratio));
    }

    void fadeShowsTheWidgetAsItIsNow() {
        Faded faded([&](QWidget* screen) {
            auto* effect = new FadeEffect(screen);
            effect->setOpacity(0.6);
            return effect;
        });
        const QImage before = drawn(faded.parent, 2);
        faded.screen->findChild<QLabel*>(QStringLiteral("text"))->setText(QStringLiteral("more"));
        const QImage after = drawn(faded.parent, 2);
        QVERIFY(after != before);

        Faded fresh([&](QWidget* screen) {
            auto* effect = new FadeEffect(screen);
            effect->setOpacity(0.6);
            return effect;
        });
        fresh.screen->findChild<QLabel*>(QStringLiteral("text"))->setText(QStringLiteral("more"));
        QCOMPARE(after, drawn(fresh.parent, 2));
    }

    // A switch's new screen, faded in over the picture of the old one, shows what it holds at the
    // moment it is drawn, as it would with a fresh picture on every frame.
    void switchShowsTheNewScreenAsItIsNow() {
        const auto content = [](const QString& leaderboardText) {
            auto made = std::make_unique<BubbleContent>([leaderboardText](BubbleScreen screen) {
                return screenWith(screen == BubbleScreen::game ? QStringLiteral("game")
                                                               : leaderboardText);
            });
            made->resize(260, 120);
            made->setScreenArea(QRect(10, 20, 230, 90));
            made->showScreen(BubbleScreen::game, false);
            made->show();
            made->showScreen(BubbleScreen::leaderboard, true);
            made->setCrossFade(0.4);
            return made;
        };
        auto switched = content(QStringLiteral("first"));
        QVERIFY(switched->isCrossFading());
        const QImage first = drawn(*switched, 2);
        switched->screenWidget()
            ->findChild<QLabel*>(QStringLiteral("text"))
            ->setText(QStringLiteral("second"));
        const QImage changed = drawn(*switched, 2);
        QVERIFY(changed != first);
        QCOMPARE(changed, drawn(*content(QStringLiteral("second")), 2));

        switched->setCrossFade(1);
        QVERIFY(!switched->isCrossFading());
    }

    // A switch starts from the screen as it was shown: the leaving screen's picture holds what the
    // screen draws and no background of its own (none is drawn at rest), so that where neither
    // screen draws, what lies under the content shows through the whole cross-fade.
    void switchStartsFromTheLeavingScreenAsItWasShown() {
        BubbleContent content([](BubbleScreen screen) {
            return screenWith(screen == BubbleScreen::game ? QStringLiteral("game")
                                                           : QStringLiteral("best"));
        });
        content.resize(260, 120);
        content.setScreenArea(QRect(10, 20, 230, 90));
        content.showScreen(BubbleScreen::game, false);
        content.show();
        // The leaving picture is taken at the screen's ratio: drawn at it, pixel for pixel.
        const double ratio = content.devicePixelRatioF();
        const QImage atRest = drawn(content, ratio);
        const QPoint empty = (QPointF(200, 100) * ratio).toPoint();
        QCOMPARE(atRest.pixelColor(empty), QColor(40, 20, 60));

        content.showScreen(BubbleScreen::leaderboard, true);
        QCOMPARE(drawn(content, ratio), atRest);
        content.setCrossFade(0.5);
        QCOMPARE(drawn(content, ratio).pixelColor(empty), QColor(40, 20, 60));
    }

    // A screen prepared ahead is drawn whole without being shown (a shown screen starts its
    // work, the leaderboard its loading) and is the one the switch to it shows, built no more;
    // the current screen is kept meanwhile. Once forgotten, the next switch builds anew.
    void preparedScreenIsDrawnHiddenAndTakenByTheSwitch() {
        std::map<BubbleScreen, WatchedScreen::Record> records;
        QWidget window;
        auto* contentWidget = new BubbleContent(
            [&](BubbleScreen screen) -> QWidget* { return new WatchedScreen(records[screen]); },
            &window);
        BubbleContent& content = *contentWidget;
        window.resize(260, 300);
        content.resize(260, 300);
        content.setScreenArea(QRect(10, 20, 230, 270));
        content.showScreen(BubbleScreen::game, false);
        window.show();
        QWidget* const current = content.screenWidget();

        const WatchedScreen::Record& leaderboard = records[BubbleScreen::leaderboard];
        // Built on the first step; drawn a band a step after that, down the whole height.
        QVERIFY(content.prepareScreen(BubbleScreen::leaderboard, QSize(230, 270), 2));
        QCOMPARE(leaderboard.built, 1);
        QCOMPARE(leaderboard.painted, 0);
        const int bands = prepareWhole(content, BubbleScreen::leaderboard, QSize(230, 270), 2);
        QVERIFY(bands > 1);
        QCOMPARE(leaderboard.painted, bands);
        QVERIFY(!content.prepareScreen(BubbleScreen::leaderboard, QSize(230, 270), 2));
        QCOMPARE(leaderboard.built, 1);
        QCOMPARE(leaderboard.shown, 0);
        QCOMPARE(leaderboard.destroyed, 0);
        QCOMPARE(content.screenWidget(), current);
        QCOMPARE(content.screen(), BubbleScreen::game);
        // Nor shown with the current one when the bubble's window shows again, whether prepared
        // while it showed or while it was hidden.
        window.hide();
        prepareWhole(content, BubbleScreen::auth, QSize(230, 270), 2);
        window.show();
        QCOMPARE(leaderboard.shown, 0);
        QCOMPARE(records[BubbleScreen::auth].shown, 0);
        QVERIFY(current->isVisible());

        content.showScreen(BubbleScreen::leaderboard, true);
        QCOMPARE(leaderboard.built, 1);
        QCOMPARE(leaderboard.shown, 1);
        QVERIFY(content.screenWidget() != current);
        QVERIFY(content.screenWidget()->isVisible());

        content.forgetPreparedScreens();
        deleteLetGo();
        QCOMPARE(records[BubbleScreen::auth].destroyed, 1);
        content.showScreen(BubbleScreen::auth, true);
        QCOMPARE(records[BubbleScreen::auth].built, 2);
        QCOMPARE(records[BubbleScreen::auth].shown, 1);
    }

    // A preparation cut short still serves: a switch takes the screen as far as it got, built
    // once. A new size starts its drawing again from the top at that size, and forgetting lets a
    // screen go that is only half prepared.
    void preparationCutShortServesTheSwitch() {
        WatchedContent watched;
        BubbleContent& content = watched.content;
        auto& records = watched.records;

        QVERIFY(content.prepareScreen(BubbleScreen::leaderboard, QSize(230, 270), 2));
        QVERIFY(content.prepareScreen(BubbleScreen::leaderboard, QSize(230, 270), 2));
        content.showScreen(BubbleScreen::leaderboard, true);
        QCOMPARE(records[BubbleScreen::leaderboard].built, 1);
        QCOMPARE(records[BubbleScreen::leaderboard].shown, 1);
        QCOMPARE(content.screenWidget()->size(), QSize(230, 270));

        // Bands of 32 points at ratio 2: 135 points take five.
        QVERIFY(content.prepareScreen(BubbleScreen::auth, QSize(230, 270), 2));
        QVERIFY(content.prepareScreen(BubbleScreen::auth, QSize(230, 270), 2));
        const int painted = records[BubbleScreen::auth].painted;
        prepareWhole(content, BubbleScreen::auth, QSize(230, 135), 2);
        QCOMPARE(records[BubbleScreen::auth].built, 1);
        QCOMPARE(records[BubbleScreen::auth].painted - painted, 5);

        // Built, not yet drawn; the game screen that left is kept through its fade meanwhile.
        QVERIFY(content.prepareScreen(BubbleScreen::game, QSize(230, 270), 2));
        QCOMPARE(records[BubbleScreen::game].built, 2);
        content.forgetPreparedScreens();
        deleteLetGo();
        QCOMPARE(records[BubbleScreen::game].destroyed, 1);
        QCOMPARE(records[BubbleScreen::auth].destroyed, 1);
        content.showScreen(BubbleScreen::auth, true);
        QCOMPARE(records[BubbleScreen::auth].built, 2);
    }

    // The screen that leaves is deleted once its cross-fade has ended, not on the switch's first
    // frame; a further switch before then lets it go at once.
    void leavingScreenIsDeletedWhenItsCrossFadeEnds() {
        WatchedContent watched;
        BubbleContent& content = watched.content;
        auto& records = watched.records;

        content.showScreen(BubbleScreen::leaderboard, true);
        content.setCrossFade(0.5);
        deleteLetGo();
        QCOMPARE(records[BubbleScreen::game].destroyed, 0);
        content.setCrossFade(1);
        deleteLetGo();
        QCOMPARE(records[BubbleScreen::game].destroyed, 1);

        content.showScreen(BubbleScreen::auth, true);
        content.setCrossFade(0.3);
        content.showScreen(BubbleScreen::game, true);
        deleteLetGo();
        QCOMPARE(records[BubbleScreen::leaderboard].destroyed, 1);
        QCOMPARE(records[BubbleScreen::auth].destroyed, 0);
        content.setCrossFade(1);
        deleteLetGo();
        QCOMPARE(records[BubbleScreen::auth].destroyed, 1);
        QCOMPARE(records[BubbleScreen::game].destroyed, 1);
        QCOMPARE(records[BubbleScreen::game].built, 2);
    }

    // A switch while the outline moves: the pictures laid on by hand through the outline's
    // coverage look as the painter draws them clipped to its path (the path alone given, the
    // painter clips), the edge's partial coverage, the opacities and the text's pixels included.
    void switchThroughAMovingOutlineLooksAsThePainterClipsIt_data() {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("progress");
        QTest::addColumn<NotchShape>("shape");
        QTest::addColumn<QRectF>("frame");
        const std::pair<NotchShape, QRectF> outlines[] = {
            // Narrower than the content and off whole points, cutting through both screens.
            {{12.3, 27.6, true, 0}, QRectF(20.5, 0, 205.25, 101.7)},
            // Wider than the content and overshooting it below.
            {{16, 38, true, 0}, QRectF(-6.2, 0, 272.4, 131.35)},
        };
        int index = 0;
        for (const auto& [shape, frame] : outlines) {
            for (const double ratio : {1.0, 2.0}) {
                for (const double progress : {0.27, 0.81}) {
                    QTest::addRow("outline %d, ratio %g, progress %g", index, ratio, progress)
                        << ratio << progress << shape << frame;
                }
            }
            ++index;
        }
    }
    void switchThroughAMovingOutlineLooksAsThePainterClipsIt() {
        QFETCH(double, ratio);
        QFETCH(double, progress);
        QFETCH(NotchShape, shape);
        QFETCH(QRectF, frame);
        const auto drawnThrough = [&](bool byHand, int* laid) {
            QWidget window;
            window.resize(300, 150);
            auto* content = new BubbleContent(
                [](BubbleScreen screen) {
                    return screenWith(screen == BubbleScreen::game ? QStringLiteral("game words")
                                                                   : QStringLiteral("best of all"));
                },
                &window);
            content->setGeometry(17, 0, 260, 140);
            content->setScreenArea(QRect(6, 24, 240, 100));
            auto* effect = new ContentEffect(content);
            if (byHand) {
                effect->setClip(shape, frame);
            } else {
                effect->setClip(shape.path(frame));
            }
            content->setGraphicsEffect(effect);
            content->showScreen(BubbleScreen::game, false);
            window.show();
            content->showScreen(BubbleScreen::leaderboard, true);
            content->setCrossFade(progress);
            QImage image = drawn(window, ratio);
            *laid = effect->picturesLaidThroughOutline();
            return image;
        };
        int byHand = 0;
        int byPainter = 0;
        const QImage ours = drawnThrough(true, &byHand);
        const QImage painters = drawnThrough(false, &byPainter);
        // Both the entering screen's picture and the leaving one's, which is taken at the
        // screen's ratio: pixel for pixel with the device only on a screen of the device's ratio
        // (the test runs on one of each). Where the engine blends otherwise, the painter draws.
        const bool leavingPixelForPixel =
            QGuiApplication::primaryScreen()->devicePixelRatio() == ratio;
        const int laidByHand = leavingPixelForPixel ? 2 : 1;
        QCOMPARE(byHand, RasterDevice::paintEngineBlendsWide() ? laidByHand : 0);
        QCOMPARE(byPainter, 0);
        QCOMPARE(ours, painters);
    }
};

QTEST_MAIN(TestCrossFade)
#include "test_crossfade.moc"
