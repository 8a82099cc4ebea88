#include "backend/local/config.h"

#include "backend/local/envfile.h"

#include <charconv>
#include <cstdlib>
#include <map>

namespace {

constexpr std::size_t minimumSecretLength = 32;

std::optional<int> parseInt(const std::string& text) {
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

class Settings {
public:
    std::map<std::string, std::string> file;
    std::map<std::string, std::string> defaults;

    std::string value(const std::string& name) const {
        if (const auto it = file.find(name); it != file.end()) {
            return it->second;
        }
        if (const char* env = std::getenv(name.c_str()); env != nullptr) {
            return env;
        }
        if (const auto it = defaults.find(name); it != defaults.end()) {
            return it->second;
        }
        return {};
    }
};

std::string defaultsPath() {
    if (const char* path = std::getenv("KEYGLIDE_BACKEND_DEFAULTS"); path != nullptr && *path) {
        return path;
    }
    return KEYGLIDE_BACKEND_DEV_ENV;
}

} // namespace

std::optional<Config> Config::load(const std::string& configFile, std::string& error) {
    Settings settings;
    if (auto defaults = EnvFile::read(defaultsPath())) {
        settings.defaults = std::move(*defaults);
    }
    if (!configFile.empty()) {
        auto file = EnvFile::read(configFile);
        if (!file) {
            error = "cannot read configuration file " + configFile;
            return std::nullopt;
        }
        settings.file = std::move(*file);
    }

    Config config;
    const auto port = parseInt(settings.value("KEYGLIDE_BACKEND_PORT"));
    if (!port || *port < 0 || *port > 65535) {
        error = "KEYGLIDE_BACKEND_PORT must be a port number (0 for any free port)";
        return std::nullopt;
    }
    config.port = *port;
    config.portFile = settings.value("KEYGLIDE_BACKEND_PORT_FILE");

    config.databaseUrl = settings.value("KEYGLIDE_DATABASE_URL");
    config.authDatabaseUrl = settings.value("KEYGLIDE_AUTH_DATABASE_URL");
    if (config.databaseUrl.empty() || config.authDatabaseUrl.empty()) {
        error = "KEYGLIDE_DATABASE_URL and KEYGLIDE_AUTH_DATABASE_URL must be set";
        return std::nullopt;
    }

    config.jwtSecret = settings.value("KEYGLIDE_JWT_SECRET");
    if (config.jwtSecret.size() < minimumSecretLength) {
        error = "KEYGLIDE_JWT_SECRET must be at least 32 characters";
        return std::nullopt;
    }
    config.publishableKey = settings.value("KEYGLIDE_PUBLISHABLE_KEY");
    if (config.publishableKey.empty()) {
        error = "KEYGLIDE_PUBLISHABLE_KEY is not set";
        return std::nullopt;
    }

    const std::string autoconfirm = settings.value("KEYGLIDE_MAILER_AUTOCONFIRM");
    if (autoconfirm != "true" && autoconfirm != "false") {
        error = "KEYGLIDE_MAILER_AUTOCONFIRM must be true or false";
        return std::nullopt;
    }
    config.mailerAutoconfirm = autoconfirm == "true";

    const std::string expiryText = settings.value("KEYGLIDE_JWT_EXPIRY");
    const auto expiry = expiryText.empty() ? std::optional<int>(3600) : parseInt(expiryText);
    if (!expiry || *expiry <= 0) {
        error = "KEYGLIDE_JWT_EXPIRY must be a positive number of seconds";
        return std::nullopt;
    }
    config.jwtExpiry = *expiry;

    const std::string limitText = settings.value("KEYGLIDE_RATE_LIMIT_SIGN_IN_SIGN_UPS");
    const auto limit = limitText.empty() ? std::optional<int>(30) : parseInt(limitText);
    if (!limit || *limit <= 0) {
        error = "KEYGLIDE_RATE_LIMIT_SIGN_IN_SIGN_UPS must be a positive number of requests";
        return std::nullopt;
    }
    config.signInSignUpsPer5Minutes = *limit;
    return config;
}
