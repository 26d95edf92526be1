/*
 * Stores a tree of joseki moves in an SQLite file and keeps its links and position hashes in step
 * through edits. A move row holds a parent link, which the recursive walks up and down follow, and
 * a first-child and next-sibling chain, which gives the order of a move's children; an edit has to
 * maintain both. Colour is not stored but follows from depth, with black at the root. Edits run
 * inside a Transaction, and the database is reached through connection(), which throws once the
 * tree is closed. Comments, sources, view counts and transpositions live in tables of their own.
 */
#include "eklo_study/db/eklo_joseki_tree.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_study/utils/study_home.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace eklo::study {

namespace {

const core::Logger &logger() {
    static const auto log = core::get_logger(QStringLiteral("eklo.study.joseki_tree"));
    return log;
}

// A NULL link must become an empty optional: toLongLong would turn it into 0, which reads like an
// id.
std::optional<qint64> optional_id(const QVariant &value) {
    if (value.isNull() || !value.isValid()) return std::nullopt;
    return value.toLongLong();
}

// The reverse of optional_id: a missing id is bound as a null of integer type, so the column
// receives NULL and not 0.
QVariant id_value(std::optional<qint64> id) { return id ? QVariant(*id) : QVariant(QMetaType(QMetaType::LongLong)); }

// The columns of a move, in the order move_of reads them.
#define MOVE_COLUMNS                                                                                                   \
    "move_id, x, y, parent_id, first_child_id, next_sibling_id, move_quality, position_eval, comment_key, "            \
    "possible_tenuki, shicho_breaker, position_hash"
// The same twelve columns for queries that join the table as j. Both lists and the indexes in
// move_of have to change together, and get_children appends one more column that it reads at index
// 12.
#define J_MOVE_COLUMNS                                                                                                 \
    "j.move_id, j.x, j.y, j.parent_id, j.first_child_id, j.next_sibling_id, j.move_quality, j.position_eval, "         \
    "j.comment_key, j.possible_tenuki, j.shicho_breaker, j.position_hash"

JosekiMove move_of(const book::Row &row) {
    JosekiMove m;
    m.move_id = row[0].toLongLong();
    m.x = row[1].toInt();
    m.y = row[2].toInt();
    m.parent_id = optional_id(row[3]);
    m.first_child_id = optional_id(row[4]);
    m.next_sibling_id = optional_id(row[5]);
    m.move_quality = row[6].toString();
    m.position_eval = row[7].toString();
    // The key stays unset for NULL, which lets get_move_with_comment skip the lookup.
    if (!row[8].isNull()) m.comment_key = row[8].toString();
    m.possible_tenuki = row[9].toInt() == 1;
    m.shicho_breaker = row[10].toInt() == 1;
    m.position_hash = row[11].toString();
    return m;
}

// The move and every move below it, by parent links.
const char *const SUBTREE = "WITH RECURSIVE subtree(id) AS (SELECT ? UNION ALL "
                            "SELECT m.move_id FROM joseki_moves m JOIN subtree ON m.parent_id = subtree.id) ";

// The move and its ancestors, nearest first; a link to a missing row ends the walk.
const char *const PATH = "WITH RECURSIVE path(id, depth) AS (SELECT move_id, 0 FROM joseki_moves WHERE move_id = ? "
                         "UNION ALL SELECT m.parent_id, path.depth + 1 FROM joseki_moves m JOIN path "
                         "ON m.move_id = path.id WHERE m.parent_id IS NOT NULL AND path.depth < 100000) ";

} // namespace

// Formats local time and adds a fraction only when there is one. Milliseconds are widened to six
// digits: 45 ms becomes 45000 and is written as ".045000".
QString joseki_timestamp(const QDateTime &time) {
    const QDateTime local = time.toLocalTime();
    QString text = local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const int micros = local.time().msec() * 1000;
    if (micros != 0) text += QStringLiteral(".%1").arg(micros, 6, 10, QLatin1Char('0'));
    return text;
}

QString EkloJosekiTree::default_schema_path() { return QStringLiteral(":/eklo_study/db/eklo_joseki_schema.sql"); }

QString EkloJosekiTree::default_db_path() { return study_data_file(QStringLiteral("eklo_joseki_v2.db")); }

// Opens or creates the database, sets the connection up and then runs the schema. A failure is
// logged and thrown on, so no half-opened tree reaches the caller.
EkloJosekiTree::EkloJosekiTree(std::optional<QString> path, const QString &schema_path)
    : db_path(path ? *path : default_db_path()) {
    try {
        book::SqliteOpenOptions options;
        options.create = true;
        conn = book::Connection::open_sqlite(db_path, options);
        // Walks visit moves all over the file; a tree of 10^5 moves fits in this cache whole.
        conn->run(QStringLiteral("PRAGMA cache_size = -32768"));
        // Every step of the walk counts a view; with the write-ahead log a commit waits for no
        // disk sync, so a click stays quick (a crash may lose the last view counts, never the tree).
        conn->execute(QStringLiteral("PRAGMA journal_mode = WAL")).fetchall();
        conn->run(QStringLiteral("PRAGMA synchronous = NORMAL"));
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Failed to connect to database: %1").arg(QString::fromUtf8(e.what())));
        throw;
    }
    // This runs on every open, also for a file that already has its tables, so the statements of
    // the schema must bear repetition.
    run_schema(schema_path);
    logger().info(QStringLiteral("EkloJoseki Tree initialized: %1").arg(db_path));
}

EkloJosekiTree::~EkloJosekiTree() { close(); }

// The connection object is kept after closing; connection() recognises a closed tree by its
// closed() state.
void EkloJosekiTree::close() {
    if (conn) conn->close();
}

// Methods take the connection from here and not from conn, so that use after close() ends in a
// clear error.
book::Connection &EkloJosekiTree::connection() const {
    if (!conn || conn->closed()) throw core::RuntimeError(QStringLiteral("The joseki tree is closed"));
    return *conn;
}

// Runs the script one statement at a time in a single transaction. A schema file that cannot be
// opened is only logged, and the tree stays open on whatever tables the database has.
void EkloJosekiTree::run_schema(const QString &schema_path) {
    QFile file(schema_path);
    if (!file.open(QIODevice::ReadOnly)) {
        logger().error(QStringLiteral("Schema file not found: %1").arg(schema_path));
        return;
    }
    const QString script = QString::fromUtf8(file.readAll());
    try {
        auto &c = connection();
        book::Transaction transaction(c);
        QString statement;
        // A statement ends where a line ends with a semicolon. The schema must therefore keep a
        // semicolon at the end of a line for the end of a statement, and put no comment after it
        // on that line.
        for (const QString &line : script.split(QLatin1Char('\n'))) {
            // Comment lines are dropped before the check below, so a semicolon at the end of a
            // comment does not cut a statement in two.
            if (line.trimmed().startsWith(QLatin1String("--"))) continue;
            statement += line + QLatin1Char('\n');
            if (line.trimmed().endsWith(QLatin1Char(';'))) {
                c.run(statement.trimmed());
                statement.clear();
            }
        }
        // The last statement may lack its semicolon.
        if (!statement.trimmed().isEmpty()) c.run(statement.trimmed());
        transaction.commit();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Failed to initialize schema: %1").arg(QString::fromUtf8(e.what())));
        throw;
    }
}

// The SQL must select the move columns in the order of MOVE_COLUMNS, because move_of reads them by
// index.
std::vector<JosekiMove> EkloJosekiTree::select_moves(const QString &sql, const QVariantList &params) {
    std::vector<JosekiMove> moves;
    for (const auto &row : connection().execute(sql, params).fetchall()) moves.push_back(move_of(row));
    return moves;
}

std::optional<JosekiMove> EkloJosekiTree::get_move(qint64 move_id) {
    auto rows = select_moves(QStringLiteral("SELECT " MOVE_COLUMNS " FROM joseki_moves WHERE move_id = ?"), {move_id});
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

// Returns the moves from the root down to the given one, with their colours. PATH counts depth
// upwards from 0 at the move, so descending order puts the root first: for a line A, B, C the
// depths are 2, 1, 0 and the result is A black, B white, C black. No id, or an unknown one, gives
// an empty list.
std::vector<HashMove> EkloJosekiTree::_get_move_sequence(std::optional<qint64> move_id) {
    std::vector<HashMove> moves;
    if (!move_id) return moves;
    const auto rows = connection()
                          .execute(
                              QString::fromLatin1(PATH) +
                                  QStringLiteral("SELECT j.x, j.y FROM path JOIN joseki_moves j ON j.move_id = path.id "
                                                 "ORDER BY path.depth DESC"),
                              {*move_id})
                          .fetchall();
    // One place more than the rows, for the move that _compute_position_hash appends.
    moves.reserve(static_cast<size_t>(rows.size()) + 1);
    for (const auto &row : rows) {
        const int color = moves.size() % 2 == 0 ? ZobristHasher::BLACK : ZobristHasher::WHITE;
        moves.push_back(HashMove{row[0].toInt(), row[1].toInt(), color});
    }
    return moves;
}

// Hashes the line that ends in a move which need not be in the tree yet. Without a parent the line
// is that move alone, played by black.
QString EkloJosekiTree::_compute_position_hash(std::optional<qint64> parent_id, int x, int y) {
    auto moves = _get_move_sequence(parent_id);
    const int color = moves.size() % 2 == 0 ? ZobristHasher::BLACK : ZobristHasher::WHITE;
    moves.push_back(HashMove{x, y, color});
    return compute_position_hash(moves);
}

// Writes the row with its parent link and hash, but does not put it into the sibling chain.
// add_child does that, and until then get_children does not return the move.
qint64 EkloJosekiTree::insert_move(int x, int y, std::optional<qint64> parent_id, const QString &move_quality,
                                   const QString &position_eval, const std::optional<QString> &comment_key) {
    const QString hash = _compute_position_hash(parent_id, x, y);
    auto &c = connection();
    book::Transaction transaction(c);
    const auto result = c.run(QStringLiteral("INSERT INTO joseki_moves (x, y, parent_id, move_quality, position_eval, "
                                             "comment_key, position_hash) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                              {x, y, id_value(parent_id), move_quality, position_eval,
                               comment_key ? QVariant(*comment_key) : QVariant(QMetaType(QMetaType::QString)), hash});
    transaction.commit();
    return result.last_insert_id.toLongLong();
}

std::optional<qint64> EkloJosekiTree::last_child(qint64 parent_id) {
    const auto children = get_children(parent_id);
    if (children.empty()) return std::nullopt;
    return children.back().move_id;
}

// Inserts a move and links it into its parent's chain in one transaction, so that a row is not
// left behind outside the chain. The position "start" puts it before the other children and any
// other value puts it last. Root moves have no chain; get_children sorts them by id.
qint64 EkloJosekiTree::add_child(std::optional<qint64> parent_id, int x, int y, const QString &move_quality,
                                 const QString &position_eval, const std::optional<QString> &comment_key,
                                 const QString &insert_position) {
    auto &c = connection();
    book::Transaction transaction(c);
    const qint64 id = insert_move(x, y, parent_id, move_quality, position_eval, comment_key);
    if (parent_id) {
        const auto parent = get_move(*parent_id);
        // An only child needs no sibling link, whatever the insert position.
        if (parent && !parent->first_child_id) {
            c.run(QStringLiteral("UPDATE joseki_moves SET first_child_id = ? WHERE move_id = ?"), {id, *parent_id});
        } else if (parent && insert_position == QLatin1String("start")) {
            // The new row takes over the old head as its next sibling, then the parent points to
            // the new row. With children 5, 7 and a new id 9 the chain becomes 9, 5, 7.
            c.run(QStringLiteral("UPDATE joseki_moves SET next_sibling_id = ? WHERE move_id = ?"),
                  {*parent->first_child_id, id});
            c.run(QStringLiteral("UPDATE joseki_moves SET first_child_id = ? WHERE move_id = ?"), {id, *parent_id});
        } else if (parent) {
            // The chain's end, walked as get_children walks it (the new row is not linked yet).
            qint64 last = *parent->first_child_id;
            for (auto next = get_move(last); next && next->next_sibling_id; next = get_move(last)) {
                // A leftover link may already name the id that the new row received. Stepping onto
                // that row would make the update below link it to itself, a chain without an end.
                if (*next->next_sibling_id == id) break;
                last = *next->next_sibling_id;
            }
            c.run(QStringLiteral("UPDATE joseki_moves SET next_sibling_id = ? WHERE move_id = ?"), {id, last});
        }
    }
    transaction.commit();
    return id;
}

// The colour argument is left unnamed because depth decides the colour. A root move starts with
// the quality "joseki" and a deeper one with "norm".
qint64 EkloJosekiTree::add_move(std::optional<qint64> parent_id, const QString &, int x, int y) {
    return add_child(parent_id, x, y, parent_id ? QStringLiteral("norm") : QStringLiteral("joseki"),
                     QStringLiteral("even"));
}

// Changes only the fields that are given; an empty optional leaves its column as it is. So a
// comment key can be replaced here, but not set back to NULL.
void EkloJosekiTree::update_move(qint64 move_id, const std::optional<QString> &move_quality,
                                 const std::optional<QString> &position_eval, const std::optional<QString> &comment_key,
                                 std::optional<bool> possible_tenuki, std::optional<bool> shicho_breaker) {
    QStringList sets;
    QVariantList params;
    // Column names go into the SQL text and must be literals, as below; the values are bound as
    // parameters. Each call adds to both lists, which keeps placeholders and values in the same
    // order.
    auto set = [&](const char *column, const QVariant &value) {
        sets.append(QStringLiteral("%1 = ?").arg(QLatin1String(column)));
        params.append(value);
    };
    if (move_quality) set("move_quality", *move_quality);
    if (position_eval) set("position_eval", *position_eval);
    if (comment_key) set("comment_key", *comment_key);
    if (possible_tenuki) set("possible_tenuki", *possible_tenuki ? 1 : 0);
    if (shicho_breaker) set("shicho_breaker", *shicho_breaker ? 1 : 0);
    // With nothing to set, the statement below would have an empty SET list, which is not valid
    // SQL.
    if (sets.isEmpty()) return;
    // The id belongs to the last placeholder, so it is appended after all the values.
    params.append(move_id);
    auto &c = connection();
    book::Transaction transaction(c);
    c.run(QStringLiteral("UPDATE joseki_moves SET %1 WHERE move_id = ?").arg(sets.join(QStringLiteral(", "))), params);
    transaction.commit();
}

// Moves a stone and rehashes it with its whole subtree in one transaction. The links stay as they
// are, and an unknown id changes nothing.
void EkloJosekiTree::update_move_coordinates(qint64 move_id, int new_x, int new_y) {
    const auto move = get_move(move_id);
    if (!move) return;
    auto &c = connection();
    book::Transaction transaction(c);
    c.run(QStringLiteral("UPDATE joseki_moves SET x = ?, y = ? WHERE move_id = ?"), {new_x, new_y, move_id});
    // Every position below the move now holds the moved stone: their hashes change with it, or
    // transpositions would be looked up under positions that are no longer in the tree.
    struct Node {
        qint64 id;
        int x, y;
    };
    // The whole subtree is read with one query and grouped by parent. The order among siblings
    // does not matter here, since a hash depends only on the line above its move.
    QHash<qint64, QList<Node>> children;
    const auto rows = c.execute(
                           QString::fromLatin1(SUBTREE) +
                               QStringLiteral("SELECT m.move_id, m.x, m.y, m.parent_id FROM subtree "
                                              "JOIN joseki_moves m ON m.move_id = subtree.id WHERE m.move_id <> ?"),
                           {move_id, move_id})
                          .fetchall();
    for (const auto &row : rows)
        children[row[3].toLongLong()].append(Node{row[0].toLongLong(), row[1].toInt(), row[2].toInt()});
    // The line above the moved stone, which the change does not touch. The stone itself enters the
    // path with its new point from the first frame.
    std::vector<HashMove> path = _get_move_sequence(move->parent_id);
    // A node still to be hashed; depth is the number of moves above it and so its index in path.
    struct Frame {
        Node node;
        size_t depth;
    };
    // An explicit stack takes the place of recursion, so a very long line cannot exhaust the call
    // stack.
    std::vector<Frame> stack{{Node{move_id, new_x, new_y}, path.size()}};
    while (!stack.empty()) {
        const Frame frame = stack.back();
        stack.pop_back();
        // Cuts the path back to this node's ancestors. If the line A, B, C was just hashed and B's
        // sibling D comes next with depth 1, the path shrinks to A before D is added; otherwise B
        // and C would enter D's hash.
        path.resize(frame.depth);
        const int color = frame.depth % 2 == 0 ? ZobristHasher::BLACK : ZobristHasher::WHITE;
        path.push_back(HashMove{frame.node.x, frame.node.y, color});
        c.run(QStringLiteral("UPDATE joseki_moves SET position_hash = ? WHERE move_id = ?"),
              {compute_position_hash(path), frame.node.id});
        // A leaf has no entry in the map, and value() then gives an empty list.
        for (const auto &child : children.value(frame.node.id)) stack.push_back(Frame{child, frame.depth + 1});
    }
    transaction.commit();
}

// Removes a move with everything below it. The sibling chain is closed around the move first, then
// the rows that refer to the subtree go, and the moves go last. An unknown id changes nothing.
void EkloJosekiTree::delete_move(qint64 move_id) {
    const auto move = get_move(move_id);
    if (!move) return;
    auto &c = connection();
    book::Transaction transaction(c);
    // A root move is in no chain, so there is nothing to relink.
    if (move->parent_id) {
        // The successor takes the move's place, or NULL if it was the last. In an intact chain one
        // of the two updates below matches: with children 5, 7, 9, deleting 5 makes 7 the first
        // child, and deleting 7 links 5 to 9.
        const QVariant next = id_value(move->next_sibling_id);
        c.run(QStringLiteral("UPDATE joseki_moves SET first_child_id = ? WHERE move_id = ? AND first_child_id = ?"),
              {next, *move->parent_id, move_id});
        c.run(QStringLiteral("UPDATE joseki_moves SET next_sibling_id = ? WHERE parent_id = ? AND next_sibling_id = ?"),
              {next, *move->parent_id, move_id});
    }
    // Each statement finds the subtree anew from joseki_moves, so the moves have to be deleted
    // last: without their rows the walk would no longer reach the descendants. Comments stay, as
    // they belong to a comment key and not to a move.
    const QString subtree = QString::fromLatin1(SUBTREE);
    c.run(subtree + QStringLiteral("DELETE FROM joseki_statistics WHERE move_id IN (SELECT id FROM subtree)"),
          {move_id});
    c.run(subtree + QStringLiteral("DELETE FROM joseki_sources WHERE move_id IN (SELECT id FROM subtree)"), {move_id});
    // A transposition goes if either end is in the subtree, or a remaining move would list a
    // deleted one as its parent.
    c.run(subtree + QStringLiteral("DELETE FROM joseki_transpositions WHERE move_id IN (SELECT id FROM subtree) "
                                   "OR alternative_parent_id IN (SELECT id FROM subtree)"),
          {move_id});
    c.run(subtree + QStringLiteral("DELETE FROM joseki_moves WHERE move_id IN (SELECT id FROM subtree)"), {move_id});
    transaction.commit();
}

// Returns the children in chain order, or the root moves by id when there is no parent. A row that
// names the parent but is not linked into the chain is not returned.
std::vector<JosekiMove> EkloJosekiTree::get_children(std::optional<qint64> parent_id) {
    if (!parent_id)
        return select_moves(
            QStringLiteral("SELECT " MOVE_COLUMNS " FROM joseki_moves WHERE parent_id IS NULL ORDER BY move_id"), {});
    // The rows below the parent and the head of its chain in one statement; the chain gives the
    // order.
    const auto rows = connection()
                          .execute(QStringLiteral("SELECT " MOVE_COLUMNS ", (SELECT first_child_id FROM joseki_moves "
                                                  "WHERE move_id = ?) FROM joseki_moves WHERE parent_id = ?"),
                                   {*parent_id, *parent_id})
                          .fetchall();
    std::vector<JosekiMove> chain;
    if (rows.isEmpty()) return chain;
    // The head of the chain is the same in each row, so the first row will do.
    std::optional<qint64> next = optional_id(rows.front()[12]);
    QHash<qint64, JosekiMove> by_id;
    for (const auto &row : rows) {
        JosekiMove m = move_of(row);
        by_id.insert(m.move_id, std::move(m));
    }
    // The bound ends a chain that loops back on itself: with 3 rows the loop stops after 4 entries
    // at the latest.
    while (next && chain.size() <= static_cast<size_t>(by_id.size())) {
        auto found = by_id.constFind(*next);
        // A link may lead to a move stored under another parent, which is then read by itself. If
        // there is no such row, the chain ends there.
        std::optional<JosekiMove> m = found != by_id.constEnd() ? std::optional<JosekiMove>(*found) : get_move(*next);
        if (!m) break;
        next = m->next_sibling_id;
        chain.push_back(std::move(*m));
    }
    return chain;
}

// The result includes the move itself; for a root move it is the list of all root moves.
std::vector<JosekiMove> EkloJosekiTree::get_siblings(qint64 move_id) {
    const auto move = get_move(move_id);
    if (!move) return {};
    return get_children(move->parent_id);
}

// Begins with the move itself and ends at the root, the opposite order of get_move_sequence.
std::vector<JosekiMove> EkloJosekiTree::get_path_to_root(qint64 move_id) {
    return select_moves(QString::fromLatin1(PATH) +
                            QStringLiteral("SELECT " J_MOVE_COLUMNS
                                           " FROM path JOIN joseki_moves j ON j.move_id = path.id "
                                           "ORDER BY path.depth"),
                        {move_id});
}

std::vector<std::pair<int, int>> EkloJosekiTree::get_move_sequence(qint64 move_id) {
    std::vector<std::pair<int, int>> points;
    for (const auto &m : _get_move_sequence(move_id)) points.emplace_back(m.x, m.y);
    return points;
}

// The path counts the move itself, so one is subtracted: a root move has depth 0 and is "B", its
// child has depth 1 and is "W".
QString EkloJosekiTree::get_move_color(qint64 move_id) {
    const auto depth = connection()
                           .execute(QString::fromLatin1(PATH) + QStringLiteral("SELECT COUNT(*) FROM path"), {move_id})
                           .fetchall()
                           .front()[0]
                           .toInt() -
                       1;
    return depth % 2 == 0 ? QStringLiteral("B") : QStringLiteral("W");
}

bool EkloJosekiTree::is_tenuki(qint64 move_id) {
    const auto move = get_move(move_id);
    return move && move->is_tenuki();
}

// Children are compared in the order of get_children, so the first one in the chain wins if two
// share a point.
std::optional<qint64> EkloJosekiTree::find_child_at_position(std::optional<qint64> parent_id, int x, int y) {
    for (const auto &child : get_children(parent_id)) {
        if (child.x == x && child.y == y) return child.move_id;
    }
    return std::nullopt;
}

std::optional<JosekiMove>
EkloJosekiTree::get_position_by_moves(const QList<std::tuple<QString, int, int>> &moves_list) {
    // An empty list must leave here, because position would still be empty when it is read at the
    // end.
    if (moves_list.isEmpty()) return std::nullopt;
    std::optional<qint64> position;
    // Walks down from the root moves, one child for each entry. The colour in the list is not
    // compared, since the depth already settles it.
    for (const auto &[color, x, y] : moves_list) {
        position = find_child_at_position(position, x, y);
        if (!position) return std::nullopt;
    }
    return get_move(*position);
}

int EkloJosekiTree::get_total_moves() {
    return connection().execute(QStringLiteral("SELECT COUNT(*) FROM joseki_moves")).fetchall().front()[0].toInt();
}

void EkloJosekiTree::add_comment(const QString &comment_key, const QString &language, const QString &short_comment,
                                 const QString &full_comment) {
    auto &c = connection();
    book::Transaction transaction(c);
    // A clash with the table's unique key replaces the old row instead of failing. Both texts are
    // overwritten, so a caller that changes one must pass the other again.
    c.run(QStringLiteral("INSERT OR REPLACE INTO joseki_comments (comment_key, language, short_comment, full_comment) "
                         "VALUES (?, ?, ?, ?)"),
          {comment_key, language, short_comment, full_comment});
    transaction.commit();
}

std::optional<JosekiComment> EkloJosekiTree::get_comment(const QString &comment_key, const QString &language) {
    const auto rows = connection()
                          .execute(QStringLiteral("SELECT short_comment, full_comment FROM joseki_comments "
                                                  "WHERE comment_key = ? AND language = ?"),
                                   {comment_key, language})
                          .fetchall();
    if (rows.isEmpty()) return std::nullopt;
    return JosekiComment{rows.front()[0].toString(), rows.front()[1].toString()};
}

// Empty only when the move does not exist. A move without a key, or without a text in this
// language, comes back with its comment fields unfilled.
std::optional<JosekiMove> EkloJosekiTree::get_move_with_comment(qint64 move_id, const QString &language) {
    auto move = get_move(move_id);
    if (!move || !move->comment_key) return move;
    if (const auto comment = get_comment(*move->comment_key, language)) {
        move->short_comment = comment->short_comment;
        move->full_comment = comment->full_comment;
    }
    return move;
}

void EkloJosekiTree::add_source(qint64 move_id, const QString &language, const QString &source_text) {
    auto &c = connection();
    book::Transaction transaction(c);
    c.run(QStringLiteral("INSERT OR REPLACE INTO joseki_sources (move_id, language, source_text) VALUES (?, ?, ?)"),
          {move_id, language, source_text});
    transaction.commit();
}

std::optional<QString> EkloJosekiTree::get_source(qint64 move_id, const QString &language) {
    const auto rows = connection()
                          .execute(QStringLiteral(
                                       "SELECT source_text FROM joseki_sources WHERE move_id = ? AND language = ?"),
                                   {move_id, language})
                          .fetchall();
    if (rows.isEmpty()) return std::nullopt;
    return rows.front()[0].toString();
}

void EkloJosekiTree::delete_source(qint64 move_id, const QString &language) {
    auto &c = connection();
    book::Transaction transaction(c);
    c.run(QStringLiteral("DELETE FROM joseki_sources WHERE move_id = ? AND language = ?"), {move_id, language});
    transaction.commit();
}

// A source named by many moves is listed once.
QStringList EkloJosekiTree::get_all_sources(const QString &language) {
    QStringList texts;
    for (const auto &row : connection()
                               .execute(QStringLiteral("SELECT DISTINCT source_text FROM joseki_sources "
                                                       "WHERE language = ? ORDER BY source_text"),
                                        {language})
                               .fetchall())
        texts.append(row[0].toString());
    return texts;
}

void EkloJosekiTree::increment_view_count(qint64 move_id) {
    auto &c = connection();
    book::Transaction transaction(c);
    // The first view inserts a count of 1; a later one adds 1 and takes the new time from the
    // rejected row. The conflict clause needs a unique key on move_id in the schema.
    c.run(QStringLiteral("INSERT INTO joseki_statistics (move_id, view_count, last_viewed) VALUES (?, 1, ?) "
                         "ON CONFLICT(move_id) DO UPDATE SET view_count = view_count + 1, "
                         "last_viewed = excluded.last_viewed"),
          {move_id, joseki_timestamp(QDateTime::currentDateTime())});
    transaction.commit();
}

// A move that was never viewed has no row, which gives an empty result and not a count of zero.
std::optional<JosekiStatistics> EkloJosekiTree::get_statistics(qint64 move_id) {
    const auto rows = connection()
                          .execute(QStringLiteral("SELECT move_id, view_count, last_viewed FROM joseki_statistics "
                                                  "WHERE move_id = ?"),
                                   {move_id})
                          .fetchall();
    if (rows.isEmpty()) return std::nullopt;
    return JosekiStatistics{rows.front()[0].toLongLong(), rows.front()[1].toInt(), rows.front()[2].toString()};
}

// Sorted by id, which find_or_create_transposition relies on to pick the same move each time.
std::vector<JosekiMove> EkloJosekiTree::find_moves_by_hash(const QString &position_hash) {
    return select_moves(
        QStringLiteral("SELECT " MOVE_COLUMNS " FROM joseki_moves WHERE position_hash = ? ORDER BY move_id"),
        {position_hash});
}

// Records a second way to reach a move, without changing its own parent link or any chain. A pair
// already recorded is logged and left as it is.
void EkloJosekiTree::add_transposition(qint64 move_id, qint64 alternative_parent_id) {
    auto &c = connection();
    const auto existing =
        c.execute(QStringLiteral("SELECT 1 FROM joseki_transpositions WHERE move_id = ? AND alternative_parent_id = ?"),
                  {move_id, alternative_parent_id})
            .fetchall();
    if (!existing.isEmpty()) {
        logger().warning(
            QStringLiteral("Transposition already exists: %1 <- %2").arg(move_id).arg(alternative_parent_id));
        return;
    }
    book::Transaction transaction(c);
    c.run(QStringLiteral("INSERT INTO joseki_transpositions (move_id, alternative_parent_id) VALUES (?, ?)"),
          {move_id, alternative_parent_id});
    transaction.commit();
}

QList<qint64> EkloJosekiTree::get_transpositions(qint64 move_id) {
    QList<qint64> ids;
    for (const auto &row : connection()
                               .execute(QStringLiteral("SELECT alternative_parent_id FROM joseki_transpositions "
                                                       "WHERE move_id = ? ORDER BY rowid"),
                                        {move_id})
                               .fetchall())
        ids.append(row[0].toLongLong());
    return ids;
}

// The move's own parent comes first, then the recorded ones in the order they were added. The
// check for repeats is needed because find_or_create_transposition may record the own parent as
// well, when the move it finds is already a child of that parent.
QList<qint64> EkloJosekiTree::get_all_parents(qint64 move_id) {
    QList<qint64> parents;
    const auto move = get_move(move_id);
    if (!move) return parents;
    if (move->parent_id) parents.append(*move->parent_id);
    for (const qint64 id : get_transpositions(move_id)) {
        if (!parents.contains(id)) parents.append(id);
    }
    return parents;
}

// Returns the move that already holds the resulting position, or adds a new one; the flag is true
// only for a new row. When a move is found, the given quality and evaluation are not used.
std::pair<qint64, bool> EkloJosekiTree::find_or_create_transposition(std::optional<qint64> parent_id, int x, int y,
                                                                     const QString &move_quality,
                                                                     const QString &position_eval) {
    // This is the same hash that insert_move stores for the same parent and point, so a stored
    // move can be found by it before anything is written.
    const QString hash = _compute_position_hash(parent_id, x, y);
    const auto found = find_moves_by_hash(hash);
    if (!found.empty()) {
        const qint64 id = found.front().move_id;
        // A root position reached again has no parent to record.
        if (parent_id) add_transposition(id, *parent_id);
        logger().info(QStringLiteral("Transposition found: move %1 reachable from %2")
                          .arg(id)
                          .arg(parent_id ? QString::number(*parent_id) : QStringLiteral("None")));
        return {id, false};
    }
    return {add_child(parent_id, x, y, move_quality, position_eval), true};
}

std::unique_ptr<EkloJosekiTree> create_eklo_joseki_db(const QString &db_path) {
    return std::make_unique<EkloJosekiTree>(db_path);
}

} // namespace eklo::study
