#include "account/authuser.h"

std::optional<AuthUser> AuthUser::fromJson(const QJsonObject& object) {
    const QUuid id = QUuid::fromString(object.value(QLatin1StringView("id")).toString());
    if (id.isNull()) {
        return std::nullopt;
    }
    AuthUser user;
    user.id = id;
    const QJsonValue email = object.value(QLatin1StringView("email"));
    if (email.isString() && !email.toString().isEmpty()) {
        user.email = email.toString();
    }
    user.userMetadata = object.value(QLatin1StringView("user_metadata")).toObject();
    user.json = object;
    return user;
}
