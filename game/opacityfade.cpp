#include "game/opacityfade.h"

#include "ui/easing.h"

#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QWidget>

OpacityFade::OpacityFade(QWidget* target, int durationMs)
    : QObject(target), target_(target), animation_(new QVariantAnimation(this)) {
    animation_->setDuration(durationMs);
    animation_->setEasingCurve(Easing::easeOut());
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { apply(value.toDouble()); });
}

void OpacityFade::fadeTo(double opacity, bool animated) {
    animation_->stop();
    if (!animated || opacity == opacity_) {
        apply(opacity);
        return;
    }
    animation_->setStartValue(opacity_);
    animation_->setEndValue(opacity);
    animation_->start();
}

void OpacityFade::apply(double opacity) {
    opacity_ = opacity;
    if (!target_) {
        return;
    }
    // The effect renders through an offscreen buffer and widens every update to the whole
    // widget; it is only worth that while partly transparent.
    if (opacity > 0 && opacity < 1) {
        if (!effect_) {
            effect_ = new QGraphicsOpacityEffect;
            target_->setGraphicsEffect(effect_); // the widget owns it
        }
        effect_->setOpacity(opacity);
    } else if (effect_) {
        target_->setGraphicsEffect(nullptr); // deletes it
    }
    target_->setVisible(opacity > 0);
}
