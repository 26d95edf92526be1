#pragma once
// The static diagram audit: for every task placement (variant 0) of a page range, the black and
// white stones printed in its frame, read on fixed grid sizes only, against the set-up stones of
// the root of the diagram's stored SGF. It reads the book and writes a report; it changes nothing
// in the database.
#include "eklo_book/editor/recognition/recognition_items.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_recognition/types.h"

#include <opencv2/core.hpp>

#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace eklo::book {

// One task placement of the book with its diagram's stored SGF and name (empty texts when none).
struct StaticAuditSource {
    int page = 0;
    int position = 0;
    qint64 diagram_id = 0;
    std::optional<double> x0, y0, x1, y1;
    QString sgf;
    QString name;
};

// Variant-0 links (an empty variant counts as 0) of pages start..end with their diagram, ordered
// by page, position and link id, on the caller's cursor.
QList<StaticAuditSource> _get_static_sgf_audit_sources(Cursor &cursor, const SlotDbConfig &db_config, qint64 book_id,
                                                       int start_page, int end_page);

// 1-based (column, row) of a 19 x 19 board, rows from the top.
using BoardPoint = std::pair<int, int>;
using BoardPoints = std::set<BoardPoint>;

// The AB and AW stones of the stored SGF's root, read by the suite's SGF reader; "aa:cc"
// rectangles count stone by stone. A text without a game tree gives two empty sets.
std::pair<BoardPoints, BoardPoints> _root_static_stones_from_sgf(const QString &sgf_text);

// The fixed grid sizes to try on a crop, in order: (10, 6), the configured size, the usual
// sizes, then the rest of 9..13 x 5..9 by how well they fit the crop.
QList<QSize> _audit_fixed_grid_candidates(const cv::Mat &image, const QVariantMap &settings);

// "10x6".
QString audit_size_text(const QSize &size);

// The recognisers the audit asks (the recognition package's by default; tests replace them).
struct AuditRecognizers {
    std::function<recognition::GridInfo(const cv::Mat &, const QVariantMap &)> detect_grid;
    // Stones by grid point; `effective` gets the grid the recogniser settled on, when it tells.
    std::function<recognition::PointTexts(const cv::Mat &, const recognition::GridInfo &, const QVariantMap &,
                                          std::optional<recognition::GridInfo> &effective)>
        detect_stones;
    static AuditRecognizers package();
};

struct AuditGridResult {
    std::optional<recognition::GridInfo> grid;
    QVariantMap settings;
    QString strategy; // "fixed 10x6", or "fixed search failed"
    QStringList attempts;
    std::optional<QSize> size;
};
AuditGridResult _detect_audit_grid(const cv::Mat &image, const QVariantMap &base_settings,
                                   const std::set<std::pair<int, int>> &excluded_dimensions,
                                   const AuditRecognizers &recognizers = AuditRecognizers::package());

// The board place of a recognised grid point: the fragment lies at the right or bottom of the
// board as the settings (or the grid's own edges) say, plus the settings' full-board offsets.
BoardPoint audit_board_point(const recognition::GridPoint &point, const QSize &grid_size, const QVariantMap &settings,
                             const recognition::GridEdges &edges);

struct AuditEntry {
    int page = 0;
    int position = 0;
    qint64 diagram_id = 0;
    QString name;
    QString status; // "OK", "MISMATCH", "NO SOURCE POSITION", "MARKUP/GRID ISSUE", "MARKUP/RECOGNITION ISSUE"
    std::optional<double> match_percent;
    QString details;
    bool operator==(const AuditEntry &) const = default;
};

// No match percentage, or one below 100.
bool audit_entry_needs_attention(const AuditEntry &entry);

// One frame checked against the stones expected of it.
AuditEntry audit_static_frame(const cv::Mat &crop, const StaticAuditSource &source, const QVariantMap &settings,
                              const AuditRecognizers &recognizers = AuditRecognizers::package());

// "p12 #3".
QString audit_short_name(int page, int position);

struct StaticAuditProgress {
    std::function<void(int current, const QString &name, int ok, int failed)> update;
    std::function<bool()> cancelled;
};

// The crops that are task placements, each with its source, in extraction order: a crop of a
// stored link goes with the variant-0 link of its diagram on its page (the one at its place in
// the page's list when there are several; of two links at one slot the later counts); a crop
// without a diagram with a source without one at its place. Answer and variation rows (n_var
// above 0) are left out, so they do not shift the later frames of their page.
QList<std::pair<const RecognitionItem *, StaticAuditSource>>
static_audit_frames(const QList<RecognitionItem> &crops, const QList<StaticAuditSource> &sources);

// The frames of static_audit_frames checked in order until the progress says stop.
QList<AuditEntry> run_static_sgf_audit(const QList<RecognitionItem> &crops, const QList<StaticAuditSource> &sources,
                                       const QVariantMap &settings, const StaticAuditProgress &progress = {},
                                       const AuditRecognizers &recognizers = AuditRecognizers::package());

// The report's text (one final line break).
QString static_sgf_audit_report(qint64 book_id, int start_page, int end_page, const QDateTime &created,
                                const QList<AuditEntry> &entries);

// "<folder>/static_sgf_audit_book_<id>_<yyyyMMdd_HHmmss>.txt", with "_2", "_3", ... before ".txt"
// when that name is taken (two audits within one second).
QString static_sgf_audit_report_path(const QString &folder, qint64 book_id, const QDateTime &created);

// The new "to" page after the "from" page changed from last_start to new_start.
int _synced_page_range_end(int last_start, int new_start, int current_end);

} // namespace eklo::book
