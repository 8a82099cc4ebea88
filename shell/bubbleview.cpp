#include "shell/bubbleview.h"

#include "shell/bubblestate.h"
#include "shell/contenteffect.h"
#include "shell/glassbody.h"
#include "shell/glowmask.h"
#include "shell/hugepageimage.h"
#include "shell/rasterdevice.h"
#include "shell/siriglow.h"
#include "ui/easing.h"
#include "ui/frameticker.h"

#include <QDateTime>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

namespace {

constexpr double closedTopRadius = 6;
constexpr double closedBottomRadius = 12;
constexpr double openTopRadius = 16;
constexpr double openBottomRadius = 38;
constexpr double openShadowOpacity = 0.55;

// The content's own appearance: in after a short delay, out quickly.
constexpr double appearDelay = 0.03;
constexpr double appearDuration = 0.16;
constexpr double disappearDuration = 0.08;
constexpr double closedBlur = 10;
constexpr double closedScale = 0.9;

// The glow's fade, in and out.
constexpr double glowInDuration = 0.16;
constexpr double glowOutDuration = 0.08;

// While anything but the glow moves; the glow's turning alone keeps to the shared frame ticker.
constexpr int frameInterval = 16;

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Seconds from 1 January 2001 UTC to now, the reference of the glow's turning.
double secondsSinceReference() {
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return static_cast<double>(reference.msecsTo(QDateTime::currentDateTimeUtc())) / 1000;
}

// Rounded to whole points so that, at device pixel ratios 1 and 2, the bubble sits on pixels.
int centredLeft(double containerWidth, double width) {
    // A width of 820 in a container of 900 gives 40; 185 gives 357.5, rounded to 358. A container
    // narrower than the bubble gives a negative left, so both sides are cut alike.
    return static_cast<int>(std::lround((containerWidth - width) / 2));
}

} // namespace

BubbleView::BubbleView(BubbleState* state, ScreenFactory factory, QWidget* parent, Clock clock)
    : QWidget(parent)
    , m_state(state)
    , m_clock(clock ? std::move(clock) : Clock(steadySeconds))
    , m_width(0, 0.01)
    , m_height(0, 0.01)
    , m_topRadius(0, 0.01)
    , m_bottomRadius(0, 0.01) {
    setAttribute(Qt::WA_TranslucentBackground);
    m_now = m_clock();
    // Taken once, so the glow's angle follows m_clock from here on and does not jump when the
    // system's time is changed.
    m_referenceOffset = secondsSinceReference() - m_now;

    m_content = new BubbleContent(std::move(factory), this);
    // The content has to be the effect's parent: ContentEffect::draw() renders the widget it finds
    // there.
    m_effect = new ContentEffect(m_content);
    m_content->setGraphicsEffect(m_effect);
    m_glow = new SiriGlow(this);
    m_glow->raise();

    m_frameClock.setTimerType(Qt::PreciseTimer);
    m_frameClock.setInterval(frameInterval);
    connect(&m_frameClock, &QTimer::timeout, this, &BubbleView::advanceFrame);

    // Everything starts settled on the present state, so the first frame shows it without an
    // animation.
    const Target t = target();
    m_width.reset(t.width);
    m_height.reset(t.height);
    m_topRadius.reset(t.topRadius);
    m_bottomRadius.reset(t.bottomRadius);
    m_openness.reset(t.openness);
    m_crossFade.reset(1);
    m_appearance.reset(t.openness);
    m_glowOpacity.reset(t.openness);
    m_content->showScreen(m_state->screen(), false);

    connect(state, &BubbleState::isOpenChanged, this, &BubbleView::onOpenChanged);
    connect(state, &BubbleState::screenChanged, this, &BubbleView::onScreenChanged);
    connect(state, &BubbleState::notchSizeChanged, this, [this] { retarget(m_state->motion()); });
    applyFrame(m_now);
}

BubbleView::~BubbleView() {
    // The shared ticker's callback captures `this`, so it must be gone before the view is.
    FrameTicker::shared().stop(this);
}

bool BubbleView::isFrameClockRunning() const {
    return m_frameClock.isActive() || FrameTicker::shared().isTicking(this);
}

double BubbleView::contentHeight(BubbleScreen screen) {
    switch (screen) {
    case BubbleScreen::auth:
        return 300;
    case BubbleScreen::game:
        return 280;
    case BubbleScreen::leaderboard:
        return 400;
    }
    return 280;
}

// With a notch of 185 by 32, closed gives 185 by 32 with radii 6 and 12; open on the game screen
// gives 820 by 32 + 280 = 312 with radii 16 and 38.
BubbleView::Target BubbleView::target() const {
    const QSizeF notch = m_state->notchSize();
    if (!m_state->isOpen()) {
        return {notch.width(), notch.height(), closedTopRadius, closedBottomRadius, 0};
    }
    const OutlineWarp::Outline open = restOutline();
    return {open.frame.width(), open.frame.height(), open.topRadius, open.bottomRadius, 1};
}

// Does not depend on whether the bubble is open, so the shadow and glow can be prepared while it
// is still closed.
OutlineWarp::Outline BubbleView::restOutline() const {
    return {QSizeF(openWidth, m_state->notchSize().height() + contentHeight(m_state->screen())),
            openTopRadius, openBottomRadius};
}

void BubbleView::prepareShadow(double devicePixelRatio, bool painting) {
    const OutlineWarp::Outline rest = restOutline();
    const BubbleShadow::Key wanted{rest.frame, rest.topRadius, rest.bottomRadius, devicePixelRatio};
    // A shadow for another outline serves while the bubble moves, bent into shape, and the new
    // one is taken at rest; one for another device cannot serve at all.
    const bool settled = isOutlineSettled();
    const bool serves =
        m_shadow.isPrepared() && m_shadow.key().devicePixelRatio == devicePixelRatio;
    // During motion a finished shadow is left with the worker as long as the held one fits the
    // device, so the shadow being bent is not exchanged midway.
    if ((settled || !serves) && m_shadowPreparation.collect(m_shadow, false)) {
        ++m_shadowGeneration;
        update();
    }
    if (wanted == m_shadow.key() && m_shadow.isPrepared()) {
        return;
    }
    // Reached on every frame until the wanted shadow has been taken, so the same key is requested
    // repeatedly.
    m_shadowPreparation.request(wanted);
    // No update() is needed here: the paint under way draws the shadow just taken.
    if (painting && (settled || !serves) && m_shadowPreparation.collect(m_shadow, true)) {
        ++m_shadowGeneration;
    }
}

// Without a motion the springs jump to their targets and count as settled. m_now is refreshed
// first because it is the moment the springs start from.
void BubbleView::retarget(std::optional<SpringParameters> motion) {
    m_now = m_clock();
    const Target t = target();
    const auto move = [this, &motion](Spring& spring, double value) {
        if (motion) {
            spring.retarget(value, *motion, m_now);
        } else {
            spring.reset(value);
        }
    };
    move(m_width, t.width);
    move(m_height, t.height);
    move(m_topRadius, t.topRadius);
    move(m_bottomRadius, t.bottomRadius);
    move(m_openness, t.openness);
    applyFrame(m_now);
}

void BubbleView::onOpenChanged() {
    const bool open = m_state->isOpen();
    const double now = m_clock();
    // The content and the glow keep their own timing whatever animates the outline.
    if (open) {
        if (isVisible()) {
            m_effect->prepareMotion(contentFrame(m_state->screen()).size(), deviceRatio());
        }
        m_appearance.animate(1, now, appearDelay, appearDuration, Easing::easeOut());
        m_glowOpacity.animate(1, now, 0, glowInDuration, Easing::easeOut());
    } else {
        // Whatever changes while the bubble is closed (the settings among it) may change what a
        // screen is built from: they go once it has closed (deleting them would cost the closing
        // a frame) and are prepared again once it rests open.
        if (!m_state->motion()) {
            m_content->forgetPreparedScreens();
        }
        m_appearance.animate(0, now, 0, disappearDuration, Easing::easeIn());
        m_glowOpacity.animate(0, now, 0, glowOutDuration, Easing::easeOut());
    }
    retarget(m_state->motion());
}

void BubbleView::onScreenChanged() {
    const std::optional<SpringParameters> motion = m_state->motion();
    // A switch shows only while open and animated; otherwise the new screen simply replaces
    // the old one.
    const bool crossFade = motion.has_value() && m_state->isOpen() && isVisible();
    m_content->showScreen(m_state->screen(), crossFade);
    if (crossFade) {
        // Restarts from 0 even if an earlier switch is still fading.
        m_crossFade.reset(0);
        m_crossFade.retarget(1, *motion, m_clock());
    } else {
        m_crossFade.reset(1);
    }
    // Needed even while closed: the outline's target stays the same, but the content's frame and
    // the rest outline depend on the screen.
    retarget(motion);
}

QRectF BubbleView::bubbleRect() const {
    // A spring may swing past its target, and toward a small size that could fall below zero.
    const double w = std::max(0.0, m_width.value(m_now));
    const double h = std::max(0.0, m_height.value(m_now));
    return {static_cast<double>(centredLeft(width(), w)), 0, w, h};
}

double BubbleView::topRadius() const {
    return m_topRadius.value(m_now);
}

double BubbleView::bottomRadius() const {
    return m_bottomRadius.value(m_now);
}

QWidget* BubbleView::screenWidget() const {
    return m_content->screenWidget();
}

QRect BubbleView::screenArea() const {
    const QWidget* widget = m_content->screenWidget();
    if (!widget) {
        return {};
    }
    // A widget's geometry is relative to its parent, so this holds while the screen is a direct
    // child of the content.
    return widget->geometry().translated(m_content->pos());
}

QRect BubbleView::contentFrame(BubbleScreen screen) const {
    const QSizeF notch = m_state->notchSize();
    const int height = static_cast<int>(std::ceil(notch.height() + contentHeight(screen)));
    return {centredLeft(width(), openWidth), 0, static_cast<int>(openWidth), height};
}

QRect BubbleView::screenAreaIn(const QRect& content) const {
    const int top = static_cast<int>(std::ceil(m_state->notchSize().height() + contentTopGap));
    return {0, top, content.width(), content.height() - top};
}

void BubbleView::setOpaqueOutside(bool opaque) {
    if (opaque == m_opaqueOutside) {
        return;
    }
    // The flag is part of KeptKey, so an image kept under the other setting is not reused.
    m_opaqueOutside = opaque;
    update();
}

bool BubbleView::isPreparing() const {
    return !m_shadowPreparation.isIdle() || m_glow->isPreparing();
}

void BubbleView::advanceFrame() {
    applyFrame(m_clock());
}

double BubbleView::deviceRatio() const {
    return m_devicePixelRatio > 0 ? m_devicePixelRatio : devicePixelRatioF();
}

void BubbleView::forgetPreparedScreens() {
    m_content->forgetPreparedScreens();
    if (m_state->isOpen() && !isMoving(m_now)) {
        prepareScreensLater();
    }
}

void BubbleView::prepareScreensLater() {
    if (m_screensDue) {
        return;
    }
    m_screensDue = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_screensDue = false;
            prepareScreens();
        },
        Qt::QueuedConnection);
}

void BubbleView::prepareScreens() {
    // Not while anything moves: the motion's end asks again.
    if (isMoving(m_now)) {
        return;
    }
    for (const BubbleScreen screen :
         {BubbleScreen::game, BubbleScreen::leaderboard, BubbleScreen::auth}) {
        if (screen != m_state->screen() &&
            m_content->prepareScreen(screen, screenAreaIn(contentFrame(screen)).size(),
                                     deviceRatio())) {
            // A step a turn of the event loop: frames and key presses go on between them.
            prepareScreensLater();
            return;
        }
    }
}

void BubbleView::applyFrame(double now) {
    m_now = now;
    const QRectF frame = bubbleRect();
    const NotchShape shape{m_topRadius.value(now), m_bottomRadius.value(now), true, 0};

    const QRect content = contentFrame(m_state->screen());
    m_content->setGeometry(content);
    m_content->setScreenArea(screenAreaIn(content));
    m_content->setCrossFade(m_crossFade.value(now));

    const double appearance = std::clamp(m_appearance.value(now), 0.0, 1.0);
    m_effect->setAppearance(appearance, closedBlur * (1 - appearance),
                            closedScale + (1 - closedScale) * appearance);
    m_effect->setClip(shape, frame.translated(-QPointF(content.topLeft())));
    // Centred as the content is, the outline at rest has the content's corner for its own.
    const OutlineWarp::Outline rest = restOutline();
    m_effect->setRestOutline({rest.topRadius, rest.bottomRadius, true, 0},
                             QRectF(QPointF(), rest.frame));

    m_glow->setGeometry(rect());
    m_glow->setFrame(frame, shape);
    // Whatever the shadow and glow need at rest is prepared on a worker as soon as the rest
    // outline is known, while the motion toward it runs.
    m_glow->setRestOutline(restOutline(), isOutlineSettled());
    prepareShadow(deviceRatio(), false);
    m_glow->setOpacity(std::clamp(m_glowOpacity.value(now), 0.0, 1.0));
    m_glow->setAngle(SiriGlow::angleAt(now + m_referenceOffset));

    const BodyLook look{frame, shape.topRadius, shape.bottomRadius, m_openness.value(now)};
    if (look != m_bodyLook) {
        const bool outlineMoved = look.frame != m_bodyLook.frame ||
                                  look.topRadius != m_bodyLook.topRadius ||
                                  look.bottomRadius != m_bodyLook.bottomRadius;
        // Only around the bubble, where it was and where it is: a translucent window clears
        // and composes every pixel it repaints.
        update(paintedAround(m_bodyLook.frame) | paintedAround(look.frame));
        m_bodyLook = look;
        if (outlineMoved) {
            emit outlineChanged();
        }
    }
    updateFrameClock(now);
}

QRect BubbleView::paintedAround(const QRectF& frame) {
    const double reach = std::max(BubbleShadow::reach, GlowMask::spread);
    // Where the shadow's reach of 78 is the larger, this adds 79 points at the left, top and right
    // and 93 below, as the shadow is moved down by 14. The extra point is a margin.
    return frame.adjusted(-reach - 1, -reach - 1, reach + 1, reach + BubbleShadow::offsetY + 1)
        .toAlignedRect();
}

// Only the four springs that shape the outline count: a fade still running does not hold back a
// newly prepared shadow.
bool BubbleView::isOutlineSettled() const {
    return m_width.isSettled(m_now) && m_height.isSettled(m_now) && m_topRadius.isSettled(m_now) &&
           m_bottomRadius.isSettled(m_now);
}

bool BubbleView::isMoving(double now) const {
    return !m_width.isSettled(now) || !m_height.isSettled(now) || !m_topRadius.isSettled(now) ||
           !m_bottomRadius.isSettled(now) || !m_openness.isSettled(now) ||
           !m_crossFade.isSettled(now) || !m_appearance.isFinished(now) ||
           !m_glowOpacity.isFinished(now);
}

bool BubbleView::needsFrames(double now) const {
    if (!isVisible()) {
        return false;
    }
    return isMoving(now) || m_glow->isLit();
}

void BubbleView::updateFrameClock(double now) {
    const bool frames = needsFrames(now);
    const bool moving = frames && isMoving(now);
    // At rest open the next switch is prepared for, once the frame that came to rest is done;
    // closed, the screens prepared go.
    if (m_wasMoving && !moving) {
        if (m_state->isOpen()) {
            prepareScreensLater();
        } else {
            m_content->forgetPreparedScreens();
        }
    }
    m_wasMoving = moving;
    if (moving && !m_frameClock.isActive()) {
        m_frameClock.start();
    } else if (!moving) {
        m_frameClock.stop();
    }
    // Turning alone, the glow ticks with the caret: one repaint serves both.
    FrameTicker& ticker = FrameTicker::shared();
    if (frames && !moving) {
        if (!ticker.isTicking(this)) {
            ticker.start(this, [this] { advanceFrame(); });
        }
    } else {
        ticker.stop(this);
    }
}

void BubbleView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    m_devicePixelRatio = painter.paintEngine()->paintDevice()->devicePixelRatioF();
    const QRect area = keptArea();
    const KeptKey key{m_bodyLook, area, m_devicePixelRatio, m_opaqueOutside, m_shadowGeneration};
    const bool keptServes = !m_kept.isNull() && key == m_keptKey;
    // A motion's frames draw the body afresh, but for those that show it as it rests: a switch's
    // own turn, where the outline has yet to move and only the screens change, copies it too.
    if (isMoving(m_now) && !keptServes) {
        m_kept = QImage();
        paintBody(painter);
        return;
    }
    // The image is copied pixel for pixel: only where its corner falls on a whole device pixel.
    const QPointF corner = QPointF(area.topLeft()) * m_devicePixelRatio;
    if (corner != corner.toPoint() || (!keptServes && !area.contains(event->rect()))) {
        paintBody(painter);
        return;
    }
    // Beyond the kept area, which holds the whole glass, the surroundings are drawn afresh: a
    // switch to a taller screen repaints that screen's whole frame on its own turn, and taking a
    // new glow the whole window. Under the clip the pixels drawn are those of a whole paint.
    const QRegion beyond = event->region() - area;
    if (!beyond.isEmpty()) {
        painter.save();
        painter.setClipRegion(beyond);
        paintSurroundings(painter);
        painter.restore();
    }
    if (!keptServes) {
        m_kept = QImage();
        m_kept =
            hugePageImage((QSizeF(area.size()) * m_devicePixelRatio).toSize(), m_devicePixelRatio);
        QPainter kept(&m_kept);
        kept.translate(-area.topLeft());
        paintBody(kept);
        m_keptKey = key;
    }
    // The window is cleared before painting, as the image was before paintBody(): copied, the
    // image gives the same pixels as painting afresh. Straight onto the pixels where the device
    // allows; else rectangle by rectangle: under a clip of one rectangle the painter's copy is a
    // plain copy of rows, under the whole region it is blended span by span.
    if (const std::optional<RasterDevice> device = RasterDevice::of(painter)) {
        const QTransform& toDevice = device->transform();
        const QPointF at = toDevice.map(QPointF(area.topLeft()));
        if (toDevice.m11() == m_devicePixelRatio && toDevice.m22() == m_devicePixelRatio &&
            at == at.toPoint()) {
            device->copy(m_kept, at.toPoint());
            return;
        }
    }
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& part : event->region() & area) {
        painter.setClipRect(part);
        const QRectF source(QPointF(part.topLeft() - area.topLeft()) * m_devicePixelRatio,
                            QSizeF(part.size()) * m_devicePixelRatio);
        painter.drawImage(QRectF(part), m_kept, source);
    }
}

// Sized by what the glow repaints, not by the shadow, and cut to the view. A repaint that needs
// more goes through paintBody() directly.
QRect BubbleView::keptArea() const {
    const QRectF frame = bubbleRect();
    const double reach = GlowMask::spread;
    const QRect around = frame.adjusted(-reach, -reach, reach, reach).toAlignedRect();
    // The glow repaints whole blocks, which may reach a little further.
    return (around | m_glow->mask().region(frame.topLeft()).boundingRect()) & rect();
}

void BubbleView::paintBody(QPainter& painter) {
    paintSurroundings(painter);
    const GlassBody glass{{topRadius(), bottomRadius(), true, 0}, m_openness.value(m_now)};
    glass.paint(painter, bubbleRect());
}

void BubbleView::paintSurroundings(QPainter& painter) {
    if (m_opaqueOutside) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const double shadowOpacity = openShadowOpacity * std::clamp(m_openness.value(m_now), 0.0, 1.0);
    if (shadowOpacity > 0) {
        const QRectF frame = bubbleRect();
        prepareShadow(m_devicePixelRatio, true);
        m_shadow.paint(painter, frame.topLeft(), shadowOpacity,
                       m_shadow.warpOnto({frame.size(), topRadius(), bottomRadius()}));
    }
}

void BubbleView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The bubble is centred in the view's width, and the glow covers the whole view, so both
    // follow a new size.
    applyFrame(m_clock());
}

void BubbleView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // No frames come while hidden, yet the springs and tweens go by the clock: this catches up
    // with the present moment and starts the clock that is needed.
    applyFrame(m_clock());
}

void BubbleView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_frameClock.stop();
    FrameTicker::shared().stop(this);
    m_kept = QImage();
    m_effect->releaseMemory();
}
