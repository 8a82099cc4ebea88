#pragma once

#include <QEasingCurve>

// A value eased from where it is toward a target over a fixed time, after an optional delay.
// Times are seconds on a clock supplied by the caller.
class Tween {
public:
    explicit Tween(double value = 0);

    // Jumps to `value` and stops there.
    void reset(double value);
    // Starts from the current value at `now`, so an interrupted change continues smoothly.
    void animate(double target, double now, double delay, double duration,
                 const QEasingCurve& curve);

    double target() const { return m_to; }
    double value(double now) const;
    bool isFinished(double now) const;

private:
    double m_from;
    double m_to;
    double m_start = 0;
    double m_duration = 0;
    QEasingCurve m_curve;
};
