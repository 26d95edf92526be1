/*
 * Turns lists of coloured moves into SGF text and back. Writing builds one node per move and
 * leaves escaping to the shared writer; reading parses the text into trees, flattens them into one
 * node list and picks out the moves. Moves and comments travel separately, tied by the move's
 * position in the list, so both directions must count positions alike.
 */
#include "eklo_study/utils/sgf_utils.h"

#include "eklo_shared/sgf/sgf_read_core.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <optional>

namespace eklo::study {

namespace {

// For example (4, 4) gives "dd" and (16, 16) gives "pp". Range is not checked here, and move_of
// subtracts the same 96, so the two must change together.
QString point_letters(int x, int y) {
    return QString(QChar(static_cast<char16_t>(96 + x))) + QChar(static_cast<char16_t>(96 + y));
}

QString move_node(const VariationMove &move, const MoveComments &comments, int index) {
    const auto &[color, x, y] = move;
    shared::SgfProperties properties;
    // The colour goes in as the property name, ahead of the comment, because move_of looks at a
    // node's first property alone.
    properties.append(color, point_letters(x, y));
    // Tests for the entry and not for its text, so an entry holding an empty comment still adds a
    // C property.
    if (const auto found = comments.constFind(index); found != comments.constEnd())
        properties.append(QStringLiteral("C"), *found);
    return QLatin1Char(';') + shared::write_sgf_properties(properties);
}

// A move node: B or W (either case) with a first value of exactly two characters.
std::optional<VariationMove> move_of(const shared::SgfProperties &properties) {
    if (properties.empty()) return std::nullopt;
    const auto &first = *properties.begin();
    const QString color = first.name.toUpper();
    if (color != QLatin1String("B") && color != QLatin1String("W")) return std::nullopt;
    // A pass written as "B[]" has an empty value and so does not count as a move.
    if (first.values.isEmpty() || first.values.front().size() != 2) return std::nullopt;
    const QString &value = first.values.front();
    // The colour comes back in upper case: "b[dd]" gives ("B", 4, 4).
    return VariationMove{color, value[0].unicode() - 96, value[1].unicode() - 96};
}

// The nodes of the text in reading order (variation SGF is one line; further variations follow
// their line).
std::vector<const shared::SGFNode *> nodes_of(const std::vector<std::unique_ptr<shared::SGFNode>> &trees) {
    // Raw pointers into the trees, valid only while the caller keeps those trees.
    std::vector<const shared::SGFNode *> nodes;
    std::vector<const shared::SGFNode *> stack;
    for (auto it = trees.rbegin(); it != trees.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        const auto *node = stack.back();
        stack.pop_back();
        nodes.push_back(node);
        // Children are pushed last to first so that the first is popped first. If A has children B
        // and C, and B has child D, the order is A, B, D, C.
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
            stack.push_back(child->get());
    }
    return nodes;
}

// The comment key is the list size before the append, so the insert has to come first. Nodes
// without a move use up no index and their comments are dropped: after a root,
// ";B[dd];C[x];W[pp]C[Good]" stores "Good" under 1.
void read_moves(const std::vector<const shared::SGFNode *> &nodes, size_t from, QList<VariationMove> &moves,
                MoveComments &comments) {
    for (size_t i = from; i < nodes.size(); ++i) {
        const auto move = move_of(nodes[i]->properties);
        if (!move) continue;
        if (const QStringList *comment = nodes[i]->properties.find(QStringLiteral("C")); comment && !comment->isEmpty())
            comments.insert(static_cast<int>(moves.size()), comment->front());
        moves.append(*move);
    }
}

} // namespace

QString moves_to_sgf(const QList<VariationMove> &moves, const MoveComments &comments) {
    QString text;
    // Comments keyed outside the list's positions are not written.
    for (int i = 0; i < moves.size(); ++i) text += move_node(moves[i], comments, i);
    return text;
}

std::pair<QList<VariationMove>, MoveComments> sgf_to_moves(const QString &sgf) {
    std::pair<QList<VariationMove>, MoveComments> result;
    if (sgf.trimmed().isEmpty()) return result;
    // Held in a named local because the node list points into it.
    const auto trees = shared::read_sgf_trees(sgf);
    read_moves(nodes_of(trees), 0, result.first, result.second);
    return result;
}

QString create_variation_sgf(const QList<VariationMove> &moves, const QString &variation_comment,
                             const MoveComments &move_comments, const QString &side_flag) {
    shared::SgfProperties root{{QStringLiteral("FF"), {QStringLiteral("4")}},
                               {QStringLiteral("GM"), {QStringLiteral("1")}},
                               {QStringLiteral("SZ"), {QStringLiteral("19")}}};
    if (!variation_comment.isEmpty()) root.append(QStringLiteral("C"), variation_comment);
    // Written even when empty. B at (4, 4) and W at (16, 16) with comment {1: "Good"} give
    // "(;FF[4]GM[1]SZ[19]SF[joseki];B[dd];W[pp]C[Good])".
    root.append(QStringLiteral("SF"), side_flag);
    return QStringLiteral("(;") + shared::write_sgf_properties(root) + moves_to_sgf(moves, move_comments) +
           QLatin1Char(')');
}

VariationSgf parse_variation_sgf(const QString &sgf) {
    VariationSgf result;
    if (sgf.trimmed().isEmpty()) return result;
    const auto trees = shared::read_sgf_trees(sgf);
    const auto nodes = nodes_of(trees);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const auto &properties = nodes[i]->properties;
        // The first node with GM[1] in reading order serves as the root. Without one, the loop
        // ends with the defaults and no moves.
        if (properties.first(QStringLiteral("GM")) != QLatin1String("1")) continue;
        result.variation_comment = properties.first(QStringLiteral("C"));
        // The check keeps the default "joseki" when the property is absent.
        if (properties.contains(QStringLiteral("SF"))) result.side_flag = properties.first(QStringLiteral("SF"));
        // Starts after the root, so a move inside the root node is not read. Branches are joined
        // into one list in reading order.
        read_moves(nodes, i + 1, result.moves, result.move_comments);
        break;
    }
    return result;
}

} // namespace eklo::study
