// Ingestion figures: preparation of a generated corpus, merging two long answer lines, and, when
// EKLO_TEST_PG_* name a server (scripts/pg-cluster.sh start DIR), the record import:
//   problem_ingest_bench [problems=100000] [merge_records=10000]
#include "eklo_core/event_guard.h"
#include "eklo_problems/ingest/answer_tree_merge.h"
#include "eklo_problems/ingest/sgf_property_scan.h"
#include "eklo_problems/ingest/source_record.h"
#include "eklo_problems/ingest/unified_problems_repository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QUuid>

#include <cstdio>
#include <thread>
#include <vector>

using namespace eklo::problems;

namespace {

// The index is not checked, so i must lie within the table of letters; the callers here stay
// within 0 to 18.
QString letter(int i) { return QString(QChar(COORDINATE_LETTERS[i])); }
QString point(int x, int y) { return letter(x) + letter(y); }

// A corner problem with a few stones and a short answer tree; `position` fixes the stones.
QString problem_sgf(quint32 position, quint32 tree) {
    // A generator with a fixed seed draws the same numbers in each run, so equal arguments give
    // the same text. The repeated imports and the shared positions below depend on that.
    QRandomGenerator rng(position);
    QString sgf = QStringLiteral("(;GM[1]FF[4]SZ[19]C[Black to live]AB");
    // Black is drawn from columns 0 to 6 and White from columns 7 to 10, so the colours cannot
    // meet on a point. Draws of one colour can repeat, which leaves fewer stones than draws.
    for (int i = 0; i < 6; ++i) sgf += u'[' + point(int(rng.bounded(7)), 12 + int(rng.bounded(7))) + u']';
    sgf += QStringLiteral("AW");
    for (int i = 0; i < 5; ++i) sgf += u'[' + point(7 + int(rng.bounded(4)), 10 + int(rng.bounded(9))) + u']';
    // The moves have a generator of their own, so another tree number changes the answers and
    // leaves the stones alone. The product may wrap around, which is well defined for unsigned
    // numbers.
    QRandomGenerator moves(tree * 7919u + position);
    for (int line = 0; line < 2; ++line) {
        sgf += QStringLiteral("(;B[") + point(int(moves.bounded(19)), int(moves.bounded(19))) +
               QStringLiteral("]C[Correct]");
        sgf += QStringLiteral(";W[") + point(int(moves.bounded(19)), int(moves.bounded(19))) + QStringLiteral("])");
    }
    return sgf + u')';
}

// The source code and the external id name the record: importing the same pair with the same SGF
// again is what the unchanged run measures.
SourceRecord record(const QString &source, int id, const QString &sgf) {
    SourceRecord r;
    r.source_code = source;
    r.external_id = QString::number(id);
    r.raw_sgf = sgf;
    r.region_kind = QStringLiteral("corner");
    r.rating = 1550;
    r.raw_payload = QJsonObject{{"file_name", QStringLiteral("p%1.sgf").arg(id)}};
    return r;
}

// A run shorter than a millisecond prints a rate of 0 instead of dividing by zero; 100,000 records
// in 20,000 ms print 5000 /s.
void report(const char *what, int n, qint64 ms) {
    std::printf("%-46s %8d in %7.2f s  %9.0f /s\n", what, n, ms / 1000.0, ms ? n * 1000.0 / ms : 0.0);
}

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    const int problems = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int merge_records = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 10000;

    std::vector<SourceRecord> corpus;
    corpus.reserve(size_t(problems));
    // The whole corpus is built before the clock starts, so generating the SGF is not part of the
    // preparation figure.
    for (int i = 0; i < problems; ++i) corpus.push_back(record("bench", i, problem_sgf(quint32(i), 0)));
    QElapsedTimer timer;
    timer.start();
    // Collects a number from each result, and the exit status depends on it, so the compiler
    // cannot drop the measured work as unused.
    qint64 sink = 0;
    for (const SourceRecord &r : corpus) sink += prepare_source_record(r).normalized.stone_count;
    report("prepare_source_record (one core)", problems, timer.elapsed());

    QString a = QStringLiteral("(;SZ[19]AB[aa]"), b = a;
    for (int i = 0; i < 10000; ++i) {
        const QString move = (i % 2 ? QStringLiteral(";W[") : QStringLiteral(";B[")) + point(i % 19, (i / 19) % 19) +
                             u']';
        a += move;
        // Both lines share their first 9000 moves and part at i = 9000, where a plays B[nr] and b
        // plays B[ss]. The merge therefore has to follow a long common path and then keep two
        // tails of 1000 nodes.
        b += i < 9000 ? move : QStringLiteral(";B[ss]");
    }
    a += u')';
    b += u')';
    timer.restart();
    sink += merge_sgf_answer_trees({a, b}).size();
    std::printf("%-46s %8s in %7.3f s\n", "merge two 10,000-node lines", "", timer.elapsed() / 1000.0);

    const QByteArray host = qgetenv("EKLO_TEST_PG_HOST");
    if (host.isEmpty()) {
        std::printf("(no EKLO_TEST_PG_* server: the import figures are left out)\n");
        return sink == 42 ? 1 : 0;
    }
    eklo::book::PostgresParams params{QString::fromLocal8Bit(host),
                                      qEnvironmentVariableIntValue("EKLO_TEST_PG_PORT"),
                                      qEnvironmentVariable("EKLO_TEST_PG_DATABASE"),
                                      qEnvironmentVariable("EKLO_TEST_PG_USER"),
                                      qEnvironmentVariable("EKLO_TEST_PG_PASSWORD"),
                                      {},
                                      5};
    // A random part keeps runs on the same database apart. The leading letter is needed because
    // the names are used unquoted in the DROP statements at the end, and an unquoted name cannot
    // begin with a digit.
    const QString tag = "b" + QUuid::createUuid().toString(QUuid::Id128).left(8);
    UnifiedProblemsSchemas schemas{tag + "_p", tag + "_s", tag + "_books"};
    UnifiedProblemsRepository repo(params, schemas);
    repo.initialize_schema();
    repo.ensure_support_tables();

    timer.restart();
    for (const SourceRecord &r : corpus) repo.import_record(r);
    report("import_record, new problems", problems, timer.elapsed());
    timer.restart();
    for (const SourceRecord &r : corpus) repo.import_record(r);
    report("import_record, the same again unchanged", problems, timer.elapsed());

    timer.restart();
    // Ten records fall on each position: with 10,000 records there are 1000 positions, and records
    // 0 and 1000 share seed 1000000 but have different answers. The lower bound of 1 keeps the
    // modulo below from dividing by zero when there are fewer than ten records.
    const int positions = std::max(1, merge_records / 10);
    for (int i = 0; i < merge_records; ++i)
        repo.import_record(record("merges", i, problem_sgf(quint32(1000000 + i % positions), quint32(i))));
    report("import_record onto shared positions (merges)", merge_records, timer.elapsed());

    // Four sources on four connections, each its own importer, against the same records on one.
    const int per_source = std::max(1, problems / 8);
    // Each source gets its own range of seeds, so the importers do not bring the same position by
    // design: with 12,500 records a source, source 0 starts at 2000000 and source 1 at 2012500.
    // Source 4 is kept for the run on one connection.
    const auto source_corpus = [&](int source) {
        std::vector<SourceRecord> out;
        for (int i = 0; i < per_source; ++i)
            out.push_back(record(QStringLiteral("parallel%1").arg(source), i,
                                 problem_sgf(quint32(2000000 + source * per_source + i), 0)));
        return out;
    };
    timer.restart();
    // The corpus is generated inside the timed part here and in the threads below, so both figures
    // carry that cost.
    for (const SourceRecord &r : source_corpus(4)) repo.import_record(r);
    const qint64 one_ms = std::max<qint64>(1, timer.elapsed());
    report("import_record, one source, one connection", per_source, one_ms);
    timer.restart();
    std::vector<std::thread> importers;
    for (int source = 0; source < 4; ++source) {
        // The source number is captured by value because the loop changes it while the threads
        // run. The rest is captured by reference, which holds because all threads are joined
        // before those objects go away.
        importers.emplace_back([&, source] {
            // A repository of its own gives each thread its own connection; opening it counts
            // towards the time of the parallel run.
            UnifiedProblemsRepository own(params, schemas);
            for (const SourceRecord &r : source_corpus(source)) own.import_record(r);
        });
    }
    for (std::thread &t : importers) t.join();
    const qint64 four_ms = std::max<qint64>(1, timer.elapsed());
    report("import_record, four sources, four connections", 4 * per_source, four_ms);
    // Four times the records were imported, hence the factor: 10 s for one source and 20 s for
    // four give 2.00 x, and 4.00 x would mean that the connections do not slow each other at all.
    std::printf("%-46s %8s %10.2f x one\n", "four connections, throughput", "", 4.0 * one_ms / four_ms);

    repo.conn().run(repo.sql("UPDATE {problems}.problem SET solution_variations_count = 0"));
    // Without the column the next ensure_support_tables has to add it and count the variations of
    // the stored problems, which is the first run to be timed; the call after it finds the column
    // in place.
    repo.conn().run(repo.sql("ALTER TABLE {problems}.problem DROP COLUMN solution_variations_count CASCADE"));
    // ALTER TABLE keeps its exclusive lock on the table until the transaction ends, and the commit
    // also keeps this preparation out of the figure.
    repo.conn().commit();
    timer.restart();
    repo.ensure_support_tables();
    std::printf("%-46s %8s in %7.2f s\n", "ensure_support_tables, first run (counts)", "", timer.elapsed() / 1000.0);
    timer.restart();
    repo.ensure_support_tables();
    std::printf("%-46s %8s in %7.2f s\n", "ensure_support_tables, later run", "", timer.elapsed() / 1000.0);

    // The names are joined in directly, so these statements need no repo.sql. The books schema is
    // not dropped because this bench creates none.
    repo.conn().run("DROP SCHEMA " + schemas.problems + " CASCADE");
    repo.conn().run("DROP SCHEMA " + schemas.staging + " CASCADE");
    repo.conn().commit();
    return sink == 42 ? 1 : 0;
}
