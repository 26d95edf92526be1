#pragma once
// Book packages: one book as a ZIP file with "manifest.json", the book's own SQLite database and
// its PDF, each checked by SHA-256, and their merging into a local bookshelf.
#include <QString>
#include <QVariantMap>
#include <optional>

namespace eklo::reader {

inline constexpr const char *PACKAGE_MANIFEST = "manifest.json";
inline constexpr const char *PACKAGE_DATABASE = "book.db";
inline constexpr const char *PACKAGE_PDF = "book.pdf";
inline constexpr const char *PACKAGE_FORMAT = "eklo-book";
inline constexpr int PACKAGE_FORMAT_VERSION = 1;
inline constexpr const char *PACKAGE_SUFFIX = ".eklo-book";
inline constexpr qint64 MAX_PACKAGE_BYTES = qint64(4) << 30;
inline constexpr qint64 MAX_MANIFEST_BYTES = 1 << 20;
// Temporary folders of imports are named "<prefix><pid>-XXXXXX" in the work folder.
inline constexpr const char *IMPORT_FOLDER_PREFIX = "eklo-book-import-";

struct PackageImportOptions {
    // The most bytes the extracted entries may hold together.
    qint64 max_total_bytes = MAX_PACKAGE_BYTES;
    // Where the temporary folder goes; empty: the system's temporary folder.
    QString work_dir;
};

// Writes the package of one book of `source_shelf` to `output` (through a temporary file). The PDF
// is `pdf_path` when given, else the PDF stored with the book, else none. ValueError when the
// book is not in the bookshelf.
void build_book_package(const QString &source_shelf, int book_id, const QString &output,
                        const std::optional<QString> &pdf_path = std::nullopt);

// Merges the package's book into `target_shelf` (created when missing) in one transaction,
// replacing an earlier copy of the same book id, and gives {"book_id", "pages"}. A file that is
// not a valid book package raises ValueError with the reason, and the bookshelf stays as it was.
// The manifest is read first: a package with an entry the manifest does not list is refused
// before anything is extracted, and only listed entries are extracted, each capped at its listed
// size and all together at `max_total_bytes`. Temporary folders that killed imports left behind
// in the work folder are removed.
QVariantMap import_book_package(const QString &package_path, const QString &target_shelf,
                                const PackageImportOptions &options = {});

// Removes import folders in `work_dir` whose process has ended; gives how many.
int remove_stale_import_folders(const QString &work_dir);

} // namespace eklo::reader
