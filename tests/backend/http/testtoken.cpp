#include "testtoken.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>

namespace {

constexpr auto base64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

QString TestToken::sign(const QJsonObject& claims, const QByteArray& secret) {
    const QJsonObject header{{QStringLiteral("alg"), QStringLiteral("HS256")},
                             {QStringLiteral("typ"), QStringLiteral("JWT")}};
    const QByteArray input =
        compact(header).toBase64(base64Url) + '.' + compact(claims).toBase64(base64Url);
    const QByteArray mac =
        QMessageAuthenticationCode::hash(input, secret, QCryptographicHash::Sha256);
    return QString::fromLatin1(input + '.' + mac.toBase64(base64Url));
}

QByteArray TestToken::developmentSecret() {
    QFile file(QStringLiteral(KEYGLIDE_DEV_ENV));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray prefix = "KEYGLIDE_JWT_SECRET=";
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed();
        }
    }
    return {};
}

QJsonObject TestToken::claims(const QString& token) {
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3) {
        return {};
    }
    return QJsonDocument::fromJson(QByteArray::fromBase64(parts[1].toLatin1(), base64Url)).object();
}

qint64 TestToken::now() {
    return QDateTime::currentSecsSinceEpoch();
}
