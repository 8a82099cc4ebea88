#include "game/modeoption.h"

#include "ui/appfont.h"
#include "ui/iconlabel.h"
#include "ui/theme.h"
#include "ui/toggleanimation.h"

#include <QPainter>

#include <cmath>

ModeOption::ModeOption(const QString& title, const QString& icon, QWidget* parent)
    : QAbstractButton(parent)
    , icon_(icon)
    , hover_(new ToggleAnimation(this))
    , selected_(new ToggleAnimation(this)) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(hover_, &ToggleAnimation::progressChanged, this, qOverload<>(&QWidget::update));
    connect(selected_, &ToggleAnimation::progressChanged, this, qOverload<>(&QWidget::update));
}

void ModeOption::setTitle(const QString& title) {
    if (title == text()) {
        return;
    }
    setText(title);
    updateGeometry();
}

bool ModeOption::isSelected() const {
    return selected_->isOn();
}

void ModeOption::setSelected(bool selected) {
    // Only a change someone can see is animated; a bar being built starts in its final state.
    if (isVisible()) {
        selected_->setOn(selected);
    } else {
        selected_->jumpTo(selected);
    }
}

bool ModeOption::isHovering() const {
    return hover_->isOn();
}

IconLabel ModeOption::content() const {
    return IconLabel{icon_, icon_.isEmpty() ? 0 : iconSize, text(), AppFont::font(titleSize),
                     spacing};
}

QSize ModeOption::sizeHint() const {
    const QSizeF natural = content().size();
    return {static_cast<int>(std::ceil(natural.width() + 2 * horizontalPadding)),
            static_cast<int>(std::ceil(natural.height() + 2 * verticalPadding))};
}

void ModeOption::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor resting = Theme::blend(Theme::sub, Theme::text, hover_->progress());
    content().paint(painter, QRectF(rect()),
                    Theme::blend(resting, Theme::main, selected_->progress()));
}

void ModeOption::enterEvent(QEnterEvent* event) {
    hover_->setOn(true);
    QAbstractButton::enterEvent(event);
}

void ModeOption::leaveEvent(QEvent* event) {
    hover_->setOn(false);
    QAbstractButton::leaveEvent(event);
}
