/*
 * Audits the stored SGF of book diagrams by recognising each cropped image again and comparing its
 * stones with the AB/AW stones of the SGF's root node. The database query supplies one source per
 * diagram link, which is paired with the crop of the same slot. For each pair, grid sizes are
 * tried in order of preference, and each grid found is turned into stones, placed on the 19 × 19
 * board and scored against the source. The candidate with the fewest differences decides the
 * entry's status. The settings that found a grid travel with it, because stone detection and
 * placement must use the same ones. The report is built as text from the entries, and nothing here
 * writes to the database.
 */
#include "eklo_book/editor/recognition/static_sgf_audit.h"

#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_recognition/grid_detection.h"
#include "eklo_recognition/stone_recognition.h"
#include "eklo_shared/sgf/sgf_points.h"
#include "eklo_shared/sgf/sgf_read_core.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <map>

namespace eklo::book {

using recognition::GridInfo;
using recognition::GridPoint;
using recognition::PointTexts;

namespace {

QString pair_text(int a, int b) { return QStringLiteral("(%1, %2)").arg(a).arg(b); }
QString percent_text(double v) { return QString::number(v, 'f', 1); }

// A whole number of the settings: nothing when absent, `fallback` when empty or zero, and a
// ValueError-free "not a number" as -1.
int setting_int(const QVariantMap &settings, const QString &key, int fallback, bool &not_a_number) {
    // Text that is no finite number sets `not_a_number` and still returns `fallback`. The flag is
    // never cleared here, so a caller can pass one flag through several calls and test it once at
    // the end.
    const QVariant v = settings.value(key);
    if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty())) return fallback;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) {
        not_a_number = true;
        return fallback;
    }
    // The value is cut to a whole number before the zero test: "12.7" gives 12, while "0.5"
    // becomes 0 and so gives `fallback`.
    return int(d) == 0 ? fallback : int(d);
}

// Only whole numbers count as an offset: "3" and "3.0" give 3, while "2.5", empty text or a
// missing key give 0, which leaves the placement unshifted.
int offset_of(const QVariantMap &settings, const char *key) {
    const QVariant v = settings.value(QString::fromLatin1(key));
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(d) && d == std::floor(d) ? int(d) : 0;
}

// An axis is named only when exactly one of its two edges was found. Top and left alone give "top
// left"; with both left and right found, or neither, the horizontal part stays out, and the text
// may end up empty.
QString board_part_of(const recognition::GridEdges &edges) {
    QStringList parts;
    if (edges.top != edges.bottom) parts << (edges.top ? QStringLiteral("top") : QStringLiteral("bottom"));
    if (edges.left != edges.right) parts << (edges.left ? QStringLiteral("left") : QStringLiteral("right"));
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Reads one source per diagram link of the page range, in page and slot order, leaving out links
// of a variant other than 0. The left join keeps links whose diagram row does not exist; their SGF
// comes back empty and the audit later reports them as having no source position.
QList<StaticAuditSource> _get_static_sgf_audit_sources(Cursor &cursor, const SlotDbConfig &db_config, qint64 book_id,
                                                       int start_page, int end_page) {
    const QString p = _dgr_placeholder(db_config);
    // Table names are put into the text because a bound parameter cannot carry them. The
    // placeholder fills three places, so the values passed to `execute` must stay in the order
    // book, first page, last page.
    const QString sql =
        QStringLiteral("SELECT bp.page_number, l.position_on_page, l.diagram_id, l.x0, l.y0, l.x1, l.y1, d.sgf, "
                       "d.dia_name FROM %1 bp JOIN %2 l ON l.page_id = bp.page_id LEFT JOIN %3 d ON d.diagram_id = "
                       "l.diagram_id WHERE bp.book_id = %4 AND bp.page_number BETWEEN %4 AND %4 AND COALESCE(l.n_var, "
                       "0) = 0 ORDER BY bp.page_number, l.position_on_page, l.link_id")
            .arg(_dgr_table_name(db_config, QStringLiteral("book_pages")),
                 _dgr_table_name(db_config, QStringLiteral("page_diagram_links")),
                 _dgr_table_name(db_config, QStringLiteral("book_diagrams")), p);
    QList<StaticAuditSource> sources;
    for (const Row &r : cursor.execute(sql, {book_id, start_page, end_page}).fetchall()) {
        StaticAuditSource s;
        s.page = r[0].toInt();
        s.position = r[1].toInt();
        // A NULL diagram id reads as 0, the same value `static_audit_frames` uses for a crop
        // without an id, so the two can still meet on the same slot.
        s.diagram_id = r[2].toLongLong();
        // Keeps a NULL coordinate apart from a real 0.
        const auto coordinate = [](const QVariant &v) -> std::optional<double> {
            if (v.isNull()) return std::nullopt;
            return v.toDouble();
        };
        s.x0 = coordinate(r[3]);
        s.y0 = coordinate(r[4]);
        s.x1 = coordinate(r[5]);
        s.y1 = coordinate(r[6]);
        s.sgf = r[7].isNull() ? QString() : r[7].toString();
        s.name = r[8].isNull() ? QString() : r[8].toString();
        sources << s;
    }
    return sources;
}

// Returns the black stones first and the white ones second. Only the root node counts: stones set
// up or played in later nodes are left out. Text without a ";" holds no node, so it gives two
// empty sets without being parsed.
std::pair<BoardPoints, BoardPoints> _root_static_stones_from_sgf(const QString &sgf_text) {
    std::pair<BoardPoints, BoardPoints> out;
    if (!sgf_text.contains(QLatin1Char(';'))) return out;
    const auto trees = shared::read_sgf_trees(sgf_text, {}, 1);
    if (trees.empty()) return out;
    const shared::SGFNode &root = *trees.front();
    for (const auto &[name, stones] : {std::pair{u"AB", &out.first}, std::pair{u"AW", &out.second}}) {
        const QStringList *values = root.get_property(QStringView(name));
        if (!values) continue;
        // Points from the SGF count from 0 and board points from 1, so both axes move by one: (3,
        // 3) becomes (4, 4). `audit_board_point` also counts from 1, and the sets can only be
        // compared while the two agree.
        for (const QPoint &p : shared::sgf::expand_points(*values, 19, 19)) stones->insert({p.x() + 1, p.y() + 1});
    }
    return out;
}

QString audit_size_text(const QSize &size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }

// Lists the sizes to try, best first and without repeats: a hand-ordered list with the configured
// size in second place, then the remaining sizes from 9 to 13 wide and 5 to 9 high, ordered by how
// well they suit the crop's shape.
QList<QSize> _audit_fixed_grid_candidates(const cv::Mat &image, const QVariantMap &settings) {
    bool not_a_number = false;
    // The region key wins as soon as it is present, even when its value is empty. In that case the
    // fallback of 10 applies and `board_width` is not looked at; the height works the same way
    // with 7.
    const QString width_key = settings.contains(QStringLiteral("region_width")) ? QStringLiteral("region_width")
                                                                                : QStringLiteral("board_width");
    const QString height_key = settings.contains(QStringLiteral("region_height")) ? QStringLiteral("region_height")
                                                                                  : QStringLiteral("board_height");
    QSize configured(setting_int(settings, width_key, 10, not_a_number),
                     setting_int(settings, height_key, 7, not_a_number));
    // One unreadable value discards both, so a readable width is never combined with a made-up
    // height.
    if (not_a_number) configured = QSize(10, 7);

    QList<QSize> sizes;
    // The first occurrence keeps its place, so a configured 9 × 6 is tried second and its later
    // entry in the list is skipped.
    const auto add = [&sizes](const QSize &s) {
        if (!sizes.contains(s)) sizes << s;
    };
    for (const QSize &s : {QSize(10, 6), configured, QSize(10, 7), QSize(10, 8), QSize(9, 5), QSize(9, 6), QSize(9, 7),
                           QSize(9, 8), QSize(11, 6), QSize(11, 7), QSize(11, 8), QSize(12, 6), QSize(12, 7),
                           QSize(12, 8), QSize(13, 7), QSize(13, 8)})
        add(s);

    const double crop_w = image.cols, crop_h = image.rows;
    const double crop_ratio = crop_w / std::max(1.0, crop_h);
    const bool fixed_diameter = settings.value(QStringLiteral("stone_diameter_mode")).toString() ==
                                QLatin1String("fixed");
    const double diameter = 2 * settings.value(QStringLiteral("stone_diameter_px")).toDouble();
    std::vector<std::pair<double, QSize>> rest;
    for (int w = 9; w <= 13; ++w)
        for (int h = 5; h <= 9; ++h) {
            const QSize s(w, h);
            if (sizes.contains(s)) continue;
            // Compares spaces between lines, not lines, with the crop's shape. For a 900 × 600
            // crop (ratio 1.5), 13 × 9 gives 12 / 8 = 1.5 and scores 0, while 13 × 5 gives 12 / 4
            // = 3 and scores ln 2, about 0.69. The logarithm rates twice too wide and twice too
            // tall alike, and the floor of 0.01 keeps it finite.
            double score = std::abs(std::log(std::max(0.01, (double(w - 1) / std::max(1, h - 1)) / crop_ratio)));
            if (fixed_diameter && diameter > 0) {
                // Average line spacing that this size would mean: 13 × 9 on a 900 × 600 crop gives
                // 75 both ways. The weight of 0.2 lets the diameter refine the order while the
                // shape still counts most.
                const double cell = (crop_w / std::max(1, w - 1) + crop_h / std::max(1, h - 1)) / 2;
                score += 0.2 * std::abs(std::log(std::max(0.01, cell / diameter)));
            }
            rest.emplace_back(score, s);
        }
    // Equal scores fall back to width and then height, so the same crop and settings give the same
    // order on each run.
    std::stable_sort(rest.begin(), rest.end(), [](const auto &a, const auto &b) {
        if (a.first != b.first) return a.first < b.first;
        if (a.second.width() != b.second.width()) return a.second.width() < b.second.width();
        return a.second.height() < b.second.height();
    });
    for (const auto &r : rest) sizes << r.second;
    return sizes;
}

// Binds the audit to the recognition package. The audit reaches the recognisers only through these
// two functions, so a caller can pass others in their place.
AuditRecognizers AuditRecognizers::package() {
    AuditRecognizers r;
    r.detect_grid = [](const cv::Mat &image, const QVariantMap &settings) {
        return recognition::GridDetector(19, settings).detect_grid(image);
    };
    r.detect_stones = [](const cv::Mat &image, const GridInfo &grid, const QVariantMap &settings,
                         std::optional<GridInfo> &effective) {
        recognition::StoneRecognizer recognizer(settings);
        PointTexts stones = recognizer.detect_stones(image, grid);
        // Must be read after `detect_stones` and from the same recogniser object, since it is the
        // grid left by that last run.
        effective = recognizer.last_effective_grid_info;
        return stones;
    };
    return r;
}

// Returns the first candidate size for which the detector finds a complete grid of exactly that
// size. Sizes that fail leave a line in `attempts` with the reason. The caller gets further grids
// by calling again with the sizes already found in `excluded_dimensions`.
AuditGridResult _detect_audit_grid(const cv::Mat &image, const QVariantMap &base_settings,
                                   const std::set<std::pair<int, int>> &excluded_dimensions,
                                   const AuditRecognizers &recognizers) {
    AuditGridResult result;
    QString board_type = base_settings.value(QStringLiteral("board_type"), QStringLiteral("corner")).toString();
    // A board type other than these three is treated as a corner. The result goes into the
    // settings handed back, where `audit_board_point` reads it.
    if (board_type != QLatin1String("side") && board_type != QLatin1String("corner") &&
        board_type != QLatin1String("internal"))
        board_type = QStringLiteral("corner");
    for (const QSize &size : _audit_fixed_grid_candidates(image, base_settings)) {
        if (excluded_dimensions.count({size.width(), size.height()})) continue;
        const QString text = audit_size_text(size);
        QVariantMap settings = base_settings;
        settings[QStringLiteral("board_type")] = board_type;
        settings[QStringLiteral("board_size")] = QStringLiteral("arbitrary");
        // Region and board keys get the same value, so a recogniser sees one size whichever pair
        // it reads. `base_settings` stays unchanged for the next candidate.
        settings[QStringLiteral("board_width")] = settings[QStringLiteral("region_width")] = size.width();
        settings[QStringLiteral("board_height")] = settings[QStringLiteral("region_height")] = size.height();
        settings[QStringLiteral("expected_grid_size")] = text;
        GridInfo grid;
        try {
            grid = recognizers.detect_grid(image, settings);
        } catch (const std::exception &e) {
            result.attempts << text + QStringLiteral(": ") + core::error_text(e);
            continue;
        }
        const qsizetype points = grid.empty() ? 0 : qsizetype(grid.intersections().size());
        if (points == 0) {
            result.attempts << text + QStringLiteral(": no grid");
        } else if (grid.grid_size != size) {
            // A grid of another size is refused even if it is complete, because this try stands
            // for one fixed size. That other size gets its own turn if it is among the candidates.
            result.attempts << text + QStringLiteral(": got ") + pair_text(grid.columns(), grid.rows());
        } else if (points != qsizetype(size.width()) * size.height()) {
            result.attempts << text + QStringLiteral(": rejected, %1 intersections (expected %2)")
                                          .arg(points)
                                          .arg(size.width() * size.height());
        } else {
            result.grid = grid;
            result.settings = settings;
            result.strategy = QStringLiteral("fixed ") + text;
            result.size = size;
            return result;
        }
    }
    // `grid` stays empty here, which tells the caller that no size is left to try.
    result.strategy = QStringLiteral("fixed search failed");
    return result;
}

// Moves a point of the recognised fragment to the full board. A 10 × 7 fragment at the bottom
// right shifts by 19 - 10 = 9 and 19 - 7 = 12, so (1, 1) lands on (10, 13) and (10, 7) on (19,
// 19).
BoardPoint audit_board_point(const GridPoint &point, const QSize &grid_size, const QVariantMap &settings,
                             const recognition::GridEdges &edges) {
    const int w = grid_size.width(), h = grid_size.height();
    const QString type = settings.value(QStringLiteral("board_type")).toString();
    // The edges found give the place, unless the settings name a position for the board type in
    // use. A place with neither "right" nor "bottom" in it puts the fragment at the top left
    // before offsets.
    QString place = board_part_of(edges);
    if (type == QLatin1String("corner") && !settings.value(QStringLiteral("corner_position")).toString().isEmpty())
        place = settings.value(QStringLiteral("corner_position")).toString();
    else if (type == QLatin1String("side") && !settings.value(QStringLiteral("side_position")).toString().isEmpty())
        place = settings.value(QStringLiteral("side_position")).toString();
    place = place.toLower();
    int x_shift = place.contains(QLatin1String("right")) ? 19 - w : 0;
    int y_shift = place.contains(QLatin1String("bottom")) ? 19 - h : 0;
    // Offsets come on top of the shift, and the sum is held so that the fragment stays on the
    // board: a 10 wide fragment on the right, already shifted by 9, cannot move further right. The
    // inner `max` keeps the range valid for grids wider than 19.
    x_shift = std::clamp(x_shift + offset_of(settings, "full_board_offset_x"), 0, std::max(0, 19 - w));
    y_shift = std::clamp(y_shift + offset_of(settings, "full_board_offset_y"), 0, std::max(0, 19 - h));
    // A point outside the grid is pulled to its nearest border line first, so column 0 counts as
    // column 1.
    return {std::clamp(point.x, 1, w) + x_shift, std::clamp(point.y, 1, h) + y_shift};
}

// An entry without a percentage was never compared, so it always needs attention.
bool audit_entry_needs_attention(const AuditEntry &entry) {
    return !entry.match_percent || *entry.match_percent < 100.0;
}

QString audit_short_name(int page, int position) { return QStringLiteral("p%1 #%2").arg(page).arg(position); }

namespace {

// One recognised grid size with its stones on the full board and its differences from the source.
struct Candidate {
    QString strategy;
    QSize size;
    BoardPoints black, white;
    // Missing stones are in the source but not recognised, extra ones the reverse, and wrong ones
    // were recognised in the other colour. The suffix is the source's colour for missing and
    // wrong, the recognised colour for extra.
    int missing_b = 0, missing_w = 0, extra_b = 0, extra_w = 0, wrong_b = 0, wrong_w = 0;
    double match = 100.0;
    int penalty = 0;
};

// Size of the overlap of the two sets.
int count_in(const BoardPoints &a, const BoardPoints &b) {
    int n = 0;
    for (const BoardPoint &p : a) n += b.count(p) ? 1 : 0;
    return n;
}

} // namespace

// Tries one grid size after another until the stones fit exactly or no grid is left, then reports
// the best fit. A standard exception from parsing or recognition becomes the entry's status
// instead of leaving this function, so one bad diagram does not stop the run.
AuditEntry audit_static_frame(const cv::Mat &crop, const StaticAuditSource &source, const QVariantMap &settings,
                              const AuditRecognizers &recognizers) {
    AuditEntry entry;
    entry.page = source.page;
    entry.position = source.position;
    entry.diagram_id = source.diagram_id;
    entry.name = source.name.isEmpty() ? audit_short_name(source.page, source.position) : source.name;
    try {
        const auto [black, white] = _root_static_stones_from_sgf(source.sgf);
        // Also guards the percentage below, which divides by the number of source stones.
        if (black.empty() && white.empty()) {
            entry.status = QStringLiteral("NO SOURCE POSITION");
            entry.details = QStringLiteral("root SGF has no AB/AW");
            return entry;
        }
        std::set<std::pair<int, int>> excluded;
        QStringList attempts;
        std::optional<Candidate> best;
        // There are at most 26 candidates: 25 sizes from 9 to 13 by 5 to 9, plus a configured size
        // outside that range. Each round excludes the size it found, so 30 rounds are enough to go
        // through them all.
        for (int attempt = 0; attempt < 30; ++attempt) {
            const AuditGridResult found = _detect_audit_grid(crop, settings, excluded, recognizers);
            attempts << found.attempts;
            if (!found.grid) break;
            // Excludes the size that was searched for, not the effective one below, which may
            // differ. Without this the next round would find the same grid again.
            excluded.insert({found.size->width(), found.size->height()});
            std::optional<GridInfo> effective;
            const PointTexts stones = recognizers.detect_stones(crop, *found.grid, found.settings, effective);
            // The stone recogniser may have worked on a grid of its own. Its points then belong to
            // that grid, so size and edges must come from it too.
            const GridInfo grid = effective && !effective->empty() ? *effective : *found.grid;
            const QSize size = grid.grid_size.isEmpty() ? *found.size : grid.grid_size;
            Candidate c;
            c.strategy = found.strategy;
            c.size = size;
            QStringList clipped;
            for (const auto &[point, text] : stones) {
                const bool is_black = text.contains(QLatin1String("Black"));
                // Text that names neither colour is no stone for the audit; text naming both
                // counts as black.
                if (!is_black && !text.contains(QLatin1String("White"))) continue;
                if (point.x < 1 || point.x > size.width() || point.y < 1 || point.y > size.height())
                    clipped << pair_text(point.x, point.y);
                const BoardPoint at = audit_board_point(point, size, found.settings, grid.edges);
                (is_black ? c.black : c.white).insert(at);
            }
            if (!clipped.isEmpty())
                attempts << audit_size_text(size) + QStringLiteral(": clipped padded-border stones [") +
                                clipped.mid(0, 3).join(QStringLiteral(", ")) + QStringLiteral("]");
            const int matched = count_in(black, c.black) + count_in(white, c.white);
            c.missing_b = int(black.size()) - count_in(black, c.black);
            c.missing_w = int(white.size()) - count_in(white, c.white);
            c.extra_b = int(c.black.size()) - count_in(c.black, black);
            c.extra_w = int(c.white.size()) - count_in(c.white, white);
            // A stone of the wrong colour is already counted as missing in one colour and extra in
            // the other, so the penalty does not add it again. With source black at A and B, and A
            // read black but B white, there is one missing, one extra and one wrong: penalty 2,
            // match 50 %.
            c.wrong_b = count_in(black, c.white);
            c.wrong_w = count_in(white, c.black);
            c.match = 100.0 * matched / double(black.size() + white.size());
            c.penalty = c.missing_b + c.missing_w + c.extra_b + c.extra_w;
            // The strict comparison keeps the earlier candidate on a tie, so the order of
            // preference of the sizes decides.
            if (!best || c.penalty < best->penalty) best = c;
            if (c.penalty == 0) break;
        }
        if (!best) {
            entry.status = QStringLiteral("MARKUP/GRID ISSUE");
            // Only the last six attempts go into the text, to keep it short.
            entry.details = QStringLiteral("no valid fixed grid (") +
                            attempts.mid(std::max<qsizetype>(0, attempts.size() - 6)).join(QStringLiteral("; ")) +
                            QStringLiteral(")");
            return entry;
        }
        entry.match_percent = best->match;
        const QString grid = pair_text(best->size.width(), best->size.height());
        if (best->penalty == 0) {
            entry.status = QStringLiteral("OK");
            entry.details = QStringLiteral("%1; grid=%2, match=%3%; B=%4, W=%5")
                                .arg(best->strategy, grid, percent_text(best->match))
                                .arg(best->black.size())
                                .arg(best->white.size());
        } else {
            entry.status = QStringLiteral("MISMATCH");
            entry.details = QStringLiteral("best %1; grid=%2; match=%3%; missing B/W=%4/%5, extra B/W=%6/%7, "
                                           "wrong-color B/W=%8/%9")
                                .arg(best->strategy, grid, percent_text(best->match))
                                .arg(best->missing_b)
                                .arg(best->missing_w)
                                .arg(best->extra_b)
                                .arg(best->extra_w)
                                .arg(best->wrong_b)
                                .arg(best->wrong_w);
        }
    } catch (const std::exception &e) {
        entry.status = QStringLiteral("MARKUP/RECOGNITION ISSUE");
        // Clears the percentage, so that the entry counts as not compared and gets attention.
        entry.match_percent.reset();
        entry.details = core::error_text(e);
    }
    return entry;
}

// Pairs each crop with its source and leaves out crops that have none. The result points into
// `crops`, which must outlive it unchanged, while the sources are copied.
QList<std::pair<const RecognitionItem *, StaticAuditSource>>
static_audit_frames(const QList<RecognitionItem> &crops, const QList<StaticAuditSource> &sources) {
    QList<std::pair<const RecognitionItem *, StaticAuditSource>> frames;
    for (const RecognitionItem &item : crops) {
        // No variant number means variant 0, as in the query for the sources.
        if (item.n_var && *item.n_var != 0) continue;
        const qint64 diagram = item.dia_id.value_or(0);
        const StaticAuditSource *at_slot = nullptr, *of_diagram = nullptr;
        for (const StaticAuditSource &s : sources) {
            // Page and diagram must agree in any case. A source in the crop's own slot is
            // preferred; failing that, the last one listed for the diagram on that page is used,
            // but only when the crop has a diagram id, since id 0 names no diagram.
            if (s.page != item.page || s.diagram_id != diagram) continue;
            of_diagram = &s;
            if (s.position == item.dia_position) at_slot = &s;
        }
        const StaticAuditSource *source = at_slot ? at_slot : (item.dia_id ? of_diagram : nullptr);
        if (source) frames.append({&item, *source});
    }
    return frames;
}

QList<AuditEntry> run_static_sgf_audit(const QList<RecognitionItem> &crops, const QList<StaticAuditSource> &sources,
                                       const QVariantMap &settings, const StaticAuditProgress &progress,
                                       const AuditRecognizers &recognizers) {
    const auto frames = static_audit_frames(crops, sources);
    QList<AuditEntry> entries;
    int ok = 0, failed = 0;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        // Cancelling takes effect between diagrams, and the entries finished so far are still
        // returned.
        if (progress.cancelled && progress.cancelled()) break;
        const auto &[item, source] = frames[i];
        const QString name = audit_short_name(source.page, source.position);
        // Reported before and after each diagram: first with the number already done, then with
        // that number plus one and the new totals.
        if (progress.update) progress.update(int(i), name, ok, failed);
        const AuditEntry entry = audit_static_frame(item->image, source, settings, recognizers);
        (entry.status == QLatin1String("OK") ? ok : failed) += 1;
        entries << entry;
        if (progress.update) progress.update(int(i + 1), name, ok, failed);
    }
    return entries;
}

QString static_sgf_audit_report(qint64 book_id, int start_page, int end_page, const QDateTime &created,
                                const QList<AuditEntry> &entries) {
    QList<AuditEntry> attention;
    for (const AuditEntry &e : entries)
        if (audit_entry_needs_attention(e)) attention << e;
    QStringList lines = {
        QStringLiteral("Static SGF audit: book %1, pages %2-%3").arg(book_id).arg(start_page).arg(end_page),
        QStringLiteral("Created: ") + created.toString(Qt::ISODate).left(19),
        QStringLiteral("Reference: root AB/AW of the current Book DB SGF; no DB changes."),
        QStringLiteral("Checked: %1; perfect: %2; requires attention: %3.")
            .arg(entries.size())
            .arg(entries.size() - attention.size())
            .arg(attention.size()),
        QString()};
    for (const AuditEntry &e : attention)
        lines << QStringLiteral("%1: page %2, diagram %3 (id %4, %5): %6")
                     .arg(e.status)
                     .arg(e.page)
                     .arg(e.position)
                     .arg(e.diagram_id)
                     .arg(e.name, e.details);
    // Name and details go in with one call, so a "%6" inside a name is not taken for a place to
    // fill.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString static_sgf_audit_report_path(const QString &folder, qint64 book_id, const QDateTime &created) {
    const QString stem =
        QStringLiteral("static_sgf_audit_book_%1_%2").arg(book_id).arg(created.toString("yyyyMMdd_HHmmss"));
    const QDir dir(folder);
    QString path = dir.filePath(stem + QStringLiteral(".txt"));
    // Reports made in the same second get "_2", "_3" and so on. The path is only chosen, not
    // created, so the file should be written before another path is asked for.
    for (int n = 2; QFileInfo::exists(path); ++n) path = dir.filePath(stem + QStringLiteral("_%1.txt").arg(n));
    return path;
}

// The end follows the start only while both were the same page: with 5 to 5, a new start of 8
// gives 8 to 8, while an end of 9 stays at 9.
int _synced_page_range_end(int last_start, int new_start, int current_end) {
    return current_end == last_start ? new_start : current_end;
}

} // namespace eklo::book
