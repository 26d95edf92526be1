// A 1,000-problem A4 book with one answer each and a second language, rendered to a PDF; and four
// such books on four threads at once.
#include "eklo_book/problem_book/problem_book_pdf.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <thread>

namespace {

using namespace eklo::book::problem_book;

// Problems differ only in problem_id, which runs from 1 to 1000, so the drawing work is much the
// same for each.
std::vector<ProblemSnapshot> problems() {
    std::vector<ProblemSnapshot> out(1000);
    for (int i = 0; i < 1000; ++i) {
        ProblemSnapshot &p = out[size_t(i)];
        p.problem_id = i + 1;
        p.canonical_sgf = QStringLiteral(
            "(;SZ[19]AB[cq][dq][eq]AW[cp][dp][ep][fq](;B[bp]C[Correct];W[bo];B[br])(;B[ar]))");
        p.question = QStringLiteral("Black to play and live");
        p.secondary_question = QStringLiteral("Чорні грають і живуть");
        p.explanation = QStringLiteral("The hane at the edge makes two eyes.");
        p.secondary_explanation = QStringLiteral("Хане на краю дає два ока.");
    }
    return out;
}

ProblemBookOptions options() {
    ProblemBookOptions o;
    o.title = QStringLiteral("A thousand problems");
    // The code goes with the Cyrillic secondary texts that problems() fills in.
    o.secondary_language = QStringLiteral("uk");
    return o;
}

void BM_generate_problem_book_pdf(benchmark::State &state) {
    // The list and the folder are made before the loop, which keeps them out of the measured time.
    const auto list = problems();
    QTemporaryDir dir;
    for (auto _ : state) {
        ProblemBookOptions o = options();
        benchmark::DoNotOptimize(generate_problem_book_pdf(list, o, dir.filePath("book.pdf")));
    }
}
BENCHMARK(BM_generate_problem_book_pdf)->Unit(benchmark::kSecond)->Iterations(1);

void BM_four_books_on_four_threads(benchmark::State &state) {
    const auto list = problems();
    QTemporaryDir dir;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // The threads share the list and the folder by reference and only read them. The loop
            // counter is captured by value, giving each thread its own file, book0.pdf to
            // book3.pdf.
            threads.emplace_back([&list, &dir, t] {
                ProblemBookOptions o = options();
                generate_problem_book_pdf(list, o, dir.filePath(QStringLiteral("book%1.pdf").arg(t)));
            });
        }
        // Joining inside the loop counts the slowest book in the time, and a std::thread destroyed
        // while joinable would end the program.
        for (std::thread &t : threads) t.join();
    }
}
// The benchmark's own thread mostly waits in join, so its CPU time would say little; wall-clock
// time is reported instead.
BENCHMARK(BM_four_books_on_four_threads)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
