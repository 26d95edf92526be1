#pragma once
// The fuseki viewer's window-free rules: compact coordinates of the tree's moves, the labels of the
// continuations by their place (A to Z, then A1, B1, ... Z1, A2, ...), their order and move filter,
// the label font sizes at a cell size, and the tables' names within a base.
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace eklo::study {

// Two characters, column then row, each of "123456789ABCDEFGHIJ" for 0..18 from the top-left;
// nothing for any other text (the root's "00" included).
std::optional<std::pair<int, int>> fuseki_point(const QString &coord);
// The compact coordinate of a 0-based point; empty outside the board.
QString fuseki_coord(int x, int y);

// "A".."Z" for places 0..25, then the letter of (place − 26) mod 26 and the number
// (place − 26) div 26 + 1.
QString fuseki_place_label(int place);

struct FusekiContinuation {
    qint64 move_id = 0;
    QString coord;
    int games = 0;
    int black_wins = 0;
    bool operator==(const FusekiContinuation &) const = default;
};
// Children without games left out; a stable sort by games (or by black's win rate), largest first;
// "top10" and "top20" keep the first 10 or 20, any other filter keeps all.
QList<FusekiContinuation> order_continuations(QList<FusekiContinuation> children, bool by_win_rate,
                                              const QString &filter_mode);

struct FusekiLabelFonts {
    int single = 0; // a one-character label, normal
    int letter = 0; // the letter of a two-piece label, bold
    int number = 0; // its number, normal
};
FusekiLabelFonts fuseki_label_fonts(int cell_size);

// The base's table of `base` ("fuseki", "fusekiingames", "fusekitranspositions", "gogames",
// "players"): the sub-base's prefix, empty for the main base, then the name.
QString fuseki_table_name(const QString &table_prefix, const QString &base);

} // namespace eklo::study
