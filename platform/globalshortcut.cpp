#include "platform/globalshortcut.h"

#include "platform/noglobalshortcut.h"
#include "platform/portalglobalshortcut.h"
#include "platform/x11.h"
#include "platform/x11globalshortcut.h"

const QString GlobalShortcut::toggleCommand = QStringLiteral("keyglide --toggle");

GlobalShortcut::GlobalShortcut(QObject* parent) : QObject(parent) {}

GlobalShortcut::~GlobalShortcut() = default;

GlobalShortcut* GlobalShortcut::create(ShortcutRegistry* registry, const ShortcutName& shortcut,
                                       QObject* parent) {
    if (isWaylandSession()) {
        return new PortalGlobalShortcut(registry, shortcut, parent);
    }
    if (X11::rootWindow() != 0) {
        return new X11GlobalShortcut(registry, shortcut, parent);
    }
    return new NoGlobalShortcut(parent);
}

bool GlobalShortcut::isWaylandSession() {
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QString GlobalShortcut::mechanismName() const {
    switch (mechanism()) {
    case Mechanism::x11Grab:
        return QStringLiteral("X11 key grab");
    case Mechanism::portal:
        return QStringLiteral("desktop portal (Global Shortcuts)");
    case Mechanism::none:
        break;
    }
    return QStringLiteral("none");
}

bool GlobalShortcut::canGrab(const KeyBinding& /*binding*/) const {
    return true;
}

void GlobalShortcut::setState(State state, const QString& problem, const QString& assignedTrigger) {
    if (m_state == state && m_problem == problem && m_assignedTrigger == assignedTrigger) {
        return;
    }
    m_state = state;
    m_problem = problem;
    m_assignedTrigger = assignedTrigger;
    emit stateChanged();
}
