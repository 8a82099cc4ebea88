#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// The authentication service's user: its id, e-mail and metadata, plus the whole object as sent so
// that a stored session keeps everything the service said.
struct AuthUser {
    QUuid id;
    std::optional<QString> email;
    QJsonObject userMetadata;
    QJsonObject json;

    // None unless the object has a UUID "id".
    static std::optional<AuthUser> fromJson(const QJsonObject& object);

    friend bool operator==(const AuthUser&, const AuthUser&) = default;
};
