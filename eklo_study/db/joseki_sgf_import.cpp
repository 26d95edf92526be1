/*
 * Walks a parsed joseki with an explicit stack and writes it into the store inside a single
 * transaction. Each stack item carries the store id of its parent, so a node is handled only after
 * its parent was found or added. A move is looked up first, added if absent, then given its
 * comment. An exception on the way leaves before the commit.
 */
#include "eklo_study/db/joseki_sgf_import.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"

#include <QStringList>

#include <vector>

namespace eklo::study {

namespace {

QString colour_to_play(int depth) { return depth % 2 == 0 ? QStringLiteral("B") : QStringLiteral("W"); }

QString entry_text(const JosekiEntry &entry) {
    const auto &[colour, x, y] = entry;
    if (x < 1 || y < 1) return colour + QStringLiteral(" tenuki");
    return QStringLiteral("%1 (%2, %3)").arg(colour).arg(x).arg(y);
}

// The node is borrowed from the caller's tree; parent_id is the parent's id in the store, none for
// a first move; path serves the error messages.
struct Pending {
    const JosekiNode *node;
    std::optional<qint64> parent_id;
    int depth;
    QStringList path;
};

} // namespace

JosekiImportStats import_joseki_sgf(EkloJosekiTree &tree, const JosekiNode &root, const QString &language) {
    if (root.children.empty()) throw core::ValueError(QStringLiteral("The joseki SGF holds no moves"));
    JosekiImportStats stats;
    book::Transaction transaction(*tree.conn);
    // Depth first in file order, so move ids follow the order of the file.
    std::vector<Pending> stack;
    for (auto child = root.children.rbegin(); child != root.children.rend(); ++child)
        stack.push_back(Pending{child->get(), std::nullopt, 0, {}});
    while (!stack.empty()) {
        // Taken out by value, because the pushes below may reallocate the stack.
        Pending item = std::move(stack.back());
        stack.pop_back();
        const QString after = item.path.isEmpty() ? QStringLiteral("the start") : item.path.join(QStringLiteral(", "));
        if (!item.node->move)
            throw core::ValueError(QStringLiteral("Joseki SGF: a node without a move after %1").arg(after));
        const JosekiEntry &entry = *item.node->move;
        const QString expected = colour_to_play(item.depth);
        // Depth alone sets the colour: 0 is B, 1 is W, 2 is B. A pass uses up a turn too, so B, a
        // pass by W, B is accepted.
        if (std::get<0>(entry) != expected)
            throw core::ValueError(
                QStringLiteral("Joseki SGF: %1 after %2, where %3 is to play").arg(entry_text(entry), after, expected));
        // The parser marks a pass with -1, the store with 0; lookup and insert must use the same
        // form.
        const bool tenuki = std::get<1>(entry) < 1 || std::get<2>(entry) < 1;
        const int x = tenuki ? 0 : std::get<1>(entry);
        const int y = tenuki ? 0 : std::get<2>(entry);

        // Also finds moves added earlier in this run, so equal siblings in the file become one
        // move that gathers the children of both.
        std::optional<qint64> id = tree.find_child_at_position(item.parent_id, x, y);
        if (id) {
            ++stats.moves_followed;
        } else {
            id = tree.add_child(item.parent_id, x, y);
            ++stats.moves_added;
            if (tenuki) ++stats.tenuki_added;
            const auto added = tree.get_move(*id);
            const auto same = tree.find_moves_by_hash(added->position_hash);
            // The first move of the position keeps its place; this path is a further way to it.
            if (item.parent_id && !same.empty() && same.front().move_id != *id &&
                same.front().parent_id != item.parent_id) {
                tree.add_transposition(same.front().move_id, *item.parent_id);
                ++stats.transpositions;
            }
        }
        if (!item.node->comment.isEmpty()) {
            const auto move = tree.get_move(*id);
            // A comment key already on the move wins, whatever the language. The new key comes
            // from the move id: move 57 gets sgf_57.
            if (!move->comment_key) {
                const QString key = QStringLiteral("sgf_%1").arg(*id);
                tree.add_comment(key, language, QString(), item.node->comment);
                tree.update_move(*id, std::nullopt, std::nullopt, key);
                ++stats.comments;
            }
        }
        QStringList path = item.path;
        path.append(entry_text(entry));
        const auto &children = item.node->children;
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            stack.push_back(Pending{child->get(), id, item.depth + 1, path});
    }
    transaction.commit();
    return stats;
}

} // namespace eklo::study
