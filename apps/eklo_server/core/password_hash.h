#pragma once
// Salted slow password hashes: PBKDF2-HMAC-SHA256 with a random 16-byte salt per password, kept as
// "pbkdf2_sha256$<iterations>$<salt base64>$<digest base64>" so the cost can be raised later
// without invalidating stored hashes.
#include <QString>

namespace eklo::server {

inline constexpr int DEFAULT_PBKDF2_ITERATIONS = 600000;

QString hash_password(const QString &password, int iterations = DEFAULT_PBKDF2_ITERATIONS);
// True when the password matches the stored hash (compared in constant time); false for a
// malformed hash.
bool verify_password(const QString &password, const QString &stored);
// Spends the same time as a real check, for sign-ins of unknown names.
void burn_password_check(const QString &password, int iterations = DEFAULT_PBKDF2_ITERATIONS);

} // namespace eklo::server
