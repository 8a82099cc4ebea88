#pragma once

#include <optional>
#include <string>
#include <string_view>

// Unpadded base64url (RFC 4648 section 5), as used by JSON Web Tokens.
std::string base64UrlEncode(std::string_view bytes);
std::optional<std::string> base64UrlDecode(std::string_view text);
