#include "eklo_games_db/core/games_base_upgrade.h"

#include "eklo_book/db/transaction.h"
#include "eklo_games_db/core/fuseki_builder_v2.h"
#include "eklo_games_db/core/fuseki_tables.h"
#include "eklo_games_db/core/game_normalizer.h"

#include <QStringList>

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

// The state the version table records, when it says the base is up to date.
std::optional<GamesBaseState> recorded_state(book::Connection &connection) {
    if (connection.run(QStringLiteral("SELECT to_regclass('games_base_version')")).rows.value(0).value(0).isNull())
        return std::nullopt;
    const auto row = connection.run(QStringLiteral("SELECT version, legacy_last_game_id FROM games_base_version"))
                         .rows.value(0);
    if (row.isEmpty() || row.value(0).toInt() < GAMES_BASE_VERSION) return std::nullopt;
    GamesBaseState state;
    state.version = row.value(0).toInt();
    if (!row.value(1).isNull()) state.legacy_last_game_id = row.value(1).toLongLong();
    return state;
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

GamesBaseState upgrade_games_base(book::Connection &connection, const ConnParams &conn_params) {
    GamesBaseState state;
    book::Transaction t(connection);
    // A connection to something that is no games base (a test's own tables) has nothing to upgrade.
    if (connection.run(QStringLiteral("SELECT to_regclass('gogames')")).rows.value(0).value(0).isNull()) return state;
    // A base that says it is up to date needs no lock.
    if (const auto current = recorded_state(connection)) return *current;
    // One upgrade at a time: the others wait here and then find the base upgraded.
    connection.run(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('games_base_upgrade'))"));
    connection.run(QStringLiteral("CREATE TABLE IF NOT EXISTS games_base_version (version INTEGER NOT NULL, "
                                  "legacy_last_game_id INTEGER)"));
    if (const auto current = recorded_state(connection)) return *current;
    connection.run(QStringLiteral("LOCK TABLE gogames IN SHARE ROW EXCLUSIVE MODE"));

    std::vector<StoredRecord> stored;
    for (const QVariantList &r :
         connection.run(QStringLiteral("SELECT Game_ID, Game_Record, Symmetry FROM gogames ORDER BY Game_ID")).rows)
        stored.push_back({r.value(0).toLongLong(), r.value(1).toString(), r.value(2).toInt()});
    const GameNormalizer normalizer;
    QVariantList changes;
    int changed_records = 0;
    const auto flush = [&] {
        if (changes.isEmpty()) return;
        QStringList rows;
        for (qsizetype i = 0; i < changes.size(); i += 3) rows << QStringLiteral("(?::integer, ?::text, ?::integer)");
        connection.run(QStringLiteral("UPDATE gogames g SET Game_Record = v.record, Symmetry = v.symmetry FROM "
                                      "(VALUES %1) AS v(id, record, symmetry) WHERE g.Game_ID = v.id")
                           .arg(rows.join(QStringLiteral(", "))),
                       changes);
        changes.clear();
    };
    for (const StoredRecord &s : stored) {
        const auto [record, symmetry] = renormalized(normalizer, s);
        if (record == s.record && symmetry == s.symmetry) continue;
        if (record != s.record) ++changed_records;
        changes << s.game_id << record << symmetry;
        if (changes.size() >= 3 * 500) flush();
    }
    flush();

    const bool has_tree =
        !connection.run(QStringLiteral("SELECT to_regclass('fuseki')")).rows.value(0).value(0).isNull();
    if (changed_records > 0 && has_tree) {
        recreate_fuseki_tree(connection);
        FusekiTreeBuilderV2 builder(conn_params);
        for (const QVariantList &r :
             connection.run(QStringLiteral("SELECT Game_ID, Game_Record FROM gogames ORDER BY Game_ID")).rows) {
            if (r.value(1).toString().size() / 2 < FusekiTreeBuilderV2::MIN_MOVES) continue;
            builder.add_game_to_fuseki(r.value(0).toLongLong(), r.value(1).toString(), std::nullopt, &connection);
        }
    }
    if (!stored.empty()) state.legacy_last_game_id = stored.back().game_id;
    state.version = GAMES_BASE_VERSION;
    connection.run(QStringLiteral("DELETE FROM games_base_version"));
    connection.run(QStringLiteral("INSERT INTO games_base_version (version, legacy_last_game_id) VALUES (?, ?)"),
                   {GAMES_BASE_VERSION, state.legacy_last_game_id ? QVariant(*state.legacy_last_game_id)
                                                                  : QVariant(QMetaType::fromType<qint64>())});
    return state;
}

} // namespace eklo::games
