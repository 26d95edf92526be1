/*
 * Supplies the coordinate and text helpers for SGF output of problems. One table ties each board
 * symmetry to a name and a code, and SGFTransform applies such a symmetry to 1-based points. The
 * point, mark and vertex functions all go through these transforms, with an optional symmetry
 * applied before an optional second transform. choose_geometric_transform tries every row of the
 * table and keeps the one that brings the points closest to the bottom-left corner. For prose,
 * vertices are moved first, then the words for corners and finally those for sides and directions,
 * all by the same move function.
 */
#include "eklo_problems/domain/sgf_utils.h"

#include "eklo_core/errors.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <tuple>

namespace eklo::problems {

using shared::Symmetry;

namespace {

// Links the three forms in which a symmetry appears: enum value, name and number. Lookups search
// the table, since the codes do not follow its order.
struct SymmetryRow {
    Symmetry symmetry;
    // Not the enum's wording: FlipHorizontal is "reflect_vertical" and FlipVertical
    // "reflect_horizontal". The name is also the last tie-break in choose_geometric_transform, so
    // renaming a row can change which transform is chosen.
    const char *name;
    int code; // the code stored with diagrams
};

// Candidates of the normalising transform, in the order they are tried.
constexpr std::array<SymmetryRow, 8> SYMMETRY_TABLE = {{
    {Symmetry::Identity, "identity", 0},
    {Symmetry::Rotate90, "rotate_90", 7},
    {Symmetry::Rotate180, "rotate_180", 3},
    {Symmetry::Rotate270, "rotate_270", 6},
    {Symmetry::FlipHorizontal, "reflect_vertical", 1},
    {Symmetry::FlipVertical, "reflect_horizontal", 2},
    {Symmetry::Transpose, "reflect_main_diagonal", 4},
    {Symmetry::AntiTranspose, "reflect_anti_diagonal", 5},
}};

// The order matters, as two symmetries generally give another result when swapped. An absent
// transform leaves the point as it is.
Point moved(const Point &p, const std::optional<SGFTransform> &symmetry, const std::optional<SGFTransform> &transform) {
    Point q = p;
    if (symmetry) q = (*symmetry)(q);
    if (transform) q = (*transform)(q);
    return q;
}

} // namespace

SGFTransform::SGFTransform(Symmetry symmetry, int width, int height)
    : symmetry_(symmetry), width_(width), height_(height) {}

// Points count from 1 and transform_point from 0, hence the shift on the way in and back. No
// bounds are checked here.
Point SGFTransform::operator()(const Point &p) const {
    const QPoint q = shared::transform_point(QPoint(p.x - 1, p.y - 1), width_, height_, symmetry_);
    return Point{q.x() + 1, q.y() + 1};
}

QString SGFTransform::name() const { return transform_name(symmetry_); }

QString transform_name(Symmetry s) {
    for (const SymmetryRow &row : SYMMETRY_TABLE) {
        if (row.symmetry == s) return QString::fromLatin1(row.name);
    }
    return QStringLiteral("identity");
}

// The match is exact, including letter case; an unknown name gives none, whereas transform_name
// falls back to "identity".
std::optional<Symmetry> symmetry_of_name(const QString &name) {
    for (const SymmetryRow &row : SYMMETRY_TABLE) {
        if (name == QLatin1String(row.name)) return row.symmetry;
    }
    return std::nullopt;
}

std::optional<Symmetry> symmetry_of_code(int code) {
    // 0 is refused although the table has it, so "no symmetry" reaches callers as none and not as
    // an identity transform.
    if (code < 1 || code > 7) return std::nullopt;
    for (const SymmetryRow &row : SYMMETRY_TABLE) {
        if (row.code == code) return row.symmetry;
    }
    return std::nullopt;
}

QString escape_sgf_text(const QString &text) { return shared::escape_sgf_value(text); }

// Replaces short Cyrillic stone references by symbols, where ч stands for black and б for white.
// "ч3" becomes ❸ and "б20" becomes ⑳, while "ч11" and "б21" have no circled form here and become
// "●11" and "○21".
QString comment_token_unify(const QString &text) {
    if (text.isEmpty()) return text;
    // Without Unicode properties \b would not treat Cyrillic letters as word characters, and the
    // boundaries around these references would not be found.
    static const QRegularExpression reference(QStringLiteral("\\b([чЧбБ])(кт|[0-9]{1,3}|[A-Za-zА-Яа-я])\\b"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    QString out;
    qsizetype last = 0;
    auto it = reference.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const bool black = m.captured(1).compare(QStringLiteral("ч"), Qt::CaseInsensitive) == 0;
        const QString body = m.captured(2);
        QString replacement;
        if (body == QStringLiteral("кт")) {
            replacement = black ? QStringLiteral("▲") : QStringLiteral("△");
        } else if (body.front().isDigit()) {
            const int n = body.toInt();
            // The circled digits are consecutive code points, so the number is added to the one
            // before the first: 0x2775 + 3 is ❸ and 0x245F + 20 is ⑳. Beyond 10 and 20 the sum
            // would run into other characters.
            if (black && n >= 1 && n <= 10) {
                replacement = QChar(char16_t(0x2775 + n));
            } else if (!black && n >= 1 && n <= 20) {
                replacement = QChar(char16_t(0x245F + n));
            } else {
                replacement = (black ? QStringLiteral("●") : QStringLiteral("○")) + QString::number(n);
            }
        } else {
            replacement = (black ? QStringLiteral("●") : QStringLiteral("○")) + body.toUpper();
        }
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += replacement;
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// Expects values from 1 to 26, which give "a" to "z"; there is no check, so other values yield
// other characters.
QString coords_to_sgf(int x, int y) { return QString(QChar(char16_t(u'a' + x - 1))) + QChar(char16_t(u'a' + y - 1)); }

// Only the length is checked. "dp" gives (4,16), but "AA" gives (-31,-31), so callers have to test
// the result against their board.
std::optional<Point> sgf_to_coords(const QString &text) {
    if (text.size() != 2) return std::nullopt;
    return Point{text[0].unicode() - u'a' + 1, text[1].unicode() - u'a' + 1};
}

// SGF counts rows from the top and vertices from the bottom: on 19 lines "dp" is (4,16), row 19 -
// 15 = 4, hence "D4". The column letters skip I, so column 9 is J.
std::optional<QString> sgf_point_to_vertex(const QString &text, int width, int height) {
    const auto p = sgf_to_coords(text);
    if (!p || p->x < 1 || p->y < 1 || p->x > width || p->y > height) return std::nullopt;
    static const QString columns = QStringLiteral("ABCDEFGHJKLMNOPQRSTUVWXYZ");
    const QChar column = p->x <= columns.size() ? columns[p->x - 1] : QChar(char16_t(u'A' + p->x - 1));
    return QString(column) + QString::number(height - (p->y - 1));
}

namespace {

// The word in the letter case of `like`: all capitals, a capital first, or lower case.
QString in_case_of(const QString &like, const QString &word) {
    // A single capital says nothing about the rest of the word, so it falls through to the
    // capital-first form. "UPPER" with "left" gives "LEFT", "Upper" gives "Left". The word must
    // not be empty.
    if (like.size() > 1 && like == like.toUpper()) return word.toUpper();
    if (!like.isEmpty() && like.at(0).isUpper()) return word.at(0).toUpper() + word.mid(1).toLower();
    return word.toLower();
}

// The compass words of the corners ("NW", "north-east", "Upper left", "bottom right") turned to
// the corners the four board corners move to, each in its own form and letter case.
QString move_corner_words(const QString &text, const std::function<Point(const Point &)> &move, int from_width,
                          int from_height, int to_width, int to_height) {
    // The look-arounds exclude neighbouring word characters and hyphens, so the tail of
    // "north-north-east" is not taken for a corner.
    static const QRegularExpression words(
        QStringLiteral(
            "(?<![\\w-])(?:(N|S)(W|E)|(north|south)([- ]?)(west|east)|(top|upper|bottom|lower)([- ])(left|right))"
            "(?![\\w-])"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    // Where each corner goes: index 2 * (south) + (east).
    bool south_to[4] = {}, east_to[4] = {};
    // Corners are mapped as pairs because a turn can change both words at once. If x and y are
    // swapped on 19 lines, the upper right corner (19,1) goes to (1,19), so "upper right" becomes
    // "lower left".
    for (int corner = 0; corner < 4; ++corner) {
        const Point q = move(Point{corner & 1 ? from_width : 1, corner & 2 ? from_height : 1});
        // Doubling avoids fractions when comparing with the middle: on 19 lines y = 19 gives 38 >
        // 20, south, and y = 1 gives 2, north.
        south_to[corner] = q.y * 2 > to_height + 1;
        east_to[corner] = q.x * 2 > to_width + 1;
    }
    QString out;
    qsizetype last = 0;
    auto it = words.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QString turned;
        if (m.capturedLength(1) > 0) {
            // Abbreviations count in capitals only ("se" is a word of several languages).
            if (m.captured(1) != m.captured(1).toUpper() || m.captured(2) != m.captured(2).toUpper()) continue;
            const int corner = (m.captured(1) == u"S" ? 2 : 0) + (m.captured(2) == u"E" ? 1 : 0);
            turned = QString(south_to[corner] ? u'S' : u'N') + (east_to[corner] ? u'E' : u'W');
        } else if (m.capturedLength(3) > 0) {
            const int corner = (m.captured(3).toLower() == u"south" ? 2 : 0) +
                               (m.captured(5).toLower() == u"east" ? 1 : 0);
            turned = in_case_of(m.captured(3), south_to[corner] ? QStringLiteral("south") : QStringLiteral("north")) +
                     m.captured(4) +
                     in_case_of(m.captured(5), east_to[corner] ? QStringLiteral("east") : QStringLiteral("west"));
        } else {
            const QString vertical = m.captured(6).toLower();
            const bool upper_family = vertical == u"upper" || vertical == u"lower";
            const int corner = (vertical == u"bottom" || vertical == u"lower" ? 2 : 0) +
                               (m.captured(8).toLower() == u"right" ? 1 : 0);
            // The replacement stays in its family, so "top" can become "bottom" but not "lower".
            const QString word = south_to[corner] ? (upper_family ? QStringLiteral("lower") : QStringLiteral("bottom"))
                                                  : (upper_family ? QStringLiteral("upper") : QStringLiteral("top"));
            turned = in_case_of(m.captured(6), word) + m.captured(7) +
                     in_case_of(m.captured(8), east_to[corner] ? QStringLiteral("right") : QStringLiteral("left"));
        }
        out += QStringView(text).sliced(last, m.capturedStart() - last);
        out += turned;
        last = m.capturedEnd();
    }
    out += QStringView(text).sliced(last);
    return out;
}

// The words of the board's sides ("the upper side", "the right edge", "north side") and of the
// directions along the board ("extends downwards", "to the left") turned to the sides the four
// sides move to. A vertical word that becomes horizontal takes the form of its family: upper/lower
// and top/bottom become left/right, north/south become west/east, and back.
QString move_side_words(const QString &text, const std::function<Point(const Point &)> &move, int from_width,
                        int from_height, int to_width, int to_height) {
    // The order is relied on twice: side_to and DIRECTIONS are both indexed by these values.
    enum Side { Top, Bottom, Left, Right };
    static const QRegularExpression words(
        QStringLiteral("(?<![\\w-])(?:(upper|top|lower|bottom|left|right|north|south|west|east)(\\s+(?:side|edge))"
                       "|(up|down|left|right)(wards?)|to the (left|right))(?![\\w-])"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const auto side_of = [&](const Point &q) {
        if (q.y <= 1) return Top;
        if (q.y >= to_height) return Bottom;
        return q.x <= 1 ? Left : Right;
    };
    // The middle of each side is followed, since a corner lies on two sides and would not tell
    // which one is meant. On 19 lines the top is (10,1); with x and y swapped it lands on (1,10),
    // the left side.
    const int mid_x = (from_width + 1) / 2;
    const int mid_y = (from_height + 1) / 2;
    const Side side_to[4] = {side_of(move(Point{mid_x, 1})), side_of(move(Point{mid_x, from_height})),
                             side_of(move(Point{1, mid_y})), side_of(move(Point{from_width, mid_y}))};
    // If top and left stay where they are, the symmetry is the identity, and the text is returned
    // without any change of letter case.
    if (side_to[Top] == Top && side_to[Left] == Left) return text;
    const auto side_named = [](const QString &word) {
        const QString w = word.toLower();
        if (w == u"upper" || w == u"top" || w == u"north" || w == u"up") return Top;
        if (w == u"lower" || w == u"bottom" || w == u"south" || w == u"down") return Bottom;
        if (w == u"left" || w == u"west") return Left;
        // Only "right" and "east" get this far, as the pattern admits no other words.
        return Right;
    };
    // The side's word in the family of the word it replaces.
    const auto word_for = [](Side side, const QString &like) {
        const QString w = like.toLower();
        const bool compass = w == u"north" || w == u"south" || w == u"west" || w == u"east";
        const bool top_family = w == u"top" || w == u"bottom";
        switch (side) {
        case Top:
            return compass ? QStringLiteral("north") : top_family ? QStringLiteral("top") : QStringLiteral("upper");
        case Bottom:
            return compass ? QStringLiteral("south") : top_family ? QStringLiteral("bottom") : QStringLiteral("lower");
        case Left: return compass ? QStringLiteral("west") : QStringLiteral("left");
        case Right: return compass ? QStringLiteral("east") : QStringLiteral("right");
        }
        return like;
    };
    static const QString DIRECTIONS[4] = {QStringLiteral("up"), QStringLiteral("down"), QStringLiteral("left"),
                                          QStringLiteral("right")};
    QString out;
    qsizetype last = 0;
    auto it = words.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QString turned;
        if (m.capturedLength(1) > 0) {
            turned = in_case_of(m.captured(1), word_for(side_to[side_named(m.captured(1))], m.captured(1))) +
                     m.captured(2);
        } else if (m.capturedLength(3) > 0) {
            // The ending is copied, so "downward" and "downwards" keep their own form, as in
            // "rightward" and "rightwards".
            turned = in_case_of(m.captured(3), DIRECTIONS[side_to[side_named(m.captured(3))]]) + m.captured(4);
        } else {
            const Side to = side_to[side_named(m.captured(5))];
            const QString phrase = m.captured(0);
            // "to the" fits only a horizontal target. For a vertical one the whole phrase is
            // replaced, so "To the left" turns into "Upwards", with its case taken from the
            // phrase.
            turned = to == Left || to == Right
                         ? phrase.left(phrase.size() - m.capturedLength(5)) + in_case_of(m.captured(5), DIRECTIONS[to])
                         : in_case_of(phrase, DIRECTIONS[to] + QStringLiteral("wards"));
        }
        out += QStringView(text).sliced(last, m.capturedStart() - last);
        out += turned;
        last = m.capturedEnd();
    }
    out += QStringView(text).sliced(last);
    return out;
}

} // namespace

// Rewrites the board points named in a text. With x and y swapped on 19 lines, "D4" is read as
// (4,16), moved to (16,4) and written as "Q16". The scan runs over the source text, so a vertex
// just written is not moved again.
QString move_vertices_in_text(const QString &text, const std::function<Point(const Point &)> &move, int from_width,
                              int from_height, int to_width, int to_height) {
    static const QString columns = QStringLiteral("ABCDEFGHJKLMNOPQRSTUVWXYZ");
    static const QRegularExpression vertex(QStringLiteral("(?<![\\w])([A-HJ-Z])([1-9][0-9]?)(?![\\w])"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QString out;
    qsizetype last = 0;
    auto it = vertex.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const int x = static_cast<int>(columns.indexOf(m.capturedView(1))) + 1;
        const int row = m.capturedView(2).toInt();
        // A name outside the board, such as "T25" on 19 lines, is not a vertex here and stays as
        // text.
        if (x > from_width || row > from_height) continue;
        const Point q = move(Point{x, from_height - row + 1});
        // A target without a column letter or off the new board cannot be written as a vertex, so
        // the old text is kept.
        if (q.x < 1 || q.y < 1 || q.x > to_width || q.y > to_height || q.x > columns.size()) continue;
        out += QStringView(text).sliced(last, m.capturedStart() - last);
        out += columns.at(q.x - 1) + QString::number(to_height - q.y + 1);
        last = m.capturedEnd();
    }
    out += QStringView(text).sliced(last);
    // The corners' compass words point where the vertices they go with do, and so do the sides'.
    return move_side_words(move_corner_words(out, move, from_width, from_height, to_width, to_height), move, from_width,
                           from_height, to_width, to_height);
}

// Names are compared with exact letter case. What follows "Label:" is taken whole, so "Label:a:b"
// yields LB with the text "a:b"; an unrecognised name yields an empty class.
MarkupClass classify_markup(const QString &mark_name) {
    static const std::array<std::pair<const char *, const char *>, 4> kinds = {
        {{"Triangle", "TR"}, {"Square", "SQ"}, {"Circle", "CR"}, {"Cross", "MA"}}};
    for (const auto &[name, property] : kinds) {
        if (mark_name == QLatin1String(name)) return {QString::fromLatin1(property), {}};
    }
    if (mark_name.startsWith(QStringLiteral("Label:"))) return {QStringLiteral("LB"), mark_name.mid(6)};
    return {};
}

std::optional<SGFTransform> get_symmetry_transform(int code, int size) {
    return get_symmetry_transform(code, size, size);
}

std::optional<SGFTransform> get_symmetry_transform(int code, int width, int height) {
    const auto s = symmetry_of_code(code);
    if (!s) return std::nullopt;
    return SGFTransform(*s, width, height);
}

// Returns the symmetry with the lowest score on a square board, or none without points. Repeated
// points count repeatedly in the diagonal sums but do not affect the gaps. Given weights must
// match the points one to one.
std::optional<SGFTransform> choose_geometric_transform(const std::vector<Point> &points, int board_size,
                                                       const std::vector<double> &weights) {
    if (points.empty()) return std::nullopt;
    if (!weights.empty() && weights.size() != points.size())
        throw core::ValueError(QStringLiteral("weights must have the same length as coords"));
    const int n = board_size;
    using Score = std::tuple<int, int, double, double, std::vector<Point>, QString>;
    std::optional<Score> best;
    Symmetry winner = Symmetry::Identity;
    for (const SymmetryRow &row : SYMMETRY_TABLE) {
        const SGFTransform t(row.symmetry, n, n);
        std::vector<Point> moved_points;
        moved_points.reserve(points.size());
        int min_x = 0, max_y = 0;
        double weighted = 0, plain = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            const Point q = t(points[i]);
            if (i == 0 || q.x < min_x) min_x = q.x;
            if (i == 0 || q.y > max_y) max_y = q.y;
            // Positive when a point is farther from the left edge than from the bottom. A lone
            // stone can land on (3,16) or (4,17) on 19 lines; both have gaps adding up to 5 with 3
            // the larger, but the diagonals are -1 and 1, so (4,17) wins.
            const double diagonal = (q.x - 1) - (n - q.y);
            weighted += (weights.empty() ? 1.0 : weights[i]) * diagonal;
            plain += diagonal;
            moved_points.push_back(q);
        }
        const int left_gap = min_x - 1;
        const int bottom_gap = n - max_y;
        // Sorted so that the comparison does not depend on the order in which the points were
        // passed.
        std::sort(moved_points.begin(), moved_points.end());
        Score score{left_gap + bottom_gap,   std::max(left_gap, bottom_gap), -weighted, -plain,
                    std::move(moved_points), QString::fromLatin1(row.name)};
        if (!best || score < *best) {
            best = std::move(score);
            winner = row.symmetry;
        }
    }
    return SGFTransform(winner, n, n);
}

// Keeps the number and order of the points; nothing is checked against the board or merged.
std::vector<Point> transform_coords(const std::vector<Point> &points, const std::optional<SGFTransform> &symmetry,
                                    const std::optional<SGFTransform> &transform) {
    std::vector<Point> out;
    out.reserve(points.size());
    for (const Point &p : points) out.push_back(moved(p, symmetry, transform));
    return out;
}

std::vector<MarkupEntry> transform_markup_entries(const std::vector<MarkupEntry> &entries,
                                                  const std::optional<SGFTransform> &symmetry,
                                                  const std::optional<SGFTransform> &transform) {
    std::vector<MarkupEntry> out;
    out.reserve(entries.size());
    for (const MarkupEntry &e : entries) {
        const Point q = moved(Point{e.x, e.y}, symmetry, transform);
        out.push_back({e.property, q.x, q.y, e.text});
    }
    return out;
}

// Gives none only for a text that is not two characters long. With bounds, each coordinate is
// pulled to the nearest line, so 20 on 19 lines becomes 19; without them the result may lie off
// the board.
std::optional<QString> transform_sgf_point(const QString &text, const std::optional<SGFTransform> &symmetry,
                                           const std::optional<SGFTransform> &transform,
                                           std::optional<std::pair<int, int>> bounds) {
    const auto p = sgf_to_coords(text);
    if (!p) return std::nullopt;
    Point q = moved(*p, symmetry, transform);
    if (bounds) {
        // std::clamp requires its upper limit not to be below the lower one, so a bound of 0 is
        // raised to 1.
        q.x = std::clamp(q.x, 1, std::max(1, bounds->first));
        q.y = std::clamp(q.y, 1, std::max(1, bounds->second));
    }
    return coords_to_sgf(q.x, q.y);
}

} // namespace eklo::problems
