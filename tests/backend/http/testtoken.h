#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// HS256 tokens made by the test itself: with the local backend's development secret (to reach
// checks behind the signature, such as expiry) or with any other secret (forgeries).
class TestToken {
public:
    static QString sign(const QJsonObject& claims, const QByteArray& secret);
    // The secret the fixture's servers use (the development default).
    static QByteArray developmentSecret();
    // The payload of a token, unverified.
    static QJsonObject claims(const QString& token);
    static qint64 now();
};
