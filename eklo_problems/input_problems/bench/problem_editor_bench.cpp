// The problem editor's window-free core on trees of 10^4 nodes: 300 lines of 50 moves below a
// corner setup (wide) and one line of 10^4 moves (deep). Import, rebuild below the root, the
// variants rows, a step at the far end of the deep line, undo and redo, SGF generation, and the
// whole-tree transforms (rotate, mirror, shift, reverse colours, normalise) on the wide tree.
#include "eklo_problems/input_problems/language_detection.h"
#include "eklo_problems/input_problems/problem_editor.h"
#include "eklo_problems/input_problems/problem_sgf_import.h"
#include "eklo_problems/input_problems/tree_edits.h"
#include "eklo_problems/input_problems/variants_tree_rows.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace eklo::problems;
using namespace eklo::problems::input;

QString point(int x, int y) { return QString(QChar(u'a' + x - 1)) + QChar(u'a' + y - 1); }

// 300 lines of 50 moves from a corner position; each line walks its own free points.
QString wide_sgf() {
    std::mt19937 rng(7);
    QString s = "(;SZ[19]AB[pd][qf][oc]AW[qd][pe][qe]";
    for (int line = 0; line < 300; ++line) {
        s += "(";
        std::vector<std::pair<int, int>> free;
        for (int x = 1; x <= 19; ++x) {
            for (int y = 1; y <= 8; ++y) free.emplace_back(x, y);
        }
        std::shuffle(free.begin(), free.end(), rng);
        int k = 0;
        for (int i = 0; i < 50; ++i) {
            auto [x, y] = free[static_cast<size_t>(k++)];
            while ((x == 16 && y == 4) || (x == 17 && (y == 6 || y == 4 || y == 5)) || (x == 15 && y == 3) ||
                   (x == 16 && y == 5))
                std::tie(x, y) = free[static_cast<size_t>(k++)];
            s += QStringLiteral(";%1[%2]").arg(i % 2 ? "W" : "B", point(x, y + 10));
        }
        s += ")";
    }
    return s + ")";
}

// One line of 10^4 moves on 19x19: stones are placed and taken as the line runs; illegal
// points are read as nodes without moves.
QString deep_sgf() {
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> c(1, 19);
    QString s = "(;SZ[19]";
    for (int i = 0; i < 10000; ++i) s += QStringLiteral(";%1[%2]").arg(i % 2 ? "W" : "B", point(c(rng), c(rng)));
    return s + ")";
}

const QString &text_of(int shape) {
    static const QString wide = wide_sgf();
    static const QString deep = deep_sgf();
    return shape == 0 ? wide : deep;
}

void BM_import_problem_sgf(benchmark::State &state) {
    const QString &text = text_of(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(import_problem_sgf(text));
}
BENCHMARK(BM_import_problem_sgf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One root of N distinct identifiers (other programs' own properties) at N, 2N and 4N: the time
// per identifier stays flat.
void BM_import_many_identifiers_in_one_node(benchmark::State &state) {
    QString text = QStringLiteral("(;GM[1]SZ[9]");
    for (qsizetype k = 0; k < state.range(0); ++k) {
        QString name;
        for (qsizetype v = k; name.size() < 4; v /= 26) name += QChar(static_cast<char16_t>(u'A' + v % 26));
        text += QStringLiteral("X") + name + QStringLiteral("[x]");
    }
    text += QStringLiteral(";B[ee])");
    for (auto _ : state) benchmark::DoNotOptimize(import_problem_sgf(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_import_many_identifiers_in_one_node)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_editor_import_sgf_full(benchmark::State &state) {
    const QString &text = text_of(static_cast<int>(state.range(0)));
    ProblemEditor editor(QVariantMap{});
    for (auto _ : state) editor.import_sgf_full(text);
}
BENCHMARK(BM_editor_import_sgf_full)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_rebuild_subtree_states(benchmark::State &state) {
    auto p = import_problem_sgf(text_of(static_cast<int>(state.range(0))));
    for (auto _ : state) rebuild_subtree_states(p.root.get());
}
BENCHMARK(BM_rebuild_subtree_states)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_variant_rows(benchmark::State &state) {
    auto p = import_problem_sgf(text_of(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        const auto numbering = variation_numbering(p.root.get());
        benchmark::DoNotOptimize(build_variant_rows(p.root.get(), numbering, 1));
    }
}
BENCHMARK(BM_variant_rows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_step_at_depth_10000(benchmark::State &state) {
    ProblemEditor editor(QVariantMap{});
    editor.import_sgf_full(text_of(1));
    editor.set_mode("variations");
    editor.goto_end();
    for (auto _ : state) {
        editor.step_back();
        editor.step_forward();
    }
}
BENCHMARK(BM_step_at_depth_10000)->Unit(benchmark::kMillisecond);

void BM_undo_redo(benchmark::State &state) {
    ProblemEditor editor(QVariantMap{});
    for (int x = 1; x <= 19; ++x) editor.on_board_click(x, 1);
    for (auto _ : state) {
        editor.undo_action();
        editor.redo_action();
    }
}
BENCHMARK(BM_undo_redo)->Unit(benchmark::kMicrosecond);

void BM_generate_sgf(benchmark::State &state) {
    ProblemEditor editor(QVariantMap{});
    editor.import_sgf_full(text_of(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(editor.generate_sgf());
}
BENCHMARK(BM_generate_sgf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Every node with an English and a Russian comment: the tree for one language alone (goal 50 ms
// for 10^4 nodes), and the language of its texts (goal 10 ms).
void give_every_node_texts(ProblemNode *root) {
    std::vector<ProblemNode *> stack{root};
    while (!stack.empty()) {
        ProblemNode *n = stack.back();
        stack.pop_back();
        n->comments_by_lang.set("en", "Black lives");
        n->comments_by_lang.set("ru", QStringLiteral("Чёрные живут"));
        n->comment = "Black lives";
        for (auto &c : n->children) stack.push_back(c.get());
    }
}

void BM_generate_one_language_sgf(benchmark::State &state) {
    ProblemEditor editor(QVariantMap{});
    editor.import_sgf_full(text_of(static_cast<int>(state.range(0))));
    give_every_node_texts(editor.root_node.get());
    for (auto _ : state) benchmark::DoNotOptimize(editor.generate_sgf(std::nullopt, "ru"));
}
BENCHMARK(BM_generate_one_language_sgf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_detect_tree_language(benchmark::State &state) {
    ProblemEditor editor(QVariantMap{});
    editor.import_sgf_full(text_of(static_cast<int>(state.range(0))));
    give_every_node_texts(editor.root_node.get());
    for (auto _ : state) benchmark::DoNotOptimize(detect_tree_language(editor.root_node.get()));
}
BENCHMARK(BM_detect_tree_language)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
// Each transform on the wide tree in the editor, with the rebuild and refresh it does. Two turns
// or mirrors per round bring the tree back, so every round starts from the same tree.
void BM_tree_transform(benchmark::State &state) {
    static const char *kinds[] = {"rot_cw", "flip_h", "shift", "reverse", "normalize"};
    const QString kind = kinds[state.range(0)];
    ProblemEditor editor(QVariantMap{{"ask_variant_name_on_new", false}});
    editor.import_sgf_full(text_of(0));
    for (auto _ : state) {
        if (kind == "shift") editor.shift_position(1, 0), editor.shift_position(-1, 0);
        else if (kind == "reverse") editor.reverse_colors(), editor.reverse_colors();
        else if (kind == "normalize") editor.normalize_corner_position(), editor.apply_transform("rot_ccw");
        else editor.apply_transform(kind), editor.apply_transform(kind == "rot_cw" ? "rot_ccw" : kind);
    }
    state.SetLabel(kind.toStdString() + " (two per round)");
}
BENCHMARK(BM_tree_transform)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
