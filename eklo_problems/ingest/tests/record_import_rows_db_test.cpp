// The rows an import of real records stores, held against a fixture written from a known-good
// import: GNU Go's handicap games (a few sharing each of eight positions, as full-board games and
// as corner problems whose colours are exchanged), the lines of life-and-death problems from a
// problem site imported one line a record so that they merge back into their trees, and MadLab
// problems twice over. A change to how records merge or are stored that changes any stored row
// fails here, one by one and all at once alike.
#include "eklo_problems/ingest/source_record.h"
#include "eklo_problems/ingest/tests/problem_rows_fixture.h"
#include "eklo_problems/ingest/unified_problems_repository.h"

#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_shared/sgf/sgf_charset.h"
#include "eklo_shared/sgf/sgf_read_core.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace eklo::problems;
using eklo::book::testing::PgTestSchema;

namespace {

QString data_path(const QString &name) { return QStringLiteral(EKLO_TEST_DATA_DIR "/") + name; }

SourceRecord record(const QString &source, const QString &id, const QString &sgf, const QString &region) {
    SourceRecord r;
    r.source_code = source;
    r.external_id = id;
    r.raw_sgf = sgf;
    r.region_kind = region;
    r.raw_payload = QJsonObject{{"file_name", id}};
    return r;
}

// Each line of the tree from its root to a leaf as a tree of its own, written by the suite's writer.
QStringList lines_of(const QString &sgf) {
    using eklo::shared::SGFNode;
    auto trees = eklo::shared::read_sgf_trees(sgf, {}, 1);
    QStringList out;
    if (trees.empty()) return out;
    std::vector<const SGFNode *> path{trees.front().get()};
    std::vector<size_t> next{0};
    while (!path.empty()) {
        const SGFNode &node = *path.back();
        if (node.children.empty() && next.back() == 0) {
            auto line = std::make_unique<SGFNode>(path.front()->properties);
            SGFNode *tail = line.get();
            for (size_t i = 1; i < path.size(); ++i) tail = tail->add_child(path[i]->properties);
            out << eklo::shared::write_sgf(*line);
        }
        if (next.back() < node.children.size()) {
            const SGFNode *child = node.children.begin()[next.back()++].get();
            path.push_back(child);
            next.push_back(0);
        } else {
            path.pop_back();
            next.pop_back();
        }
    }
    return out;
}

// The records by source, in the order they are imported.
QList<QList<SourceRecord>> real_records() {
    QFile games(data_path("gnugo_handicap_games.sgf"));
    EXPECT_TRUE(games.open(QIODevice::ReadOnly));
    QList<SourceRecord> full_board, corner, site, madlab;
    const QStringList game_texts = QString::fromUtf8(games.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < game_texts.size(); ++i) {
        const QString id = QStringLiteral("game-%1.sgf").arg(i);
        full_board << record("gnugo", id, game_texts[i], "full_board");
        corner << record("gnugo_corner", id, game_texts[i], "corner");
    }
    for (const char *name :
         {"goproblems_gp-10507.sgf", "goproblems_gp-16482.sgf", "goproblems_gp-1311.sgf", "goproblems_gp-17778.sgf"}) {
        const QStringList lines = lines_of(eklo::shared::read_sgf_file(data_path(QString::fromLatin1(name))));
        for (qsizetype i = 0; i < lines.size(); ++i)
            site << record("goproblems", QStringLiteral("%1/%2").arg(QString::fromLatin1(name)).arg(i), lines[i],
                           "corner");
    }
    for (const char *pass : {"", "again/"})
        for (const char *name : {"madlab_a118.sgf", "madlab_a122.sgf"})
            madlab << record("madlab", QString::fromLatin1(pass) + QString::fromLatin1(name),
                             eklo::shared::read_sgf_file(data_path(QString::fromLatin1(name))), "corner");
    return {full_board, corner, site, madlab};
}

class RecordImportRows : public eklo::problems::testing::ProblemRowsTest {
protected:
    // Every stored row without its ids (problems by rank) or times; a canonical tree by its digest.
    QStringList stored_rows() {
        const QString rank = "(SELECT count(*) FROM {problems}.problem q WHERE q.problem_id <= %1)";
        const QStringList dumps{
            "SELECT " + rank.arg("p.problem_id") +
                ", md5(canonical_sgf), (to_jsonb(p) - ARRAY['problem_id', 'created_at', 'updated_at', "
                "'canonical_sgf'])::text FROM {problems}.problem p ORDER BY problem_id",
            "SELECT code, name, source_kind, metadata::text FROM {problems}.source ORDER BY code",
            "SELECT c.code, s.external_id, s.ingest_status, s.error_code, s.payload_sha256, s.raw_payload::text, "
            "md5(s.raw_sgf), " +
                rank.arg("o.problem_id") +
                ", o.source_difficulty, o.metadata::text FROM {staging}.source_item s JOIN {problems}.source c "
                "USING (source_id) LEFT JOIN {problems}.problem_origin o USING (source_item_id) ORDER BY 1, 2",
            "SELECT " + rank.arg("t.problem_id") +
                ", language_code, title, question, hint, explanation FROM {problems}.problem_text t "
                "ORDER BY 1, 2",
            "SELECT c.code, s.external_id, t.language_code, t.title, t.question, t.hint, " + rank.arg("t.problem_id") +
                " FROM {problems}.problem_text_origin t JOIN {staging}.source_item s USING (source_item_id) "
                "JOIN {problems}.source c USING (source_id) ORDER BY 1, 2, 3",
        };
        QStringList out;
        for (qsizetype i = 0; i < dumps.size(); ++i) {
            const QString &dump = dumps[i];
            out << QStringLiteral("-- %1").arg(i + 1);
            for (const QVariantList &row : repo->conn().run(repo->sql(dump)).rows) {
                QStringList cells;
                for (const QVariant &v : row)
                    cells << (v.isNull() ? QStringLiteral("null") : v.toString().replace(u'\n', QStringLiteral("\\n")));
                out << cells.join(u'|');
            }
        }
        repo->conn().rollback();
        return out;
    }
    // Problems whose kept source key is not the least key of their origins, or that have none kept.
    QStringList stale_source_keys() {
        return rows("SELECT p.problem_id, k.source_key FROM {problems}.problem p LEFT JOIN "
                    "{problems}.problem_source_key k USING (problem_id) WHERE k.problem_id IS NULL OR "
                    "k.source_key IS DISTINCT FROM (SELECT min(CASE WHEN s.source_kind = 'book' THEN s.name "
                    "ELSE COALESCE(si.external_id, s.name) END) FROM {problems}.problem_origin o "
                    "JOIN {staging}.source_item si USING (source_item_id) JOIN {problems}.source s "
                    "ON s.source_id = si.source_id WHERE o.problem_id = p.problem_id)");
    }
    static QStringList fixture_rows() {
        QFile file(data_path("record_import_rows.txt"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
};

} // namespace

TEST_F(RecordImportRows, RealRecordsOneByOneStoreTheKnownRows) {
    for (const QList<SourceRecord> &source : real_records())
        for (const SourceRecord &r : source) repo->import_record(r);
    EXPECT_EQ(stored_rows(), fixture_rows());
    EXPECT_EQ(stale_source_keys(), QStringList());
}

TEST_F(RecordImportRows, RealRecordsAllAtOnceStoreTheKnownRows) {
    for (const QList<SourceRecord> &source : real_records()) {
        for (const RecordImportResult &result : repo->import_records(source)) EXPECT_TRUE(result.outcome.has_value());
    }
    EXPECT_EQ(stored_rows(), fixture_rows());
    EXPECT_EQ(stale_source_keys(), QStringList());
}
