// Random move lists on random board sizes and rules. After every play the position is checked
// against a slow flood-fill model (chains, liberties, no chain left without liberty unless the
// rules keep it) and the hash against a recomputation; undo must give back the earlier position.
#include "eklo_shared/go/position.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

using namespace eklo::go;

namespace {

// Aborting, unlike assert, also stops the run in builds with NDEBUG, so the fuzzer sees a failed
// check as a crash.
void check(bool ok) {
    if (!ok) std::abort();
}

std::set<Point> flood(const Position &pos, const Point &start, int *liberties) {
    const Cell own = pos.cell_at(start);
    std::set<Point> chain{start};
    std::set<Point> libs;
    std::vector<Point> todo{start};
    while (!todo.empty()) {
        const Point p = todo.back();
        todo.pop_back();
        for (const Point n : {Point{p.x - 1, p.y}, Point{p.x + 1, p.y}, Point{p.x, p.y - 1}, Point{p.x, p.y + 1}}) {
            if (!pos.size().contains(n)) continue;
            const Cell c = pos.cell_at(n);
            if (c == CELL_EMPTY) libs.insert(n);
            else if (c == own && chain.insert(n).second) todo.push_back(n);
        }
    }
    *liberties = static_cast<int>(libs.size());
    return chain;
}

void check_model(const Position &pos, bool chains_may_be_dead) {
    check(pos.hash() == pos.compute_hash());
    for (int y = 1; y <= pos.size().height(); ++y) {
        for (int x = 1; x <= pos.size().width(); ++x) {
            if (pos.cell_at({x, y}) == CELL_EMPTY) continue;
            int libs = 0;
            const std::set<Point> model = flood(pos, {x, y}, &libs);
            const std::vector<Point> chain = pos.chain({x, y});
            // The size comparison catches a point listed twice, which building the set would hide.
            check(std::set<Point>(chain.begin(), chain.end()) == model && chain.size() == model.size());
            check(pos.liberties({x, y}) == libs);
            check(chains_may_be_dead || libs > 0);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size) {
    if (size < 3) return 0;
    const BoardSize board(1 + data[0] % 13, 1 + data[1] % 13);
    PlayRules rules;
    // One byte is split into independent choices. For example 7 gives 7 % 3 = 1 (KeepChain), 2 % 2
    // = 0 (ko refused) and 1 % 2 = 1 (Overwrite).
    rules.suicide = static_cast<SuicideRule>(data[2] % 3);
    rules.ko = static_cast<KoRule>((data[2] / 3) % 2);
    rules.occupied = static_cast<OccupiedRule>((data[2] / 6) % 2);
    const bool dead_allowed = rules.suicide == SuicideRule::KeepChain;

    Position pos(board);
    std::vector<UndoRecord> records;
    std::vector<Position> snapshots;
    // Each step takes two bytes, at most 600 steps are run, and a lone last byte is ignored.
    for (size_t i = 3; i + 1 < size && i < 3 + 2 * 600; i += 2) {
        const std::uint8_t a = data[i];
        const std::uint8_t b = data[i + 1];
        // With nothing to undo, 0xFF falls through and is played as a pass, since its upper seven
        // bits are set.
        if (b == 0xFF && !records.empty()) {
            pos.undo(records.back());
            records.pop_back();
            check(pos.same_stones(snapshots.back()) && pos.hash() == snapshots.back().hash());
            check(pos.ko_point() == snapshots.back().ko_point());
            snapshots.pop_back();
            continue;
        }
        // On a 9x9 board, a = 20 gives x = 1 + 2 and y = 1 + 2, the point (3, 3).
        const Point p{1 + a % board.width(), 1 + (a / board.width()) % board.height()};
        const Color c = (b & 1) ? Color::White : Color::Black;
        // Snapshots and records are pushed and popped together, so the last snapshot is the
        // position before the last accepted step.
        snapshots.push_back(pos);
        records.emplace_back();
        const PlayResult r = (b & 0xFE) == 0xFE ? pos.pass(&records.back()) : pos.play(p, c, rules, &records.back());
        if (!r.played()) {
            check(pos.same_stones(snapshots.back()) && pos.hash() == snapshots.back().hash());
            records.pop_back();
            snapshots.pop_back();
        }
        check_model(pos, dead_allowed);
    }
    return 0;
}
