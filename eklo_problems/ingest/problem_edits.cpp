/*
 * Carries out edits of stored problems: a new SGF for one problem, a new record for one, or chosen
 * fields for many. The three public methods take the same path: check the input, open a
 * transaction, lock the rows with FOR UPDATE, write a revision of the old state, change the rows
 * and commit. That order matters, because the revision is read from the rows themselves and must
 * be taken before they change. On failure the shared connection is rolled back and the exception
 * goes on to the caller, so an edit is stored whole or not at all.
 */
#include "eklo_problems/ingest/problem_id_lists.h"
#include "eklo_problems/ingest/problem_id_reads.h"
#include "eklo_problems/ingest/source_record.h"
#include "eklo_problems/ingest/unified_problems_repository.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace eklo::problems {

namespace {

// Both the single and the bulk edit check against this list before they write, so a bad status
// ends in a ValueError with nothing changed.
const QStringList QUALITY_STATUSES = {QStringLiteral("rejected"), QStringLiteral("verified"),
                                      QStringLiteral("unreviewed")};
// "keep" leaves the tags alone; "add", "remove" and "replace" act on the codes given with the
// update.
const QStringList TAG_MODES = {QStringLiteral("add"), QStringLiteral("keep"), QStringLiteral("remove"),
                               QStringLiteral("replace")};

// For objects and arrays: any other value, null included, goes through toArray() and comes out as
// "[]".
QString compact(const QJsonValue &value) {
    if (value.isObject()) return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
}

// Nulls that still carry a type: the QVariant says text or integer although it holds no value.
QVariant null_text() { return QVariant(QMetaType::fromType<QString>()); }
QVariant null_int() { return QVariant(QMetaType::fromType<int>()); }

// An absent text and an empty one are both stored as null; one made of spaces is not empty and is
// stored as it stands.
QVariant text_or_null(const std::optional<QString> &text) {
    return text && !text->isEmpty() ? QVariant(*text) : null_text();
}

// Trimmed, empty ones dropped, distinct and sorted.
QStringList clean_codes(const QStringList &codes) {
    QStringList out;
    for (const QString &code : codes) {
        // Trimming comes before the duplicates are removed, so "a " and "a" become one code. Case
        // is kept: "A" and "a" stay two.
        const QString trimmed = code.trimmed();
        if (!trimmed.isEmpty()) out << trimmed;
    }
    out.sort();
    out.removeDuplicates();
    return out;
}

QString not_found(qint64 problem_id) { return QStringLiteral("problem #%1 was not found").arg(problem_id); }

QString duplicate_message(qint64 other_id) {
    return QStringLiteral("the edited SGF duplicates problem #%1; the current record was not changed").arg(other_id);
}

} // namespace

// Looks the codes up in one query and gives the ids in the order of `codes`, not of the rows. A
// code given twice gives its id twice, so callers pass the list through clean_codes first. One
// unknown code fails the whole call.
QList<qint64> UnifiedProblemsRepository::tag_ids(const QStringList &codes) {
    if (codes.isEmpty()) return {};
    const auto rows = conn_
                          ->run(sql(QStringLiteral("SELECT code, tag_id FROM {problems}.tag WHERE code IN "
                                                   "(SELECT jsonb_array_elements_text(?::jsonb))")),
                                {compact(QJsonArray::fromStringList(codes))})
                          .rows;
    QHash<QString, qint64> found;
    for (const QVariantList &row : rows) found.insert(row.value(0).toString(), row.value(1).toLongLong());
    QStringList missing;
    QList<qint64> ids;
    for (const QString &code : codes) {
        if (found.contains(code)) ids << found.value(code);
        else missing << code;
    }
    // The unknown codes are gathered first, so that one message names them all instead of the
    // first one met.
    if (!missing.isEmpty()) {
        missing.sort();
        throw core::ValueError(QStringLiteral("unknown tags: ") + missing.join(QStringLiteral(", ")));
    }
    return ids;
}

// Any kind but "type" is looked up among the goals. The table name is put into the statement as
// text, since SQL takes no bound parameter there; it is one of two literals, while the code itself
// is bound.
void UnifiedProblemsRepository::require_classifier(const QString &kind, const QString &code) {
    const QString table = kind == u"type" ? QStringLiteral("problem_type_classifier")
                                          : QStringLiteral("problem_goal_classifier");
    const auto rows = conn_->run(sql(QStringLiteral("SELECT 1 FROM {problems}.%1 WHERE code = ?").arg(table)), {code})
                          .rows;
    if (rows.isEmpty()) throw core::ValueError(QStringLiteral("unknown problem %1: %2").arg(kind, code));
}

// Sets or clears the review flag from the texts as they are stored at this moment, so it must run
// after the texts are written, and after any statement that replaces metadata. `ids` is the text
// of a bigint array, which lets one statement serve one problem or many.
void UnifiedProblemsRepository::refresh_question_review(const QString &ids) {
    conn_->run(sql(QStringLiteral("UPDATE {problems}.problem p SET metadata = CASE WHEN " EKLO_PROBLEM_HAS_QUESTION(
                   "p.problem_id") " THEN p.metadata - 'question_needs_review' "
                                   "ELSE p.metadata || '{\"question_needs_review\": true}'::jsonb END "
                                   "WHERE p.problem_id = ANY (?::bigint[])")),
               {ids});
}

// Call it inside the edit's transaction and before the first change to the rows: previous_sgf is
// copied from the current row, so a later call would record the new state as the old one. The
// snapshot expression lands between the two placeholders and must bring no ? of its own, or the
// kind and the ids would be bound to the wrong places.
void UnifiedProblemsRepository::write_revisions(const QString &change_kind, const QString &ids) {
    // One statement for the whole selection: the snapshots are built set-wise.
    conn_->run(sql(QStringLiteral("INSERT INTO {problems}.problem_revision (problem_id, change_kind, previous_sgf, "
                                  "previous_data) SELECT p.problem_id, ?, p.canonical_sgf, %1 "
                                  "FROM {problems}.problem p WHERE p.problem_id = ANY (?::bigint[]) "
                                  "ORDER BY p.problem_id"))
                   .arg(revision_snapshot_sql()),
               {change_kind, ids});
}

// Normalises the new SGF as a record of the manual editor, then replaces what is derived from it:
// board, turn, hashes, bounds, counts and markup. The columns for rating, type, goal and status
// are not written. Throws KeyError for an unknown problem and ValueError when another problem
// already has the same tree.
ProblemRecord UnifiedProblemsRepository::update_problem_sgf(qint64 problem_id, const QString &sgf,
                                                            const QString &edit_source) {
    const std::optional<ProblemRecord> current = get_problem(problem_id);
    if (!current) throw core::KeyError(not_found(problem_id));

    SourceRecord record;
    record.source_code = QStringLiteral("manual_editor");
    record.external_id = QString::number(problem_id);
    record.raw_sgf = sgf;
    record.region_kind = current->value(QStringLiteral("region_kind")).toString();
    // toInt() on a null gives 0, so a problem without a rating would otherwise be prepared as one
    // rated 0.
    if (const QVariant rating = current->value(QStringLiteral("rating")); !rating.isNull())
        record.rating = rating.toInt();
    record.rating_uncertain = current->value(QStringLiteral("rating_uncertain")).toBool();
    // Done before the transaction opens: an SGF that cannot be prepared throws without a row
    // locked, and the lock is not held while the tree is normalised.
    const PreparedRecord prepared = prepare_source_record(record);
    const NormalizedProblem &n = prepared.normalized;
    const QVariantMap values = prepared.problem_values();

    // Used twice: as the check before the write, and after a refused write to find which problem
    // got there first. The problem's own id is left out, so saving a tree that normalises to the
    // stored one is no duplicate.
    const auto other_with_tree = [&]() -> std::optional<qint64> {
        const auto rows = conn_
                              ->run(sql(QStringLiteral("SELECT problem_id FROM {problems}.problem WHERE "
                                                       "board_width = ? AND board_height = ? AND tree_sha256 = ? "
                                                       "AND problem_id <> ? ORDER BY problem_id LIMIT 1")),
                                    {n.board_width, n.board_height, n.tree_hash, problem_id})
                              .rows;
        if (rows.isEmpty()) return std::nullopt;
        return rows.first().value(0).toLongLong();
    };

    try {
        book::Transaction transaction(*conn_);
        // The problem was read without a lock and may have been deleted since, so it is looked for
        // again here; the lock then holds off other edits of the row until commit or rollback.
        const auto locked = conn_
                                ->run(sql(QStringLiteral("SELECT problem_id FROM {problems}.problem "
                                                         "WHERE problem_id = ? FOR UPDATE")),
                                      {problem_id})
                                .rows;
        if (locked.isEmpty()) throw core::KeyError(not_found(problem_id));
        if (const auto other = other_with_tree()) throw core::ValueError(duplicate_message(*other));
        write_revisions(QStringLiteral("sgf"), id_array({problem_id}));
        // A bound that is missing from the map or null is written as a null integer, not as 0,
        // which would read as a real coordinate.
        const auto box = [&](const char *key) {
            const QVariant v = values.value(QLatin1String(key));
            return v.isNull() ? null_int() : v;
        };
        // Merged into the stored metadata with ||: these two keys are replaced and the others
        // stay. An SGF without warnings writes an empty list, which clears the warnings of the
        // edit before.
        QJsonObject edit{{QStringLiteral("last_edit"), edit_source},
                         {QStringLiteral("normalization_warnings"), QJsonArray::fromStringList(n.warnings)}};
        QJsonObject markup;
        for (auto it = n.initial_markup.begin(); it != n.initial_markup.end(); ++it)
            markup.insert(it.key(), QJsonArray::fromStringList(it.value()));
        // The values are bound by position: nine columns, four bounds, two counts, the markup, the
        // metadata and last the id. A new column needs its value at the same place in the list.
        conn_->run(
            sql(QStringLiteral("UPDATE {problems}.problem SET board_width = ?, board_height = ?, to_play = ?, "
                               "canonical_sgf = ?, position_sha256 = ?, tree_sha256 = ?, transform_name = ?, "
                               "color_normalized = ?, normalization_policy = ?, bbox_min_x = ?, bbox_min_y = ?, "
                               "bbox_max_x = ?, bbox_max_y = ?, stone_count = ?, solution_variations_count = ?, "
                               "initial_markup = ?::jsonb, canonical_version = 3, metadata = metadata || ?::jsonb, "
                               "updated_at = now() WHERE problem_id = ?")),
            {n.board_width, n.board_height, n.to_play, n.sgf, n.position_hash, n.tree_hash, n.transform,
             n.color_swapped, prepared.normalization_policy, box("bbox_min_x"), box("bbox_min_y"), box("bbox_max_x"),
             box("bbox_max_y"), n.stone_count, n.solution_variations_count, compact(markup), compact(edit),
             problem_id});
        // The texts come from the normalised SGF. COALESCE keeps the stored title or question
        // where the SGF has none; hint and explanation are not touched.
        for (const ProblemTextEntry &t : extract_problem_texts(n.sgf, QStringLiteral("en"), std::nullopt)) {
            // Unlike text_or_null, this passes a present but empty text on as it is; an absent one
            // becomes null, which is what COALESCE looks for.
            const auto kept = [](const std::optional<QString> &v) { return v ? QVariant(*v) : null_text(); };
            conn_->run(sql(QStringLiteral(
                           "INSERT INTO {problems}.problem_text AS t (problem_id, language_code, title, question) "
                           "VALUES (?, ?, ?, ?) ON CONFLICT (problem_id, language_code) DO UPDATE SET "
                           "title = COALESCE(EXCLUDED.title, t.title), "
                           "question = COALESCE(EXCLUDED.question, t.question)")),
                       {problem_id, t.language_code.toLower(), kept(t.title), kept(t.question)});
        }
        transaction.commit();
    } catch (const core::IntegrityError &) {
        // Another edit committed the same tree after this one's check: the unique key refused it.
        conn_->rollback();
        // The rollback above has to come first: PostgreSQL refuses further queries in a
        // transaction where a statement failed. If this lookup fails too, its error is swallowed
        // so that the first one is reported.
        std::optional<qint64> other;
        try {
            other = other_with_tree();
            conn_->rollback();
        } catch (...) {
            conn_->rollback();
        }
        // A ValueError thrown here is not caught by the handler below, which belongs to the same
        // try. When no other problem has the tree, another constraint was broken or the other row
        // is gone, and the IntegrityError goes on unchanged.
        if (other) throw core::ValueError(duplicate_message(*other));
        throw;
    } catch (...) {
        conn_->rollback();
        throw;
    }
    // Read again after the commit, so the caller gets what is stored. If the problem was deleted
    // in between, the result is an empty record.
    const std::optional<ProblemRecord> fresh = get_problem(problem_id);
    return fresh ? *fresh : ProblemRecord();
}

// Replaces the whole record: texts, tags and metadata not passed in are gone afterwards, so a
// caller must send what it wants kept. The SGF and what is derived from it stay as they are.
void UnifiedProblemsRepository::update_problem_record(qint64 problem_id, int rating, const QString &problem_type,
                                                      const QString &problem_goal, bool rating_uncertain,
                                                      const QString &quality_status,
                                                      const QList<ProblemTextEntry> &texts,
                                                      const QStringList &tag_codes, const QJsonObject &metadata) {
    try {
        // The group follows from the rating, and the two are written together here and in the bulk
        // edit so that they cannot drift apart.
        const QString group = difficulty_group_for_rating(rating);
        if (!QUALITY_STATUSES.contains(quality_status))
            throw core::ValueError(QStringLiteral("unknown quality status"));
        book::Transaction transaction(*conn_);
        const auto locked = conn_
                                ->run(sql(QStringLiteral("SELECT problem_id FROM {problems}.problem "
                                                         "WHERE problem_id = ? FOR UPDATE")),
                                      {problem_id})
                                .rows;
        if (locked.isEmpty()) throw core::KeyError(not_found(problem_id));
        // An empty type or goal is not looked up: it means none and is stored as null.
        if (!problem_type.isEmpty()) require_classifier(QStringLiteral("type"), problem_type);
        if (!problem_goal.isEmpty()) require_classifier(QStringLiteral("goal"), problem_goal);
        const QList<qint64> tags = tag_ids(clean_codes(tag_codes));
        const QString ids = id_array({problem_id});
        write_revisions(QStringLiteral("record"), ids);
        conn_->run(sql(QStringLiteral("UPDATE {problems}.problem SET problem_type = ?, problem_goal = ?, "
                                      "difficulty_group = ?, rating = ?, rating_uncertain = ?, quality_status = ?, "
                                      "metadata = ?::jsonb, updated_at = now() WHERE problem_id = ?")),
                   {problem_type.isEmpty() ? null_text() : QVariant(problem_type),
                    problem_goal.isEmpty() ? null_text() : QVariant(problem_goal), group, rating, rating_uncertain,
                    quality_status, compact(metadata), problem_id});
        conn_->run(sql(QStringLiteral("DELETE FROM {problems}.problem_text WHERE problem_id = ?")), {problem_id});
        // Two entries can meet on one language once trimmed and lowercased, such as "EN" and "en
        // "; the later one then overwrites the earlier in all four texts. An entry with a blank
        // language is skipped.
        for (const ProblemTextEntry &t : texts) {
            const QString language = t.language_code.trimmed().toLower();
            if (language.isEmpty()) continue;
            conn_->run(sql(QStringLiteral("INSERT INTO {problems}.problem_text (problem_id, language_code, title, "
                                          "question, hint, explanation) VALUES (?, ?, ?, ?, ?, ?) "
                                          "ON CONFLICT (problem_id, language_code) DO UPDATE SET "
                                          "title = EXCLUDED.title, question = EXCLUDED.question, "
                                          "hint = EXCLUDED.hint, explanation = EXCLUDED.explanation")),
                       {problem_id, language, text_or_null(t.title), text_or_null(t.question), text_or_null(t.hint),
                        text_or_null(t.explanation)});
        }
        // The UPDATE above replaced the metadata with the caller's, review flag included, so the
        // flag is worked out again from the texts just inserted.
        refresh_question_review(ids);
        conn_->run(sql(QStringLiteral("DELETE FROM {problems}.problem_tag WHERE problem_id = ?")), {problem_id});
        if (!tags.isEmpty()) {
            // unnest gives one row per tag. There is no ON CONFLICT here: the old tags are deleted
            // just above, and clean_codes left each code once.
            conn_->run(sql(QStringLiteral("INSERT INTO {problems}.problem_tag (problem_id, tag_id) "
                                          "SELECT ?, unnest(?::bigint[])")),
                       {problem_id, id_array(tags)});
        }
        transaction.commit();
    } catch (...) {
        conn_->rollback();
        throw;
    }
}

// Applies the fields whose update_ switch is set to the whole selection, all or nothing. Returns
// how many distinct problems were selected, which may be more than the number whose values really
// changed.
int UnifiedProblemsRepository::bulk_update_problems(const QList<qint64> &problem_ids, const BulkProblemUpdate &update) {
    // The row count below is compared with this list, so each id may stand in it once: if 7, 3, 7
    // stayed three ids, the two rows locked would look like a missing problem.
    const QList<qint64> ids = distinct_ascending(problem_ids);
    if (ids.isEmpty()) return 0;
    try {
        QString group;
        if (update.update_rating) {
            if (!update.rating) throw core::ValueError(QStringLiteral("rating is required"));
            group = difficulty_group_for_rating(*update.rating);
        }
        if (update.update_status && !QUALITY_STATUSES.contains(update.quality_status))
            throw core::ValueError(QStringLiteral("unknown quality status"));
        if (!TAG_MODES.contains(update.tag_mode)) throw core::ValueError(QStringLiteral("unknown tag update mode"));
        const QString language = update.question_language.trimmed().toLower();
        if (update.update_question && language.isEmpty())
            throw core::ValueError(QStringLiteral("question language is required"));
        const QStringList codes = clean_codes(update.tag_codes);

        if (update.update_type && !update.problem_type.isEmpty())
            require_classifier(QStringLiteral("type"), update.problem_type);
        if (update.update_goal && !update.problem_goal.isEmpty())
            require_classifier(QStringLiteral("goal"), update.problem_goal);
        QList<qint64> tags;
        // With "keep" the codes are not looked up, so an unknown one among them raises no error.
        if (update.tag_mode != u"keep" && !codes.isEmpty()) tags = tag_ids(codes);

        const QString array = id_array(ids);
        book::Transaction transaction(*conn_);
        // Locking in the order of the ids lets two overlapping bulk edits wait for each other
        // instead of deadlocking, each holding a row the other wants.
        const auto locked = conn_
                                ->run(sql(QStringLiteral("SELECT problem_id FROM {problems}.problem WHERE "
                                                         "problem_id = ANY (?::bigint[]) ORDER BY problem_id "
                                                         "FOR UPDATE")),
                                      {array})
                                .rows;
        // One id without a row refuses the whole selection, before a revision is written; the
        // message names the ids that were not found.
        if (locked.size() != ids.size()) {
            QSet<qint64> found;
            for (const QVariantList &row : locked) found.insert(row.value(0).toLongLong());
            QList<qint64> missing;
            for (const qint64 id : ids) {
                if (!found.contains(id)) missing << id;
            }
            throw core::ValueError(QStringLiteral("problems not found: ") + joined_ids(missing));
        }
        write_revisions(QStringLiteral("record"), array);

        // Assignments and parameters grow side by side and must keep the same order. Rating and
        // status together give three placeholders, for rating, group and status; updated_at takes
        // none, and the id array is added last because WHERE comes last.
        QStringList assignments;
        QVariantList params;
        if (update.update_rating) {
            assignments << QStringLiteral("rating = ?") << QStringLiteral("difficulty_group = ?");
            params << *update.rating << group;
        }
        if (update.update_rating_uncertain) {
            assignments << QStringLiteral("rating_uncertain = ?");
            params << update.rating_uncertain;
        }
        if (update.update_type) {
            assignments << QStringLiteral("problem_type = ?");
            params << (update.problem_type.isEmpty() ? null_text() : QVariant(update.problem_type));
        }
        if (update.update_goal) {
            assignments << QStringLiteral("problem_goal = ?");
            params << (update.problem_goal.isEmpty() ? null_text() : QVariant(update.problem_goal));
        }
        if (update.update_status) {
            assignments << QStringLiteral("quality_status = ?");
            params << update.quality_status;
        }
        if (!assignments.isEmpty()) {
            assignments << QStringLiteral("updated_at = now()");
            conn_->run(sql(QStringLiteral("UPDATE {problems}.problem SET %1 WHERE problem_id = ANY (?::bigint[])")
                               .arg(assignments.join(QStringLiteral(", ")))),
                       params << array);
        }
        // The insert covers problems that have no text in this language yet; for the others the
        // question alone is overwritten and the title, hint and explanation stay.
        if (update.update_question) {
            const bool blank = update.question.trimmed().isEmpty();
            conn_->run(sql(QStringLiteral("INSERT INTO {problems}.problem_text AS t (problem_id, language_code, "
                                          "question) SELECT unnest(?::bigint[]), ?, ? "
                                          "ON CONFLICT (problem_id, language_code) DO UPDATE SET "
                                          "question = EXCLUDED.question")),
                       {array, language, update.question.isEmpty() ? null_text() : QVariant(update.question)});
            // A question with words in it settles the flag for the whole selection. A blank one
            // does not: a problem may still have a question in another language, so each is looked
            // at again.
            if (blank) {
                refresh_question_review(array);
            } else {
                conn_->run(sql(QStringLiteral("UPDATE {problems}.problem SET metadata = metadata - "
                                              "'question_needs_review' WHERE problem_id = ANY (?::bigint[])")),
                           {array});
            }
        }
        // Runs even when no codes were given: "replace" with an empty list removes the tags of the
        // selected problems.
        if (update.tag_mode == u"replace")
            conn_->run(sql(QStringLiteral("DELETE FROM {problems}.problem_tag WHERE problem_id = ANY (?::bigint[])")),
                       {array});
        // Pairs each problem with each tag: two problems and three tags give six rows. With "add"
        // some pairs may exist already, and ON CONFLICT passes over them.
        if ((update.tag_mode == u"replace" || update.tag_mode == u"add") && !tags.isEmpty()) {
            conn_->run(sql(QStringLiteral("INSERT INTO {problems}.problem_tag (problem_id, tag_id) "
                                          "SELECT p, t FROM unnest(?::bigint[]) AS p, unnest(?::bigint[]) AS t "
                                          "ORDER BY p, t ON CONFLICT DO NOTHING")),
                       {array, id_array(tags)});
        }
        // Without codes "remove" does nothing, unlike "replace".
        if (update.tag_mode == u"remove" && !tags.isEmpty()) {
            conn_->run(sql(QStringLiteral("DELETE FROM {problems}.problem_tag WHERE problem_id = ANY (?::bigint[]) "
                                          "AND tag_id = ANY (?::bigint[])")),
                       {array, id_array(tags)});
        }
        transaction.commit();
        return int(ids.size());
    } catch (...) {
        conn_->rollback();
        throw;
    }
}

} // namespace eklo::problems
