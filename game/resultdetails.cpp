/*
 * Turns a result into titled values, paints them in a row and answers tooltip requests for them.
 * setResult builds the strings once through detailsOf, and measuring, painting and tooltips then
 * work only from those. detailRects computes the places afresh from the current width for both
 * paintEvent and the tooltip branch of event, so the hover areas match what is drawn. naturalSize
 * feeds detailRects and sizeHint alike, which keeps the row's height in step with its text.
 */
#include "game/resultdetails.h"

#include "game/resultformat.h"
#include "ui/appfont.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// Height of one text line without the font's leading. naturalSize measures with it and paintEvent
// steps by it, so both must keep using the same figure or the text would leave its rectangle.
double lineHeight(const QFont& font) {
    const QFontMetricsF metrics(font);
    return metrics.ascent() + metrics.descent();
}

} // namespace

ResultDetails::ResultDetails(QWidget* parent) : QWidget(parent) {
    // The height stays at what sizeHint gives, while extra width is welcome: detailRects puts it
    // into the gaps.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ResultDetails::setResult(const TestResult& result) {
    m_details = detailsOf(result);
    // New strings can change sizeHint, so the layout has to be told; update() alone would repaint
    // within the old geometry.
    updateGeometry();
    update();
}

QList<ResultDetails::Detail> ResultDetails::detailsOf(const TestResult& result) {
    return {
        {QStringLiteral("test type"),
         {result.mode.label(), QStringLiteral("english")},
         smallValueSize,
         {}},
        {QStringLiteral("raw"), {ResultFormat::whole(result.raw)}, valueSize, {}},
        {QStringLiteral("characters"),
         {ResultFormat::characters(result)},
         valueSize,
         QStringLiteral("correct / incorrect / extra / missed")},
        {QStringLiteral("consistency"), {ResultFormat::percent(result.consistency)}, valueSize, {}},
        {QStringLiteral("time"), {ResultFormat::seconds(result.seconds)}, valueSize, {}},
    };
}

// The width is that of the widest line, title or value, each measured in its own font. The test
// type has two value lines, so its height is one title line, the 2 points of spacing and two value
// lines.
QSizeF ResultDetails::naturalSize(const Detail& detail) {
    const QFont titleFont = AppFont::font(titleSize);
    const QFont valueFont = AppFont::font(detail.valueSize);
    const QFontMetricsF valueMetrics(valueFont);
    double width = QFontMetricsF(titleFont).horizontalAdvance(detail.title);
    for (const QString& line : detail.valueLines) {
        width = std::max(width, valueMetrics.horizontalAdvance(line));
    }
    const double height = lineHeight(titleFont) + lineSpacing +
                          static_cast<double>(detail.valueLines.size()) * lineHeight(valueFont);
    return {width, height};
}

QList<QRectF> ResultDetails::detailRects() const {
    QList<QSizeF> sizes;
    double total = 0;
    for (const Detail& detail : m_details) {
        sizes.append(naturalSize(detail));
        total += sizes.last().width();
    }
    // The space left over is shared evenly between the gaps, never below the minimum gap; the
    // details keep their natural size whatever the width.
    const auto gaps = static_cast<double>(std::max<qsizetype>(1, m_details.size() - 1));
    // With widths adding up to 300, five details in a width of 500 get (500 - 300) / 4 = 50
    // between them. At 320 the share would be 5, so 8 is used and the row ends at 332. Counting at
    // least one gap keeps the division valid for a single detail or none.
    const double gap = std::max(minimumGap, (width() - total) / gaps);
    QList<QRectF> rects;
    double x = 0;
    for (const QSizeF& size : sizes) {
        rects.append(QRectF(QPointF(x, 0), size));
        x += size.width() + gap;
    }
    return rects;
}

QSize ResultDetails::sizeHint() const {
    double width = 0;
    double height = 0;
    for (const Detail& detail : m_details) {
        const QSizeF size = naturalSize(detail);
        width += size.width();
        height = std::max(height, size.height());
    }
    // Five details add 4 * 8 = 32. The lower bound of 0 matters before the first result, when the
    // count less one is -1.
    width += minimumGap * static_cast<double>(std::max<qsizetype>(0, m_details.size() - 1));
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

bool ResultDetails::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QList<QRectF> rects = detailRects();
        for (qsizetype i = 0; i < rects.size(); ++i) {
            if (rects[i].contains(help->pos()) && !m_details[i].toolTip.isEmpty()) {
                // Given the detail's rectangle, Qt hides the tip again once the cursor leaves it.
                // pos() is in widget coordinates like the rectangles, while showText wants global
                // ones.
                QToolTip::showText(help->globalPos(), m_details[i].toolTip, this,
                                   rects[i].toAlignedRect());
                return true;
            }
        }
        // Nothing under the cursor has a tip: one still showing is taken down, and the ignored
        // event lets Qt offer the request to the parent widget.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void ResultDetails::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont titleFont = AppFont::font(titleSize);
    const QFontMetricsF titleMetrics(titleFont);
    const QList<QRectF> rects = detailRects();
    for (qsizetype i = 0; i < m_details.size(); ++i) {
        const Detail& detail = m_details[i];
        const QRectF& rect = rects[i];
        painter.setFont(titleFont);
        painter.setPen(Theme::sub);
        // drawText takes the baseline, not the top edge, hence the added ascent, here and for the
        // values.
        painter.drawText(QPointF(rect.left(), rect.top() + titleMetrics.ascent()), detail.title);
        const QFont valueFont = AppFont::font(detail.valueSize);
        const QFontMetricsF valueMetrics(valueFont);
        painter.setFont(valueFont);
        painter.setPen(Theme::main);
        double top = rect.top() + lineHeight(titleFont) + lineSpacing;
        for (const QString& line : detail.valueLines) {
            painter.drawText(QPointF(rect.left(), top + valueMetrics.ascent()), line);
            top += lineHeight(valueFont);
        }
    }
}
