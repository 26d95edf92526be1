/*
 * Finds which books of the signed-in account a bookshelf still lacks, downloads their packages and
 * remembers the imported ones. fetch_library gives the listing, books_to_download filters it
 * against the shelf's record in the configuration, and download_package brings one package to
 * disk. download_package does not touch that record: the caller has to call mark_imported after
 * the import, and until then the book keeps being offered. Failed requests are thrown to the
 * caller as typed errors.
 */
#include "eklo_reader/data/library_sync.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"
#include "eklo_reader/auth/server_auth_client.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/reader_state_dir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QUrl>
#include <algorithm>

namespace eklo::reader {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger("eklo.reader.library");
    return logger;
}

// Hashes from the open file, so a large package is not loaded into memory whole. The result is
// lower-case hex, which the comparison in download_package relies on.
QString file_sha256(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw core::OSError("Cannot read " + path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) throw core::OSError("Cannot read " + path);
    return QString::fromLatin1(hash.result().toHex());
}

// Texts under 8 characters are not replaced: a very short one could match unrelated parts of the
// message, and an empty one would match at every position.
QString without_ticket(QString message, const QString &ticket) {
    if (ticket.size() >= 8) message.replace(ticket, "<ticket>");
    return message;
}

} // namespace

std::optional<QString> _token(const ServerAuthClient *client) {
    if (!client) return std::nullopt;
    return client->token();
}

QList<LibraryBook> fetch_library(const ServerAuthClient &client) {
    const auto token = _token(&client);
    if (!token) throw core::ValueError("Sign in to your Eklo account to load your library.");
    // The token is set on a copy, so the caller's client stays unchanged.
    FlaskAPIClient api = client.api;
    api.token = *token;
    const ApiResponse r = api.get("/api/library", 30.0);
    if (r.status == 401) throw core::PermissionError("Your session has expired. Sign in again to load your library.");
    if (!r.ok()) throw core::ConnectionError(QStringLiteral("HTTP error %1: %2").arg(r.status).arg(r.error_text()));
    QList<LibraryBook> books;
    for (const QJsonValue &v : r.json().value("books").toArray()) {
        const QJsonObject b = v.toObject();
        // Entries whose id is not a JSON number are skipped. A missing "has_package" reads as
        // false, which keeps the book out of books_to_download.
        if (!b.value("book_id").isDouble()) continue;
        books.append(LibraryBook{b.value("book_id").toInt(), b.value("has_package").toBool()});
    }
    return books;
}

// A shelf without a record gives an empty list, so all its books count as not yet imported.
QList<int> imported_books(const ConfigManager &config, const QString &shelf) {
    QList<int> ids;
    const QJsonObject record = config.get(IMPORTED_KEY).toObject();
    for (const QJsonValue &v : record.value(shelf).toArray())
        if (v.isDouble()) ids.append(v.toInt());
    return ids;
}

// With books 5, 3, 5 and 8 listed, 3 already imported and 8 without a package, the result is just
// 5.
QList<int> books_to_download(const ConfigManager &config, const QList<LibraryBook> &books, const QString &shelf) {
    const QList<int> done = imported_books(config, shelf);
    QList<int> out;
    for (const LibraryBook &b : books)
        if (b.has_package && !done.contains(b.book_id) && !out.contains(b.book_id)) out.append(b.book_id);
    return out;
}

void mark_imported(ConfigManager &config, int book_id, const QString &shelf) {
    QList<int> ids = imported_books(config, shelf);
    if (!ids.contains(book_id)) ids.append(book_id);
    std::sort(ids.begin(), ids.end());
    QJsonArray list;
    for (int id : ids) list.append(id);
    // The whole record is read again and only this shelf's list is replaced, so the other shelves
    // keep theirs.
    QJsonObject record = config.get(IMPORTED_KEY).toObject();
    record.insert(shelf, list);
    config.set(IMPORTED_KEY, record);
    config.save();
}

// Works in two steps: the server first answers with a link and possibly a checksum, then the
// package is fetched from that link.
QString download_package(const ServerAuthClient &client, int book_id, const std::atomic<bool> *cancel) {
    FlaskAPIClient api = client.api;
    api.token = _token(&client).value_or(QString());
    const ApiResponse r = api.get(QStringLiteral("/api/reader/books/%1/package").arg(book_id), 30.0);
    if (!r.ok()) throw core::ConnectionError(QStringLiteral("HTTP error %1: %2").arg(r.status).arg(r.error_text()));
    const QJsonObject answer = r.json();
    const QUrl url(answer.value("url").toString());
    if (!url.isValid() || url.scheme().toLower() != "https")
        throw core::RuntimeError(QStringLiteral("Book %1: the package link is not secure").arg(book_id));

    const QString dir = QDir(reader_state_dir()).filePath("downloads");
    QDir().mkpath(dir);
    const QString target = QDir(dir).filePath(QStringLiteral("Eklo_Book_%1.eklo-book").arg(book_id));
    const QString part = target + ".part";
    // The token goes only to the server itself, never to a link on another host.
    const QUrl base(api.base_url);
    // The default port makes a link without a port equal to one with ":443". Scheme, host and port
    // must all agree before the token is sent along.
    const bool same_server = url.host() == base.host() && url.port(443) == base.port(443) &&
                             url.scheme().toLower() == base.scheme().toLower();
    // The link's last part is a download ticket, a credential: failures name the link without it.
    const QString ticket = url.fileName();
    try {
        api.download(url.toString(), part, 30.0, cancel, same_server, PACKAGE_CHUNK_SIZE);
        // Lower-cased to match file_sha256. Without a checksum from the server the comparison is
        // skipped.
        const QString expected = answer.value("sha256").toString().toLower();
        if (!expected.isEmpty() && file_sha256(part) != expected)
            throw core::ConnectionError(QStringLiteral("Book %1: the downloaded package is damaged").arg(book_id));
        // Runs only after the checksum step, so a package that fails it never reaches the final
        // name.
        core::replace_file(part, target);
    } catch (const core::TimeoutError &e) {
        // Each handler removes the partial file and throws the same type again, so the caller can
        // still tell a timeout, a connection failure and a cancellation apart.
        QFile::remove(part);
        throw core::TimeoutError(without_ticket(e.message(), ticket));
    } catch (const core::ConnectionError &e) {
        QFile::remove(part);
        throw core::ConnectionError(without_ticket(e.message(), ticket));
    } catch (const core::CancelledError &e) {
        QFile::remove(part);
        throw core::CancelledError(without_ticket(e.message(), ticket));
    } catch (...) {
        QFile::remove(part);
        // Other errors, such as the OSError of file_sha256, pass on unchanged once the partial
        // file is removed.
        throw;
    }
    log().info(QStringLiteral("Book %1 package downloaded").arg(book_id));
    return target;
}

} // namespace eklo::reader
