/*
 * Paints a label with a number below it and animates the number towards its latest value.
 * setValue() stores the target and starts the count, each animation step moves m_shown, and
 * paintEvent() writes m_shown through the format function. The size hint is measured from the
 * target instead, so it does not change while the number counts.
 */
#include "game/bigfigure.h"

#include "ui/appfont.h"
#include "ui/easing.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {

// Leaves out the font's leading; sizeHint() and paintEvent() both use it, so the line positions
// agree with the measured height.
double lineHeight(const QFont& font) {
    const QFontMetricsF metrics(font);
    return metrics.ascent() + metrics.descent();
}

} // namespace

BigFigure::BigFigure(const QString& label, Format format, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_format(std::move(format))
    , m_count(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_count->setDuration(countDurationMs);
    m_count->setEasingCurve(Easing::easeOut());
    connect(m_count, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const QString before = valueText();
        m_shown = value.toDouble();
        // Only a change of the written figure needs a repaint.
        if (valueText() != before) {
            update();
        }
    });
}

void BigFigure::setValue(double value, bool fromZero) {
    // A repeated value is ignored only at rest; during a count it restarts the animation from the
    // figure now shown.
    if (value == m_value && !fromZero && m_count->state() != QAbstractAnimation::Running) {
        return;
    }
    m_value = value;
    // The width follows the final figure: the layout must ask again.
    updateGeometry();
    m_count->stop();
    if (fromZero) {
        m_shown = 0;
        update();
    }
    // Counting continues from the shown figure: if 40 is showing on the way to 80 and 100 arrives,
    // it runs from 40 to 100.
    m_count->setStartValue(m_shown);
    m_count->setEndValue(value);
    m_count->start();
}

QString BigFigure::valueText() const {
    return m_format(m_shown);
}

QSize BigFigure::sizeHint() const {
    const QFont valueFont = AppFont::font(valueSize);
    const double height =
        lineHeight(AppFont::font(labelSize)) + lineSpacing + lineHeight(valueFont);
    const double width =
        std::max(QFontMetricsF(AppFont::font(labelSize)).horizontalAdvance(m_label),
                 QFontMetricsF(valueFont).horizontalAdvance(m_format(m_value)));
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void BigFigure::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont labelFont = AppFont::font(labelSize);
    const QFont valueFont = AppFont::font(valueSize);
    painter.setFont(labelFont);
    painter.setPen(Theme::sub);
    painter.drawText(QPointF(0, QFontMetricsF(labelFont).ascent()), m_label);
    painter.setFont(valueFont);
    painter.setPen(Theme::main);
    const double top = lineHeight(labelFont) + lineSpacing;
    // drawText() places the baseline at the given point, so the ascent is added to the line's top.
    painter.drawText(QPointF(0, top + QFontMetricsF(valueFont).ascent()), valueText());
}
