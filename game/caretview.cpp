#include "game/caretview.h"

#include "ui/easing.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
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
    , engine_(engine)
    , metrics_(metrics)
    , clock_(std::move(clock))
    , frames_(new QTimer(this))
    , slide_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    frames_->setTimerType(Qt::PreciseTimer);
    frames_->setInterval(frameIntervalMs);
    connect(frames_, &QTimer::timeout, this, &CaretView::advanceFrame);
    slide_->setDuration(moveDurationMs);
    slide_->setEasingCurve(Easing::easeOut());
    connect(slide_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setPosition(value.toPointF()); });
    if (engine_) {
        connect(engine_, &TypingEngine::phaseChanged, this, &CaretView::advanceFrame);
        connect(engine_, &TypingEngine::lastKeystrokeChanged, this, &CaretView::advanceFrame);
    }
    setPosition(QPointF());
    advanceFrame();
}

double CaretView::opacityAt(double now, TestPhase phase, double lastKeystroke) {
    const double sinceKey = now - lastKeystroke;
    const bool running = phase == TestPhase::running;
    if (running && sinceKey < 1) {
        return 1;
    }
    const double t = running ? sinceKey - 1 : now;
    return 0.5 + 0.5 * std::cos(2 * std::numbers::pi * t);
}

void CaretView::setActive(bool active) {
    if (active == active_) {
        return;
    }
    active_ = active;
    updateFrameClock();
    if (active_) {
        advanceFrame();
    }
}

bool CaretView::isFrameClockRunning() const {
    return frames_->isActive();
}

QRectF CaretView::barRect() const {
    return {position_, QSizeF(metrics_.caretWidth, metrics_.caretHeight)};
}

void CaretView::moveBar(const QPointF& target, bool animated) {
    if (target == target_ && (animated || slide_->state() != QAbstractAnimation::Running)) {
        return;
    }
    target_ = target;
    slide_->stop();
    if (!animated) {
        setPosition(target);
        return;
    }
    slide_->setStartValue(position_);
    slide_->setEndValue(target);
    slide_->start();
}

void CaretView::setPosition(const QPointF& position) {
    position_ = position;
    // The whole-pixel box around the bar, with a pixel to spare for its antialiased edges.
    const QRect box = barRect().adjusted(-1, -1, 1, 1).toAlignedRect();
    if (box != geometry()) {
        setGeometry(box);
    } else {
        update();
    }
}

void CaretView::advanceFrame() {
    if (!engine_) {
        return;
    }
    const double next = opacityAt(clock_(), engine_->phase(), engine_->lastKeystroke());
    if (std::abs(next - opacity_) < opacityEpsilon) {
        return;
    }
    opacity_ = next;
    update();
}

void CaretView::updateFrameClock() {
    const bool run = active_ && isVisible();
    if (run && !frames_->isActive()) {
        frames_->start();
    } else if (!run) {
        frames_->stop();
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
    painter.setOpacity(opacity_);
    const QRectF bar = barRect().translated(-QPointF(geometry().topLeft()));
    const double radius = metrics_.caretWidth / 2;
    QPainterPath path;
    path.addRoundedRect(bar, radius, radius);
    painter.fillPath(path, Theme::main);
}
