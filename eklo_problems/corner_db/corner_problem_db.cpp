/*
 * Stores corner problems, their sources and their types in one SQLite file and keeps the derived
 * columns in step with the text and stones given. Opening the file creates or extends the schema
 * first and then runs fills for rows that lack values, each of which may fail without blocking the
 * opening. Inserts and full updates take the same path: orient the text, canonicalise the stones,
 * then compute codes, dimensions, hash and difficulty before the write lock is taken. Two unique
 * indexes decide what counts as the same problem, and insert_problem relies on them. The methods
 * share one connection and cannot be used after close.
 */
#include "eklo_problems/corner_db/corner_problem_db.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_problems/corner_db/problems_base.h"
#include "eklo_problems/corner_db/solvers_base.h"
#include "eklo_shared/sgf/sgf_dimensions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace eklo::problems::corner {

namespace {

const auto &log() {
    static const core::Logger logger = core::get_logger("eklo.problems.corner_db");
    return logger;
}

// Columns that an existing table may lack. They are added as NULL, which is what the fill steps
// look for. CorrectVar is absent from the CREATE TABLE below, so a new file receives it at its
// second opening.
const QList<std::pair<QString, QString>> LATE_COLUMNS{
    {"N_Prob", "INTEGER"},     {"SGF_Hash", "TEXT"},
    {"BoardSize", "INTEGER"},  {"RealWidth", "INTEGER"},
    {"RealHeight", "INTEGER"}, {"Difficulty", "INTEGER"},
    {"CorrectVar", "TEXT"},    {"TypeID", "INTEGER REFERENCES Types(ID)"}};

// update_source pairs these names by index with its list of values, so the order here and there
// must stay the same.
const QStringList PATH_COLUMNS{"Cover", "Cover2", "PDF", "SGF"};

QVariant text_or_null(const QString &text) { return text.isEmpty() ? QVariant() : QVariant(text); }
// A null text binds as NULL: these columns hold the empty text instead.
QString text_or_empty(const QString &text) { return text.isNull() ? QStringLiteral("") : text; }
QVariant optional_value(const std::optional<int> &v) { return v ? QVariant(*v) : QVariant(); }
QVariant optional_value(const std::optional<qint64> &v) { return v ? QVariant(*v) : QVariant(); }

qint64 now() { return QDateTime::currentSecsSinceEpoch(); }

QStringList columns_of(book::Connection &c, const QString &table) {
    QStringList names;
    for (const QVariantList &r : c.run("PRAGMA table_info(" + table + ")").rows) names << r[1].toString();
    return names;
}

void append_json_string(QString &out, const QString &text) {
    out += u'"';
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'"': out += "\\\""; break;
        case u'\\': out += "\\\\"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        case u'\t': out += "\\t"; break;
        case u'\b': out += "\\b"; break;
        case u'\f': out += "\\f"; break;
        default:
            if (c < 0x20 || c > 0x7e) out += QStringLiteral("\\u%1").arg(c, 4, 16, QChar(u'0'));
            else out += ch;
        }
    }
    out += u'"';
}

// Writes JSON on one line with ", " and ": " as separators, calling itself for nested values. Null
// and undefined both become null.
void append_json(QString &out, const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Bool: out += value.toBool() ? "true" : "false"; break;
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers are written without a fraction, so 3.0 becomes 3. Others get 17
        // significant digits, enough to read the same double back.
        out += d == static_cast<double>(static_cast<qint64>(d)) ? QString::number(static_cast<qint64>(d))
                                                                : QString::number(d, 'g', 17);
        break;
    }
    case QJsonValue::String: append_json_string(out, value.toString()); break;
    case QJsonValue::Array: {
        out += u'[';
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i) out += ", ";
            append_json(out, array[i]);
        }
        out += u']';
        break;
    }
    case QJsonValue::Object: {
        out += u'{';
        const QJsonObject object = value.toObject();
        bool first = true;
        // QJsonObject iterates in key order, so equal objects give the same text however they were
        // built.
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!first) out += ", ";
            first = false;
            append_json_string(out, it.key());
            out += ": ";
            append_json(out, it.value());
        }
        out += u'}';
        break;
    }
    default: out += "null";
    }
}

// False and 0 do not count as empty and are stored; null, "", [] and {} are stored as NULL by the
// callers.
bool empty_json(const QJsonValue &v) {
    return v.isNull() || v.isUndefined() || (v.isArray() && v.toArray().isEmpty()) ||
           (v.isObject() && v.toObject().isEmpty()) || (v.isString() && v.toString().isEmpty());
}

// No tags means NULL, not "[]". In update_problem_metadata an empty list therefore clears the
// column.
QVariant tags_value(const QStringList &tags) {
    return tags.isEmpty() ? QVariant() : QVariant(stored_json(QJsonArray::fromStringList(tags)));
}

// The form in which texts are stored. If orientation fails, the normalised text is used, so a
// strange SGF does not block an insert.
QString oriented(const QString &sgf) {
    const QString normal = normalize_sgf(sgf);
    try {
        return orient_sgf_bottom_left(normal);
    } catch (const core::Error &) {
        return normal;
    }
}

} // namespace

// The batch import uses this for its own UPDATE too, so the same tags have the same text whichever
// way they were written.
QString stored_json(const QJsonValue &value) {
    QString out;
    append_json(out, value);
    return out;
}

CornerProblemDB::CornerProblemDB(const QString &db_path) {
    book::SqliteOpenOptions options;
    options.create = true;
    connection_ = book::Connection::open_sqlite(db_path, options);
    // The journal mode cannot be changed inside a transaction, so this comes before create_schema.
    // With WAL, readers can go on while another connection writes.
    connection_->run("PRAGMA journal_mode = WAL");
    create_schema();
}

CornerProblemDB::~CornerProblemDB() { close(); }

// May be called twice, as happens when the destructor follows an explicit close. The other methods
// use the pointer unchecked, so none of them may be called afterwards.
void CornerProblemDB::close() {
    if (connection_) connection_->close();
    connection_.reset();
}

QString CornerProblemDB::default_path(const QString &legacy_folder) {
    const QString folder = core::user_data_dir("eklo") + QStringLiteral("/problems_db");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/corner_probs.sqlite");
    const QString legacy = legacy_folder + QStringLiteral("/problems_db/corner_probs.sqlite");
    // The older file is copied only while there is none at the new place, and stays where it was.
    // If the copy fails, the path is returned all the same and opening it creates an empty
    // database.
    if (!QFile::exists(path) && QFile::exists(legacy)) QFile::copy(legacy, path);
    return path;
}

// The tables and indexes are made in one transaction, and an error there reaches the constructor's
// caller. What follows is optional and goes through quietly.
void CornerProblemDB::create_schema() {
    book::Connection &c = *connection_;
    {
        book::Transaction tx(c);
        c.run("CREATE TABLE IF NOT EXISTS Sources (Cod TEXT PRIMARY KEY, Source TEXT NOT NULL, Author TEXT, "
              "Cover TEXT, Cover2 TEXT, PDF TEXT, SGF TEXT)");
        c.run("CREATE TABLE IF NOT EXISTS Types (ID INTEGER PRIMARY KEY, Type_EN TEXT NOT NULL UNIQUE, Type_UA TEXT, "
              "Type_RU TEXT)");
        const QStringList present = columns_of(c, "Corner_Prob");
        if (present.isEmpty()) {
            c.run("CREATE TABLE Corner_Prob (Num_Prob INTEGER PRIMARY KEY AUTOINCREMENT, Cod_B TEXT NOT NULL, "
                  "Cod_W TEXT NOT NULL, Question TEXT DEFAULT '', SGF TEXT, Level TEXT, Type TEXT, "
                  "TypeID INTEGER REFERENCES Types(ID), Input_Date INTEGER, Last_Edit INTEGER, "
                  "CodSource TEXT REFERENCES Sources(Cod) ON DELETE SET NULL, Page TEXT DEFAULT '', SolutionSGF TEXT, "
                  "Tags TEXT, Attempts INTEGER DEFAULT 0, Success INTEGER DEFAULT 0, Extra TEXT, N_Prob INTEGER, "
                  "SGF_Hash TEXT, BoardSize INTEGER, RealWidth INTEGER, RealHeight INTEGER, Difficulty INTEGER)");
        } else {
            // SQLite ignores case in column names, so the comparison does too; adding "sgf_hash"
            // next to "SGF_Hash" would be an error.
            for (const auto &[name, type] : LATE_COLUMNS)
                if (!present.contains(name, Qt::CaseInsensitive))
                    c.run("ALTER TABLE Corner_Prob ADD COLUMN " + name + u' ' + type);
        }
        // The indexes come after the column step, because SGF_Hash, TypeID and N_Prob may only
        // just have been added to an existing table.
        c.run("CREATE INDEX IF NOT EXISTS idx_corner_prob_cod_b ON Corner_Prob (Cod_B)");
        c.run("CREATE INDEX IF NOT EXISTS idx_corner_prob_cod_w ON Corner_Prob (Cod_W)");
        c.run("CREATE INDEX IF NOT EXISTS idx_corner_prob_cod_bw ON Corner_Prob (Cod_B, Cod_W)");
        c.run("CREATE INDEX IF NOT EXISTS idx_corner_prob_codsource ON Corner_Prob (CodSource)");
        c.run("CREATE INDEX IF NOT EXISTS idx_corner_prob_sgfhash ON Corner_Prob (SGF_Hash)");
        c.run("CREATE INDEX IF NOT EXISTS idx_corner_prob_typeid ON Corner_Prob (TypeID)");
        // A number is unique within its source. NULLs are distinct in a SQLite index, so problems
        // without a source or number never clash here.
        c.run("CREATE UNIQUE INDEX IF NOT EXISTS uq_corner_prob_per_source ON Corner_Prob (CodSource, N_Prob)");
        // The same position may be stored again with another question, page or source. Page and
        // Question are written as empty text, not NULL, because a NULL would make rows differ. A
        // NULL source still does, so problems without one are never held back by this index.
        c.run("CREATE UNIQUE INDEX IF NOT EXISTS uq_corner_prob_composite ON Corner_Prob "
              "(Cod_B, Cod_W, Question, Page, CodSource)");
    }
    // Runs one optional step. A database error rolls back what the step left open and becomes a
    // warning, and the next step still runs. The fills select rows by missing values, so a failed
    // one is tried again at the next opening.
    const auto quietly = [&](const char *what, const std::function<void()> &step) {
        try {
            step();
        } catch (const core::Error &e) {
            if (c.in_transaction()) c.rollback();
            log().warning(QStringLiteral("%1 skipped: %2").arg(QString::fromLatin1(what), e.message()));
        }
    };
    quietly("type seed", [&] {
        // Seeds only an empty table, so edited names are kept. The ids are fixed as 1..8 in list
        // order.
        if (c.run("SELECT count(*) FROM Types").rows[0][0].toLongLong() != 0) return;
        book::Transaction tx(c);
        const QList<QStringList> seed{
            {"Shikatsu", "Сікацу", "Сикацу"},          {"Tesuji", "Тесудзі", "Тэсудзи"},
            {"Yose", "Йосе", "Йосэ-тренажер"},         {"Shapes", "Форми", "Формы"},
            {"Connection", "З'єднання", "Соединение"}, {"Cutting", "Розрізання", "Разрезание"},
            {"Invasion", "Вторгнення", "Вторжение"},   {"Strategy", "Стратегія", "Стратегия"}};
        for (qsizetype i = 0; i < seed.size(); ++i)
            c.run("INSERT INTO Types (ID, Type_EN, Type_UA, Type_RU) VALUES (?, ?, ?, ?)",
                  {i + 1, seed[i][0], seed[i][1], seed[i][2]});
    });
    quietly("dimension fill", [&] { fill_dimensions(); });
    quietly("difficulty fill", [&] { fill_difficulties(); });
    quietly("solver tables", [&] { ensure_solver_schema(c); });
    quietly("correct-variation fill", [&] { fill_correct_variations(); });
}

QStringList CornerProblemDB::problem_columns() const { return columns_of(*connection_, "Corner_Prob"); }

// Fills width and height from the setup stones in the stored SGF, for rows where either is
// missing.
void CornerProblemDB::fill_dimensions() {
    const QStringList columns = problem_columns();
    if (!columns.contains("RealWidth") || !columns.contains("RealHeight")) return;
    book::Connection &c = *connection_;
    book::Transaction tx(c);
    int count = 0;
    for (const QVariantList &r :
         c.run("SELECT Num_Prob, SGF FROM Corner_Prob WHERE RealWidth IS NULL OR RealHeight IS NULL").rows) {
        const SgfPoints points = parse_sgf_points(r[1].toString());
        // Rows without setup stones keep NULL and are looked at again at each opening.
        if (points.black.empty() && points.white.empty()) continue;
        // Measured on the canonical position, as insert_problem does, so filled and inserted rows
        // are comparable.
        const CanonicalPosition canonical = canonicalize_position(points.black, points.white);
        const auto [width, height] = compute_dimensions(canonical.black, canonical.white);
        c.run("UPDATE Corner_Prob SET RealWidth = ?, RealHeight = ? WHERE Num_Prob = ?",
              {optional_value(width), optional_value(height), r[0]});
        ++count;
    }
    if (count) log().info(QStringLiteral("[DIMENSIONS] Backfilled RealWidth/RealHeight for %1 rows").arg(count));
}

void CornerProblemDB::fill_difficulties() {
    if (!problem_columns().contains("Difficulty")) return;
    book::Connection &c = *connection_;
    book::Transaction tx(c);
    int count = 0;
    for (const QVariantList &r :
         c.run("SELECT Num_Prob, Level FROM Corner_Prob WHERE Level IS NOT NULL AND Difficulty IS NULL").rows) {
        const std::optional<int> difficulty = compute_difficulty(r[1].toString());
        // A level that gives no number, such as "Pro", leaves the column NULL.
        if (!difficulty) continue;
        c.run("UPDATE Corner_Prob SET Difficulty = ? WHERE Num_Prob = ?", {*difficulty, r[0]});
        ++count;
    }
    if (count) log().info(QStringLiteral("[DIFF] Backfilled Difficulty for %1 rows").arg(count));
}

// Writes "Yes" or "No" into each row that has neither, so later openings read only rows added
// since. insert_problem does not set the column, which means a new problem gets its value at the
// next opening.
void CornerProblemDB::fill_correct_variations() {
    if (!problem_columns().contains("CorrectVar")) return;
    book::Connection &c = *connection_;
    book::Transaction tx(c);
    int count = 0;
    for (const QVariantList &r : c.run("SELECT Num_Prob, Question, SGF, SolutionSGF FROM Corner_Prob "
                                       "WHERE CorrectVar IS NULL OR CorrectVar = ''")
                                     .rows) {
        QStringList texts;
        for (int i = 1; i <= 3; ++i)
            if (!r[i].toString().isEmpty()) texts << r[i].toString();
        // A substring test without regard to case over question, SGF and solution. The joining
        // space keeps the end of one text and the start of the next from forming the word.
        const bool correct = texts.join(u' ').contains(QLatin1String("correct"), Qt::CaseInsensitive);
        c.run("UPDATE Corner_Prob SET CorrectVar = ? WHERE Num_Prob = ?", {correct ? "Yes" : "No", r[0]});
        ++count;
    }
    if (count) log().info(QStringLiteral("[CORRECTVAR] Backfilled CorrectVar for %1 rows").arg(count));
}

// Adds missing path columns first, since the INSERT names all four. Each is added in its own
// transaction, so one failure does not undo the others.
QString CornerProblemDB::add_source(const QString &cod, const QString &source_name, const QString &author) {
    book::Connection &c = *connection_;
    const QStringList present = columns_of(c, "Sources");
    for (const QString &column : PATH_COLUMNS) {
        if (present.contains(column, Qt::CaseInsensitive)) continue;
        try {
            book::Transaction tx(c);
            c.run("ALTER TABLE Sources ADD COLUMN " + column + " TEXT");
        } catch (const core::Error &) {
        }
    }
    book::Transaction tx(c);
    // For a code already present, REPLACE removes the old row and writes a new one, so its four
    // paths are reset to NULL. update_source changes a row in place.
    c.run("INSERT OR REPLACE INTO Sources (Cod, Source, Author, Cover, Cover2, PDF, SGF) "
          "VALUES (?, ?, ?, NULL, NULL, NULL, NULL)",
          {cod, source_name, text_or_null(author)});
    return cod;
}

// Writes every field it is given: an empty author or path clears the column. Returns false when no
// source has the code.
bool CornerProblemDB::update_source(const QString &cod, const QString &source_name, const QString &author,
                                    const QString &cover, const QString &cover2, const QString &pdf,
                                    const QString &sgf) {
    book::Connection &c = *connection_;
    const QStringList present = columns_of(c, "Sources");
    QStringList sets{"Source = ?", "Author = ?"};
    QVariantList params{source_name, text_or_null(author)};
    const QStringList values{cover, cover2, pdf, sgf};
    // The set list and the parameters grow together, which keeps each placeholder matched to its
    // value; the code for WHERE is appended last.
    for (qsizetype i = 0; i < PATH_COLUMNS.size(); ++i)
        if (present.contains(PATH_COLUMNS[i], Qt::CaseInsensitive)) {
            sets << PATH_COLUMNS[i] + " = ?";
            params << text_or_null(values[i]);
        }
    params << cod;
    book::Transaction tx(c);
    return c.run("UPDATE Sources SET " + sets.join(", ") + " WHERE Cod = ?", params).rows_affected > 0;
}

// Problems of the source are not deleted. Their CodSource is declared ON DELETE SET NULL, which
// SQLite carries out only on connections that enforce foreign keys.
bool CornerProblemDB::delete_source(const QString &cod) {
    book::Transaction tx(*connection_);
    return connection_->run("DELETE FROM Sources WHERE Cod = ?", {cod}).rows_affected > 0;
}

QList<QVariantList> CornerProblemDB::list_sources() const {
    return connection_->run("SELECT Cod, Source, Author FROM Sources ORDER BY Cod").rows;
}

// Returns nothing both for an unknown code and for a database error, so the caller cannot tell
// them apart.
std::optional<SourceRecord> CornerProblemDB::get_source_full(const QString &cod) const {
    try {
        const auto rows = connection_
                              ->run("SELECT Cod, Source, Author, Cover, Cover2, PDF, SGF FROM Sources WHERE Cod = ?",
                                    {cod})
                              .rows;
        if (rows.isEmpty()) return std::nullopt;
        const QVariantList &r = rows[0];
        return SourceRecord{r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(),
                            r[4].toString(), r[5].toString(), r[6].toString()};
    } catch (const core::Error &) {
        return std::nullopt;
    }
}

QList<QVariantList> CornerProblemDB::list_types() const {
    return connection_->run("SELECT ID, Type_EN, Type_UA, Type_RU FROM Types ORDER BY ID").rows;
}

// Finds the id of a type given as a number or as its name in one of three languages. Unknown
// types, null values and database errors give nothing, and the problem is then stored with its
// type text but a NULL TypeID.
std::optional<int> CornerProblemDB::resolve_type(const QVariant &name_or_id) const {
    try {
        if (!name_or_id.isValid() || name_or_id.isNull()) return std::nullopt;
        QList<QVariantList> rows;
        if (name_or_id.typeId() == QMetaType::Int || name_or_id.typeId() == QMetaType::LongLong) {
            rows = connection_->run("SELECT ID FROM Types WHERE ID = ?", {name_or_id}).rows;
        } else {
            // A text is compared as a name even if it holds digits. NOCASE folds ASCII letters
            // only: "tesuji" finds "Tesuji", but the Cyrillic names must match in case.
            const QString name = name_or_id.toString();
            rows = connection_
                       ->run("SELECT ID FROM Types WHERE Type_EN = ? COLLATE NOCASE OR Type_UA = ? COLLATE NOCASE "
                             "OR Type_RU = ? COLLATE NOCASE ORDER BY ID LIMIT 1",
                             {name, name, name})
                       .rows;
        }
        if (rows.isEmpty()) return std::nullopt;
        return rows[0][0].toInt();
    } catch (const core::Error &) {
        return std::nullopt;
    }
}

// One more than the highest number of the source, 1 for a new one: 1, 2, 5 gives 6, so gaps are
// not filled. The result stays valid only while the caller holds the write lock, as insert_problem
// does.
std::optional<qint64> CornerProblemDB::next_n_prob(const QString &cod_source) const {
    if (cod_source.isEmpty()) return std::nullopt;
    return connection_->run("SELECT coalesce(max(N_Prob), 0) + 1 FROM Corner_Prob WHERE CodSource = ?", {cod_source})
        .rows[0][0]
        .toLongLong();
}

// Maps a level text to a scale that rises with strength: "beginner" 0, "20 kyu" 4, "10 kyu" 14, "1
// kyu" 32, "1 dan" 36. Texts it cannot place give nothing.
std::optional<int> CornerProblemDB::compute_difficulty(const QString &level) {
    const QString text = level.trimmed().toLower();
    if (text.isEmpty()) return std::nullopt;
    if (text.contains(QLatin1String("beginner"))) return 0;
    // Anchored at the start only, so "5 kyu or better" reads as 5 kyu.
    static const QRegularExpression form(QStringLiteral("^(\\d+)\\s*(kyu|dan)"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    // The check catches digit runs too long for an int.
    const int n = m.captured(1).toInt(&ok);
    if (!ok) return std::nullopt;
    if (m.captured(2) == QLatin1String("dan")) return 32 + 4 * n;
    // Above 19 kyu only these four grades have a value; 21 kyu, for one, gives nothing.
    switch (n) {
    case 30: return 1;
    case 25: return 2;
    case 22: return 3;
    case 20: return 4;
    default: break;
    }
    // One step per grade from 19 kyu (5) to 10 kyu (14).
    if (n >= 10 && n <= 19) return 24 - n;
    // Two steps per grade from 9 kyu (16) to 1 kyu (32): 5 kyu is 14 + 2 * 5 = 24.
    if (n >= 1 && n <= 9) return 14 + 2 * (10 - n);
    return std::nullopt;
}

std::pair<std::optional<int>, std::optional<int>> CornerProblemDB::compute_dimensions(const Coords &black,
                                                                                      const Coords &white) {
    Coords all = black;
    all.insert(all.end(), white.begin(), white.end());
    if (all.empty()) return {std::nullopt, std::nullopt};
    int min_x = all[0].x, max_x = all[0].x, min_y = all[0].y, max_y = all[0].y;
    for (const go::Point &p : all) {
        min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
    }
    // Both ends count: stones from column 3 to column 5 are 3 wide, and a single stone is 1 by 1.
    return {max_x - min_x + 1, max_y - min_y + 1};
}

std::optional<int> CornerProblemDB::extract_board_size(const QString &sgf) {
    // The first tree's own size, "n" or "n:n"; a rectangle or no size gives nothing.
    static const QRegularExpression written(QStringLiteral("^[0-9]+(:[0-9]+)?$"));
    const QString size = shared::first_root_size_value(sgf);
    // Turns away a missing size and anything but digits with one optional colon before the
    // conversion is tried.
    if (!written.match(size).hasMatch()) return std::nullopt;
    return shared::square_sgf_size(size);
}

// Returns the new Num_Prob, or 0 when a unique index already holds the same key. The codes and
// dimensions come from the stones passed in, not from the SGF, so the caller has to pass stones
// that fit the text. Parsing and hashing happen before the transaction to keep the write lock
// short.
qint64 CornerProblemDB::insert_problem(const Coords &black, const Coords &white, const ProblemFields &f) {
    const QString sgf = f.sgf.isEmpty() ? QString() : oriented(f.sgf);
    const CanonicalPosition canonical = canonicalize_position(black, white);
    const auto [width, height] = compute_dimensions(canonical.black, canonical.white);
    const qint64 t = now();
    // A difficulty given by the caller wins over the one derived from the level.
    const std::optional<int> difficulty = f.difficulty ? f.difficulty : compute_difficulty(f.level);
    const std::optional<int> type_id = f.ptype.isEmpty() ? std::nullopt : resolve_type(f.ptype);
    const auto hash = sgf_text_hash(sgf);
    book::Connection &c = *connection_;
    // The number is taken under the write lock, so two writers on the file never share it.
    book::Transaction tx(c, book::TransactionLock::Immediate);
    const std::optional<qint64> n_prob = f.n_prob ? f.n_prob : next_n_prob(f.cod_source);
    const auto result = c.run(
        "INSERT OR IGNORE INTO Corner_Prob (Cod_B, Cod_W, Question, SGF, Level, Type, TypeID, Input_Date, Last_Edit, "
        "CodSource, Page, SolutionSGF, Tags, Attempts, Success, Extra, N_Prob, SGF_Hash, BoardSize, RealWidth, "
        "RealHeight, Difficulty) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?, ?, ?, ?, ?, ?)",
        {hash_coords(canonical.black),
         hash_coords(canonical.white),
         text_or_empty(f.question),
         text_or_null(sgf),
         text_or_null(f.level),
         text_or_null(f.ptype),
         optional_value(type_id),
         t,
         t,
         text_or_null(f.cod_source),
         text_or_empty(f.page),
         text_or_null(f.solution_sgf),
         tags_value(f.tags),
         empty_json(f.extra) ? QVariant() : QVariant(stored_json(f.extra)),
         optional_value(n_prob),
         hash ? QVariant(*hash) : QVariant(),
         optional_value(extract_board_size(sgf)),
         optional_value(width),
         optional_value(height),
         optional_value(difficulty)});
    // This check must come before the query for the id: after an ignored insert,
    // last_insert_rowid() still returns the id of an earlier row.
    if (result.rows_affected <= 0) return 0;
    return c.run("SELECT last_insert_rowid()").rows[0][0].toLongLong();
}

// Replaces the whole record, so an empty field clears its column; update_problem_metadata is the
// way to change single fields. Input_Date, Attempts and Success are not touched. Unlike the
// insert, a clash with a unique index is raised as an error here.
bool CornerProblemDB::update_problem(qint64 num_prob, const Coords &black, const Coords &white,
                                     const ProblemFields &f) {
    const QString sgf = f.sgf.isEmpty() ? QString() : oriented(f.sgf);
    const CanonicalPosition canonical = canonicalize_position(black, white);
    const auto [width, height] = compute_dimensions(canonical.black, canonical.white);
    const std::optional<int> difficulty = f.difficulty ? f.difficulty : compute_difficulty(f.level);
    const std::optional<int> type_id = f.ptype.isEmpty() ? std::nullopt : resolve_type(f.ptype);
    const auto hash = sgf_text_hash(sgf);
    book::Connection &c = *connection_;
    book::Transaction tx(c, book::TransactionLock::Immediate);
    QVariant n_prob = optional_value(f.n_prob);
    // Without a new number the stored one is kept. It is read under the write lock, so no other
    // writer can change it before the UPDATE. If the source changes too, the kept number can clash
    // with one already used there.
    if (!f.n_prob) {
        const auto stored = c.run("SELECT N_Prob FROM Corner_Prob WHERE Num_Prob = ?", {num_prob}).rows;
        if (!stored.isEmpty()) n_prob = stored[0][0];
    }
    return c.run("UPDATE Corner_Prob SET Cod_B = ?, Cod_W = ?, Question = ?, SGF = ?, Level = ?, Type = ?, "
                 "TypeID = ?, Last_Edit = ?, CodSource = ?, Page = ?, SolutionSGF = ?, Tags = ?, Extra = ?, "
                 "N_Prob = ?, SGF_Hash = ?, BoardSize = ?, RealWidth = ?, RealHeight = ?, Difficulty = ? "
                 "WHERE Num_Prob = ?",
                 {hash_coords(canonical.black),
                  hash_coords(canonical.white),
                  text_or_empty(f.question),
                  text_or_null(sgf),
                  text_or_null(f.level),
                  text_or_null(f.ptype),
                  optional_value(type_id),
                  now(),
                  text_or_null(f.cod_source),
                  text_or_empty(f.page),
                  text_or_null(f.solution_sgf),
                  tags_value(f.tags),
                  empty_json(f.extra) ? QVariant() : QVariant(stored_json(f.extra)),
                  n_prob,
                  hash ? QVariant(*hash) : QVariant(),
                  optional_value(extract_board_size(sgf)),
                  optional_value(width),
                  optional_value(height),
                  optional_value(difficulty),
                  num_prob})
               .rows_affected > 0;
}

// Changes only the fields that are set and leaves stones, SGF and hash alone. The stored type id
// and difficulty follow the type and level.
bool CornerProblemDB::update_problem_metadata(qint64 num_prob, const ProblemMetadata &m) {
    QStringList sets;
    QVariantList params;
    // Column names are joined into the SQL text, so they must be literals; the values are bound.
    const auto set = [&](const char *column, const QVariant &value) {
        sets << QString::fromLatin1(column) + " = ?";
        params << value;
    };
    if (m.question) set("Question", text_or_empty(*m.question));
    if (m.level) {
        set("Level", *m.level);
        // A level without a difficulty ("Pro") keeps the stored one.
        if (const auto difficulty = compute_difficulty(*m.level)) set("Difficulty", *difficulty);
    }
    if (m.ptype) {
        set("Type", *m.ptype);
        set("TypeID", optional_value(resolve_type(*m.ptype)));
    }
    if (m.cod_source) set("CodSource", text_or_null(*m.cod_source));
    if (m.page) set("Page", text_or_empty(*m.page));
    if (m.tags) set("Tags", tags_value(*m.tags));
    if (m.n_prob) set("N_Prob", *m.n_prob);
    // Nothing to change returns false without moving Last_Edit.
    if (sets.isEmpty()) return false;
    set("Last_Edit", now());
    // The id belongs to the last placeholder, in WHERE, so it must be added after the columns.
    params << num_prob;
    book::Transaction tx(*connection_);
    return connection_->run("UPDATE Corner_Prob SET " + sets.join(", ") + " WHERE Num_Prob = ?", params).rows_affected >
           0;
}

// The map is keyed by the table's own column names. SELECT * brings in columns added later without
// a change here.
std::optional<QVariantMap> CornerProblemDB::get_problem(qint64 num_prob) const {
    book::Cursor cursor = connection_->execute("SELECT * FROM Corner_Prob WHERE Num_Prob = ?", {num_prob});
    const std::optional<book::Row> row = cursor.fetchone();
    if (!row) return std::nullopt;
    QVariantMap map;
    const QStringList columns = row->columns();
    for (qsizetype i = 0; i < columns.size(); ++i) map.insert(columns[i], row->values()[i]);
    return map;
}

// Newest means highest Num_Prob. The bounds are inclusive and, once set, leave out problems whose
// difficulty is NULL. The LEFT JOIN keeps problems without a source, with empty name and author.
QList<QVariantList> CornerProblemDB::list_recent(int limit, const QString &cod_source, std::optional<int> diff_min,
                                                 std::optional<int> diff_max) const {
    QStringList conditions;
    QVariantList params;
    if (!cod_source.isEmpty()) conditions << "p.CodSource = ?", params << cod_source;
    if (diff_min) conditions << "p.Difficulty >= ?", params << *diff_min;
    if (diff_max) conditions << "p.Difficulty <= ?", params << *diff_max;
    // Has to follow the filter values, since LIMIT holds the last placeholder.
    params << limit;
    return connection_
        ->run("SELECT p.Num_Prob, s.Source, s.Author, p.N_Prob, p.Page, p.Level, p.Difficulty, p.Type, p.RealWidth, "
              "p.RealHeight, p.Question FROM Corner_Prob p LEFT JOIN Sources s ON p.CodSource = s.Cod" +
                  (conditions.isEmpty() ? QString() : " WHERE " + conditions.join(" AND ")) +
                  " ORDER BY p.Num_Prob DESC LIMIT ?",
              params)
        .rows;
}

bool CornerProblemDB::delete_problem(qint64 num_prob) {
    book::Transaction tx(*connection_);
    return connection_->run("DELETE FROM Corner_Prob WHERE Num_Prob = ?", {num_prob}).rows_affected > 0;
}

// Deletes the problems but keeps sources and types. AUTOINCREMENT goes on counting, so old ids are
// not given out again.
bool CornerProblemDB::wipe_all_problems() {
    {
        book::Transaction tx(*connection_);
        connection_->run("DELETE FROM Corner_Prob");
    }
    try {
        // VACUUM cannot run inside a transaction, hence the block above that ends it first. It
        // only shrinks the file, so a failure is ignored and the wipe still counts as done.
        connection_->run("VACUUM");
    } catch (const core::Error &) {
    }
    return true;
}

// Rewrites stored texts in their normalised form and returns how many rows were looked at and how
// many changed.
std::pair<int, int> CornerProblemDB::normalize_all_sgf(bool reorient, std::optional<int> limit) {
    book::Connection &c = *connection_;
    book::Transaction tx(c);
    int processed = 0, changed = 0;
    for (const QVariantList &r :
         c.run("SELECT Num_Prob, SGF FROM Corner_Prob WHERE SGF IS NOT NULL ORDER BY rowid").rows) {
        // The limit counts rows looked at, not rows changed, and each call starts again from the
        // first row.
        if (limit && processed >= *limit) break;
        ++processed;
        const QString stored = r[1].toString();
        QString text = normalize_sgf(stored);
        if (reorient) text = oriented(text);
        // Rows already in the wanted form are not written, so a second run over the same data
        // changes little or nothing.
        if (text == stored) continue;
        const SgfPoints points = parse_sgf_points(text);
        const CanonicalPosition canonical = canonicalize_position(points.black, points.white);
        const auto [width, height] = compute_dimensions(canonical.black, canonical.white);
        const auto hash = sgf_text_hash(text);
        // Hash and dimensions are derived from the text, so they are written together with it; a
        // stale hash would hide the row from the batch import's duplicate check.
        c.run("UPDATE Corner_Prob SET SGF = ?, SGF_Hash = ?, RealWidth = ?, RealHeight = ? WHERE Num_Prob = ?",
              {text, hash ? QVariant(*hash) : QVariant(), optional_value(width), optional_value(height), r[0]});
        ++changed;
    }
    return {processed, changed};
}

// Lists every problem with the same stones, lowest number first, whatever its question, page or
// source. It works only as long as position_codes agrees with the codes insert_problem writes. Two
// empty lists match the problems stored without stones.
QList<qint64> CornerProblemDB::find_duplicate(const Coords &black, const Coords &white) const {
    const PositionCodes codes = position_codes(black, white);
    QList<qint64> found;
    for (const QVariantList &r : connection_
                                     ->run("SELECT Num_Prob FROM Corner_Prob WHERE Cod_B = ? AND Cod_W = ? "
                                           "ORDER BY Num_Prob",
                                           {codes.cod_b, codes.cod_w})
                                     .rows)
        found << r[0].toLongLong();
    return found;
}

} // namespace eklo::problems::corner
