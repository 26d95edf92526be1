/*
 * Reads and edits the classifier tables (type, goal, difficulty, tag) and the list of sources.
 * Reads fetch their rows in full, end the transaction with a rollback and return plain maps.
 * Writes run inside the writing helper, which rolls back when something throws. Edits also empty
 * the repository's in-memory copies they could make stale: difficulty_groups_ for classifiers and
 * source_cache_ for changed or deleted sources.
 */
#include "eklo_problems/ingest/unified_problems_repository.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace eklo::problems {

namespace {

// Table names come only from this map.
QString classifier_table(const QString &kind) {
    if (kind == u"type") return QStringLiteral("problem_type_classifier");
    if (kind == u"goal") return QStringLiteral("problem_goal_classifier");
    if (kind == u"difficulty") return QStringLiteral("difficulty_classifier");
    if (kind == u"tag") return QStringLiteral("tag");
    throw core::ValueError(QStringLiteral("unknown classifier: ") + kind);
}

// An absent value becomes a null that still has the string type, so it stays distinct from an
// empty text when bound.
QVariant nullable(const std::optional<QString> &s) {
    return s ? QVariant(*s) : QVariant(QMetaType::fromType<QString>());
}

QList<QVariantMap> as_maps(const QList<eklo::book::Row> &rows) {
    QList<QVariantMap> out;
    for (const eklo::book::Row &row : rows) out.append(row.to_map());
    return out;
}

// A writer that leaves the connection usable: its transaction is rolled back on failure.
template <typename F>
auto writing(eklo::book::Connection &conn, F &&f) {
    // The result of f is formed while the transaction object is still alive. On an exception that
    // object is destroyed first, so the handler checks whether a transaction is still open before
    // it rolls back.
    try {
        eklo::book::Transaction transaction(conn);
        return f();
    } catch (...) {
        if (conn.in_transaction()) conn.rollback();
        throw;
    }
}

} // namespace

// Type, goal and tag rows carry a NULL numeric_value so that this key exists for each kind. Other
// keys differ: parent_code comes with types and goals, the rating bounds with difficulties. A tag
// without an English name shows its code instead.
QList<QVariantMap> UnifiedProblemsRepository::list_classifier(const QString &kind) {
    QString statement;
    if (kind == u"type")
        statement =
            "SELECT code, name, parent_code, description, sort_order, is_active, NULL::numeric AS numeric_value "
            "FROM {problems}.problem_type_classifier ORDER BY sort_order, name";
    else if (kind == u"goal")
        statement = "SELECT code, name, NULL::text AS parent_code, description, sort_order, is_active, "
                    "NULL::numeric AS numeric_value FROM {problems}.problem_goal_classifier ORDER BY sort_order, name";
    else if (kind == u"difficulty")
        statement = "SELECT code, name, description, sort_order, is_active, numeric_value, min_rating, max_rating, "
                    "default_rating FROM {problems}.difficulty_classifier ORDER BY min_rating, sort_order, name";
    else if (kind == u"tag")
        statement = "SELECT code, coalesce(name->>'en', code) AS name, description, sort_order, is_active, "
                    "NULL::numeric AS numeric_value FROM {problems}.tag ORDER BY sort_order, code";
    else throw core::ValueError(QStringLiteral("unknown classifier: ") + kind);
    QList<QVariantMap> out = as_maps(conn_->cursor().execute(sql(statement)).fetchall());
    // The rows are already fetched into out, so ending the read transaction loses nothing.
    conn_->rollback();
    return out;
}

// If several active groups share the name, the one with the lowest min_rating decides.
int UnifiedProblemsRepository::rating_for_difficulty_group(const QString &group) {
    const auto rows = conn_
                          ->run(sql(QStringLiteral("SELECT default_rating FROM {problems}.difficulty_classifier "
                                                   "WHERE is_active AND name = ? ORDER BY min_rating LIMIT 1")),
                                {group})
                          .rows;
    // Comes before the check for an empty result, so the exception does not leave a read
    // transaction open.
    conn_->rollback();
    if (rows.isEmpty()) throw core::ValueError(QStringLiteral("unknown difficulty group: ") + group);
    return rows.first().value(0).toInt();
}

// Inserts or updates by code, so saving an existing code overwrites its other columns. The checks
// on kind and code run before a transaction is opened; those on the type hierarchy need the
// database and run inside it, where a throw undoes the work.
void UnifiedProblemsRepository::save_classifier(const QString &kind, const ClassifierRow &row) {
    difficulty_groups_.clear();
    // The call matters for its check: without it an unknown kind would fall through to the last
    // branch below and be written as a tag.
    const QString table = classifier_table(kind);
    // The upsert finds its row by code, so a changed code would add a second row and leave the old
    // one in place.
    if (row.original_code && *row.original_code != row.code)
        throw core::ValueError(QStringLiteral("classifier code cannot be changed; create a new item instead"));
    if (kind == u"difficulty") throw core::ValueError(QStringLiteral("difficulty group boundaries are fixed"));
    writing(*conn_, [&] {
        if (kind == u"type") {
            // A missing and a blank parent both mean a top-level type and are stored as NULL.
            const QString parent = row.parent_code.value_or(QString()).trimmed();
            if (!parent.isEmpty()) {
                if (parent == row.code)
                    throw core::ValueError(QStringLiteral("a problem type cannot be its own parent"));
                const auto parents = conn_
                                         ->run(sql(QStringLiteral("SELECT parent_code FROM "
                                                                  "{problems}.problem_type_classifier WHERE code = ?")),
                                               {parent})
                                         .rows;
                if (parents.isEmpty()) throw core::ValueError(QStringLiteral("unknown parent problem type: ") + parent);
                // Keeps the tree at two levels from above: if B already has parent A, then B
                // cannot become the parent of C.
                if (!parents.first().value(0).isNull())
                    throw core::ValueError(QStringLiteral("problem type hierarchy is limited to two levels"));
                // Keeps the limit from below: if A already has child B, giving A a parent would
                // push B to a third level.
                const auto children = conn_
                                          ->run(sql(QStringLiteral("SELECT 1 FROM {problems}.problem_type_classifier "
                                                                   "WHERE parent_code = ? LIMIT 1")),
                                                {row.code})
                                          .rows;
                if (!children.isEmpty())
                    throw core::ValueError(QStringLiteral("a parent type with children cannot become a child"));
            }
            conn_->run(sql(QStringLiteral("INSERT INTO {problems}.problem_type_classifier (code, name, description, "
                                          "parent_code, sort_order, is_active) VALUES (?, ?, ?, ?, ?, ?) "
                                          "ON CONFLICT (code) DO UPDATE SET name = EXCLUDED.name, "
                                          "description = EXCLUDED.description, parent_code = EXCLUDED.parent_code, "
                                          "sort_order = EXCLUDED.sort_order, is_active = EXCLUDED.is_active")),
                       {row.code, row.name, nullable(row.description),
                        parent.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(parent), row.sort_order,
                        row.is_active});
        } else if (kind == u"goal") {
            conn_->run(sql(QStringLiteral("INSERT INTO {problems}.problem_goal_classifier (code, name, description, "
                                          "sort_order, is_active) VALUES (?, ?, ?, ?, ?) ON CONFLICT (code) DO UPDATE "
                                          "SET name = EXCLUDED.name, description = EXCLUDED.description, "
                                          "sort_order = EXCLUDED.sort_order, is_active = EXCLUDED.is_active")),
                       {row.code, row.name, nullable(row.description), row.sort_order, row.is_active});
        } else {
            // Tag names are stored as a JSON object by language, so "Ladder" is saved as
            // {"en":"Ladder"}; list_classifier reads the same key back.
            const QString name = QString::fromUtf8(
                QJsonDocument(QJsonObject{{"en", row.name}}).toJson(QJsonDocument::Compact));
            conn_->run(sql(QStringLiteral("INSERT INTO {problems}.tag (code, name, description, sort_order, is_active) "
                                          "VALUES (?, ?::jsonb, ?, ?, ?) ON CONFLICT (code) DO UPDATE SET "
                                          "name = EXCLUDED.name, description = EXCLUDED.description, "
                                          "sort_order = EXCLUDED.sort_order, is_active = EXCLUDED.is_active")),
                       {row.code, name, nullable(row.description), row.sort_order, row.is_active});
        }
    });
}

void UnifiedProblemsRepository::delete_classifier(const QString &kind, const QString &code) {
    difficulty_groups_.clear();
    const QString table = classifier_table(kind);
    // A table name cannot be a bound parameter, so it goes in as text from classifier_table, while
    // the code is bound.
    writing(*conn_,
            [&] { conn_->run(sql(QStringLiteral("DELETE FROM {problems}.%1 WHERE code = ?").arg(table)), {code}); });
}

// Metadata travels as text and is parsed again here; a value that is not a JSON object gives an
// empty object.
QList<QVariantMap> UnifiedProblemsRepository::list_sources() {
    QList<QVariantMap> out = as_maps(
        conn_->cursor()
            .execute(sql(QStringLiteral("SELECT source_id, code, name, source_kind, base_url, language_code, "
                                        "metadata::text AS metadata FROM {problems}.source ORDER BY name")))
            .fetchall());
    conn_->rollback();
    for (QVariantMap &m : out)
        m["metadata"] = QJsonDocument::fromJson(m.value("metadata").toString().toUtf8()).object();
    return out;
}

qint64 UnifiedProblemsRepository::create_source(const QString &code, const QString &name, const QString &source_kind,
                                                const std::optional<QString> &base_url,
                                                const std::optional<QString> &language_code) {
    // ensure_source does the insert; the wrapper adds the transaction and hands back the id it
    // returns.
    return writing(*conn_, [&] { return ensure_source(code, name, source_kind, base_url, language_code); });
}

void UnifiedProblemsRepository::update_source(qint64 source_id, const QString &code, const QString &name,
                                              const QString &source_kind, const std::optional<QString> &base_url,
                                              const std::optional<QString> &language_code) {
    // Cached sources are keyed by code and also hold the name and kind, all of which this update
    // may change.
    source_cache_.clear();
    writing(*conn_, [&] {
        conn_->run(sql(QStringLiteral("UPDATE {problems}.source SET code = ?, name = ?, source_kind = ?, base_url = ?, "
                                      "language_code = ?, updated_at = now() WHERE source_id = ?")),
                   {code, name, source_kind, nullable(base_url), nullable(language_code), source_id});
    });
}

void UnifiedProblemsRepository::delete_source(qint64 source_id) {
    writing(*conn_,
            [&] { conn_->run(sql(QStringLiteral("DELETE FROM {problems}.source WHERE source_id = ?")), {source_id}); });
    // Reached only when the delete went through; a failure leaves the cache as it was, matching
    // the rows that are still there.
    source_cache_.clear();
}

} // namespace eklo::problems
