/*
 * Turns the problem tree into flat rows for display, with the texts already made up.
 * build_variant_rows() walks the tree, folds each run of moves into one row and records which row
 * holds which node. The other functions read that result: active_chain_row() finds the chain to
 * unfold, move_rows_of() splits it into single moves, and variant_path_status() describes the
 * current node. The rows keep raw node pointers, so they must be rebuilt when nodes are removed.
 */
#include "eklo_problems/input_problems/variants_tree_rows.h"

#include "eklo_problems/input_problems/move_numbers.h"
#include "eklo_problems/input_problems/node_properties.h"

namespace eklo::problems::input {

namespace {

// A node without a move colour gets no number, even when the map has an entry for it.
std::optional<int> number_of(const VariantRows &rows, const ProblemNode *node) {
    const auto it = rows.move_numbers.find(node);
    if (it == rows.move_numbers.end() || !has_move_color(*node)) return std::nullopt;
    return it->second;
}

// Expects ascending numbers, since only the first and last are shown: {2, 3, 4} gives "V2–V4", and
// so does {2, 4}.
QString numbers_label(const std::vector<int> &numbers) {
    if (numbers.empty()) return QStringLiteral("—");
    if (numbers.size() == 1) return QStringLiteral("V%1").arg(numbers.front());
    return QStringLiteral("V%1–V%2").arg(numbers.front()).arg(numbers.back());
}

} // namespace

VariantRows build_variant_rows(ProblemNode *root, const VariationNumbering &numbering, int start) {
    VariantRows out;
    if (!root) return out;
    out.move_numbers = variation_move_numbers(root, start);
    out.rows.push_back({"position", "", "Position", "", "", root, {root}});
    out.node_to_iid[root] = "position";
    std::vector<std::pair<ProblemNode *, QString>> stack;
    // Pushed in reverse, so that the first child is popped first and the rows come out in display
    // order.
    for (auto it = root->children.rbegin(); it != root->children.rend(); ++it)
        stack.emplace_back(it->get(), "position");
    int next_id = 0;
    while (!stack.empty()) {
        // `auto` copies the pair; a reference would dangle after pop_back().
        auto [first, parent_iid] = stack.back();
        stack.pop_back();
        std::vector<ProblemNode *> chain = compressed_variation_segment(first);
        ProblemNode *end = chain.back();
        // Reading the last node is enough: a node with either property is marked, and
        // compressed_variation_segment() ends the chain at the first marked node.
        const auto frame = node_property_int(*end, "EKFR");
        const auto static_start = node_property_int(*end, "EKST");
        const std::vector<int> numbers = variation_descendant_numbers(numbering, end);
        VariantRow row;
        row.iid = QStringLiteral("c%1").arg(next_id++);
        row.parent = parent_iid;
        row.text = frame          ? QStringLiteral("V%1 frame").arg(*frame)
                   : static_start ? QStringLiteral("Static")
                                  : numbers_label(numbers);
        QStringList tokens;
        for (ProblemNode *n : chain) {
            const QString t = variation_move_token(*n, number_of(out, n), true);
            if (!t.isEmpty()) tokens << t;
        }
        if (static_start && tokens.isEmpty()) {
            row.moves = QStringLiteral("previous moves static; next move %1").arg(*static_start);
        } else if (tokens.size() > 4) {
            // Five or more moves are shortened to the first two and the last: a b c d e becomes "a
            // b  …  e". Up to four are shown in full.
            row.moves = tokens[0] + "  " + tokens[1] + "  …  " + tokens.back();
        } else {
            row.moves = tokens.isEmpty() ? QStringLiteral("(node)") : tokens.join("  ");
        }
        QString title;
        std::optional<int> last_frame, last_static;
        for (ProblemNode *n : chain) {
            if (n->title && !n->title->trimmed().isEmpty()) title = n->title->trimmed();
            if (const auto f = node_property_int(*n, "EKFR")) last_frame = f;
            if (const auto s = node_property_int(*n, "EKST")) last_static = s;
        }
        QString name = title;
        if (last_frame) name += QStringLiteral("  [display frame %1]").arg(*last_frame);
        if (last_static) name += QStringLiteral("  [previous stones static; numbering from %1]").arg(*last_static);
        if (end->is_correct) name += QStringLiteral("  ✓");
        else if (end->is_wrong) name += QStringLiteral("  ✗");
        row.name = name.trimmed();
        row.node = end;
        row.chain = chain;
        for (ProblemNode *n : chain) out.node_to_iid[n] = row.iid;
        // Copied before the row is moved away, because the children pushed below need it as their
        // parent id.
        const QString iid = row.iid;
        out.rows.push_back(std::move(row));
        for (auto it = end->children.rbegin(); it != end->children.rend(); ++it) stack.emplace_back(it->get(), iid);
    }
    return out;
}

// A chain of one node, or one whose last node is `current`, gives nullptr, since the chain's own
// row already stands for that node. The pointer leads into rows.rows and is lost when that vector
// changes.
const VariantRow *active_chain_row(const VariantRows &rows, const ProblemNode *current) {
    const auto it = rows.node_to_iid.find(current);
    if (it == rows.node_to_iid.end()) return nullptr;
    for (const VariantRow &row : rows.rows) {
        if (row.iid != it->second) continue;
        if (row.chain.size() > 1 && row.chain.back() != current) return &row;
        return nullptr;
    }
    return nullptr;
}

std::vector<MoveRow> move_rows_of(const VariantRows &rows, const VariantRow &chain) {
    std::vector<MoveRow> out;
    for (ProblemNode *n : chain.chain) {
        const auto number = number_of(rows, n);
        QString text = variation_move_token(*n, number, false);
        if (text.isEmpty()) text = QStringLiteral("Position");
        out.push_back({text, variation_move_token(*n, number, true), n->title.value_or(QString()), n});
    }
    return out;
}

// The active number is used if it lies below the node, otherwise the one
// variation_number_for_node() picks. Above variations 2 to 4, with 3 active and move 5 current,
// the text is "V3 · move 5"; with 7 active it names one of 2 to 4.
QString variant_path_status(const VariantRows &rows, const VariationNumbering &numbering, const ProblemNode *root,
                            const ProblemNode *current, int active_number) {
    if (!current || current == root) return QStringLiteral("Position");
    const std::vector<int> below = variation_descendant_numbers(numbering, current);
    if (below.empty()) return QStringLiteral("Position");
    const int number = variation_number_for_node(numbering, current, active_number);
    QString text = number != 0 ? QStringLiteral("V%1").arg(number) : numbers_label(below);
    if (const auto n = number_of(rows, current)) text += QStringLiteral(" · move %1").arg(*n);
    return text;
}

} // namespace eklo::problems::input
