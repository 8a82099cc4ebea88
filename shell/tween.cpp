#include "shell/tween.h"

Tween::Tween(double value) : m_from(value), m_to(value) {}

void Tween::reset(double value) {
    m_from = value;
    m_to = value;
    m_duration = 0;
}

void Tween::animate(double target, double now, double delay, double duration,
                    const QEasingCurve& curve) {
    m_from = value(now);
    m_to = target;
    m_start = now + delay;
    m_duration = duration;
    m_curve = curve;
}

double Tween::value(double now) const {
    if (m_duration <= 0 || now >= m_start + m_duration) {
        return m_to;
    }
    if (now <= m_start) {
        return m_from;
    }
    const double progress = m_curve.valueForProgress((now - m_start) / m_duration);
    return m_from + (m_to - m_from) * progress;
}

bool Tween::isFinished(double now) const {
    return m_duration <= 0 || now >= m_start + m_duration;
}
