/*
 * Checks password hashing and the token, digest and comparison helpers by their results. One test
 * hashes the same text twice and expects two different strings that both verify, the next gives
 * verify_password text that is no usable hash, and the last covers the helpers. The hashing tests
 * pass a count of 1000, which comes back in the stored prefix.
 */
#include "apps/eklo_server/core/crypto_util.h"
#include "apps/eklo_server/core/password_hash.h"

#include <gtest/gtest.h>

using namespace eklo::server;

TEST(PasswordHash, VerifiesOnlyTheRightPasswordAndSaltsEachHash) {
    const QString a = hash_password(QStringLiteral("correct horse"), 1000);
    const QString b = hash_password(QStringLiteral("correct horse"), 1000);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(QStringLiteral("pbkdf2_sha256$1000$")));
    EXPECT_TRUE(verify_password(QStringLiteral("correct horse"), a));
    EXPECT_TRUE(verify_password(QStringLiteral("correct horse"), b));
    EXPECT_FALSE(verify_password(QStringLiteral("correct horsE"), a));
    EXPECT_FALSE(verify_password(QString(), a));
    EXPECT_FALSE(a.contains(QStringLiteral("horse")));
}

TEST(PasswordHash, NonAsciiPasswordsAndMalformedHashes) {
    const QString h = hash_password(QStringLiteral("пароль-密码"), 1000);
    EXPECT_TRUE(verify_password(QStringLiteral("пароль-密码"), h));
    // Each entry breaks one part: missing fields, another algorithm, a count of 0, x or
    // 99999999999 (too large for 32 bits), or an empty salt. The answer must be a plain false,
    // since an exception would fail the test too.
    for (const char *bad : {"", "plain", "pbkdf2_sha256$1000$abc", "md5$1000$c2FsdA==$aGFzaA==",
                            "pbkdf2_sha256$0$c2FsdA==$aGFzaA==", "pbkdf2_sha256$x$c2FsdA==$aGFzaA==",
                            "pbkdf2_sha256$1000$$aGFzaA==", "pbkdf2_sha256$99999999999$c2FsdA==$aGFzaA=="})
        EXPECT_FALSE(verify_password(QStringLiteral("x"), QLatin1String(bad))) << bad;
}

TEST(CryptoUtil, TokensAreRandomUrlSafeAndDigestsAreStable) {
    const QString t1 = random_token();
    const QString t2 = random_token();
    // 32 bytes in Base64 without padding take 43 characters: 256 bits at 6 bits each, rounded up.
    EXPECT_EQ(t1.size(), 43);
    EXPECT_NE(t1, t2);
    for (const QChar c : t1) EXPECT_TRUE(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'));
    EXPECT_EQ(sha256_hex("abc"), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_TRUE(constant_time_equals("abc", "abc"));
    EXPECT_FALSE(constant_time_equals("abc", "abd"));
    EXPECT_FALSE(constant_time_equals("abc", "abcd"));
}
