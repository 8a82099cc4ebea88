#pragma once

#include <map>
#include <optional>
#include <string>

// Reads NAME=value lines; blank lines and lines starting with '#' are skipped. Values are taken
// verbatim after the first '=', without quote processing.
class EnvFile {
public:
    static std::optional<std::map<std::string, std::string>> read(const std::string& path);
};
