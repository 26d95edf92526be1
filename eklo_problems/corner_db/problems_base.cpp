/*
 * Brings SGF text and stone lists into the form in which corner problems are stored and compared.
 * Text is cleaned first, then two regular expressions find its stones, one symmetry is chosen from
 * all of them together, and the same expressions guide the rewriting of the letters. Position
 * codes take a separate path: setup stones only, turned on a grid of 19, sorted and hashed per
 * colour. Changing a pattern, the choice of symmetry or the hashed format changes the results, so
 * newly computed values would stop matching rows already stored.
 */
#include "eklo_problems/corner_db/problems_base.h"

#include "eklo_problems/domain/sgf_utils.h"
#include "eklo_shared/sgf/sgf_dimensions.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <tuple>

namespace eklo::problems::corner {

// Coordinates are 1-based, so n + 1 - c mirrors one and keeps it within 1..n. On n = 19, rot90
// takes (3, 17) to (3, 3) and rot270 takes that back to (3, 17).
const std::array<SymTransform, 8> SYM_TRANSFORMS{{
    {"identity", [](const Point &p, int) { return p; }},
    {"rot90",
     [](const Point &p, int n) {
         return Point{n + 1 - p.y, p.x};
     }},
    {"rot180",
     [](const Point &p, int n) {
         return Point{n + 1 - p.x, n + 1 - p.y};
     }},
    {"rot270",
     [](const Point &p, int n) {
         return Point{p.y, n + 1 - p.x};
     }},
    {"reflect_h",
     [](const Point &p, int n) {
         return Point{p.x, n + 1 - p.y};
     }},
    {"reflect_v",
     [](const Point &p, int n) {
         return Point{n + 1 - p.x, p.y};
     }},
    {"diag_main",
     [](const Point &p, int) {
         return Point{p.y, p.x};
     }},
    {"diag_anti",
     [](const Point &p, int n) {
         return Point{n + 1 - p.y, n + 1 - p.x};
     }},
}};

namespace {

// Group 2 holds the whole run of values. Each value is exactly four characters, "[xy]", which is
// why the callers step through the run by 4 and read two letters at offset 1.
const QRegularExpression &setup_group() {
    static const QRegularExpression re(QStringLiteral("(AB|AW)((?:\\[[a-s]{2}\\])+)"));
    return re;
}
// The colour must follow the semicolon directly, so a move placed after another property of its
// node is not matched. Neither is "[tt]", because t lies outside a..s.
const QRegularExpression &move() {
    static const QRegularExpression re(QStringLiteral(";([BW])\\[([a-s]{2})\\]"));
    return re;
}

// Only called on the two letters a regular expression matched.
Point letters_point(QStringView value) {
    if (value.size() != 2) return {};
    return {value.front().unicode() - u'a' + 1, value.back().unicode() - u'a' + 1};
}

// Binds n into the table's function so that callers need only pass a point. A name that is not in
// the table yields the identity.
NamedTransform sym_transform(const char *name, int n) {
    for (const SymTransform &t : SYM_TRANSFORMS)
        if (qstrcmp(t.name, name) == 0) {
            const auto image = t.image;
            return {QString::fromLatin1(t.name), [image, n](const Point &p) { return image(p, n); }};
        }
    return {"identity", [](const Point &p) { return p; }};
}

NamedTransform identity() {
    return {"identity", [](const Point &p) { return p; }};
}

NamedTransform named(const SGFTransform &t) {
    return {t.name(), [t](const Point &p) { return t(p); }};
}

// The patterns accept a..s whatever the board size, so a 9 x 9 text can name (19, 19). Such points
// are dropped here, before they can sway the choice of transform.
Points on_grid(const Points &points, int n) {
    Points kept;
    for (const Point &p : points)
        if (p.x >= 1 && p.x <= n && p.y >= 1 && p.y <= n) kept.push_back(p);
    return kept;
}

QString rewrite_value(QStringView value, const NamedTransform &t, int n) {
    const Point q = t(letters_point(value));
    // A symmetry maps the grid onto itself, so a point outside it stays outside. With n = 9, "ss"
    // under rot180 becomes (-9, -9) and the original letters are kept.
    if (q.x < 1 || q.x > n || q.y < 1 || q.y > n) return value.toString();
    return QString(QChar(u'a' + q.x - 1)) + QChar(u'a' + q.y - 1);
}

// Works in two passes, setup stones first and then moves over the result. No stone is turned
// twice, since a move match needs a semicolon before its colour and a setup match needs the A. In
// both passes `at` marks the end of the last match, and the text between matches is copied
// unchanged.
QString rewrite(const QString &text, const NamedTransform &t, int n) {
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    for (auto it = setup_group().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(at, m.capturedStart() - at);
        out += m.captured(1);
        const QString values = m.captured(2);
        for (qsizetype i = 0; i < values.size(); i += 4)
            out += u'[' + rewrite_value(QStringView(values).mid(i + 1, 2), t, n) + u']';
        at = m.capturedEnd();
    }
    out += QStringView(text).mid(at);
    QString result;
    result.reserve(out.size());
    at = 0;
    for (auto it = move().globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        result += QStringView(out).mid(at, m.capturedStart() - at);
        result += u';' + m.captured(1) + u'[' + rewrite_value(m.capturedView(2), t, n) + u']';
        at = m.capturedEnd();
    }
    result += QStringView(out).mid(at);
    return result;
}

// Setup stones and moves together decide the transform, but only those on the declared grid. An
// unsupported size or an identity result returns the text exactly as it came.
QString orient(const QString &text, bool bottom_left) {
    if (text.isEmpty()) return text;
    const std::optional<int> n = orientation_grid(text);
    if (!n) return text;
    const SgfPoints points = static_parse_points(text);
    const Points black = on_grid(points.black, *n), white = on_grid(points.white, *n);
    const NamedTransform t = bottom_left ? choose_bottom_left_transform(black, white, *n)
                                         : choose_top_left_transform(black, white, *n);
    if (t.name == QLatin1String("identity")) return text;
    return rewrite(text, t, *n);
}

QString sha1_hex(const QString &text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace

QString normalize_sgf(const QString &text) {
    if (text.isEmpty()) return text;
    QString unified = text;
    // CR LF has to go first: replacing lone CRs before it would turn each CR LF into two line
    // ends.
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = unified.split(u'\n');
    for (QString &line : lines) {
        // Trimming comes before the removal of blank lines, so lines holding only spaces count as
        // blank too. A text of nothing but white space ends up as a single LF.
        qsizetype end = line.size();
        while (end > 0 && line[end - 1].isSpace()) --end;
        line.truncate(end);
    }
    while (!lines.isEmpty() && lines.first().isEmpty()) lines.removeFirst();
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines.join(u'\n') + u'\n';
}

// All setup stones come before any move, even if a move stands earlier in the text. Repeated
// points are kept. With moves included, "(;AB[aa][bb];W[cc])" gives black (1, 1), (2, 2) and white
// (3, 3).
SgfPoints parse_sgf_points(const QString &sgf_text, bool include_moves) {
    SgfPoints points;
    if (sgf_text.isEmpty()) return points;
    for (auto it = setup_group().globalMatch(sgf_text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        Points &list = m.capturedView(1) == QLatin1String("AB") ? points.black : points.white;
        const QStringView values = m.capturedView(2);
        for (qsizetype i = 0; i < values.size(); i += 4) list.push_back(letters_point(values.mid(i + 1, 2)));
    }
    if (include_moves) {
        for (auto it = move().globalMatch(sgf_text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            (m.capturedView(1) == QLatin1String("B") ? points.black : points.white)
                .push_back(letters_point(m.capturedView(2)));
        }
    }
    return points;
}

SgfPoints static_parse_points(const QString &sgf_text) { return parse_sgf_points(sgf_text, true); }

std::optional<int> orientation_grid(const QString &sgf_text) {
    // The first tree's own size: an SZ of another node or tree is not it.
    const auto size = shared::parse_sgf_size_value(shared::first_root_size_value(sgf_text));
    if (!size) return 19;
    const auto [width, height] = *size;
    if (width != height || width < 1 || width > 19) return std::nullopt;
    return width;
}

// Compares the mean of all stones with the middle line to find their quadrant, then mirrors that
// quadrant to the top left. On n = 19 the middle is 10, so (17, 3) and (16, 4), with mean (16.5,
// 3.5), take reflect_v and become (3, 3) and (4, 4).
NamedTransform choose_top_left_transform(const Points &black, const Points &white, int n) {
    Points all = black;
    all.insert(all.end(), white.begin(), white.end());
    if (all.empty()) return identity();
    double sum_x = 0, sum_y = 0;
    for (const Point &p : all) sum_x += p.x, sum_y += p.y;
    const double mean_x = sum_x / static_cast<double>(all.size()), mean_y = sum_y / static_cast<double>(all.size());
    const double middle = (n + 1) / 2.0;
    // A mean exactly on a middle line settles no quadrant, so all four candidates compete by
    // score. Otherwise a single candidate wins unopposed.
    std::vector<const char *> candidates;
    if (mean_x < middle && mean_y < middle) candidates = {"identity"};
    else if (mean_x > middle && mean_y < middle) candidates = {"reflect_v"};
    else if (mean_x < middle && mean_y > middle) candidates = {"reflect_h"};
    else if (mean_x > middle && mean_y > middle) candidates = {"rot180"};
    else candidates = {"identity", "reflect_v", "reflect_h", "rot180"};
    using Score = std::tuple<int, int, int, int, int>;
    std::optional<Score> best;
    NamedTransform winner = identity();
    for (const char *name : candidates) {
        const NamedTransform t = sym_transform(name, n);
        int min_x = 0, min_y = 0, max_x = 0, max_y = 0, below = 0;
        bool first = true;
        for (const Point &p : all) {
            const Point q = t(p);
            if (first || q.x < min_x) min_x = q.x;
            if (first || q.y < min_y) min_y = q.y;
            if (first || q.x > max_x) max_x = q.x;
            if (first || q.y > max_y) max_y = q.y;
            if (q.y < q.x) ++below;
            first = false;
        }
        // Tuples compare from left to right and the smallest wins: nearest to the left edge, then
        // to the top, then most stones with y < x (negated so that more is smaller), then the
        // tightest extent.
        const Score score{min_x, min_y, -below, max_x, max_y};
        // The strict comparison lets the earlier candidate win a tie. A lone stone at (10, 3)
        // scores the same under identity and reflect_v, so identity stays.
        if (!best || score < *best) {
            best = score;
            winner = t;
        }
    }
    return winner;
}

NamedTransform choose_bottom_left_transform(const Points &black, const Points &white, int n) {
    Points all = black;
    all.insert(all.end(), white.begin(), white.end());
    const std::optional<SGFTransform> t = choose_geometric_transform(all, n);
    return t ? named(*t) : identity();
}

QString orient_sgf_top_left(const QString &sgf_text) { return orient(sgf_text, false); }
QString orient_sgf_bottom_left(const QString &sgf_text) { return orient(sgf_text, true); }

Points apply_transform(const Points &points, const NamedTransform &transform) {
    Points out;
    out.reserve(points.size());
    for (const Point &p : points) out.push_back(transform(p));
    return out;
}

// Both colours must share one transform, since turning them separately would lose their relative
// placement. The grid is fixed at 19 here, unlike in orient, which uses the text's own size.
CanonicalPosition canonicalize_position(const Points &black, const Points &white) {
    Points all = black;
    all.insert(all.end(), white.begin(), white.end());
    const std::optional<SGFTransform> t = choose_geometric_transform(all, 19);
    if (!t) return {black, white, "identity"};
    const NamedTransform transform = named(*t);
    return {apply_transform(black, transform), apply_transform(white, transform), transform.name};
}

// Takes the list by value, so sorting leaves the caller's order alone. Duplicate points are not
// merged and change the hash, and all empty lists share one hash.
QString hash_coords(Points points) {
    std::sort(points.begin(), points.end(),
              [](const Point &a, const Point &b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
    QStringList parts;
    parts.reserve(static_cast<qsizetype>(points.size()));
    for (const Point &p : points) parts << QString::number(p.x) + u'.' + QString::number(p.y);
    return sha1_hex(parts.join(u';'));
}

PositionCodes position_codes(const Points &black, const Points &white) {
    const CanonicalPosition c = canonicalize_position(black, white);
    return {hash_coords(c.black), hash_coords(c.white)};
}

// Moves are left out, so two texts with the same setup but different solutions get equal codes.
PositionCodes position_codes(const QString &sgf_text) {
    const SgfPoints points = parse_sgf_points(sgf_text);
    return position_codes(points.black, points.white);
}

std::optional<QString> sgf_text_hash(const QString &sgf_text) {
    QString text = sgf_text;
    // Only CRs and the outer white space are ignored. Spaces at the end of inner lines still
    // count, unlike in text that went through normalize_sgf.
    text.remove(u'\r');
    text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    return sha1_hex(text);
}

// Turning only swaps coordinate letters for others, so the line ends and trimming set by
// normalisation survive it.
QString stored_sgf(const QString &sgf_text) { return orient_sgf_bottom_left(normalize_sgf(sgf_text)); }

} // namespace eklo::problems::corner
