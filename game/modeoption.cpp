/*
 * Implements a button whose colour comes from two independent animations, one for hovering and one
 * for being selected. Pointer events and setSelected only switch the animations; their progress
 * signals request repaints, and paintEvent mixes the colour from both progress values. The same
 * content() label serves sizeHint and paintEvent, so the measured size fits what is drawn.
 */
#include "game/modeoption.h"

#include "ui/appfont.h"
#include "ui/iconlabel.h"
#include "ui/theme.h"
#include "ui/toggleanimation.h"

#include <QPainter>

#include <cmath>

ModeOption::ModeOption(const QString& title, const QString& icon, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_hover(new ToggleAnimation(this))
    , m_selected(new ToggleAnimation(this)) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_hover, &ToggleAnimation::progressChanged, this, qOverload<>(&QWidget::update));
    connect(m_selected, &ToggleAnimation::progressChanged, this, qOverload<>(&QWidget::update));
}

void ModeOption::setTitle(const QString& title) {
    // ModeBar::follow sets every title on each mode change, so an unchanged one stops here.
    if (title == text()) {
        return;
    }
    setText(title);
    updateGeometry();
}

bool ModeOption::isSelected() const {
    // The animation itself holds the state, so there is no separate flag to keep in step.
    return m_selected->isOn();
}

void ModeOption::setSelected(bool selected) {
    // Only a change someone can see is animated; a bar being built starts in its final state.
    if (isVisible()) {
        m_selected->setOn(selected);
    } else {
        m_selected->jumpTo(selected);
    }
}

bool ModeOption::isHovering() const {
    return m_hover->isOn();
}

IconLabel ModeOption::content() const {
    return IconLabel{m_icon, m_icon.isEmpty() ? 0 : iconSize, text(), AppFont::font(titleSize),
                     spacing};
}

QSize ModeOption::sizeHint() const {
    const QSizeF natural = content().size();
    // Rounds up so that a fraction of a pixel is not cut off: a natural width of 30.2 plus 16 of
    // padding gives 47.
    return {static_cast<int>(std::ceil(natural.width() + 2 * horizontalPadding)),
            static_cast<int>(std::ceil(natural.height() + 2 * verticalPadding))};
}

void ModeOption::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The hover mix is the starting colour of the selection mix, so both fades can run at the same
    // time.
    const QColor resting = Theme::blend(Theme::sub, Theme::text, m_hover->progress());
    content().paint(painter, QRectF(rect()),
                    Theme::blend(resting, Theme::main, m_selected->progress()));
}

void ModeOption::enterEvent(QEnterEvent* event) {
    m_hover->setOn(true);
    QAbstractButton::enterEvent(event);
}

void ModeOption::leaveEvent(QEvent* event) {
    m_hover->setOn(false);
    QAbstractButton::leaveEvent(event);
}
