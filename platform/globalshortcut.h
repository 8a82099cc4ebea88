#pragma once

#include "ui/keybinding.h"

#include <QObject>
#include <QString>

struct ShortcutName;
class ShortcutRegistry;

// The bubble's system-wide shortcut, whatever carries it in this session: an X11 key grab, the
// desktop portal's GlobalShortcuts, or nothing (then only the bound command reaches the bubble).
// The named shortcut's binding is followed live in the registry. Callers see only this class;
// create() picks the mechanism.
class GlobalShortcut : public QObject {
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString problem READ problem NOTIFY stateChanged)
    Q_PROPERTY(QString assignedTrigger READ assignedTrigger NOTIFY stateChanged)

public:
    enum class Mechanism { x11Grab, portal, none };
    // pending: the desktop has not answered yet; ready: the mechanism delivers the shortcut
    // (the binding itself may still have a problem); unavailable: nothing will arrive, and the
    // command is the way left.
    enum class State { pending, ready, unavailable };
    // How the user changes the binding: by recording it here, or in the desktop's own dialog.
    enum class Editing { recorder, desktopDialog };
    Q_ENUM(Mechanism)
    Q_ENUM(State)
    Q_ENUM(Editing)

    // What a desktop's own keyboard settings should run to open and close the bubble.
    static const QString toggleCommand;

    // The mechanism for this session: the portal on a Wayland session (X11 grabs see no keys
    // while a Wayland window has focus), the X11 grab with an X11 display, else none.
    static GlobalShortcut* create(ShortcutRegistry* registry, const ShortcutName& shortcut,
                                  QObject* parent = nullptr);
    static bool isWaylandSession();

    ~GlobalShortcut() override;
    GlobalShortcut(const GlobalShortcut&) = delete;
    GlobalShortcut& operator=(const GlobalShortcut&) = delete;

    virtual Mechanism mechanism() const = 0;
    // The mechanism as the user reads it.
    QString mechanismName() const;
    State state() const { return m_state; }
    bool isAvailable() const { return m_state == State::ready; }
    // Why the shortcut does not work, for the user; empty while it does or while none is set.
    QString problem() const { return m_problem; }
    // The keys that fire the shortcut as the desktop describes them; empty when none.
    QString assignedTrigger() const { return m_assignedTrigger; }
    virtual Editing editing() const { return Editing::recorder; }
    // Whether `binding` could be taken now; the current binding can.
    virtual bool canGrab(const KeyBinding& binding) const;
    // Opens the desktop's own dialog for the binding, where editing() says there is one.
    virtual void configure() {}

signals:
    // The shortcut was pressed. `timestamp` is the X server's time of the press, for
    // activating a window on the user's behalf, or 0 when the press did not come through X.
    void activated(quint32 timestamp);
    void stateChanged();

protected:
    explicit GlobalShortcut(QObject* parent = nullptr);
    void setState(State state, const QString& problem, const QString& assignedTrigger);

private:
    State m_state = State::pending;
    QString m_problem;
    QString m_assignedTrigger;
};
