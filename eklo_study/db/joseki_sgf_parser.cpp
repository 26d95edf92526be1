/*
 * Turns SGF text into a tree of move nodes and answers queries on it. The text is normalised and
 * handed to the shared reader, whose generic nodes are then copied into JosekiNode records by a
 * stack walk that keeps the order of variations. The queries read the tree of the last parse and
 * give empty results before the first one.
 */
#include "eklo_study/db/joseki_sgf_parser.h"

#include "eklo_shared/sgf/sgf_read_core.h"

#include <QRegularExpression>

namespace eklo::study {

namespace {

// Runs over the whole text before it is read, so line breaks inside property values become blanks
// as well.
QString collapse_white_space(const QString &text) {
    static const QRegularExpression runs(QStringLiteral("\\s+"));
    QString collapsed = text;
    collapsed.replace(runs, QStringLiteral(" "));
    return collapsed;
}

std::optional<JosekiEntry> move_of(const shared::SgfProperties &properties) {
    for (const char *color : {"B", "W"}) {
        const QStringList *values = properties.find(QString::fromLatin1(color));
        if (!values) continue;
        const QString value = values->isEmpty() ? QString() : values->front();
        if (value.size() < 2) return JosekiEntry{QLatin1String(color), -1, -1};
        // Letters count from a = 1, column first: "cd" gives (3, 4).
        const int x = value[0].unicode() - 'a' + 1;
        const int y = value[1].unicode() - 'a' + 1;
        if (x < 1 || x > 19 || y < 1 || y > 19) return std::nullopt;
        return JosekiEntry{QLatin1String(color), x, y};
    }
    return std::nullopt;
}

} // namespace

// Each node hands its children to the flat list before it is freed, so the nested destructor call
// finds nothing left and the call depth stays constant.
JosekiNode::~JosekiNode() {
    std::vector<std::unique_ptr<JosekiNode>> pending = std::move(children);
    while (!pending.empty()) {
        std::unique_ptr<JosekiNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto &child : node->children) pending.push_back(std::move(child));
        node->children.clear();
    }
}

JosekiNode *JosekiNode::add_child(std::unique_ptr<JosekiNode> node) {
    children.push_back(std::move(node));
    return children.back().get();
}

QList<JosekiEntry> JosekiNode::get_next_moves() const {
    QList<JosekiEntry> moves;
    for (const auto &child : children) {
        if (child->move) moves.append(*child->move);
    }
    return moves;
}

// Replaces the root, so node pointers from an earlier parse become invalid. The returned pointer
// stays owned by the parser.
JosekiNode *JosekiSGFParser::parse(const QString &sgf_content) {
    root = std::make_unique<JosekiNode>();
    shared::SgfReadOptions options;
    options.names = shared::SgfNameRule::UpperCaseRun;
    const auto trees = shared::read_sgf_trees(collapse_white_space(sgf_content).trimmed(), options);
    struct Frame {
        const shared::SGFNode *node;
        JosekiNode *parent;
    };
    std::vector<Frame> stack;
    // Pushed last to first, so that the first tree is popped first and children are appended in
    // file order.
    for (auto it = trees.rbegin(); it != trees.rend(); ++it) stack.push_back(Frame{it->get(), root.get()});
    while (!stack.empty()) {
        const Frame frame = stack.back();
        stack.pop_back();
        const auto &properties = frame.node->properties;
        JosekiNode *current = frame.parent;
        if (!properties.empty()) {
            auto move = move_of(properties);
            const QString comment = properties.first(QStringLiteral("C"));
            // Children of a folded node get the root as parent too, so several leading nodes
            // without a move all fold, and the last non-empty comment stays. Deeper down such a
            // node is kept, with an empty move.
            if (!move && frame.parent == root.get()) {
                // The game-information node: its comment is the root's, its children the root's.
                if (!comment.isEmpty()) root->comment = comment;
            } else {
                auto node = std::make_unique<JosekiNode>();
                node->move = std::move(move);
                node->comment = comment;
                current = frame.parent->add_child(std::move(node));
            }
        }
        for (auto child = frame.node->children.rbegin(); child != frame.node->children.rend(); ++child)
            stack.push_back(Frame{child->get(), current});
    }
    return root.get();
}

// Entries must match in colour and point, and the first matching child is followed. An empty
// sequence gives the first moves; an unknown move and the end of a line both give an empty list.
QList<JosekiEntry> JosekiSGFParser::get_continuations(const QList<JosekiEntry> &move_sequence) const {
    if (!root) return {};
    const JosekiNode *node = root.get();
    for (const auto &entry : move_sequence) {
        const JosekiNode *next = nullptr;
        for (const auto &child : node->children) {
            if (child->move && *child->move == entry) {
                next = child.get();
                break;
            }
        }
        if (!next) return {};
        node = next;
    }
    return node->get_next_moves();
}

// Depth 0 gives the first moves, depth 1 the replies to them. Nodes without a move still take up a
// level, and equal moves from different branches appear once.
std::set<JosekiEntry> JosekiSGFParser::get_all_moves_at_depth(int depth) const {
    std::set<JosekiEntry> moves;
    if (!root || depth < 0) return moves;
    std::vector<const JosekiNode *> level{root.get()};
    for (int d = 0; d < depth && !level.empty(); ++d) {
        std::vector<const JosekiNode *> next;
        for (const auto *node : level)
            for (const auto &child : node->children) next.push_back(child.get());
        level = std::move(next);
    }
    for (const auto *node : level)
        for (const auto &child : node->children)
            if (child->move) moves.insert(*child->move);
    return moves;
}

} // namespace eklo::study
