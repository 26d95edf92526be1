#pragma once
// Stored forms of the corner problem database: every writer normalises, orients and codes an SGF
// text through these functions, so the same input always gives the same stored text, hash and
// position codes. Points are 1-based (x, y) with y from the top, as SGF letters read ("a" = 1).
#include "eklo_shared/go/types.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace eklo::problems::corner {

using go::Point;
using Points = std::vector<Point>;

// A transform of the grid with its name.
struct NamedTransform {
    QString name;
    std::function<Point(const Point &)> map;
    Point operator()(const Point &p) const { return map(p); }
};

// The eight symmetries of an n x n grid, in stored order: identity, rot90, rot180, rot270,
// reflect_h, reflect_v, diag_main, diag_anti.
struct SymTransform {
    const char *name;
    Point (*image)(const Point &p, int n);
};
extern const std::array<SymTransform, 8> SYM_TRANSFORMS;

// CR LF and lone CR become LF, trailing white space of every line goes, blank lines at the start
// and the end go, one LF ends the text. The empty text stays empty.
QString normalize_sgf(const QString &text);

struct SgfPoints {
    Points black, white;
    bool operator==(const SgfPoints &) const = default;
};
// The setup stones ("AB"/"AW" directly followed by bracketed two-letter values a..s), and with
// `include_moves` also the moves (";B[..]" and ";W[..]") after them, in text order.
SgfPoints parse_sgf_points(const QString &sgf_text, bool include_moves = false);
// Setup stones and moves.
SgfPoints static_parse_points(const QString &sgf_text);

// The grid a text is oriented on: its declared square size when that is 1..19 (19 when it
// declares none); nullopt for any other declared size, whose text is stored as given.
std::optional<int> orientation_grid(const QString &sgf_text);

NamedTransform choose_top_left_transform(const Points &black, const Points &white, int n = 19);
NamedTransform choose_bottom_left_transform(const Points &black, const Points &white, int n = 19);
// The text with its setup stones and moves turned; everything else (marks, comments, points in
// forms the readers skip) stays as it was.
QString orient_sgf_top_left(const QString &sgf_text);
QString orient_sgf_bottom_left(const QString &sgf_text);

Points apply_transform(const Points &points, const NamedTransform &transform);

struct CanonicalPosition {
    Points black, white;
    QString transform;
};
// Both colours under the one transform that brings all stones into the bottom-left corner.
CanonicalPosition canonicalize_position(const Points &black, const Points &white);

// SHA-1 (40 lower-case hex digits) of the points sorted by x then y, written "x.y" and joined
// with ";" ((3, 17) and (1, 19) give "1.19;3.17").
QString hash_coords(Points points);

struct PositionCodes {
    QString cod_b, cod_w;
    bool operator==(const PositionCodes &) const = default;
};
// The hashes of the canonical black and white lists.
PositionCodes position_codes(const Points &black, const Points &white);
// The codes of a text's setup stones.
PositionCodes position_codes(const QString &sgf_text);

// SHA-1 of the text without CR and outer white space; nullopt when nothing is left.
std::optional<QString> sgf_text_hash(const QString &sgf_text);

// The text as stored: normalised, then oriented into the bottom-left corner.
QString stored_sgf(const QString &sgf_text);

} // namespace eklo::problems::corner
