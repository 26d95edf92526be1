// The joseki stores at their sizes: a random joseki-like tree of 10^5 moves (depth to 80) built
// by add_child in one transaction, position hashing of 30-move lines, the tree's reads, the SGF
// reader over 10^5 nodes and the lessons listing over 10^4 lessons.
#include "eklo_book/db/transaction.h"
#include "eklo_study/db/eklo_joseki_tree.h"
#include "eklo_study/db/joseki_sgf_parser.h"
#include "eklo_study/db/lessons_database.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

using namespace eklo::study;

// Grows the tree by random walks from the root: each walk goes down existing moves and adds a
// line of new ones, so depths spread up to 80 and most nodes have one or two children.
void grow(EkloJosekiTree &tree, int moves, std::mt19937 &rng, std::vector<std::pair<qint64, int>> *nodes) {
    std::uniform_int_distribution<int> point(1, 19);
    std::uniform_int_distribution<int> line(5, 40);
    int made = 0;
    std::vector<std::pair<qint64, int>> local;
    // The walk needs the list of made nodes to pick its starting points, so it falls back to a
    // local one when the caller wants none.
    auto &all = nodes ? *nodes : local;
    while (made < moves) {
        std::optional<qint64> at;
        int depth = 0;
        // About one line in eight starts a new root move; the others branch off a node picked at
        // random from all made so far, whatever its depth.
        if (!all.empty() && rng() % 8 != 0) {
            const auto &[id, d] = all[rng() % all.size()];
            at = id;
            depth = d;
        }
        // Only added moves count towards the total, so the tree gets exactly the number asked for.
        // A start at depth 80 adds nothing and the outer loop picks again.
        for (int i = line(rng); i > 0 && made < moves && depth < 80; --i, ++made, ++depth) {
            // Each new move becomes the parent of the next, so one pass makes a single chain. Root
            // moves are recorded with depth 1.
            at = tree.add_child(at, point(rng), point(rng));
            all.emplace_back(*at, depth + 1);
        }
    }
}

// The tree shared by the read benchmarks, with the id and depth of each node. The directory is
// declared before the tree, so that on destruction the tree closes its database before the
// directory is removed.
struct JosekiFile {
    QTemporaryDir dir;
    std::unique_ptr<EkloJosekiTree> tree;
    std::vector<std::pair<qint64, int>> nodes;

    JosekiFile() {
        tree = std::make_unique<EkloJosekiTree>(dir.filePath("tree.db"));
        // A fixed seed keeps the tree the same from run to run, so that timings can be compared.
        std::mt19937 rng(113);
        eklo::book::Transaction transaction(*tree->conn);
        grow(*tree, 100000, rng, &nodes);
        transaction.commit();
    }
    // Built on the first call, which the benchmarks make before their timed loop, so the 10^5
    // inserts do not show in their figures.
    static JosekiFile &get() {
        static JosekiFile file;
        return file;
    }
};

void BM_AddChildInOneTransaction(benchmark::State &state) {
    for (auto _ : state) {
        // Creating the directory, opening the database and running the schema are kept out of the
        // measured time.
        state.PauseTiming();
        QTemporaryDir dir;
        EkloJosekiTree tree(dir.filePath("tree.db"));
        std::mt19937 rng(7);
        state.ResumeTiming();
        eklo::book::Transaction transaction(*tree.conn);
        grow(tree, static_cast<int>(state.range(0)), rng, nullptr);
        transaction.commit();
    }
    // Reports the rate per added move, not per whole tree.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddChildInOneTransaction)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PositionHashOf30Moves(benchmark::State &state) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> point(1, 19);
    // The lines are made beforehand and used in turn, so the loop measures hashing alone and does
    // not repeat a single input. The colours alternate 1 and 2, beginning with 1.
    std::vector<std::vector<HashMove>> lines(256);
    for (auto &l : lines)
        for (int i = 0; i < 30; ++i) l.push_back({point(rng), point(rng), i % 2 ? 2 : 1});
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(compute_position_hash(lines[i++ % lines.size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PositionHashOf30Moves);

void BM_GetChildren(benchmark::State &state) {
    auto &file = JosekiFile::get();
    // The stride 7919 shares no factor with the 100000 nodes, so the lookups jump about the file
    // yet visit each node once before repeating: i = 1 reads index 7919, i = 13 reads 102947 %
    // 100000 = 2947.
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(file.tree->get_children(file.nodes[(i++ * 7919) % file.nodes.size()].first));
}
BENCHMARK(BM_GetChildren)->Unit(benchmark::kMicrosecond);

// The cost of one statement on the connection, for reading the figures above.
void BM_OneStatement(benchmark::State &state) {
    auto &file = JosekiFile::get();
    for (auto _ : state) benchmark::DoNotOptimize(file.tree->conn->execute(QStringLiteral("SELECT 1")).fetchall());
}
BENCHMARK(BM_OneStatement)->Unit(benchmark::kMicrosecond);

// Set against BM_OneStatement, this shows what binding an id and finding its row add to a bare
// statement.
void BM_OneRowById(benchmark::State &state) {
    auto &file = JosekiFile::get();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(file.tree->conn
                                     ->execute(QStringLiteral("SELECT x FROM joseki_moves WHERE move_id = ?"),
                                               {file.nodes[(i++ * 7919) % file.nodes.size()].first})
                                     .fetchall());
}
BENCHMARK(BM_OneRowById)->Unit(benchmark::kMicrosecond);

// Root moves are selected by their missing parent and sorted by id, without a sibling chain to
// follow. The random tree has hundreds of them, so this reads far more rows than a usual
// get_children call.
void BM_RootMoves(benchmark::State &state) {
    auto &file = JosekiFile::get();
    for (auto _ : state) benchmark::DoNotOptimize(file.tree->get_children(std::nullopt));
}
BENCHMARK(BM_RootMoves)->Unit(benchmark::kMicrosecond);

void BM_PathToRootAtDepth40(benchmark::State &state) {
    auto &file = JosekiFile::get();
    // The nodes are filtered before timing. As root moves have depth 1, each path read here has 40
    // moves.
    std::vector<qint64> deep;
    for (const auto &[id, depth] : file.nodes)
        if (depth == 40) deep.push_back(id);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(file.tree->get_path_to_root(deep[i++ % deep.size()]));
}
BENCHMARK(BM_PathToRootAtDepth40)->Unit(benchmark::kMicrosecond);

void BM_FindMovesByHash(benchmark::State &state) {
    auto &file = JosekiFile::get();
    std::vector<QString> hashes;
    // The highest index is 511 * 97 = 49567, inside the 100000 nodes. The hashes are read here so
    // that the loop times only the lookup by hash.
    for (size_t k = 0; k < 512; ++k) hashes.push_back(file.tree->get_move(file.nodes[k * 97].first)->position_hash);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(file.tree->find_moves_by_hash(hashes[i++ % hashes.size()]));
}
BENCHMARK(BM_FindMovesByHash)->Unit(benchmark::kMicrosecond);

void BM_ParseJosekiSgfOf100000Nodes(benchmark::State &state) {
    std::mt19937 rng(5);
    QString sgf = QStringLiteral("(;GM[1]FF[4]SZ[19]C[generated]");
    int nodes = 0;
    // Each pass adds one variation of 20 nodes, so the text holds 5000 sibling branches under the
    // root node. The inner loop also checks the total, which keeps the count exact.
    while (nodes < 100000) {
        sgf += QLatin1Char('(');
        for (int i = 0; i < 20 && nodes < 100000; ++i, ++nodes)
            sgf += QStringLiteral(";%1[%2%3]")
                       .arg(i % 2 ? 'W' : 'B')
                       .arg(QChar(static_cast<char16_t>('a' + rng() % 19)))
                       .arg(QChar(static_cast<char16_t>('a' + rng() % 19)));
        sgf += QLatin1Char(')');
    }
    sgf += QLatin1Char(')');
    for (auto _ : state) {
        // A new parser for each iteration, so that nothing carries over from the run before.
        JosekiSGFParser parser;
        benchmark::DoNotOptimize(parser.parse(sgf));
    }
}
BENCHMARK(BM_ParseJosekiSgfOf100000Nodes)->Unit(benchmark::kMillisecond);

void BM_AllLessonsOf10000(benchmark::State &state) {
    QTemporaryDir dir;
    LessonsDatabase db(dir.filePath("lessons.db"));
    {
        // The inner scope ends the transaction before the timed loop begins.
        eklo::book::Transaction transaction(*db.conn);
        LessonVariation v;
        v.moves = {{"B", 4, 4}, {"W", 3, 6}, {"B", 6, 3}};
        for (int i = 0; i < 10000; ++i) {
            LessonData data;
            data.title = QStringLiteral("Lesson %1").arg(i);
            data.difficulty = QStringLiteral("1-3 dan");
            data.category = QStringLiteral("4-4 Point");
            data.creator = QStringLiteral("bench");
            // Three variations of three moves for each lesson, 30000 variations in the file.
            data.variations = {v, v, v};
            db.create_lesson(data);
        }
        transaction.commit();
    }
    for (auto _ : state) benchmark::DoNotOptimize(db.get_all_lessons());
}
BENCHMARK(BM_AllLessonsOf10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
