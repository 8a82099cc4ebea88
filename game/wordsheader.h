#pragma once

#include "engine/typingengine.h"
#include "ui/typingmetrics.h"

#include <QPointer>
#include <QWidget>

class ToggleAnimation;
class QVariantAnimation;

// The line above the words: outside a test the language ("english" with a globe) centred; during
// a test the remaining seconds or the word count at the left in pink. The two cross-fade when
// the test starts or stops.
class WordsHeader : public QWidget {
    Q_OBJECT

public:
    static constexpr double languageSize = 12;
    static constexpr double globeSize = 10;
    static constexpr double spacing = 5;
    static constexpr int fadeMs = 150;

    WordsHeader(TypingEngine* engine, const TypingMetrics& metrics, QWidget* parent = nullptr);

    // 0 shows the language, 1 the timer; in between both, cross-faded.
    double timerProgress() const { return m_progress; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    QPointer<TypingEngine> m_engine;
    TypingMetrics m_metrics;
    QVariantAnimation* m_fade;
    double m_progress = 0;
};
