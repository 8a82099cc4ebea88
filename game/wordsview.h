#pragma once

#include "engine/typingengine.h"
#include "game/laidoutline.h"
#include "ui/typingmetrics.h"

#include <QPointer>
#include <QWidget>

#include <array>

class CaretView;

// The words of the test: always three line slots, one line height each, with coloured letters
// and the caret. A keystroke repaints only the letters that changed (and what moved after them)
// and the caret's box; words keep their shaped glyphs while they look the same.
//
// The caret at column 0 reaches half its width left of the text, so the view extends by a small
// margin on both sides of the text column; its parent places it at -margin().
class WordsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int lineSlots = 3;

    WordsView(TypingEngine* engine, const TypingMetrics& metrics,
              TypingEngine::Clock clock = monotonicSeconds, QWidget* parent = nullptr);
    ~WordsView() override;

    // The width of the text column: charsPerLine character cells.
    double columnWidth() const;
    // Room for the caret beside the text column, on each side.
    int margin() const;
    // The top-left corner of the text column in this view.
    QPointF textOrigin() const { return {static_cast<double>(margin()), 0}; }
    // Where the caret bar's top-left corner belongs for `caret`, relative to the text origin.
    QPointF caretOffset(const CaretPosition& caret) const;

    CaretView* caretView() const { return m_caret; }
    bool isActive() const;
    void setActive(bool active);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateLines();
    void updateCaret();
    void updateSize();
    QRect slotRect(int slot) const;
    QRect lineArea() const;

    QPointer<TypingEngine> m_engine;
    TypingMetrics m_metrics;
    CaretView* m_caret;
    LaidOutLine::Style m_style;
    std::array<LaidOutLine, lineSlots> m_lines;
    bool m_laidOut = false;
};
