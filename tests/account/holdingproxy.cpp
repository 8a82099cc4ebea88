#include "holdingproxy.h"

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
        connect(client, &QTcpSocket::readyRead, upstream,
                [client, upstream] { upstream->write(client->readAll()); });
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
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    }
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
