/*
 * Makes and checks PBKDF2 password hashes, with derive computing the digest for the three public
 * functions. The stored text carries its iteration count and salt, so verify_password repeats the
 * derivation with the values the hash was made with.
 */
#include "apps/eklo_server/core/password_hash.h"

#include "apps/eklo_server/core/crypto_util.h"
#include "eklo_core/errors.h"

#include <QStringList>
#include <openssl/evp.h>

namespace eklo::server {

namespace {

constexpr int SALT_BYTES = 16;
constexpr int DIGEST_BYTES = 32;
// Bounds the work one hash can ask for, both when it is made and when a stored one is checked.
constexpr int MAX_ITERATIONS = 10000000;
const QString SCHEME = QStringLiteral("pbkdf2_sha256");

QByteArray derive(const QString &password, const QByteArray &salt, int iterations) {
    const QByteArray secret = password.toUtf8();
    QByteArray out(DIGEST_BYTES, '\0');
    if (PKCS5_PBKDF2_HMAC(secret.constData(), static_cast<int>(secret.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), DIGEST_BYTES, reinterpret_cast<unsigned char *>(out.data())) != 1)
        throw core::RuntimeError(QStringLiteral("Password hashing failed"));
    return out;
}

} // namespace

QString hash_password(const QString &password, int iterations) {
    if (iterations < 1 || iterations > MAX_ITERATIONS)
        throw core::ValueError(QStringLiteral("Invalid password hash iteration count"));
    const QByteArray salt = random_bytes(SALT_BYTES);
    // Base64 has no $ in its alphabet, so splitting at $ gives exactly the four parts
    // verify_password expects.
    return QStringList{SCHEME, QString::number(iterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(derive(password, salt, iterations).toBase64())}
        .join(QLatin1Char('$'));
}

bool verify_password(const QString &password, const QString &stored) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != SCHEME) return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > MAX_ITERATIONS) return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // fromBase64 skips invalid characters by default, so the length test is what turns down a
    // truncated digest, before the slow derivation starts.
    if (salt.isEmpty() || expected.size() != DIGEST_BYTES) return false;
    return constant_time_equals(derive(password, salt, iterations), expected);
}

void burn_password_check(const QString &password, int iterations) {
    // The salt is fixed and the digest thrown away, as only the time matters. It matches a real
    // check only when iterations equals the count in the stored hashes.
    derive(password, QByteArray(SALT_BYTES, '\x5a'), iterations);
}

} // namespace eklo::server
