/*
 * Moves a small widget around with the caret bar and repaints it as it pulses. Position and
 * opacity follow separate paths. moveBar passes points to setPosition, at once or through the
 * slide animation, and that moves the widget's box. advanceFrame derives the opacity from the
 * clock and the engine's state. It runs on engine signals and, while the view is active and
 * visible, on the shared frame ticker.
 */
#include "game/caretview.h"

#include "ui/easing.h"
#include "ui/frameticker.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace {

// Opacity steps smaller than this are invisible at 8 bits per channel; skip their repaint.
constexpr double opacityEpsilon = 1.0 / 512;

} // namespace

CaretView::CaretView(TypingEngine* engine, const TypingMetrics& metrics, TypingEngine::Clock clock,
                     QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_metrics(metrics)
    , m_clock(std::move(clock))
    , m_slide(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_slide->setDuration(moveDurationMs);
    m_slide->setEasingCurve(Easing::easeOut());
    connect(m_slide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setPosition(value.toPointF()); });
    // Without an engine no signals are connected, and advanceFrame leaves the opacity at its
    // initial 1.
    if (m_engine) {
        connect(m_engine, &TypingEngine::phaseChanged, this, &CaretView::advanceFrame);
        connect(m_engine, &TypingEngine::lastKeystrokeChanged, this, &CaretView::advanceFrame);
    }
    setPosition(QPointF());
    advanceFrame();
}

// `now` and `lastKeystroke` must come from the same clock, since they are subtracted.
double CaretView::opacityAt(double now, TestPhase phase, double lastKeystroke) {
    const double sinceKey = now - lastKeystroke;
    const bool running = phase == TestPhase::running;
    if (running && sinceKey < 1) {
        return 1;
    }
    // Running with the last key at 10.0, a reading of 11.25 gives t = 0.25 and opacity 0.5, and
    // 11.5 gives 0. At t = 0 the cosine is 1, so the steady light passes into the pulse without a
    // jump. In other phases the last key plays no part.
    const double t = running ? sinceKey - 1 : now;
    return 0.5 + 0.5 * std::cos(2 * std::numbers::pi * t);
}

void CaretView::setActive(bool active) {
    if (active == m_active) {
        return;
    }
    m_active = active;
    updateFrameClock();
    if (m_active) {
        advanceFrame();
    }
}

bool CaretView::isFrameClockRunning() const {
    return FrameTicker::shared().isTicking(this);
}

QRectF CaretView::barRect() const {
    return {m_position, QSizeF(m_metrics.caretWidth, m_metrics.caretHeight)};
}

void CaretView::moveBar(const QPointF& target, bool animated) {
    // Repeating the current target must not restart its slide, but an unanimated request during a
    // slide still has to jump to the end.
    if (target == m_target && (animated || m_slide->state() != QAbstractAnimation::Running)) {
        return;
    }
    m_target = target;
    // Stopped before the jump below, or the old slide would go on overwriting the position.
    m_slide->stop();
    if (!animated) {
        setPosition(target);
        return;
    }
    // Starting from the present position lets a slide be redirected midway without a jump.
    m_slide->setStartValue(m_position);
    m_slide->setEndValue(target);
    m_slide->start();
}

void CaretView::setPosition(const QPointF& position) {
    m_position = position;
    // The whole-pixel box around the bar, with a pixel to spare for its antialiased edges.
    const QRect box = barRect().adjusted(-1, -1, 1, 1).toAlignedRect();
    // A move by a fraction of a pixel can leave the box unchanged, and then the bar has to be
    // repainted inside it.
    if (box != geometry()) {
        setGeometry(box);
    } else {
        update();
    }
}

void CaretView::advanceFrame() {
    if (!m_engine) {
        return;
    }
    const double next = opacityAt(m_clock(), m_engine->phase(), m_engine->lastKeystroke());
    // The comparison is with the last accepted opacity, so small steps add up until they are worth
    // a repaint.
    if (std::abs(next - m_opacity) < opacityEpsilon) {
        return;
    }
    m_opacity = next;
    update();
}

void CaretView::updateFrameClock() {
    FrameTicker& ticker = FrameTicker::shared();
    const bool run = m_active && isVisible();
    // Checked first so that repeated calls do not register the view again.
    if (run && !ticker.isTicking(this)) {
        ticker.start(this, [this] { advanceFrame(); });
    } else if (!run) {
        ticker.stop(this);
    }
}

void CaretView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateFrameClock();
}

void CaretView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateFrameClock();
}

void CaretView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    // The bar is in the parent's coordinates. Subtracting the box corner keeps the fraction: a bar
    // at x = 10.2 in a box starting at 9 is drawn at 1.2.
    const QRectF bar = barRect().translated(-QPointF(geometry().topLeft()));
    const double radius = m_metrics.caretWidth / 2;
    QPainterPath path;
    path.addRoundedRect(bar, radius, radius);
    painter.fillPath(path, Theme::main);
}
