#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariant>

// A stand-in for the desktop portal on the test's session bus: org.freedesktop.portal.Desktop
// with the Registry and GlobalShortcuts interfaces, their Request objects and Session objects.
// It records every call and answers as set up; a request's Response goes out before the method's
// reply, as a quick portal's may, so a caller that subscribes late misses it.
class PortalStandIn : public QDBusVirtualObject {
    Q_OBJECT

public:
    struct Call {
        QString sender;
        QString interface;
        QString member;
        QString path;
        QList<QVariant> arguments;
    };

    bool offersRegistry = true;
    bool offersShortcuts = true;
    uint version = 1;
    uint sessionResponse = 0;
    uint bindResponse = 0;
    QString triggerDescription = QStringLiteral("Shift+4");

    PortalStandIn();
    ~PortalStandIn() override;
    PortalStandIn(const PortalStandIn&) = delete;
    PortalStandIn& operator=(const PortalStandIn&) = delete;

    bool isRegistered() const { return m_registered; }
    QList<Call> calls() const { return m_calls; }
    QList<Call> calls(const QString& member) const;
    // The members called by `sender`, in order.
    QStringList members(const QString& sender) const;
    QStringList openSessions() const { return m_sessions.keys(); }

    void activate(const QString& session, const QString& shortcutId);
    void closeSession(const QString& session);
    void changeShortcuts(const QString& session, const QString& description);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QDBusMessage createSession(const QDBusMessage& message);
    QDBusMessage bindShortcuts(const QDBusMessage& message);
    void respond(const QString& client, const QString& request, uint response,
                 const QVariantMap& results);

    QString m_name;
    QDBusConnection m_bus;
    bool m_registered = false;
    QList<Call> m_calls;
    // Open sessions and the client that owns each.
    QHash<QString, QString> m_sessions;
};
