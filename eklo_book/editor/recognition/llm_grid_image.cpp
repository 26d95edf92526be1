/*
 * Cuts a diagram crop down to its detected grid, enlarges it with numbered guides for a language
 * model, and turns the model's label answers back into points of that grid. prepare_llm_image
 * comes first: the LlmGrid it returns, holding the repaired lines and their pixel positions in the
 * enlarged picture, is what llm_labels_to_markups needs to read an answer. Raw points are 1-based
 * line indexes from the top left, while local points count from the corner or side named in the
 * settings, and LocalGridTransform converts between them. Both directions share the settings and
 * the set-up stones, which narrow the cut and later restrict where labels may move.
 */
#include "eklo_book/editor/recognition/llm_grid_image.h"

#include "eklo_book/editor/recognition/recognized_sgf.h"
#include "eklo_core/errors.h"
#include "eklo_recognition/grid_detection.h"
#include "eklo_recognition/stone_recognition.h"
#include "eklo_shared/go/column_letters.h"

#include <opencv2/imgproc.hpp>

#include <QSet>

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>

namespace eklo::book {

using recognition::GridInfo;
using recognition::GridPoint;

namespace {

// Also the offset added to each projected line. The column numbers have their baseline at y 24 and
// the row numbers start at x 3, so both must fit inside this border.
constexpr int GUIDE_TOP = 34;  // white border above and left of the enlarged cut
constexpr int GUIDE_END = 4;   // below and right of it
constexpr int MIN_CUT_PX = 24; // a cut under this in either direction is no grid image
// Both snap limits are fractions of the smaller line spacing. At a spacing of 100 px a label must
// lie within 43 px of its new lines and be at least 12 px nearer to them than to its present ones.
constexpr double SNAP_REACH = 0.43;
constexpr double SNAP_GAIN = 0.12;

// The members are lowercase because content_type() lowercases the setting before the lookup. Under
// "auto" digits are taken but letters are not.
const QSet<QString> DIGIT_TYPES{"auto", "full", "numbered", "numbered_moves"};
const QSet<QString> LETTER_TYPES{"full", "marked"};

// Takes a number or a numeric string: 3.0 and " 3 " both give 3, while 3.5, null and true give
// nothing. The magnitude test comes before the cast because converting an out-of-range double to
// int is undefined.
std::optional<int> whole(const QJsonValue &v) {
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e6) return int(d);
        return std::nullopt;
    }
    if (v.isString()) {
        bool ok = false;
        const int n = v.toString().trimmed().toInt(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

std::optional<double> real(const QJsonValue &v) {
    if (v.isDouble() && std::isfinite(v.toDouble())) return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d)) return d;
    }
    return std::nullopt;
}

// Empty text fails every test, so a record without text counts as neither digits nor letters and
// is dropped later.
bool all_of(const QString &text, bool (*test)(QChar)) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (!test(c)) return false;
    return true;
}
// Limited to ASCII because the text goes through toInt afterwards; QChar::isDigit would also admit
// digits of other scripts.
bool is_ascii_digit(QChar c) { return c >= u'0' && c <= u'9'; }
bool is_letter(QChar c) { return c.isLetter(); }

// What the batch reads of one label record.
struct LabelRecord {
    QString text;
    std::optional<GridPoint> local;
    std::optional<QPointF> pixel;
    bool digits() const { return all_of(text, is_ascii_digit); }
    bool letters() const { return all_of(text, is_letter); }
};

// Does not reject anything itself: a missing or malformed field leaves its optional empty, and the
// callers decide which fields they need. A numeric text such as 12 becomes "12".
LabelRecord read_label(const QJsonObject &o) {
    LabelRecord r;
    const QJsonValue t = o.value(QStringLiteral("text"));
    r.text = t.isDouble() ? QString::number(t.toDouble()) : t.toString().trimmed();
    // The presence of local_x decides, not its validity: a record with an unreadable local_x does
    // not fall back to x.
    const QJsonValue lx = o.contains(QStringLiteral("local_x")) ? o.value(QStringLiteral("local_x")) : o.value("x");
    const QJsonValue ly = o.contains(QStringLiteral("local_y")) ? o.value(QStringLiteral("local_y")) : o.value("y");
    const auto x = whole(lx), y = whole(ly);
    if (x && y) r.local = GridPoint{*x, *y};
    const auto ix = real(o.value(QStringLiteral("image_x"))), iy = real(o.value(QStringLiteral("image_y")));
    if (ix && iy) r.pixel = QPointF(*ix, *iy);
    return r;
}

QString signed_number(int n) { return (n >= 0 ? QStringLiteral("+") : QString()) + QString::number(n); }

// A missing, blank or whitespace-only setting gives the fallback, so callers can compare against
// lowercase words without trimming.
QString lower(const QVariantMap &settings, const char *key, const QString &fallback = {}) {
    const QString v = settings.value(QString::fromLatin1(key)).toString().trimmed().toLower();
    return v.isEmpty() ? fallback : v;
}

std::optional<QSize> whole_grid_size(const GridInfo &grid) {
    if (grid.grid_size.width() < 1 || grid.grid_size.height() < 1) return std::nullopt;
    return grid.grid_size;
}

// The two cut helpers round outwards, and the end is exclusive. With a pad of 12, a first line at
// 100.4 starts the cut at 88, and a last line at 200.4 ends it at 214, making 213 the last pixel
// included.
int cut_start(double first, double pad) { return int(std::floor(first - pad)); }
int cut_end(double last, double pad) { return int(std::ceil(last + pad + 1)); }

} // namespace

// Mirrors an axis when it is counted from the far side. With 9 columns from the right, raw 1
// becomes 9 and raw 3 becomes 7, and a second pass restores both.
GridPoint LocalGridTransform::raw_to_local(const GridPoint &raw) const {
    return {from_right ? columns - raw.x + 1 : raw.x, from_bottom ? rows - raw.y + 1 : raw.y};
}

std::optional<std::pair<int, double>> nearest_line(double position, const std::vector<double> &lines) {
    if (lines.empty()) return std::nullopt;
    int best = 0;
    for (int i = 1; i < int(lines.size()); ++i)
        if (std::abs(lines[i] - position) < std::abs(lines[best] - position)) best = i;
    return std::pair{best + 1, std::abs(lines[best] - position)};
}

std::optional<double> local_grid_spacing(const std::vector<double> &lines) {
    if (lines.size() < 2) return std::nullopt;
    double sum = 0;
    for (size_t i = 1; i < lines.size(); ++i) sum += std::abs(lines[i] - lines[i - 1]);
    return sum / double(lines.size() - 1);
}

QString LlmGridSteps::content_type() const { return lower(settings, "content_type", QStringLiteral("auto")); }

// Only the corner and side board types have an anchor; other types count from the top left. An
// anchor containing both "bottom" and "right" flips both axes.
LocalGridTransform LlmGridSteps::profile_local_grid_transform(const GridInfo &grid) const {
    const auto size = whole_grid_size(grid);
    if (!size) throw core::ValueError(QStringLiteral("grid information without a whole grid size"));
    const QString board_type = lower(settings, "board_type");
    const QString anchor = board_type == u"corner" ? lower(settings, "corner_position")
                           : board_type == u"side" ? lower(settings, "side_position")
                                                   : QString();
    LocalGridTransform t;
    t.columns = size->width();
    t.rows = size->height();
    t.from_right = anchor.contains(QStringLiteral("right"));
    t.from_bottom = anchor.contains(QStringLiteral("bottom"));
    return t;
}

PreparedLlmImage LlmGridSteps::prepare_llm_image(const cv::Mat &crop) const {
    // Clones because a copied cv::Mat shares its pixels, and the result must not change with the
    // caller's crop.
    const auto unchanged = [&](const QString &why) { return PreparedLlmImage{crop.clone(), why, std::nullopt}; };
    try {
        GridInfo g = recognition::GridDetector(std::nullopt, settings).detect_grid(crop);
        // Two lines per axis are the minimum for a spacing. This check is what allows the
        // optionals from local_grid_spacing to be dereferenced below, as the repair keeps the
        // number of lines.
        if (g.h_lines.size() < 2 || g.v_lines.size() < 2)
            return unchanged(QStringLiteral("original crop (grid not found)"));
        // Besides repairing, this sorts the lines, which front() and back() rely on below.
        // Horizontal lines have y positions, so their extent is the row count.
        const RepairedSeries h = _repair_llm_grid_series_at_far_edge(g.h_lines, crop.rows);
        const RepairedSeries v = _repair_llm_grid_series_at_far_edge(g.v_lines, crop.cols);
        g.h_lines = h.lines;
        g.v_lines = v.lines;
        // Any letter here later bars the global label shift for this grid.
        const QString edge = QString(h.repaired ? "H" : "") + QString(v.repaired ? "V" : "");
        const double sx = *local_grid_spacing(g.v_lines);
        const double sy = *local_grid_spacing(g.h_lines);
        // A little over half a cell, so a stone centred on an outer line is not sliced by the cut.
        // At a spacing of 30 px the margin is 17 px.
        const int margin = std::max(2, int(std::lround(0.58 * std::min(sx, sy))));
        const int x0 = std::clamp(cut_start(g.v_lines.front(), margin), 0, crop.cols);
        const int x1 = std::clamp(cut_end(g.v_lines.back(), margin), 0, crop.cols);
        const int y0 = std::clamp(cut_start(g.h_lines.front(), margin), 0, crop.rows);
        const int y1 = std::clamp(cut_end(g.h_lines.back(), margin), 0, crop.rows);
        if (x1 - x0 < MIN_CUT_PX || y1 - y0 < MIN_CUT_PX)
            return unchanged(QStringLiteral("original crop (invalid grid crop)"));

        // The window actually cut. It starts as the whole grid and is narrowed only around set-up
        // stones; x0 to y1 stay as the outer limits and for the note.
        int nx0 = x0, nx1 = x1, ny0 = y0, ny1 = y1;
        const std::vector<GridPoint> trusted = trusted_static_raw_cells(&g);
        int active = int(trusted.size());
        if (active > 0) {
            int c0 = trusted[0].x, c1 = c0, r0 = trusted[0].y, r1 = r0;
            for (const GridPoint &p : trusted) {
                c0 = std::min(c0, p.x), c1 = std::max(c1, p.x);
                r0 = std::min(r0, p.y), r1 = std::max(r1, p.y);
            }
            // Slightly more than two cells on each side of the outermost stones, so two
            // neighbouring lines stay in view where the grid has them. At a spacing of 40 px this
            // is 86 px.
            const int wx = std::max(2, int(std::lround(2.15 * sx)));
            const int wy = std::max(2, int(std::lround(2.15 * sy)));
            // Turns a 1-based raw index into a list position. The clamp keeps the access inside
            // the list even if the grid size and the number of lines differ.
            const auto line = [](const std::vector<double> &lines, int i) {
                return lines[std::clamp(i - 1, 0, int(lines.size()) - 1)];
            };
            const int ax0 = std::clamp(cut_start(line(g.v_lines, c0), wx), x0, x1);
            const int ax1 = std::clamp(cut_end(line(g.v_lines, c1), wx), x0, x1);
            const int ay0 = std::clamp(cut_start(line(g.h_lines, r0), wy), y0, y1);
            const int ay1 = std::clamp(cut_end(line(g.h_lines, r1), wy), y0, y1);
            if (ax1 - ax0 < MIN_CUT_PX || ay1 - ay0 < MIN_CUT_PX) {
                // Too small a window falls back to the whole-grid cut. Resetting the count also
                // selects the smaller enlargement below and makes the note report no active
                // stones.
                active = 0;
            } else {
                nx0 = ax0, nx1 = ax1, ny0 = ay0, ny1 = ay1;
            }
        }

        // The narrowed window covers less, so it is enlarged more. A whole-grid cut 200 px wide
        // becomes 600 px, and 638 px with the borders.
        const int factor = active > 0 ? 5 : 3;
        cv::Mat enlarged;
        cv::resize(crop(cv::Rect(nx0, ny0, nx1 - nx0, ny1 - ny0)), enlarged, cv::Size(), factor, factor,
                   cv::INTER_LANCZOS4);
        const bool colour = crop.channels() > 1;
        cv::Mat image;
        cv::copyMakeBorder(enlarged, image, GUIDE_TOP, GUIDE_END, GUIDE_TOP, GUIDE_END, cv::BORDER_CONSTANT,
                           colour ? cv::Scalar(255, 255, 255, 255) : cv::Scalar(255));

        // Throws when the grid has no usable size, which the handler at the end turns into the
        // unchanged crop.
        const LocalGridTransform t = profile_local_grid_transform(g);
        const cv::Scalar ink = colour ? cv::Scalar(255, 0, 0) : cv::Scalar(0);
        const auto guide = [&](const QString &text, int x, int y) {
            cv::putText(image, text.toStdString(), cv::Point(x, y), cv::FONT_HERSHEY_SIMPLEX, 0.42, ink, 1,
                        cv::LINE_AA);
        };
        LlmGrid out;
        // Every line is projected, even one outside the cut, so that position i in x_lines still
        // means raw column i + 1. With a cut starting at 100 and a factor of 3, a line at 150
        // lands on 34 + 50 * 3 = 184.
        for (int i = 0; i < int(g.v_lines.size()); ++i) {
            const double p = g.v_lines[i] - nx0;
            out.projection.x_lines.push_back(GUIDE_TOP + p * factor);
            // Only lines inside the window get a number. It is the local number, so the model
            // reads coordinates counted from the anchor: with 9 columns from the right, raw column
            // 1 is labelled 9.
            if (p >= 0 && p < nx1 - nx0)
                guide(QString::number(t.raw_to_local({i + 1, 1}).x), GUIDE_TOP + int(std::lround(p * factor)) - 8, 24);
        }
        for (int i = 0; i < int(g.h_lines.size()); ++i) {
            const double p = g.h_lines[i] - ny0;
            out.projection.y_lines.push_back(GUIDE_TOP + p * factor);
            if (p >= 0 && p < ny1 - ny0)
                guide(QString::number(t.raw_to_local({1, i + 1}).y), 3, GUIDE_TOP + int(std::lround(p * factor)) + 5);
        }
        out.projection.width = image.cols;
        out.projection.height = image.rows;
        out.edge_repair = edge;
        // Stores the repaired lines, still in crop pixels, while the projection holds the same
        // lines in enlarged pixels. Stone detection uses the former and label positions the
        // latter.
        out.grid = g;
        // The corners in the note are those of the whole-grid cut, even when the image was
        // narrowed around stones.
        const QString note = QStringLiteral("grid crop %1x%2 at (%3,%4)-(%5,%6); edge repair=%7; active stones=%8, "
                                            "upscaled %9x with coordinate guide")
                                 .arg(g.columns())
                                 .arg(g.rows())
                                 .arg(x0)
                                 .arg(y0)
                                 .arg(x1)
                                 .arg(y1)
                                 .arg(edge.isEmpty() ? QStringLiteral("none") : edge)
                                 .arg(active)
                                 .arg(factor);
        return {image, note, out};
    } catch (const std::exception &e) {
        return unchanged(QStringLiteral("original crop (grid crop failed: %1)").arg(QString::fromUtf8(e.what())));
    }
}

// Reads two-letter points counted from the top left of a 19x19 board. "pd" has column index 15 and
// row index 3, so it gives column_letter(16) and y 16. Points of another length or outside a to s
// are skipped.
QJsonArray LlmGridSteps::profile_static_stones() const {
    QJsonArray out;
    if (!static_position) return out;
    const auto add = [&](const QStringList &points, const char *colour) {
        for (const QString &raw : points) {
            const QString p = raw.toLower();
            if (p.size() != 2) continue;
            const int col = p[0].unicode() - u'a';
            const int row = p[1].unicode() - u'a';
            if (col < 0 || col > 18 || row < 0 || row > 18) continue;
            out.append(QJsonObject{{"x", go::column_letter(col + 1)}, {"y", 19 - row}, {"color", colour}});
        }
    };
    add(static_position->black, "B");
    add(static_position->white, "W");
    return out;
}

namespace {

// Each raw point of the grid whose board point holds a set-up stone, with its colour (white wins).
std::vector<std::pair<GridPoint, QString>> static_raw_stones(const std::optional<recognition::StaticPosition> &pos,
                                                             const GridInfo *grid, const QVariantMap &settings) {
    std::vector<std::pair<GridPoint, QString>> out;
    if (!pos || !grid) return out;
    const auto size = whole_grid_size(*grid);
    if (!size) return out;
    // Optional so that it can be filled inside the try. If no mapper can be built there are no
    // trusted stones, and the image is simply not narrowed.
    std::optional<recognition::BoardMapper> mapper;
    try {
        mapper = _recognized_board_mapper(*grid, settings);
    } catch (const std::exception &) {
        return out;
    }
    QSet<QString> black, white;
    for (const QString &p : pos->black) black.insert(p.toLower());
    for (const QString &p : pos->white) white.insert(p.toLower());
    // Maps each grid point to the board and looks its letters up, not the reverse, so set-up
    // stones outside the diagram drop out by themselves. The result runs row by row.
    for (int y = 1; y <= size->height(); ++y) {
        for (int x = 1; x <= size->width(); ++x) {
            const QPoint b = mapper->map_to_board(x, y);
            const QString letters = mapper->coord(b.x(), b.y()).toLower();
            if (white.contains(letters)) out.emplace_back(GridPoint{x, y}, QStringLiteral("W"));
            else if (black.contains(letters)) out.emplace_back(GridPoint{x, y}, QStringLiteral("B"));
        }
    }
    return out;
}

} // namespace

// An empty result covers several cases alike: no static position, a null grid, a grid without a
// size, or no set-up stone on it.
std::vector<GridPoint> LlmGridSteps::trusted_static_raw_cells(const GridInfo *grid) const {
    std::vector<GridPoint> out;
    for (const auto &[p, colour] : static_raw_stones(static_position, grid, settings)) out.push_back(p);
    return out;
}

QJsonArray LlmGridSteps::static_stones_in_local_coordinates(const GridInfo *grid) const {
    QJsonArray out;
    const auto stones = static_raw_stones(static_position, grid, settings);
    if (stones.empty()) return out;
    // Dereferencing grid is possible only after the empty check: static_raw_stones returns nothing
    // for a null grid. It also returns nothing for a grid without a size, so the transform does
    // not throw here.
    const LocalGridTransform t = profile_local_grid_transform(*grid);
    for (const auto &[p, colour] : stones) {
        const GridPoint local = t.raw_to_local(p);
        out.append(QJsonObject{{"local_x", local.x}, {"local_y", local.y}, {"color", colour}});
    }
    return out;
}

// Works in two stages: first one shift for the whole answer, then each label on its own. The shift
// and the pixel snap depend on opposite tests of the model name, so one answer never gets both
// corrections.
recognition::PointTexts LlmGridSteps::llm_labels_to_markups(const QJsonObject &label_answer,
                                                            const LlmGrid *grid) const {
    recognition::PointTexts markups;
    const QJsonValue list = label_answer.value(QStringLiteral("labels"));
    // A null grid, or an answer whose labels are not an array, yields no markups.
    if (!grid || !list.isArray()) return markups;
    LocalGridTransform t;
    try {
        t = profile_local_grid_transform(grid->grid);
    } catch (const std::exception &) {
        return markups;
    }
    const QString type = content_type();
    const bool take_digits = DIGIT_TYPES.contains(type);
    const bool take_letters = LETTER_TYPES.contains(type);
    const auto &xs = grid->projection.x_lines;
    const auto &ys = grid->projection.y_lines;
    // Spacings are measured in the enlarged picture, the space in which image_x and image_y are
    // compared. The smaller one serves both axes, which keeps the limits strict on uneven grids.
    const auto sx = local_grid_spacing(xs), sy = local_grid_spacing(ys);
    const bool spacings = sx && sy;
    const double spacing = spacings ? std::min(*sx, *sy) : 0;
    const std::vector<GridPoint> trusted_list = trusted_static_raw_cells(&grid->grid);
    const std::set<GridPoint> trusted(trusted_list.begin(), trusted_list.end());

    std::vector<LabelRecord> labels;
    for (const QJsonValue &v : list.toArray()) labels.push_back(read_label(v.toObject()));

    // The nearest grid point to a pixel centre and the larger of its two axis distances.
    const auto snap = [&](const QPointF &c) -> std::optional<std::pair<GridPoint, double>> {
        const auto nx = nearest_line(c.x(), xs), ny = nearest_line(c.y(), ys);
        if (!nx || !ny) return std::nullopt;
        return std::pair{GridPoint{nx->first, ny->first}, std::max(nx->second, ny->second)};
    };

    std::optional<GridShift> shift;
    if (spacings && _llm_global_shift_allowed(model, grid->edge_repair)) {
        // Only digit labels vote on the shift; letters are just moved along with it.
        std::vector<GridPoint> numeric;
        for (const LabelRecord &l : labels)
            if (l.digits() && l.local) numeric.push_back(t.local_to_raw(*l.local));
        std::set<GridPoint> supported;
        try {
            recognition::StoneRecognizer stones(settings);
            for (const auto &[p, text] : stones.detect_stones(source_crop, grid->grid)) supported.insert(p);
        } catch (const std::exception &) {
            if (debug) debug(QStringLiteral("[LLM_RECOGNITION] Could not build local stone support for grid shift"));
            // With no support every candidate shift scores 0 and is refused, so the search goes on
            // to the pixel positions below.
            supported.clear();
        }
        shift = _best_llm_candidate_grid_shift(numeric, supported, trusted, QSize(t.columns, t.rows));
        if (shift) {
            say(QStringLiteral("Gemini stone-supported grid shift: raw delta(%1,%2); numeric labels=%3, detected "
                               "stones=%4")
                    .arg(signed_number(shift->first), signed_number(shift->second))
                    .arg(numeric.size())
                    .arg(supported.size()));
        } else {
            // Second attempt, from pixel centres. Each digit label is paired with the grid point
            // nearest its centre, and a single label that lacks a position, lies too far from the
            // lines or moves more than one line cancels the attempt. If all labels sit one column
            // right of their named points, the shift is (1, 0).
            SnapPairs pairs;
            bool usable = true;
            for (const LabelRecord &l : labels) {
                if (!l.digits()) continue;
                if (!l.local || !l.pixel) {
                    usable = false;
                    break;
                }
                const GridPoint own = t.local_to_raw(*l.local);
                const auto nx = nearest_line(l.pixel->x(), xs), ny = nearest_line(l.pixel->y(), ys);
                if (!nx || !ny || nx->second > SNAP_REACH * spacing || ny->second > SNAP_REACH * spacing) {
                    usable = false;
                    break;
                }
                const GridPoint snapped{nx->first, ny->first};
                if (!_llm_grid_snap_is_local(own.x, own.y, snapped.x, snapped.y)) {
                    usable = false;
                    break;
                }
                pairs.emplace_back(own, snapped);
            }
            if (usable) shift = _consistent_llm_grid_shift(pairs, trusted);
            if (shift) {
                // The pairs covered digits only, so the shift is now tried on the letters too. One
                // label leaving the grid, or one letter landing on a set-up stone without the
                // setting that allows it, discards the shift for all.
                const bool letters_on_stones = settings.value(QStringLiteral("allow_letters_on_stones")).toBool();
                for (const LabelRecord &l : labels) {
                    if (!l.local || !(l.digits() || l.letters())) continue;
                    const GridPoint raw = t.local_to_raw(*l.local);
                    const GridPoint moved{raw.x + shift->first, raw.y + shift->second};
                    if (!t.on_grid(moved) || (l.letters() && !letters_on_stones && trusted.count(moved))) {
                        shift.reset();
                        break;
                    }
                }
            }
            if (shift)
                say(QStringLiteral("Gemini consistent grid shift: raw delta(%1,%2) from %3 numeric labels")
                        .arg(signed_number(shift->first), signed_number(shift->second))
                        .arg(pairs.size()));
        }
    }

    const QString label_case = lower(settings, "recognized_label_case", QStringLiteral("source"));
    const bool pixel_snap = spacings && _llm_pixel_snap_allowed(model);
    for (const LabelRecord &l : labels) {
        // The transform maps the grid onto itself, so checking the local point also settles that
        // its raw point is on the grid.
        if (!l.local || !t.on_grid(*l.local)) continue;
        QString text = l.text;
        if (l.digits()) {
            // toInt gives 0 both for "0" and for a number too large for int, so either is skipped.
            // The conversion back to text turns "07" into "7".
            if (!take_digits || text.toInt() == 0) continue;
            text = QString::number(text.toInt());
        } else if (l.letters()) {
            if (!take_letters) continue;
            if (label_case == u"upper" || label_case == u"uppercase") text = text.toUpper();
            if (label_case == u"lower" || label_case == u"lowercase") text = text.toLower();
        } else {
            continue;
        }
        GridPoint raw = t.local_to_raw(*l.local);
        if (shift) raw = {raw.x + shift->first, raw.y + shift->second};
        // A stone-supported shift holds only the digits on the grid; a letter it moves off is dropped.
        if (!t.on_grid(raw)) continue;
        if (pixel_snap && l.digits() && l.pixel) {
            const auto snapped = snap(*l.pixel);
            if (snapped) {
                const auto &[to, distance] = *snapped;
                // Measured like the snap distance, as the larger of the two axis distances, so the
                // two can be subtracted. At a spacing of 100, a label 70 px from its present point
                // and 30 px from the new one passes both limits.
                const double current = std::max(std::abs(l.pixel->x() - xs[raw.x - 1]),
                                                std::abs(l.pixel->y() - ys[raw.y - 1]));
                // A label on a free point may not be moved onto a set-up stone; one already on a
                // stone may move to another.
                const bool onto_stone = trusted.count(to) && !trusted.count(raw);
                if (distance <= SNAP_REACH * spacing && current - distance >= SNAP_GAIN * spacing &&
                    _llm_grid_snap_is_local(raw.x, raw.y, to.x, to.y) && !onto_stone && to != raw) {
                    say(QStringLiteral("LLM grid snap: %1 local(%2,%3) -> raw(%4,%5) from image (%6,%7)")
                            .arg(text)
                            .arg(l.local->x)
                            .arg(l.local->y)
                            .arg(to.x)
                            .arg(to.y)
                            .arg(QString::number(l.pixel->x(), 'f', 0), QString::number(l.pixel->y(), 'f', 0)));
                    raw = to;
                }
            }
        }
        // When two labels end on the same point, the later one in the answer replaces the earlier.
        markups[raw] = text;
    }
    return markups;
}

// Detection runs on source_crop, not on the enlarged image, because the grid's lines are in crop
// pixels. Errors from the recogniser or the mapper pass to the caller.
LlmCandidates LlmGridSteps::local_position_candidates(const GridInfo *grid) const {
    LlmCandidates out;
    if (!grid || grid->empty()) return out;
    recognition::StoneRecognizer stones(settings);
    const recognition::PointTexts found = stones.detect_stones(source_crop, *grid);
    const recognition::BoardMapper mapper = _recognized_board_mapper(*grid, settings);
    for (const auto &[raw, text] : found) {
        const QPoint b = mapper.map_to_board(raw.x, raw.y);
        // Rows count from the bottom as in profile_static_stones: board row 4 from the top becomes
        // 16. Any text not starting with "Black" is taken as white.
        out[{go::column_letter(b.x()), 20 - b.y()}] = text.startsWith(QStringLiteral("Black")) ? QStringLiteral("B")
                                                                                               : QStringLiteral("W");
    }
    return out;
}

} // namespace eklo::book
