/*
 * Links a stored game to an outside archive's record in a fixed order: lock, read, check for a
 * conflict, then update or insert. The outside id becomes text once, and that text serves the lock
 * key, the comparison and the stored column. The locks come before the read, so what the read
 * finds still holds when the write follows. They last until the caller's transaction ends, so it
 * must be open before the call.
 */
#include "eklo_games_db/services/game_external_refs.h"

#include "eklo_core/errors.h"

#include <algorithm>

namespace eklo::games {

namespace {

QString external_id_text(const QVariant &external_id) {
    if (external_id.typeId() == QMetaType::Double) {
        const double v = external_id.toDouble();
        // A whole double is written as plain digits, so 1000000.0 gives "1000000" and no exponent
        // form; 12.5 falls through to the general text.
        if (v == static_cast<double>(static_cast<qint64>(v))) return QString::number(static_cast<qint64>(v));
    }
    return external_id.toString();
}

} // namespace

qint64 upsert_game_external_ref(book::Connection &cursor, qint64 game_id, const QString &source,
                                const QVariant &external_id, const std::optional<QString> &source_url,
                                const QString &match_method, double confidence, const QString &raw_payload) {
    const QString ext = external_id_text(external_id);
    // Sorted, so that clients taking the same pair of keys take them in the same order.
    QStringList keys{QStringLiteral("game_external_ref:id:%1:%2").arg(source, ext),
                     QStringLiteral("game_external_ref:game:%1:%2").arg(source).arg(game_id)};
    std::sort(keys.begin(), keys.end());
    for (const QString &key : keys) {
        // Two keys with the same hash only cause needless waiting, never a wrong link.
        cursor.run(QStringLiteral("SELECT pg_advisory_xact_lock(hashtextextended(?, 0))"), {key});
    }
    const auto rows = cursor
                          .execute(QStringLiteral("SELECT ref_id, game_id, external_id FROM game_external_refs "
                                                  "WHERE source = ? AND (external_id = ? OR game_id = ?) "
                                                  "ORDER BY ref_id FOR UPDATE"),
                                   {source, ext, game_id})
                          .fetchall();
    // The whole result is checked before any update: if game 5 has its own row and game 7 holds
    // the wanted id, the call must throw even when game 5's row comes first.
    for (const book::Row &row : rows) {
        if (row[2].toString() == ext && row[1].toLongLong() != game_id) {
            throw core::ValueError(
                QStringLiteral("%1:%2 already points to Game_ID %3").arg(source, ext).arg(row[1].toLongLong()));
        }
    }
    for (const book::Row &row : rows) {
        if (row[1].toLongLong() != game_id) continue;
        const qint64 ref_id = row[0].toLongLong();
        // COALESCE keeps the stored url when none is given; the other values are overwritten even
        // by empty ones.
        cursor.run(QStringLiteral("UPDATE game_external_refs SET source_url = COALESCE(?, source_url), "
                                  "match_method = ?, confidence = ?, raw_payload = ?, verified_at = LOCALTIMESTAMP "
                                  "WHERE ref_id = ?"),
                   {source_url ? QVariant(*source_url) : QVariant(QMetaType(QMetaType::QString)), match_method,
                    confidence, raw_payload, ref_id});
        return ref_id;
    }
    // Reached only when the read found neither the game nor the outside id.
    const auto inserted = cursor
                              .execute(QStringLiteral(
                                           "INSERT INTO game_external_refs (game_id, source, external_id, source_url, "
                                           "match_method, confidence, verified_at, raw_payload) "
                                           "VALUES (?, ?, ?, ?, ?, ?, LOCALTIMESTAMP, ?) RETURNING ref_id"),
                                       {game_id, source, ext,
                                        source_url ? QVariant(*source_url) : QVariant(QMetaType(QMetaType::QString)),
                                        match_method, confidence, raw_payload})
                              .fetchone();
    return (*inserted)[0].toLongLong();
}

} // namespace eklo::games
