#pragma once
// Diagram tokens for the mentions and printed captions of a page text: the first mention of each
// printed diagram or figure number, captions printed next to the boxes, and linking through the
// book's diagram profile. Positions are the page's link positions (1-based, reviewed order).
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"
#include "eklo_book/editor/pdf/pdf_page_dict.h"
#include "eklo_book/editor/profiles/caption_ocr.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace eklo::book::editor::wud_text {

inline const QString DIAGRAM_TITLE_PATTERN = QStringLiteral(
    "(?<!@DIAGRAM)\\b(?<kind>діа(?:грама)?|диа(?:грамма)?|dia(?:gram)?)\\s*\\.?\\s*(?<number>\\d{1,3})\\b");
inline const QString FIGURE_TITLE_PATTERN = QStringLiteral(
    "(?m)^(?<prefix>[ \\t]*(?:#{1,6}[ \\t]+)?)\\*{0,3}(?<kind>фигура|figure|figura)\\s*\\.?\\s*(?<number>\\d{1,3})(?<"
    "suffix>[ \\t]*\\([^\\n)]*\\))?\\*{0,3}[ \\t]*$");
inline const QString PRINTED_CAPTION_LINE_PATTERN = QStringLiteral(
    "^\\s*(?<kind>фигура|figure|figura|діа(?:грама)?|диа(?:грамма)?|dia(?:gram)?)\\s*\\.?\\s*(?<number>\\d{1,3})(?:\\s*"
    "\\([^\\n)]*\\))?\\s*$");

using LabelKey = std::pair<QString, int>; // ("figure" or "diagram", number)
using CaptionPositions = QMap<LabelKey, QList<int>>;

struct GridBox {
    int position = 0;
    QRectF box;
};

LabelKey printed_diagram_label_key(const QString &kind, int number);
bool text_has_diagram_links(const QString &content);
QList<double> cluster_axis_values(QList<double> values, double tolerance = 20.0);
QString join_wrapped_pdf_lines(const QStringList &lines);

// (text, tokens written). `patterns`: the title patterns in order (the diagram-title pattern when
// empty is given as std::nullopt).
std::pair<QString, int> link_first_diagram_title_mentions(const QString &content, int link_count,
                                                          const std::optional<QStringList> &patterns = std::nullopt,
                                                          bool ensure_all = false,
                                                          const CaptionPositions &caption_positions = {});

// Printed caption lines of a page matched to the boxes (grid form, position order).
CaptionPositions diagram_caption_positions(const PdfPageDict &page, const QList<GridBox> &boxes);

// The printed task number of each box (position order), from the task headings above the boxes;
// empty when any box has none.
QList<int> task_diagram_numbers_for_page(const QList<caption_ocr::PageTextLine> &lines, const QList<GridBox> &boxes);

// The page's links in the database.
int page_diagram_link_count(Cursor &cursor, const std::optional<DatabaseConfig> &config, qint64 page_id);
QList<GridBox> diagram_grid_boxes_for_page(Cursor &cursor, const std::optional<DatabaseConfig> &config, qint64 page_id);
// Profile form: link id, rank by (position_on_page, link_id) and box.
QList<caption_ocr::Frame> profile_frames_for_page(Cursor &cursor, const std::optional<DatabaseConfig> &config,
                                                  qint64 page_id);

struct ProfileLinkResult {
    QString text;
    int added = 0;
    QStringList issues;
};
// Links the text through the profile: literal captions of the page (when it can be read), then
// the profile's caption recogniser with the printed captions.
ProfileLinkResult link_profile_diagrams(const QString &text, const QJsonObject &profile, int page_number,
                                        const QList<caption_ocr::Frame> &frames, const caption_ocr::CaptionPage *page,
                                        bool ensure_all, const QString &anchor_text, bool preserve_mentions);

} // namespace eklo::book::editor::wud_text
