#pragma once
// The visible range of a diagram's board: columns counted from the left and rows from the bottom,
// 1-based and inclusive, each end known or not, plus the "arbitrary" flag of the 5-14 preset.
// Stored in the columns of the same names of page_diagram_links.
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <tuple>

namespace eklo::shared {

class BoardView {
public:
    using End = std::optional<int>;

    BoardView() = default;
    BoardView(End col_from, End col_to, End row_from, End row_to, bool is_arbitrary = false)
        : col_from_(col_from), col_to_(col_to), row_from_(row_from), row_to_(row_to), is_arbitrary_(is_arbitrary) {}

    // A view from loose values (database columns, JSON): null or an empty text is an unknown end.
    // ValueError "Line range is outside the SGF board" for an end that is not a whole number and
    // "is_arbitrary must be boolean" for a flag that is not a boolean (null counts as false).
    static BoardView from_values(const QVariant &col_from, const QVariant &col_to, const QVariant &row_from,
                                 const QVariant &row_to, const QVariant &is_arbitrary = false);
    static BoardView from_dict(const QVariantMap &values);

    End col_from() const { return col_from_; }
    End col_to() const { return col_to_; }
    End row_from() const { return row_from_; }
    End row_to() const { return row_to_; }
    bool is_arbitrary() const { return is_arbitrary_; }
    // True when all four ends are unknown (the whole board).
    bool is_empty() const { return !col_from_ && !col_to_ && !row_from_ && !row_to_; }

    // This view, or ValueError: "Both ends of each range must be known or both unknown", "Line
    // range is outside the SGF board" (1 <= from <= to <= the SGF's width or height, or 52 without
    // an SGF), "Arbitrary requires explicit ranges"; the errors of sgf_dimensions pass through.
    const BoardView &validate(const std::optional<QString> &sgf = std::nullopt) const;

    // Columns and rows 5..14 with the flag set, for a 19x19 SGF only; ValueError "The Arbitrary
    // preset 5–14 is defined only for a 19×19 board" on any other size.
    static BoardView arbitrary(const QString &sgf);

    std::tuple<End, End, End, End, bool> parameters() const {
        return {col_from_, col_to_, row_from_, row_to_, is_arbitrary_};
    }
    // "col_from", "col_to", "row_from", "row_to" (an int or null) and "is_arbitrary" (a bool).
    QVariantMap to_dict() const;

    bool operator==(const BoardView &) const = default;

private:
    End col_from_;
    End col_to_;
    End row_from_;
    End row_to_;
    bool is_arbitrary_ = false;
};

// The 1-based (first, last) of `count` lines centred on `total`:
// first = max(1, min((total + 1) / 2 - count / 2, total - count + 1)); an even span starts one line
// lower. ValueError "Visible line count must fit the board." unless 1 <= count <= total.
std::pair<int, int> centered_interval(int count, int total);

} // namespace eklo::shared
