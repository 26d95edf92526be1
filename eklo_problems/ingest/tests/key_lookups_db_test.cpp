// Reads by a key on a base the server never analysed, with the plans it keeps or makes there: each
// goes by the index of that key, not through every problem of a board size or every kept row.
#include "eklo_problems/ingest/source_record.h"
#include "eklo_problems/ingest/tests/problem_rows_fixture.h"
#include "eklo_problems/ingest/unified_problems_repository.h"

#include "eklo_core/testing/qt_printers.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace eklo::problems;

namespace {

const QStringList HASHES{QStringLiteral("tree_sha256"), QStringLiteral("position_sha256")};

QString conditions(const QJsonObject &node, const QStringList &keys) {
    QStringList out;
    for (const QString &key : keys) out << node.value(key).toString();
    return out.join(u' ');
}

// Each read of the table `problem` in a plan that compares a hash, as "column|index": the index
// whose condition holds the comparison, or none where rows read otherwise are compared after (in
// the scan's filter or in a join above it). The rows an update writes are left out: the server
// finds them by a join of its choosing, which no text of the statement can fix.
void hash_reads(const QJsonObject &node, const QString &conditions_above, const QString &updated_alias,
                QStringList &out) {
    const QString type = node.value("Node Type").toString();
    const QString alias = node.value("Alias").toString();
    QString above = conditions_above;
    QString updated = updated_alias;
    if (type == "ModifyTable") updated = node.value("Operation") == "Update" ? alias : QString();
    above += u' ' + conditions(node, {"Hash Cond", "Merge Cond", "Join Filter"});
    if (node.value("Relation Name") == "problem" && type != "ModifyTable" && alias != updated) {
        QString by_index = conditions(node, {"Index Cond"});
        QString index = node.value("Index Name").toString();
        for (const QJsonValue &child : node.value("Plans").toArray()) {
            if (child.toObject().value("Node Type") != "Bitmap Index Scan") continue;
            by_index += u' ' + child.toObject().value("Index Cond").toString();
            index = child.toObject().value("Index Name").toString();
        }
        const QString after = conditions(node, {"Filter"});
        for (const QString &hash : HASHES) {
            if (by_index.contains(hash)) out << hash + u'|' + index;
            else if (after.contains(hash) || above.contains(alias + u'.' + hash)) out << hash + u'|';
        }
    }
    for (const QJsonValue &child : node.value("Plans").toArray()) hash_reads(child.toObject(), above, updated, out);
}

class KeyLookups : public eklo::problems::testing::ProblemRowsTest {
protected:
    void fill_with_problems(int count) {
        exec(QStringLiteral("INSERT INTO {problems}.problem (region_kind, board_width, board_height, to_play, "
                            "canonical_sgf, position_sha256, tree_sha256, transform_name, normalization_policy, "
                            "rating, difficulty_group, stone_count) SELECT 'corner', 19, 19, 'B', '(;AB[aa])', "
                            "encode(sha256(('p' || g)::bytea), 'hex'), encode(sha256(('t' || g)::bytea), 'hex'), "
                            "'identity', 'black_to_play_bottom_left_v3', 1500, 'Elementary', 1 "
                            "FROM generate_series(1, %1) g")
                 .arg(count));
    }
    // The session's scans of `tables` so far that read them whole, its own counts sent to the server first.
    int whole_reads(const QStringList &tables) {
        repo->conn().run("SELECT pg_stat_force_next_flush()");
        repo->conn().commit();
        QStringList names;
        for (const QString &table : tables) names << schemas.problems + u'.' + table;
        const int scans = repo->conn()
                              .run("SELECT coalesce(sum(seq_scan), 0) FROM pg_stat_user_tables WHERE relid = ANY "
                                   "(SELECT to_regclass(n) FROM unnest(?::text[]) AS n)",
                                   {u'{' + names.join(u',') + u'}'})
                              .rows.first()
                              .value(0)
                              .toInt();
        repo->conn().commit();
        return scans;
    }
    static SourceRecord record(const QString &id, const QString &sgf) {
        SourceRecord r;
        r.source_code = "files";
        r.external_id = id;
        r.raw_sgf = sgf;
        r.region_kind = "corner";
        return r;
    }
    // The hash reads of every statement this session keeps prepared, in the generic plan it keeps,
    // as "column by a key led by its first column" (or "by nothing").
    QStringList kept_hash_reads() {
        QStringList out;
        const auto kept = repo->conn()
                              .run("SELECT name, cardinality(parameter_types) FROM pg_prepared_statements "
                                   "WHERE statement ~* '^\\s*(SELECT|WITH|UPDATE|INSERT|DELETE)'")
                              .rows;
        for (const QVariantList &statement : kept) {
            QStringList nulls;
            for (int i = 0; i < statement.value(1).toInt(); ++i) nulls << QStringLiteral("NULL");
            const QString explain = QStringLiteral("EXPLAIN (FORMAT JSON) EXECUTE %1%2")
                                        .arg(statement.value(0).toString(),
                                             nulls.isEmpty() ? QString() : u'(' + nulls.join(u',') + u')');
            const QString plan = repo->conn().run(explain).rows.first().value(0).toString();
            QStringList reads;
            hash_reads(QJsonDocument::fromJson(plan.toUtf8()).array().first().toObject().value("Plan").toObject(), {},
                       {}, reads);
            for (const QString &read : reads) {
                const QString index = read.section(u'|', 1);
                const QString first_column = index.isEmpty()
                                                 ? QStringLiteral("nothing")
                                                 : "a key led by " +
                                                       repo->conn()
                                                           .run("SELECT pg_get_indexdef(to_regclass(?), 1, true)",
                                                                {schemas.problems + u'.' + index})
                                                           .rows.first()
                                                           .value(0)
                                                           .toString();
                out << read.section(u'|', 0, 0) + " by " + first_column;
            }
        }
        repo->conn().rollback();
        out.removeDuplicates();
        out.sort();
        return out;
    }
};

} // namespace

// On a base of a few thousand problems of one board size that the server never analysed, a plan
// made there could go by the board's size alone and read them all for every record. Imports one
// by one and in a group, merges and an edit keep plans that read by the key of each hash alone.
TEST_F(KeyLookups, ReadsByAHashGoByItsKeyOnABaseNeverAnalysed) {
    exec("ALTER TABLE {problems}.problem SET (autovacuum_enabled = false)");
    fill_with_problems(3000);
    repo->conn().run("SET plan_cache_mode = force_generic_plan");
    repo->conn().commit();

    const QString corner = QStringLiteral("(;SZ[19]AB[cs][br]AW[cq]");
    const qint64 merged = repo->import_record(record("a", corner + ";B[cr])")).problem_id;
    EXPECT_EQ(repo->import_record(record("b", corner + ";B[bs])")).problem_id, merged);
    const QJsonObject folder{{"folder", "/books/Life"}};
    const QList<RecordImportResult> group = UnifiedProblemsRepositoryTestPeer::import_group(
        *repo, {record("c", corner + ";B[dr])"), record("d", "(;SZ[19]AB[ds][dr]AW[dq];B[er])")}, "Files", "archive",
        folder);
    ASSERT_EQ(group.size(), 2);
    ASSERT_TRUE(group[0].outcome);
    EXPECT_EQ(group[0].outcome->problem_id, merged);
    repo->update_problem_sgf(merged, corner + "(;B[cr])(;B[bs])(;B[dr])(;B[fr]))", "test");

    EXPECT_EQ(kept_hash_reads(), (QStringList{"position_sha256 by a key led by position_sha256",
                                              "tree_sha256 by a key led by tree_sha256"}));
}

// A changed origin refreshes the kept source keys of its problems alone, reading them by their ids,
// not every key of a base of a few thousand problems (as a join, each refresh did).
TEST_F(KeyLookups, ChangedOriginsRefreshTheKeysOfTheirProblemsAlone) {
    exec("ALTER TABLE {problems}.problem_source_key SET (autovacuum_enabled = false)");
    fill_with_problems(3000);
    const qint64 site = add_source("site", "Site"), problem = add_problem();
    const qint64 first = add_origin(problem, site, "a-1");
    add_origin(problem, site, "b-1");

    // The scans this session made of the kept keys and have not been reported yet, in one transaction.
    const auto key_scans = [&] {
        return repo->conn()
            .run("SELECT seq_scan FROM pg_stat_xact_user_tables WHERE relid = to_regclass(?)",
                 {schemas.problems + ".problem_source_key"})
            .rows.first()
            .value(0)
            .toInt();
    };
    const int before = key_scans();
    repo->conn().run(repo->sql("DELETE FROM {problems}.problem_origin WHERE source_item_id = ?"), {first});
    EXPECT_EQ(key_scans(), before);
    EXPECT_EQ(rows("SELECT source_key FROM {problems}.problem_source_key WHERE problem_id = ?", {problem}),
              QStringList{"b-1"});
}

// Whether a merge candidate has an origin, and whether a problem holds a question among its texts,
// are lookups of the problem's id on a base never analysed: as EXISTS, a plan made while origins
// and texts were none scanned them from the start for each candidate (or hashed them all for each
// group) and kept doing so as they grew. Imports one by one and in a group, merges with texts and
// an edit read neither table whole, in the statements they send and in the server's functions.
TEST_F(KeyLookups, OriginsAndQuestionsAreReadByTheirProblem) {
    for (const char *table : {"problem", "problem_origin", "problem_text"})
        exec(QStringLiteral("ALTER TABLE {problems}.%1 SET (autovacuum_enabled = false)").arg(table));
    fill_with_problems(3000);
    repo->conn().run("SET plan_cache_mode = force_generic_plan");
    repo->conn().commit();
    const QStringList tables{"problem_origin", "problem_text"};
    const int before = whole_reads(tables);

    const QString corner = QStringLiteral("(;SZ[19]AB[cs][br]AW[cq]");
    SourceRecord asked = record("b", corner + ";B[bs])");
    asked.catalog_texts = {{"en", std::nullopt, "Black to live", std::nullopt, std::nullopt}};
    const qint64 merged = repo->import_record(record("a", corner + ";B[cr])")).problem_id;
    EXPECT_EQ(repo->import_record(asked).problem_id, merged);
    SourceRecord asked_again = record("c", corner + ";B[dr])");
    asked_again.catalog_texts = {{"ru", std::nullopt, "Живут?", std::nullopt, std::nullopt}};
    const QList<RecordImportResult> group = UnifiedProblemsRepositoryTestPeer::import_group(
        *repo, {asked_again, record("d", corner + ";B[er])"), record("e", "(;SZ[19]AB[ds][dr]AW[dq];B[er])")}, "Files",
        "archive", QJsonObject{{"folder", "/books/Life"}});
    ASSERT_EQ(group.size(), 3);
    ASSERT_TRUE(group[0].outcome && group[1].outcome);
    EXPECT_EQ(group[1].outcome->problem_id, merged);
    repo->update_problem_sgf(merged, corner + "(;B[cr])(;B[bs])(;B[dr])(;B[er])(;B[fr]))", "test");
    EXPECT_EQ(scalar("SELECT count(*) FROM {problems}.problem_origin WHERE problem_id = ?", {merged}).toInt(), 4);

    EXPECT_EQ(whole_reads(tables), before);
}

// A session keeps the plans it made while the base was small. The groups imported after the base
// grew (here by problems whose rows are long enough that reading the table whole costs more than a
// lookup for each row of a group) soon find the rows they update by their keys, not by reading
// every problem for each statement as those plans do.
TEST_F(KeyLookups, GroupsAfterTheBaseGrewReadNoProblemWhole) {
    exec("ALTER TABLE {problems}.problem SET (autovacuum_enabled = false)");
    repo->conn().run("SET plan_cache_mode = force_generic_plan");
    repo->conn().commit();
    const QString corner = QStringLiteral("(;SZ[19]AB[cs][br]AW[cq]");
    const QString side = QStringLiteral("(;SZ[19]AB[ds][dr]AW[dq]");
    int serial = 0;
    // A merge into each of the two problems and a new problem.
    const auto group = [&] {
        const QString n = QString::number(++serial), point = QString(QChar(u'a' + serial % 19));
        const QList<RecordImportResult> results = UnifiedProblemsRepositoryTestPeer::import_group(
            *repo,
            {record("c" + n, corner + ";B[cr];W[dr];B[" + point + "s])"),
             record("s" + n, side + ";B[er];W[fr];B[" + point + "q])"),
             record("n" + n, "(;SZ[19]AB[jj]AW[kk];B[jk];W[" + point + "a])")},
            "Files", "archive", QJsonObject{{"folder", "/books/Life"}});
        for (const RecordImportResult &r : results) EXPECT_TRUE(r.outcome);
    };
    group();
    group();
    exec("INSERT INTO {problems}.problem (region_kind, board_width, board_height, to_play, canonical_sgf, "
         "position_sha256, tree_sha256, transform_name, normalization_policy, rating, difficulty_group, stone_count) "
         "SELECT 'corner', 19, 19, 'B', '(;AB[aa]' || repeat(';B[ab]', 250) || ')', "
         "encode(sha256(('p' || g)::bytea), 'hex'), encode(sha256(('t' || g)::bytea), 'hex'), 'identity', "
         "'black_to_play_bottom_left_v3', 1500, 'Elementary', 1 FROM generate_series(1, 3000) g");
    for (int i = 1; i < UnifiedProblemsRepositoryTestPeer::groups_per_size_check(); ++i) group();
    const int before = whole_reads({"problem"});
    group();
    EXPECT_EQ(whole_reads({"problem"}), before);
    EXPECT_EQ(scalar("SELECT count(*) FROM {problems}.problem_origin").toInt(), 3 * serial);
}
