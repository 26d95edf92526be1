#pragma once
// The SGF reader: a game tree of SGFNode from SGF text, plus a flat summary of the diagram.
//
// Reading is lenient and never raises; the tree comes from the reading core (sgf_read_core.h) with
// its lenient identifiers: lower-case letters in identifiers (old "AddBlack" style) are ignored and
// blanks may stand before values.
#include "eklo_shared/sgf/sgf_node.h"
#include "eklo_shared/sgf/sgf_read_core.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace eklo::shared {

struct SgfMove {
    QString color;  // "B" or "W"
    QString point;  // as written; "" for a pass
    int number = 0; // 1-based place on its line
    bool operator==(const SgfMove &) const = default;
};

struct SgfVariation {
    int number = 0;     // 1, 2, 3 ... in list order
    int start_move = 0; // lines always hold their moves from the start
    QList<SgfMove> moves;
};

struct SgfComment {
    int move_number = 0; // moves on the line up to the commented node; 0 before the first move
    QString text;        // the section of the parser's language
};

struct SgfMark {
    QString type; // "TR", "SQ", "CR", "MA" or "LB"
    QStringList points;
    QString label; // "LB" records only
};

struct SgfParseResult {
    int size = 19;                     // first number of the first game tree's root SZ
    QStringList black_stones;          // the root's AB points, ranges expanded
    QStringList white_stones;          // the root's AW points
    QList<SgfMark> marks;              // TR, SQ, CR, MA (one record each) and LB records of the whole tree
    QList<SgfMove> moves;              // the main line
    QList<SgfVariation> variations;    // the other root-to-leaf lines, depth first
    bool variations_truncated = false; // lines past the parser's move budget were left out
    QList<SgfComment> comments;
    int move_number_start = 1;
    std::unique_ptr<SGFNode> root; // first game tree; null for blank or unreadable text
};

// The first number of the root's SZ ("n" or "w:h", as the reading core reads the identifier and
// its value: old long names and blanks before the value included); 19 without a readable one.
int sgf_root_size(const SgfNodeView &root);
// The same for the first game tree of the text; an SZ elsewhere (a later game tree, a node below
// the root, a comment) says nothing about the board.
int first_sgf_size(QStringView text);

class SGFParser {
public:
    explicit SGFParser(QString language_ = QStringLiteral("en")) : language(std::move(language_)) {}

    QString language; // preferred language of multilingual comments
    // Moves that all variation lines of one parse may hold together. Each line repeats its moves
    // from the start, so a huge tree that branches all along its main line would otherwise need
    // memory in the square of its length.
    qsizetype max_variation_moves = 1'000'000;

    SgfParseResult parse(const QString &sgf_text) const;
    // The root of the first game tree, or null for blank or unreadable text.
    std::unique_ptr<SGFNode> parse_tree(QStringView sgf_text, const SgfReadOptions &options = {}) const;
    // Every game tree of a collection, in file order.
    std::vector<std::unique_ptr<SGFNode>> parse_collection(QStringView sgf_text,
                                                           const SgfReadOptions &options = {}) const;
    // The properties of one node's text ("B[pd]C[...]"), read with the same rules.
    static SgfProperties parse_properties(QStringView node_text);
};

} // namespace eklo::shared
