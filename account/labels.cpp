#include "account/labels.h"

#include "ui/appfont.h"
#include "ui/icons.h"

#include <QLabel>

#include <cmath>

namespace Labels {

QLabel* text(const QString& text, double size, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(AppFont::font(size));
    setColour(label, colour);
    return label;
}

void setColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label->setPalette(palette);
}

QLabel* symbol(const QString& name, double size, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
    label->setPixmap(Icons::pixmap(name, size, colour, ratio));
    const int edge = static_cast<int>(std::ceil(size));
    label->setFixedSize(edge, edge);
    return label;
}

} // namespace Labels
