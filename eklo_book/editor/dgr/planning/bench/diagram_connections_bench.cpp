// The connection map of a 300-page book with 3,000 frames: 1,000 stored relation records (groups of
// a base and four variations) and the relations read from its page texts.
#include "eklo_book/editor/dgr/planning/diagram_connections.h"

#include <benchmark/benchmark.h>

using namespace eklo::book::editor::diagram_connections;
namespace rs = eklo::book::editor::diagram_relation_store;

namespace {

constexpr int PAGES = 300, PER_PAGE = 10;

void BM_BuildConnections(benchmark::State &state) {
    QList<FrameRow> rows;
    QList<RelationRecord> persisted, inferred;
    for (int p = 1; p <= PAGES; ++p)
        for (int k = 1; k <= PER_PAGE; ++k) {
            FrameRow f;
            // Unique because k stays below 100: page 7, frame 3 is 703. The diagram id takes the
            // same value, so no two frames share a diagram.
            f.link_id = p * 100 + k;
            f.page = p;
            f.position = k;
            f.diagram_id = f.link_id;
            f.sgf = QStringLiteral("(;GM[1]FF[4]SZ[19];B[dd])");
            f.box = {double(k * 10), 0, double(k * 10 + 90), 90};
            rows << f;
            RelationRecord r;
            r.link_id = f.link_id;
            r.page = p;
            r.position = k;
            r.box = f.box;
            // Splits the ten frames of a page into two groups with roots at k = 1 and k = 6. Frame
            // 8 of page 7 gets root 706 and n_var 2.
            const qint64 root = p * 100 + (k <= 5 ? 1 : 6);
            r.task = root;
            r.task_link_id = root;
            r.n_var = std::optional<int>((k - 1) % 5);
            r.role = QString::fromLatin1(k == 1 || k == 6 ? "base" : "diagram");
            r.mode = rs::MODES()[0];
            // Dereferences the optional mode, so it has to come after the line that sets it.
            r.scope_key = QStringLiteral("%1:%2-%2").arg(*r.mode).arg(p);
            // Ten ids in every three pages divide by 3, which gives exactly 1,000 stored records
            // over 300 pages and leaves 2,000 inferred. The groups are mixed: one group can have
            // members in both lists.
            if (f.link_id % 3 == 0 && persisted.size() < 1000) persisted << r;
            else inferred << r;
        }
    for (auto _ : state) benchmark::DoNotOptimize(build_connections(rows, nullptr, 1, persisted, inferred));
    state.counters["frames"] = double(rows.size());
    state.counters["stored"] = double(persisted.size());
}
BENCHMARK(BM_BuildConnections)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
