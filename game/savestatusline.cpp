/*
 * Shows what became of a result's submission as centred text, with a symbol in front once it is
 * saved. setState stores the state and the mode, and texts, colour, iconName and wraps derive
 * everything from them on demand. The height is always set through heightForWidth, after a change
 * of state and, for wrapping text, after a resize. paintEvent then draws either the saved row or
 * plain text.
 */
#include "game/savestatusline.h"

#include "ui/appfont.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/uilog.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

// U+2013 with a blank on each side.
const QString dash = QStringLiteral(" \u2013 ");

QFont textFont() {
    return AppFont::font(SaveStatusLine::textSize);
}

// Measuring and painting must agree on these flags, or wrapped text would not fit the height
// computed for it.
int flags(bool wraps) {
    return Qt::AlignCenter | (wraps ? Qt::TextWordWrap : Qt::TextSingleLine);
}

} // namespace

SaveStatusLine::SaveStatusLine(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFixedHeight(static_cast<int>(fixedHeight));
}

// The mode is compared too, because the rank text names it: the same state for another mode still
// needs a repaint.
void SaveStatusLine::setState(const SaveState& state, const TestMode& mode) {
    if (state == m_state && mode == m_mode) {
        return;
    }
    m_state = state;
    m_mode = mode;
    // Has to follow the assignment to m_state, which wraps() reads. This also brings a line that
    // had grown for a long reason back to 16 points.
    setFixedHeight(heightForWidth(width()));
    update();
    qCDebug(keyglideUi).noquote() << "status line:" << texts().join(QLatin1Char(' '));
}

QString SaveStatusLine::iconName() const {
    if (m_state.kind() != SaveState::Kind::saved) {
        return {};
    }
    return m_state.personalBest() ? QStringLiteral("crown.fill") : QStringLiteral("checkmark");
}

QStringList SaveStatusLine::texts() const {
    switch (m_state.kind()) {
    case SaveState::Kind::idle:
        return {QStringLiteral(" ")};
    case SaveState::Kind::saving:
        return {QStringLiteral("saving\u2026")};
    case SaveState::Kind::saved: {
        QStringList items{m_state.personalBest() ? QStringLiteral("new personal best")
                                                 : QStringLiteral("saved")};
        // The rank is a separate item so that paintRow can space it. Rank 12 gives two items, the
        // second starting with "· #12 on the".
        if (m_state.rank()) {
            items.append(QStringLiteral("\u00B7 #%1 on the %2 leaderboard")
                             .arg(*m_state.rank())
                             .arg(m_mode.label()));
        }
        return items;
    }
    case SaveState::Kind::invalid:
        return {QStringLiteral("test invalid") + dash + m_state.message()};
    case SaveState::Kind::failed:
        return {QStringLiteral("couldn't save result") + dash + m_state.message()};
    }
    return {};
}

QColor SaveStatusLine::colour() const {
    switch (m_state.kind()) {
    case SaveState::Kind::saved:
        return m_state.personalBest() ? Theme::main : Theme::sub;
    case SaveState::Kind::invalid:
    case SaveState::Kind::failed:
        return Theme::error;
    case SaveState::Kind::idle:
    case SaveState::Kind::saving:
        break;
    }
    return Theme::sub;
}

QSize SaveStatusLine::sizeHint() const {
    return {200, static_cast<int>(fixedHeight)};
}

int SaveStatusLine::heightForWidth(int width) const {
    // Without a width there is nothing to wrap to, so the single-line height stands in.
    if (!wraps() || width <= 0) {
        return static_cast<int>(fixedHeight);
    }
    // The huge height leaves the text free to grow downwards. Three lines needing 42.6 points give
    // 43, rounded up so the last is not clipped; one line needing 14.2 still gets 16.
    const QRectF needed =
        QFontMetricsF(textFont())
            .boundingRect(QRectF(0, 0, width, 1e6), flags(true), texts().join(QString()));
    return std::max(static_cast<int>(fixedHeight), static_cast<int>(std::ceil(needed.height())));
}

void SaveStatusLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only wrapped text has a height that depends on the width. The height change may cause
    // another resize, but the same width yields the same height, so it settles.
    if (wraps()) {
        setFixedHeight(heightForWidth(width()));
    }
}

void SaveStatusLine::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(textFont());
    painter.setPen(colour());
    if (m_state.kind() == SaveState::Kind::saved) {
        paintRow(painter);
        return;
    }
    QString text = texts().join(QString());
    if (!wraps()) {
        // One line at most: a long reason is cut at its end.
        text = QFontMetricsF(textFont()).elidedText(text, Qt::ElideRight, width());
    }
    painter.drawText(QRectF(rect()), flags(wraps()), text);
}

// The saved row: symbol, text and rank, 6 points apart, centred together.
void SaveStatusLine::paintRow(QPainter& painter) const {
    const QFontMetricsF metrics(textFont());
    const QStringList items = texts();
    // Each item brings its own gap in front. Items 30 and 120 wide give 10 + 6 + 30 + 6 + 120 =
    // 172, so in a width of 472 the symbol starts at 150.
    double total = iconSize;
    for (const QString& item : items) {
        total += spacing + metrics.horizontalAdvance(item);
    }
    double x = (width() - total) / 2;
    const double middle = height() / 2.0;
    painter.drawPixmap(
        QPointF(x, middle - iconSize / 2),
        Icons::pixmap(iconName(), iconSize, colour(), painter.device()->devicePixelRatioF()));
    x += iconSize;
    // Centres the span from ascent to descent on the middle: with ascent 11, descent 3 and middle
    // 8, the baseline is 8 - 7 + 11 = 12.
    const double baseline = middle - (metrics.ascent() + metrics.descent()) / 2 + metrics.ascent();
    for (const QString& item : items) {
        x += spacing;
        painter.drawText(QPointF(x, baseline), item);
        x += metrics.horizontalAdvance(item);
    }
}
