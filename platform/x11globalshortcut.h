#pragma once

#include "platform/globalshortcut.h"
#include "ui/shortcutname.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <optional>

// The shortcut as an X11 key grab: the binding is grabbed on the root window (also with
// CapsLock and NumLock on) and read by a native event filter. Without an X11 display it is
// unavailable and says so.
class X11GlobalShortcut : public GlobalShortcut, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    X11GlobalShortcut(ShortcutRegistry* registry, const ShortcutName& shortcut,
                      QObject* parent = nullptr);
    ~X11GlobalShortcut() override;
    X11GlobalShortcut(const X11GlobalShortcut&) = delete;
    X11GlobalShortcut& operator=(const X11GlobalShortcut&) = delete;

    Mechanism mechanism() const override { return Mechanism::x11Grab; }
    bool canGrab(const KeyBinding& binding) const override;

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
    bool m_held = false;
    quint32 m_lastRelease = 0;
};
