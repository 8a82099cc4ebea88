#pragma once

#include "game/common/keybinding.h"
#include "game/common/shortcutname.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

class ShortcutRegistry;

// A system-wide key binding on X11: the named shortcut's binding is grabbed on the root window
// (also with CapsLock and NumLock on) and followed live in the registry. Elsewhere (Wayland
// without XWayland, offscreen) it is inert and says so in grabError.
class GlobalShortcut : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
    Q_PROPERTY(bool available READ isAvailable CONSTANT)
    Q_PROPERTY(QString grabError READ grabError NOTIFY grabErrorChanged)

public:
    GlobalShortcut(ShortcutRegistry* registry, const ShortcutName& shortcut,
                   QObject* parent = nullptr);
    ~GlobalShortcut() override;
    GlobalShortcut(const GlobalShortcut&) = delete;
    GlobalShortcut& operator=(const GlobalShortcut&) = delete;

    // Whether global shortcuts can work in this session at all (an X11 display).
    bool isAvailable() const { return m_root != 0; }
    // Why the binding does not work (taken by another program, no X11), empty while it does or
    // while no binding is set.
    QString grabError() const { return m_grabError; }
    // Whether `binding` could be grabbed now; the current binding can.
    bool canGrab(const KeyBinding& binding) const;

signals:
    // The binding was pressed (not released, not repeated); `timestamp` is the X server's time
    // of the press, for activating a window on the user's behalf.
    void activated(quint32 timestamp);
    void grabErrorChanged();

protected:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void apply(const std::optional<KeyBinding>& binding);
    void ungrab();
    void setGrabError(const QString& error);

    ShortcutRegistry* m_registry;
    ShortcutName m_shortcut;
    std::uint32_t m_root = 0;
    std::optional<KeyBinding> m_grabbed;
    QString m_grabError;
    bool m_held = false;
    quint32 m_lastRelease = 0;
};
