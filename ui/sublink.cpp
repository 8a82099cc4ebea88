#include "ui/sublink.h"

#include "ui/appfont.h"
#include "ui/iconlabel.h"
#include "ui/theme.h"
#include "ui/toggleanimation.h"

#include <QPainter>

#include <cmath>

SubLink::SubLink(const QString& title, const QString& icon, double size, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), size_(size), hover_(new ToggleAnimation(this)) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(hover_, &ToggleAnimation::progressChanged, this, qOverload<>(&QWidget::update));
}

bool SubLink::isHovering() const {
    return hover_->isOn();
}

IconLabel SubLink::content() const {
    return IconLabel{icon_, icon_.isEmpty() ? 0 : size_ - 2, text(), AppFont::font(size_), spacing};
}

QSize SubLink::sizeHint() const {
    const QSizeF natural = content().size();
    return {static_cast<int>(std::ceil(natural.width())),
            static_cast<int>(std::ceil(natural.height()))};
}

void SubLink::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    content().paint(painter, QRectF(rect()),
                    Theme::blend(Theme::sub, Theme::text, hover_->progress()));
}

void SubLink::enterEvent(QEnterEvent* event) {
    hover_->setOn(true);
    QAbstractButton::enterEvent(event);
}

void SubLink::leaveEvent(QEvent* event) {
    hover_->setOn(false);
    QAbstractButton::leaveEvent(event);
}
