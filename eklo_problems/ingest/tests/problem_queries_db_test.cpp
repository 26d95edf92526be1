/*
 * Reads problems back from a PostgreSQL base through the repository and compares ids, rows and
 * orders with lists written by hand or with reference SQL. The fixture fills the tables before
 * each test and keeps the new ids in its members, so expected results are written in terms of p1
 * to p4 rather than fixed numbers. Filters and sorts go through a helper that cuts a page down to
 * its ids, while row contents are checked on the maps themselves. Two tests hold their own slower
 * statement as the reference, so a change of meaning in the repository's queries has to be made
 * there too. Several tests also check that a read leaves no transaction open on the shared
 * connection.
 */
#include "problem_rows_fixture.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

using namespace eklo::problems;
using eklo::problems::testing::ProblemRow;

namespace {

// Five problems, one of them trashed, with sources, collections and texts that the filters, sorts
// and row fields tell apart.
class ProblemQueries : public eklo::problems::testing::ProblemRowsTest {
protected:
    // Ids in the order of insertion, so p1 < p2 < p3 < p4 < trashed. The expected tie-breaks by
    // higher id rest on that order, so a problem inserted between these changes many expected
    // lists.
    qint64 p1 = 0, p2 = 0, p3 = 0, p4 = 0, trashed = 0;
    // Two sources and two collections, with both collections in site and child lying under root.
    // p1 is placed in child and p3 directly in root, which is how a filter on root shows that it
    // takes in the collections below it.
    qint64 site = 0, book = 0, root = 0, child = 0;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProblemRowsTest::SetUp());
        if (HasFatalFailure()) return;
        // A type whose code and name differ and which has a parent. The name Ladder sorts before
        // Life and Death while the code Shicho would sort after it, and the parent tesuji is what
        // lets a filter on that type find p2.
        exec("INSERT INTO {problems}.problem_type_classifier (code, name, parent_code, sort_order) "
             "VALUES ('Shicho', 'Ladder', 'tesuji', 31)");
        ProblemRow r1;
        r1.type = "life_and_death";
        r1.goal = "kill";
        r1.rating = 1000;
        r1.group = "Beginner";
        r1.uncertain = false;
        r1.status = "verified";
        r1.stones = 3;
        r1.solutions = 2;
        p1 = add_problem(r1);
        ProblemRow r2;
        r2.region = "side";
        r2.to_play = "W";
        r2.type = "Shicho";
        r2.rating = 2500;
        r2.group = "Upper Intermediate";
        // Together with the transform on the next line this is one half of a pair: r3 has the same
        // rotate_90 but keeps its colours. The normalization filter and the sort by it must tell
        // the two apart.
        r2.color_normalized = true;
        r2.transform = "rotate_90";
        r2.width = r2.height = 13;
        r2.stones = 10;
        p2 = add_problem(r2);
        ProblemRow r3;
        r3.type = "tesuji";
        r3.rating = 3000;
        r3.group = "Advanced";
        r3.transform = "rotate_90";
        r3.stones = 7;
        r3.solutions = 1;
        p3 = add_problem(r3);
        // p4 sets neither type nor rating. The rating then comes from the row's default, which has
        // to lie strictly between p1's 1000 and p2's 2500 for the range filter and the rating
        // orders below to hold.
        ProblemRow r4;
        r4.region = "full_board";
        r4.goal = "live";
        r4.stones = 20;
        r4.status = "unreviewed";
        p4 = add_problem(r4);
        // A copy of p1's row, later given an origin in the same source. A query that forgot to
        // leave out trashed problems would therefore return this one wherever it returns p1 by its
        // columns, and the expected lists would no longer match.
        ProblemRow gone = r1;
        trashed = add_problem(gone);
        exec("UPDATE {problems}.problem SET deleted_at = now() WHERE problem_id = ?", {trashed});

        site = add_source("site1", "Site One", "website");
        book = add_source("book2", "Book Two", "book");
        root = add_collection(site, "Root");
        child = add_collection(site, "Child", root, 77);
        // The returned id is that of the staged item, which locate needs below to put the item on
        // a page of a collection. p1's second item, x-2, gets no place, so p1 has two sources'
        // details but one collection.
        const qint64 a = add_origin(p1, site, "x-1", R"({"filename": "a.sgf", "other": 1})");
        add_origin(p1, site, "x-2");
        // The last argument is the parent's external id. Searching for "ch-1" must find p2 through
        // it, although the item's own external id is b-7.
        add_origin(p2, book, "b-7", R"({"book_title": "Graded"})", QStringLiteral("ch-1"));
        const qint64 c = add_origin(p3, site, "x-3");
        add_origin(trashed, site, "x-9");
        locate(a, child, 12);
        locate(c, root);
        // The English row has a title and an empty question, the Russian row has both. The
        // question shown for p1 must fall back to "Net" within the English row instead of going on
        // to the Russian question.
        add_text(p1, "en", "Net", "");
        add_text(p1, "ru", "Сеть", "Чёрные начинают");
        // The text holds p2's id as digits, so a search for that number has to return p4 by its
        // text as well as p2 by its id.
        add_text(p4, "ru", "Задача", QStringLiteral("Найдите id-%1").arg(p2));
        add_text(p3, "en", "Snapback", "Black captures");
    }

    // The limit of 500 is far above the number of rows here, so nothing is cut off. Ascending id
    // is this helper's default; the repository itself lists the highest id first when no sort is
    // given.
    QList<qint64> listed(const ProblemFilters &f, const QString &sort = "id", bool descending = false) {
        return ids_of(repo->list_problems(f, 500, 0, sort, descending));
    }
};

// Each case changes a fresh filter and gives the ids expected in ascending order. Listing and
// counting are held to the same expectation, so the two queries cannot drift apart in what they
// take in.
TEST_F(ProblemQueries, FiltersListAndCountTheSameLiveProblems) {
    using F = std::function<void(ProblemFilters &)>;
    const std::vector<std::pair<F, QList<qint64>>> cases = {
        {[](ProblemFilters &) {}, {p1, p2, p3, p4}},
        {[](ProblemFilters &f) { f.region = "side"; }, {p2}},
        {[](ProblemFilters &f) { f.to_play = "W"; }, {p2}},
        // Two origins in one source: listed and counted once.
        {[&](ProblemFilters &f) { f.source_id = site; }, {p1, p3}},
        {[&](ProblemFilters &f) { f.collection_id = root; }, {p1, p3}},
        {[&](ProblemFilters &f) { f.collection_id = child; }, {p1}},
        {[](ProblemFilters &f) { f.library_book_id = 77; }, {p1}},
        // A parent type finds its child types too.
        {[](ProblemFilters &f) { f.problem_type = "tesuji"; }, {p2, p3}},
        {[](ProblemFilters &f) { f.problem_type = "Shicho"; }, {p2}},
        {[](ProblemFilters &f) { f.problem_type = UNCLASSIFIED; }, {p4}},
        {[](ProblemFilters &f) { f.problem_goal = UNCLASSIFIED; }, {p2, p3}},
        {[](ProblemFilters &f) { f.problem_goal = "live"; }, {p4}},
        {[](ProblemFilters &f) { f.difficulty_group = "Advanced"; }, {p3}},
        {[](ProblemFilters &f) {
             // Both bounds belong to the range: p1 has exactly 1000 and p2 exactly 2500, and both
             // are found, while p3 with 3000 is not.
             f.rating_min = 1000;
             f.rating_max = 2500;
         },
         {p1, p2, p4}},
        {[](ProblemFilters &f) { f.rating_uncertain = false; }, {p1}},
        {[](ProblemFilters &f) { f.quality_status = "verified"; }, {p1}},
        {[](ProblemFilters &f) { f.board_width = 13; }, {p2}},
        {[](ProblemFilters &f) { f.board_height = 19; }, {p1, p3, p4}},
        {[](ProblemFilters &f) {
             // Inclusive at both ends again: 3 stones (p1), 7 (p3) and 10 (p2) pass, and p4's 20
             // do not.
             f.stone_min = 3;
             f.stone_max = 10;
         },
         {p1, p2, p3}},
        {[](ProblemFilters &f) { f.has_solution = true; }, {p1, p3}},
        {[](ProblemFilters &f) { f.has_solution = false; }, {p2, p4}},
        // "color+" only finds colour-swapped problems with that transform, the bare name only kept colours.
        {[](ProblemFilters &f) { f.normalization = " color+rotate_90 "; }, {p2}},
        {[](ProblemFilters &f) { f.normalization = "rotate_90"; }, {p3}},
        {[](ProblemFilters &f) { f.search_text = "  SNAPBACK "; }, {p3}},
        {[](ProblemFilters &f) { f.search_text = "чёрные"; }, {p1}},
        {[](ProblemFilters &f) { f.search_text = "graded"; }, {}}, // payloads are not searched
        {[](ProblemFilters &f) { f.search_text = "ch-1"; }, {p2}},
        {[](ProblemFilters &f) { f.search_text = "site one"; }, {p1, p3}},
        {[](ProblemFilters &f) { f.search_text = "x-_"; }, {p1, p3}}, // "_" keeps its pattern meaning
        {[](ProblemFilters &f) { f.search_text = "99999999999999999999999"; }, {}},
        {[](ProblemFilters &f) {
             // Separate filters must all hold at once: p1 lies in the corner and has the title
             // "Net", found regardless of case.
             f.region = "corner";
             f.search_text = "net";
         },
         {p1}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        ProblemFilters f;
        cases[i].first(f);
        EXPECT_EQ(listed(f), cases[i].second) << "case " << i;
        // The count matters most where joins multiply rows. p1 has two items in site and p3 has
        // one, so counting joined rows for that source would give 3 instead of 2.
        EXPECT_EQ(repo->count_problems(f), cases[i].second.size()) << "case " << i;
    }
    // A search by digits finds that id and every problem whose texts hold the digits.
    ProblemFilters by_id;
    // The result is checked for containing p2 and p4, not for equality, because short digits can
    // turn up in other searched fields. If p2 were 2, for instance, p1 would match too through its
    // external id x-2.
    by_id.search_text = QString::number(p2);
    const QList<qint64> found = listed(by_id);
    EXPECT_TRUE(found.contains(p2));
    EXPECT_TRUE(found.contains(p4));
}

// Named values may arrive as text or as numbers. A null or an empty string leaves the filter
// unset, and text that is not an integer raises an error naming the key and the value.
TEST_F(ProblemQueries, FiltersFromNamedValuesRefuseWhatIsNoInteger) {
    const ProblemFilters f = ProblemFilters::from_map({{"rating_min", "1500"},
                                                       {"board_width", 13},
                                                       {"rating_uncertain", "true"},
                                                       {"source_id", QVariant()},
                                                       {"stone_max", ""},
                                                       {"region", "side"}});
    EXPECT_EQ(f.rating_min, 1500);
    EXPECT_EQ(f.board_width, 13);
    EXPECT_EQ(f.rating_uncertain, true);
    EXPECT_FALSE(f.source_id.has_value());
    EXPECT_FALSE(f.stone_max.has_value());
    // p2 alone passes all the conditions: its rating 2500 is at least 1500, its board is 13 wide,
    // it lies on the side and its rating is uncertain.
    EXPECT_EQ(listed(f), QList<qint64>{p2});
    for (const char *bad : {"rating_min", "collection_id", "stone_min"}) {
        try {
            ProblemFilters::from_map({{bad, "12a"}});
            // Reached when from_map did not throw. The failure is recorded without leaving the
            // test, so the remaining keys are still tried.
            ADD_FAILURE() << bad;
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("%1 must be an integer: '12a'").arg(bad));
        }
    }
}

TEST_F(ProblemQueries, SortKeysPutNullsLastAndBreakTiesByHigherId) {
    // Must come before the listings: it leaves p3 with a group name that no classifier row
    // explains, which the "group" case below needs. The fixture is filled anew for each test, so
    // the others still have the row.
    exec("DELETE FROM {problems}.difficulty_classifier WHERE name = 'Advanced'");
    // Missing values are what the pairs of directions show. For "status", p1 is verified and p4
    // unreviewed; they change places between the two directions, while p3 and p2 stay at the end
    // in both. Among those two the higher id comes first each time, because the tie-break does not
    // turn round with the key.
    const std::vector<std::tuple<const char *, bool, QList<qint64>>> cases = {
        {"id", true, {p4, p3, p2, p1}},
        {"unknown key", true, {p4, p3, p2, p1}},
        {"id", false, {p1, p2, p3, p4}},
        {"rating", true, {p3, p2, p4, p1}},
        {"rank", true, {p3, p2, p4, p1}},
        {"rating", false, {p1, p4, p2, p3}},
        // Ties on the key go to the higher id in both directions.
        {"region", false, {p3, p1, p4, p2}},
        {"region", true, {p2, p4, p3, p1}},
        {"board", false, {p2, p4, p3, p1}},
        {"turn", true, {p2, p4, p3, p1}},
        // Type names: Ladder (Shicho), Life and Death, Tesuji; none last.
        {"type", false, {p2, p1, p3, p4}},
        {"type", true, {p3, p1, p2, p4}},
        {"goal", false, {p1, p4, p3, p2}},
        // A group without a classifier row sorts as 9999: last in ascending order.
        {"group", false, {p1, p4, p2, p3}},
        {"stones", true, {p4, p2, p3, p1}},
        {"solutions", true, {p1, p3, p4, p2}},
        {"normalized", false, {p4, p1, p3, p2}},
        {"status", false, {p4, p1, p3, p2}},
        {"status", true, {p1, p4, p3, p2}},
        // Book sources sort by name, others by external id; no origin last.
        {"source", false, {p2, p1, p3, p4}},
        {"question", false, {p3, p1, p4, p2}},
        {"uncertain", false, {p1, p4, p3, p2}},
    };
    for (const auto &[key, descending, expected] : cases)
        EXPECT_EQ(listed({}, key, descending), expected) << key << (descending ? " desc" : " asc");
}

// An offset equal to the number of live rows gives an empty page rather than an error. The last
// check shows that the cut is made after sorting: by ascending rating the order is p1, p4, p2, p3,
// so skipping one row and taking one gives p4.
TEST_F(ProblemQueries, PagesAreCutByTheDatabase) {
    EXPECT_EQ(ids_of(repo->list_problems({}, 2, 0)), (QList<qint64>{p4, p3}));
    EXPECT_EQ(ids_of(repo->list_problems({}, 2, 2)), (QList<qint64>{p2, p1}));
    EXPECT_EQ(ids_of(repo->list_problems({}, 2, 4)), QList<qint64>{});
    EXPECT_EQ(ids_of(repo->list_problems({}, 1, 1, "rating", false)), QList<qint64>{p4});
}

TEST_F(ProblemQueries, ListRowsCarryNamesQuestionSourcesAndCollections) {
    const QList<QVariantMap> page = repo->list_problems({}, 500, 0, "id", false);
    ASSERT_EQ(page.size(), 4);
    const QVariantMap &r1 = page[0];
    EXPECT_EQ(r1.value("problem_type_name").toString(), "Life and Death");
    EXPECT_EQ(r1.value("problem_goal_name").toString(), "Kill");
    // The English row is preferred even though only the Russian one has a question.
    EXPECT_EQ(r1.value("question").toString(), "Net");
    // The source's name appears once although p1 has two items in it; the details that follow keep
    // one entry for each item.
    EXPECT_EQ(r1.value("sources").toString(), "Site One");
    const QVariantList details = r1.value("source_details").toList();
    ASSERT_EQ(details.size(), 2);
    QStringList ids;
    for (const QVariant &d : details) ids << d.toMap().value("external_id").toString();
    // Sorted here because this test makes no claim about the order of the details. The comparison
    // with the per-row aggregates does check that order.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"x-1", "x-2"}));
    for (const QVariant &d : details) {
        const QVariantMap m = d.toMap();
        // A QVariantMap gives its keys in alphabetical order, hence the order of this list. The
        // payload of x-1 also holds "other", which must not come through: three named payload
        // fields are passed on, and they are present as keys even when the item has no such value.
        EXPECT_EQ(m.keys(), (QStringList{"book_title", "code", "external_id", "filename", "kind", "name",
                                         "parent_external_id", "relative_path", "source_url"}));
        EXPECT_EQ(m.value("kind").toString(), "website");
        if (m.value("external_id") == "x-1") {
            EXPECT_EQ(m.value("filename").toString(), "a.sgf");
        }
    }
    const QVariantList collections = r1.value("collections").toList();
    ASSERT_EQ(collections.size(), 1);
    const QVariantMap c = collections[0].toMap();
    EXPECT_EQ(c.value("title").toString(), "Child");
    EXPECT_EQ(c.value("parent_title").toString(), "Root");
    EXPECT_EQ(c.value("library_book_id").toInt(), 77);
    EXPECT_EQ(c.value("match_status").toString(), "unmatched");
    EXPECT_EQ(c.value("page").toInt(), 12);
    EXPECT_TRUE(c.value("position").isNull());

    const QVariantMap &r2 = page[1];
    EXPECT_EQ(r2.value("problem_type_name").toString(), "Ladder");
    EXPECT_TRUE(r2.value("problem_goal_name").isNull());
    EXPECT_TRUE(r2.value("question").isNull());
    EXPECT_EQ(r2.value("source_details").toList().first().toMap().value("book_title").toString(), "Graded");
    EXPECT_EQ(r2.value("color_normalized").toBool(), true);
    const QVariantMap &r4 = page[3];
    // p4 has no English text, so the question comes from the Russian row.
    EXPECT_EQ(r4.value("question").toString(), QStringLiteral("Найдите id-%1").arg(p2));
    // Without origins the joined names are null, but the details and collections are empty lists,
    // so callers can loop over them without a check for null.
    EXPECT_TRUE(r4.value("sources").isNull());
    EXPECT_EQ(r4.value("source_details").toList(), QVariantList{});
    EXPECT_EQ(r4.value("collections").toList(), QVariantList{});
}

// Every value with its type, lists and maps opened, so a value read back as another type differs.
QString described(const QVariant &value) {
    // Containers are opened by recursion and scalars end as type:value, so a page number read as a
    // 64-bit integer gives "qlonglong:4" and one read as a double "double:4". Map keys come in
    // sorted order, so equal maps give equal text however they were filled.
    if (value.typeId() == QMetaType::QVariantMap) {
        QStringList parts;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) parts << it.key() + u'=' + described(it.value());
        return u'{' + parts.join(u", ") + u'}';
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant &item : value.toList()) parts << described(item);
        return u'[' + parts.join(u", ") + u']';
    }
    return QString::fromLatin1(value.typeName()) + u':' + value.toString();
}

// The page as one statement with an aggregate per row gives it: the reference the narrow reads
// must match row for row, in order, with the same details and collections in the same order.
TEST_F(ProblemQueries, PagesMatchThePerRowAggregates) {
    // Codes and names run in opposite orders. The joined names sort by name, so Alpha comes first,
    // but distinct jsonb objects of the same keys are compared from the key "code" on, which puts
    // Zeta's a-code first. Sorting the details by name would therefore show up as a difference.
    const qint64 alpha = add_source("z-code", "Alpha", "book");
    const qint64 zeta = add_source("a-code", "Zeta", "website");
    // Items of one source that differ only in payload values of several JSON types.
    const char *payloads[] = {R"({"filename": "b.sgf"})",
                              R"({"filename": []})",
                              R"({"filename": null})",
                              R"({"book_title": 3, "relative_path": {"dir": "x"}})",
                              "{}",
                              R"({"filename": "a.sgf", "book_title": "Zwei"})"};
    QList<qint64> items;
    // External ids fall from z-5 to z-0 as the item ids rise, so rows returned in insertion order
    // cannot pass for rows in sorted order. These are items[0] to items[5]; a-1 and a-2 follow as
    // items[6] and items[7].
    for (int i = 0; i < 6; ++i) items << add_origin(p3, zeta, QStringLiteral("z-%1").arg(5 - i), payloads[i]);
    items << add_origin(p3, alpha, "a-1", "{}", QStringLiteral("vol-2")) << add_origin(p2, alpha, "a-2");
    // Two origins in one place give one collection; a JSON null and a missing path are the same.
    const qint64 shelf = add_collection(alpha, "Shelf", root);
    locate(items[0], shelf, 4);
    locate(items[1], shelf, 4);
    // The third place repeats collection and page of the two above and should merge with them. The
    // item on page 9 has a path of its own, and the last one goes to another collection without a
    // page, so both stay separate entries.
    exec("INSERT INTO {staging}.source_item_location (source_item_id, collection_id, location_key, page_number, "
         "metadata) VALUES (?, ?, 'b', 4, '{\"relative_path\": null}'), (?, ?, 'c', 9, "
         "'{\"relative_path\": \"d/e.sgf\"}'), (?, ?, 'd', NULL, '{}')",
         {items[2], shelf, items[3], shelf, items[6], child});
    // Ties in the sort keys, and more trashed rows between the live ones.
    ProblemRow tied;
    // The same rating as p2, which makes a group of three equal keys: t2, t1 and p2 must follow
    // each other in that order in both directions.
    tied.rating = 2500;
    const qint64 t1 = add_problem(tied), t2 = add_problem(tied);
    add_origin(t1, zeta, "t-1", R"({"filename": "t.sgf"})");
    add_text(t2, "uk", "Задача", "");
    for (const qint64 gone : {add_problem(tied), add_problem()})
        exec("UPDATE {problems}.problem SET deleted_at = now() WHERE problem_id = ?", {gone});

    // The name goes to list_problems, the expression and joins build the same order in the
    // reference statement. nullable is needed for descending order, where PostgreSQL puts nulls
    // first unless told otherwise; ascending order already has them last.
    struct Key {
        const char *name, *expression, *joins;
        bool nullable;
    };
    const Key keys[] = {
        {"id", "p.problem_id", "", false},
        {"rating", "p.rating", "", true},
        {"type", "COALESCE(tc.name, p.problem_type)",
         " LEFT JOIN {problems}.problem_type_classifier tc ON tc.code = p.problem_type", true},
        {"question",
         "(SELECT COALESCE(NULLIF(t.question, ''), t.title) FROM {problems}.problem_text t WHERE t.problem_id = "
         "p.problem_id ORDER BY t.language_code <> 'en', t.language_code LIMIT 1)",
         "", true},
        {"source", "sk.source_key",
         " LEFT JOIN (SELECT o.problem_id, min(CASE WHEN s.source_kind = 'book' THEN s.name ELSE "
         "COALESCE(si.external_id, s.name) END) AS source_key FROM {problems}.problem_origin o JOIN "
         "{staging}.source_item si ON si.source_item_id = o.source_item_id JOIN {problems}.source s ON s.source_id "
         "= si.source_id GROUP BY o.problem_id) sk ON sk.problem_id = p.problem_id",
         true},
    };
    const auto reference = [&](const Key &key, bool descending, int limit, int offset) {
        const QString order = QStringLiteral("%1%2%3, p.problem_id DESC")
                                  .arg(QLatin1String(key.expression), descending ? " DESC" : " ASC",
                                       descending && key.nullable ? " NULLS LAST" : "");
        const QString statement =
            QStringLiteral(
                "SELECT p.problem_id, p.region_kind, p.board_width, p.board_height, p.to_play, p.problem_type, "
                "p.problem_goal, p.difficulty_group, p.rating, p.rating_uncertain, p.stone_count, "
                "p.solution_variations_count, p.quality_status, p.color_normalized, p.transform_name, "
                "COALESCE(tc2.name, p.problem_type) AS problem_type_name, "
                "COALESCE(gc2.name, p.problem_goal) AS problem_goal_name, "
                "(SELECT COALESCE(NULLIF(t.question, ''), t.title) FROM {problems}.problem_text t "
                "WHERE t.problem_id = p.problem_id ORDER BY t.language_code <> 'en', t.language_code LIMIT 1) "
                "AS question, "
                "(SELECT string_agg(DISTINCT s.name, '; ' ORDER BY s.name) FROM {problems}.problem_origin o "
                "JOIN {staging}.source_item si ON si.source_item_id = o.source_item_id "
                "JOIN {problems}.source s ON s.source_id = si.source_id WHERE o.problem_id = p.problem_id) AS sources, "
                "(SELECT jsonb_agg(DISTINCT jsonb_build_object('code', s.code, 'name', s.name, 'kind', "
                "s.source_kind, 'external_id', si.external_id, 'source_url', si.source_url, 'parent_external_id', "
                "si.parent_external_id, 'book_title', si.raw_payload -> 'book_title', 'relative_path', "
                "si.raw_payload -> 'relative_path', 'filename', si.raw_payload -> 'filename'))::text "
                "FROM {problems}.problem_origin o JOIN {staging}.source_item si "
                "ON si.source_item_id = o.source_item_id JOIN {problems}.source s ON s.source_id = si.source_id "
                "WHERE o.problem_id = p.problem_id) AS source_details, "
                "(SELECT jsonb_agg(DISTINCT jsonb_build_object('collection_id', c.collection_id, 'kind', "
                "c.collection_kind, 'title', c.title, 'parent_title', pc.title, 'library_book_id', "
                "c.library_book_id, 'match_status', c.catalog_match_status, 'page', l.page_number, 'position', "
                "l.position_number, 'relative_path', l.metadata -> 'relative_path'))::text "
                "FROM {problems}.problem_origin o JOIN {staging}.source_item_location l "
                "ON l.source_item_id = o.source_item_id JOIN {problems}.collection c "
                "ON c.collection_id = l.collection_id LEFT JOIN {problems}.collection pc "
                "ON pc.collection_id = c.parent_collection_id WHERE o.problem_id = p.problem_id) AS collections "
                "FROM {problems}.problem p%1 "
                "LEFT JOIN {problems}.problem_type_classifier tc2 ON tc2.code = p.problem_type "
                "LEFT JOIN {problems}.problem_goal_classifier gc2 ON gc2.code = p.problem_goal "
                "WHERE p.deleted_at IS NULL ORDER BY %2 LIMIT ? OFFSET ?")
                .arg(QLatin1String(key.joins), order);
        // The joins and the order still contain schema placeholders when they are put into the
        // statement, so repo->sql has to run on the finished text, after arg. Limit and offset are
        // bound as parameters.
        const auto result = repo->conn().run(repo->sql(statement), {limit, offset});
        // Ends any transaction this direct read holds, so that the check after the loops speaks
        // for list_problems.
        repo->conn().rollback();
        QStringList out;
        for (const QVariantList &row : result.rows) {
            QVariantMap map;
            for (qsizetype i = 0; i < result.columns->size(); ++i) map.insert(result.columns->at(i), row.value(i));
            for (const char *json : {"source_details", "collections"}) {
                const QVariant text = map.value(json);
                // The statement returns the two aggregates as JSON text. They are parsed into
                // variant lists so that their inner values can be compared by type as well, and a
                // null aggregate, from a problem without origins, becomes the empty list that list
                // rows carry.
                map.insert(json, text.isNull()
                                     ? QVariantList{}
                                     : QJsonDocument::fromJson(text.toString().toUtf8()).array().toVariantList());
            }
            out << described(map);
        }
        return out;
    };
    for (const Key &key : keys) {
        for (const bool descending : {true, false}) {
            // Six problems are live at this point: the four of the fixture and the two tied ones.
            // The windows are therefore the whole list, the third to fifth rows, and a page that
            // starts just past the end and must be empty.
            for (const auto &[limit, offset] : {std::pair{500, 0}, std::pair{3, 2}, std::pair{2, 6}}) {
                QStringList page;
                for (const QVariantMap &row : repo->list_problems({}, limit, offset, key.name, descending))
                    page << described(row);
                EXPECT_EQ(page, reference(key, descending, limit, offset))
                    << key.name << (descending ? " desc " : " asc ") << limit << '@' << offset;
            }
        }
    }
    EXPECT_FALSE(repo->conn().in_transaction());
    // The base holds what the comparison is meant to see: three places of one collection page merged.
    const QList<QVariantMap> page = repo->list_problems({}, 500, 0, "id", false);
    const auto row = std::find_if(page.begin(), page.end(),
                                  [&](const QVariantMap &r) { return r.value("problem_id").toLongLong() == p3; });
    ASSERT_NE(row, page.end());
    EXPECT_EQ(row->value("sources").toString(), "Alpha; Site One; Zeta");
    // Eight details: x-3 from the set-up, the six z items and a-1. The four collections are Root,
    // Shelf on page 4, Shelf on page 9 and Child.
    EXPECT_EQ(row->value("source_details").toList().size(), 8);
    EXPECT_EQ(row->value("collections").toList().size(), 4);
}

TEST_F(ProblemQueries, FullRecordKeepsTableOrderAndReadsTrashedProblems) {
    exec("INSERT INTO {problems}.problem_text_origin (problem_id, source_item_id, language_code, title) "
         "SELECT ?, source_item_id, 'en', 'From site' FROM {staging}.source_item WHERE external_id = 'x-2'",
         {p1});
    // Added in the order seki, ko and expected back as ko, seki, so the tags are not simply
    // returned as they were inserted.
    tag(p1, "seki");
    tag(p1, "ko");
    const std::optional<ProblemRecord> record = repo->get_problem(p1);
    ASSERT_TRUE(record.has_value());
    // The expected names are read from the catalogue in column order, so a new column in the table
    // needs no change here. The four lists come after the columns. This compares order as well as
    // names, which a record that sorted its keys would fail.
    QStringList expected = rows("SELECT column_name FROM information_schema.columns WHERE table_schema = ? "
                                "AND table_name = 'problem' ORDER BY ordinal_position",
                                {schemas.problems});
    expected << "origins"
             << "texts"
             << "text_origins"
             << "tags";
    EXPECT_EQ(record->keys(), expected);
    EXPECT_EQ(record->value("canonical_sgf").toString(), "(;SZ[19]AB[aa])");
    EXPECT_EQ(record->value("metadata").toJsonObject(), QJsonObject{});
    EXPECT_TRUE(record->value("deleted_at").isNull());
    const QVariantList origins = record->value("origins").toList();
    ASSERT_EQ(origins.size(), 2);
    EXPECT_EQ(origins[0].toMap().value("source").toString(), "Site One");
    EXPECT_EQ(origins[0].toMap().value("raw_sgf").toString(), "(;)");
    EXPECT_EQ(origins[0].toMap().value("raw_payload").toMap().value("filename").toString(), "a.sgf");
    const QVariantList texts = record->value("texts").toList();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0].toMap().value("language_code").toString(), "en");
    EXPECT_EQ(texts[1].toMap().value("question").toString(), "Чёрные начинают");
    EXPECT_TRUE(texts[0].toMap().value("hint").isNull());
    const QVariantList text_origins = record->value("text_origins").toList();
    ASSERT_EQ(text_origins.size(), 1);
    EXPECT_EQ(text_origins[0].toMap().value("external_id").toString(), "x-2");
    EXPECT_EQ(text_origins[0].toMap().value("source").toString(), "Site One");
    const QVariantList tags = record->value("tags").toList();
    ASSERT_EQ(tags.size(), 2);
    EXPECT_EQ(tags[0].toMap().value("code").toString(), "ko");
    EXPECT_EQ(tags[1].toMap().value("name").toString(), "Seki");

    // Unlike the lists, a read by id returns a trashed problem too, with deleted_at telling that
    // it is in the trash.
    const std::optional<ProblemRecord> gone = repo->get_problem(trashed);
    ASSERT_TRUE(gone.has_value());
    EXPECT_FALSE(gone->value("deleted_at").isNull());
    const std::optional<ProblemRecord> bare = repo->get_problem(p4);
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->value("origins").toList(), QVariantList{});
    EXPECT_EQ(bare->value("tags").toList(), QVariantList{});
    EXPECT_FALSE(repo->get_problem(p4 + 1000).has_value());
    EXPECT_FALSE(repo->conn().in_transaction());
}

TEST_F(ProblemQueries, FullRecordFollowsColumnsChangedByAnotherSession) {
    // The change is made and committed on a second connection. ALTER TABLE needs an exclusive lock
    // on the table, so it would wait for a transaction the repository had left open after reading
    // it; the second call below thus depends on get_problem having ended its own.
    const auto alter = [&](const QString &change) {
        auto other = pg.connect();
        other->run(QStringLiteral("ALTER TABLE %1.problem %2").arg(schemas.problems, change));
        other->commit();
        other->close();
    };
    const auto columns = [&] {
        return rows("SELECT column_name FROM information_schema.columns WHERE table_schema = ? "
                    "AND table_name = 'problem' ORDER BY ordinal_position",
                    {schemas.problems}) +
               QStringList{"origins", "texts", "text_origins", "tags"};
    };
    alter("ADD COLUMN scratch_note TEXT");
    // This read in between meets the table with the extra column. The next one must then follow
    // the column's removal, rather than rely on names or positions learnt here.
    std::optional<ProblemRecord> record = repo->get_problem(p1);
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(record->contains("scratch_note"));
    alter("DROP COLUMN scratch_note");
    record = repo->get_problem(p1);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->keys(), columns());
    // Checks that values still stand under their own names after the columns changed, not just
    // that the list of names is right.
    EXPECT_EQ(record->value("canonical_sgf").toString(), "(;SZ[19]AB[aa])");
    EXPECT_FALSE(repo->conn().in_transaction());
}

TEST_F(ProblemQueries, BatchReadsDropRepeatsAndUnknownIds) {
    EXPECT_TRUE(repo->get_problem_sort_rows({}).isEmpty());
    EXPECT_TRUE(repo->get_problem_diagram_rows({0, -3}).isEmpty());
    // Of these six ids three give rows: the repeated p3 comes once, 0 and the unknown id are
    // dropped without an error, and the trashed problem is kept. The rows are then sorted by id
    // because their order is not part of what is tested.
    QList<QVariantMap> sort_rows = repo->get_problem_sort_rows({p3, p1, p3, 0, p4 + 1000, trashed});
    std::sort(sort_rows.begin(), sort_rows.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return a.value("problem_id").toLongLong() < b.value("problem_id").toLongLong();
    });
    ASSERT_EQ(ids_of(sort_rows), (QList<qint64>{p1, p3, trashed}));
    EXPECT_EQ(sort_rows[0].keys(),
              (QStringList{"difficulty_group", "problem_goal_name", "problem_id", "problem_type_name", "rating",
                           "solution_variations_count", "sources", "stone_count", "title"}));
    EXPECT_EQ(sort_rows[0].value("title").toString(), "Net");
    EXPECT_EQ(sort_rows[0].value("sources").toString(), "Site One");
    EXPECT_EQ(sort_rows[1].value("problem_type_name").toString(), "Tesuji");
    EXPECT_EQ(sort_rows[1].value("rating").toInt(), 3000);
    const QList<QVariantMap> diagrams = repo->get_problem_diagram_rows({p2, p2});
    ASSERT_EQ(diagrams.size(), 1);
    EXPECT_EQ(diagrams[0].value("canonical_sgf").toString(), "(;SZ[19]AB[aa])");
    EXPECT_EQ(diagrams[0].value("tree_sha256").toString().size(), 64);
}

} // namespace

// The page by source keeps the order of the key taken over every origin as the page is read, after
// the origins, their staged items and their sources changed, and on a base from before the kept key.
TEST_F(ProblemQueries, SourceOrderFollowsChangedOriginsAndUpgradedBases) {
    // The key is the least over a problem's origins, taking the name for a book and otherwise the
    // external id, or the name if there is none. For p1 with x-1 and x-2 it is x-1; a problem
    // without origins has no key and comes last in both directions.
    const auto reference = [&](bool descending) {
        QList<qint64> ids;
        for (const QString &id :
             rows(QStringLiteral(
                      "SELECT p.problem_id FROM {problems}.problem p LEFT JOIN (SELECT o.problem_id, "
                      "min(CASE WHEN s.source_kind = 'book' THEN s.name ELSE COALESCE(si.external_id, s.name) END) "
                      "AS source_key FROM {problems}.problem_origin o JOIN {staging}.source_item si "
                      "ON si.source_item_id = o.source_item_id JOIN {problems}.source s ON s.source_id = si.source_id "
                      "GROUP BY o.problem_id) sk ON sk.problem_id = p.problem_id WHERE p.deleted_at IS NULL "
                      "ORDER BY sk.source_key%1, p.problem_id DESC")
                      .arg(descending ? " DESC NULLS LAST" : " ASC")))
            ids << id.toLongLong();
        return ids;
    };
    const qint64 other_book = add_source("book3", "Another Book", "book");
    const qint64 p5 = add_problem(), p6 = add_problem();
    add_origin(p5, other_book, "z-1");
    const qint64 moved = add_origin(p6, site, "a-0");
    // The steps are cumulative and their order matters, since each works on what the earlier ones
    // left. For example, the item a-0 moves from p6 to p4, then gets a new external id there and
    // is then deleted, so p6 has no origin until the later step gives it one.
    const std::vector<std::pair<const char *, std::function<void()>>> changes = {
        {"as set up", [] {}},
        {"a book renamed",
         [&] { exec("UPDATE {problems}.source SET name = 'Zebra Book' WHERE source_id = ?", {book}); }},
        {"a source turned into a book",
         [&] { exec("UPDATE {problems}.source SET source_kind = 'book' WHERE source_id = ?", {site}); }},
        {"turned back",
         [&] { exec("UPDATE {problems}.source SET source_kind = 'website' WHERE source_id = ?", {site}); }},
        {"an origin moved to another problem",
         [&] {
             exec("UPDATE {problems}.problem_origin SET problem_id = ? WHERE source_item_id = ?", {p4, moved});
         }},
        {"an external id changed",
         [&] { exec("UPDATE {staging}.source_item SET external_id = 'w-1' WHERE source_item_id = ?", {moved}); }},
        {"a staged item deleted", [&] { exec("DELETE FROM {staging}.source_item WHERE source_item_id = ?", {moved}); }},
        {"an origin added later", [&] { add_origin(p6, book, "q-1"); }},
        {"every origin of a problem gone",
         [&] { exec("DELETE FROM {problems}.problem_origin WHERE problem_id = ?", {p1}); }},
        {"a problem restored from the trash",
         [&] { exec("UPDATE {problems}.problem SET deleted_at = NULL WHERE problem_id = ?", {trashed}); }},
        {"a problem deleted", [&] { exec("DELETE FROM {problems}.problem WHERE problem_id = ?", {p3}); }},
        {"a base from before the kept key, upgraded",
         [&] {
             // Dropping the table imitates a base without kept keys. The call after it has to
             // create the table again and fill it for the problems already present, and the step
             // that follows shows that later origins are taken up again.
             exec("DROP TABLE {problems}.problem_source_key");
             repo->ensure_support_tables();
         }},
        {"an origin added after the upgrade", [&] { add_origin(p1, other_book, "c-1"); }},
    };
    for (const auto &[change, apply] : changes) {
        apply();
        for (const bool descending : {false, true})
            EXPECT_EQ(listed({}, "source", descending), reference(descending))
                << change << (descending ? " desc" : " asc");
    }
    // One key row for each problem, counted over the whole table: problems without origins have a
    // row as well, and the deleted problem must not have left one behind.
    EXPECT_EQ(scalar("SELECT count(*) FROM {problems}.problem_source_key").toInt(),
              scalar("SELECT count(*) FROM {problems}.problem").toInt());
}
