#include "ui/toggleanimation.h"

#include "ui/easing.h"

#include <QVariantAnimation>

ToggleAnimation::ToggleAnimation(QObject* parent)
    : QObject(parent), animation_(new QVariantAnimation(this)) {
    animation_->setDuration(durationMs);
    animation_->setEasingCurve(Easing::easeOut());
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setProgress(value.toDouble()); });
}

void ToggleAnimation::setOn(bool on) {
    if (on == on_) {
        return;
    }
    on_ = on;
    animation_->stop();
    // Start from where the previous change left off, so reversing mid-way does not jump.
    animation_->setStartValue(progress_);
    animation_->setEndValue(on ? 1.0 : 0.0);
    animation_->start();
}

void ToggleAnimation::jumpTo(bool on) {
    animation_->stop();
    on_ = on;
    setProgress(on ? 1.0 : 0.0);
}

void ToggleAnimation::setProgress(double progress) {
    if (progress == progress_) {
        return;
    }
    progress_ = progress;
    emit progressChanged();
}
