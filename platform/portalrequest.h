#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QDBusError;

// One call to the desktop portal that answers later through a Request object. The Response
// signal is subscribed at the path the portal derives from the handle token before the call goes
// out, so that a quick answer cannot be missed; a portal that picks another path is followed
// there. Only the portal's own name may answer.
class PortalRequest : public QObject {
    Q_OBJECT

public:
    static const QString service;
    static const QString desktopPath;

    // Response codes the portal sends.
    static constexpr uint success = 0;
    static constexpr uint cancelled = 1;

    // Makes `call`, whose options carry `token` as their handle_token.
    PortalRequest(const QDBusConnection& bus, const QDBusMessage& call, const QString& token,
                  QObject* parent = nullptr);
    ~PortalRequest() override;
    PortalRequest(const PortalRequest&) = delete;
    PortalRequest& operator=(const PortalRequest&) = delete;

    // A fresh token, valid as an object path element and unlikely to clash with other callers
    // on the same connection.
    static QString newToken();
    // The object path a Request or Session gets for `token` on `bus`.
    static QString handlePath(const QDBusConnection& bus, const QString& kind,
                              const QString& token);

signals:
    void responded(uint response, const QVariantMap& results);
    // The call itself failed: no Response will come.
    void failed(const QDBusError& error);

private slots:
    void onResponse(const QDBusMessage& message);

private:
    void follow(const QString& path);
    void unfollow();

    QDBusConnection m_bus;
    QString m_path;
    bool m_answered = false;
};
