#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

// A failed backend call: what kind of failure it was and the text the backend (or the network
// layer) gave for it.
class BackendError : public std::runtime_error {
public:
    enum class Kind {
        auth,     // an error answer of the authentication service
        rest,     // an error answer of the REST interface
        network,  // no HTTP answer at all: refused, unreachable, timed out, TLS failure
        response, // an answer that is not what the call expects
    };

    BackendError(Kind kind, int status, QString code, QString message);

    Kind kind() const { return m_kind; }
    // The HTTP status, 0 when there was no HTTP answer.
    int status() const { return m_status; }
    // The backend's machine-readable code ("invalid_credentials", "PGRST116", "23505"), if any.
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }

    static BackendError network(const QString& description);
    static BackendError response(const QString& description);
    // An HTTP error answer of the authentication service, in any of its error shapes.
    // apiVersioned: the answer carried X-Supabase-Api-Version, so "code" is the error code.
    static BackendError fromAuthAnswer(int status, const QByteArray& body, bool apiVersioned);
    // An HTTP error answer of the REST interface or of the gateway in front of it.
    static BackendError fromRestAnswer(int status, const QByteArray& body);

private:
    Kind m_kind;
    int m_status;
    QString m_code;
    QString m_message;
};
