#include "holdingproxy.h"

#include <QRegularExpression>
#include <QTcpSocket>

HoldingProxy::HoldingProxy(quint16 targetPort, QObject* parent)
    : QObject(parent), m_targetPort(targetPort) {
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, &HoldingProxy::accept);
}

QUrl HoldingProxy::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

void HoldingProxy::accept() {
    while (QTcpSocket* client = m_server.nextPendingConnection()) {
        auto* upstream = new QTcpSocket(client);
        upstream->connectToHost(QHostAddress::LocalHost, m_targetPort);
        connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream] {
            const QByteArray data = client->readAll();
            noteRequests(client, data);
            upstream->write(data);
        });
        connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream] {
            if (m_holdNext && !m_held) {
                m_holdNext = false;
                m_held = upstream;
                m_heldClient = client;
            }
            if (upstream == m_held) {
                m_buffer += upstream->readAll();
            } else {
                client->write(upstream->readAll());
            }
        });
        connect(upstream, &QTcpSocket::disconnected, client, [this, client, upstream] {
            if (upstream != m_held) {
                client->disconnectFromHost();
            }
        });
        // A server that is not there: the client sees its connection closed at once.
        connect(upstream, &QTcpSocket::errorOccurred, client,
                [client](QAbstractSocket::SocketError error) {
                    if (error == QAbstractSocket::ConnectionRefusedError) {
                        client->abort();
                    }
                });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    }
}

void HoldingProxy::noteRequests(QTcpSocket* client, const QByteArray& data) {
    // Request lines end a line of their own; a compact JSON body before one shares its line.
    static const QRegularExpression requestLine(
        QStringLiteral("(GET|POST|PATCH|PUT|DELETE|HEAD) (/\\S*) HTTP/1\\.[01]$"));
    QByteArray pending = client->property("pendingLine").toByteArray() + data;
    qsizetype end = 0;
    while ((end = pending.indexOf("\r\n")) >= 0) {
        const QRegularExpressionMatch match =
            requestLine.match(QString::fromLatin1(pending.left(end)));
        if (match.hasMatch()) {
            m_requests << (match.captured(1) + QLatin1Char(' ') + match.captured(2)).toLatin1();
        }
        pending.remove(0, end + 2);
    }
    client->setProperty("pendingLine", pending);
}

void HoldingProxy::release() {
    if (!m_held) {
        return;
    }
    m_heldClient->write(m_buffer);
    m_buffer.clear();
    m_held = nullptr;
}

bool HoldingProxy::isFlushed() const {
    return !m_heldClient || m_heldClient->bytesToWrite() == 0;
}
