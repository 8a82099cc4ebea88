#include "shell/bubblemotion.h"
#include "shell/bubblestate.h"
#include "shell/bubbleview.h"
#include "shell/contenteffect.h"
#include "shell/notchshape.h"
#include "shell/siriglow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

Q_DECLARE_METATYPE(BubbleScreen)

namespace {

constexpr double notchWidth = 180;
constexpr double notchHeight = 37;

QString nameOf(BubbleScreen screen) {
    switch (screen) {
    case BubbleScreen::auth:
        return QStringLiteral("auth");
    case BubbleScreen::game:
        return QStringLiteral("game");
    case BubbleScreen::leaderboard:
        return QStringLiteral("leaderboard");
    }
    return {};
}

// A view on a hand-driven clock, in a panel-sized window, with placeholder screens.
struct Fixture {
    Fixture() {
        state.setNotchSize({notchWidth, notchHeight});
        view = std::make_unique<BubbleView>(
            &state,
            [this](BubbleScreen screen) {
                ++built[screen];
                auto* label = new QLabel(nameOf(screen));
                label->setObjectName(nameOf(screen));
                return label;
            },
            nullptr, [this] { return now; });
        view->resize(940, static_cast<int>(notchHeight) + 460);
        view->show();
    }

    void open() {
        state.animate(BubbleMotion::open, [this] { state.setIsOpen(true); });
    }
    void close() {
        state.animate(BubbleMotion::close, [this] { state.setIsOpen(false); });
    }
    void show(BubbleScreen screen) {
        state.animate(BubbleMotion::resize, [this, screen] { state.setScreen(screen); });
    }
    void advance(double seconds) {
        now += seconds;
        view->advanceFrame();
    }
    // Runs frames at 60 Hz for `seconds`.
    void run(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            advance(1.0 / 60);
        }
    }
    ContentEffect* effect() const {
        return qobject_cast<ContentEffect*>(view->screenWidget()->parentWidget()->graphicsEffect());
    }

    double now = 100;
    BubbleState state;
    std::map<BubbleScreen, int> built;
    std::unique_ptr<BubbleView> view;
};

// The region a widget is asked to repaint, from paint events it receives.
struct PaintRecorder : QObject {
    QRegion painted;
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

// The view drawn at `ratio` into a transparent image of its whole size: only `region` (in its
// points) where one is given, as a repaint of that region draws it.
QImage rendered(BubbleView& view, double ratio, const QRegion& region = {}) {
    QImage image((QSizeF(view.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    view.render(&image, region.isEmpty() ? QPoint() : region.boundingRect().topLeft(), region);
    return image;
}

void addScreens() {
    QTest::addColumn<BubbleScreen>("screen");
    QTest::addColumn<double>("height");
    QTest::newRow("auth") << BubbleScreen::auth << 337.0;
    QTest::newRow("game") << BubbleScreen::game << 317.0;
    QTest::newRow("leaderboard") << BubbleScreen::leaderboard << 437.0;
}

} // namespace

class TestBubbleView : public QObject {
    Q_OBJECT

private slots:
    void stateNotifiesOnlyChanges() {
        BubbleState state;
        QCOMPARE(state.isOpen(), false);
        QCOMPARE(state.screen(), BubbleScreen::game);
        QCOMPARE(state.notchSize(), QSizeF(185, 32));
        QSignalSpy open(&state, &BubbleState::isOpenChanged);
        QSignalSpy screen(&state, &BubbleState::screenChanged);
        QSignalSpy notch(&state, &BubbleState::notchSizeChanged);
        state.setIsOpen(false);
        state.setScreen(BubbleScreen::game);
        state.setNotchSize({185, 32});
        QCOMPARE(open.count() + screen.count() + notch.count(), 0);
        state.setIsOpen(true);
        state.setScreen(BubbleScreen::auth);
        state.setNotchSize({180, 37});
        QCOMPARE(open.count(), 1);
        QCOMPARE(screen.count(), 1);
        QCOMPARE(notch.count(), 1);
    }

    void changesCarryTheirMotion() {
        BubbleState state;
        std::optional<SpringParameters> seen;
        connect(&state, &BubbleState::isOpenChanged, &state, [&] { seen = state.motion(); });
        state.animate(BubbleMotion::open, [&] { state.setIsOpen(true); });
        QCOMPARE(seen, std::optional(BubbleMotion::open));
        QVERIFY(!state.motion());
        state.setIsOpen(false);
        QVERIFY(!seen);
    }

    void openGeometry_data() { addScreens(); }
    void openGeometry() {
        QFETCH(BubbleScreen, screen);
        QFETCH(double, height);
        Fixture f;
        f.state.setScreen(screen);
        f.open();
        f.run(1.5);

        QCOMPARE(f.view->bubbleRect(), QRectF(60, 0, 820, height));
        QCOMPARE(f.view->topRadius(), 16.0);
        QCOMPARE(f.view->bottomRadius(), 38.0);
        QCOMPARE(f.view->screenWidget()->objectName(), nameOf(screen));
        // The content begins 10 points below the notch and spans the open width.
        QCOMPARE(f.view->screenArea().top(), 47);
        QCOMPARE(f.view->screenArea().left(), 60);
        QCOMPARE(f.view->screenArea().width(), 820);
        QCOMPARE(f.view->screenArea().bottom() + 1, static_cast<int>(height));
        QCOMPARE(f.effect()->opacity(), 1.0);
        QCOMPARE(f.effect()->blurRadius(), 0.0);
        QCOMPARE(f.effect()->scale(), 1.0);
    }

    void closedGeometryIsTheNotch() {
        Fixture f;
        QCOMPARE(f.view->bubbleRect(), QRectF(380, 0, notchWidth, notchHeight));
        QCOMPARE(f.view->topRadius(), 6.0);
        QCOMPARE(f.view->bottomRadius(), 12.0);
        QCOMPARE(f.effect()->opacity(), 0.0);
        QCOMPARE(f.effect()->scale(), 0.9);
        QCOMPARE(f.effect()->blurRadius(), 10.0);
    }

    void openingFollowsTheOpenSpring() {
        Fixture f;
        f.open();
        Spring reference(notchWidth, 0.01);
        reference.retarget(820, BubbleMotion::open, f.now);
        f.advance(0.1);
        const double width = f.view->bubbleRect().width();
        QCOMPARE(width, reference.value(f.now));
        QVERIFY(width > notchWidth && width < 820);
        // The content waits 30 ms, then fades in over 160 ms, independently of the outline.
        QCOMPARE_GT(f.effect()->opacity(), 0.0);
        QCOMPARE_LT(f.effect()->opacity(), 1.0);
        f.run(0.1);
        QCOMPARE(f.effect()->opacity(), 1.0);
    }

    void contentWaitsBeforeAppearing() {
        Fixture f;
        f.open();
        f.advance(0.025);
        QCOMPARE(f.effect()->opacity(), 0.0);
        f.advance(0.165);
        QCOMPARE(f.effect()->opacity(), 1.0);
        // Closing fades it out in 80 ms.
        f.close();
        f.advance(0.04);
        QVERIFY(f.effect()->opacity() > 0 && f.effect()->opacity() < 1);
        f.advance(0.041);
        QCOMPARE(f.effect()->opacity(), 0.0);
    }

    void screenSwitchGrowsHeightOnly() {
        Fixture f;
        f.open();
        f.run(1.5);
        const QPointer<QWidget> game = f.view->screenWidget();

        f.show(BubbleScreen::leaderboard);
        f.advance(0.08);
        const QRectF mid = f.view->bubbleRect();
        QCOMPARE(mid.width(), 820.0);
        QVERIFY(mid.height() > 317 && mid.height() < 437);
        QCOMPARE(f.view->screenWidget()->objectName(), QStringLiteral("leaderboard"));
        QCOMPARE(f.built[BubbleScreen::leaderboard], 1);

        f.run(1.5);
        QCOMPARE(f.view->bubbleRect(), QRectF(60, 0, 820, 437));
        // The old screen's widget is discarded, so its state does not survive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(game.isNull());
        f.show(BubbleScreen::game);
        QCOMPARE(f.built[BubbleScreen::game], 2);
    }

    void closingDuringSwitchEndsClosed() {
        Fixture f;
        f.open();
        f.run(1.5);
        f.show(BubbleScreen::leaderboard);
        f.advance(0.05);
        f.close();
        f.run(1.5);
        QCOMPARE(f.view->bubbleRect(), QRectF(380, 0, notchWidth, notchHeight));
        QCOMPARE(f.state.screen(), BubbleScreen::leaderboard);
        QCOMPARE(f.view->screenWidget()->objectName(), QStringLiteral("leaderboard"));
    }

    void screenChangeWhileClosedChangesNothingVisible() {
        Fixture f;
        const QImage before = f.view->grab().toImage();
        f.show(BubbleScreen::leaderboard);
        f.advance(0.05);
        QCOMPARE(f.view->bubbleRect(), QRectF(380, 0, notchWidth, notchHeight));
        QCOMPARE(f.view->grab().toImage(), before);
    }

    // The glow's blur and the shadow are prepared for the outline at rest, never for the
    // outlines a spring passes through; a new screen's outline is prepared (on a worker) as soon
    // as the change starts, and is what the bubble shows once at rest.
    void glowIsPreparedOnlyAtRest() {
        Fixture f;
        f.state.setScreen(BubbleScreen::game);
        auto* glow = f.view->findChild<SiriGlow*>();
        QVERIFY(glow);
        QImage image(940, 497, QImage::Format_ARGB32_Premultiplied);
        const auto restSize = [](BubbleScreen screen) {
            return QSizeF(BubbleView::openWidth, notchHeight + BubbleView::contentHeight(screen));
        };
        const auto frames = [&](double seconds, const QList<QSizeF>& allowed) {
            for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
                f.advance(1.0 / 60);
                image.fill(Qt::transparent);
                f.view->render(&image);
                QVERIFY2(allowed.contains(glow->mask().key().frame),
                         qPrintable(QStringLiteral("%1 x %2")
                                        .arg(glow->mask().key().frame.width())
                                        .arg(glow->mask().key().frame.height())));
            }
        };
        f.open();
        frames(0.5, {restSize(BubbleScreen::game)});
        QVERIFY(!glow->mask().isEmpty());

        f.show(BubbleScreen::leaderboard);
        frames(0.3, {restSize(BubbleScreen::game), restSize(BubbleScreen::leaderboard)});
        f.run(1);
        image.fill(Qt::transparent);
        f.view->render(&image);
        QCOMPARE(glow->mask().key().frame, restSize(BubbleScreen::leaderboard));
    }

    void frameClockRunsOnlyWhileNeeded() {
        Fixture f;
        QVERIFY(!f.view->isFrameClockRunning());
        f.open();
        QVERIFY(f.view->isFrameClockRunning());
        f.run(1.5);
        // Settled, but the glow keeps turning while open.
        QVERIFY(f.view->isFrameClockRunning());
        f.close();
        f.run(0.1);
        QVERIFY(f.view->isFrameClockRunning());
        f.run(1.5);
        QVERIFY(!f.view->isFrameClockRunning());

        // A hidden bubble costs nothing, even open.
        f.open();
        f.view->hide();
        QVERIFY(!f.view->isFrameClockRunning());
        f.advance(0.5);
        QVERIFY(!f.view->isFrameClockRunning());
    }

    // The screen shows inside the outline only, fully once open and faded while appearing.
    void contentIsClippedToTheOutline_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("minimumRed");
        QTest::addColumn<int>("maximumRed");
        QTest::newRow("appearing") << 0.1 << 40 << 230;
        QTest::newRow("open") << 1.5 << 250 << 255;
    }

    void contentIsClippedToTheOutline() {
        QFETCH(double, seconds);
        QFETCH(int, minimumRed);
        QFETCH(int, maximumRed);
        Fixture f;
        f.state.setScreen(BubbleScreen::game);
        QWidget* screen = f.view->screenWidget();
        QVERIFY(screen);
        // All but opaque, so the bubble is still drawn beneath it, as beneath real screens.
        QPalette palette = screen->palette();
        palette.setColor(QPalette::Window, QColor(255, 0, 0, 254));
        screen->setPalette(palette);
        screen->setAutoFillBackground(true);
        f.open();
        f.run(seconds);

        QImage image(f.view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        f.view->render(&image);
        const QRectF frame = f.view->bubbleRect();
        // Premultiplied: how much of the red screen made it onto the dark glass.
        const auto at = [&image](QPointF point) {
            const QPoint pixel = point.toPoint();
            return reinterpret_cast<const QRgb*>(image.constScanLine(pixel.y()))[pixel.x()];
        };
        const int middle = qRed(at(frame.center() + QPointF(0, frame.height() / 4)));
        QVERIFY2(middle >= minimumRed && middle <= maximumRed, qPrintable(QString::number(middle)));
        // Just outside the rounded bottom-left corner, but inside the screen's own area: only
        // the glow's faint haze.
        const QPointF corner(frame.left() + 16 + 3, frame.bottom() - 3);
        QVERIFY(f.view->screenArea().contains(corner.toPoint()));
        QCOMPARE_LT(qAlpha(at(corner)), 100);
    }

    // At rest the outline cuts the content with its antialiased coverage, prepared on a worker:
    // over the whole content and over a part of it (the ring a glow's turn repaints), whatever the
    // content draws along the edge, the pixels are the content's cut by the coverage, within
    // rounding. A clip prepared for another outline (the outline still moving) is not used: the
    // path cuts as with none prepared.
    void restContentIsCutAsByThePath_data() {
        QTest::addColumn<double>("dpr");
        QTest::addColumn<bool>("part");
        // The clip let go (the bubble hidden) and prepared again.
        QTest::addColumn<bool>("released");
        // The outline the clip is prepared for is not the one painted.
        QTest::addColumn<bool>("moving");
        QTest::newRow("whole") << 1.0 << false << false << false;
        QTest::newRow("ring") << 1.0 << true << false << false;
        QTest::newRow("whole, dpr 2") << 2.0 << false << false << false;
        QTest::newRow("ring, dpr 2") << 2.0 << true << false << false;
        QTest::newRow("ring, released") << 1.0 << true << true << false;
        QTest::newRow("whole, released, dpr 2") << 2.0 << false << true << false;
        QTest::newRow("moving") << 1.0 << false << false << true;
        QTest::newRow("ring, moving, dpr 2") << 2.0 << true << false << true;
    }

    void restContentIsCutAsByThePath() {
        QFETCH(double, dpr);
        QFETCH(bool, part);
        QFETCH(bool, released);
        QFETCH(bool, moving);
        const QSize size(820, 317);
        QWidget content;
        content.resize(size);
        auto* screen =
            new QLabel(QStringLiteral("text along the very edge of the content"), &content);
        screen->setGeometry(QRect(QPoint(), size));
        screen->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        QPalette palette = screen->palette();
        palette.setColor(QPalette::Window, QColor(200, 40, 30, 180));
        screen->setPalette(palette);
        screen->setAutoFillBackground(true);
        const NotchShape shape{16, 38, true, 0};
        const QPainterPath outline = shape.path(QRectF(QPointF(), size));
        auto* effect = new ContentEffect(&content);
        effect->setClip(outline);
        effect->setRestOutline(shape, QRectF(QPointF(), moving ? size - QSize(0, 20) : size));
        content.setGraphicsEffect(effect);

        const QRegion region =
            part ? QRegion(QRect(QPoint(), size)) - QRegion(QRect(60, 40, 700, 230)) : QRegion();
        const auto canvas = [&] {
            QImage image((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(QColor(20, 30, 50, 230));
            return image;
        };
        // The path clips until the worker has the clip: painted again until it has (or, for
        // another outline, for as long as preparing it takes).
        QImage cut;
        const auto paintUntilPrepared = [&] {
            for (int paint = 0; paint < 200; ++paint) {
                cut = canvas();
                content.render(&cut, region.boundingRect().topLeft(), region);
                if (effect->cutByPreparedClip() || (moving && paint == 50)) {
                    return;
                }
                QTest::qSleep(5);
            }
        };
        paintUntilPrepared();
        if (released) {
            effect->releaseMemory();
            paintUntilPrepared();
        }
        QCOMPARE(effect->cutByPreparedClip(), !moving);

        QImage expected = canvas();
        if (moving) {
            // As the path cuts it with no clip prepared.
            effect->setRestOutline(shape, QRectF());
            content.render(&expected, region.boundingRect().topLeft(), region);
            QVERIFY(!effect->cutByPreparedClip());
        } else {
            // The content alone, cut by the outline's antialiased coverage, laid over the canvas.
            effect->setEnabled(false);
            QImage alone((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            alone.setDevicePixelRatio(dpr);
            alone.fill(Qt::transparent);
            content.render(&alone, QPoint(), QRegion(), QWidget::DrawChildren);
            QImage coverage(alone.size(), QImage::Format_ARGB32_Premultiplied);
            coverage.setDevicePixelRatio(dpr);
            coverage.fill(Qt::transparent);
            {
                QPainter painter(&coverage);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setClipPath(outline);
                painter.fillRect(QRect(QPoint(), size), Qt::black);
            }
            {
                QPainter painter(&alone);
                painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                painter.drawImage(QPoint(), coverage);
            }
            {
                QPainter painter(&expected);
                if (!region.isEmpty()) {
                    painter.setClipRegion(region);
                }
                painter.drawImage(QPoint(), alone);
            }
        }
        int largest = 0;
        for (int y = 0; y < cut.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(cut.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
            for (int x = 0; x < cut.width(); ++x) {
                largest = std::max({largest, std::abs(qRed(a[x]) - qRed(b[x])),
                                    std::abs(qGreen(a[x]) - qGreen(b[x])),
                                    std::abs(qBlue(a[x]) - qBlue(b[x])),
                                    std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
            }
        }
        QCOMPARE_LE(largest, 1);
    }

    // Part of the open bubble (a caret's blink, the glow's turn) draws exactly as the same part
    // of the whole picture, content included.
    void partOfTheBubbleDrawsAsTheWhole_data() {
        QTest::addColumn<double>("dpr");
        QTest::addColumn<QRect>("part");
        QTest::addColumn<double>("seconds");
        QTest::newRow("rim and content") << 1.0 << QRect(40, 20, 260, 180) << 1.5;
        QTest::newRow("inside the content") << 1.0 << QRect(430, 50, 80, 40) << 1.5;
        QTest::newRow("rim and content, dpr 2") << 2.0 << QRect(40, 20, 260, 180) << 1.5;
        // While opening: the body drawn afresh, the content blurred and scaled.
        QTest::newRow("opening") << 1.0 << QRect(150, 20, 260, 180) << 0.12;
        QTest::newRow("opening, dpr 2") << 2.0 << QRect(150, 20, 260, 180) << 0.12;
        QTest::newRow("opening, across the body, dpr 2") << 2.0 << QRect(90, 0, 700, 60) << 0.2;
    }

    void partOfTheBubbleDrawsAsTheWhole() {
        QFETCH(double, dpr);
        QFETCH(QRect, part);
        QFETCH(double, seconds);
        Fixture f;
        f.state.setScreen(BubbleScreen::game);
        auto* screen = qobject_cast<QLabel*>(f.view->screenWidget());
        QVERIFY(screen);
        screen->setText(QStringLiteral("a line of text across the whole of the screen's width"));
        screen->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        f.open();
        f.run(seconds);
        QCOMPARE(f.view->isAnimating(), seconds < 1);

        const auto render = [&](const QRegion& region) { return rendered(*f.view, dpr, region); };
        const QRect device(part.topLeft() * dpr, part.size() * dpr);
        QImage partOnly = render(part);
        QCOMPARE(partOnly.copy(device), render(QRegion()).copy(device));
        // And nothing at all outside it.
        {
            QPainter painter(&partOnly);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(QRectF(part), Qt::transparent);
        }
        QImage blank(partOnly.size(), partOnly.format());
        blank.setDevicePixelRatio(dpr);
        blank.fill(Qt::transparent);
        QCOMPARE(partOnly, blank);
    }

    // At rest a part of the bubble copies its body from an image kept for the outline. After
    // anything that changes the body, a part drawn that way still matches the whole picture,
    // which is drawn afresh.
    void keptBodyFollowsChanges_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<double>("dpr");
        QTest::newRow("screen switch") << QStringLiteral("screen") << 1.0;
        QTest::newRow("surroundings made opaque") << QStringLiteral("opaque") << 1.0;
        QTest::newRow("closed and opened again") << QStringLiteral("reopen") << 1.0;
        QTest::newRow("notch resized") << QStringLiteral("notch") << 1.0;
        QTest::newRow("denser screen") << QString() << 2.0;
        QTest::newRow("screen switch, dpr 2") << QStringLiteral("screen") << 2.0;
    }

    void keptBodyFollowsChanges() {
        QFETCH(QString, change);
        QFETCH(double, dpr);
        Fixture f;
        f.state.setScreen(BubbleScreen::game);
        f.open();
        f.run(1.5);

        // The left rim and the content beside it: where the glow's turning repaints.
        const QRect part(40, 20, 260, 180);
        const auto render = [&](double ratio, const QRegion& region) {
            return rendered(*f.view, ratio, region);
        };
        render(1, part);
        if (change == QLatin1String("screen")) {
            f.show(BubbleScreen::leaderboard);
        } else if (change == QLatin1String("opaque")) {
            f.view->setOpaqueOutside(true);
        } else if (change == QLatin1String("reopen")) {
            f.close();
            f.run(1.5);
            render(1, part);
            f.open();
        } else if (change == QLatin1String("notch")) {
            f.state.setNotchSize({notchWidth + 40, notchHeight - 5});
        }
        f.run(1.5);
        QVERIFY(!f.view->isAnimating());

        const QRect device(part.topLeft() * dpr, part.size() * dpr);
        const QImage fresh = render(dpr, QRegion());
        QCOMPARE(render(dpr, part).copy(device), fresh.copy(device));
        // A region of several rectangles, as the glow's turning repaints: within it, the same.
        const QRegion ring = QRegion(part) - QRegion(part.adjusted(30, 30, -30, -30));
        const QImage kept = render(dpr, ring);
        for (const QRect& rect : ring) {
            const QRect pixels(rect.topLeft() * dpr, rect.size() * dpr);
            QCOMPARE(kept.copy(pixels), fresh.copy(pixels));
        }
    }

    // Where a paint reaches beyond the body kept at rest, the body is drawn afresh there: the
    // window looks as drawn whole, at rest and on a switch's own turn, when the outline has yet
    // to move and the leaving screen still shows in full (a taller screen's frame reaches below
    // what is kept). The glow is hidden: its hazes follow their own repaints.
    void bodyBeyondWhatIsKeptIsDrawnAfresh_data() {
        QTest::addColumn<BubbleScreen>("from");
        QTest::addColumn<BubbleScreen>("to");
        QTest::addColumn<double>("dpr");
        for (const double dpr : {1.0, 2.0}) {
            QTest::addRow("to a taller screen, dpr %g", dpr)
                << BubbleScreen::game << BubbleScreen::leaderboard << dpr;
            QTest::addRow("to a shorter screen, dpr %g", dpr)
                << BubbleScreen::leaderboard << BubbleScreen::auth << dpr;
        }
    }
    void bodyBeyondWhatIsKeptIsDrawnAfresh() {
        QFETCH(BubbleScreen, from);
        QFETCH(BubbleScreen, to);
        QFETCH(double, dpr);
        Fixture f;
        const auto render = [&f, dpr](const QRegion& region) {
            return rendered(*f.view, dpr, region);
        };
        f.state.setScreen(from);
        f.open();
        f.run(1.5);
        f.view->findChild<SiriGlow*>()->hide();
        // Nor any text: the leaving screen's picture lays its glyphs' edges on a rounding apart.
        qobject_cast<QLabel*>(f.view->screenWidget())->clear();
        // Drawn whole at the ratio, which keeps nothing: what the bubble prepares is then
        // prepared for it.
        render(QRegion());
        QTRY_VERIFY((f.advance(0), !f.view->isPreparing()));
        QCoreApplication::processEvents();
        const QImage whole = render(QRegion());
        // The rim and the content beside it, as the glow's turning repaints them: kept.
        render(QRect(40, 20, 260, 180));
        QCOMPARE(render(QRegion()), whole);
        f.show(to);
        QCOMPARE(render(QRegion()), whole);
    }

    // Once open, a frame that only turns the glow repaints its rim, not the whole bubble: the
    // sharp line on every turn, the soft hazes around it once they have fallen behind.
    void turningGlowRepaintsOnlyTheRim() {
        Fixture f;
        f.open();
        f.run(1.5);
        // The glow and shadow prepared for the outline at rest are taken by a frame once ready,
        // which repaints them whole: that frame comes first.
        QTRY_VERIFY((f.advance(0), !f.view->isPreparing()));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const QRectF frame = f.view->bubbleRect();
        const QPoint middle = frame.center().toPoint();
        // The sides run straight a top radius in from the frame's edges.
        const QPoint onLine(static_cast<int>(frame.left() + f.view->topRadius()), middle.y());
        const QPoint inHaze(static_cast<int>(frame.left()) - 15, middle.y());

        // Each turn a little over half the hazes' lag.
        const double degreesPerSecond = SiriGlow::angleAt(1) - SiriGlow::angleAt(0);
        const double turn = SiriGlow::hazeLag * 0.55 / degreesPerSecond;
        PaintRecorder first;
        f.view->installEventFilter(&first);
        f.advance(turn);
        QCoreApplication::processEvents();
        QTRY_VERIFY(!first.painted.isEmpty());
        f.view->removeEventFilter(&first);
        QVERIFY(first.painted.contains(onLine));
        QVERIFY(!first.painted.contains(inHaze));
        QVERIFY(!first.painted.contains(middle));

        PaintRecorder second;
        f.view->installEventFilter(&second);
        f.advance(turn);
        QCoreApplication::processEvents();
        QTRY_VERIFY(!second.painted.isEmpty());
        QVERIFY(second.painted.contains(onLine));
        QVERIFY(second.painted.contains(inHaze));
        QVERIFY(!second.painted.contains(middle));
    }

    // A frame of the opening repaints around the bubble, where it was and where it is, not the
    // whole window: a translucent window clears and composes every pixel it repaints.
    void motionRepaintsOnlyAroundTheBubble() {
        Fixture f;
        QCoreApplication::processEvents();
        f.open();
        f.advance(1.0 / 60);
        QCoreApplication::processEvents();
        const QRect before = f.view->bubbleRect().toAlignedRect();

        PaintRecorder recorder;
        f.view->installEventFilter(&recorder);
        f.advance(1.0 / 60);
        const QRect after = f.view->bubbleRect().toAlignedRect();
        QVERIFY(after != before);
        QCoreApplication::processEvents();
        QTRY_VERIFY(!recorder.painted.isEmpty());
        QVERIFY((QRegion(before) - recorder.painted).isEmpty());
        QVERIFY((QRegion(after) - recorder.painted).isEmpty());
        // The shadow below the small bubble reaches nowhere near the window's bottom corners.
        const QRect window = f.view->rect();
        QVERIFY(!recorder.painted.contains(window.bottomLeft()));
        QVERIFY(!recorder.painted.contains(window.bottomRight()));
    }

    void withoutCompositorTheSurroundingsAreBlack() {
        Fixture f;
        f.open();
        f.run(1.5);
        QCOMPARE(f.view->grab().toImage().pixelColor(5, 400).alpha(), 0);
        f.view->setOpaqueOutside(true);
        const QImage image = f.view->grab().toImage();
        QCOMPARE(image.pixelColor(5, 400), QColor(Qt::black));
        QCOMPARE(image.pixelColor(930, 10), QColor(Qt::black));
    }

    // The screens a switch may go to are prepared once the bubble rests open, never while it
    // moves, and the switch takes the one prepared; closing lets them go.
    void screensArePreparedAtRestAndTakenBySwitches() {
        Fixture f;
        // The turns of the event loop an idle moment gives.
        const auto deliverPosted = [] {
            for (int turn = 0; turn < 100; ++turn) {
                QCoreApplication::sendPostedEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        };
        deliverPosted();
        f.built.clear();
        f.open();
        f.advance(1.0 / 60);
        f.view->prepareScreens();
        deliverPosted();
        QCOMPARE(f.built[BubbleScreen::leaderboard] + f.built[BubbleScreen::auth], 0);

        f.run(2);
        deliverPosted();
        QCOMPARE(f.built[BubbleScreen::leaderboard], 1);
        QCOMPARE(f.built[BubbleScreen::auth], 1);
        QCOMPARE(f.built[BubbleScreen::game], 0);

        f.show(BubbleScreen::leaderboard);
        QCOMPARE(f.built[BubbleScreen::leaderboard], 1);
        QCOMPARE(f.view->screenWidget()->objectName(), QStringLiteral("leaderboard"));
        f.run(2);
        deliverPosted();
        // At rest on the leaderboard: the game is prepared again, the sign-in kept.
        QCOMPARE(f.built[BubbleScreen::game], 1);
        QCOMPARE(f.built[BubbleScreen::auth], 1);

        f.close();
        f.run(2);
        deliverPosted();
        f.open();
        f.run(2);
        deliverPosted();
        QCOMPARE(f.built[BubbleScreen::game], 2);
        QCOMPARE(f.built[BubbleScreen::auth], 2);
    }

    // However often the screens are asked to be prepared again, it goes a step a turn of the
    // event loop: the game screen's build, then its bands (a few, of 64 points at one pixel a
    // point), and only then the sign-in screen's build.
    void preparingGoesAStepATurnHoweverOftenAsked() {
        Fixture f;
        f.state.setScreen(BubbleScreen::leaderboard);
        f.open();
        f.run(2);
        for (int ask = 0; ask < 3; ++ask) {
            f.view->forgetPreparedScreens();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        f.built.clear();
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::sendPostedEvents();
        }
        QCOMPARE(f.built[BubbleScreen::game], 1);
        QCOMPARE(f.built[BubbleScreen::auth], 0);
    }
};

QTEST_MAIN(TestBubbleView)
#include "test_bubbleview.moc"
