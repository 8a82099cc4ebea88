#include "backend/local/randomid.h"

#include <array>
#include <openssl/rand.h>
#include <stdexcept>
#include <vector>

namespace {

void fill(unsigned char* bytes, std::size_t count) {
    if (RAND_bytes(bytes, static_cast<int>(count)) != 1) {
        throw std::runtime_error("no random bytes available");
    }
}

} // namespace

std::string RandomId::uuid() {
    std::array<unsigned char, 16> bytes{};
    fill(bytes.data(), bytes.size());
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0FU) | 0x40U);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3FU) | 0x80U);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += '-';
        }
        out += hex[bytes[i] >> 4U];
        out += hex[bytes[i] & 0x0FU];
    }
    return out;
}

std::string RandomId::token(std::size_t length) {
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    constexpr unsigned alphabetSize = sizeof(alphabet) - 1;
    // Rejection sampling keeps every character equally likely.
    constexpr unsigned limit = 256 - (256 % alphabetSize);
    std::string out;
    std::vector<unsigned char> bytes(length * 2);
    while (out.size() < length) {
        fill(bytes.data(), bytes.size());
        for (const unsigned char b : bytes) {
            if (b < limit && out.size() < length) {
                out += alphabet[b % alphabetSize];
            }
        }
    }
    return out;
}
