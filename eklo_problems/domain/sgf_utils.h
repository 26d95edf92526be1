#pragma once
// Small pure helpers of problem SGF: text escaping, stone references in Russian comments, points
// as SGF letters and engine vertices, mark names as SGF properties, the eight board symmetries by
// their stored codes 0..7 and the normalising transform that moves a problem into the bottom-left
// corner. Coordinates are 1-based (x, y) with y from the top.
#include "eklo_shared/board/symmetry.h"
#include "eklo_shared/go/types.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace eklo::problems {

using go::Point;

// A board symmetry bound to a board of width x height lines, carrying its stored name.
class SGFTransform {
public:
    SGFTransform(shared::Symmetry symmetry, int width, int height);

    Point operator()(const Point &p) const;
    shared::Symmetry symmetry() const { return symmetry_; }
    // "identity", "rotate_90", ... (the names stored with normalised problems).
    QString name() const;
    int width() const { return width_; }
    int height() const { return height_; }

private:
    shared::Symmetry symmetry_;
    int width_;
    int height_;
};

// The stored names and codes of the symmetries, one table.
QString transform_name(shared::Symmetry s);
std::optional<shared::Symmetry> symmetry_of_name(const QString &name);
// The symmetry of a stored code 1..7; nullopt for 0 and any other value.
std::optional<shared::Symmetry> symmetry_of_code(int code);

// Backslashes doubled, then "]" preceded by a backslash.
QString escape_sgf_text(const QString &text);
// "ч5" -> "❺", "б2" -> "②", "чкт" -> "▲", "ча" -> "●А" and so on.
QString comment_token_unify(const QString &text);

// No range check: (1, 1) -> "aa".
QString coords_to_sgf(int x, int y);
// Any text of exactly two characters, no range check; nullopt otherwise.
std::optional<Point> sgf_to_coords(const QString &text);
// "aa" on 19x19 -> "A19"; nullopt for another length or a point off the board.
std::optional<QString> sgf_point_to_vertex(const QString &text, int width, int height);

struct MarkupClass {
    QString property; // "TR", "SQ", "CR", "MA", "LB"; empty when unknown
    QString label;    // for "LB"
    bool known() const { return !property.isEmpty(); }
};
MarkupClass classify_markup(const QString &mark_name);

struct MarkupEntry {
    QString property;
    int x = 0;
    int y = 0;
    QString text;
    bool operator==(const MarkupEntry &) const = default;
};

// The transform of a stored code on a square board of `size`; nullopt for 0 and values outside 1..7.
std::optional<SGFTransform> get_symmetry_transform(int code, int size);
// The same on a rectangular board (the sides swap for the diagonal ones).
std::optional<SGFTransform> get_symmetry_transform(int code, int width, int height);

// Throws core::ValueError "weights must have the same length as coords". Nullopt for no points.
std::optional<SGFTransform> choose_geometric_transform(const std::vector<Point> &points, int board_size,
                                                       const std::vector<double> &weights = {});

std::vector<Point> transform_coords(const std::vector<Point> &points, const std::optional<SGFTransform> &symmetry,
                                    const std::optional<SGFTransform> &transform);
std::vector<MarkupEntry> transform_markup_entries(const std::vector<MarkupEntry> &entries,
                                                  const std::optional<SGFTransform> &symmetry,
                                                  const std::optional<SGFTransform> &transform);
// The board points a text names as vertices ("R16", "kill at C3"; an upper-case column letter
// without "I" and a row number, standing alone) moved by `move`, so a comment keeps pointing at its
// stones when the problem is turned. Vertices are read on a board of from_width x from_height and
// written on one of to_width x to_height; a vertex off the board, or moved off it, stays as written.
// The compass words of the corners ("NW", "north-east", "upper left", "bottom right") turn with
// them, so "NW: black C17" turned into the lower right corner reads "SE: black R3"; so do the words
// of the sides and of the directions along them ("the upper side", "extends downwards", "to the
// left").
QString move_vertices_in_text(const QString &text, const std::function<Point(const Point &)> &move, int from_width,
                              int from_height, int to_width, int to_height);

// Nullopt when the text is no point; bounds (max x, max y) clamp the result.
std::optional<QString> transform_sgf_point(const QString &text, const std::optional<SGFTransform> &symmetry,
                                           const std::optional<SGFTransform> &transform,
                                           std::optional<std::pair<int, int>> bounds = std::nullopt);

} // namespace eklo::problems
