#include "game/pointerhider.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>

PointerHider::PointerHider(QObject* parent) : QObject(parent) {}

PointerHider::~PointerHider() {
    show();
}

void PointerHider::hideUntilMouseMoves() {
    if (m_hidden) {
        return;
    }
    m_hidden = true;
    QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    // The application sees every window's motion, whichever widget tracks the mouse or not.
    QCoreApplication::instance()->installEventFilter(this);
}

void PointerHider::show() {
    if (!m_hidden) {
        return;
    }
    m_hidden = false;
    QCoreApplication::instance()->removeEventFilter(this);
    QGuiApplication::restoreOverrideCursor();
}

bool PointerHider::eventFilter(QObject* watched, QEvent* event) {
    // Only real motion counts: Qt sends synthetic moves itself when widgets appear under the
    // pointer, which is not the user moving the mouse.
    if (event->type() == QEvent::MouseMove && event->spontaneous()) {
        show();
    }
    return QObject::eventFilter(watched, event);
}
