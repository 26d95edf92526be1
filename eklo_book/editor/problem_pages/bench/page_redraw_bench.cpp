// Cards drawn again over an answer page of a 300-page A4 book and saved (a verified full copy put in
// the file's place): one card, and a whole page of twelve (the 4 x 3 answer grid). The same cards are
// drawn on every iteration, so the file should not grow after the first.
#include "eklo_book/editor/problem_pages/page_redraw.h"
#include "eklo_book/editor/problem_pages/tests/card_rows.h"
#include "eklo_book/problem_book/problem_book_pdf.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace eklo::book;
using namespace eklo::book::problem_book;
using eklo::book::problem_pages::SlotRow;

const QString SGF = QStringLiteral("(;SZ[19]AB[cq][dq][eq]AW[cp][dp][ep][fq](;B[bp]C[Correct];W[bo];B[br])(;B[ar]))");

struct Book {
    QTemporaryDir dir;
    std::map<qint64, ProblemSnapshot> problems;
    ProblemBookOptions options;
    QString path;
    int answer_page = 0;

    Book() {
        std::vector<ProblemSnapshot> list(2000);
        for (int i = 0; i < 2000; ++i) {
            ProblemSnapshot &p = list[size_t(i)];
            p.problem_id = i + 1;
            p.canonical_sgf = SGF;
            p.question = QStringLiteral("Black to play and live");
            p.explanation = QStringLiteral("The hane at the edge makes two eyes.");
            problems.emplace(p.problem_id, p);
        }
        options.title = QStringLiteral("Redraw bench");
        path = dir.filePath(QStringLiteral("book.pdf"));
        const PdfBuildResult built = generate_problem_book_pdf(list, options, path);
        answer_page = *built.solutions_start_page + 10;
    }
    std::vector<SlotRow> rows(int count) const {
        QList<int> positions;
        for (int position = 1; position <= count; ++position) positions.append(position);
        return problem_pages::testing::card_rows(SGF, positions);
    }
};

Book &book() {
    static Book b;
    return b;
}

void redraw(benchmark::State &state, int cards) {
    Book &b = book();
    auto doc = MuPdfDocument::open(b.path);
    state.counters["pages"] = doc->page_count();
    const auto rows = b.rows(cards);
    const qint64 before = QFileInfo(b.path).size();
    for (auto _ : state) {
        problem_pages::draw_cards_over_page(*doc, b.answer_page - 1, rows, b.problems, b.options);
        benchmark::DoNotOptimize(_save_locally_redrawn_document(doc, b.path));
    }
    state.counters["kB_grown_per_save"] = double(QFileInfo(b.path).size() - before) / 1024.0 /
                                          double(state.iterations());
}

void BM_redraw_one_card_and_save(benchmark::State &state) { redraw(state, 1); }
BENCHMARK(BM_redraw_one_card_and_save)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_redraw_a_page_of_cards_and_save(benchmark::State &state) { redraw(state, 12); }
BENCHMARK(BM_redraw_a_page_of_cards_and_save)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
