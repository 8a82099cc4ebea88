#include "game/wordsview.h"

#include "game/caretview.h"
#include "ui/theme.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTextCharFormat>

#include <cmath>
#include <limits>

namespace {

QColor colourOf(LetterState state) {
    switch (state) {
    case LetterState::untyped:
        return Theme::sub;
    case LetterState::correct:
        return Theme::main;
    case LetterState::incorrect:
        return Theme::error;
    case LetterState::extra:
        return Theme::errorExtra;
    }
    return Theme::sub;
}

} // namespace

WordsView::WordsView(TypingEngine* engine, const TypingMetrics& metrics, TypingEngine::Clock clock,
                     QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_metrics(metrics)
    , m_caret(new CaretView(engine, metrics, std::move(clock), this)) {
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

WordsView::StyledLine WordsView::attributed(const DisplayLine& line) {
    StyledLine styled;
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    underline.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    underline.setUnderlineColor(Theme::error);
    for (qsizetype w = 0; w < line.size(); ++w) {
        const DisplayWord& word = line[w];
        if (w > 0) {
            styled.text += QLatin1Char(' ');
        }
        const auto wordStart = static_cast<int>(styled.text.size());
        qsizetype i = 0;
        while (i < word.letters.size()) {
            // One run per stretch of letters in the same state.
            const LetterState state = word.letters[i].state;
            const auto runStart = static_cast<int>(styled.text.size());
            for (; i < word.letters.size() && word.letters[i].state == state; ++i) {
                styled.text += word.letters[i].character;
            }
            QTextCharFormat format;
            format.setForeground(colourOf(state));
            styled.formats.append(
                {runStart, static_cast<int>(styled.text.size()) - runStart, format});
        }
        if (word.hasError) {
            styled.formats.append(
                {wordStart, static_cast<int>(styled.text.size()) - wordStart, underline});
        }
    }
    return styled;
}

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
    for (int slot = 0; slot < lineSlots; ++slot) {
        const DisplayLine line = slot < visible.size() ? visible[slot] : DisplayLine();
        if (m_layouts[slot] && line == m_lines[slot]) {
            continue;
        }
        m_lines[slot] = line;
        // An empty slot still holds a blank, so every slot keeps a full line of the font.
        StyledLine styled = line.isEmpty() ? StyledLine{QStringLiteral(" "), {}} : attributed(line);
        auto layout = std::make_unique<QTextLayout>(styled.text, m_metrics.font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        // Design metrics keep every advance at the measured cell width instead of whole pixels.
        option.setUseDesignMetrics(true);
        layout->setTextOption(option);
        layout->setFormats(styled.formats);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        QTextLine textLine = layout->createLine();
        textLine.setLineWidth(std::numeric_limits<int>::max() / 4.0);
        textLine.setPosition(QPointF(0, (m_metrics.lineHeight - textLine.height()) / 2));
        layout->endLayout();
        m_layouts[slot] = std::move(layout);
        update(slotRect(slot));
    }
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

void WordsView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (int slot = 0; slot < lineSlots; ++slot) {
        if (m_layouts[slot] && event->rect().intersects(slotRect(slot))) {
            m_layouts[slot]->draw(&painter, textOrigin() + QPointF(0, slot * m_metrics.lineHeight));
        }
    }
}
