/*
 * Rewrites the board size in SGF text and saves the result for stored diagrams.
 * sgf_with_board_size parses the tree to check that its points fit, then edits the raw text at the
 * place root_size_spot finds, so the rest of the SGF keeps its exact characters. save_board_sizes
 * prepares every new text before it opens a transaction, then compares each stored SGF with the
 * caller's copy, moves the link ranges and replaces the SGF. Its short overload gets connection
 * and schema from with_books_connection.
 */
#include "eklo_book/data/board_sizes.h"

#include "eklo_book/data/book_records.h"
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_points.h"

#include <QMap>
#include <vector>

namespace eklo::book {

namespace {

// Only values of these properties are read as coordinates. Others, such as comment text, may hold
// colons or any letters and are left unchecked.
const QStringList POINT_PROPERTIES = {"B",  "W",  "AB", "AW", "AE", "TR", "SQ", "CR", "MA",
                                      "SL", "TB", "TW", "DD", "VW", "LB", "AR", "LN"};

// Needs exactly two letters with an index below size each. Counting from 0, a board of 9 accepts
// "ii" (8, 8) and refuses "jj" (9, 9).
bool on_board(QStringView point, int size) {
    if (point.size() != 2) return false;
    const int x = eklo::shared::sgf::letter_index(point[0]);
    const int y = eklo::shared::sgf::letter_index(point[1]);
    return x >= 0 && y >= 0 && x < size && y < size;
}

// Splits a value into the points it names and throws if one is off the board. "aa:cc" gives two
// points; for a rectangle the two corners are enough, since everything between them then fits too.
void check_value(const QString &property, const QString &value, int size) {
    QList<QStringView> points;
    if (property == u"LB") {
        // Only the part before the colon is a point, the rest is label text. Without a colon
        // indexOf gives -1, and left then returns the whole value.
        points << QStringView(value).left(value.indexOf(u':'));
    } else if (value.contains(u':')) {
        const qsizetype colon = value.indexOf(u':');
        points << QStringView(value).left(colon) << QStringView(value).mid(colon + 1);
    } else {
        // An empty move is a pass, and so is "tt" up to size 19. From size 20 on, "tt" is a real
        // point and is checked like the others.
        if ((property == u"B" || property == u"W") && (value.isEmpty() || (value == u"tt" && size <= 19))) return;
        points << QStringView(value);
    }
    for (const QStringView p : points)
        if (!on_board(p, size))
            throw core::ValueError(
                QStringLiteral("%1[%2] lies outside the proposed board. Coordinates were not changed.")
                    .arg(property, value));
}

// Every point of the tree must lie on the new board.
void check_points(const eklo::shared::SGFNode &root, int size) {
    // An explicit stack replaces recursion, because a long game is a chain of nodes as deep as its
    // number of moves.
    std::vector<const eklo::shared::SGFNode *> stack = {&root};
    while (!stack.empty()) {
        const auto *node = stack.back();
        stack.pop_back();
        for (const auto &property : node->properties)
            if (POINT_PROPERTIES.contains(property.name))
                for (const QString &value : property.values) check_value(property.name, value, size);
        // Pushed in reverse so that the first child is popped first and the error names the first
        // misfit in reading order.
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(it->get());
    }
}

// The text of the root node's SZ values ([start, end) inside the brackets), or the place right
// after the root's ";" when it has none.
struct SizeSpot {
    // Stays -1 when the text has no "(" followed by a ";", which the caller must test before using
    // the spot.
    qsizetype start = -1;
    qsizetype end = -1;
    // Tells the caller whether to replace [start, end) or to insert a whole SZ property at start.
    bool found = false;
};

// Scans the root node's properties and stops at the next ";", "(" or ")". In
// "(;GM[1]SZ[19];B[aa])" it returns start 10 and end 12, the "19"; without the SZ it would return
// 2 for both, with found false.
SizeSpot root_size_spot(const QString &sgf) {
    SizeSpot spot;
    const qsizetype open = sgf.indexOf(u'(');
    const qsizetype semi = open < 0 ? -1 : sgf.indexOf(u';', open);
    if (semi < 0) return spot;
    spot.start = spot.end = semi + 1;
    qsizetype i = semi + 1;
    const qsizetype n = sgf.size();
    while (i < n) {
        while (i < n && sgf[i].isSpace()) ++i;
        if (i >= n || sgf[i] == u';' || sgf[i] == u'(' || sgf[i] == u')') break;
        const qsizetype name_start = i;
        while (i < n && sgf[i].isLetter()) ++i;
        QString name;
        // Lowercase letters in a property name do not count, so the long form "SiZe" is read as
        // SZ.
        for (qsizetype k = name_start; k < i; ++k)
            if (sgf[k].isUpper()) name += sgf[k];
        if (i == name_start) {
            // Stepping over it guarantees progress; otherwise the outer loop would never end.
            ++i; // stray character
            continue;
        }
        bool first_value = true;
        while (true) {
            while (i < n && sgf[i].isSpace()) ++i;
            if (i >= n || sgf[i] != u'[') break;
            // The scan below skips two characters at a backslash, so an escaped "]" inside a
            // comment does not end the value.
            const qsizetype value_start = ++i;
            while (i < n && sgf[i] != u']') i += (sgf[i] == u'\\') ? 2 : 1;
            if (name == u"SZ" && first_value) {
                spot.start = value_start;
                // A backslash as the last character can carry i one past the end.
                spot.end = qMin(i, n);
                spot.found = true;
            }
            first_value = false;
            ++i;
        }
    }
    return spot;
}

} // namespace

// Checks range, readability and points before touching the text. For size 13, "(;SZ[19]AB[aa])"
// becomes "(;SZ[13]AB[aa])", and "(;AB[aa])" gets SZ[13] inserted after the ";".
QString sgf_with_board_size(const QString &sgf, int size) {
    if (size < 2 || size > eklo::shared::sgf::MAX_BOARD_SIZE)
        throw core::ValueError("Board size must be between 2 and 52.");
    const auto root = eklo::shared::SGFParser().parse_tree(sgf);
    if (!root || sgf.trimmed().isEmpty()) throw core::ValueError("A readable SGF is required.");
    check_points(*root, size);
    const SizeSpot spot = root_size_spot(sgf);
    if (spot.start < 0) throw core::ValueError("A readable SGF is required.");
    QString out = sgf;
    if (spot.found) out.replace(spot.start, spot.end - spot.start, QString::number(size));
    else out.insert(spot.start, QStringLiteral("SZ[%1]").arg(size));
    return out;
}

int save_board_sizes(const ConnectionPtr &c, const QString &schema, qint64 book_id, const QList<Placement> &records,
                     int size) {
    QMap<qint64, QString> old_sgf; // diagram id -> SGF, in id order
    for (const Placement &r : records) {
        if (!r.diagram_id || r.sgf.trimmed().isEmpty())
            throw core::ValueError("Assign an SGF to every selected frame first.");
        const auto known = old_sgf.constFind(*r.diagram_id);
        // Several frames may show one diagram and collapse into one entry here, but only if they
        // carry the same SGF.
        if (known != old_sgf.constEnd() && *known != r.sgf) throw core::ValueError("SGF changed; reload the list.");
        old_sgf.insert(*r.diagram_id, r.sgf);
    }
    // Done before the transaction, so a point that does not fit throws before any lock is taken.
    QMap<qint64, QString> new_sgf;
    for (auto it = old_sgf.constBegin(); it != old_sgf.constEnd(); ++it)
        new_sgf.insert(it.key(), sgf_with_board_size(*it, size));
    if (old_sgf.isEmpty()) return 0;

    const BookTables t = book_tables(c, schema);
    const bool pg = c->is_postgresql();
    {
        // SQLite takes the write lock before the checks; PostgreSQL locks the rows it reads.
        Transaction transaction(*c, TransactionLock::Immediate);
        // Ascending id order also means that two overlapping saves lock shared rows in the same
        // order, which keeps them from deadlocking on PostgreSQL.
        for (auto it = old_sgf.constBegin(); it != old_sgf.constEnd(); ++it) {
            const qint64 diagram_id = it.key();
            const auto stored = c->run(
                "SELECT sgf FROM " + t.diagrams + " WHERE diagram_id = ?" + (pg ? " FOR UPDATE" : ""), {diagram_id});
            if (stored.rows.isEmpty() || stored.rows.first().first().toString() != *it)
                throw core::ValueError("SGF changed; reload the list before saving.");
            // The LEFT JOIN keeps links whose page is gone; their book_id is NULL and fails the
            // check below. PostgreSQL cannot lock the nullable side of an outer join, hence OF l.
            const auto links = c->run(QStringLiteral("SELECT l.link_id, p.book_id, l.col_from, l.col_to, l.row_from, "
                                                     "l.row_to, l.is_arbitrary FROM %1 l LEFT JOIN %2 p "
                                                     "ON p.page_id = l.page_id WHERE l.diagram_id = ?%3")
                                          .arg(t.links, t.pages, pg ? " FOR UPDATE OF l" : ""),
                                      {diagram_id});
            if (links.rows.isEmpty())
                throw core::ValueError("Diagram belongs to another book or is no longer assigned. Reload the list.");
            // Every link of the diagram is checked before the first one is updated.
            for (const auto &row : links.rows)
                if (optional_id(row[1]) != book_id)
                    throw core::ValueError(
                        "Diagram belongs to another book or is no longer assigned. Reload the list.");
            for (const auto &row : links.rows) {
                // Indexes follow the SELECT list: 2 to 5 are the range, 6 the flag, 0 the link id.
                // The old and new SGF together let resized_view fit the range.
                const BoardView view = resized_view(
                    BoardView::from_values(row[2], row[3], row[4], row[5], sql_flag(row[6])), *it,
                    new_sgf.value(diagram_id));
                c->run(
                    "UPDATE " + t.links +
                        " SET col_from = ?, col_to = ?, row_from = ?, row_to = ?, is_arbitrary = ? WHERE link_id = ?",
                    {to_variant(view.col_from()), to_variant(view.col_to()), to_variant(view.row_from()),
                     to_variant(view.row_to()), view.is_arbitrary(), row[0]});
            }
            c->run("UPDATE " + t.diagrams + " SET sgf = ? WHERE diagram_id = ?",
                   {new_sgf.value(diagram_id), diagram_id});
        }
    }
    // Counts distinct diagrams: three records of which two share a diagram return 2.
    return int(old_sgf.size());
}

int save_board_sizes(qint64 book_id, const QList<Placement> &records, int size) {
    return with_books_connection([&](const ConnectionPtr &c, const QString &schema) {
        return save_board_sizes(c, schema, book_id, records, size);
    });
}

} // namespace eklo::book
