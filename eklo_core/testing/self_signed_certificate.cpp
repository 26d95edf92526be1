/*
 * Builds an EC key and a certificate signed by that same key in memory through OpenSSL, then
 * writes both as PEM files. The key goes into the certificate first, the names and extensions
 * follow, and the signature comes last because it covers them all. Key, extension, signature and
 * PEM errors leave through fail, while a file that cannot be written gives an OSError.
 */
#include "eklo_core/testing/self_signed_certificate.h"

#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <memory>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace eklo::testing {

namespace {

[[noreturn]] void fail(const char *what) {
    throw eklo::core::RuntimeError(QStringLiteral("Cannot make a test certificate: ") + QLatin1String(what));
}

// A memory BIO that OpenSSL writes PEM text into. BIO_get_mem_data only lends a pointer to the
// BIO's own buffer, so bytes() makes a copy that can outlive it.
struct BioWriter {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio{BIO_new(BIO_s_mem()), &BIO_free};
    QByteArray bytes() const {
        char *data = nullptr;
        const long n = BIO_get_mem_data(bio.get(), &data);
        return QByteArray(data, static_cast<int>(n));
    }
};

// The certificate is passed as both issuer and subject, as it signs itself. The "hash" key
// identifier is computed from the subject's public key, so the key must be set before this is
// called.
void add_extension(X509 *cert, int nid, const char *value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value),
                                                                        &X509_EXTENSION_free);
    // X509_add_ext stores a copy, so ext still owns and frees its own; -1 appends at the end.
    if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) fail("extension");
}

void write_private(const QString &path, const QByteArray &data) {
    // NewOnly refuses an existing file, so an old one is removed first. The file is then always
    // created afresh with owner-only permissions instead of keeping those of an earlier file.
    QFile::remove(path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        f.write(data) != data.size())
        throw eklo::core::OSError(QStringLiteral("Cannot write ") + path);
}

} // namespace

CertificateFiles make_self_signed_certificate(const QString &dir, int valid_days) {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> kctx(EVP_PKEY_CTX_new_id(EVP_PKEY_EC, nullptr),
                                                                     &EVP_PKEY_CTX_free);
    EVP_PKEY *raw_key = nullptr;
    // The curve can only be chosen between the init call and the key generation.
    if (!kctx || EVP_PKEY_keygen_init(kctx.get()) != 1 ||
        EVP_PKEY_CTX_set_ec_paramgen_curve_nid(kctx.get(), NID_X9_62_prime256v1) != 1 ||
        EVP_PKEY_keygen(kctx.get(), &raw_key) != 1)
        fail("key");
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(raw_key, &EVP_PKEY_free);

    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), &X509_free);
    // X.509 versions count from zero: 2 means version 3, the one that allows extensions.
    if (!cert || X509_set_version(cert.get(), 2) != 1) fail("certificate");
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Starts an hour in the past, so a clock slightly behind does not see a certificate that is
    // not valid yet.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24L * 3600 * valid_days);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("localhost"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Eklo test"), -1, -1,
                               0);
    // The issuer equals the subject, so a client that trusts this file finds the issuer in the
    // certificate itself.
    X509_set_issuer_name(cert.get(), name);
    add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    add_extension(cert.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    add_extension(cert.get(), NID_subject_key_identifier, "hash");
    // X509_sign returns the signature's length, and 0 on failure.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) fail("signature");

    BioWriter cert_pem;
    BioWriter key_pem;
    if (PEM_write_bio_X509(cert_pem.bio.get(), cert.get()) != 1 ||
        PEM_write_bio_PrivateKey(key_pem.bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        fail("PEM");

    QDir().mkpath(dir);
    CertificateFiles files{QDir(dir).filePath(QStringLiteral("cert.pem")),
                           QDir(dir).filePath(QStringLiteral("key.pem"))};
    write_private(files.cert_path, cert_pem.bytes());
    write_private(files.key_path, key_pem.bytes());
    return files;
}

} // namespace eklo::testing
