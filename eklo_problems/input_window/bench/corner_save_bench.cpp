// A save from the "Save Problem" dialog into a corner problem database of 100,000 problems: the
// debug copy, the duplicate query by SGF hash and position codes, the source lookup, the insert and
// the problem file; and the texts the dialog opens with.
#include "eklo_problems/corner_db/corner_problem_db.h"
#include "eklo_problems/corner_db/problems_base.h"
#include "eklo_problems/input_window/corner_problem_save.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace eklo::problems;
using corner::Coords;

constexpr int PROBLEMS = 100000;

struct Filled {
    QTemporaryDir dir;
    input::CornerSaveLocation where{dir.filePath("problems_db/corner_probs.sqlite"), dir.filePath("data"),
                                    dir.filePath("problems_db/sgf")};
    Filled() {
        QDir().mkpath(dir.filePath("problems_db"));
        QDir().mkpath(where.debug_folder);
        corner::CornerProblemDB db(where.database);
        db.add_source("S", "Source");
        std::mt19937 rng(120);
        std::uniform_int_distribution<int> coordinate(1, 7), stones(3, 9);
        db.conn().run("BEGIN");
        for (int i = 0; i < PROBLEMS; ++i) {
            Coords black, white;
            for (int s = stones(rng); s > 0; --s) black.push_back({coordinate(rng), 12 + coordinate(rng)});
            for (int s = stones(rng); s > 0; --s) white.push_back({coordinate(rng), 12 + coordinate(rng)});
            const corner::PositionCodes codes = corner::position_codes(black, white);
            db.conn().run("INSERT INTO Corner_Prob (Cod_B, Cod_W, Question, CodSource, N_Prob, Level, SGF, SGF_Hash) "
                          "VALUES (?, ?, 'Black to live', 'S', ?, '5 kyu', '(;AB[aa])', ?)",
                          {codes.cod_b, codes.cod_w, i + 1, QString::number(i, 16).rightJustified(40, u'0')});
        }
        db.conn().commit();
    }
};

Filled &filled() {
    static Filled f;
    return f;
}

// Every question answered yes, so that each save writes.
struct Yes : input::CornerSaveQuestions {
    void inform(const QString &, const QString &) override {}
    bool ask_yes_no(const QString &, const QString &) override { return true; }
    std::optional<QString> ask_text(const QString &, const QString &) override { return QStringLiteral("N"); }
    void error(const QString &, const QString &) override {}
};

void BM_SaveNewProblem(benchmark::State &state) {
    corner::CornerProblemDB db(filled().where.database);
    Yes yes;
    int n = 0;
    for (auto _ : state) {
        ++n;
        // A position of its own each time, outside the stored ones' corner.
        input::CornerSaveInput in;
        in.black = {{19, 19}, {18, 19 - n % 7}, {17, 19 - n / 7 % 7}};
        in.white = {{16, 19 - n / 49 % 7}, {15, 19 - n / 343 % 7}};
        in.sgf = QStringLiteral("(;SZ[19]AB[ss][rr][qq]AW[pp]C[%1])").arg(n);
        in.texts = {"Black to live", "5 kyu", "Shikatsu (Сикацу)", "Source", "12", "ko, seki", ""};
        in.now = QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9));
        benchmark::DoNotOptimize(input::save_corner_problem(db, filled().where, in, yes));
    }
}
BENCHMARK(BM_SaveNewProblem)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_OpenDialogValues(benchmark::State &state) {
    corner::CornerProblemDB db(filled().where.database);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            input::open_corner_save(db, std::nullopt, std::nullopt, QStringLiteral("Black to live")));
}
BENCHMARK(BM_OpenDialogValues)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
