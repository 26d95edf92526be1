/*
 * Reads SGF text into trees and flattens the first tree into lists of moves, variations, comments,
 * marks and setup stones. `parse` gets the root from `parse_tree`, takes size, setup and move
 * number from that root, then walks the whole tree twice: once for marks and once for lines and
 * comments. Both walks keep an explicit stack, so a long game cannot exhaust the call stack.
 */
#include "eklo_shared/sgf/sgf_parser.h"

#include "eklo_shared/sgf/move_numbering.h"
#include "eklo_shared/sgf/multilingual_text.h"
#include "eklo_shared/sgf/sgf_dimensions.h"
#include "eklo_shared/sgf/sgf_points.h"

namespace eklo::shared {

// Gives the width alone, as written and not range-checked: "19:13" gives 19. A missing or
// unreadable SZ gives 19 too.
int sgf_root_size(const SgfNodeView &root) {
    const auto size = parse_sgf_size_value(root.node_properties().first(u"SZ"));
    return size ? size->first : 19;
}

int first_sgf_size(QStringView text) {
    const auto roots = read_sgf_trees(text, {}, 1);
    return roots.empty() ? 19 : sgf_root_size(*roots.front());
}

namespace {

// Root-to-leaf lines depth first: the first is the main line (the first child at every branching),
// the others are the variations, each with its moves from the start. Comments come in the same
// walk order, each numbered by the moves on its line up to and including its node.
class VariationWalk {
public:
    // The whole walk runs here, so the results are complete once the object exists. `budget` is
    // the total number of moves that all variations together may hold; the main line is not
    // charged to it.
    VariationWalk(const SgfNodeView &root, const QString &language, qsizetype budget)
        : language_(language), budget_(budget) {
        run(root);
    }

    QList<SgfMove> main_line;
    QList<QList<SgfMove>> lines;
    QList<SgfComment> comments;
    bool truncated = false;

private:
    void visit(const SgfNodeView &node, QList<SgfMove> &line) {
        const SgfProperties &props = node.node_properties();
        const QStringList *move = props.find(u"B");
        bool black = true;
        if (!move) {
            move = props.find(u"W");
            black = false;
        }
        if (move) {
            static const QString B = QStringLiteral("B");
            static const QString W = QStringLiteral("W");
            // The number is the move's place on this line, counted from 1, so a variation's moves
            // carry on from the shared moves before it.
            line.append({black ? B : W, move->value(0), static_cast<int>(line.size()) + 1});
        }
        // Comes after the move is added, so a comment on the third move's node gets 3 and one on a
        // root without a move gets 0.
        if (const QStringList *c = props.find(u"C"); c && !c->isEmpty()) {
            comments.append({static_cast<int>(line.size()), comment_for_language(c->first(), language_)});
        }
    }

    void run(const SgfNodeView &root) {
        struct Frame {
            const SgfNodeView *node;
            qsizetype next;
            // Length of the line before this node's own move, to which the line is cut back when
            // the node is left.
            qsizetype line_before;
        };
        QList<SgfMove> line;
        bool have_main = false;
        visit(root, line);
        std::vector<Frame> stack{{&root, 0, 0}};
        while (!stack.empty()) {
            Frame &top = stack.back();
            const qsizetype count = top.node->child_count();
            // A leaf is on top of the stack just once, as it is popped in the same pass, so each
            // line is recorded once.
            if (count == 0) {
                if (!have_main) {
                    main_line = line;
                    have_main = true;
                } else if (budget_ - line.size() >= 0) {
                    budget_ -= line.size();
                    lines.append(line);
                } else {
                    truncated = true;
                }
            }
            if (top.next < count) {
                const SgfNodeView &child = top.node->child_view(top.next++);
                const qsizetype before = line.size();
                visit(child, line);
                // The push may move the stack's memory and invalidate `top`, so `next` was
                // advanced earlier and `top` is not touched again in this pass.
                stack.push_back({&child, 0, before});
                continue;
            }
            // Takes the node's move back before its next sibling is visited. If move a is followed
            // by b or c, the line goes a b, a, a c.
            line.resize(top.line_before);
            stack.pop_back();
        }
    }

    const QString &language_;
    qsizetype budget_;
};

// Gathers marks from the whole tree, not just the root: one entry for each of the four types with
// its points from all nodes, then one entry for each label.
void collect_marks(const SGFNode &root, QList<SgfMark> &marks) {
    static const QString TYPES[4] = {QStringLiteral("TR"), QStringLiteral("SQ"), QStringLiteral("CR"),
                                     QStringLiteral("MA")};
    QStringList points[4];
    QList<SgfMark> labels;
    std::vector<const SGFNode *> stack{&root};
    while (!stack.empty()) {
        const SGFNode *node = stack.back();
        stack.pop_back();
        for (int k = 0; k < 4; ++k) {
            if (const QStringList *v = node->properties.find(TYPES[k])) points[k].append(*v);
        }
        if (const QStringList *lb = node->properties.find(u"LB")) {
            for (const QString &value : *lb) {
                // Splits at the first colon, so "dd:A:1" labels dd with "A:1"; a value without a
                // colon is skipped.
                const qsizetype colon = value.indexOf(u':');
                if (colon < 0) continue;
                labels.append({QStringLiteral("LB"), {value.left(colon)}, value.mid(colon + 1)});
            }
        }
        // Pushed in reverse so that the first child is popped first and marks come in file order.
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(it->get());
    }
    for (int k = 0; k < 4; ++k) {
        points[k].removeAll(QString(""));
        if (!points[k].isEmpty()) marks.append({TYPES[k], points[k], QString()});
    }
    marks.append(labels);
}

} // namespace

SgfProperties SGFParser::parse_properties(QStringView node_text) { return read_sgf_properties(node_text); }

std::unique_ptr<SGFNode> SGFParser::parse_tree(QStringView sgf_text, const SgfReadOptions &options) const {
    auto roots = read_sgf_trees(sgf_text, options, 1);
    return roots.empty() ? nullptr : std::move(roots.front());
}

std::vector<std::unique_ptr<SGFNode>> SGFParser::parse_collection(QStringView sgf_text,
                                                                  const SgfReadOptions &options) const {
    return read_sgf_trees(sgf_text, options);
}

SgfParseResult SGFParser::parse(const QString &sgf_text) const {
    SgfParseResult result;
    // Set before the tree is read, so a result without a root still carries it.
    result.move_number_start = extract_move_number_start(sgf_text);
    result.root = parse_tree(sgf_text);
    if (!result.root) return result;
    const SGFNode &root = *result.root;
    result.size = sgf_root_size(root);
    // Points are expanded on sides held to 1..52, and for a rectangle the height counts as well,
    // which `result.size` leaves out.
    const auto [width, height] = lenient_sgf_size(root);
    for (const QPoint &p : sgf::expand_points(root.properties.value(u"AB"), width, height)) {
        result.black_stones.append(sgf::point_text(p));
    }
    for (const QPoint &p : sgf::expand_points(root.properties.value(u"AW"), width, height)) {
        result.white_stones.append(sgf::point_text(p));
    }
    collect_marks(root, result.marks);
    const QString root_mn = root.properties.first(u"MN");
    // A root MN takes precedence; the number found earlier is handed in as the second argument.
    if (!root_mn.isNull())
        result.move_number_start = coerce_move_number_start(QStringView(root_mn), result.move_number_start);
    VariationWalk walk(root, language, max_variation_moves);
    result.moves = std::move(walk.main_line);
    int number = 0;
    // Variations are numbered from 1 in walk order, and dropped ones leave no gap in the numbers.
    for (QList<SgfMove> &line : walk.lines) result.variations.append({++number, 0, std::move(line)});
    result.comments = std::move(walk.comments);
    result.variations_truncated = walk.truncated;
    return result;
}

} // namespace eklo::shared
