/*
 * Runs a progress value between 0 and 1 and signals its changes. Switching animates from the
 * current progress, while jumping sets the end value directly. Both go through one setter, which
 * stays silent when the value is unchanged.
 */
#include "ui/toggleanimation.h"

#include "ui/easing.h"

#include <QVariantAnimation>

ToggleAnimation::ToggleAnimation(QObject* parent)
    : QObject(parent), m_animation(new QVariantAnimation(this)) {
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(Easing::easeOut());
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setProgress(value.toDouble()); });
}

void ToggleAnimation::setOn(bool on) {
    if (on == m_on) {
        return;
    }
    m_on = on;
    m_animation->stop();
    // Start from where the previous change left off, so reversing mid-way does not jump.
    m_animation->setStartValue(m_progress);
    // Reversing at 0.4 runs from 0.4 to 0, still over the full duration.
    m_animation->setEndValue(on ? 1.0 : 0.0);
    m_animation->start();
}

void ToggleAnimation::jumpTo(bool on) {
    // Stopped first, since a running animation would overwrite the value set below.
    m_animation->stop();
    m_on = on;
    setProgress(on ? 1.0 : 0.0);
}

void ToggleAnimation::setProgress(double progress) {
    if (progress == m_progress) {
        return;
    }
    m_progress = progress;
    emit progressChanged();
}
