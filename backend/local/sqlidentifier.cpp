#include "backend/local/sqlidentifier.h"

std::string quoteIdentifier(std::string_view name) {
    std::string out = "\"";
    for (const char c : name) {
        if (c == '"') {
            out += '"';
        }
        if (c != '\0') {
            out += c;
        }
    }
    out += '"';
    return out;
}
