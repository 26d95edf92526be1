#pragma once
// Book-style static diagrams of a game: every move of a stretch stands as a numbered stone, even
// when captured later, and a move on a point already used in the diagram becomes a footnote.
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace eklo::study {

enum class StoneColor { EMPTY = 0, BLACK = 1, WHITE = 2 };

// (x, y): column and row, 0-based from the top-left corner.
using BoardPoint = std::pair<int, int>;

struct Move {
    int x = 0;
    int y = 0;
    StoneColor color = StoneColor::BLACK;
    bool operator==(const Move &) const = default;
};

struct NumberedMove {
    int x = 0;
    int y = 0;
    StoneColor color = StoneColor::BLACK;
    int move_num = 0;
    bool operator==(const NumberedMove &) const = default;
};

struct DiagramStone {
    StoneColor color = StoneColor::BLACK;
    int move_num = 0;
    bool operator==(const DiagramStone &) const = default;
};

class StaticDiagram {
public:
    StaticDiagram(int start_move_, int end_move_, int board_size_ = 19)
        : start_move(start_move_), end_move(end_move_), board_size(board_size_) {}

    int start_move;
    int end_move;
    int board_size;
    std::map<BoardPoint, DiagramStone> stones;
    std::map<BoardPoint, QList<int>> overlaps;
    std::vector<NumberedMove> moves;

    void add_move(int x, int y, StoneColor color, int move_num);
    // "{later} at {first}" for every later move on an overlapped point, in plain character order.
    QStringList get_footnotes() const;
};

// The moves of the main line of an SGF record. Passes ("" or "tt") and points outside "a" to "s"
// are no moves and take no number. Never fails.
std::vector<Move> simple_sgf_parse(const QString &sgf_content);

class StaticDiagramRenderer {
public:
    explicit StaticDiagramRenderer(QString sgf_content_);

    QString sgf_content;
    int board_size = 19;
    std::vector<Move> moves;
    int total_moves = 0;

    // Modes "all", "2", "3", "4" and "moves"; any other text gives no diagram. A moves_per_diagram
    // below 1 is taken as 1, so the split always ends.
    std::vector<StaticDiagram> generate_diagrams(const QString &diagram_mode = QStringLiteral("all"),
                                                 int moves_per_diagram = 25) const;
    // The diagram of the moves with 0-based indices start_index up to, not including, end_index.
    StaticDiagram create_diagram(int start_index, int end_index) const;
    std::optional<Move> get_move_at(int move_number) const;
};

} // namespace eklo::study
