/*
 * Each setter returns early on an equal value and writes its member before emitting, so a slot
 * reading the getter sees the new value.
 */
#include "shell/bubblestate.h"

BubbleState::BubbleState(QObject* parent) : QObject(parent) {}

void BubbleState::setIsOpen(bool isOpen) {
    if (isOpen == m_isOpen) {
        return;
    }
    m_isOpen = isOpen;
    emit isOpenChanged(isOpen);
}

void BubbleState::setScreen(BubbleScreen screen) {
    if (screen == m_screen) {
        return;
    }
    m_screen = screen;
    emit screenChanged(screen);
}

void BubbleState::setNotchSize(QSizeF notchSize) {
    if (notchSize == m_notchSize) {
        return;
    }
    m_notchSize = notchSize;
    emit notchSizeChanged(notchSize);
}

// Slots connected directly run inside change() and still find `motion` in motion(); a queued slot
// would run after the restore.
void BubbleState::animate(const SpringParameters& motion, const std::function<void()>& change) {
    // Nested animations restore the outer one afterwards.
    const std::optional<SpringParameters> outer = m_motion;
    m_motion = motion;
    change();
    m_motion = outer;
}
