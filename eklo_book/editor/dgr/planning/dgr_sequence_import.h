#pragma once
// Which source file a book frame shows: by page and slot in the file name, by strict file order,
// by ordinal within the chapter, by printed caption, or by an alignment of file numbers with the
// frames' caption numbers. A file never moves into another's frame because one is missing; where
// the evidence is not unique the pair stays unmapped and an issue says why. Nothing here writes.
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/dgr/planning/dgr_filename_templates.h"
#include "eklo_book/editor/dgr/workflow/dgr_caption_keys.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <map>
#include <optional>
#include <utility>

namespace eklo::recognition {
class PdfDocument;
}

namespace eklo::book::editor::dgr_sequence_import {

// A manual chapter start: page and position as numbers or numeric texts.
struct ChapterAnchor {
    QVariant page;
    QVariant position;
};
using ChapterAnchors = QMap<int, ChapterAnchor>;

using NumberKey = std::pair<int, qint64>; // chapter, diagram number
struct NumberedMapping {
    std::map<NumberKey, BookTarget> mapping;
    QStringList issues;
};

// File name -> {"page", "position"}: the form of a SourceMapping's entries.
using FileMapping = QVariantMap;

// Frames in frame order: page, then position.
QList<BookTarget> in_frame_order(QList<BookTarget> frames);
// The first number after "диа", "диаграмма", "diagram" or "fig" in a title (any case).
std::optional<qint64> title_caption_number(const QString &title);

FileMapping page_file_mapping(const FileGroups &groups, const QString &template_text, const QList<BookTarget> &frames);

struct UngroupedScope {
    FileGroups groups; // one group
    QList<BookTarget> frames;
};
// ValueError "Chapter boundaries are missing from Contents. Use PDF pages." when none of the
// chosen chapters has a start.
UngroupedScope ungrouped_scope(const FileGroups &groups, const ChapterStarts &starts, const QList<BookTarget> &frames,
                               const std::optional<QSet<int>> &chapters = std::nullopt,
                               const std::optional<std::pair<int, int>> &pages = std::nullopt);

FileMapping sequential_file_mapping(const FileGroups &groups, const ChapterStarts &starts,
                                    const QList<BookTarget> &frames);

NumberedMapping map_targets(const FileGroups &groups, const ChapterStarts &starts, const QList<BookTarget> &frames,
                            bool use_captions = false, bool zero_is_base = true,
                            const std::optional<ChapterAnchors> &anchors = std::nullopt);
NumberedMapping map_ordinal_targets(const FileGroups &groups, const QList<BookTarget> &frames,
                                    const ChapterAnchors &anchors, bool zero_is_base = true);
NumberedMapping map_caption_targets(const ChapterStarts &starts, const QList<BookTarget> &frames);
// A table too large to allocate raises core::RuntimeError.
NumberedMapping align_numbered_targets(const FileGroups &groups, const QList<BookTarget> &frames);

// Captions printed directly under the frames' rectangles give them "printed_number", the line as
// title and "title_source" "pdf_caption"; mentions in running text never count.
void apply_pdf_caption_numbers(const dgr_workflows::PageLines &lines, QList<BookTarget> &frames);
void apply_pdf_caption_numbers(const recognition::PdfDocument &doc, QList<BookTarget> &frames);

} // namespace eklo::book::editor::dgr_sequence_import
