// A run of new records of one group stored in a few statements for all of them instead of several
// for each: the staged items, the position locks with the positions that have merge candidates,
// the candidates and the merges of records in a row, the new problems, and the origins with their
// texts. Rows, ids and locks come out as store_prepared makes them one record
// after another.
#include "eklo_problems/ingest/merged_metadata.h"
#include "eklo_problems/ingest/problem_id_lists.h"
#include "eklo_problems/ingest/problem_id_reads.h"
#include "eklo_problems/ingest/problem_row_version.h"
#include "eklo_problems/ingest/source_record.h"
#include "eklo_problems/ingest/unified_problems_repository.h"

#include "eklo_core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <map>
#include <set>

namespace eklo::problems {

namespace {

QString compact(const QJsonArray &rows) {
    return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

QJsonValue json_or_null(const std::optional<QString> &s) { return s ? QJsonValue(*s) : QJsonValue(); }

QJsonValue json_or_null(const QVariant &v) {
    if (v.isNull()) return QJsonValue();
    return QJsonValue::fromVariant(v);
}

// What normalising a tree gives its problem row, as the batch statements read it from their rows.
QJsonObject with_normalized_fields(QJsonObject row, const QVariantMap &v) {
    // None for a merge whose hash waits for the group's end: the row keeps the one it had.
    const QString tree = v.value("tree_sha256").toString();
    row.insert("tree_sha256", tree.isEmpty() ? QJsonValue() : QJsonValue(tree));
    row.insert("transform_name", v.value("transform_name").toString());
    row.insert("color_normalized", v.value("color_normalized").toBool());
    row.insert("normalization_policy", v.value("normalization_policy").toString());
    for (const char *key : {"bbox_min_x", "bbox_min_y", "bbox_max_x", "bbox_max_y"})
        row.insert(QLatin1String(key), json_or_null(v.value(QLatin1String(key))));
    row.insert("stone_count", v.value("stone_count").toInt());
    row.insert("solution_variations_count", v.value("solution_variations_count").toInt());
    row.insert("initial_markup", v.value("initial_markup").value<QJsonObject>());
    return row;
}

QString tree_key(const QVariant &width, const QVariant &height, const QVariant &tree) {
    return QStringLiteral("%1x%2:%3").arg(width.toInt()).arg(height.toInt()).arg(tree.toString().trimmed());
}

// The statements take their rows as one JSON array, so each keeps one text and one plan.
const char *const ITEMS =
    "INSERT INTO {staging}.source_item (source_id, external_id, parent_external_id, source_url, raw_sgf, "
    "raw_payload, payload_sha256, ingest_status, processed_at) "
    "SELECT ?::bigint, r.external_id, r.parent_external_id, r.source_url, r.raw_sgf, r.raw_payload, "
    "r.payload_sha256, 'normalized', now() FROM jsonb_to_recordset(?::jsonb) AS r (ord integer, external_id text, "
    "parent_external_id text, source_url text, raw_sgf text, raw_payload jsonb, payload_sha256 text) ORDER BY r.ord "
    "ON CONFLICT (source_id, external_id) DO UPDATE SET "
    "parent_external_id = EXCLUDED.parent_external_id, source_url = EXCLUDED.source_url, "
    "raw_sgf = EXCLUDED.raw_sgf, raw_payload = EXCLUDED.raw_payload, "
    "payload_sha256 = EXCLUDED.payload_sha256, ingest_status = 'normalized', error_code = NULL, "
    "error_detail = NULL, processed_at = now() RETURNING external_id, source_item_id, (xmax = 0)";

// The merge candidates of positions whose locks this transaction holds, as merge_candidates reads
// them after each record's ord: locked in the records' order and each record's in ascending id, as
// one by one locks them. Each record's are read by its own lookup of the position's key: as a
// join, a plan made while the table was small reads every live problem for each group after. The
// last column: whether the position holds no other problem, live or trashed (see DeferredText).
const char *const SEGMENT_CANDIDATES =
    "SELECT k.ord, c.problem_id, CASE WHEN c.row_version = ?::jsonb ->> c.problem_id::text THEN NULL "
    "ELSE c.canonical_sgf END, c.region_kind, c.rating, c.rating_uncertain, c.problem_type, c.problem_goal, "
    "c.position_sha256, c.solution_variations_count, " EKLO_PROBLEM_HAS_NO_ORIGIN(
        "c.problem_id") ", c.row_version, (SELECT count(*) FROM {problems}.problem q WHERE q.position_sha256 = k.pos "
                        "AND "
                        "q.board_width = k.w AND q.board_height = k.h) = 1 FROM jsonb_to_recordset(?::jsonb) AS k (ord "
                        "integer, "
                        "w integer, h integer, pos character(64), tp character(1)) CROSS JOIN LATERAL (SELECT "
                        "p.problem_id, "
                        "p.canonical_sgf, p.region_kind, p.rating, p.rating_uncertain, p.problem_type, p.problem_goal, "
                        "p.position_sha256, p.solution_variations_count, " EKLO_PROBLEM_ROW_VERSION
                        " AS row_version FROM "
                        "{problems}.problem p WHERE p.position_sha256 = k.pos AND p.board_width = k.w AND "
                        "p.board_height = k.h AND "
                        "p.to_play = k.tp AND p.deleted_at IS NULL AND p.stone_count > 0 ORDER BY p.problem_id + 0 FOR "
                        "UPDATE) c "
                        "ORDER BY k.ord, c.problem_id";

// The updates of several merges into distinct problems, each as the update of its merge alone
// (record_import.cpp) makes it, with the review flag where the row gives its languages. Each row's
// check for another problem of its tree is a lookup of the tree's key of its own (OFFSET 0 keeps
// it one): as a join, a plan made while the table was small reads every problem for each group.
const char *const SEGMENT_MERGES =
    "UPDATE {problems}.problem p SET canonical_sgf = COALESCE(r.canonical_sgf, p.canonical_sgf), "
    "tree_sha256 = COALESCE(r.tree_sha256, p.tree_sha256), transform_name = r.transform_name, "
    "color_normalized = r.color_normalized, "
    "normalization_policy = r.normalization_policy, bbox_min_x = r.bbox_min_x, bbox_min_y = r.bbox_min_y, "
    "bbox_max_x = r.bbox_max_x, bbox_max_y = r.bbox_max_y, stone_count = r.stone_count, "
    "solution_variations_count = r.solution_variations_count, initial_markup = r.initial_markup, "
    "canonical_version = 3, updated_at = now(), metadata = CASE WHEN r.languages IS NULL THEN "
    "p.metadata || '{\"answer_tree_merged\": true}'::jsonb ELSE " EKLO_MERGED_METADATA_WITH_FLAG(
        "r.languages") " END "
                       "FROM jsonb_to_recordset(?::jsonb) AS r (problem_id bigint, canonical_sgf text, tree_sha256 "
                       "character(64), "
                       "transform_name text, color_normalized boolean, normalization_policy text, bbox_min_x integer, "
                       "bbox_min_y integer, bbox_max_x integer, bbox_max_y integer, stone_count integer, "
                       "solution_variations_count integer, initial_markup jsonb, board_width integer, board_height "
                       "integer, "
                       "languages jsonb) WHERE p.problem_id = r.problem_id AND NOT EXISTS (SELECT 1 FROM "
                       "{problems}.problem q WHERE "
                       "q.board_width = r.board_width AND q.board_height = r.board_height AND q.tree_sha256 = "
                       "r.tree_sha256 AND "
                       "q.problem_id <> r.problem_id OFFSET 0) RETURNING p.problem_id, " EKLO_PROBLEM_ROW_VERSION;

// The insert of upsert_canonical_problem for many rows: a row whose tree is stored already is
// updated as its conflict clause updates it (which reads the record's own nullable rating and
// group, so the update is a statement of its own over the rows the insert passed over).
const char *const PROBLEMS =
    "WITH r AS (SELECT * FROM jsonb_to_recordset(?::jsonb) AS r (ord integer, region_kind text, "
    "board_width integer, board_height integer, to_play character(1), canonical_sgf text, "
    "position_sha256 character(64), tree_sha256 character(64), transform_name text, color_normalized boolean, "
    "normalization_policy text, bbox_min_x integer, bbox_min_y integer, bbox_max_x integer, bbox_max_y integer, "
    "stone_count integer, solution_variations_count integer, initial_markup jsonb, rating smallint, "
    "rating_uncertain boolean, difficulty_group text, problem_type text, problem_goal text, metadata jsonb)), "
    "ins AS (INSERT INTO {problems}.problem (region_kind, board_width, board_height, to_play, canonical_sgf, "
    "position_sha256, tree_sha256, transform_name, color_normalized, normalization_policy, bbox_min_x, bbox_min_y, "
    "bbox_max_x, bbox_max_y, stone_count, solution_variations_count, initial_markup, rating, rating_uncertain, "
    "difficulty_group, problem_type, problem_goal, metadata) "
    "SELECT region_kind, board_width, board_height, to_play, canonical_sgf, position_sha256, tree_sha256, "
    "transform_name, color_normalized, normalization_policy, bbox_min_x, bbox_min_y, bbox_max_x, bbox_max_y, "
    "stone_count, solution_variations_count, initial_markup, COALESCE(rating, 0), rating_uncertain, "
    "COALESCE(difficulty_group, 'Unknown'), problem_type, problem_goal, metadata FROM r ORDER BY ord "
    "ON CONFLICT (board_width, board_height, tree_sha256) DO NOTHING "
    "RETURNING problem_id, board_width, board_height, tree_sha256), "
    "upd AS (UPDATE {problems}.problem p SET rating = COALESCE(r.rating, p.rating), "
    "difficulty_group = COALESCE(r.difficulty_group, p.difficulty_group), rating_uncertain = r.rating_uncertain, "
    "solution_variations_count = r.solution_variations_count, "
    "problem_type = COALESCE(r.problem_type, p.problem_type), problem_goal = COALESCE(r.problem_goal, p.problem_goal), "
    "deleted_at = NULL, deletion_batch_id = NULL, updated_at = now() FROM r WHERE p.board_width = r.board_width "
    "AND p.board_height = r.board_height AND p.tree_sha256 = r.tree_sha256 "
    "RETURNING p.problem_id, p.board_width, p.board_height, p.tree_sha256) "
    "SELECT problem_id, board_width, board_height, tree_sha256, true FROM ins "
    "UNION ALL SELECT problem_id, board_width, board_height, tree_sha256, false FROM upd";

const char *const ORIGINS_AND_TEXTS =
    "WITH origin AS (INSERT INTO {problems}.problem_origin (problem_id, source_item_id, source_difficulty, metadata) "
    "SELECT o.problem_id, o.source_item_id, o.source_difficulty, o.metadata FROM jsonb_to_recordset(?::jsonb) AS o "
    "(ord integer, problem_id bigint, source_item_id bigint, source_difficulty text, metadata jsonb) ORDER BY o.ord "
    "ON CONFLICT (source_item_id) DO UPDATE SET problem_id = EXCLUDED.problem_id, "
    "source_difficulty = EXCLUDED.source_difficulty, metadata = EXCLUDED.metadata), "
    "item_text AS (INSERT INTO {problems}.problem_text_origin (problem_id, source_item_id, language_code, title, "
    "question, hint, explanation) SELECT x.problem_id, x.source_item_id, x.language_code, x.title, x.question, "
    "x.hint, x.explanation FROM jsonb_to_recordset(?::jsonb) AS x (ord integer, problem_id bigint, "
    "source_item_id bigint, language_code text, title text, question text, hint text, explanation text) "
    "ORDER BY x.ord ON CONFLICT (source_item_id, language_code) DO UPDATE SET "
    "problem_id = EXCLUDED.problem_id, title = EXCLUDED.title, question = EXCLUDED.question, "
    "hint = EXCLUDED.hint, explanation = EXCLUDED.explanation) "
    "INSERT INTO {problems}.problem_text AS t (problem_id, language_code, title, question, hint, explanation) "
    "SELECT x.problem_id, x.language_code, x.title, x.question, x.hint, x.explanation "
    "FROM jsonb_to_recordset(?::jsonb) AS x (ord integer, problem_id bigint, language_code text, title text, "
    "question text, hint text, explanation text) ORDER BY x.ord "
    "ON CONFLICT (problem_id, language_code) DO UPDATE SET "
    "title = COALESCE(t.title, EXCLUDED.title), question = COALESCE(t.question, EXCLUDED.question), "
    "hint = COALESCE(t.hint, EXCLUDED.hint), explanation = COALESCE(t.explanation, EXCLUDED.explanation)";

// The flag is all it changes of the rows: it returns each row's version before and after.
const char *const QUESTION_REVIEW =
    "WITH old AS (SELECT p.problem_id, " EKLO_PROBLEM_ROW_VERSION " AS version FROM {problems}.problem p "
    "WHERE p.problem_id = ANY (?::bigint[])) "
    "UPDATE {problems}.problem p SET metadata = CASE WHEN " EKLO_PROBLEM_HAS_QUESTION(
        "p.problem_id") " "
                        "THEN p.metadata - 'question_needs_review' "
                        "ELSE p.metadata || '{\"question_needs_review\": true}'::jsonb END "
                        "FROM old WHERE p.problem_id = ANY (?::bigint[]) AND old.problem_id = p.problem_id "
                        "RETURNING p.problem_id, old.version, " EKLO_PROBLEM_ROW_VERSION;

} // namespace

bool UnifiedProblemsRepository::texts_fit_one_statement(const QList<ProblemTextEntry> &texts) {
    std::set<QString> languages;
    for (const ProblemTextEntry &t : texts) {
        if (!languages.insert(t.language_code.toLower()).second) return false;
        for (const std::optional<QString> *field : {&t.title, &t.question, &t.hint, &t.explanation})
            if (*field && (*field)->isNull()) return false;
    }
    return true;
}

QString UnifiedProblemsRepository::position_key(const QVariantMap &values) {
    return position_key(values.value("board_width").toInt(), values.value("board_height").toInt(),
                        values.value("to_play").toString(), values.value("position_sha256").toString());
}

QString UnifiedProblemsRepository::position_key(int board_width, int board_height, const QString &to_play,
                                                const QString &position_hash) {
    return QStringLiteral("%1x%2:%3:%4").arg(board_width).arg(board_height).arg(to_play, position_hash);
}

std::optional<QString> UnifiedProblemsRepository::batch_key(const PreparedRecord &prepared,
                                                            const QList<ProblemTextEntry> &texts) {
    if (prepared.normalized.stone_count <= 0 || !prepared.source.attachments.isEmpty() ||
        !texts_fit_one_statement(texts))
        return std::nullopt;
    const NormalizedProblem &n = prepared.normalized;
    return QStringLiteral("%1x%2:%3:%4").arg(n.board_width).arg(n.board_height).arg(n.to_play, n.position_hash);
}

QList<ImportOutcome> UnifiedProblemsRepository::store_prepared_run(qint64 source_id, const QList<BatchedRecord> &run) {
    if (run.isEmpty()) return {};
    // 1. The staged items.
    QJsonArray items;
    for (qsizetype i = 0; i < run.size(); ++i) {
        const PreparedRecord &p = *run[i].prepared;
        const SourceRecord &r = p.source;
        items.append(QJsonObject{{"ord", int(i)},
                                 {"external_id", r.external_id},
                                 {"parent_external_id", json_or_null(r.parent_external_id)},
                                 {"source_url", json_or_null(r.source_url)},
                                 {"raw_sgf", r.raw_sgf},
                                 {"raw_payload", r.raw_payload},
                                 {"payload_sha256", p.payload_sha256}});
    }
    std::map<QString, std::pair<qint64, bool>> stored_items;
    for (const QVariantList &row : conn_->run(sql(QString::fromLatin1(ITEMS)), {source_id, compact(items)}).rows)
        stored_items[row.value(0).toString()] = {row.value(1).toLongLong(), row.value(2).toBool()};
    if (stored_items.size() != std::size_t(run.size()))
        throw core::RuntimeError(QStringLiteral("a batch of staged items came back incomplete"));
    QList<qint64> item_ids;
    for (const BatchedRecord &b : run) {
        const SourceRecord &r = b.prepared->source;
        const auto [item_id, new_item] = stored_items.at(r.external_id);
        item_ids << item_id;
        replace_item_locations(source_id, item_id, new_item, r);
    }

    // 2. The position locks, then which positions have problems to merge with.
    QJsonArray keys, positions;
    for (qsizetype i = 0; i < run.size(); ++i) {
        const QVariantMap &v = run[i].values;
        keys.append(position_key(v));
        positions.append(QJsonObject{{"ord", int(i)},
                                     {"w", v.value("board_width").toInt()},
                                     {"h", v.value("board_height").toInt()},
                                     {"pos", v.value("position_sha256").toString()},
                                     {"tp", v.value("to_play").toString()}});
    }
    // The locks in the records' order, then the positions read after them (see support_migration.sql).
    std::set<qsizetype> with_candidates;
    // A record of a position an earlier record of the run holds merges with what that one stored.
    std::set<QString> run_keys;
    std::set<qsizetype> repeated;
    for (qsizetype i = 0; i < run.size(); ++i)
        if (!run_keys.insert(position_key(run[i].values)).second) repeated.insert(i);
    with_candidates.insert(repeated.begin(), repeated.end());
    for (const QVariantList &row :
         conn_
             ->run(sql(QStringLiteral("SELECT ord FROM {problems}.lock_positions(?::jsonb, ?::jsonb) AS ord")),
                   {compact(keys), compact(positions)})
             .rows)
        with_candidates.insert(row.value(0).toLongLong());

    // 3. The problems: those with candidates one by one through the merge, the others together,
    // each insert in the records' order so that the ids are given in that order.
    QList<std::pair<qint64, bool>> problems(run.size(), {0, false});
    std::vector<std::optional<bool>> without_origin(std::size_t(run.size()));
    // A merge writes the question review flag as the record's texts, stored below, are to leave it.
    std::vector<MergeWrites> writes(std::size_t(run.size()));
    QList<qsizetype> pending;
    const auto insert_pending = [&] {
        if (pending.isEmpty()) return;
        QJsonArray rows;
        std::map<QString, qsizetype> by_tree;
        for (const qsizetype i : pending) {
            const QVariantMap &v = run[i].values;
            if (!by_tree.emplace(tree_key(v.value("board_width"), v.value("board_height"), v.value("tree_sha256")), i)
                     .second)
                throw core::RuntimeError(QStringLiteral("two records of a batch share one tree"));
            rows.append(with_normalized_fields(
                QJsonObject{{"ord", int(i)},
                            {"region_kind", v.value("region_kind").toString()},
                            {"board_width", v.value("board_width").toInt()},
                            {"board_height", v.value("board_height").toInt()},
                            {"to_play", v.value("to_play").toString()},
                            {"canonical_sgf", v.value("canonical_sgf").toString()},
                            {"position_sha256", v.value("position_sha256").toString()},
                            {"rating", json_or_null(v.value("rating"))},
                            {"rating_uncertain", v.value("rating_uncertain").toBool()},
                            {"difficulty_group", json_or_null(v.value("difficulty_group"))},
                            {"problem_type", json_or_null(v.value("problem_type"))},
                            {"problem_goal", json_or_null(v.value("problem_goal"))},
                            {"metadata", QJsonDocument::fromJson(v.value("metadata").toString().toUtf8()).object()}},
                v));
        }
        const auto stored = conn_->run(sql(QString::fromLatin1(PROBLEMS)), {compact(rows)}).rows;
        for (const QVariantList &row : stored) {
            const auto it = by_tree.find(tree_key(row.value(1), row.value(2), row.value(3)));
            if (it == by_tree.end()) throw core::RuntimeError(QStringLiteral("a batch stored an unknown tree"));
            problems[it->second] = {row.value(0).toLongLong(), row.value(4).toBool()};
            by_tree.erase(it);
        }
        if (!by_tree.empty()) throw core::RuntimeError(QStringLiteral("a batch of problems came back incomplete"));
        pending.clear();
    };
    // Records in a row that have candidates: their candidates locked in one statement, their first
    // merges stored in one, then each record that none of those stored on through its own next
    // candidates, or inserted when no candidate takes it.
    const auto merge_segment = [&](qsizetype from, qsizetype to) {
        QJsonArray wanted;
        for (qsizetype i = from; i < to; ++i) {
            const QVariantMap &v = run[i].values;
            wanted.append(QJsonObject{{"ord", int(i)},
                                      {"w", v.value("board_width").toInt()},
                                      {"h", v.value("board_height").toInt()},
                                      {"pos", v.value("position_sha256").toString()},
                                      {"tp", v.value("to_play").toString()}});
        }
        std::map<qsizetype, QList<QVariantList>> candidates;
        for (const QVariantList &row :
             conn_
                 ->run(sql(QString::fromLatin1(SEGMENT_CANDIDATES)),
                       {QString::fromUtf8(QJsonDocument(cached_tree_versions()).toJson(QJsonDocument::Compact)),
                        compact(wanted)})
                 .rows)
            candidates[qsizetype(row.value(0).toLongLong())].append(row.mid(1));
        std::vector<PendingMerge> merges(std::size_t(to - from));
        QJsonArray updates;
        for (qsizetype i = from; i < to; ++i) {
            PendingMerge &merge = merges[std::size_t(i - from)];
            MergeWrites &w = writes[std::size_t(i)];
            w.questioned_languages = questioned_languages(run[i].texts);
            const bool alone = candidates[i].size() == 1 && candidates[i].first().value(11).toBool();
            start_merges(merge, run[i].values, std::move(candidates[i]));
            if (!next_merge(merge, alone)) continue;
            const QVariantMap &m = merge.merged;
            updates.append(with_normalized_fields(
                QJsonObject{
                    {"problem_id", merge.candidate->value(0).toLongLong()},
                    {"canonical_sgf", merge.changed && !merge.defer_text ? QJsonValue(merge.text) : QJsonValue()},
                    {"board_width", m.value("board_width").toInt()},
                    {"board_height", m.value("board_height").toInt()},
                    {"languages", w.questioned_languages
                                      ? QJsonValue(QJsonArray::fromStringList(*w.questioned_languages))
                                      : QJsonValue()}},
                m));
        }
        std::map<qint64, QString> updated;
        if (!updates.isEmpty())
            for (const QVariantList &row :
                 conn_->run(sql(QString::fromLatin1(SEGMENT_MERGES)), {compact(updates)}).rows)
                updated[row.value(0).toLongLong()] = row.value(1).toString();
        for (qsizetype i = from; i < to; ++i) {
            PendingMerge &merge = merges[std::size_t(i - from)];
            MergeWrites &w = writes[std::size_t(i)];
            if (merge.candidate) {
                if (const auto it = updated.find(merge.candidate->value(0).toLongLong()); it != updated.end()) {
                    w.written = w.questioned_languages.has_value();
                    problems[i] = merge_stored(merge, it->second, &without_origin[std::size_t(i)]);
                    continue;
                }
            }
            if (const auto stored = store_merge(merge, &without_origin[std::size_t(i)], &w)) problems[i] = *stored;
            else problems[i] = insert_canonical_problem(run[i].values);
        }
    };
    for (qsizetype i = 0; i < run.size();) {
        if (!with_candidates.count(i)) {
            pending << i++;
            continue;
        }
        insert_pending();
        // A segment holds each position once: a repeated one starts the next, whose candidates are
        // read after the merges of this one are stored.
        std::set<QString> segment_keys{position_key(run[i].values)};
        qsizetype end = i + 1;
        while (end < run.size() && with_candidates.count(end) &&
               segment_keys.insert(position_key(run[end].values)).second)
            ++end;
        merge_segment(i, end);
        i = end;
    }
    insert_pending();
    // Records of distinct positions end in distinct problems; a record whose problem an earlier one
    // of its position took did not create it.
    std::map<qint64, QString> problem_keys;
    std::set<qsizetype> linked_before;
    for (qsizetype i = 0; i < run.size(); ++i) {
        const auto [it, first] = problem_keys.emplace(problems[i].first, position_key(run[i].values));
        if (first) continue;
        if (it->second != position_key(run[i].values))
            throw core::RuntimeError(QStringLiteral("two records of a batch met in one problem"));
        linked_before.insert(i);
    }

    // 4. Whether each record created its problem: one it inserted, or one without an origin yet.
    QList<ImportOutcome> outcomes;
    for (qsizetype i = 0; i < run.size(); ++i) {
        const auto [problem_id, inserted] = problems[i];
        const std::optional<bool> &without = without_origin[std::size_t(i)];
        const bool created = !linked_before.count(i) &&
                             (inserted || without.value_or(false) || (!without && has_no_origin(problem_id)));
        outcomes.append({problem_id, created, false});
    }

    // 5. The origins and the texts.
    QJsonArray origins, item_texts, problem_texts;
    for (qsizetype i = 0; i < run.size(); ++i) {
        const SourceRecord &r = run[i].prepared->source;
        const qint64 problem_id = problems[i].first;
        origins.append(QJsonObject{{"ord", int(i)},
                                   {"problem_id", problem_id},
                                   {"source_item_id", item_ids[i]},
                                   {"source_difficulty", json_or_null(r.difficulty)},
                                   {"metadata", r.raw_payload}});
        for (const ProblemTextEntry &t : run[i].texts) {
            QJsonObject text{{"ord", int(item_texts.size())},
                             {"problem_id", problem_id},
                             {"language_code", t.language_code.toLower()},
                             {"title", json_or_null(t.title)},
                             {"question", json_or_null(t.question)},
                             {"hint", json_or_null(t.hint)},
                             {"explanation", json_or_null(t.explanation)}};
            problem_texts.append(text);
            text.insert("source_item_id", item_ids[i]);
            item_texts.append(text);
        }
    }
    conn_->run(sql(QString::fromLatin1(ORIGINS_AND_TEXTS)),
               {compact(origins), compact(item_texts), compact(problem_texts)});
    // The problems of a run are locked by this transaction already: one statement.
    QList<qint64> review;
    for (qsizetype i = 0; i < run.size(); ++i) {
        // An inserted problem took its flag with its row, unless its texts left the question open.
        if (problems[i].second && stored_question(run[i].texts).has_value()) continue;
        if (writes[std::size_t(i)].written) continue;
        review.append(problems[i].first);
    }
    if (!review.isEmpty())
        follow_kept_trees(
            conn_->run(sql(QString::fromLatin1(QUESTION_REVIEW)), {id_array(review), id_array(review)}).rows);
    return outcomes;
}

} // namespace eklo::problems
