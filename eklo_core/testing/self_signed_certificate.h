#pragma once
// A throwaway self-signed certificate for tests that need HTTPS: an EC P-256 key and a certificate
// for "localhost" and 127.0.0.1 (also usable as its own CA file by a verifying client).
#include <QString>

namespace eklo::testing {

struct CertificateFiles {
    QString cert_path;
    QString key_path;
};

// Writes "cert.pem" and "key.pem" (owner-only) into dir; RuntimeError when OpenSSL fails.
CertificateFiles make_self_signed_certificate(const QString &dir, int valid_days = 2);

} // namespace eklo::testing
