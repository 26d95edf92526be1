/*
 * Walks a stored joseki tree one move at a time and lets callers read and edit it around the place
 * reached. Two fields hold the walk and have to change together: current_position_id, empty before
 * the first move, and current_moves, the points played so far. make_move, undo_move,
 * reset_position and delete_variation change them, while lookups and the other edits leave them
 * alone. Queries given no move id fall back on the current position, and all storage goes through
 * the owned tree.
 */
#include "eklo_study/db/joseki_database_v2.h"

#include "eklo_core/logging.h"

#include <QStringList>

namespace eklo::study {

namespace {
const core::Logger &logger() {
    static const auto log = core::get_logger(QStringLiteral("eklo.study.joseki_database"));
    return log;
}
} // namespace

JosekiDatabaseV2::JosekiDatabaseV2(std::optional<QString> db_path)
    : tree(std::make_unique<EkloJosekiTree>(std::move(db_path))) {}

// Takes over ownership of a tree the caller has already opened. It must not be null, since close()
// is the only method that tests the pointer.
JosekiDatabaseV2::JosekiDatabaseV2(std::unique_ptr<EkloJosekiTree> tree_) : tree(std::move(tree_)) {}

JosekiDatabaseV2::~JosekiDatabaseV2() { close(); }

// The tree object outlives this call, so after an explicit close the destructor calls
// tree->close() a second time.
void JosekiDatabaseV2::close() {
    if (tree) tree->close();
}

// Patterns and moves report the same count, one per stored move; root positions are the moves
// without a parent.
JosekiDatabaseInfo JosekiDatabaseV2::get_database_info() {
    JosekiDatabaseInfo info;
    info.total_patterns = info.total_moves = tree->get_total_moves();
    info.root_positions = static_cast<int>(tree->get_children(std::nullopt).size());
    return info;
}

QList<JosekiEntry> JosekiDatabaseV2::get_next_moves() { return get_next_moves(current_position_id); }

QList<JosekiEntry> JosekiDatabaseV2::get_next_moves(std::optional<qint64> position_id) {
    // The path includes both the move itself and its root move, so its length is the number of
    // stones played. At a first move the length is 1, which is odd, so the replies are White's.
    const size_t depth = position_id ? tree->get_path_to_root(*position_id).size() : 0;
    const QString color = depth % 2 == 0 ? QStringLiteral("B") : QStringLiteral("W");
    QList<JosekiEntry> entries;
    for (const auto &child : tree->get_children(position_id)) entries.append({color, child.x, child.y});
    return entries;
}

std::optional<qint64> JosekiDatabaseV2::find_move_at_position(std::optional<qint64> parent_id, int x, int y) {
    return tree->find_child_at_position(parent_id, x, y);
}

// Follows a move the tree already holds and never adds one. An unknown point logs the known
// children and returns false with the position unchanged.
bool JosekiDatabaseV2::make_move(int x, int y) {
    const auto child = tree->find_child_at_position(current_position_id, x, y);
    if (!child) {
        QStringList children;
        for (const auto &m : tree->get_children(current_position_id))
            children.append(QStringLiteral("(%1, %2, %3)").arg(m.move_id).arg(m.x).arg(m.y));
        logger().warning(QStringLiteral("Move (%1, %2) not found among children: [%3]")
                             .arg(x)
                             .arg(y)
                             .arg(children.join(QStringLiteral(", "))));
        return false;
    }
    current_position_id = child;
    current_moves.append({x, y});
    // Views are counted here, on stepping in; search_position finds a move without counting it.
    tree->increment_view_count(*child);
    return true;
}

bool JosekiDatabaseV2::undo_move() {
    if (current_moves.isEmpty()) return false;
    current_moves.removeLast();
    if (current_position_id) {
        const auto move = tree->get_move(*current_position_id);
        // A first move has no parent, so undoing it leads back to the empty id that stands for the
        // start.
        current_position_id = move ? move->parent_id : std::nullopt;
    }
    return true;
}

void JosekiDatabaseV2::reset_position() {
    current_position_id.reset();
    current_moves.clear();
}

// Asks for the last move played, numbered from 0: after three moves that is 2, Black. With none
// played the number is -1, which yields "W".
QString JosekiDatabaseV2::get_move_color() const { return get_move_color(static_cast<int>(current_moves.size()) - 1); }

QString JosekiDatabaseV2::get_move_color(int move_number) {
    // The sign test matters for negative even numbers: -2 % 2 is 0 and would otherwise count as
    // Black.
    return move_number >= 0 && move_number % 2 == 0 ? QStringLiteral("B") : QStringLiteral("W");
}

// Empty when there is no position, the move is not found, it carries no comment key, or the tree
// returns nothing for that key and language.
std::optional<JosekiComment> JosekiDatabaseV2::comment_of(std::optional<qint64> move_id, const QString &language) {
    const auto position = position_or_current(move_id);
    if (!position) return std::nullopt;
    const auto move = tree->get_move(*position);
    if (!move || !move->comment_key) return std::nullopt;
    return tree->get_comment(*move->comment_key, language);
}

QString JosekiDatabaseV2::get_move_comment(std::optional<qint64> move_id, const QString &language) {
    const auto comment = comment_of(move_id, language);
    // A null string covers every missing case, so callers can't tell an absent comment from an
    // absent move.
    return comment ? comment->full_comment : QString();
}

QString JosekiDatabaseV2::get_move_short_comment(std::optional<qint64> move_id, const QString &language) {
    const auto comment = comment_of(move_id, language);
    return comment ? comment->short_comment : QString();
}

QString JosekiDatabaseV2::get_move_quality(std::optional<qint64> move_id) {
    const auto position = position_or_current(move_id);
    const auto move = position ? tree->get_move(*position) : std::nullopt;
    // The fallback equals the default quality the tree gives new moves.
    return move ? move->move_quality : QStringLiteral("norm");
}

QString JosekiDatabaseV2::get_position_eval(std::optional<qint64> move_id) {
    const auto position = position_or_current(move_id);
    const auto move = position ? tree->get_move(*position) : std::nullopt;
    return move ? move->position_eval : QStringLiteral("even");
}

// Searches from the start, whatever the current position. An empty list gives the same empty
// result as a sequence that isn't found.
std::optional<qint64> JosekiDatabaseV2::search_position(const QList<std::pair<int, int>> &moves) {
    std::optional<qint64> position;
    for (const auto &[x, y] : moves) {
        position = tree->find_child_at_position(position, x, y);
        // Stopping here is essential: an empty id means the start, so going on would match the
        // next point against the first moves.
        if (!position) return std::nullopt;
    }
    return position;
}

std::vector<JosekiMove> JosekiDatabaseV2::get_all_variations(std::optional<qint64> parent_id) {
    return tree->get_children(parent_id);
}

std::optional<JosekiStatistics> JosekiDatabaseV2::get_statistics(std::optional<qint64> move_id) {
    const auto position = position_or_current(move_id);
    if (!position) return std::nullopt;
    return tree->get_statistics(*position);
}

qint64 JosekiDatabaseV2::add_variation(int x, int y, const QString &move_quality, const QString &position_eval,
                                       const std::optional<QString> &comment, const QString &language) {
    std::optional<QString> key;
    if (comment) {
        // The key is built from parent, x and y, with 0 for no parent: a first move at (4, 3) gets
        // "teacher_0_4_3". The same point under the same parent therefore yields the same key
        // again.
        key = QStringLiteral("teacher_%1_%2_%3").arg(current_position_id.value_or(0)).arg(x).arg(y);
        tree->add_comment(*key, language, QString(), *comment);
    }
    // Returns the new child's id without stepping into it.
    return tree->add_child(current_position_id, x, y, move_quality, position_eval, key);
}

void JosekiDatabaseV2::update_variation(qint64 move_id, const std::optional<QString> &move_quality,
                                        const std::optional<QString> &position_eval,
                                        const std::optional<QString> &comment, const QString &language) {
    // Absent and empty strings both count as no rating, so the tree is left untouched when neither
    // value has text.
    const bool rating = (move_quality && !move_quality->isEmpty()) || (position_eval && !position_eval->isEmpty());
    if (rating) tree->update_move(move_id, move_quality, position_eval);
    if (!comment) return;
    const auto move = tree->get_move(move_id);
    if (!move) return;
    if (move->comment_key) {
        // Writes under the key the move already has, so any other move linked to that key shows
        // the new text too.
        tree->add_comment(*move->comment_key, language, QString(), *comment);
    } else {
        // The move id keeps this key distinct for each move. The text is stored first and the move
        // linked to it afterwards.
        const QString key = QStringLiteral("update_%1").arg(move_id);
        tree->add_comment(key, language, QString(), *comment);
        tree->update_move(move_id, std::nullopt, std::nullopt, key);
    }
}

void JosekiDatabaseV2::delete_variation(qint64 move_id) {
    // Where the removed move lies on the current path, the position steps back to its parent, so
    // the walker never stands on a move that is gone.
    qsizetype place = -1;
    if (current_position_id) {
        const auto path = tree->get_path_to_root(*current_position_id);
        for (size_t i = 0; i < path.size(); ++i) {
            // The path runs from the current move up to the root, so the index is turned round to
            // count from the first move. With three moves played, deleting the second finds i = 1
            // and place = 3 - 1 - 1 = 1.
            if (path[i].move_id == move_id) place = static_cast<qsizetype>(path.size() - 1 - i);
        }
    }
    std::optional<qint64> parent;
    if (place >= 0) {
        // The parent has to be read before the deletion, as the move's row is gone afterwards.
        const auto move = tree->get_move(move_id);
        parent = move ? move->parent_id : std::nullopt;
    }
    tree->delete_move(move_id);
    if (place >= 0) {
        current_position_id = parent;
        // Keeps just the moves before the deleted one: place 1 leaves the first move, and place 0
        // empties the list to match the empty parent id.
        current_moves = current_moves.mid(0, place);
    }
}

} // namespace eklo::study
