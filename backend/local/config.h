#pragma once

#include <optional>
#include <string>

// The server's settings. Each name is read from the --config file, else the environment, else the
// development defaults file (dev.env beside the sources, or KEYGLIDE_BACKEND_DEFAULTS).
struct Config {
    int port = 54321; // 0: any free port, chosen by the kernel
    // Where to write the port listened on, once bound (for a port chosen by the kernel); empty
    // for nowhere.
    std::string portFile;
    std::string databaseUrl;
    std::string authDatabaseUrl;
    std::string jwtSecret;
    std::string publishableKey;
    bool mailerAutoconfirm = true;
    int jwtExpiry = 3600;
    // Sign-up and password sign-in requests per address and 5 minutes.
    int signInSignUpsPer5Minutes = 30;

    // Returns the configuration, or nullopt with a message in `error` (never containing a secret).
    static std::optional<Config> load(const std::string& configFile, std::string& error);
};
