#pragma once

#include <string>

// Identifiers and opaque tokens from the operating system's cryptographic random source.
class RandomId {
public:
    // A random (version 4) UUID in its canonical lower-case form.
    static std::string uuid();
    // `length` characters of [a-z0-9], for refresh tokens.
    static std::string token(std::size_t length);
};
