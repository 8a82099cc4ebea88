#include "shell/notchgeometry.h"

#include "platform/activescreen.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

NotchGeometry NotchGeometry::current(WId ignored) {
    return of(workScreen(ignored));
}

QScreen* NotchGeometry::workScreen(WId ignored) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    // A single screen needs no questions to the display server.
    if (screens.size() > 1) {
        if (QScreen* active = ActiveScreen::ofActiveWindow(ignored)) {
            return active;
        }
        if (QScreen* pointer = ActiveScreen::underPointer()) {
            return pointer;
        }
    }
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        return primary;
    }
    return screens.isEmpty() ? nullptr : screens.constFirst();
}

NotchGeometry NotchGeometry::of(QScreen* screen) {
    if (screen == nullptr) {
        return {nullptr, {width, minimumHeight}, 0};
    }
    const QRect frame = screen->geometry();
    // The desktop's top panel takes the room between the screen's top and the usable area's.
    const double panelHeight = screen->availableGeometry().top() - frame.top();
    return {
        screen, {width, std::max(minimumHeight, panelHeight)}, frame.left() + frame.width() / 2.0};
}
