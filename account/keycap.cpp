#include "account/keycap.h"

#include "ui/bandedfill.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

Keycap::Keycap(const QString& name, QWidget* parent) : QLabel(name, parent) {
    setAlignment(Qt::AlignCenter);
}

QSize Keycap::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 2 * horizontalPadding)),
            static_cast<int>(std::ceil(metrics.height() + 2 * verticalPadding))};
}

void Keycap::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    fillPathInBands(painter, shape, Theme::sub);
    painter.setPen(textColour);
    painter.setFont(font());
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
}
