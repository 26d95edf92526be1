#pragma once
// A folder of DGR files named after a four-chapter book (positions in chapters 1 and 2, numbered
// tasks with answers and continuations in chapter 3, games with diagrams and figures in chapter 4)
// paired with the book's marked slots: the slots as the contents, page texts and links give them,
// and the plan that pairs each file with its slots, with its errors and warnings. Nothing is
// written. Only the current lower-case tables are read, on SQLite and PostgreSQL.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/dgr/planning/import_plan.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace eklo::book::editor::structured_series {

// The ".dgr" files directly in the folder (any letter case), in natural order.
QStringList _structured_dgr_files(const QString &folder);
// The file name made comparable in natural order: case-folded, each digit run as its value in
// twenty places ("S-p9.dgr" -> "s-p00000000000000000009.dgr").
QString _structured_dgr_natural_key(const QString &path);
// Whether a comes before b by their names' natural keys.
bool natural_name_less(const QString &a, const QString &b);
// The prefix of "<prefix>-pNNN[-...]" stems met most often (the first met at equal counts).
std::optional<QString> series_prefix(const QStringList &files);

// (first page, last page) of chapters 1..4 from the book's level-1 contents entries; ValueError
// "Contents must contain at least four level-1 chapter entries." with fewer than four.
QList<std::pair<int, int>> _structured_dgr_chapter_ranges(Cursor &cursor, const std::optional<DatabaseConfig> &config,
                                                          qint64 book_id);

struct TextTarget {
    int page = 0;
    int position = 0;
    QString title;
    std::optional<qint64> link_id, diagram_id; // of the slot's link with the lowest id
    std::optional<int> task_number, task_variant;
    bool operator==(const TextTarget &) const = default;
};

// The marked slots of the pages as the page texts name them, sorted by page and position.
QList<TextTarget> _structured_dgr_text_targets(Cursor &cursor, const std::optional<DatabaseConfig> &config,
                                               qint64 book_id, int start_page, int end_page);

struct SeriesTarget {
    TextTarget text;
    int n_var = 0;
    bool operator==(const SeriesTarget &) const = default;
};

struct SeriesRecord {
    int chapter = 0;
    QString mode; // "dynamic" (one file, one slot) or "tree" (a task family)
    QString source;
    QStringList family;
    QList<SeriesTarget> targets;
    QString label;
    QList<std::pair<int, int>> continuation_starts; // (variant, first move number), trees only
    std::optional<int> move_number_start;           // chapter 4 figures
    bool operator==(const SeriesRecord &) const = default;
};

struct SeriesPlan {
    QString folder;
    QString scope;
    QList<SeriesRecord> records;
    QStringList errors, warnings;
    int link_count = 0;
    // The form the plan preview shows.
    ImportPlan preview() const;
};

// The chapters a scope plans: "positions" 1 and 2, "tasks" 3, "games" 4, anything else 1..4;
// narrowed by the filter when one is given.
QList<int> series_chapters(const QString &scope, const std::optional<QSet<int>> &chapter_filter);

// ValueError "No DGR files were found in the selected folder.", "Could not detect the series file
// prefix from pNNN DGR names.", "Structured DGR import requires Contents, text pages, diagrams and
// links." and the chapter ranges' refusal; everything else becomes an error or warning line.
SeriesPlan _build_structured_series_dgr_plan(const std::function<BooksConnection()> &open_connection, qint64 book_id,
                                             const QString &folder, const QString &scope,
                                             const std::optional<QSet<int>> &chapter_filter = std::nullopt);

struct SeriesImportRequest {
    qint64 book_id = 0;
    QString output_dir;
    std::function<BooksConnection()> open_connection; // empty: the active profile's
    // The board sizes' question, one "(;SZ[w:h])" per record; raises when the user declines.
    std::function<void(const QList<QString> &sgfs)> confirm_board_sizes;
    QDateTime now; // invalid: the current time
};

struct SeriesImportResult {
    int converted = 0;
    int diagrams_updated = 0;
    int links_updated = 0;
    QString report_path;
};

// ValueError "The mapping plan contains validation errors." for a plan with errors. One
// transaction ("BEGIN IMMEDIATE" on SQLite): every target's link is read again and one that changed
// since the plan refuses the whole import; any failure rolls it back and is passed on. SGF files
// and the report go through temporary files; a report named to the same second gets a suffix.
SeriesImportResult _import_structured_series_dgr_plan(const SeriesPlan &plan, const SeriesImportRequest &request);

} // namespace eklo::book::editor::structured_series
