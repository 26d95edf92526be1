#pragma once
// Named DGR files of a lesson brought into the book's slots: the preparation that converts them to
// SGF files named after the slots (one per file, or one tree per task with a merge links file) and
// writes nothing to the database, and the direct import that overwrites the slot's diagram row
// and points the task's and its answers' links at it in one transaction. File names read
// "<prefix>-gl<chapter>-d<number>" (lesson diagram) or "-p<number>" (task), answers "-1", "_2" or
// a letter after the task's name.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/slots/book_slots.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace eklo::book {

struct DgrReference {
    int chapter = 0;
    QString kind; // "d" or "p"
    int number = 0;
    int variant = 0;
    bool operator==(const DgrReference &) const = default;
};

// The reference and variant of a file's stem ("-1", "_2" or a letter "a".."z" as 1..26).
std::optional<DgrReference> _dgr_reference_and_variant(const QString &path);
// "book_<id>_p<page, 3 digits>_<position, 2 digits>[_merged].sgf".
QString _dgr_book_sgf_name(qint64 book_id, int page_number, int position, bool merged = false);

// The reference of a base file's name ("-k" or "_k" cut; a trailing letter is no reference here),
// variant 0.
std::optional<DgrReference> _dgr_reference_from_path(const QString &path);
// The path with a trailing "-k" or "_k" cut from its stem.
QString _dgr_base_path(const QString &path);
// "Glava12", "chapter 12", "Chapter_3": the chapter a folder's name gives.
std::optional<int> _dgr_chapter_from_folder(const QString &path);
// The lesson's folder: the folder itself (its name or one of its files gives the chapter), else
// its first subfolder in natural order whose name gives it. ValueError "Chapter folder
// Glava<chapter> was not found in: <folder>".
QString _dgr_resolve_chapter_folder(const QString &dgr_folder, int chapter);

// A report named to the second: "<stem>.txt", or "<stem>_2.txt" ... when taken.
QString dgr_unique_report_path(const QString &folder, const QString &stem);

struct DgrPrepareRequest {
    std::optional<qint64> book_id;
    std::optional<QString> dgr_folder, output_dir;
    int chapter_number = 1;
    QString mode = QStringLiteral("merged");          // or "separate"
    std::function<BooksConnection()> open_connection; // empty: the active profile's
    QDateTime now;                                    // invalid: the current time
};

struct DgrPrepareResult {
    int separate_count = 0;
    int merged_count = 0;
    QStringList skipped;
    QString json_path; // merged mode only
    QString report_path;
};

// Reads the lesson's slots only; writes the SGF files (each through a temporary file), the merge
// links file (merged mode) and the report. ValueError or RuntimeError with the message for a refusal.
DgrPrepareResult _prepare_dgr_sgf_files(const DgrPrepareRequest &request);

struct DgrImportRequest {
    std::optional<qint64> book_id;
    std::optional<QString> dgr_folder, selected_dgr, output_dir;
    QString scope = QStringLiteral("chapter"); // "one", "page" or "chapter"
    int page_number = 1;
    std::optional<int> chapter_number;
    std::function<BooksConnection()> open_connection;
    QDateTime now;
};

struct DgrImportResult {
    int converted = 0;
    int diagrams_updated = 0;
    int links_updated = 0;
    int placeholders_removed = 0;
    QStringList missing_tasks, skipped, imported;
    QString report_path;
};

// One transaction ("BEGIN IMMEDIATE" on SQLite); any failure after it opened rolls it back whole
// and is passed on. Each slot's link is checked in the transaction as it is written.
DgrImportResult _import_dgr_diagrams_into_book(const DgrImportRequest &request);

} // namespace eklo::book
