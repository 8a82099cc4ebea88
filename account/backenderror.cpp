#include "account/backenderror.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString stringMember(const QJsonObject& object, QLatin1StringView name) {
    const QJsonValue value = object.value(name);
    return value.isString() ? value.toString() : QString();
}

QString firstNonEmpty(std::initializer_list<QString> texts) {
    for (const QString& text : texts) {
        if (!text.isEmpty()) {
            return text;
        }
    }
    return {};
}

QString fallbackMessage(int status, const QByteArray& body) {
    QString text = QString::fromUtf8(body).trimmed();
    // A short plain-text body (a proxy's page title, say) says more than the status alone.
    if (!text.isEmpty() && text.size() <= 200 && !text.startsWith(QLatin1Char('<'))) {
        return text;
    }
    return QStringLiteral("Unexpected answer from the server (HTTP %1)").arg(status);
}

} // namespace

BackendError::BackendError(Kind kind, int status, QString code, QString message)
    : std::runtime_error(message.toStdString())
    , m_kind(kind)
    , m_status(status)
    , m_code(std::move(code))
    , m_message(std::move(message)) {}

BackendError BackendError::network(const QString& description) {
    return {Kind::network, 0, {}, description};
}

BackendError BackendError::response(const QString& description) {
    return {Kind::response, 0, {}, description};
}

BackendError BackendError::fromAuthAnswer(int status, const QByteArray& body, bool apiVersioned) {
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    // Versioned: {"code":"<code>","message":...}; legacy:
    // {"code":<status>,"error_code":...,"msg":...}; OAuth style:
    // {"error":...,"error_description":...}; gateway: {"message":...}.
    QString code = apiVersioned ? stringMember(object, QLatin1StringView("code")) : QString();
    code = firstNonEmpty({code, stringMember(object, QLatin1StringView("error_code")),
                          stringMember(object, QLatin1StringView("code")),
                          stringMember(object, QLatin1StringView("error"))});
    QString message = firstNonEmpty({stringMember(object, QLatin1StringView("msg")),
                                     stringMember(object, QLatin1StringView("message")),
                                     stringMember(object, QLatin1StringView("error_description")),
                                     stringMember(object, QLatin1StringView("error"))});
    if (message.isEmpty()) {
        message = fallbackMessage(status, body);
    }
    return {Kind::auth, status, code, message};
}

BackendError BackendError::fromRestAnswer(int status, const QByteArray& body) {
    // PostgREST: {"code","details","hint","message"}; the gateway: {"message","hint"}.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    QString message = stringMember(object, QLatin1StringView("message"));
    if (message.isEmpty()) {
        message = fallbackMessage(status, body);
    }
    return {Kind::rest, status, stringMember(object, QLatin1StringView("code")), message};
}
