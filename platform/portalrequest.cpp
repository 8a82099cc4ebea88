#include "platform/portalrequest.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QRandomGenerator>

namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

} // namespace

const QString PortalRequest::service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalRequest::desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");

PortalRequest::PortalRequest(const QDBusConnection& bus, const QDBusMessage& call,
                             const QString& token, QObject* parent)
    : QObject(parent), m_bus(bus) {
    follow(handlePath(m_bus, QStringLiteral("request"), token));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *finished;
                if (reply.isError()) {
                    unfollow();
                    emit failed(reply.error());
                    return;
                }
                // Portals before 0.9 chose the path themselves.
                const QString path = reply.value().path();
                if (!m_answered && path != m_path) {
                    follow(path);
                }
            });
}

PortalRequest::~PortalRequest() {
    unfollow();
}

QString PortalRequest::newToken() {
    return QStringLiteral("keyglide%1").arg(QRandomGenerator::global()->generate());
}

QString PortalRequest::handlePath(const QDBusConnection& bus, const QString& kind,
                                  const QString& token) {
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return desktopPath + QLatin1Char('/') + kind + QLatin1Char('/') + sender + QLatin1Char('/') +
           token;
}

void PortalRequest::follow(const QString& path) {
    unfollow();
    m_path = path;
    m_bus.connect(service, m_path, requestInterface, QStringLiteral("Response"), this,
                  SLOT(onResponse(QDBusMessage)));
}

void PortalRequest::unfollow() {
    if (!m_path.isEmpty()) {
        m_bus.disconnect(service, m_path, requestInterface, QStringLiteral("Response"), this,
                         SLOT(onResponse(QDBusMessage)));
        m_path.clear();
    }
}

void PortalRequest::onResponse(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (m_answered || message.path() != m_path || arguments.size() < 2) {
        return;
    }
    m_answered = true;
    unfollow();
    emit responded(arguments.at(0).toUInt(), qdbus_cast<QVariantMap>(arguments.at(1)));
}
