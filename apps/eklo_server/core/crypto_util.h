#pragma once
// Small cryptographic helpers of the server: random tokens, digests and constant-time comparison.
#include <QByteArray>
#include <QString>

namespace eklo::server {

// n random bytes from the OpenSSL generator; RuntimeError when it cannot give them.
QByteArray random_bytes(int n);
// A random token for sign-ins, tickets and one-time links: 32 random bytes in base64url (43 characters).
QString random_token();
// SHA-256 of the data as 64 lower-case hexadecimal digits.
QString sha256_hex(const QByteArray &data);
// Tokens are stored only as this digest.
QString token_digest(const QString &token);
// Compares without an early exit, so the time taken does not tell where two values differ.
bool constant_time_equals(const QByteArray &a, const QByteArray &b);

} // namespace eklo::server
