#pragma once
// The markup refinement engine: proposals for the stored diagram boxes of a page (tighter bounds
// along the board's grid, the split of a box that holds several boards, boxes for boards without
// one, duplicates of one board, quality warnings), computed without writing anything; then the
// writes of accepted proposals, the deletion of chosen links and the undo of the engine's own
// writes batch by batch. Every write tests that the stored coordinates are still those the
// proposal was made from, in one transaction ("BEGIN IMMEDIATE" on SQLite).
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_recognition/page_diagram_detection.h"
#include "eklo_recognition/pdf_diagram_glyphs.h"
#include "eklo_recognition/pdf_vector_grids.h"

#include <opencv2/core.hpp>

#include <QImage>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace eklo::book {

inline constexpr double REFINEMENT_RENDER_SCALE = 2.0;

using PointBox = std::array<double, 4>; // x0, y0, x1, y1 in points
using WholeBox = std::array<int, 4>;

WholeBox rounded_box(const PointBox &box);
PointBox point_box(const WholeBox &box);
QRectF to_rect(const PointBox &box);
PointBox from_rect(const QRectF &rect);

// (intersection over union, intersection over the smaller area); 0.0 where a denominator is 0.
std::pair<double, double> _markup_box_overlap(const PointBox &first, const PointBox &second);
double overlap_score(const PointBox &first, const PointBox &second);

// The detected boxes a stored box is to be split into, or none.
QList<PointBox> _markup_split_candidates(const PointBox &stored, const QList<PointBox> &candidates,
                                         bool allow_multiple = false);
// Blank strips separate the boards (`gray` the page at `render_scale`, boxes in points).
bool _markup_has_clear_split_gap(const cv::Mat &gray, const QList<PointBox> &candidates, double render_scale);
// The candidate is made of parts of two or more known boxes.
bool _markup_candidate_covered_by_boxes(const PointBox &candidate, const QList<PointBox> &boxes);
// A printed caption line: "Диа."/"Диаграмма"/"Diagram" and a number, "Ход белых/чёрных",
// "Black/White to play/move".
bool is_markup_caption_line(const QString &text);
// (share of the box covered by the words, number of words touching it).
std::pair<double, int> markup_text_coverage(const std::vector<recognition::PageWord> &words, const PointBox &box);

struct StoredRow {
    qint64 link_id = 0;
    int position = 0;
    PointBox stored{};
};

struct PreviewItem {
    QVariant link_id; // the link id, or "split:{page}:{link_id}:{k}" / "missing:{page}:{n}"
    int position = 0;
    std::optional<int> original_position;
    int page = 0;
    std::optional<WholeBox> stored;
    WholeBox proposed{};
    bool changed = false;
    QString kind; // "existing", "duplicate", "split_existing", "split_missing", "missing"
    std::optional<PointBox> vector_board;
    std::optional<qint64> duplicate_of;
    QString split_group;
    std::optional<qint64> split_from;
    // Set by the audit.
    bool grid_verified = false;
    QStringList warnings;

    QVariantMap to_map() const;
    void read_audit(const QVariantMap &map);
};

struct RefinementPreview {
    int page = 0;
    double render_scale = REFINEMENT_RENDER_SCALE;
    QImage image; // RGB
    QList<PreviewItem> items;
    QStringList quality_issues;
};

// What a preview reads of the window: its renderer, stored rows, text layer, vector boards, the
// permissive detector and the measured grid regions of the page.
class RefinementPageSource {
public:
    virtual ~RefinementPageSource() = default;
    virtual cv::Mat render_bgr(int page_number, double scale) = 0;
    virtual QList<StoredRow> stored_rows(int page_number) = 0;
    // The three below give nothing on any failure.
    virtual std::vector<QRectF> caption_lines(int page_number) = 0;
    virtual std::vector<recognition::VectorBoard> vector_boards(int page_number) = 0;
    virtual std::vector<recognition::PageWord> ordinary_words(int page_number) = 0;
    // The detector's (x, y, width, height) pixel boxes in its permissive setting.
    virtual std::vector<QRectF> detect_permissive(int page_number, const cv::Mat &rgb, double scale) = 0;
    // Glyph and vector regions preferred over the image's; nothing when the page has neither.
    virtual std::optional<std::vector<recognition::GridRegion>>
    measured_regions(int page_number, const cv::Mat &grey, const std::vector<recognition::VectorBoard> &boards) = 0;
};

// Boxes in points found by the permissive detector, caption-trimmed unless they are vector boards.
QList<PointBox> detect_missing_markup_boxes(RefinementPageSource &source, int page_number, const cv::Mat &page_bgr,
                                            double render_scale, const std::vector<QRectF> &captions,
                                            const std::vector<recognition::VectorBoard> &boards);

RefinementPreview build_markup_refinement_preview(RefinementPageSource &source, int page_number,
                                                  bool find_missing = false);

// --- Writes and their undo ---

struct UpdatedEntry {
    QVariant link_id;
    int page = 0;
    WholeBox old_box{}, new_box{};
};
struct InsertedEntry {
    qint64 link_id = 0, diagram_id = 0;
    int page = 0;
    WholeBox box{};
};
struct DeletedEntry {
    qint64 page_id = 0, link_id = 0;
    QVariant diagram_id;
    QVariant position, n_var;
    WholeBox box{};
    int page = 0;
    QVariant col_from, col_to, row_from, row_to;
    bool is_arbitrary = false;
};
struct UndoBatch {
    QList<UpdatedEntry> updated;
    QList<InsertedEntry> inserted;
    QList<DeletedEntry> deleted;
    QList<std::pair<qint64, QVariant>> positions_before; // link id, position_on_page as it was (null kept)
    std::optional<qint64> page_id;
    bool page_created = false;
    std::optional<int> page;
};
using MarkupUndoHistory = QList<UndoBatch>; // newest last

struct RefinementStore {
    ConnectionPtr connection;
    SlotDbConfig config;
    qint64 book_id = 0;
};

// Pages 1 ... page_count of the range; with include_unmarked all of them, else those with a stored box.
QList<int> markup_refinement_pages(const RefinementStore &store, int start_page, int end_page, int page_count,
                                   bool include_unmarked = false);
QList<StoredRow> markup_refinement_rows(const RefinementStore &store, int page_number);

// Each returns the count the Part names and appends its batch to `history` after the commit.
// RuntimeError "Diagram link {id} changed after preview; reload the page." and the others.
int apply_markup_refinement(const RefinementStore &store, const QList<PreviewItem> &items, MarkupUndoHistory &history);
int apply_markup_refinement_with_missing(const RefinementStore &store, const QList<PreviewItem> &items,
                                         MarkupUndoHistory &history);
int delete_markup_refinement_items(const RefinementStore &store, const QList<PreviewItem> &items,
                                   MarkupUndoHistory &history);
// (entries undone, page); (0, nothing) for an empty history. The batch stays on any failure.
std::pair<int, std::optional<int>> undo_markup_refinement(const RefinementStore &store, MarkupUndoHistory &history);
// The pages an apply touched (for the page view).
QList<int> pages_of(const QList<PreviewItem> &items);

} // namespace eklo::book
