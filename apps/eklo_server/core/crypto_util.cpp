/*
 * Wraps OpenSSL and Qt primitives; tokens are built from random_bytes, and token_digest hashes
 * their UTF-8 text, not the decoded bytes.
 */
#include "apps/eklo_server/core/crypto_util.h"

#include "eklo_core/errors.h"

#include <QCryptographicHash>
#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace eklo::server {

QByteArray random_bytes(int n) {
    QByteArray out(n, '\0');
    // A count of 0 skips the generator and gives an empty array.
    if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), n) != 1)
        throw core::RuntimeError(QStringLiteral("The random number generator failed"));
    return out;
}

QString random_token() {
    return QString::fromLatin1(
        random_bytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString sha256_hex(const QByteArray &data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QString token_digest(const QString &token) { return sha256_hex(token.toUtf8()); }

bool constant_time_equals(const QByteArray &a, const QByteArray &b) {
    // Different lengths return at once, so only the content is compared in constant time;
    // CRYPTO_memcmp needs equal sizes.
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

} // namespace eklo::server
