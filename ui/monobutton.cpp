#include "ui/monobutton.h"

#include "ui/appfont.h"
#include "ui/iconlabel.h"
#include "ui/theme.h"
#include "ui/toggleanimation.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

MonoButton::MonoButton(const QString& title, const QString& icon, bool prominent, QWidget* parent)
    : QAbstractButton(parent)
    , icon_(icon)
    , prominent_(prominent)
    , hover_(new ToggleAnimation(this))
    , spin_(new QVariantAnimation(this)) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    spin_->setStartValue(0.0);
    spin_->setEndValue(360.0);
    spin_->setDuration(900);
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(hover_, &ToggleAnimation::progressChanged, this, qOverload<>(&QWidget::update));
    updateSizePolicy();
}

void MonoButton::setTitle(const QString& title) {
    if (title == text()) {
        return;
    }
    setText(title);
    updateGeometry();
}

void MonoButton::setIconName(const QString& icon) {
    if (icon == icon_) {
        return;
    }
    icon_ = icon;
    updateGeometry();
    update();
}

void MonoButton::setProminent(bool prominent) {
    if (prominent == prominent_) {
        return;
    }
    prominent_ = prominent;
    updateSizePolicy();
    update();
}

void MonoButton::setBusy(bool busy) {
    if (busy == busy_) {
        return;
    }
    busy_ = busy;
    setEnabled(!busy);
    updateIndicator();
    updateGeometry();
    update();
    emit busyChanged();
}

bool MonoButton::isHovering() const {
    return hover_->isOn();
}

IconLabel MonoButton::content() const {
    double leading = 0;
    if (busy_) {
        leading = indicatorSize;
    } else if (!icon_.isEmpty()) {
        leading = iconSize;
    }
    return IconLabel{busy_ ? QString() : icon_, leading, text(), AppFont::font(titleSize), spacing};
}

QSize MonoButton::sizeHint() const {
    const double width = content().size().width() + 2 * padding;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(fixedHeight)};
}

void MonoButton::updateSizePolicy() {
    setSizePolicy(prominent_ ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
}

void MonoButton::updateIndicator() {
    // The indicator only spins while someone can see it.
    if (busy_ && isVisible()) {
        spin_->start();
    } else {
        spin_->stop();
    }
}

void MonoButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double hover = hover_->progress();

    // A plain button fades in pink from nothing rather than through grey.
    const QColor restingFill =
        prominent_ ? Theme::withOpacity(Theme::subAlt, 0.75) : Theme::withOpacity(Theme::main, 0);
    const QColor fill = Theme::blend(restingFill, Theme::main, hover);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, fill);

    const QColor foreground = Theme::blend(prominent_ ? Theme::text : Theme::sub, Qt::black, hover);
    const IconLabel label = content();
    const QRectF leading = label.paint(painter, QRectF(rect()), foreground);
    if (busy_) {
        paintIndicator(painter, leading, Theme::blend(Theme::text, Qt::black, hover));
    }
}

void MonoButton::paintIndicator(QPainter& painter, const QRectF& rect, const QColor& colour) const {
    const double stroke = 1.6;
    const QRectF ring = rect.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    QPen pen(colour, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt angles are in sixteenths of a degree, counter-clockwise.
    const int start = static_cast<int>(-spin_->currentValue().toDouble() * 16);
    painter.drawArc(ring, start, 270 * 16);
}

void MonoButton::enterEvent(QEnterEvent* event) {
    hover_->setOn(true);
    QAbstractButton::enterEvent(event);
}

void MonoButton::leaveEvent(QEvent* event) {
    hover_->setOn(false);
    QAbstractButton::leaveEvent(event);
}

void MonoButton::showEvent(QShowEvent* event) {
    updateIndicator();
    QAbstractButton::showEvent(event);
}

void MonoButton::hideEvent(QHideEvent* event) {
    updateIndicator();
    QAbstractButton::hideEvent(event);
}
