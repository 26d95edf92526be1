/*
 * Selects the problems whose type may be detected automatically and writes detected types, goals
 * and tags back to them. Counting and fetching share auto_type_candidates(), so the same arguments
 * describe the same set, which fetching walks in pages by ascending problem_id. Applying checks
 * the whole batch first, then updates it in one transaction. Each UPDATE tests eligibility again
 * in its own WHERE, so a problem that got a type after it was fetched is left alone unless the
 * detection says to overwrite.
 */
#include "eklo_problems/ingest/problem_id_lists.h"
#include "eklo_problems/ingest/unified_problems_repository.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace eklo::problems {

namespace {

const QString UNSUPPORTED_TYPE = QStringLiteral("unsupported automatic problem type");
const QString UNSUPPORTED_GOAL = QStringLiteral("unsupported automatic problem goal");

// Anything that is neither an array nor an object becomes "{}", because toObject() gives an empty
// object for it.
QString json_text(const QJsonValue &value) {
    if (value.isArray()) return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

} // namespace

// The spelling is compared exactly, capitals and space included: "Semeai" is accepted, "semeai" is
// not. A type added here also needs a branch in _auto_detection_eligibility(), or applying it
// without overwrite throws.
const QStringList &auto_detection_types() {
    static const QStringList types{QStringLiteral("Semeai"),         QStringLiteral("joseki"),
                                   QStringLiteral("tesuji"),         QStringLiteral("endgame"),
                                   QStringLiteral("life_and_death"), QStringLiteral("Good Shape")};
    return types;
}

const QStringList &auto_detection_goals() {
    static const QStringList goals{QStringLiteral("kill"),
                                   QStringLiteral("live"),
                                   QStringLiteral("defend"),
                                   QStringLiteral("connect"),
                                   QStringLiteral("best_move"),
                                   QStringLiteral("improve_shape"),
                                   QStringLiteral("determine_status"),
                                   QStringLiteral("win_capturing_race"),
                                   QStringLiteral("choose_continuation")};
    return goals;
}

// Gives the condition under which a proposed type may be written over the present one. Semeai may
// replace the broader tesuji, but not the reverse; life_and_death may meet itself, so that a
// missing goal can still be added. The text relies on the alias p for the problem table and has no
// placeholders, so it does not shift the caller's parameters.
QString UnifiedProblemsRepository::_auto_detection_eligibility(const QString &proposed_type) {
    if (proposed_type == u"tesuji") return QStringLiteral("p.problem_type IS NULL");
    if (proposed_type == u"Semeai") return QStringLiteral("(p.problem_type IS NULL OR p.problem_type = 'tesuji')");
    if (proposed_type == u"life_and_death") {
        return QStringLiteral("(p.problem_type IS NULL OR p.problem_type = 'life_and_death')");
    }
    if (proposed_type == u"joseki" || proposed_type == u"endgame" || proposed_type == u"Good Shape") {
        return QStringLiteral("p.problem_type IS NULL");
    }
    throw core::ValueError(UNSUPPORTED_TYPE);
}

UnifiedProblemsRepository::SqlCondition
UnifiedProblemsRepository::auto_type_candidates(const QList<qint64> &problem_ids, bool include_assigned) const {
    SqlCondition c{QStringLiteral("p.deleted_at IS NULL AND btrim(p.canonical_sgf) <> ''"), {}};
    // The present types let through here are those that some proposed type may still change: none,
    // tesuji (to Semeai), and life_and_death while its goal is missing.
    if (!include_assigned) {
        c.where += QStringLiteral(" AND (p.problem_type IS NULL OR p.problem_type = 'tesuji' OR "
                                  "(p.problem_type = 'life_and_death' AND p.problem_goal IS NULL))");
    }
    // An empty list means no restriction by id, not an empty result.
    if (!problem_ids.isEmpty()) {
        c.where += QStringLiteral(" AND p.problem_id = ANY (?::bigint[])");
        c.params << id_array(distinct_ascending(problem_ids));
    }
    return c;
}

int UnifiedProblemsRepository::count_auto_type_candidates(const QList<qint64> &problem_ids, bool include_assigned) {
    const SqlCondition c = auto_type_candidates(problem_ids, include_assigned);
    const auto rows = read_rows(QStringLiteral("SELECT count(*) AS n FROM {problems}.problem p WHERE ") + c.where,
                                c.params);
    return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("n")).toInt();
}

QList<QVariantMap> UnifiedProblemsRepository::fetch_auto_type_candidates(qint64 after_problem_id, int limit,
                                                                         const QList<qint64> &problem_ids,
                                                                         bool include_assigned) {
    SqlCondition c = auto_type_candidates(problem_ids, include_assigned);
    // Parameters are bound by position: the id stands before the shared condition in the statement
    // and the limit after it, hence one is prepended and the other appended.
    c.params.prepend(after_problem_id);
    // A limit of 0 still fetches one row, and 5000 is cut to 2000.
    c.params << std::clamp(limit, 1, 2000);
    // For the next page the caller passes the last problem_id it received. The question prefers
    // English, as false sorts before true in "language_code <> 'en'", and then takes the first
    // language code that has a text that is not blank.
    return read_rows(QStringLiteral("SELECT p.problem_id, p.canonical_sgf, p.problem_type, p.region_kind, "
                                    "p.stone_count, (SELECT t.question FROM {problems}.problem_text t "
                                    "WHERE t.problem_id = p.problem_id AND btrim(coalesce(t.question, '')) <> '' "
                                    "ORDER BY t.language_code <> 'en', t.language_code LIMIT 1) AS question "
                                    "FROM {problems}.problem p WHERE p.problem_id > ? AND ") +
                         c.where + QStringLiteral(" ORDER BY p.problem_id LIMIT ?"),
                     c.params);
}

int UnifiedProblemsRepository::apply_auto_type_detections(const QList<AutoTypeDetection> &detections) {
    if (detections.isEmpty()) return 0;
    // Both checks run over the whole batch before the transaction starts, so an unknown type or
    // goal in the last detection leaves the database untouched.
    for (const AutoTypeDetection &d : detections) {
        if (!auto_detection_types().contains(d.code)) throw core::ValueError(UNSUPPORTED_TYPE);
    }
    for (const AutoTypeDetection &d : detections) {
        if (d.goal && !auto_detection_goals().contains(*d.goal)) throw core::ValueError(UNSUPPORTED_GOAL);
    }
    int changed = 0;
    try {
        book::Transaction transaction(*conn_);
        for (const AutoTypeDetection &d : detections) {
            QString where = QStringLiteral("p.problem_id = ? AND p.deleted_at IS NULL");
            if (!d.overwrite) {
                where += QStringLiteral(" AND ") + _auto_detection_eligibility(d.code);
                // A different goal already present blocks the whole update, type and tags
                // included. With goal "kill", a problem with no goal or "kill" matches, one with
                // "live" does not.
                if (d.goal) where += QStringLiteral(" AND (p.problem_goal IS NULL OR p.problem_goal = ?)");
            }
            // Without a goal this is a typed null. Under overwrite it clears the stored goal;
            // otherwise COALESCE keeps the stored one.
            const QVariant goal = d.goal ? QVariant(*d.goal) : QVariant(QMetaType::fromType<QString>());
            // The order follows the placeholders: type, goal and metadata in SET, then the id in
            // WHERE. The goal is bound a second time only when the WHERE above has its goal test.
            QVariantList params{d.code, goal, json_text(d.metadata), d.problem_id};
            if (!d.overwrite && d.goal) params << *d.goal;
            const QString goal_value = d.overwrite ? QStringLiteral("?::text")
                                                   : QStringLiteral("COALESCE(p.problem_goal, ?::text)");
            const auto rows = conn_
                                  ->run(
                                      sql(QStringLiteral(
                                              "UPDATE {problems}.problem p SET problem_type = ?, problem_goal = %1, "
                                              "metadata = p.metadata || jsonb_build_object('automatic_type_detection', "
                                              "?::jsonb), updated_at = now() WHERE %2 RETURNING p.problem_id")
                                              .arg(goal_value, where)),
                                      params)
                                  .rows;
            // No returned row means the problem is deleted, absent or no longer eligible. It is
            // not counted and gets no tags.
            if (rows.isEmpty()) continue;
            ++changed;
            if (d.tag_codes.isEmpty()) continue;
            // Codes without a row in the tag table add nothing, and tags the problem already has
            // stay as they are.
            conn_->run(sql(QStringLiteral("INSERT INTO {problems}.problem_tag (problem_id, tag_id) "
                                          "SELECT DISTINCT ?::bigint, tag_id FROM {problems}.tag WHERE code IN "
                                          "(SELECT jsonb_array_elements_text(?::jsonb)) ON CONFLICT DO NOTHING")),
                       {d.problem_id, json_text(QJsonArray::fromStringList(d.tag_codes))});
        }
        transaction.commit();
    } catch (...) {
        // One failure undoes the updates of all earlier detections in the batch, and the caller
        // gets the original exception.
        conn_->rollback();
        throw;
    }
    return changed;
}

} // namespace eklo::problems
