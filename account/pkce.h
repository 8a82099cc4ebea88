#pragma once

#include <QString>

// Proof Key for Code Exchange (RFC 7636) with the S256 method.
namespace Pkce {
// 64 random bytes as base64url without padding (86 characters).
QString makeVerifier();
// base64url(SHA-256(verifier)) without padding.
QString challenge(const QString& verifier);
} // namespace Pkce
