#include "holdingproxy.h"

#include <QRegularExpression>
#include <QTcpSocket>

HoldingProxy::HoldingProxy(quint16 targetPort, QObject* parent)
    : QObject(parent), targetPort_(targetPort) {
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, &HoldingProxy::accept);
}

QUrl HoldingProxy::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()));
}

void HoldingProxy::accept() {
    while (QTcpSocket* client = server_.nextPendingConnection()) {
        auto* upstream = new QTcpSocket(client);
        upstream->connectToHost(QHostAddress::LocalHost, targetPort_);
        connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream] {
            const QByteArray data = client->readAll();
            noteRequests(client, data);
            upstream->write(data);
        });
        connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream] {
            if (holdNext_ && !held_) {
                holdNext_ = false;
                held_ = upstream;
                heldClient_ = client;
            }
            if (upstream == held_) {
                buffer_ += upstream->readAll();
            } else {
                client->write(upstream->readAll());
            }
        });
        connect(upstream, &QTcpSocket::disconnected, client, [this, client, upstream] {
            if (upstream != held_) {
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
            requests_ << (match.captured(1) + QLatin1Char(' ') + match.captured(2)).toLatin1();
        }
        pending.remove(0, end + 2);
    }
    client->setProperty("pendingLine", pending);
}

void HoldingProxy::release() {
    if (!held_) {
        return;
    }
    heldClient_->write(buffer_);
    buffer_.clear();
    held_ = nullptr;
}

bool HoldingProxy::isFlushed() const {
    return !heldClient_ || heldClient_->bytesToWrite() == 0;
}
