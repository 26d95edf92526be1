#include "eklo_games_db/core/games_base_upgrade.h"

#include "eklo_book/db/transaction.h"
#include "eklo_games_db/core/fuseki_tables.h"
#include "eklo_games_db/core/fuseki_tree_rebuild.h"
#include "eklo_games_db/core/game_normalizer.h"
#include "eklo_games_db/core/subbase_manager.h"

#include <QStringList>

#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace eklo::games {

namespace {

struct StoredRecord {
    qint64 game_id = 0;
    QString record;
    int symmetry = 0;
};

// The transform that does `first`, then `second`: the one that sends two points off every axis of
// the board where the two in turn send them.
int composed(const GameNormalizer &normalizer, int first, int second) {
    const auto twice = [&](int x, int y) {
        const BoardPoint p = normalizer.transform_point(x, y, first);
        return normalizer.transform_point(p.x, p.y, second);
    };
    for (int t = 0; t < 8; ++t) {
        if (normalizer.transform_point(0, 1, t) == twice(0, 1) && normalizer.transform_point(1, 3, t) == twice(1, 3))
            return t;
    }
    return second;
}

// The record and symmetry the current rules give a stored record: a continuation mirrored in the
// anti-diagonal is taken back first, so the whole game stands in one orientation again. A stored
// whole-record code is composed into the new one (a mirrored record kept none).
std::pair<QString, int> renormalized(const GameNormalizer &normalizer, const StoredRecord &stored) {
    QString moves = stored.record;
    int base = stored.symmetry;
    if (stored.symmetry >= 10) {
        const auto [first, transform] = GameNormalizer::decode_complex_symmetry(stored.symmetry);
        moves = normalizer.apply_partial_transform(moves, first, GameNormalizer::inverse_transforms.at(transform % 8));
        base = GameNormalizer::IDENTITY;
    }
    auto [record, symmetry] = normalizer.normalize_with_symmetry_detection(moves);
    if (symmetry < 10 && base > 0 && base < 8) symmetry = composed(normalizer, base, symmetry);
    return {record, symmetry};
}

// The moves from which the first rules may have mirrored a record's continuation: those above the
// anti-diagonal after the points played before them lie symmetric about it, whatever their colours.
// The mirror keeps the earlier moves, so the stored record shows them as they were.
QList<int> first_rules_mirror_points(const GameNormalizer &normalizer, const QString &record) {
    const int s = normalizer.board_size() - 1;
    QList<QList<bool>> played(s + 1, QList<bool>(s + 1, false));
    int unmatched = 0; // points whose mirror was not played
    QList<int> out;
    const int n = static_cast<int>(record.size() / 2);
    for (int k = 0; k < n; ++k) {
        const BoardPoint p = normalizer.parse_move(QStringView(record).mid(2 * k, 2));
        if (p.x < 0 || p.x > s || p.y > s) continue;
        if (k >= 3 && unmatched == 0 && p.x + p.y < s) out << k;
        if (played[p.y][p.x]) continue;
        played[p.y][p.x] = true;
        const BoardPoint mirror{s - p.y, s - p.x};
        if (mirror != p) unmatched += played[mirror.y][mirror.x] ? -1 : 1;
    }
    return out;
}

// The symmetry code a record of a table that keeps none was stored with: the main base's record of
// the game, made anew already, tells which continuation of it the first rules mirrored, if any.
int inferred_symmetry(const GameNormalizer &normalizer, const QString &record, const QString &main_record) {
    if (main_record.isEmpty() || renormalized(normalizer, {0, record, 0}).first == main_record) return 0;
    for (const int k : first_rules_mirror_points(normalizer, record)) {
        const int code = GameNormalizer::encode_complex_symmetry(k, GameNormalizer::FLIP_D2);
        if (renormalized(normalizer, {0, record, code}).first == main_record) return code;
    }
    return 0;
}

// What the version table records: version 1 for a base without it (or with no row in it).
GamesBaseState recorded_state(book::Connection &connection) {
    GamesBaseState state;
    state.version = 1;
    if (connection.run(QStringLiteral("SELECT to_regclass('games_base_version')")).rows.value(0).value(0).isNull())
        return state;
    const auto row = connection.run(QStringLiteral("SELECT version, legacy_last_game_id FROM games_base_version"))
                         .rows.value(0);
    if (row.isEmpty()) return state;
    state.version = row.value(0).toInt();
    if (!row.value(1).isNull()) state.legacy_last_game_id = row.value(1).toLongLong();
    return state;
}

// A games table of the base: the main one (no prefix) or a sub-base's, which may lack the Symmetry
// column its readers never use.
struct GamesTable {
    QString prefix;
    bool has_symmetry = true;
    QString name() const { return prefix + QStringLiteral("gogames"); }
};

// The sub-bases' games tables: the tables beside `gogames` in its schema named by a prefix the
// suite accepts + "gogames" that hold game ids and records. The database, not one user's sub-base
// list, tells which exist, so every sub-base of a shared base is upgraded with it.
std::vector<GamesTable> sub_base_games_tables(book::Connection &connection) {
    const auto rows =
        connection
            .run(QStringLiteral(
                "SELECT c.relname, bool_or(a.attname = 'symmetry') FROM pg_class c JOIN pg_attribute a ON "
                "a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped WHERE c.relnamespace = "
                "(SELECT relnamespace FROM pg_class WHERE oid = to_regclass('gogames')) AND c.relkind IN ('r', 'p') "
                "AND NOT c.relispartition AND c.relname LIKE '%gogames' AND c.relname <> 'gogames' "
                "GROUP BY c.relname HAVING bool_or(a.attname = 'game_id') AND bool_or(a.attname = 'game_record') "
                "ORDER BY c.relname"))
            .rows;
    std::vector<GamesTable> out;
    for (const QVariantList &r : rows) {
        const QString name = r.value(0).toString();
        const QString prefix = name.chopped(QStringLiteral("gogames").size());
        // A name the suite's unquoted statements cannot reach is no sub-base of it.
        if (name != name.toLower() || !is_valid_table_prefix(prefix)) continue;
        out.push_back({prefix, r.value(1).toBool()});
    }
    return out;
}

// Games read, written and added to a tree per statement: the upgrade holds one page of a table in
// memory whatever the base's size.
constexpr int PAGE_ROWS = 5000;

// Calls `each` with the rows of `sql` page by page, in Game_ID order: `sql` selects Game_ID first and
// takes the last id of the page before as its one parameter ("... WHERE g.Game_ID > ? ORDER BY
// g.Game_ID LIMIT n"). Each page is read whole before `each` writes, so reading and writing share
// the connection.
template <class Each>
void for_each_page(book::Connection &connection, const QString &sql, Each each) {
    qint64 after = std::numeric_limits<qint32>::min(); // below every id of an integer column
    while (true) {
        const auto rows = connection.run(sql.arg(PAGE_ROWS), {after}).rows;
        if (rows.isEmpty()) return;
        after = rows.back().value(0).toLongLong();
        each(rows);
        if (rows.size() < PAGE_ROWS) return;
    }
}

qint64 row_count(book::Connection &connection, const QString &table, const QString &where = {}) {
    return connection.run(QStringLiteral("SELECT count(*) FROM %1 g%2").arg(table, where))
        .rows.value(0)
        .value(0)
        .toLongLong();
}

struct TableResult {
    std::optional<qint64> last_game_id;
    bool changed_records = false;
};

// Makes every record of the table anew, page by page; the last id read and whether a record changed.
TableResult renormalize_table(book::Connection &connection, const GamesTable &table, const UpgradeProgress &progress) {
    const QString games = table.name();
    connection.run(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(games));
    const GameNormalizer normalizer;
    const qint64 total = row_count(connection, games);
    qint64 done = 0;
    if (progress) progress(games, done, total);
    const QString sql = table.has_symmetry
                            ? QStringLiteral(
                                  "SELECT g.Game_ID, g.Game_Record, g.Symmetry FROM %1 g WHERE g.Game_ID > ? ORDER BY "
                                  "g.Game_ID LIMIT %2")
                                  .arg(games)
                            : QStringLiteral(
                                  "SELECT g.Game_ID, g.Game_Record, m.Game_Record FROM %1 g LEFT JOIN gogames m ON "
                                  "m.Game_ID = g.Game_ID WHERE g.Game_ID > ? ORDER BY g.Game_ID LIMIT %2")
                                  .arg(games);
    TableResult result;
    QVariantList changes;
    const auto flush = [&] {
        if (changes.isEmpty()) return;
        QStringList rows;
        for (qsizetype i = 0; i < changes.size(); i += 3) rows << QStringLiteral("(?::integer, ?::text, ?::integer)");
        connection.run(QStringLiteral("UPDATE %1 g SET Game_Record = v.record%2 FROM (VALUES %3) AS "
                                      "v(id, record, symmetry) WHERE g.Game_ID = v.id")
                           .arg(games, table.has_symmetry ? QStringLiteral(", Symmetry = v.symmetry") : QString(),
                                rows.join(QStringLiteral(", "))),
                       changes);
        changes.clear();
    };
    for_each_page(connection, sql, [&](const QList<QVariantList> &page) {
        for (const QVariantList &r : page) {
            StoredRecord s{r.value(0).toLongLong(), r.value(1).toString(), 0};
            result.last_game_id = s.game_id;
            if (s.record.isEmpty()) continue; // a sub-base's game without a record
            s.symmetry = table.has_symmetry ? r.value(2).toInt()
                                            : inferred_symmetry(normalizer, s.record, r.value(2).toString());
            const auto [record, symmetry] = renormalized(normalizer, s);
            if (record == s.record && (symmetry == s.symmetry || !table.has_symmetry)) continue;
            result.changed_records = result.changed_records || record != s.record;
            changes << s.game_id << record << symmetry;
            if (changes.size() >= 3 * 500) flush();
        }
        flush();
        done += page.size();
        if (progress) progress(games, done, total);
    });
    return result;
}

// Builds the table's fuseki tree anew from its games in id order, reading a page at a time. A
// sub-base's tree holds only the games the main base still has: its in-games rows refer to them.
void rebuild_tree(book::Connection &connection, const ConnParams &conn_params,
                  std::shared_ptr<const ZobristHasher> &hasher, const GamesTable &table,
                  const UpgradeProgress &progress) {
    recreate_fuseki_tree(connection, table.prefix);
    if (!hasher) hasher = std::make_shared<const ZobristHasher>(conn_params);
    FusekiTreeRebuild tree(connection, hasher, table.prefix);
    const QString in_main = table.prefix.isEmpty()
                                ? QString()
                                : QStringLiteral(" AND EXISTS (SELECT 1 FROM gogames m WHERE m.Game_ID = g.Game_ID)");
    const QString stage = table.prefix + QStringLiteral("fuseki");
    const qint64 total = row_count(connection, table.name(),
                                   in_main.isEmpty() ? QString() : QStringLiteral(" WHERE TRUE") + in_main);
    qint64 done = 0;
    if (progress) progress(stage, done, total);
    for_each_page(connection,
                  QStringLiteral("SELECT g.Game_ID, g.Game_Record, g.Result FROM %1 g WHERE g.Game_ID > ?%2 ORDER BY "
                                 "g.Game_ID LIMIT %3")
                      .arg(table.name(), in_main, QStringLiteral("%1")),
                  [&](const QList<QVariantList> &page) {
                      std::vector<FusekiTreeRebuild::Game> games;
                      games.reserve(static_cast<size_t>(page.size()));
                      for (const QVariantList &r : page)
                          games.push_back(
                              {r.value(0).toLongLong(), r.value(1).toString(),
                               r.value(2).isNull() ? std::nullopt : std::optional<QString>(r.value(2).toString())});
                      tree.add_games(games);
                      done += page.size();
                      if (progress) progress(stage, done, total);
                  });
    tree.write();
}

// Brings one games table to the current rules: its records anew, its tree rebuilt when one changed.
std::optional<qint64> upgrade_table(book::Connection &connection, const ConnParams &conn_params,
                                    std::shared_ptr<const ZobristHasher> &hasher, const GamesTable &table,
                                    const UpgradeProgress &progress) {
    const TableResult result = renormalize_table(connection, table, progress);
    const bool has_tree = !connection
                               .run(QStringLiteral("SELECT to_regclass(?)"), {table.prefix + QStringLiteral("fuseki")})
                               .rows.value(0)
                               .value(0)
                               .isNull();
    if (result.changed_records && has_tree) rebuild_tree(connection, conn_params, hasher, table, progress);
    return result.last_game_id;
}

} // namespace

std::optional<QString> record_without_passes(const QString &moves) {
    QString kept;
    bool passes = false;
    for (qsizetype i = 0; i + 1 < moves.size(); i += 2) {
        const QStringView move = QStringView(moves).mid(i, 2);
        if (move == u"00") passes = true;
        else kept += move;
    }
    if (!passes) return std::nullopt;
    return GameNormalizer().normalize_with_symmetry_detection(kept).first;
}

GamesBaseState upgrade_games_base(book::Connection &connection, const ConnParams &conn_params,
                                  const UpgradeProgress &progress) {
    book::Transaction t(connection);
    // A connection to something that is no games base (a test's own tables) has nothing to upgrade.
    if (connection.run(QStringLiteral("SELECT to_regclass('gogames')")).rows.value(0).value(0).isNull()) return {};
    // A base that says it is up to date needs no lock.
    if (const auto current = recorded_state(connection); current.version >= GAMES_BASE_VERSION) return current;
    // One upgrade at a time: the others wait here and then find the base upgraded.
    connection.run(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('games_base_upgrade'))"));
    connection.run(QStringLiteral("CREATE TABLE IF NOT EXISTS games_base_version (version INTEGER NOT NULL, "
                                  "legacy_last_game_id INTEGER)"));
    GamesBaseState state = recorded_state(connection);
    if (state.version >= GAMES_BASE_VERSION) return state;

    std::shared_ptr<const ZobristHasher> hasher;
    // A base of version 2 has its own records by the current rules already.
    if (state.version < 2)
        state.legacy_last_game_id = upgrade_table(connection, conn_params, hasher, GamesTable{}, progress);
    for (const GamesTable &table : sub_base_games_tables(connection))
        upgrade_table(connection, conn_params, hasher, table, progress);
    state.version = GAMES_BASE_VERSION;
    connection.run(QStringLiteral("DELETE FROM games_base_version"));
    connection.run(QStringLiteral("INSERT INTO games_base_version (version, legacy_last_game_id) VALUES (?, ?)"),
                   {GAMES_BASE_VERSION, state.legacy_last_game_id ? QVariant(*state.legacy_last_game_id)
                                                                  : QVariant(QMetaType::fromType<qint64>())});
    return state;
}

} // namespace eklo::games
