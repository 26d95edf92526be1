/*
 * Stores lessons, their variations and the results of training runs in an SQLite file. Opening
 * creates absent tables and then brings an older variations table up to the present columns, so
 * the other methods can rely on one layout. A variation is written as one SGF text holding its
 * moves and comments, with side flag and evaluation also in columns, and is parsed back when a
 * single lesson is loaded. Writes run in a transaction each, and all access goes through a check
 * that the connection is still open.
 */
#include "eklo_study/db/lessons_database.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/timestamps.h"
#include "eklo_study/utils/study_home.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace eklo::study {

namespace {

const core::Logger &logger() {
    static const auto log = core::get_logger(QStringLiteral("eklo.study.lessons_database"));
    return log;
}

// Run at every opening, so each statement must be harmless when repeated. An existing table is
// left as it is: a column added here reaches older files only if migrate() adds it too. The
// indexes are made before migrate() runs, so they may name only columns that older tables already
// have.
const char *const CREATE_STATEMENTS[] = {
    R"(CREATE TABLE IF NOT EXISTS lessons (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    title TEXT NOT NULL,
    description TEXT,
    difficulty TEXT NOT NULL,
    category TEXT NOT NULL,
    creator TEXT NOT NULL,
    created_date TEXT NOT NULL,
    modified_date TEXT,
    tags TEXT,
    notes TEXT,
    is_active INTEGER DEFAULT 1,
    order_index INTEGER DEFAULT 0
))",
    R"(CREATE TABLE IF NOT EXISTS lesson_variations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    lesson_id INTEGER NOT NULL,
    variation_sgf TEXT NOT NULL,
    variation_comment TEXT,
    side_flag TEXT DEFAULT 'joseki',
    position_eval TEXT DEFAULT 'even',
    order_index INTEGER DEFAULT 0,
    FOREIGN KEY (lesson_id) REFERENCES lessons(id) ON DELETE CASCADE
))",
    R"(CREATE TABLE IF NOT EXISTS variation_comments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    variation_id INTEGER NOT NULL,
    move_number INTEGER NOT NULL,
    language TEXT NOT NULL DEFAULT 'en',
    comment_text TEXT NOT NULL,
    FOREIGN KEY (variation_id) REFERENCES lesson_variations(id) ON DELETE CASCADE
))",
    R"(CREATE TABLE IF NOT EXISTS lesson_statistics (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    lesson_id INTEGER NOT NULL,
    user_name TEXT NOT NULL,
    date_completed TEXT NOT NULL,
    errors_count INTEGER DEFAULT 0,
    total_repetitions INTEGER DEFAULT 0,
    time_spent_seconds INTEGER DEFAULT 0,
    variations_completed INTEGER DEFAULT 0,
    FOREIGN KEY (lesson_id) REFERENCES lessons(id) ON DELETE CASCADE
))",
    "CREATE INDEX IF NOT EXISTS idx_lessons_difficulty ON lessons(difficulty)",
    "CREATE INDEX IF NOT EXISTS idx_lessons_category ON lessons(category)",
    "CREATE INDEX IF NOT EXISTS idx_lessons_creator ON lessons(creator)",
    "CREATE INDEX IF NOT EXISTS idx_stats_lesson_user ON lesson_statistics(lesson_id, user_name)",
    // Listings count each lesson's variations; without it every count scans the whole table.
    "CREATE INDEX IF NOT EXISTS idx_variations_lesson ON lesson_variations(lesson_id, order_index)",
};

// Only an absent value raises, with the field's name in the KeyError; an empty text passes.
QString required(const std::optional<QString> &value, const char *name) {
    if (!value) throw core::KeyError(QString::fromLatin1(name));
    return *value;
}

// Reads the moves column of the earlier layout, such as [["B", 3, 4], ["W", 4, 3]]. Null or blank
// text means no moves; anything malformed raises ValueError, which migrate() catches row by row.
QList<VariationMove> moves_from_json(const QVariant &text) {
    QList<VariationMove> moves;
    const QByteArray bytes = text.toString().toUtf8();
    if (text.isNull() || bytes.trimmed().isEmpty()) return moves;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) throw core::ValueError(error.errorString());
    if (!document.isArray()) throw core::ValueError(QStringLiteral("the moves are not a JSON array"));
    for (const auto &item : document.array()) {
        const QJsonArray move = item.toArray();
        // An item that is not an array was turned into an empty one by toArray() and so fails the
        // size test. Elements after the third are ignored.
        if (move.size() < 3 || !move[0].isString() || !move[1].isDouble() || !move[2].isDouble())
            throw core::ValueError(QStringLiteral("a move is not [colour, x, y]"));
        moves.append({move[0].toString(), move[1].toInt(), move[2].toInt()});
    }
    return moves;
}

// Expects a row with all columns of lessons. Null texts become empty strings, and the variations
// are left for the caller to fill.
Lesson lesson_of(const book::Row &row) {
    Lesson lesson;
    lesson.id = row["id"].toLongLong();
    lesson.title = row["title"].toString();
    lesson.description = row["description"].toString();
    lesson.difficulty = row["difficulty"].toString();
    lesson.category = row["category"].toString();
    lesson.creator = row["creator"].toString();
    lesson.created_date = row["created_date"].toString();
    lesson.modified_date = row["modified_date"].toString();
    lesson.tags = row["tags"].toString();
    lesson.notes = row["notes"].toString();
    lesson.is_active = row.get(QStringLiteral("is_active"), 1).toInt();
    lesson.order_index = row.get(QStringLiteral("order_index"), 0).toInt();
    // Only the listing query selects this column; get_lesson() sets the count itself from the
    // variations it loads.
    if (row.contains(QStringLiteral("variation_count"))) lesson.variation_count = row["variation_count"].toInt();
    return lesson;
}

} // namespace

// The inverse of moves_from_json(), with a blank after each comma. No moves give [].
QString variation_moves_json(const QList<VariationMove> &moves) {
    QStringList items;
    for (const auto &[color, x, y] : moves) {
        // Qt writes JSON documents, not bare strings, so the colour is wrapped in an array to get
        // its quoting and escapes, then the brackets are cut off: ["B"] has five bytes, and the
        // three from index 1 are "B" with its quotes.
        const QByteArray quoted = QJsonDocument(QJsonArray{color}).toJson(QJsonDocument::Compact);
        items.append(
            QStringLiteral("[%1, %2, %3]").arg(QString::fromUtf8(quoted.mid(1, quoted.size() - 2))).arg(x).arg(y));
    }
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString LessonsDatabase::default_db_path() { return study_home_file(QStringLiteral("joseki_lessons.db")); }

// The order matters: SQLite creates the file but not its directory, and migrate() alters a table
// that create_tables() must have made first.
LessonsDatabase::LessonsDatabase(std::optional<QString> path) : db_path(path ? *path : default_db_path()) {
    QDir().mkpath(QFileInfo(db_path).absolutePath());
    book::SqliteOpenOptions options;
    options.create = true;
    conn = book::Connection::open_sqlite(db_path, options);
    // SQLite leaves foreign keys off by default, the setting belongs to the connection, and it has
    // no effect inside a transaction. So it is set here, before the first transaction starts.
    conn->run(QStringLiteral("PRAGMA foreign_keys = ON"));
    create_tables();
    migrate();
}

LessonsDatabase::~LessonsDatabase() { close(); }

// Keeps the pointer and closes only the connection behind it, so connection() has to test for both
// a null pointer and a closed connection.
void LessonsDatabase::close() {
    if (conn) conn->close();
}

// The way to the database for every method after opening: use after close() raises RuntimeError
// here instead of reaching a closed handle.
book::Connection &LessonsDatabase::connection() const {
    if (!conn || conn->closed()) throw core::RuntimeError(QStringLiteral("The lessons database is closed"));
    return *conn;
}

void LessonsDatabase::create_tables() {
    auto &c = connection();
    book::Transaction transaction(c);
    for (const char *statement : CREATE_STATEMENTS) c.run(QString::fromLatin1(statement));
    transaction.commit();
}

// Asks the file itself, since the columns depend on the layout the table was first created with.
QStringList LessonsDatabase::variation_columns() {
    QStringList names;
    for (const auto &row : connection().execute(QStringLiteral("PRAGMA table_info(lesson_variations)")).fetchall())
        names.append(row["name"].toString());
    return names;
}

// Works from the columns found, not from a version number, so a file that already has them all
// passes through unchanged. Two cases are handled: tables that hold moves as JSON and get an SGF
// column filled from it, and tables that merely lack a later column.
void LessonsDatabase::migrate() {
    auto &c = connection();
    QStringList columns = variation_columns();
    if (columns.contains(QStringLiteral("variation_moves")) && !columns.contains(QStringLiteral("variation_sgf"))) {
        book::Transaction transaction(c);
        c.run(QStringLiteral("ALTER TABLE lesson_variations ADD COLUMN variation_sgf TEXT"));
        // Must come before the updates below, which write side_flag in every converted row.
        if (!columns.contains(QStringLiteral("side_flag")))
            c.run(QStringLiteral("ALTER TABLE lesson_variations ADD COLUMN side_flag TEXT DEFAULT 'joseki'"));
        // All rows are fetched before the first update, so the table is not changed under an open
        // query. The indexes used on each row follow this select: 0 is the id, 1 the moves, 2 the
        // comment.
        const auto rows = c.execute(
                               QStringLiteral("SELECT id, variation_moves, variation_comment FROM lesson_variations"))
                              .fetchall();
        for (const auto &row : rows) {
            // Caught per row, so that one unreadable variation does not stop the others. Its SGF
            // stays null, and get_lesson() then shows it with its comment but no moves.
            try {
                const QString sgf = create_variation_sgf(moves_from_json(row[1]), row[2].toString());
                c.run(
                    QStringLiteral("UPDATE lesson_variations SET variation_sgf = ?, side_flag = 'joseki' WHERE id = ?"),
                    {sgf, row[0]});
            } catch (const std::exception &e) {
                logger().error(QStringLiteral("Failed to migrate variation %1: %2")
                                   .arg(row[0].toLongLong())
                                   .arg(QString::fromUtf8(e.what())));
            }
        }
        transaction.commit();
        // Read again because side_flag may just have been added; with the old list the check below
        // would add it twice, which SQLite refuses.
        columns = variation_columns();
    }
    if (!columns.contains(QStringLiteral("side_flag")))
        c.run(QStringLiteral("ALTER TABLE lesson_variations ADD COLUMN side_flag TEXT DEFAULT 'joseki'"));
    if (!columns.contains(QStringLiteral("position_eval")))
        c.run(QStringLiteral("ALTER TABLE lesson_variations ADD COLUMN position_eval TEXT DEFAULT 'even'"));
    // The column additions just above run outside a Transaction object, so a transaction the
    // connection may still have open is ended here.
    if (c.in_transaction()) c.commit();
}

// Runs inside the caller's transaction, so the lesson and its variations are stored together or
// not at all. The position in the list becomes order_index, counted from 0, and get_lesson() sorts
// by it.
void LessonsDatabase::insert_variations(qint64 lesson_id, const QList<LessonVariation> &variations) {
    auto &c = connection();
    const bool has_moves_column = variation_columns().contains(QStringLiteral("variation_moves"));
    for (int i = 0; i < variations.size(); ++i) {
        const auto &v = variations[i];
        // The comments on single moves are stored only within this SGF text. The evaluation is not
        // passed in, so its column is the only place that keeps it.
        const QString sgf = create_variation_sgf(v.moves, v.comment, v.move_comments, v.side_flag);
        const QVariantList params{lesson_id, sgf, v.comment, v.side_flag, v.position_eval, i};
        try {
            // Encloses just the first attempt. It is destroyed while the exception leaves the try
            // block, so it has ended before the handler runs the second insert in the same outer
            // transaction.
            book::Savepoint attempt(c, QStringLiteral("variation_row"));
            c.run(QStringLiteral("INSERT INTO lesson_variations (lesson_id, variation_sgf, variation_comment, "
                                 "side_flag, position_eval, order_index) VALUES (?, ?, ?, ?, ?, ?)"),
                  params);
        } catch (const core::IntegrityError &) {
            // An earlier layout's table whose moves column takes no null.
            if (!has_moves_column) throw;
            c.run(
                QStringLiteral("INSERT INTO lesson_variations (lesson_id, variation_sgf, variation_comment, "
                               "side_flag, position_eval, order_index, variation_moves) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                QVariantList(params) << variation_moves_json(v.moves));
        }
    }
}

// Returns the id of the new lesson. A missing title, difficulty, category or creator raises
// KeyError while the parameters are built, before the insert runs.
qint64 LessonsDatabase::create_lesson(const LessonData &data) {
    auto &c = connection();
    book::Transaction transaction(c);
    // Taken once, so a new lesson has equal creation and modification dates.
    const QString now = core::local_iso_now();
    // Puts the lesson at the end of the listing: with a highest order_index of 7 it gets 8, and in
    // an empty table COALESCE turns the null maximum into 0, which gives 1.
    const int order = c.execute(QStringLiteral("SELECT COALESCE(MAX(order_index), 0) + 1 FROM lessons"))
                          .fetchall()
                          .front()[0]
                          .toInt();
    const auto result = c.run(QStringLiteral("INSERT INTO lessons (title, description, difficulty, category, creator, "
                                             "created_date, modified_date, tags, notes, order_index) "
                                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                              {required(data.title, "title"), data.description, required(data.difficulty, "difficulty"),
                               required(data.category, "category"), required(data.creator, "creator"), now, now,
                               data.tags, data.notes, order});
    const qint64 id = result.last_insert_id.toLongLong();
    insert_variations(id, data.variations);
    transaction.commit();
    return id;
}

// Replaces the variations as a whole instead of comparing them, so their row ids change with every
// update and must not be kept by callers. Creator, creation date and place in the order stay as
// they were. The same fields are required as for a new lesson, except the creator.
bool LessonsDatabase::update_lesson(qint64 lesson_id, const LessonData &data) {
    auto &c = connection();
    book::Transaction transaction(c);
    c.run(QStringLiteral("UPDATE lessons SET title = ?, description = ?, difficulty = ?, category = ?, tags = ?, "
                         "notes = ?, modified_date = ? WHERE id = ?"),
          {required(data.title, "title"), data.description, required(data.difficulty, "difficulty"),
           required(data.category, "category"), data.tags, data.notes, core::local_iso_now(), lesson_id});
    // Has to run before the variations are deleted, because the subquery finds the comments
    // through them.
    c.run(QStringLiteral("DELETE FROM variation_comments WHERE variation_id IN "
                         "(SELECT id FROM lesson_variations WHERE lesson_id = ?)"),
          {lesson_id});
    c.run(QStringLiteral("DELETE FROM lesson_variations WHERE lesson_id = ?"), {lesson_id});
    insert_variations(lesson_id, data.variations);
    transaction.commit();
    return true;
}

// Deletes from the innermost table outwards, so no step leaves rows pointing at a deleted parent,
// even if an older table was created without cascading keys. The user results of the lesson go
// too. An unknown id deletes nothing and still returns true.
bool LessonsDatabase::delete_lesson(qint64 lesson_id) {
    auto &c = connection();
    book::Transaction transaction(c);
    c.run(QStringLiteral("DELETE FROM variation_comments WHERE variation_id IN "
                         "(SELECT id FROM lesson_variations WHERE lesson_id = ?)"),
          {lesson_id});
    c.run(QStringLiteral("DELETE FROM lesson_variations WHERE lesson_id = ?"), {lesson_id});
    c.run(QStringLiteral("DELETE FROM lesson_statistics WHERE lesson_id = ?"), {lesson_id});
    c.run(QStringLiteral("DELETE FROM lessons WHERE id = ?"), {lesson_id});
    transaction.commit();
    return true;
}

// Gives the lesson with all its variations, or nothing for an unknown id. Unlike the listings it
// does not look at is_active, so an inactive lesson can still be loaded by id.
std::optional<Lesson> LessonsDatabase::get_lesson(qint64 lesson_id) {
    auto &c = connection();
    const auto rows = c.execute(QStringLiteral("SELECT * FROM lessons WHERE id = ?"), {lesson_id}).fetchall();
    if (rows.isEmpty()) return std::nullopt;
    Lesson lesson = lesson_of(rows.front());
    for (const auto &row : c.execute(QStringLiteral("SELECT variation_sgf, variation_comment, side_flag, position_eval "
                                                    "FROM lesson_variations WHERE lesson_id = ? ORDER BY order_index"),
                                     {lesson_id})
                               .fetchall()) {
        LessonVariation v;
        const QString sgf = row[0].toString();
        // With an SGF the comment comes from the parsed text and the column is not consulted; the
        // column serves rows whose SGF is null or empty.
        if (!sgf.isEmpty()) {
            const VariationSgf parsed = parse_variation_sgf(sgf);
            v.moves = parsed.moves;
            v.comment = parsed.variation_comment;
            v.move_comments = parsed.move_comments;
        } else {
            v.comment = row[1].toString();
        }
        // Null reads as an empty string, so both fall back to the same defaults the table
        // declares.
        v.side_flag = row[2].toString().isEmpty() ? QStringLiteral("joseki") : row[2].toString();
        v.position_eval = row[3].toString().isEmpty() ? QStringLiteral("even") : row[3].toString();
        lesson.variations.append(v);
    }
    lesson.variation_count = static_cast<int>(lesson.variations.size());
    return lesson;
}

// The where text is joined directly to "is_active = 1", so it must be empty or start with a blank
// and AND, and its placeholders must match params in number and order. It becomes part of the SQL,
// so values belong in params. The lessons returned carry the variation count but no variations.
QList<Lesson> LessonsDatabase::list_lessons(const QString &where, const QVariantList &params) {
    QList<Lesson> lessons;
    const auto rows = connection()
                          .execute(
                              QStringLiteral(
                                  "SELECT l.*, (SELECT COUNT(*) FROM lesson_variations v WHERE v.lesson_id = l.id) "
                                  "AS variation_count FROM lessons l WHERE l.is_active = 1%1 "
                                  "ORDER BY l.order_index ASC, l.created_date DESC")
                                  .arg(where),
                              params)
                          .fetchall();
    for (const auto &row : rows) lessons.append(lesson_of(row));
    return lessons;
}

// An empty filter means no restriction, and the filters given must all hold.
QList<Lesson> LessonsDatabase::get_all_lessons(const QString &filter_difficulty, const QString &filter_category,
                                               const QString &filter_creator) {
    QString where;
    QVariantList params;
    const std::pair<const char *, QString> filters[] = {
        {"difficulty", filter_difficulty}, {"category", filter_category}, {"creator", filter_creator}};
    // Clause and value are added in the same step, which keeps placeholders and parameters
    // aligned. Difficulty "easy" with creator left empty and category "corner" gives " AND
    // l.difficulty = ? AND l.category = ?" with the values easy, corner.
    for (const auto &[column, value] : filters) {
        if (value.isEmpty()) continue;
        where += QStringLiteral(" AND l.%1 = ?").arg(QLatin1String(column));
        params.append(value);
    }
    return list_lessons(where, params);
}

// Finds the term anywhere in title, description or tags. The parentheses are needed: AND binds
// tighter than OR, so without them a hit in the description or tags would bring in inactive
// lessons. An empty term gives the pattern %%, which matches any text that is not null.
QList<Lesson> LessonsDatabase::search_lessons(const QString &search_term) {
    const QString pattern = QLatin1Char('%') + search_term + QLatin1Char('%');
    return list_lessons(QStringLiteral(" AND (l.title LIKE ? OR l.description LIKE ? OR l.tags LIKE ?)"),
                        {pattern, pattern, pattern});
}

// Adds a new row at each call, dated with the moment of saving, so repeated runs by one user build
// up a series instead of overwriting each other. With foreign keys on, the lesson must exist.
void LessonsDatabase::save_lesson_statistics(qint64 lesson_id, const QString &user_name, int errors_count,
                                             int total_repetitions, int time_spent_seconds, int variations_completed) {
    auto &c = connection();
    book::Transaction transaction(c);
    c.run(QStringLiteral("INSERT INTO lesson_statistics (lesson_id, user_name, date_completed, errors_count, "
                         "total_repetitions, time_spent_seconds, variations_completed) VALUES (?, ?, ?, ?, ?, ?, ?)"),
          {lesson_id, user_name, core::local_iso_now(), errors_count, total_repetitions, time_spent_seconds,
           variations_completed});
    transaction.commit();
}

} // namespace eklo::study
