#include "game/bigfigure.h"

#include "ui/appfont.h"
#include "ui/easing.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {

double lineHeight(const QFont& font) {
    const QFontMetricsF metrics(font);
    return metrics.ascent() + metrics.descent();
}

} // namespace

BigFigure::BigFigure(const QString& label, Format format, QWidget* parent)
    : QWidget(parent)
    , label_(label)
    , format_(std::move(format))
    , count_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    count_->setDuration(countDurationMs);
    count_->setEasingCurve(Easing::easeOut());
    connect(count_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const QString before = valueText();
        shown_ = value.toDouble();
        // Only a change of the written figure needs a repaint.
        if (valueText() != before) {
            update();
        }
    });
}

void BigFigure::setValue(double value, bool fromZero) {
    if (value == value_ && !fromZero && count_->state() != QAbstractAnimation::Running) {
        return;
    }
    value_ = value;
    // The width follows the final figure: the layout must ask again.
    updateGeometry();
    count_->stop();
    if (fromZero) {
        shown_ = 0;
        update();
    }
    count_->setStartValue(shown_);
    count_->setEndValue(value);
    count_->start();
}

QString BigFigure::valueText() const {
    return format_(shown_);
}

QSize BigFigure::sizeHint() const {
    const QFont valueFont = AppFont::font(valueSize);
    const double height =
        lineHeight(AppFont::font(labelSize)) + lineSpacing + lineHeight(valueFont);
    const double width = std::max(QFontMetricsF(AppFont::font(labelSize)).horizontalAdvance(label_),
                                  QFontMetricsF(valueFont).horizontalAdvance(format_(value_)));
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void BigFigure::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont labelFont = AppFont::font(labelSize);
    const QFont valueFont = AppFont::font(valueSize);
    painter.setFont(labelFont);
    painter.setPen(Theme::sub);
    painter.drawText(QPointF(0, QFontMetricsF(labelFont).ascent()), label_);
    painter.setFont(valueFont);
    painter.setPen(Theme::main);
    const double top = lineHeight(labelFont) + lineSpacing;
    painter.drawText(QPointF(0, top + QFontMetricsF(valueFont).ascent()), valueText());
}
