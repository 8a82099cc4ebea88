#pragma once

#include "engine/testphase.h"
#include "engine/typingengine.h"
#include "ui/typingmetrics.h"

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

// The typing caret: a pink rounded bar that stays lit while keys come less than a second apart
// and otherwise pulses once a second. Its opacity is re-evaluated on the shared frame ticker while
// the view is active (the bubble is open) and the caret is shown.
//
// The widget covers the whole-pixel box around the bar; the bar itself sits at a fractional
// position, so the caret lines up with the letter cells at any scale.
class CaretView : public QWidget {
    Q_OBJECT

public:
    static constexpr int moveDurationMs = 100;

    CaretView(TypingEngine* engine, const TypingMetrics& metrics,
              TypingEngine::Clock clock = monotonicSeconds, QWidget* parent = nullptr);

    // The bar's opacity at clock reading `now`: steady while typing, otherwise a smooth pulse
    // with a period of one second, starting from full opacity one second after the last key.
    static double opacityAt(double now, TestPhase phase, double lastKeystroke);

    bool isActive() const { return m_active; }
    void setActive(bool active);
    bool isFrameClockRunning() const;

    // Where the bar's top-left corner is (or is heading), in the parent's coordinates.
    QPointF barPosition() const { return m_position; }
    QPointF targetPosition() const { return m_target; }
    QRectF barRect() const;
    // Moves the bar, sliding there over 0.1 s when `animated`.
    void moveBar(const QPointF& target, bool animated);

    double opacity() const { return m_opacity; }
    // One frame of the clock: re-evaluates the opacity and repaints when it changed.
    void advanceFrame();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setPosition(const QPointF& position);
    void updateFrameClock();

    QPointer<TypingEngine> m_engine;
    TypingMetrics m_metrics;
    TypingEngine::Clock m_clock;
    QVariantAnimation* m_slide;
    QPointF m_position;
    QPointF m_target;
    double m_opacity = 1;
    bool m_active = false;
};
