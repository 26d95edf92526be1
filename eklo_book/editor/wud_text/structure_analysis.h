#pragma once
// Analyze of the structure review: the frames' diagram profiles read from the page texts and the
// printed PDF pages, tasks and answers found under printed task headings, the numbering of base
// positions and their variations, and the relations of answers to their tasks. Only the review's
// records change; problems come back as status lines.
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/pdf/pdf_page_dict.h"
#include "eklo_book/editor/profiles/caption_ocr.h"
#include "eklo_book/editor/wud_text/structure_review.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace eklo::book::editor::structure_review {

// What Analyze reads besides the review.
struct AnalysisSources {
    // The book's diagram profile adjusted to the range (with the solution words when answers are
    // linked by number).
    QJsonObject profile;
    QMap<int, QString> page_texts;
    // The printed page of a page number (its text lines for the captions), and its text structure;
    // nothing without a PDF or beyond its end.
    std::function<const caption_ocr::CaptionPage *(int page)> caption_page;
    std::function<std::optional<PdfPageDict>(int page)> pdf_page;
    // Tasks in a row: descriptive diagrams among the tasks are no tasks.
    bool descriptive_diagrams = false;
    // The records answers may find their tasks among (the book's saved ones, tasks named in the saved
    // texts before the range).
    QList<BookTarget> previous;
    // Positions mode with a layout option on: the geometric position and variation assignment; its
    // issues become status lines. Empty: the heading pairing is used.
    std::function<QStringList(QList<RelationRecord> &records)> position_assignment;
};

// The records as the analyses of the text structure pass them around, and back; fields those
// analyses add besides the record's own (such as "heading_task") stay in `extra`.
QList<BookTarget> analysis_targets(const QList<RelationRecord> &records);
QList<RelationRecord> analysed_records(const QList<BookTarget> &targets);

// Positions and game modes: frames in order of (page, position) become bases and variations. A frame
// structured by hand sets the running task and variation; otherwise a base starts the next task and
// a typed frame after the first base takes the next variation (role "diagram"); other frames stay.
// `role_of(type_id, page)` gives a type's role.
void number_positions(QList<RelationRecord> &records, Mode mode,
                      const std::function<std::optional<QString>(const QString &type_id, int page)> &role_of);

// Analyze over the review's records; returns the warnings and issues, or "Analyze: assigned
// profiles to {typed} of {count} frames." when there are none.
QStringList analyze(Review &review, const AnalysisSources &sources);

// How the insert links the frames into the page texts (the generator's options).
struct LinkOptions {
    bool diagram_links = true; // without it the texts are written as they are
    bool uncaptioned = false;  // every frame linked at its own heading
    bool caption_outside = false;
    bool before_links = true; // printed captions linked before the first mention
    int title_limit = 40;
    // The page template's heading and variant styles; empty: "H2" for a mixed page's task headings,
    // "H4" and "D2" under printed task headings.
    std::function<QString(int page)> heading_style;
    std::function<QString(int page)> variant_style;
    // A mixed page's task board option: its turn caption printed below it.
    std::function<bool(int page)> base_below;
    // Positions mode: the page's frames linked from the page geometry when a layout option is on
    // for it (the text and its placement issues); nothing for a page without one.
    struct PositionLinks {
        QString text;
        QStringList issues;
    };
    std::function<std::optional<PositionLinks>(int page, const QString &text, const QList<BookTarget> &frames)>
        position_links;
};
struct LinkedBlocks {
    QList<std::pair<int, QString>> blocks;
    QStringList unplaced; // "<page>: <positions>"
    QStringList issues;   // "PDF <page>: <issue>"
};
// Each page's text with its frames linked, pages ascending: at their own headings (mixed pages,
// uncaptioned diagrams), under printed task headings (answers by PDF headings), at their printed
// captions (answers in a row; positions and game pages whose headings do not name every frame),
// and the frames left over by the text printed in their grid cell, else at the end of the page.
LinkedBlocks link_blocks(const Review &review, const QList<std::pair<int, QString>> &blocks,
                         const AnalysisSources &sources, const LinkOptions &options);

// The parent links of tasks in a row, or with link by number, before a save: the relation
// assignment among `previous` (Review::parent_links); other reviews use each task's origin.
void assign_parent_relations(QList<RelationRecord> &records, const QList<BookTarget> &previous);

} // namespace eklo::book::editor::structure_review
