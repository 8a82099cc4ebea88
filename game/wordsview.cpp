#include "game/wordsview.h"

#include "game/caretview.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

WordsView::WordsView(TypingEngine* engine, const TypingMetrics& metrics, TypingEngine::Clock clock,
                     QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_metrics(metrics)
    , m_caret(new CaretView(engine, metrics, std::move(clock), this))
    , m_style(metrics.font, metrics.lineHeight) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_engine) {
        connect(m_engine, &TypingEngine::visibleLinesChanged, this, &WordsView::updateLines);
        connect(m_engine, &TypingEngine::caretChanged, this, &WordsView::updateCaret);
        connect(m_engine, &TypingEngine::phaseChanged, this, &WordsView::updateCaret);
        connect(m_engine, &TypingEngine::charsPerLineChanged, this, &WordsView::updateSize);
    }
    updateSize();
    updateLines();
    updateCaret();
}

WordsView::~WordsView() = default;

double WordsView::columnWidth() const {
    const auto cells = m_engine ? m_engine->charsPerLine() : TypingEngine::initialCharsPerLine;
    return static_cast<double>(cells) * m_metrics.charWidth;
}

QPointF WordsView::caretOffset(const CaretPosition& caret) const {
    return {static_cast<double>(caret.column) * m_metrics.charWidth - m_metrics.caretWidth / 2,
            static_cast<double>(caret.line) * m_metrics.lineHeight +
                (m_metrics.lineHeight - m_metrics.caretHeight) / 2};
}

int WordsView::margin() const {
    return static_cast<int>(std::ceil(m_metrics.caretWidth / 2)) + 1;
}

bool WordsView::isActive() const {
    return m_caret->isActive();
}

void WordsView::setActive(bool active) {
    m_caret->setActive(active);
}

QSize WordsView::sizeHint() const {
    return {static_cast<int>(std::ceil(columnWidth())) + 2 * margin(),
            static_cast<int>(std::ceil(lineSlots * m_metrics.lineHeight))};
}

void WordsView::updateSize() {
    // Also called while constructing, where only this class's own hint can apply.
    setFixedSize(WordsView::sizeHint());
}

QRect WordsView::slotRect(int slot) const {
    const double top = slot * m_metrics.lineHeight;
    return QRectF(0, top, width(), m_metrics.lineHeight).toAlignedRect();
}

void WordsView::updateLines() {
    const DisplayLines none;
    const DisplayLines& visible = m_engine ? m_engine->visibleLines() : none;
    std::array<LaidOutLine, lineSlots> next;
    for (int slot = 0; slot < lineSlots; ++slot) {
        const DisplayLine line = slot < visible.size() ? visible[slot] : DisplayLine();
        next[slot] = m_laidOut && line == m_lines[slot].line()
                         ? m_lines[slot]
                         : LaidOutLine(line, m_style, m_lines);
    }
    for (int slot = 0; slot < lineSlots; ++slot) {
        if (!m_laidOut) {
            update(slotRect(slot));
        } else if (next[slot].line() != m_lines[slot].line()) {
            const QPoint origin = textOrigin().toPoint() + slotRect(slot).topLeft();
            update(
                (next[slot].changedFrom(m_lines[slot], m_style) & lineArea()).translated(origin));
        }
    }
    m_lines = std::move(next);
    m_laidOut = true;
}

void WordsView::updateCaret() {
    if (!m_engine) {
        return;
    }
    m_caret->setVisible(m_engine->phase() != TestPhase::finished);
    // After a reset the caret jumps back to the start instead of sliding across the text.
    const CaretPosition caret = m_engine->caret();
    const bool atStart = m_engine->phase() == TestPhase::idle && caret == CaretPosition{};
    m_caret->moveBar(textOrigin() + caretOffset(caret), !atStart && isVisible());
}

QRect WordsView::lineArea() const {
    // The text column and the margins on either side, relative to a line's text origin.
    return QRectF(-textOrigin().x(), 0, width(), m_metrics.lineHeight).toAlignedRect();
}

void WordsView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (int slot = 0; slot < lineSlots; ++slot) {
        const QRect area = slotRect(slot);
        if (event->region().intersects(area)) {
            m_lines[slot].draw(painter, textOrigin() + QPointF(0, slot * m_metrics.lineHeight),
                               event->region() & area, m_style);
        }
    }
}
