#pragma once
// SGF files attached to a book: each file one book_diagrams row ("merged_sgf", found again by
// its name), each slot it goes to one page_diagram_links row with the slot's box and a variation
// number; the placeholder links of those slots and the book's orphan placeholders removed. A run
// is one transaction ("BEGIN IMMEDIATE" on SQLite) with one commit; any failure rolls it all back.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/slots/book_slots.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace eklo::book {

inline constexpr const char *MERGED_SGF_TYPE = "merged_sgf";

struct SgfImportResult {
    int diagrams_created = 0;
    int diagrams_reused = 0;
    int links_inserted = 0;
    int links_updated = 0;
    int standalone_imported = 0;
    int placeholders_removed = 0;
    int orphan_placeholders_removed = 0;
    int duplicate_links_removed = 0;
    bool cancelled = false;
    QStringList imported;
    QStringList skipped;
    QString report_path;
    QSet<std::pair<qint64, int>> cleaned_slots; // (page_id, position) of this run
};

// One entry of a merge's "links" (or built for a single file); read as whole numbers when imported.
struct SgfLinkRecord {
    QJsonValue page, position, n_var;
    QString source_file;
    QString text; // the record as written, for its skipped line
};

struct SgfImportProgress {
    std::function<void(int done, int imported, int skipped, const std::optional<QString> &note)> update;
    std::function<bool()> cancelled;
    std::function<void()> finish; // the window closes itself 700 ms later
};
using SgfImportProgressFactory = std::function<SgfImportProgress(int total)>;

struct SgfImportRequest {
    std::optional<qint64> book_id;
    std::optional<QString> json_path;
    std::optional<QString> sgf_dir;
    int width = 13;
    int height = 8;
    // Asked with every decoded text before the database is opened; raises when declined.
    std::function<void(const QList<QString> &sgfs)> confirm_board_sizes;
    // Opens the books connection of the run (closed by the run in every case).
    std::function<BooksConnection()> open_connection;
    SgfImportProgressFactory progress_factory;
};

// The core import (without report). Errors before the database: ValueError "No current book is
// selected.", "JSON file does not exist: <path>", "Nothing to import: no JSON merges and no
// standalone SGF files.", a merge links file that is no valid JSON or misses its structure, a
// declined confirmation; then RuntimeError "Import requires the new book schema: book_pages,
// book_diagrams, page_diagram_links." and database errors, all rolled back.
SgfImportResult _import_sgf_links_to_book(const SgfImportRequest &request);

// The row writers, on the caller's cursor and transaction.
struct SgfImportTarget {
    Cursor &cursor;
    const SlotDbConfig &db_config;
    qint64 book_id;
};
void _import_one_sgf_to_book_links(const SgfImportTarget &target, const QString &sgf_path, const QString &sgf_text,
                                   const QList<SgfLinkRecord> &links, int width, int height, SgfImportResult &result);
std::pair<qint64, bool> _import_book_sgf_get_or_create_diagram(const SgfImportTarget &target, const QString &dia_name,
                                                               const QString &sgf_text, int width, int height);
std::optional<qint64> _import_book_sgf_get_page_id(const SgfImportTarget &target, int page_number);
struct SlotBox {
    qint64 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const SlotBox &) const = default;
};
std::optional<SlotBox> _import_book_sgf_find_position_coords(const SgfImportTarget &target, qint64 page_id,
                                                             int position);
int _import_book_sgf_remove_position_placeholders(const SgfImportTarget &target, qint64 page_id, int position);
int _import_book_sgf_remove_orphan_placeholders(const SgfImportTarget &target);
std::pair<bool, int> _import_book_sgf_upsert_link(const SgfImportTarget &target, qint64 page_id, qint64 diagram_id,
                                                  int position, int n_var, const SlotBox &coords);

// "import_sgf_to_book_report_<YYYYMMDD_HHMMSS>.txt" in the anchor's folder; returns its path.
QString _write_book_sgf_import_report(const QString &report_anchor, const SgfImportResult &result,
                                      const std::optional<qint64> &book_id,
                                      const QDateTime &now = QDateTime::currentDateTime());

// The summary boxes of the two import commands.
QString merged_links_import_summary(const SgfImportResult &result);
QString folder_import_summary(const QString &folder, const std::optional<QString> &json_path,
                              const SgfImportResult &result);

} // namespace eklo::book
