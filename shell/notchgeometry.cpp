#include "shell/notchgeometry.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

NotchGeometry NotchGeometry::current() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr && !QGuiApplication::screens().isEmpty()) {
        screen = QGuiApplication::screens().constFirst();
    }
    return of(screen);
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
