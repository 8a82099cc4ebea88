#pragma once

#include "platform/globalshortcut.h"
#include "ui/shortcutname.h"

#include <QDBusConnection>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QVariantMap>

class PortalRequest;
class QDBusError;
class QDBusMessage;

// The shortcut through the desktop portal's GlobalShortcuts interface, for Wayland sessions:
// the application registers its id, opens a session and binds the shortcut with the current
// binding as the preferred trigger; the desktop decides the keys (often in a dialog of its own)
// and says which it assigned. Everything is asynchronous. It runs on a bus connection of its own,
// since a portal takes the application id only before any other portal call on the connection,
// and Qt may already have made some on the shared one.
class PortalGlobalShortcut : public GlobalShortcut {
    Q_OBJECT

public:
    // The portal's list of shortcuts: each one's id and properties.
    using Shortcuts = QList<QPair<QString, QVariantMap>>;

    static const QString applicationId;
    static const QString interface;
    static const QString description;

    PortalGlobalShortcut(ShortcutRegistry* registry, const ShortcutName& shortcut,
                         QObject* parent = nullptr);
    ~PortalGlobalShortcut() override;
    PortalGlobalShortcut(const PortalGlobalShortcut&) = delete;
    PortalGlobalShortcut& operator=(const PortalGlobalShortcut&) = delete;

    Mechanism mechanism() const override { return Mechanism::portal; }
    Editing editing() const override;
    void configure() override;

    // The interface's version, 0 until the portal has told it.
    uint version() const { return m_version; }

private slots:
    void onActivated(const QDBusMessage& message);
    void onShortcutsChanged(const QDBusMessage& message);
    void onSessionClosed(const QDBusMessage& message);

private:
    void registerApplication();
    void readVersion();
    void createSession();
    void bindShortcut();
    void closeSession();
    void startRequest(const QDBusMessage& call, const QString& token);
    void dropRequest();
    void setAssigned(const Shortcuts& shortcuts);
    void giveUp(const QString& problem);
    QDBusMessage portalCall(const QString& interfaceName, const QString& method) const;

    ShortcutRegistry* m_registry;
    ShortcutName m_shortcut;
    QString m_connectionName;
    QDBusConnection m_bus;
    uint m_version = 0;
    // Set once the portal is known to offer the interface; cleared for good when it does not.
    bool m_offered = false;
    QString m_session;
    QPointer<PortalRequest> m_request;
};
