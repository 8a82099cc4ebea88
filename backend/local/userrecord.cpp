#include "backend/local/userrecord.h"

#include "backend/local/randomid.h"

#include <chrono>
#include <ctime>
#include <iomanip>
#include <sstream>

namespace {

std::string timestamp(const char* column) {
    return std::string("to_char(u.") + column +
           R"( AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"'))";
}

nlohmann::json objectOrEmpty(const std::optional<std::string>& text) {
    if (!text) {
        return nlohmann::json::object();
    }
    auto value = nlohmann::json::parse(*text, nullptr, false);
    return value.is_object() ? value : nlohmann::json::object();
}

void putOptional(nlohmann::json& object, const char* key, const std::optional<std::string>& value) {
    if (value) {
        object[key] = *value;
    }
}

nlohmann::json emailAppMetadata() {
    return {{"provider", "email"}, {"providers", {"email"}}};
}

} // namespace

std::string UserRecord::columns() {
    return "u.id, u.aud, u.role, u.email, " + timestamp("email_confirmed_at") + ", " +
           timestamp("confirmation_sent_at") + ", " + timestamp("last_sign_in_at") +
           ", u.raw_app_meta_data, u.raw_user_meta_data, " + timestamp("created_at") + ", " +
           timestamp("updated_at");
}

UserRecord UserRecord::fromRow(const QueryResult& result, int row) {
    UserRecord user;
    user.id = result.text(row, 0);
    user.aud = result.text(row, 1);
    user.role = result.text(row, 2);
    user.email = result.text(row, 3);
    user.emailConfirmedAt = result.optionalText(row, 4);
    user.confirmationSentAt = result.optionalText(row, 5);
    user.lastSignInAt = result.optionalText(row, 6);
    user.appMetadata = objectOrEmpty(result.optionalText(row, 7));
    user.userMetadata = objectOrEmpty(result.optionalText(row, 8));
    user.createdAt = result.text(row, 9);
    user.updatedAt = result.text(row, 10);
    return user;
}

std::string UserRecord::now() {
    const auto time = std::chrono::system_clock::now();
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count() %
        1000000;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    std::ostringstream out;
    out << std::put_time(&utc, "%Y-%m-%dT%H:%M:%S") << '.' << std::setw(6) << std::setfill('0')
        << micros << 'Z';
    return out.str();
}

nlohmann::json UserRecord::obfuscated(const std::string& email, const nlohmann::json& metadata) {
    const std::string time = now();
    return {{"id", RandomId::uuid()},
            {"aud", "authenticated"},
            {"role", ""},
            {"email", email},
            {"phone", ""},
            {"confirmation_sent_at", time},
            {"app_metadata", emailAppMetadata()},
            {"user_metadata", metadata},
            {"identities", nlohmann::json::array()},
            {"created_at", time},
            {"updated_at", time},
            {"is_anonymous", false}};
}

nlohmann::json UserRecord::toJson() const {
    nlohmann::json identityData = userMetadata;
    identityData["email"] = email;
    identityData["email_verified"] = confirmed();
    identityData["phone_verified"] = false;
    identityData["sub"] = id;
    nlohmann::json identity = {{"identity_id", id},       {"id", id},
                               {"user_id", id},           {"identity_data", identityData},
                               {"provider", "email"},     {"created_at", createdAt},
                               {"updated_at", updatedAt}, {"email", email}};
    putOptional(identity, "last_sign_in_at", lastSignInAt);

    nlohmann::json user = {{"id", id},
                           {"aud", aud},
                           {"role", role},
                           {"email", email},
                           {"phone", ""},
                           {"app_metadata", appMetadata.empty() ? emailAppMetadata() : appMetadata},
                           {"user_metadata", userMetadata},
                           {"identities", nlohmann::json::array({identity})},
                           {"created_at", createdAt},
                           {"updated_at", updatedAt},
                           {"is_anonymous", false}};
    putOptional(user, "email_confirmed_at", emailConfirmedAt);
    putOptional(user, "confirmed_at", emailConfirmedAt);
    putOptional(user, "confirmation_sent_at", confirmationSentAt);
    putOptional(user, "last_sign_in_at", lastSignInAt);
    return user;
}
