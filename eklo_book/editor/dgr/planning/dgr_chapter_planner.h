#pragma once
// The structured chapter planner: chapter-numbered or file-ordered DGR and SGF files of a folder
// grouped into SGF trees of related positions per chapter, each file given the frame that shows
// it by an explicit mapping or the automatic one. Nothing here writes.
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/dgr/planning/dgr_filename_templates.h"
#include "eklo_book/editor/dgr/planning/import_plan.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <utility>

namespace eklo::recognition {
class PdfDocument;
}

namespace eklo::book::editor::dgr_sequence_import {

// What the planner uses of the book editor window of the open book.
struct PlannerHost {
    // The book's chapter starts and frames (section level 0: the profile's).
    std::function<LoadedTargets(int section_level, bool read_pdf_captions)> load_targets;
    // The open PDF under the MuPDF backend, for printed captions; none otherwise.
    const recognition::PdfDocument *pdf = nullptr;
};

struct PlanRequest {
    QString folder;
    QString template_text = DEFAULT_TEMPLATE;
    QString chapters;
    QString mapping_path;
    std::optional<std::pair<int, int>> pages;
    bool use_captions = false;
    bool zero_is_base = true;
    std::optional<QVariantMap> mapping_data;
    bool preserve_sequence = false;
    qint64 base_number = 0;
    std::optional<QMap<QString, QString>> import_types;
    std::optional<int> section_level;
    std::optional<QMap<QString, QString>> tree_groups;
    bool infer_unnumbered = false;
    std::optional<LoadedTargets> book_targets;
};

// "1-3, 7" -> {1, 2, 3, 7}; empty text: nothing (all chapters). ValueError "Chapters: use 1-3, 7",
// "Invalid chapter range" (also past chapter 99,999), and for items that are no whole numbers.
QList<int> parse_chapter_selection(const QString &text);

ImportPlan build_plan(const PlannerHost &host, const PlanRequest &request);

} // namespace eklo::book::editor::dgr_sequence_import
