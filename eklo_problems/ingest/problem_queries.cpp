/*
 * Builds and runs the statements that read problems: a filtered and sorted page, the count that
 * goes with it, one full record, and two plain row sets for given ids. The filters become one
 * WHERE text and a list of values in step with it, shared by the count and the page so that both
 * see the same problems. Statement texts name their schemas as {problems} and {staging} and pass
 * through sql() before they run; caller values are bound to question marks. Reads end in a
 * rollback, on success and on failure, so a caller must not hold unsaved work in a transaction on
 * the same connection.
 */
#include "eklo_problems/ingest/unified_problems_repository.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_core/errors.h"
#include "eklo_problems/ingest/problem_list_page.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace eklo::problems {

namespace {

// The preferred text row of a problem comes first: the English one, else the smallest language code.
constexpr const char *PREFERRED_TEXT_ORDER = "t.language_code <> 'en', t.language_code";

// The preferred text row of problem p.
const QString &preferred_text() {
    // Built once, on the first call. The text is the tail of a subselect: the caller writes the
    // SELECT list over t, and the statement around it must provide the alias p.
    static const QString text =
        QStringLiteral("FROM {problems}.problem_text t WHERE t.problem_id = p.problem_id ORDER BY %1 LIMIT 1")
            .arg(QLatin1String(PREFERRED_TEXT_ORDER));
    return text;
}

// Also the tail of a subselect tied to p, with the aliases o, si and s open to its SELECT list. It
// ends inside the WHERE clause, so further conditions can follow with AND, as the search in
// filters() does.
constexpr const char *ORIGIN_SOURCES = "FROM {problems}.problem_origin o "
                                       "JOIN {staging}.source_item si ON si.source_item_id = o.source_item_id "
                                       "JOIN {problems}.source s ON s.source_id = si.source_id "
                                       "WHERE o.problem_id = p.problem_id";

// One order the problem list can take. The caller's sort name is only compared with `name`; the
// expression and joins come from the table below. Neither may hold a question mark, as that would
// shift the values bound after it.
struct SortKey {
    const char *name;
    const char *expression; // over alias p and the joins below
    const char *joins;
    bool nullable; // descending order then needs NULLS LAST
};

// A left join, so that problems without a type, or with a code the classifier lacks, stay in the
// result. The aliases tc and gc are used by the sort expressions and by the SELECT lists further
// down.
constexpr const char *TYPE_JOIN = " LEFT JOIN {problems}.problem_type_classifier tc ON tc.code = p.problem_type";
constexpr const char *GOAL_JOIN = " LEFT JOIN {problems}.problem_goal_classifier gc ON gc.code = p.problem_goal";

// The first entry is both the fallback for unknown names and the one order that needs no
// tie-breaker, so "id" must stay first. The board key sorts by width, then height: 19x13 gives
// 19013 and 13x19 gives 13019. A difficulty group without a rating counts as 9999, which puts it
// last in ascending order and makes the key never null. The group join takes one row per name,
// since several classifier rows with the same name would repeat a problem.
const SortKey SORT_KEYS[] = {
    {"id", "p.problem_id", "", false},
    {"region", "p.region_kind", "", false},
    {"board", "p.board_width * 1000 + p.board_height", "", false},
    {"turn", "p.to_play", "", false},
    {"type", "COALESCE(tc.name, p.problem_type)", TYPE_JOIN, true},
    {"goal", "COALESCE(gc.name, p.problem_goal)", GOAL_JOIN, true},
    {"group", "COALESCE(dg.min_rating, 9999)",
     " LEFT JOIN (SELECT name, min(min_rating) AS min_rating FROM {problems}.difficulty_classifier GROUP BY name) dg "
     "ON dg.name = p.difficulty_group",
     false},
    {"rating", "p.rating", "", true},
    {"uncertain", "p.rating_uncertain", "", true},
    {"rank", "p.rating", "", true},
    {"question", "(SELECT COALESCE(NULLIF(t.question, ''), t.title) %PREFERRED%)", "", true},
    {"stones", "p.stone_count", "", false},
    {"solutions", "p.solution_variations_count", "", false},
    // Kept per problem with its origins (support_migration.sql), so that an index serves the order.
    {"source", "sk.source_key", " JOIN {problems}.problem_source_key sk ON sk.problem_id = p.problem_id", true},
    {"normalized", "p.transform_name", "", false},
    {"status", "p.quality_status", "", true},
};

// Returns a reference into the table, not a copy: list_problems compares its address with the
// first entry. The match is exact, including case.
const SortKey &sort_key(const QString &name) {
    for (const SortKey &key : SORT_KEYS) {
        if (name == QLatin1String(key.name)) return key;
    }
    return SORT_KEYS[0];
}

// Puts the preferred text row into a sort expression. This happens before the page statement is
// put together, as %PREFERRED% is no numbered place that arg() would fill.
QString expand(const char *text) {
    return QString::fromLatin1(text).replace(QStringLiteral("%PREFERRED%"), preferred_text());
}

// json_agg over no rows gives NULL, which becomes an empty list here, so a problem without texts
// or tags has a list all the same. Text that is not a JSON array gives an empty list too.
QVariantList json_list(const QVariant &text) {
    if (text.isNull()) return {};
    return QJsonDocument::fromJson(text.toString().toUtf8()).array().toVariantList();
}

// NULL becomes a null variant that still has the type QJsonObject, so a caller can tell a column
// without a value from one holding an empty object.
QVariant json_object(const QVariant &text) {
    if (text.isNull()) return QVariant(QMetaType::fromType<QJsonObject>());
    return QVariant::fromValue(QJsonDocument::fromJson(text.toString().toUtf8()).object());
}

// Positive ids, first occurrence kept, as a PostgreSQL array literal.
QString id_array(const QList<qint64> &ids) {
    QSet<qint64> seen;
    QStringList parts;
    for (const qint64 id : ids) {
        if (id <= 0 || seen.contains(id)) continue;
        seen.insert(id);
        parts << QString::number(id);
    }
    // The ids 7, 3, 7, 0 give "{7,3}". With no id left the result is an empty string rather than
    // "{}", which callers test to skip the query.
    return parts.isEmpty() ? QString() : u'{' + parts.join(u',') + u'}';
}

} // namespace

// Runs one statement and gives each row as a map from column name to value. The rows carry no
// order beyond that of the statement, and two columns with the same name would leave only the
// later one.
QList<QVariantMap> UnifiedProblemsRepository::read_rows(const QString &statement, const QVariantList &params) {
    QList<QVariantMap> out;
    try {
        const book::StatementResult result = conn_->run(sql(statement), params);
        const QStringList &columns = *result.columns;
        out.reserve(result.rows.size());
        for (const QVariantList &row : result.rows) {
            QVariantMap map;
            for (qsizetype i = 0; i < columns.size(); ++i) map.insert(columns[i], row.value(i));
            out << map;
        }
        conn_->rollback();
    } catch (...) {
        // PostgreSQL refuses further statements in a failed transaction, so it is ended before the
        // error goes on to the caller.
        conn_->rollback();
        throw;
    }
    return out;
}

// Turns the filters that are set into conditions over alias p, joined by AND; an empty string or
// an empty optional adds none. The first condition leaves out deleted problems and is there in
// every case, so the text can follow WHERE without a test for emptiness.
UnifiedProblemsRepository::SqlCondition UnifiedProblemsRepository::filters(const ProblemFilters &f) const {
    QStringList where{QStringLiteral("p.deleted_at IS NULL")};
    QVariantList params;
    // Text and values are added together because they are matched by position: the values must
    // stand in the order of the question marks in the condition.
    const auto add = [&](const QString &condition, const QVariantList &values = {}) {
        where << condition;
        params += values;
    };
    if (!f.region.isEmpty()) add(QStringLiteral("p.region_kind = ?"), {f.region});
    if (!f.to_play.isEmpty()) add(QStringLiteral("p.to_play = ?"), {f.to_play});
    // EXISTS instead of a join, here and in the next two filters: a problem with three origins in
    // the same source would otherwise be counted and listed three times.
    if (f.source_id)
        add(QStringLiteral("EXISTS (SELECT 1 FROM {problems}.problem_origin o JOIN {staging}.source_item si "
                           "ON si.source_item_id = o.source_item_id WHERE o.problem_id = p.problem_id "
                           "AND si.source_id = ?)"),
            {*f.source_id});
    // Matches the collection and everything below it: with 8 under 5 and 9 under 8, asking for 5
    // finds problems located in 5, 8 or 9. UNION drops collections already found, so the recursion
    // ends even if the parent links form a circle.
    if (f.collection_id)
        add(QStringLiteral("EXISTS (SELECT 1 FROM {problems}.problem_origin o JOIN {staging}.source_item_location l "
                           "ON l.source_item_id = o.source_item_id WHERE o.problem_id = p.problem_id "
                           "AND l.collection_id IN (WITH RECURSIVE below (collection_id) AS ("
                           "SELECT collection_id FROM {problems}.collection WHERE collection_id = ? "
                           "UNION SELECT c.collection_id FROM {problems}.collection c "
                           "JOIN below ON c.parent_collection_id = below.collection_id) "
                           "SELECT collection_id FROM below))"),
            {*f.collection_id});
    // Only collections that carry the book id themselves count here; the ones below them are not
    // followed.
    if (f.library_book_id)
        add(QStringLiteral("EXISTS (SELECT 1 FROM {problems}.problem_origin o JOIN {staging}.source_item_location l "
                           "ON l.source_item_id = o.source_item_id JOIN {problems}.collection c "
                           "ON c.collection_id = l.collection_id WHERE o.problem_id = p.problem_id "
                           "AND c.library_book_id = ?)"),
            {*f.library_book_id});
    // UNCLASSIFIED is a filter value, not a code, so it is tested before the comparison with
    // codes. Any other type also takes in its direct child types, one level down, which is why the
    // value is bound twice.
    if (f.problem_type == UNCLASSIFIED) add(QStringLiteral("p.problem_type IS NULL"));
    else if (!f.problem_type.isEmpty())
        add(QStringLiteral("(p.problem_type = ? OR p.problem_type IN (SELECT code FROM "
                           "{problems}.problem_type_classifier WHERE parent_code = ?))"),
            {f.problem_type, f.problem_type});
    // Goals are matched by their exact code, without the step to child codes that types have.
    if (f.problem_goal == UNCLASSIFIED) add(QStringLiteral("p.problem_goal IS NULL"));
    else if (!f.problem_goal.isEmpty()) add(QStringLiteral("p.problem_goal = ?"), {f.problem_goal});
    if (!f.difficulty_group.isEmpty()) add(QStringLiteral("p.difficulty_group = ?"), {f.difficulty_group});
    // Both bounds are inclusive, so equal bounds ask for one rating. A problem without a rating
    // meets neither comparison and drops out as soon as one bound is set.
    if (f.rating_min) add(QStringLiteral("p.rating >= ?"), {*f.rating_min});
    if (f.rating_max) add(QStringLiteral("p.rating <= ?"), {*f.rating_max});
    // An optional holding false is a filter of its own and asks for ratings marked as certain.
    // Rows where the column is null match neither true nor false.
    if (f.rating_uncertain) add(QStringLiteral("p.rating_uncertain = ?"), {*f.rating_uncertain});
    if (!f.quality_status.isEmpty()) add(QStringLiteral("p.quality_status = ?"), {f.quality_status});
    if (f.board_width) add(QStringLiteral("p.board_width = ?"), {*f.board_width});
    if (f.board_height) add(QStringLiteral("p.board_height = ?"), {*f.board_height});
    if (f.stone_min) add(QStringLiteral("p.stone_count >= ?"), {*f.stone_min});
    if (f.stone_max) add(QStringLiteral("p.stone_count <= ?"), {*f.stone_max});
    // The outer test asks whether the filter is set, the inner one which way: false looks for
    // problems without any solution variation.
    if (f.has_solution)
        add(*f.has_solution ? QStringLiteral("p.solution_variations_count > 0")
                            : QStringLiteral("p.solution_variations_count = 0"));
    // The colour exchange and the transform are kept in two columns, but the filter holds both in
    // one text. "color+" is six characters long, so "color+abc" asks for exchanged colours with
    // the transform "abc", while plain "abc" asks for the same transform without the exchange.
    const QString normalization = f.normalization.trimmed();
    if (!normalization.isEmpty()) {
        const bool swapped = normalization.startsWith(u"color+");
        add(QStringLiteral("p.color_normalized = ? AND p.transform_name = ?"),
            {swapped, swapped ? normalization.mid(6) : normalization});
    }
    // One text searches the problem texts, the names and ids of its origins and, if it is a
    // number, the problem id. concat_ws skips nulls, so a missing hint does not turn the whole
    // joined text into NULL.
    const QString search = f.search_text.trimmed();
    if (!search.isEmpty()) {
        const QString pattern = u'%' + search + u'%';
        QStringList any;
        QVariantList values;
        bool digits = false;
        // toLongLong also accepts a sign and reports failure past 64 bits; the digit test that
        // follows rules out the signed forms. So "42" looks for problem 42 as well as for the
        // text, and "-42" for the text alone.
        const qint64 id = search.toLongLong(&digits);
        // An id too large for the column cannot match one, and must not reach the server as one.
        digits = digits && std::all_of(search.begin(), search.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        // The id condition comes first in the OR list, so its value must be first in `values` too.
        if (digits) {
            any << QStringLiteral("p.problem_id = ?");
            values << id;
        }
        any << QStringLiteral("EXISTS (SELECT 1 FROM {problems}.problem_text t WHERE t.problem_id = p.problem_id "
                              "AND concat_ws(' ', t.title, t.question, t.hint, t.explanation) ILIKE ?)")
            << QStringLiteral("EXISTS (SELECT 1 %1 AND concat_ws(' ', si.external_id, si.parent_external_id, "
                              "s.name, s.code) ILIKE ?)")
                   .arg(QLatin1String(ORIGIN_SOURCES));
        // Once for the problem's texts and once for its origins.
        values << pattern << pattern;
        // The brackets hold the alternatives together; without them AND would bind tighter than
        // OR, and a match in the origins would get past the other filters.
        add(u'(' + any.join(QStringLiteral(" OR ")) + u')', values);
    }
    return {where.join(QStringLiteral(" AND ")), params};
}

// Needs none of the sort joins, as they neither add nor remove problems. The result is the number
// of rows that list_problems pages through under the same filters.
int UnifiedProblemsRepository::count_problems(const ProblemFilters &filters) {
    const SqlCondition condition = this->filters(filters);
    const auto rows = read_rows(
        QStringLiteral("SELECT count(*) AS n FROM {problems}.problem p WHERE ") + condition.where, condition.params);
    return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("n")).toInt();
}

// Works in two steps: one statement picks the ids of the page in order, then three more read the
// rows, origins and locations of just those ids. An unknown sort name falls back to the id order.
QList<QVariantMap> UnifiedProblemsRepository::list_problems(const ProblemFilters &filters, int limit, int offset,
                                                            const QString &sort_by, bool descending) {
    const SqlCondition condition = this->filters(filters);
    const SortKey &key = sort_key(sort_by);
    const QString direction = descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    // Ascending order puts nulls last by itself; a NOT NULL key needs no NULLS clause, so an index
    // can serve the order.
    const QString nulls = descending && key.nullable ? QStringLiteral(" NULLS LAST") : QString();
    // Problems with equal keys would otherwise come in no fixed order, and one could show up on
    // two pages or on none. The larger id goes first in both directions. The id order itself has
    // no ties.
    const QString tie = &key == &SORT_KEYS[0] ? QString() : QStringLiteral(", p.problem_id DESC");
    // Only the ids are chosen over the filtered rows: skipped rows are read from the index of the
    // live problems alone where it serves the order.
    const QString page_statement = QStringLiteral("SELECT p.problem_id FROM {problems}.problem p%2 WHERE %3 "
                                                  "ORDER BY %1%4%5%6 LIMIT ? OFFSET ?")
                                       .arg(expand(key.expression), expand(key.joins), condition.where, direction,
                                            nulls, tie);
    // The filter values come first because WHERE stands before LIMIT and OFFSET in the statement.
    QVariantList params = condition.params;
    // PostgreSQL rejects a negative LIMIT or OFFSET. A limit of -1 thus gives an empty page, not
    // an unlimited one.
    params << std::max(0, limit) << std::max(0, offset);
    try {
        // The page and its details come from one snapshot, as from one statement.
        if (!conn_->in_transaction()) conn_->run(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
        // Keeps the order of the page, which the detail statements do not.
        QList<qint64> ids;
        for (const QVariantList &row : conn_->run_read_whole(sql(page_statement), params).rows)
            ids << row.value(0).toLongLong();
        // Stays empty when the offset lies past the last match; the detail statements are then not
        // run.
        QList<QVariantMap> page;
        if (!ids.isEmpty()) {
            // The same statements for every page, so the server keeps one plan for each.
            static const QString rows_statement =
                QStringLiteral(
                    "SELECT p.problem_id, p.region_kind, p.board_width, p.board_height, p.to_play, p.problem_type, "
                    "p.problem_goal, p.difficulty_group, p.rating, p.rating_uncertain, p.stone_count, "
                    "p.solution_variations_count, p.quality_status, p.color_normalized, p.transform_name, "
                    "COALESCE(tc.name, p.problem_type) AS problem_type_name, "
                    "COALESCE(gc.name, p.problem_goal) AS problem_goal_name, q.question "
                    "FROM {problems}.problem p%1%2 "
                    "LEFT JOIN (SELECT DISTINCT ON (t.problem_id) t.problem_id, "
                    "COALESCE(NULLIF(t.question, ''), t.title) AS question FROM {problems}.problem_text t "
                    "WHERE t.problem_id = ANY (?::bigint[]) ORDER BY t.problem_id, %3) q "
                    "ON q.problem_id = p.problem_id WHERE p.problem_id = ANY (?::bigint[])")
                    .arg(QLatin1String(TYPE_JOIN), QLatin1String(GOAL_JOIN), QLatin1String(PREFERRED_TEXT_ORDER));
            // Details in the order of their JSON objects: objects of equal size compare key by key
            // in stored key order (shorter keys first), "code", "kind", "name", "filename",
            // "book_title", "source_url", "external_id", ...; a JSON null before any string, a
            // payload value as a JSON value (wrapped in an array, where a missing key and a JSON
            // null are the same). Code and external id name one staged item, so the order ends there.
            static const QString origins_statement = QStringLiteral(
                "SELECT o.problem_id, s.code, s.name, s.source_kind, si.external_id, si.source_url, "
                "si.parent_external_id, si.raw_payload -> 'book_title' AS book_title, "
                "si.raw_payload -> 'relative_path' AS relative_path, si.raw_payload -> 'filename' AS filename, "
                "dense_rank() OVER (PARTITION BY o.problem_id ORDER BY s.name) AS name_rank "
                "FROM {problems}.problem_origin o "
                "JOIN {staging}.source_item si ON si.source_item_id = o.source_item_id "
                "JOIN {problems}.source s ON s.source_id = si.source_id WHERE o.problem_id = ANY (?::bigint[]) "
                "ORDER BY o.problem_id, s.code, s.source_kind, s.name, "
                "jsonb_build_array(si.raw_payload -> 'filename', si.raw_payload -> 'book_title'), "
                "si.source_url NULLS FIRST, si.external_id");
            // Distinct collection objects in the same JSON order: "kind", "page", "title",
            // "position", "match_status", "parent_title", "collection_id", "relative_path",
            // "library_book_id".
            static const QString locations_statement = QStringLiteral(
                "SELECT DISTINCT o.problem_id, c.collection_kind, l.page_number, c.title, l.position_number, "
                "c.catalog_match_status, pc.title AS parent_title, c.collection_id, "
                "jsonb_build_array(l.metadata -> 'relative_path') AS relative_path, c.library_book_id "
                "FROM {problems}.problem_origin o "
                "JOIN {staging}.source_item_location l ON l.source_item_id = o.source_item_id "
                "JOIN {problems}.collection c ON c.collection_id = l.collection_id "
                "LEFT JOIN {problems}.collection pc ON pc.collection_id = c.parent_collection_id "
                "WHERE o.problem_id = ANY (?::bigint[]) "
                "ORDER BY o.problem_id, c.collection_kind, l.page_number NULLS FIRST, c.title, "
                "l.position_number NULLS FIRST, c.catalog_match_status, parent_title NULLS FIRST, c.collection_id, "
                "relative_path, c.library_book_id NULLS FIRST");
            const QString id_list = id_array(ids);
            // Bound twice: the inner use keeps the choice of the preferred text to the problems of
            // this page, the outer one picks the rows. A problem without texts keeps its row, with
            // a null question.
            const book::StatementResult rows = conn_->run_read_whole(sql(rows_statement), {id_list, id_list});
            const book::StatementResult origins = conn_->run_read_whole(sql(origins_statement), {id_list});
            const book::StatementResult locations = conn_->run_read_whole(sql(locations_statement), {id_list});
            // The rows come back in no set order, so the ids go along to give the order of the
            // page.
            page = assemble_problem_page(ids, rows, origins, locations);
        }
        // Nothing was written, so a rollback is enough to end the snapshot.
        conn_->rollback();
        return page;
    } catch (...) {
        conn_->rollback();
        throw;
    }
}

// The column list of the problem table as "p.a, p.b", in table order, read from the catalogue once
// and then kept. get_problem clears it when a statement built on it fails. A failed lookup is not
// kept, so the next call asks again.
const QString &UnifiedProblemsRepository::problem_columns() {
    if (!problem_columns_.isEmpty()) return problem_columns_;
    try {
        // to_regclass gives NULL for a table that does not exist instead of raising an error, and
        // then no column matches. Positive attnum leaves out the system columns.
        const auto rows = conn_
                              ->run(QStringLiteral("SELECT string_agg('p.' || quote_ident(attname), ', ' ORDER BY "
                                                   "attnum) FROM pg_attribute WHERE attrelid = to_regclass(?) "
                                                   "AND attnum > 0 AND NOT attisdropped"),
                                    {book::qualified_table(schemas_.problems, QStringLiteral("problem"))})
                              .rows;
        conn_->rollback();
        // string_agg over no columns still returns one row, holding NULL; that becomes the empty
        // string which leads to the KeyError below.
        problem_columns_ = rows.isEmpty() ? QString() : rows.first().value(0).toString();
    } catch (...) {
        conn_->rollback();
        throw;
    }
    if (problem_columns_.isEmpty())
        throw core::KeyError(QStringLiteral("table %1.problem was not found").arg(schemas_.problems));
    return problem_columns_;
}

// Reads one problem with its origins, texts, text origins and tags in a single statement, each
// list gathered as JSON so that the problem stays one row. Unlike the list, it does not leave out
// deleted problems. An unknown id gives nullopt.
std::optional<ProblemRecord> UnifiedProblemsRepository::get_problem(qint64 problem_id) {
    const QString statement = QStringLiteral(
        "SELECT %2, "
        "(SELECT json_agg(json_build_object('source', s.name, 'external_id', si.external_id, "
        "'source_url', si.source_url, 'raw_sgf', si.raw_sgf, 'raw_payload', si.raw_payload) "
        "ORDER BY si.source_item_id) %1) AS origins, "
        "(SELECT json_agg(json_build_object('language_code', t.language_code, 'title', t.title, "
        "'question', t.question, 'hint', t.hint, 'explanation', t.explanation) ORDER BY t.language_code) "
        "FROM {problems}.problem_text t WHERE t.problem_id = p.problem_id) AS texts, "
        "(SELECT json_agg(json_build_object('language_code', x.language_code, 'title', x.title, "
        "'question', x.question, 'hint', x.hint, 'explanation', x.explanation, 'source', s.name, "
        "'external_id', si.external_id) ORDER BY x.language_code, s.name, si.external_id) "
        "FROM {problems}.problem_text_origin x "
        "JOIN {staging}.source_item si ON si.source_item_id = x.source_item_id "
        "JOIN {problems}.source s ON s.source_id = si.source_id WHERE x.problem_id = p.problem_id) AS text_origins, "
        "(SELECT json_agg(json_build_object('code', g.code, 'name', COALESCE(g.name ->> 'en', g.code)) "
        "ORDER BY g.sort_order, g.code) FROM {problems}.problem_tag pt "
        "JOIN {problems}.tag g ON g.tag_id = pt.tag_id WHERE pt.problem_id = p.problem_id) AS tags "
        "FROM {problems}.problem p WHERE p.problem_id = ?");
    book::StatementResult result;
    // The kept column list is read again once when the statement fails, in case another session
    // changed the table meanwhile.
    for (int attempt = 0;; ++attempt) {
        // Must be read before problem_columns() runs in the try block, since that call fills the
        // list and the question is whether it was there already.
        const bool kept = !problem_columns_.isEmpty();
        try {
            result = conn_->run_read_whole(sql(statement.arg(QLatin1String(ORIGIN_SOURCES), problem_columns())),
                                           {problem_id});
            conn_->rollback();
            break;
        } catch (...) {
            conn_->rollback();
            // Only a list kept from an earlier call can be out of date. If it was read in this
            // attempt, the failure has another cause, and a second try would just repeat it.
            if (!kept || attempt > 0) throw;
            problem_columns_.clear();
        }
    }
    if (result.rows.isEmpty()) return std::nullopt;
    const QStringList &columns = *result.columns;
    const QVariantList &row = result.rows.first();
    // These names must match the column names and the AS names of the statement; a JSON column
    // missing from both sets would reach the record without being parsed.
    static const QSet<QString> JSON_COLUMNS{QStringLiteral("metadata"), QStringLiteral("initial_markup")};
    static const QSet<QString> LISTS{QStringLiteral("origins"), QStringLiteral("texts"), QStringLiteral("text_origins"),
                                     QStringLiteral("tags")};
    // Fields follow the statement: the table's columns first, then the four lists.
    ProblemRecord::Fields fields;
    fields.reserve(columns.size());
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QString &name = columns[i];
        if (LISTS.contains(name)) fields.append({name, json_list(row.value(i))});
        else if (JSON_COLUMNS.contains(name)) fields.append({name, json_object(row.value(i))});
        else fields.append({name, row.value(i)});
    }
    return ProblemRecord(std::move(fields));
}

// The rows come in no set order and ids without a problem are simply absent, so callers must match
// them by problem_id. The title prefers the text's title and falls back to its question, the
// reverse of the question shown in the list.
QList<QVariantMap> UnifiedProblemsRepository::get_problem_sort_rows(const QList<qint64> &problem_ids) {
    const QString ids = id_array(problem_ids);
    // No usable id means no row could match, so the database is not asked.
    if (ids.isEmpty()) return {};
    return read_rows(
        QStringLiteral("SELECT p.problem_id, p.rating, p.difficulty_group, p.stone_count, "
                       "p.solution_variations_count, COALESCE(tc.name, p.problem_type) AS "
                       "problem_type_name, COALESCE(gc.name, p.problem_goal) AS problem_goal_name, "
                       "(SELECT COALESCE(NULLIF(t.title, ''), t.question) %1) AS title, "
                       "(SELECT string_agg(DISTINCT s.name, '; ' ORDER BY s.name) %2) AS sources "
                       "FROM {problems}.problem p%3%4 WHERE p.problem_id = ANY (?::bigint[])")
            .arg(preferred_text(), QLatin1String(ORIGIN_SOURCES), QLatin1String(TYPE_JOIN), QLatin1String(GOAL_JOIN)),
        {ids});
}

// Gives the canonical text together with its tree hash; order and unknown ids behave as in
// get_problem_sort_rows.
QList<QVariantMap> UnifiedProblemsRepository::get_problem_diagram_rows(const QList<qint64> &problem_ids) {
    const QString ids = id_array(problem_ids);
    if (ids.isEmpty()) return {};
    return read_rows(QStringLiteral("SELECT p.problem_id, p.canonical_sgf, p.tree_sha256 FROM {problems}.problem p "
                                    "WHERE p.problem_id = ANY (?::bigint[])"),
                     {ids});
}

} // namespace eklo::problems
