/*
 * Draws a push button from one description of its row: content() chooses the text and the symbol
 * or the room for a spinner, and both sizeHint() and paintEvent() read it, so the width asked for
 * matches what is painted. Setters store the new state, then ask for a new layout or a repaint.
 * Two child animations, one for hovering and one for the busy ring, cause further repaints, and
 * painting reads their current values.
 */
#include "ui/monobutton.h"

#include "ui/appfont.h"
#include "ui/bandedfill.h"
#include "ui/iconlabel.h"
#include "ui/theme.h"
#include "ui/toggleanimation.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

MonoButton::MonoButton(const QString& title, const QString& icon, bool prominent, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_prominent(prominent)
    , m_hover(new ToggleAnimation(this))
    , m_spin(new QVariantAnimation(this)) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    // Turns without end, 900 ms each: 360 degrees and 0 are the same position, so the restart does
    // not show. It stays stopped until updateIndicator() starts it.
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(900);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_hover, &ToggleAnimation::progressChanged, this, qOverload<>(&QWidget::update));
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
    if (icon == m_icon) {
        return;
    }
    m_icon = icon;
    updateGeometry();
    update();
}

void MonoButton::setProminent(bool prominent) {
    if (prominent == m_prominent) {
        return;
    }
    m_prominent = prominent;
    updateSizePolicy();
    update();
}

void MonoButton::setBusy(bool busy) {
    if (busy == m_busy) {
        return;
    }
    // Set before the calls below, since updateIndicator() and content() read it. The layout is
    // asked again because the leading square changes: 11 to 12 with a symbol, 0 to 12 without.
    m_busy = busy;
    setEnabled(!busy);
    updateIndicator();
    updateGeometry();
    update();
    emit busyChanged();
}

bool MonoButton::isHovering() const {
    return m_hover->isOn();
}

IconLabel MonoButton::content() const {
    double leading = 0;
    if (m_busy) {
        leading = indicatorSize;
    } else if (!m_icon.isEmpty()) {
        leading = iconSize;
    }
    return IconLabel{m_busy ? QString() : m_icon, leading, text(), AppFont::font(titleSize),
                     spacing};
}

QSize MonoButton::sizeHint() const {
    // Rounded up so that the row still fits: content 60.2 wide makes 84.2 with the padding, so 85.
    const double width = content().size().width() + 2 * padding;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(fixedHeight)};
}

void MonoButton::updateSizePolicy() {
    setSizePolicy(m_prominent ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
}

void MonoButton::updateIndicator() {
    // The indicator only spins while someone can see it.
    if (m_busy && isVisible()) {
        m_spin->start();
    } else {
        m_spin->stop();
    }
}

void MonoButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double hover = m_hover->progress();

    // A plain button fades in pink from nothing rather than through grey.
    const QColor restingFill =
        m_prominent ? Theme::withOpacity(Theme::subAlt, 0.75) : Theme::withOpacity(Theme::main, 0);
    const QColor fill = Theme::blend(restingFill, Theme::main, hover);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    fillPathInBands(painter, shape, fill);

    const QColor foreground =
        Theme::blend(m_prominent ? Theme::text : Theme::sub, Qt::black, hover);
    // A busy label has no symbol name but keeps its leading width, so paint() returns the square
    // the indicator goes in.
    const IconLabel label = content();
    const QRectF leading = label.paint(painter, QRectF(rect()), foreground);
    if (m_busy) {
        paintIndicator(painter, leading, Theme::blend(Theme::text, Qt::black, hover));
    }
}

void MonoButton::paintIndicator(QPainter& painter, const QRectF& rect, const QColor& colour) const {
    const double stroke = 1.6;
    // Inset by half the pen, so the stroke's outer edge stays within the square: 12 wide leaves a
    // ring of 10.4.
    const QRectF ring = rect.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    QPen pen(colour, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt angles are in sixteenths of a degree, counter-clockwise.
    const int start = static_cast<int>(-m_spin->currentValue().toDouble() * 16);
    // The negated angle turns the arc clockwise: at 90 degrees the start is -1440. The
    // three-quarter span leaves a gap that makes the turning visible.
    painter.drawArc(ring, start, 270 * 16);
}

void MonoButton::enterEvent(QEnterEvent* event) {
    m_hover->setOn(true);
    QAbstractButton::enterEvent(event);
}

void MonoButton::leaveEvent(QEvent* event) {
    m_hover->setOn(false);
    QAbstractButton::leaveEvent(event);
}

void MonoButton::showEvent(QShowEvent* event) {
    // A button made busy while hidden starts turning here, since setBusy() found it invisible.
    updateIndicator();
    QAbstractButton::showEvent(event);
}

void MonoButton::hideEvent(QHideEvent* event) {
    updateIndicator();
    QAbstractButton::hideEvent(event);
}
