#pragma once
// A Go problem in memory: a tree of nodes, the root holding the setup position and every node
// below it one move of an answer or refutation line, each with the whole position after its move,
// its texts per language, its own marks and the SGF properties kept for writing back.
#include "eklo_shared/board/go_board.h"
#include "eklo_shared/go/position.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace eklo::problems {

using go::Point;

// Stones on the kernel's Position plus the marks on the board ("Triangle", "Square", "Circle",
// "Cross", "Label:<text>"), by 1-based point.
struct ProblemPosition {
    go::Position stones;
    std::map<Point, QString> marks;

    explicit ProblemPosition(int width = 19, int height = 19) : stones(go::BoardSize(width, height)) {}
    int width() const { return stones.size().width(); }
    int height() const { return stones.size().height(); }
    QString mark_at(const Point &p) const;
};

// The cell grid form of the board windows: [x][y] with a border ring, "Stone", "Markup", "Type".
shared::BoardGrid get_board_state(const ProblemPosition &position);
// Reads stones and marks of the playing points; any stone text other than the two colours is free.
ProblemPosition position_from_grid(const shared::BoardGrid &grid);

// Texts per language code in insertion order; a later set of a code replaces its text in place.
class LanguageTexts {
public:
    bool empty() const { return entries_.empty(); }
    void set(const QString &code, const QString &text);
    // Drops the code's entry (looked up in lower case); the others keep their order.
    void remove(const QString &code);
    void clear() { entries_.clear(); }
    // The text of the code (looked up in lower case), or an empty text.
    QString get(const QString &code) const;
    const std::vector<std::pair<QString, QString>> &entries() const { return entries_; }
    bool operator==(const LanguageTexts &) const = default;

private:
    std::vector<std::pair<QString, QString>> entries_;
};

// A packed comment or title as the file had it, with the languages it was split into: while those
// are unchanged, the writer gives the text back as read (its order, its line form, its empty
// sections), so an open and a save change nothing.
struct PackedText {
    QString text;
    LanguageTexts split;
};

// SGF identifier -> its (unescaped) values, in the order read.
using SgfProperties = std::vector<std::pair<QString, QStringList>>;

class ProblemNode {
public:
    explicit ProblemNode(ProblemPosition board_state);
    ~ProblemNode(); // frees deep lines without recursion
    ProblemNode(const ProblemNode &) = delete;
    ProblemNode &operator=(const ProblemNode &) = delete;

    // A node with this position and no move, texts or marks, appended to the children.
    ProblemNode *add_child(ProblemPosition board_state);

    // Unique among the nodes of the process, never reused: who waits for an answer about a node
    // (an engine on a worker) tells it from a later node at the same address or with the same
    // position.
    const quint64 serial;
    ProblemPosition board_state;
    ProblemNode *parent = nullptr;
    std::optional<QString> move_pt;    // two SGF letters; "" is a pass; none: no move
    std::optional<QString> move_color; // "B" or "W"
    std::optional<QString> title;
    QString comment;
    bool is_correct = false;
    bool is_wrong = false;
    std::vector<std::unique_ptr<ProblemNode>> children;
    // The move-free root that a file of several game trees is read into, each child the root of one
    // tree: written back, each child is a game tree of its own again.
    bool collection_root = false;
    std::set<Point> markup_points; // the points whose marks belong to this node itself
    LanguageTexts comments_by_lang;
    LanguageTexts titles_by_lang;
    std::optional<PackedText> packed_comment, packed_title;
    SgfProperties sgf_properties;
};

// What the state rebuild asks of a board.
class GoBoardLike {
public:
    virtual ~GoBoardLike() = default;
    virtual void set_board_state(const ProblemPosition &state) = 0;
    virtual ProblemPosition get_board_state() const = 0;
    // Puts a stone on the point without captures, replacing what it held.
    virtual void set_stone(const Point &p, go::Color color) = 0;
};
using BoardFactory = std::function<std::unique_ptr<GoBoardLike>()>;
// A board that places stones as setup on the kernel's Position.
BoardFactory setup_board_factory();

// level is "info", "warning" or "error".
using ProblemLogger = std::function<void(const QString &level, const QString &line)>;

// Every node's position again from its parent's and its move (the stone put down, nothing
// captured); a failing board keeps the node's old position and its children start from the parent's.
void rebuild_problem_tree_states(ProblemNode *root, const BoardFactory &board_factory, ProblemPosition root_state,
                                 int board_width, int board_height, const ProblemLogger &logger = {});

// Every two-letter move through `transform`; results off the board leave the move as it was.
void transform_problem_tree_moves(ProblemNode *root, const std::function<Point(const Point &)> &transform, int width,
                                  int height, const ProblemLogger &logger = {});

} // namespace eklo::problems
