#include "platform/portalglobalshortcut.h"

#include "platform/portalrequest.h"
#include "platform/xdgtrigger.h"
#include "ui/shortcutregistry.h"

#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <atomic>

namespace {

const QString registryInterface = QStringLiteral("org.freedesktop.host.portal.Registry");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

bool isMissingPortal(const QDBusError& error) {
    return error.type() == QDBusError::ServiceUnknown ||
           error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

bool isNotOffered(const QDBusError& error) {
    return error.type() == QDBusError::UnknownMethod ||
           error.type() == QDBusError::UnknownInterface ||
           error.type() == QDBusError::UnknownObject;
}

QString refusal(uint response) {
    return response == PortalRequest::cancelled
               ? QStringLiteral("The shortcut was cancelled in the desktop's dialog.")
               : QStringLiteral("The desktop refused the global shortcut.");
}

QString failure(const QDBusError& error) {
    if (isMissingPortal(error)) {
        return QStringLiteral("The desktop portal stopped running, so the shortcut no longer "
                              "works.");
    }
    return QStringLiteral("The desktop portal failed: %1").arg(error.message());
}

QString objectPath(const QVariant& value) {
    // The session handle is documented as an object path but sent as a string.
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>()) {
        return value.value<QDBusObjectPath>().path();
    }
    return value.toString();
}

QString connectionName() {
    static std::atomic<int> count = 0;
    return QStringLiteral("keyglide-global-shortcut-%1").arg(count++);
}

} // namespace

const QString PortalGlobalShortcut::applicationId = QStringLiteral("io.keyglide.Keyglide");
const QString PortalGlobalShortcut::interface =
    QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString PortalGlobalShortcut::description =
    QStringLiteral("Open or close the Keyglide typing bubble");

PortalGlobalShortcut::PortalGlobalShortcut(ShortcutRegistry* registry, const ShortcutName& shortcut,
                                           QObject* parent)
    : GlobalShortcut(parent)
    , m_registry(registry)
    , m_shortcut(shortcut)
    , m_connectionName(connectionName())
    , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName)) {
    qDBusRegisterMetaType<QPair<QString, QVariantMap>>();
    qDBusRegisterMetaType<Shortcuts>();
    if (!m_bus.isConnected()) {
        giveUp(QStringLiteral("There is no D-Bus session bus, so the desktop portal cannot be "
                              "reached."));
        return;
    }
    // Subscribed with the portal's name: signals from any other peer are dropped.
    m_bus.connect(PortalRequest::service, PortalRequest::desktopPath, interface,
                  QStringLiteral("Activated"), this, SLOT(onActivated(QDBusMessage)));
    m_bus.connect(PortalRequest::service, PortalRequest::desktopPath, interface,
                  QStringLiteral("ShortcutsChanged"), this, SLOT(onShortcutsChanged(QDBusMessage)));
    connect(m_registry, &ShortcutRegistry::changed, this, [this](const QString& name) {
        if (name == m_shortcut.name && m_offered) {
            createSession();
        }
    });
    registerApplication();
}

PortalGlobalShortcut::~PortalGlobalShortcut() {
    delete m_request;
    // Leaving the bus closes the session on the portal's side.
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(m_connectionName);
}

GlobalShortcut::Editing PortalGlobalShortcut::editing() const {
    return m_version >= 2 && !m_session.isEmpty() && state() == State::ready
               ? Editing::desktopDialog
               : Editing::recorder;
}

QDBusMessage PortalGlobalShortcut::portalCall(const QString& interfaceName,
                                              const QString& method) const {
    return QDBusMessage::createMethodCall(PortalRequest::service, PortalRequest::desktopPath,
                                          interfaceName, method);
}

void PortalGlobalShortcut::registerApplication() {
    // The first portal call on the connection: since xdg-desktop-portal 1.20 a program outside a
    // sandbox gets no session without it, and one started from a terminal would otherwise be
    // taken for the terminal.
    QDBusMessage call = portalCall(registryInterface, QStringLiteral("Register"));
    call << applicationId << QVariantMap();
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusError error = finished->error();
                if (finished->isError() && isMissingPortal(error)) {
                    giveUp(QStringLiteral("The desktop portal is not running, so the desktop "
                                          "cannot give Keyglide a global shortcut."));
                    return;
                }
                // An older portal without the registry, or one that refuses it (a sandbox),
                // still serves the shortcut under the id it finds itself.
                if (finished->isError() && !isNotOffered(error)) {
                    qWarning("keyglide: the desktop portal did not register the application "
                             "id: %s",
                             qPrintable(error.message()));
                }
                readVersion();
            });
}

void PortalGlobalShortcut::readVersion() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        PortalRequest::service, PortalRequest::desktopPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << interface << QStringLiteral("version");
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *finished;
                if (reply.isError()) {
                    giveUp(isMissingPortal(reply.error())
                               ? failure(reply.error())
                               : QStringLiteral("This desktop's portal offers no global "
                                                "shortcuts."));
                    return;
                }
                m_version = reply.value().variant().toUInt();
                m_offered = true;
                createSession();
            });
}

void PortalGlobalShortcut::createSession() {
    closeSession();
    if (!m_registry->binding(m_shortcut)) {
        // Cleared by the user: no session, so the desktop fires nothing.
        setState(State::ready, {}, {});
        return;
    }
    setState(State::pending, {}, {});
    const QString token = PortalRequest::newToken();
    QDBusMessage call = portalCall(interface, QStringLiteral("CreateSession"));
    call << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("session_handle_token"), PortalRequest::newToken()}};
    startRequest(call, token);
    connect(m_request, &PortalRequest::responded, this,
            [this](uint response, const QVariantMap& results) {
                if (response != PortalRequest::success) {
                    giveUp(response == PortalRequest::cancelled
                               ? refusal(response)
                               : QStringLiteral("The desktop refused a global shortcut "
                                                "session."));
                    return;
                }
                const QString session = objectPath(results.value(QStringLiteral("session_handle")));
                if (QDBusObjectPath(session).path().isEmpty()) {
                    giveUp(QStringLiteral("The desktop portal answered without a session."));
                    return;
                }
                m_session = session;
                m_bus.connect(PortalRequest::service, m_session, sessionInterface,
                              QStringLiteral("Closed"), this, SLOT(onSessionClosed(QDBusMessage)));
                bindShortcut();
            });
}

void PortalGlobalShortcut::bindShortcut() {
    QVariantMap properties{{QStringLiteral("description"), description}};
    if (const auto binding = m_registry->binding(m_shortcut)) {
        if (const QString trigger = XdgTrigger::fromBinding(*binding); !trigger.isEmpty()) {
            properties.insert(QStringLiteral("preferred_trigger"), trigger);
        }
    }
    const QString token = PortalRequest::newToken();
    QDBusMessage call = portalCall(interface, QStringLiteral("BindShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(m_session))
         << QVariant::fromValue(Shortcuts{{m_shortcut.name, properties}}) << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token}};
    startRequest(call, token);
    connect(m_request, &PortalRequest::responded, this,
            [this](uint response, const QVariantMap& results) {
                if (response != PortalRequest::success) {
                    closeSession();
                    giveUp(refusal(response));
                    return;
                }
                setAssigned(qdbus_cast<Shortcuts>(results.value(QStringLiteral("shortcuts"))));
            });
}

void PortalGlobalShortcut::startRequest(const QDBusMessage& call, const QString& token) {
    dropRequest();
    m_request = new PortalRequest(m_bus, call, token, this);
    connect(m_request, &PortalRequest::failed, this, [this](const QDBusError& error) {
        closeSession();
        giveUp(failure(error));
    });
}

void PortalGlobalShortcut::dropRequest() {
    if (m_request) {
        // Its answer may already be queued: it must not reach this session's successor.
        m_request->disconnect(this);
        m_request->deleteLater();
        m_request = nullptr;
    }
}

void PortalGlobalShortcut::closeSession() {
    dropRequest();
    if (m_session.isEmpty()) {
        return;
    }
    m_bus.disconnect(PortalRequest::service, m_session, sessionInterface, QStringLiteral("Closed"),
                     this, SLOT(onSessionClosed(QDBusMessage)));
    const QDBusMessage close = QDBusMessage::createMethodCall(
        PortalRequest::service, m_session, sessionInterface, QStringLiteral("Close"));
    m_bus.asyncCall(close);
    m_session.clear();
}

void PortalGlobalShortcut::setAssigned(const Shortcuts& shortcuts) {
    for (const auto& [id, properties] : shortcuts) {
        if (id == m_shortcut.name) {
            setState(State::ready, {},
                     properties.value(QStringLiteral("trigger_description")).toString());
            return;
        }
    }
    // Bound, but the desktop has no keys for it yet.
    setState(State::ready, {}, {});
}

void PortalGlobalShortcut::giveUp(const QString& problem) {
    setState(State::unavailable, problem, {});
}

void PortalGlobalShortcut::configure() {
    if (m_version < 2 || m_session.isEmpty()) {
        if (m_offered) {
            createSession();
        }
        return;
    }
    QDBusMessage call = portalCall(interface, QStringLiteral("ConfigureShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QString() << QVariantMap();
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (finished->isError() && state() == State::ready) {
                    setState(State::ready,
                             QStringLiteral("The desktop could not open its shortcut settings: %1")
                                 .arg(finished->error().message()),
                             assignedTrigger());
                }
            });
}

void PortalGlobalShortcut::onActivated(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || m_session.isEmpty() ||
        arguments.at(0).value<QDBusObjectPath>().path() != m_session ||
        arguments.at(1).toString() != m_shortcut.name) {
        return;
    }
    // The portal's timestamp has no relation to the X server's clock.
    emit activated(0);
}

void PortalGlobalShortcut::onShortcutsChanged(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || m_session.isEmpty() ||
        arguments.at(0).value<QDBusObjectPath>().path() != m_session) {
        return;
    }
    setAssigned(qdbus_cast<Shortcuts>(arguments.at(1)));
}

void PortalGlobalShortcut::onSessionClosed(const QDBusMessage& message) {
    if (m_session.isEmpty() || message.path() != m_session) {
        return;
    }
    m_bus.disconnect(PortalRequest::service, m_session, sessionInterface, QStringLiteral("Closed"),
                     this, SLOT(onSessionClosed(QDBusMessage)));
    m_session.clear();
    giveUp(QStringLiteral("The desktop ended the global shortcut session, so the shortcut no "
                          "longer works."));
}
