/*
 * Draws a clickable text link whose colour follows a hover animation. Enter and leave events set
 * the animation's target, and its progress changes schedule repaints that blend two theme colours.
 * Measuring and painting build the label through the same helper, so the size hint fits what is
 * drawn.
 */
#include "ui/sublink.h"

#include "ui/appfont.h"
#include "ui/iconlabel.h"
#include "ui/theme.h"
#include "ui/toggleanimation.h"

#include <QPainter>

#include <cmath>

SubLink::SubLink(const QString& title, const QString& icon, double size, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_size(size), m_hover(new ToggleAnimation(this)) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // QWidget has several update() overloads, so the one without arguments must be picked
    // explicitly.
    connect(m_hover, &ToggleAnimation::progressChanged, this, qOverload<>(&QWidget::update));
}

bool SubLink::isHovering() const {
    return m_hover->isOn();
}

IconLabel SubLink::content() const {
    return IconLabel{m_icon, m_icon.isEmpty() ? 0 : m_size - 2, text(), AppFont::font(m_size),
                     spacing};
}

QSize SubLink::sizeHint() const {
    // Rounded up because the size policy is fixed: a width of 40.2 must become 41, or the label's
    // edge would be cut.
    const QSizeF natural = content().size();
    return {static_cast<int>(std::ceil(natural.width())),
            static_cast<int>(std::ceil(natural.height()))};
}

void SubLink::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    content().paint(painter, QRectF(rect()),
                    Theme::blend(Theme::sub, Theme::text, m_hover->progress()));
}

void SubLink::enterEvent(QEnterEvent* event) {
    m_hover->setOn(true);
    QAbstractButton::enterEvent(event);
}

void SubLink::leaveEvent(QEvent* event) {
    m_hover->setOn(false);
    QAbstractButton::leaveEvent(event);
}
