#include "game/opacityfade.h"

#include "ui/easing.h"

#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QWidget>

OpacityFade::OpacityFade(QWidget* target, int durationMs)
    : QObject(target), m_target(target), m_animation(new QVariantAnimation(this)) {
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(Easing::easeOut());
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { apply(value.toDouble()); });
}

void OpacityFade::fadeTo(double opacity, bool animated) {
    m_animation->stop();
    if (!animated || opacity == m_opacity) {
        apply(opacity);
        return;
    }
    m_animation->setStartValue(m_opacity);
    m_animation->setEndValue(opacity);
    m_animation->start();
}

void OpacityFade::apply(double opacity) {
    m_opacity = opacity;
    if (!m_target) {
        return;
    }
    // The effect renders through an offscreen buffer and widens every update to the whole
    // widget; it is only worth that while partly transparent.
    if (opacity > 0 && opacity < 1) {
        if (!m_effect) {
            m_effect = new QGraphicsOpacityEffect;
            m_target->setGraphicsEffect(m_effect); // the widget owns it
        }
        m_effect->setOpacity(opacity);
    } else if (m_effect) {
        m_target->setGraphicsEffect(nullptr); // deletes it
    }
    m_target->setVisible(opacity > 0);
}
