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

// Writes the package of one book of `source_shelf` to `output` (through a temporary file). The PDF
// is `pdf_path` when given, else the PDF stored with the book, else none. ValueError when the
// book is not in the bookshelf.
void build_book_package(const QString &source_shelf, int book_id, const QString &output,
                        const std::optional<QString> &pdf_path = std::nullopt);

// Merges the package's book into `target_shelf` (created when missing) in one transaction,
// replacing an earlier copy of the same book id, and gives {"book_id", "pages"}. A file that is
// not a valid book package raises ValueError with the reason, and the bookshelf stays as it was.
QVariantMap import_book_package(const QString &package_path, const QString &target_shelf);

} // namespace eklo::reader
