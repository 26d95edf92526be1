#pragma once
// The import engine of the chapter-position plans: one SGF file per plan record, then in one
// transaction the links and games re-checked against the preview, a diagram row per record and
// exactly the planned links pointed at it, and the frames' structure levels saved when the plan
// carries them. No diagram row is deleted; a backup of the links before and a report after are
// written beside the SGF files. Temporary copies of those files that a killed run left in the
// output folder (older than a minute) are removed at the next run.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/dgr/planning/import_plan.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <chrono>

#include <functional>

namespace eklo::book::editor::diagram_placement_store {
class PlacementRepository;
}

namespace eklo::book::editor::dgr_sequence_import {

// What the engine uses of the book editor window of the open book.
struct ImportEngineHost {
    qint64 book_id = 0;
    // Asks about boards other than 9, 13 and 19; raises when the user declines.
    std::function<void(const QList<QString> &sgfs)> confirm_board_sizes;
    // The books database of the window; the engine closes what it opens.
    std::function<BooksConnection()> open_connection = [] { return _viewer_open_books_connection(); };
    // The signature of the book's section context as it is now (for plans that carry one).
    std::function<QString()> section_signature;
    // The window's placement store (for plans with placement records).
    diagram_placement_store::PlacementRepository *placements = nullptr;
    std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
};

struct ImportResult {
    int converted = 0;
    int diagrams_updated = 0;
    int links_updated = 0;
    QString report_path;
};

// Applies the plan; every record gets its `output_name`, a plan with placements its saved
// placements and their backup. ValueError or RuntimeError with the message for the user when a
// check fails (nothing written), database errors rolled back.
ImportResult import_plan(const ImportEngineHost &host, ImportPlan &plan, const QString &output_folder);

// "chapter_tree_<source name without extension>_<16 hex digits of the SGF's SHA-256>".
QString record_output_name(const PlanRecord &record);
// yyyyMMdd_HHmmss_<microseconds, six digits>, in local time
QString import_time_stamp(std::chrono::system_clock::time_point time);

} // namespace eklo::book::editor::dgr_sequence_import
