#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A TCP proxy on the loopback in front of another server that can hold back one answer: after
// holdNextAnswer() the first bytes coming back from the server, and everything after them on that
// connection, wait until release(). It also notes the request line of each HTTP request it passes.
class HoldingProxy : public QObject {
public:
    explicit HoldingProxy(quint16 targetPort, QObject* parent = nullptr);

    QUrl url() const;
    void holdNextAnswer() { m_holdNext = true; }
    // Whether an answer is being held back.
    bool isHolding() const { return m_held != nullptr; }
    void release();
    // Whether everything released has been handed to the client's socket.
    bool isFlushed() const;
    // "METHOD target" of each request passed on, in the order they arrived.
    const QList<QByteArray>& requests() const { return m_requests; }

private:
    void accept();
    void noteRequests(QTcpSocket* client, const QByteArray& data);

    quint16 m_targetPort;
    QTcpServer m_server;
    bool m_holdNext = false;
    QPointer<QTcpSocket> m_held; // the server-side socket whose answer waits
    QPointer<QTcpSocket> m_heldClient;
    QByteArray m_buffer;
    QList<QByteArray> m_requests;
};
