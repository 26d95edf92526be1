#pragma once
// The account's server library: which books to fetch, fetching their packages, and the record of
// books already imported into each bookshelf ("library.imported_books" of the configuration).
#include <QList>
#include <QString>
#include <atomic>
#include <optional>

namespace eklo::reader {

class ConfigManager;
class ServerAuthClient;

inline constexpr const char *IMPORTED_KEY = "library.imported_books";
// Book packages are streamed to disk this many bytes at a time.
inline constexpr long PACKAGE_CHUNK_SIZE = 65536;

struct LibraryBook {
    int book_id = 0;
    bool has_package = false;
};

// The server client's cached sign-in token, or nothing.
std::optional<QString> _token(const ServerAuthClient *client);

// The account's library listing. Without a token ValueError "Sign in to your Eklo account to load
// your library."; on 401 PermissionError "Your session has expired. Sign in again to load your
// library."; any other failing status ConnectionError with the HTTP error.
QList<LibraryBook> fetch_library(const ServerAuthClient &client);

// Ids, in listing order, of the books with a package not yet imported into `shelf`.
QList<int> books_to_download(const ConfigManager &config, const QList<LibraryBook> &books, const QString &shelf);
// Ids of the books the sync imported into `shelf`, the books of that bookshelf that came from a server.
QList<int> imported_books(const ConfigManager &config, const QString &shelf);
// Records the book as imported into `shelf` (sorted, no repeats) and saves the configuration.
void mark_imported(ConfigManager &config, int book_id, const QString &shelf);

// Downloads the book's package to "downloads/Eklo_Book_<id>.eklo-book" in the state folder and
// gives its path, streamed through "<name>.part" in chunks of PACKAGE_CHUNK_SIZE bytes. The package
// link must use https (else RuntimeError "Book <id>: the package link is not secure"). Nothing is left at the final name unless the
// whole package arrived (and matched the checksum the server gave).
QString download_package(const ServerAuthClient &client, int book_id, const std::atomic<bool> *cancel = nullptr);

} // namespace eklo::reader
