/*
 * Paints a text field in two layers: paintEvent() draws the rounded fill and the focus ring, then
 * QLineEdit draws its text over them, and the transparent base colour lets them show through.
 * Focus events go through setFocused(), which switches the ring's animation and announces the
 * change; the animation's progress repaints the field.
 */
#include "ui/monofield.h"

#include "ui/appfont.h"
#include "ui/bandedfill.h"
#include "ui/theme.h"
#include "ui/toggleanimation.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// QLineEdit keeps this much room inside its text margins by itself.
constexpr int builtInMargin = 2;

} // namespace

MonoField::MonoField(const QString& placeholder, bool secure, QWidget* parent)
    : QLineEdit(parent), m_focus(new ToggleAnimation(this)) {
    setPlaceholderText(placeholder);
    setFrame(false);
    setFont(AppFont::font(textSize));
    setFixedHeight(static_cast<int>(fixedHeight));
    // This margin and QLineEdit's own 2 add up to the padding: a padding of 12 would give 10 here.
    const int margin = static_cast<int>(padding) - builtInMargin;
    setTextMargins(margin, 0, margin, 0);
    setAttribute(Qt::WA_MacShowFocusRect, false);

    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Theme::text);
    colours.setColor(QPalette::PlaceholderText, Theme::sub);
    colours.setColor(QPalette::Highlight, Theme::withOpacity(Theme::main, 0.35));
    colours.setColor(QPalette::HighlightedText, Theme::text);
    setPalette(colours);

    setSecure(secure);
    connect(m_focus, &ToggleAnimation::progressChanged, this, qOverload<>(&QWidget::update));
}

void MonoField::setSecure(bool secure) {
    setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
    // No completion, prediction or capitalisation; a password is not remembered by input methods.
    Qt::InputMethodHints hints = Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    if (secure) {
        hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData;
    }
    // Must follow setEchoMode(), which edits the hints itself and clears the first two in Normal
    // mode. The set is built afresh, so leaving secure mode drops the password hints.
    setInputMethodHints(hints);
}

bool MonoField::isFocused() const {
    return m_focus->isOn();
}

void MonoField::setFocused(bool focused) {
    // Keeps focusedChanged() to real changes, and a running animation from being switched again to
    // the same state.
    if (focused == m_focus->isOn()) {
        return;
    }
    m_focus->setOn(focused);
    emit focusedChanged();
}

void MonoField::paintEvent(QPaintEvent* event) {
    {
        // The enclosing block ends this painter before QLineEdit opens its own: a widget takes one
        // active painter at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius, radius);
        fillPathInBands(painter, shape, Theme::withOpacity(Theme::subAlt, 0.75));

        const double opacity = 0.75 * m_focus->progress();
        if (opacity > 0) {
            // Stroked on the inside: the line's centre runs half its width in from the edge.
            const double inset = ringWidth / 2;
            QPainterPath ring;
            // The radius shrinks by the inset too, so that the stroke's outer edge follows the
            // fill's corners.
            ring.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset),
                                radius - inset, radius - inset);
            painter.strokePath(ring, QPen(Theme::withOpacity(Theme::main, opacity), ringWidth));
        }
    }
    QLineEdit::paintEvent(event);
}

void MonoField::focusInEvent(QFocusEvent* event) {
    setFocused(true);
    QLineEdit::focusInEvent(event);
}

void MonoField::focusOutEvent(QFocusEvent* event) {
    setFocused(false);
    QLineEdit::focusOutEvent(event);
}
