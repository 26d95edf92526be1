/*
 * Keeps games in the Games table of one SQLite file and finds, changes, lists and exports them. A
 * record's text passes through the static readers, which derive the metadata, the main line and
 * its hash; add_game stores these beside the text, and find_duplicate_game uses the hash to pick
 * the rows worth comparing. Methods that touch the table get the connection from connection(),
 * which opens a closed one again, so they also work after close(). Values are bound to
 * placeholders, while column names and sort words, which SQL cannot bind, are first held to fixed
 * lists.
 */
#include "eklo_games_db/data/games_database.h"

#include "eklo_book/db/sql_errors.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"
#include "eklo_core/timestamps.h"
#include "eklo_games_db/data/duplicate_update.h"
#include "eklo_shared/sgf/sgf_charset.h"
#include "eklo_shared/sgf/sgf_dimensions.h"
#include "eklo_shared/sgf/sgf_main_line.h"
#include "eklo_shared/sgf/sgf_points.h"
#include "eklo_shared/sgf/sgf_read_core.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace eklo::games {

// extract_sgf_metadata walks this table and add_game inserts what it found without check_columns,
// so a column named here has to exist in Games or the insert fails. Komi and Handicap are picked
// out by column name there and stored as numbers; the other columns are stored as text.
const std::array<SgfField, 19> SGF_FIELDS = {{
    {"PB", "Black_Player"}, {"BR", "Black_Rank"}, {"PW", "White_Player"}, {"WR", "White_Rank"},   {"RE", "Result"},
    {"DT", "Game_Date"},    {"EV", "Event"},      {"RO", "Round"},        {"PC", "Place"},        {"KM", "Komi"},
    {"HA", "Handicap"},     {"TM", "Time_Limit"}, {"RU", "Rules"},        {"AN", "Annotator"},    {"CP", "Copyright"},
    {"SO", "Source"},       {"US", "User"},       {"GN", "Game_Name"},    {"GC", "Game_Comment"},
}};

namespace {

// Column names are put into statements, so only the table's own are accepted.
void check_columns(const QVariantMap &fields) {
    // Runs before the caller builds its statement, so one unknown key refuses the whole map and
    // nothing is written.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (!LocalGame::columns().contains(it.key()))
            throw core::ValueError(QStringLiteral("Unknown column of Games: %1").arg(it.key()));
    }
}

// IF NOT EXISTS leaves the table of an older file as it is: a column added here reaches such a
// file only through the ALTER list in create_schema. AUTOINCREMENT keeps the id of a deleted game
// from being given to a later one.
const char *const CREATE_GAMES = R"(CREATE TABLE IF NOT EXISTS Games (
    Game_ID INTEGER PRIMARY KEY AUTOINCREMENT,
    SGF TEXT NOT NULL,
    Game_Record TEXT,
    Hash TEXT,
    Board_Size INTEGER DEFAULT 19,
    Black_Player TEXT,
    Black_Rank TEXT,
    White_Player TEXT,
    White_Rank TEXT,
    Result TEXT,
    Game_Date TEXT,
    Event TEXT,
    Round TEXT,
    Place TEXT,
    Komi REAL,
    Handicap INTEGER,
    Time_Limit TEXT,
    Rules TEXT,
    Annotator TEXT,
    Copyright TEXT,
    Source TEXT,
    User TEXT,
    Game_Name TEXT,
    Game_Comment TEXT,
    Date_Added TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    Date_Modified TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    Num_plays INTEGER,
    Tags TEXT,
    Notes TEXT
))";

// The stones set up before the first move, as sorted "B:x,y" and "W:x,y" texts: games with the
// same moves but another setup (a handicap, a problem's stones) are other games.
using SetupStones = QStringList;
// Callers compare two results with ==, which for lists depends on order and repeats. Sorting and
// removing duplicates make the order of the record irrelevant: the points (3,3), (0,0), (3,3) and
// (0,0), (3,3) for Black both end as "B:0,0", "B:3,3".
SetupStones setup_stones(const QString &sgf_content, int board_size) {
    const shared::SgfMainLine line = shared::read_sgf_main_line(sgf_content);
    // Board_Size may come out of the record's own text, so it is brought into the range 1 to
    // MAX_BOARD_SIZE before points are expanded on it; 0 becomes 1.
    const int size = std::clamp(board_size, 1, shared::sgf::MAX_BOARD_SIZE);
    SetupStones stones;
    for (const QPoint &p : shared::sgf::expand_points(line.black_setup, size, size))
        stones << QStringLiteral("B:%1,%2").arg(p.x()).arg(p.y());
    for (const QPoint &p : shared::sgf::expand_points(line.white_setup, size, size))
        stones << QStringLiteral("W:%1,%2").arg(p.x()).arg(p.y());
    stones.sort();
    stones.removeDuplicates();
    return stones;
}

// Two main lines of one game: the same moves, or one line the other's start (a record of the game
// that stops earlier, which the duplicate dialog replaces by the longer one).
bool one_record(const QString &a, const QString &b) {
    const QString &shorter = a.size() <= b.size() ? a : b;
    const QString &longer = a.size() <= b.size() ? b : a;
    // The shorter line has to end where a move of the longer one ends: ";B[dd]" is the start of
    // ";B[dd];W[pp]" because the next character is ";". Equal lengths are tested first, since at()
    // would otherwise read past the end. An empty line is the start of any other line, so the rows
    // the caller selects decide whether that case comes up.
    return longer.startsWith(shorter) && (longer.size() == shorter.size() || longer.at(shorter.size()) == u';');
}

// The name goes into ORDER BY as text, so a name outside the list is replaced and not reported.
// The match is exact: "event" sorts by Date_Added, "Event" by Event.
QString sort_column(const QString &sort_by) {
    static const QStringList allowed = {"Date_Added", "Game_Date", "Black_Player", "White_Player",
                                        "Event",      "Result",    "Game_ID"};
    return allowed.contains(sort_by) ? sort_by : QStringLiteral("Date_Added");
}

// "asc" and "ASC" give ASC; anything else, the empty text included, gives DESC.
QString sort_direction(const QString &sort_order) {
    const QString upper = sort_order.toUpper();
    return upper == QLatin1String("ASC") ? upper : QStringLiteral("DESC");
}

} // namespace

// SQLite creates a missing file but not a missing folder, so the folder comes before connect().
// The schema step runs for existing files too, which is how they get newer columns and indexes.
GamesDatabase::GamesDatabase(std::optional<QString> path)
    : db_path(path ? *path : QDir(core::user_data_dir(QStringLiteral("eklo_games_db"))).filePath("go_games.db")) {
    QDir().mkpath(QFileInfo(db_path).absolutePath());
    connect();
    create_schema();
}

GamesDatabase::~GamesDatabase() { close(); }

// Does nothing while the connection is open, so connection() can call it before each use. conn is
// public and may have been closed through the pointer itself, which is why closed() is asked as
// well as null.
void GamesDatabase::connect() {
    if (conn && !conn->closed()) return;
    book::SqliteOpenOptions options;
    options.create = true;
    options.timeout = 5.0; // a second connection on the file waits instead of failing at once
    conn = book::Connection::open_sqlite(db_path, options);
    // A commit per game with a rollback journal and full sync waited on four syncs of the disk
    // each. In write-ahead mode a commit is whole once written, so an importing process that is
    // killed keeps every game it committed; only the checkpoints sync.
    conn->run(QStringLiteral("PRAGMA journal_mode = WAL"));
    // SQLite remembers the WAL mode in the file but not this setting, so it has to be given again
    // on each open. With NORMAL, a power cut can lose the latest commits but does not damage the
    // file.
    conn->run(QStringLiteral("PRAGMA synchronous = NORMAL"));
}

// A second call finds conn null and does nothing. The next method that needs the file opens it
// again.
void GamesDatabase::close() {
    if (conn) conn->close();
    conn.reset();
}

// The reference points into conn, so it must not be kept across close().
book::Connection &GamesDatabase::connection() {
    connect();
    return *conn;
}

// Runs each time a GamesDatabase is made, so each step has to bear repetition on a file that is
// already up to date.
void GamesDatabase::create_schema() {
    auto &c = connection();
    book::Transaction transaction(c);
    c.run(QString::fromLatin1(CREATE_GAMES));
    for (const char *column : {"Game_Record TEXT", "Hash TEXT", "Num_plays INTEGER"}) {
        // Each ALTER gets its own savepoint, so that a failing one is undone alone and the
        // surrounding transaction goes on. On a new file all three fail, because CREATE_GAMES has
        // just made these columns.
        book::Savepoint savepoint(c, QStringLiteral("add_column"));
        try {
            c.run(QStringLiteral("ALTER TABLE Games ADD COLUMN %1").arg(QLatin1String(column)));
        } catch (const core::OperationalError &) {
            savepoint.rollback(); // the column exists already
        }
    }
    c.run(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_players ON Games(Black_Player, White_Player)"));
    c.run(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_date ON Games(Game_Date)"));
    c.run(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_event ON Games(Event)"));
    // Must follow the ALTER loop, since an older table has no Hash column before it. The index
    // leaves out null hashes; a lookup by "Hash = ?" can still use it, as a null never equals
    // anything.
    c.run(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_hash ON Games(Hash) WHERE Hash IS NOT NULL"));
    // The newest-added listing orders by Date_Added and then Game_ID (rows of one second).
    c.run(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_date_added ON Games(Date_Added, Game_ID)"));
}

// Board_Size is set in every case, 19 when no tree could be read. For the others a missing
// property leaves the key out, while a number that cannot be read is stored as null: KM[6.5] gives
// 6.5, KM[abc] gives null, and without KM there is no Komi key.
QVariantMap GamesDatabase::extract_sgf_metadata(const QString &sgf_content) {
    QVariantMap fields;
    const auto roots = shared::read_sgf_trees(sgf_content, {}, 1);
    const shared::SGFNode *root = roots.empty() ? nullptr : roots.front().get();
    // The first value of a property in the first game tree, its nodes taken in file order: the
    // reading core reads escaped brackets and soft line breaks as the value's text.
    const auto first_value = [root](const char *property) -> std::optional<QString> {
        // An explicit stack instead of recursion, because a game is a chain with a node for each
        // move and may be hundreds of nodes deep. A node whose value list is empty is passed over
        // and the search goes on.
        std::vector<const shared::SGFNode *> stack;
        if (root) stack.push_back(root);
        while (!stack.empty()) {
            const shared::SGFNode *node = stack.back();
            stack.pop_back();
            if (const QStringList *values = node->get_property(QString::fromLatin1(property));
                values && !values->isEmpty())
                return values->front();
            // Pushed last to first so that the first child is popped first: of the children A and
            // B, A and everything below it is searched before B, which is the order of the file.
            for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
                stack.push_back(child->get());
        }
        return std::nullopt;
    };
    static const QRegularExpression whole_number(QStringLiteral("^\\d+(:\\d+)?$"));
    const QString size = first_value("SZ").value_or(QString()).trimmed();
    // Only digits, or two such numbers with a colon ("19", "19:19"), reach square_sgf_size. Any
    // other text, and a size for which it returns nothing, falls back to 19 below.
    const auto side = whole_number.match(size).hasMatch() ? shared::square_sgf_size(size) : std::nullopt;
    fields.insert(QStringLiteral("Board_Size"), side.value_or(19));
    for (const auto &field : SGF_FIELDS) {
        const auto found = first_value(field.property);
        if (!found) continue;
        const QString value = found->trimmed();
        const QString column = QLatin1String(field.column);
        bool ok = false;
        if (column == QLatin1String("Komi")) {
            const double komi = value.toDouble(&ok);
            fields.insert(column, ok ? QVariant(komi) : QVariant());
        } else if (column == QLatin1String("Handicap")) {
            const int handicap = value.toInt(&ok);
            fields.insert(column, ok ? QVariant(handicap) : QVariant());
        } else {
            fields.insert(column, value);
        }
    }
    return fields;
}

// Each move adds exactly one ";" in front of it, as in ";B[dd];W[pp]". generate_move_hash, the
// move counts and one_record build on this form, and it is stored as Game_Record, so changing it
// would part new rows from stored ones.
QString GamesDatabase::extract_main_line(const QString &sgf_content) {
    QString line;
    for (const shared::SgfMove &move : shared::read_sgf_main_line(sgf_content).moves)
        line += QLatin1Char(';') + move.color + QLatin1Char('[') + move.point + QLatin1Char(']');
    return line;
}

// ";B[dd];W[pp]" splits into an empty piece, "B[dd]" and "W[pp]"; the empty piece is dropped and
// "B[dd];W[pp]" is hashed. The first 16 hex digits are kept. Lines that part only after move 100
// share a hash, so a match is a candidate and no proof. Stored rows hold this value: another move
// limit, separator or length would stop new records from finding them.
QString GamesDatabase::generate_move_hash(const QString &main_line) {
    if (main_line.isEmpty()) return {};
    QStringList moves = main_line.split(QLatin1Char(';'));
    moves.removeFirst();
    const QString joined = moves.mid(0, 100).join(QLatin1Char(';'));
    return QString::fromLatin1(QCryptographicHash::hash(joined.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

int GamesDatabase::count_moves_in_sgf(const QString &sgf_content) {
    return static_cast<int>(extract_main_line(sgf_content).count(QLatin1Char(';')));
}

// Goes by the hash alone and returns the lowest id, without the comparison of size, setup and
// moves that find_duplicate_game makes. An empty hash finds nothing, or it would return some
// record without moves.
std::optional<LocalGame> GamesDatabase::find_duplicate_by_hash(const QString &hash) {
    if (hash.isEmpty()) return std::nullopt;
    auto rows = connection()
                    .execute(QStringLiteral("SELECT * FROM Games WHERE Hash = ? ORDER BY Game_ID LIMIT 1"), {hash})
                    .fetchall();
    if (rows.isEmpty()) return std::nullopt;
    return LocalGame::from_row(rows.front());
}

std::optional<LocalGame> GamesDatabase::find_duplicate_game(const QString &sgf_content) {
    const QString main_line = extract_main_line(sgf_content);
    const int board_size = extract_sgf_metadata(sgf_content).value(QStringLiteral("Board_Size")).toInt();
    const SetupStones setup = setup_stones(sgf_content, board_size);
    // A record without moves is known by its setup alone; one without either holds nothing to compare.
    if (main_line.isEmpty() && setup.isEmpty()) return std::nullopt;
    // The hash covers only the first moves: the rows it finds are the same game only when the whole
    // main lines agree too.
    // Records without moves were stored with an empty or a null hash.
    const auto rows = main_line.isEmpty()
                          ? connection()
                                .execute(QStringLiteral("SELECT Game_ID, Board_Size, SGF FROM Games WHERE Hash IS NULL "
                                                        "OR Hash = '' ORDER BY Game_ID"))
                                .fetchall()
                          : connection()
                                .execute(QStringLiteral("SELECT Game_ID, Board_Size, SGF FROM Games WHERE Hash = ? "
                                                        "ORDER BY Game_ID"),
                                         {generate_move_hash(main_line)})
                                .fetchall();
    // The rows come in id order and the first match wins. The query selects three columns, so a
    // caller that needs other fields of the game reads it by its id with get_game.
    for (const auto &row : rows) {
        // A null size counts as 19, the value extract_sgf_metadata gives a record that names none.
        // The size is compared first because it is cheap, while the setup and main line mean
        // reading the stored SGF text again.
        const int stored_size = row["Board_Size"].isNull() ? 19 : row["Board_Size"].toInt();
        if (stored_size != board_size) continue;
        const QString stored_sgf = row["SGF"].toString();
        if (setup_stones(stored_sgf, board_size) == setup && one_record(extract_main_line(stored_sgf), main_line))
            return LocalGame::from_row(row);
    }
    return std::nullopt;
}

// Returns the new Game_ID. A column that neither the record nor extra names, such as Date_Added,
// takes the default of the table.
qint64 GamesDatabase::add_game(const QString &sgf_content, bool skip_duplicate_check, const QVariantMap &extra) {
    check_columns(extra);
    QVariantMap fields = extract_sgf_metadata(sgf_content);
    const QString main_line = extract_main_line(sgf_content);
    const QString hash = generate_move_hash(main_line);
    fields.insert(QStringLiteral("Game_Record"), main_line);
    fields.insert(QStringLiteral("Hash"), hash);
    fields.insert(QStringLiteral("Num_plays"), static_cast<int>(main_line.count(QLatin1Char(';'))));
    auto &c = connection();
    // Takes the write lock before the duplicate check. With a lock taken only at the insert,
    // another connection could store the same game between the check and the insert.
    book::Transaction transaction(c, book::TransactionLock::Immediate);
    if (!skip_duplicate_check) {
        // duplicate_game_id reads the id back out of this message, and the ZIP import depends on
        // that to tell a duplicate from a bad record. Keep the prefix and the plain number.
        if (const auto duplicate = find_duplicate_game(sgf_content))
            throw core::ValueError(QStringLiteral("DUPLICATE_FOUND:%1").arg(duplicate->game_id));
    }
    // The order decides who wins: extra replaces what the record says, so an import's Source
    // stands over the SO property, and the SGF text goes in last, so extra cannot replace it.
    for (auto it = extra.begin(); it != extra.end(); ++it) fields.insert(it.key(), it.value());
    fields.insert(QStringLiteral("SGF"), sgf_content);
    QStringList columns;
    QStringList marks;
    QVariantList values;
    // One loop fills all three lists, so the nth column, the nth "?" and the nth value belong
    // together.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        columns.append(it.key());
        marks.append(QStringLiteral("?"));
        values.append(it.value());
    }
    const auto result = c.run(
        QStringLiteral("INSERT INTO Games (%1) VALUES (%2)").arg(columns.join(QLatin1String(", ")), marks.join(", ")),
        values);
    transaction.commit();
    return result.last_insert_id.toLongLong();
}

std::optional<LocalGame> GamesDatabase::get_game(qint64 game_id) {
    auto rows = connection().execute(QStringLiteral("SELECT * FROM Games WHERE Game_ID = ?"), {game_id}).fetchall();
    if (rows.isEmpty()) return std::nullopt;
    return LocalGame::from_row(rows.front());
}

// Returns false for an empty map and for an id that is not stored. {Notes: x} becomes "Notes = ?,
// Date_Modified = ?" with the values x, the current time and the id, which has to be last because
// its "?" stands in the WHERE.
bool GamesDatabase::update_game(qint64 game_id, const QVariantMap &fields) {
    if (fields.isEmpty()) return false;
    check_columns(fields);
    QStringList sets;
    QVariantList values;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        // The time of the change is set below, so a caller's own value is ignored and the column
        // is not assigned twice.
        if (it.key() == QLatin1String("Date_Modified")) continue;
        sets.append(it.key() + QStringLiteral(" = ?"));
        values.append(it.value());
    }
    sets.append(QStringLiteral("Date_Modified = ?"));
    values.append(core::local_iso_now());
    values.append(game_id);
    auto &c = connection();
    book::Transaction transaction(c);
    const auto result = c.run(
        QStringLiteral("UPDATE Games SET %1 WHERE Game_ID = ?").arg(sets.join(QLatin1String(", "))), values);
    transaction.commit();
    // SQLite counts the rows the WHERE matched, so writing the values a game already has still
    // returns true.
    return result.rows_affected > 0;
}

bool GamesDatabase::delete_game(qint64 game_id) {
    auto &c = connection();
    book::Transaction transaction(c);
    const auto result = c.run(QStringLiteral("DELETE FROM Games WHERE Game_ID = ?"), {game_id});
    transaction.commit();
    return result.rows_affected > 0;
}

// Conditions and values grow side by side: each "?" added needs its value appended at the same
// moment, with limit and offset last. Empty search fields add nothing, and without any condition
// the WHERE is left out.
QList<LocalGame> GamesDatabase::search_games(const GameSearch &search) {
    QStringList conditions;
    QVariantList values;
    // Finds the text anywhere in the column, and SQLite's LIKE ignores the case of ASCII letters:
    // "cup" finds "Spring Cup". Rows where the column is null do not match.
    const auto like = [](const QString &text) { return QStringLiteral("%") + text + QStringLiteral("%"); };
    if (!search.any_player.isEmpty()) {
        // The parentheses keep the OR together when further conditions are joined with AND. Two
        // placeholders need the same value twice.
        conditions.append(QStringLiteral("(Black_Player LIKE ? OR White_Player LIKE ?)"));
        values << like(search.any_player) << like(search.any_player);
    } else {
        if (!search.black_player.isEmpty()) {
            conditions.append(QStringLiteral("Black_Player LIKE ?"));
            values << like(search.black_player);
        }
        if (!search.white_player.isEmpty()) {
            conditions.append(QStringLiteral("White_Player LIKE ?"));
            values << like(search.white_player);
        }
    }
    if (!search.event.isEmpty()) {
        conditions.append(QStringLiteral("Event LIKE ?"));
        values << like(search.event);
    }
    if (!search.date_from.isEmpty()) {
        // Text order equals date order for dates written year first. A shorter text sorts before a
        // longer one it begins: "2024-05-01" is at or after "2024", but not at or before it.
        conditions.append(QStringLiteral("Game_Date >= ?"));
        values << search.date_from;
    }
    if (!search.date_to.isEmpty()) {
        conditions.append(QStringLiteral("Game_Date <= ?"));
        values << search.date_to;
    }
    if (!search.result.isEmpty()) {
        conditions.append(QStringLiteral("Result = ?"));
        values << search.result;
    }
    const QString column = sort_column(search.sort_by);
    const QString direction = sort_direction(search.sort_order);
    QString sql = QStringLiteral("SELECT * FROM Games");
    if (!conditions.isEmpty()) sql += QStringLiteral(" WHERE ") + conditions.join(QLatin1String(" AND "));
    sql += QStringLiteral(" ORDER BY %1 %2").arg(column, direction);
    // Rows added within one second share their Date_Added: the id keeps newest-added first.
    if (column == QLatin1String("Date_Added")) sql += QStringLiteral(", Game_ID %1").arg(direction);
    // SQLite takes a negative limit as no limit.
    sql += QStringLiteral(" LIMIT ? OFFSET ?");
    values << search.limit << search.offset;
    QList<LocalGame> games;
    for (const book::Row &row : connection().execute(sql, values).fetchall()) games.append(LocalGame::from_row(row));
    return games;
}

QList<LocalGame> GamesDatabase::get_all_games(int limit, int offset, const QString &sort_by,
                                              const QString &sort_order) {
    GameSearch search;
    search.limit = limit;
    search.offset = offset;
    search.sort_by = sort_by;
    search.sort_order = sort_order;
    return search_games(search);
}

qint64 GamesDatabase::get_game_count() {
    // COUNT gives one row even for an empty table, so front() needs no check.
    return connection().execute(QStringLiteral("SELECT COUNT(*) FROM Games")).fetchall().front()[0].toLongLong();
}

QString GamesDatabase::read_record_file(const QString &file_path) {
    QFile file(file_path);
    if (!file.open(QIODevice::ReadOnly))
        throw core::OSError(QStringLiteral("Cannot read %1: %2").arg(file_path, file.errorString()));
    QString text;
    try {
        // The decoder sees only bytes, so its error is raised again with the path in front, which
        // tells the user of a folder import which file it was.
        text = shared::decode_sgf_bytes(file.readAll()).text;
    } catch (const core::ValueError &e) {
        throw core::ValueError(QStringLiteral("%1: %2").arg(file_path, e.message()));
    }
    // The pair has to go first: replacing "\r" alone before it would turn each "\r\n" into two
    // line ends. "a\r\nb\rc" becomes "a\nb\nc".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The file name becomes the Source in place of the record's SO value. Errors of reading and
// DUPLICATE_FOUND pass on to the caller.
qint64 GamesDatabase::import_sgf_file(const QString &file_path) {
    return add_game(read_record_file(file_path), false, {{QStringLiteral("Source"), QFileInfo(file_path).fileName()}});
}

// Compares only the number of moves, so the caller must know already that the record is the stored
// game. With 120 moves stored, a record of 250 updates it; one of 120 or fewer returns false.
bool GamesDatabase::update_with_longer_record(qint64 stored_id, const QString &sgf) {
    const auto stored = get_game(stored_id);
    if (!stored) return false;
    const NewGame incoming = read_new_game(sgf);
    if (incoming.move_count <= main_line_move_count(stored->game_record)) return false;
    return update_game(stored_id, duplicate_update_fields(*stored, incoming));
}

bool GamesDatabase::export_sgf_file(qint64 game_id, const QString &output_path) {
    const auto game = get_game(game_id);
    // Tested before the file is opened, since opening truncates: an unknown id leaves an existing
    // file as it was.
    if (!game) return false;
    QFile file(output_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw core::OSError(QStringLiteral("Cannot write %1: %2").arg(output_path, file.errorString()));
    // The stored text is Unicode whatever the imported file's CA said: written as UTF-8 bytes, it
    // must say UTF-8 too, or other readers (and this one) decode it in the old charset.
    QString text = shared::with_utf8_charset(game->sgf);
#ifdef Q_OS_WIN
    // The file is opened without QIODevice::Text and takes the bytes as given, so Windows line
    // ends are made here.
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
#endif
    const QByteArray bytes = text.toUtf8();
    // QFile buffers its writes, so a full disk may show only at the flush. Without it the error
    // would come up in the destructor, where nobody sees it.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw core::OSError(QStringLiteral("Cannot write %1: %2").arg(output_path, file.errorString()));
    return true;
}

GamesStatistics GamesDatabase::get_statistics() {
    GamesStatistics stats;
    auto &c = connection();
    stats.total_games = get_game_count();
    // The size stays a QVariant so that games with a null Board_Size keep a group of their own.
    // The results below leave null out, but an empty text counts as a result.
    for (const auto &row :
         c.execute(QStringLiteral("SELECT Board_Size, COUNT(*) FROM Games GROUP BY Board_Size")).fetchall())
        stats.by_board_size.append({row[0], row[1].toLongLong()});
    for (const auto &row :
         c.execute(QStringLiteral("SELECT Result, COUNT(*) FROM Games WHERE Result IS NOT NULL GROUP BY Result"))
             .fetchall())
        stats.by_result.append({row[0].toString(), row[1].toLongLong()});
    // The column name fills all three "%1" and is not checked, so pass only literals, as the two
    // calls below do.
    const auto top = [&c](const char *column) {
        QList<PlayerCount> players;
        const auto sql = QStringLiteral("SELECT %1, COUNT(*) AS count FROM Games WHERE %1 IS NOT NULL GROUP BY %1 "
                                        "ORDER BY count DESC LIMIT 10")
                             .arg(QLatin1String(column));
        for (const auto &row : c.execute(sql).fetchall()) players.append({row[0].toString(), row[1].toLongLong()});
        return players;
    };
    stats.top_black_players = top("Black_Player");
    stats.top_white_players = top("White_Player");
    return stats;
}

} // namespace eklo::games
