#pragma once

#include <QObject>
#include <QVariantAnimation>

// Ends every running animation owned by `object` at its end value, as if its time had passed.
// Endless ones (a spinning indicator) are left alone.
inline void finishAnimations(QObject& object) {
    for (auto* animation : object.findChildren<QVariantAnimation*>()) {
        if (animation->state() == QAbstractAnimation::Running && animation->loopCount() == 1) {
            animation->setCurrentTime(animation->duration());
        }
    }
}
