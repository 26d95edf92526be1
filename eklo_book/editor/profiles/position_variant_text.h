#pragma once
// Diagram links of base-position and variation pages placed from the PDF geometry: for every frame a
// caption or text anchor found from where the text lines stand around it (a heading above, a move
// or game-record caption below, a section label over a lone large board), the frame's role, and the
// links written into the page text at those anchors; and the numbering of a range's frames into
// tasks and variations.
#include "eklo_book/editor/profiles/caption_ocr.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"

#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace eklo::book::position_variant_text {

// How a book section prints its base positions and variations.
struct PositionOptions {
    bool base_below = false;           // a move caption "Ход ..." under the base board
    bool base_above = false;           // a captioned heading of a base type above it
    bool base_section = false;         // one large uncaptioned board under a section heading
    bool variant_above = false;        // a heading above (or at the upper right of) a variation
    bool variant_captioned = false;    // numbered captions of a diagram type around variations
    bool base_game_record = false;     // "Запись партии" / "Game record" with players or a date below
    bool variant_continuation = false; // unnumbered continuation captions ("Продолжение")
    bool any() const {
        return base_below || base_above || base_section || variant_above || variant_captioned || base_game_record ||
               variant_continuation;
    }
};

// One text line of a page: its box in PDF points (y downwards) and its text, repaired and stripped.
struct PageRow {
    QRectF box;
    QString text;
};

struct PositionPage {
    int number = 0; // 1-based
    QSizeF size;    // points
    QList<PageRow> rows;
};

// The assignment of one frame: the frame record with what was found for it.
struct FrameAnchor {
    QVariantMap frame; // at least `position` and `box`; other fields carried along
    QString profile_type_id;
    QString profile_number;
    QString profile_source; // "geometry" or "text"
    QString title;
    QString anchor;
    bool anchor_before = false; // the link goes on a line of its own before the anchor line
    bool deduplicate_caption = false;
    QString role;
    int position() const { return frame.value(QStringLiteral("position")).toInt(); }
    // The frame record with the fields added.
    QVariantMap to_map() const;
};

// What the page assignments take from outside the geometry.
struct AssignmentSources {
    // The printed captions under the frames without a heading above (caption identity -> positions).
    std::function<editor::diagram_profiles::CaptionMap(const QList<QVariantMap> &frames)> printed_captions;
    // The move caption printed as an image under a frame: "Ход ●", "Ход ○", "Базовая диаграмма" or nothing.
    std::function<std::optional<QString>(const QVariantMap &frame)> raster_move_caption;
};

// Every type of role base with text style D1 and number mode optional, every type of role diagram
// with D2, in the book scope and each chapter scope; validated.
QJsonObject profile_preset(const QJsonObject &profile);

std::pair<QList<FrameAnchor>, QStringList> page_assignments(const PositionPage &page, const QList<QVariantMap> &frames,
                                                            const QJsonObject &scope, const PositionOptions &options,
                                                            const AssignmentSources &sources = {});

struct InsertedReferences {
    QString text;
    int added = 0;
    QStringList issues;
};
InsertedReferences insert_references(const QString &page_text, const QList<FrameAnchor> &assignments,
                                     bool before_heading = true, bool relocate_standalone = false);

// A page-text line as anchors are compared: labels for tokens, no prefix, marks, stone glyphs or
// stone references, the visible text case-folded.
QString normalized_anchor_line(const QString &line);

// The numbering of a range: `records` (each with `page` and `position`) take the role, type,
// number and source of their page's assignment and the task and `n_var` of the range's counting;
// frames with `profile_source` "manual" are left as they are. `assignments` per page; `options`
// per page gives whether variations are counted (captioned or continuation). Returns the issues.
QStringList number_records(QList<QVariantMap> &records, const std::map<int, QList<FrameAnchor>> &assignments,
                           const std::function<PositionOptions(int page)> &options);

// The options stored for a book under "wud_<prefix>_<flag>_<book_id>" (`get` answers a stored
// value or an invalid one); `base_below`, `variant_above` and `base_section` default on for book
// 40 under "position_variants". A material template's `position_options` then override them.
PositionOptions stored_options(const std::function<QVariant(const QString &key)> &get, const QString &prefix,
                               qint64 book_id);
PositionOptions with_template(PositionOptions options, const QVariantMap &position_options);

// The move caption printed as a picture under the frame: the band under the board read as one
// Russian line (page mode 7, 5 s) and its stones counted. Nothing without Tesseract, on a failure
// or for a text that does not begin with "Ход".
std::optional<QString> raster_move_caption(const editor::caption_ocr::CaptionPage &page, const QRectF &frame_box);
// The same decision on a rendered band (4 pixels per point, unbordered) and the text read from it.
QString move_caption_from_band(const QImage &band, const QString &text);

// The page text with base captions printed only as pictures written in as D1 caption lines, the
// links left for later; the text unchanged when there is none.
QString recover_base_caption_text(const PositionPage &page, const QList<QVariantMap> &frames, const QString &page_text,
                                  const QJsonObject &scope, const PositionOptions &options,
                                  const AssignmentSources &sources = {});

struct LinkChoices {
    bool before_heading = true;       // "Caption outside the link"
    bool relocate_standalone = false; // "Preserve assigned styles and links" exists and is off
    bool ensure_all = true;
};
// The page's links: the geometry's assignments (a lone frame without one may take a base caption
// of the text), generated placeholders the captions disprove dropped, the references inserted, and
// with `ensure_all` a link line appended for every frame still unlinked.
InsertedReferences link_page(const PositionPage &page, const QList<QVariantMap> &frames, const QString &page_text,
                             const QJsonObject &scope, const PositionOptions &options,
                             const AssignmentSources &sources = {}, const LinkChoices &choices = {});

// What the numbering of a range reads per page.
struct RangePages {
    std::function<PositionPage(int page)> page;         // the cached page of the text source
    std::function<QJsonObject(int page)> scope;         // the page's effective profile
    std::function<PositionOptions(int page)> options;   // the page's options
    std::function<AssignmentSources(int page)> sources; // caption finder and picture captions
};
// The records of a range (each with `page`) get their roles, tasks and variation numbers in place;
// the pages' assignment issues come first, each as "PDF <page>: <issue>".
QStringList analyze_records(QList<QVariantMap> &records, const RangePages &pages);

} // namespace eklo::book::position_variant_text
