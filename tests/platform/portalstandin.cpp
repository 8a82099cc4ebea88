#include "portalstandin.h"

#include "platform/portalglobalshortcut.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString registryInterface = QStringLiteral("org.freedesktop.host.portal.Registry");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString& shortcutsInterface = PortalGlobalShortcut::interface;

using Shortcuts = PortalGlobalShortcut::Shortcuts;

// The handle path the portal documents for a client's token.
QString handlePath(const QString& client, const QString& kind, const QString& token) {
    QString sender = client.mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return desktopPath + QLatin1Char('/') + kind + QLatin1Char('/') + sender + QLatin1Char('/') +
           token;
}

QString connectionName() {
    static int count = 0;
    return QStringLiteral("portal-stand-in-%1").arg(count++);
}

} // namespace

PortalStandIn::PortalStandIn()
    : m_name(connectionName())
    , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name)) {
    qDBusRegisterMetaType<QPair<QString, QVariantMap>>();
    qDBusRegisterMetaType<Shortcuts>();
    m_registered = m_bus.isConnected() && m_bus.registerService(service) &&
                   m_bus.registerVirtualObject(desktopPath, this, QDBusConnection::SubPath);
}

PortalStandIn::~PortalStandIn() {
    m_bus.unregisterObject(desktopPath, QDBusConnection::UnregisterTree);
    m_bus.unregisterService(service);
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(m_name);
}

QList<PortalStandIn::Call> PortalStandIn::calls(const QString& member) const {
    QList<Call> found;
    for (const Call& call : m_calls) {
        if (call.member == member) {
            found << call;
        }
    }
    return found;
}

QStringList PortalStandIn::members(const QString& sender) const {
    QStringList found;
    for (const Call& call : m_calls) {
        if (call.sender == sender) {
            found << call.member;
        }
    }
    return found;
}

void PortalStandIn::activate(const QString& session, const QString& shortcutId) {
    QDBusMessage signal = QDBusMessage::createTargetedSignal(
        m_sessions.value(session), desktopPath, shortcutsInterface, QStringLiteral("Activated"));
    signal << QVariant::fromValue(QDBusObjectPath(session)) << shortcutId << qulonglong(1234)
           << QVariantMap();
    m_bus.send(signal);
}

void PortalStandIn::closeSession(const QString& session) {
    QDBusMessage signal = QDBusMessage::createTargetedSignal(
        m_sessions.take(session), session, sessionInterface, QStringLiteral("Closed"));
    signal << QVariantMap();
    m_bus.send(signal);
}

void PortalStandIn::changeShortcuts(const QString& session, const QString& description) {
    QDBusMessage signal =
        QDBusMessage::createTargetedSignal(m_sessions.value(session), desktopPath,
                                           shortcutsInterface, QStringLiteral("ShortcutsChanged"));
    const Shortcuts shortcuts{
        {QStringLiteral("toggleBubble"), {{QStringLiteral("trigger_description"), description}}}};
    signal << QVariant::fromValue(QDBusObjectPath(session)) << QVariant::fromValue(shortcuts);
    m_bus.send(signal);
}

QString PortalStandIn::introspect(const QString& /*path*/) const {
    return {};
}

bool PortalStandIn::handleMessage(const QDBusMessage& message,
                                  const QDBusConnection& /*connection*/) {
    m_calls << Call{message.service(), message.interface(), message.member(), message.path(),
                    message.arguments()};
    const QString& interface = message.interface();
    const QString& member = message.member();
    QDBusMessage reply = message.createErrorReply(
        QDBusError::UnknownMethod, QStringLiteral("No such method %1.%2").arg(interface, member));

    if (interface == registryInterface && member == QLatin1String("Register") && offersRegistry) {
        reply = message.createReply();
    } else if (interface == propertiesInterface && member == QLatin1String("Get")) {
        const QList<QVariant> arguments = message.arguments();
        reply = offersShortcuts && arguments.value(0).toString() == shortcutsInterface &&
                        arguments.value(1).toString() == QLatin1String("version")
                    ? message.createReply(QVariant::fromValue(QDBusVariant(version)))
                    : message.createErrorReply(QDBusError::InvalidArgs,
                                               QStringLiteral("No such interface"));
    } else if (interface == shortcutsInterface && offersShortcuts) {
        if (member == QLatin1String("CreateSession")) {
            reply = createSession(message);
        } else if (member == QLatin1String("BindShortcuts")) {
            reply = bindShortcuts(message);
        } else if (member == QLatin1String("ConfigureShortcuts") && version >= 2) {
            reply = message.createReply();
        }
    } else if (interface == sessionInterface && member == QLatin1String("Close")) {
        m_sessions.remove(message.path());
        reply = message.createReply();
    }
    m_bus.send(reply);
    return true;
}

QDBusMessage PortalStandIn::createSession(const QDBusMessage& message) {
    const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().value(0));
    const QString client = message.service();
    const QString request =
        handlePath(client, QStringLiteral("request"), options.value("handle_token").toString());
    const QString session = handlePath(client, QStringLiteral("session"),
                                       options.value("session_handle_token").toString());
    QVariantMap results;
    if (sessionResponse == 0) {
        m_sessions.insert(session, client);
        results.insert(QStringLiteral("session_handle"), session);
    }
    respond(client, request, sessionResponse, results);
    return message.createReply(QVariant::fromValue(QDBusObjectPath(request)));
}

QDBusMessage PortalStandIn::bindShortcuts(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    const QString client = message.service();
    const QString session = arguments.value(0).value<QDBusObjectPath>().path();
    if (m_sessions.value(session) != client) {
        return message.createErrorReply(QDBusError::AccessDenied,
                                        QStringLiteral("Invalid session"));
    }
    const QVariantMap options = qdbus_cast<QVariantMap>(arguments.value(3));
    const QString request =
        handlePath(client, QStringLiteral("request"), options.value("handle_token").toString());
    QVariantMap results;
    if (bindResponse == 0) {
        Shortcuts bound;
        for (const auto& [id, properties] : qdbus_cast<Shortcuts>(arguments.value(1))) {
            bound.append({id,
                          {{QStringLiteral("description"), properties.value("description")},
                           {QStringLiteral("trigger_description"), triggerDescription}}});
        }
        results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(bound));
    }
    respond(client, request, bindResponse, results);
    return message.createReply(QVariant::fromValue(QDBusObjectPath(request)));
}

void PortalStandIn::respond(const QString& client, const QString& request, uint response,
                            const QVariantMap& results) {
    QDBusMessage signal = QDBusMessage::createTargetedSignal(client, request, requestInterface,
                                                             QStringLiteral("Response"));
    signal << response << results;
    m_bus.send(signal);
}
