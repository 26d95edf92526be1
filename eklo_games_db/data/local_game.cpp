/*
 * Converts a stored game between a database row, a map from column names to values, and a
 * LocalGame. One static table ties each column name to the member that holds it, and both
 * directions use it: a name leads through find_column to a Field, which assign writes and value_of
 * reads. A column entered in that table takes part in reading, writing and the column list without
 * further code.
 */
#include "eklo_games_db/data/local_game.h"

#include "eklo_core/errors.h"

#include <QHash>

#include <array>
#include <utility>
#include <variant>

namespace eklo::games {

namespace {

using TextField = QString LocalGame::*;
using ValueField = QVariant LocalGame::*;
// game_id is a plain qint64 and num_plays an optional one, so neither fits the two member pointer
// types; these empty tags pick their own branches in assign and value_of.
struct IdField {};
struct PlaysField {};
using Field = std::variant<TextField, ValueField, IdField, PlaysField>;

struct Column {
    const char *name;
    Field field;
};

// The Games table's columns in its order, each with the field that holds it.
const std::array<Column, 29> &column_table() {
    // The size must match the rows: with fewer rows, the remaining entries would get a null name
    // and a null member pointer, which cannot be followed.
    static const std::array<Column, 29> table = {{
        {"Game_ID", IdField{}},
        {"SGF", &LocalGame::sgf},
        {"Game_Record", &LocalGame::game_record},
        {"Hash", &LocalGame::hash},
        {"Board_Size", &LocalGame::board_size},
        {"Black_Player", &LocalGame::black_player},
        {"Black_Rank", &LocalGame::black_rank},
        {"White_Player", &LocalGame::white_player},
        {"White_Rank", &LocalGame::white_rank},
        {"Result", &LocalGame::result},
        {"Game_Date", &LocalGame::game_date},
        {"Event", &LocalGame::event},
        {"Round", &LocalGame::round},
        {"Place", &LocalGame::place},
        {"Komi", &LocalGame::komi},
        {"Handicap", &LocalGame::handicap},
        {"Time_Limit", &LocalGame::time_limit},
        {"Rules", &LocalGame::rules},
        {"Annotator", &LocalGame::annotator},
        {"Copyright", &LocalGame::copyright},
        {"Source", &LocalGame::source},
        {"User", &LocalGame::user},
        {"Game_Name", &LocalGame::game_name},
        {"Game_Comment", &LocalGame::game_comment},
        {"Date_Added", &LocalGame::date_added},
        {"Date_Modified", &LocalGame::date_modified},
        {"Num_plays", PlaysField{}},
        {"Tags", &LocalGame::tags},
        {"Notes", &LocalGame::notes},
    }};
    return table;
}

// Column names compare without letter case, as SQLite's do. Names spelt as the table spells them
// (as every row of "SELECT *" brings them) are found without folding: folding every name of every
// row took a third of the time of listing 1,000 games.
const Column *find_column(const QString &name) {
    // Built once, on the first call. The hashes hold positions in the table, and the table is
    // static, so the returned pointer stays valid.
    static const auto index = [] {
        std::pair<QHash<QString, int>, QHash<QString, int>> exact_and_folded;
        for (int i = 0; i < int(column_table().size()); ++i) {
            const QString spelt = QString::fromLatin1(column_table()[i].name);
            exact_and_folded.first.insert(spelt, i);
            exact_and_folded.second.insert(spelt.toLower(), i);
        }
        return exact_and_folded;
    }();
    auto it = index.first.constFind(name);
    if (it == index.first.constEnd()) {
        // "KOMI" misses the exact hash, is folded to "komi" and found at position 14.
        it = index.second.constFind(name.toLower());
        if (it == index.second.constEnd()) return nullptr;
    }
    return &column_table()[*it];
}

bool is_null(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return true;
    // In Qt 6 a QVariant that holds a null QString does not itself count as null, so the string
    // has to be asked.
    return v.typeId() == QMetaType::QString && v.toString().isNull();
}

// Text that reads as an integer counts too: "12" gives 12, while "abc" gives nothing, as a null
// does.
std::optional<qint64> whole(const QVariant &v) {
    if (is_null(v)) return std::nullopt;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

void assign(LocalGame &game, const Field &field, const QVariant &v) {
    if (const auto *text = std::get_if<TextField>(&field)) {
        game.*(*text) = is_null(v) ? QString() : v.toString();
    } else if (const auto *value = std::get_if<ValueField>(&field)) {
        // A typed null and an invalid QVariant both end as the invalid one, so games compare equal
        // whichever null came in.
        game.*(*value) = is_null(v) ? QVariant() : v;
    } else if (std::holds_alternative<IdField>(field)) {
        // A null or unreadable id becomes 0, the value a new LocalGame starts with.
        game.game_id = whole(v).value_or(0);
    } else {
        game.num_plays = whole(v);
    }
}

QVariant value_of(const LocalGame &game, const Field &field) {
    if (const auto *text = std::get_if<TextField>(&field)) {
        const QString &t = game.*(*text);
        return t.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(t);
    }
    if (const auto *value = std::get_if<ValueField>(&field)) return game.*(*value);
    if (std::holds_alternative<IdField>(field)) return game.game_id;
    return game.num_plays ? QVariant(*game.num_plays) : QVariant(QMetaType::fromType<qlonglong>());
}

} // namespace

const QStringList &LocalGame::columns() {
    static const QStringList names = [] {
        QStringList out;
        for (const Column &c : column_table()) out << QString::fromLatin1(c.name);
        return out;
    }();
    return names;
}

LocalGame LocalGame::from_row(const book::Row &row) {
    LocalGame game;
    const QStringList names = row.columns();
    const auto &table = column_table();
    for (qsizetype i = 0; i < names.size() && i < row.size(); ++i) {
        // "SELECT *" brings the columns in the table's order.
        const bool in_order = i < qsizetype(table.size()) && names[i] == QLatin1StringView(table[i].name);
        // A row of "SELECT SGF, Komi" fails the position test at 0, where the table has Game_ID,
        // and goes through find_column. Names of no column are skipped.
        if (const Column *column = in_order ? &table[i] : find_column(names[i])) assign(game, column->field, row[i]);
    }
    return game;
}

LocalGame LocalGame::from_json(const QVariantMap &data) {
    LocalGame game;
    for (auto it = data.begin(); it != data.end(); ++it) {
        // Keys that differ only in case reach the same field; the map runs in key order, so "komi"
        // comes after "Komi" and wins.
        if (const Column *column = find_column(it.key())) assign(game, column->field, it.value());
    }
    return game;
}

QVariantMap LocalGame::to_map() const {
    QVariantMap map;
    for (const Column &c : column_table()) map.insert(QString::fromLatin1(c.name), value_of(*this, c.field));
    return map;
}

QVariant LocalGame::value(const QString &column) const {
    const Column *found = find_column(column);
    if (!found) throw core::KeyError(column);
    return value_of(*this, found->field);
}

} // namespace eklo::games
