/*
 * Issues and checks download tickets that carry their own data, so a signed one needs no database
 * row. issue() packs the numbers and signs them with HMAC-SHA256; find() verifies the signature
 * before it reads a number, and turns to the account store for anything that is not validly
 * signed. Both need the same key, which load_or_create_link_key keeps in a file across restarts.
 */
#include "apps/eklo_server/core/download_links.h"

#include "apps/eklo_server/core/crypto_util.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QtEndian>

namespace eklo::server {

namespace {

constexpr auto BASE64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
// user id, book id, expiry and 8 random bytes, each 8 bytes; then a SHA-256 signature.
constexpr qsizetype PAYLOAD_BYTES = 32;
constexpr qsizetype SIGNATURE_BYTES = 32;
constexpr qsizetype ENCODED_PART = 43; // base64url of 32 bytes without padding
constexpr qsizetype MIN_KEY_BYTES = 32;
// A key file holds one key of 44 characters; anything much larger is not one.
constexpr qint64 MAX_KEY_FILE_BYTES = 4096;

// A fixed byte order keeps the layout, and so the signature, the same on any machine.
void put_number(QByteArray &out, qint64 value) {
    char bytes[8];
    qToBigEndian(value, bytes);
    out.append(bytes, 8);
}

qint64 number_at(const QByteArray &data, qsizetype offset) { return qFromBigEndian<qint64>(data.constData() + offset); }

std::optional<QByteArray> decoded(QStringView text) {
    const auto result = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                       BASE64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    return *result;
}

} // namespace

// An empty key is replaced by random bytes, so its links hold only for this object's life.
DownloadLinks::DownloadLinks(AccountStore &store, QByteArray key)
    : store_(store), key_(key.isEmpty() ? random_bytes(MIN_KEY_BYTES) : std::move(key)) {}

QByteArray DownloadLinks::signature(const QByteArray &payload) const {
    return QMessageAuthenticationCode::hash(payload, key_, QCryptographicHash::Sha256);
}

QString DownloadLinks::issue(const DownloadTicket &ticket) const {
    QByteArray payload;
    payload.reserve(PAYLOAD_BYTES);
    put_number(payload, ticket.user_id);
    put_number(payload, ticket.book_id);
    put_number(payload, ticket.expires_at);
    // Random bytes make two tickets for the same user, book and expiry differ.
    payload += random_bytes(8);
    return QString::fromLatin1(payload.toBase64(BASE64) + signature(payload).toBase64(BASE64));
}

std::optional<DownloadTicket> DownloadLinks::find(const QString &ticket, qint64 now) const {
    // Two parts of 43 characters make 86; another length goes straight to the store.
    if (ticket.size() == 2 * ENCODED_PART) {
        const auto payload = decoded(QStringView(ticket).left(ENCODED_PART));
        const auto signed_with = decoded(QStringView(ticket).mid(ENCODED_PART));
        if (payload && signed_with && payload->size() == PAYLOAD_BYTES && signed_with->size() == SIGNATURE_BYTES &&
            constant_time_equals(*signed_with, signature(*payload))) {
            const DownloadTicket found{number_at(*payload, 0), number_at(*payload, 8), number_at(*payload, 16)};
            // Expiry equal to now already counts as expired, and a signed ticket is not looked up
            // in the store.
            if (found.expires_at <= now) return std::nullopt;
            return found;
        }
    }
    // A ticket an earlier version stored (its row goes once expired).
    return store_.find_download_ticket(token_digest(ticket), now);
}

QByteArray load_or_create_link_key(const QString &path) {
    // An existing file is never overwritten, as a new key would void links already issued. Mode
    // 0600 limits a new one to its owner.
    if (!QFileInfo::exists(path)) {
        const QByteArray key = random_bytes(MIN_KEY_BYTES).toBase64(BASE64) + '\n';
        try {
            core::commit_temp_file(core::write_temp_beside(path, key, 0600), path);
        } catch (const core::Error &e) {
            throw core::RuntimeError(QStringLiteral("Cannot make the link key file: ") + e.message());
        }
    }
    QByteArray key;
    try {
        // Read back even when just created, so first and later starts use the same trimmed text.
        // That text itself is the key; it is not decoded from base64.
        key = core::read_file_bytes(path, MAX_KEY_FILE_BYTES).trimmed();
    } catch (const core::Error &e) {
        throw core::RuntimeError(QStringLiteral("Cannot read the link key file: ") + e.message());
    }
    if (key.size() < MIN_KEY_BYTES)
        throw core::RuntimeError(
            QStringLiteral("The link key file %1 holds fewer than %2 characters").arg(path).arg(MIN_KEY_BYTES));
    return key;
}

} // namespace eklo::server
