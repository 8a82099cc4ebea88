/*
 * Draws the row of key hints and measures it with the same code. One walk from left to right adds
 * up the widths returned by the text and keycap helpers; with a painter they also draw, without
 * one they only measure. The size hint uses the measuring pass and the paint event the drawing
 * pass, so a spacing changed in the walk moves both together.
 */
#include "game/keyhints.h"

#include "ui/appfont.h"
#include "ui/bandedfill.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

QFont hintFont() {
    return AppFont::font(KeyHints::textSize);
}

double textHeight() {
    const QFontMetricsF metrics(hintFont());
    return metrics.ascent() + metrics.descent();
}

// Draws `text` at `x`, centred vertically in `height`; returns its width.
double text(QPainter* painter, double x, double height, const QString& content,
            const QColor& colour) {
    const QFontMetricsF metrics(hintFont());
    if (painter) {
        painter->setPen(colour);
        // drawText places the baseline, not the top, so the ascent is added to the centred top
        // edge: with height 20, text height 14 and ascent 11 the baseline is at 3 + 11 = 14.
        painter->drawText(QPointF(x, (height - textHeight()) / 2 + metrics.ascent()), content);
    }
    return metrics.horizontalAdvance(content);
}

double keycap(QPainter* painter, double x, double height, const QString& label) {
    const double width =
        QFontMetricsF(hintFont()).horizontalAdvance(label) + 2 * KeyHints::keycapPaddingX;
    if (painter) {
        const double capHeight = textHeight() + 2 * KeyHints::keycapPaddingY;
        QPainterPath cap;
        cap.addRoundedRect(QRectF(x, (height - capHeight) / 2, width, capHeight),
                           KeyHints::keycapRadius, KeyHints::keycapRadius);
        fillPathInBands(*painter, cap, Theme::sub);
        text(painter, x + KeyHints::keycapPaddingX, height, label, KeyHints::keycapText);
    }
    return width;
}

} // namespace

KeyHints::KeyHints(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

const QList<KeyHints::Hint>& KeyHints::hints() {
    static const QList<Hint> list{
        {QStringLiteral("tab"), QStringLiteral("enter"), QStringLiteral("restart test")},
        {QStringLiteral("esc"), QString(), QStringLiteral("close")},
    };
    return list;
}

double KeyHints::layOut(QPainter* painter, double height) {
    double x = 0;
    for (qsizetype i = 0; i < hints().size(); ++i) {
        const Hint& hint = hints()[i];
        if (i > 0) {
            x += hintSpacing;
        }
        x += keycap(painter, x, height, hint.key);
        if (!hint.secondKey.isEmpty()) {
            x += itemSpacing;
            x += text(painter, x, height, QStringLiteral("+"), Theme::sub);
            x += itemSpacing;
            x += keycap(painter, x, height, hint.secondKey);
        }
        x += itemSpacing;
        x += text(painter, x, height, QStringLiteral("\u2013 ") + hint.description, Theme::sub);
    }
    return x;
}

QSize KeyHints::sizeHint() const {
    // Height 0 will do here because only drawing uses it. Rounding up keeps the last fraction of a
    // pixel: a row 200.2 wide asks for 201.
    return {static_cast<int>(std::ceil(layOut(nullptr, 0))),
            static_cast<int>(std::ceil(textHeight() + 2 * keycapPaddingY))};
}

void KeyHints::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The helpers set the pen but not the font; without this line the glyphs would not match the
    // widths measured with hintFont.
    painter.setFont(hintFont());
    layOut(&painter, height());
}
