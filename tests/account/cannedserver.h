#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

// A tiny HTTP server on the loopback for cases the real backend cannot produce on demand: it
// records each request and answers with the next canned reply (or the last one, repeatedly).
class CannedServer : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QByteArray target;                    // path and query as sent
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
    };

    explicit CannedServer(QObject* parent = nullptr);

    QUrl url() const;
    void enqueue(const Reply& reply);
    const QList<Request>& requests() const { return m_requests; }

signals:
    void requestReceived();

private:
    void serve(QTcpSocket* socket);

    QTcpServer m_server;
    QList<Reply> m_replies;
    QList<Request> m_requests;
};
