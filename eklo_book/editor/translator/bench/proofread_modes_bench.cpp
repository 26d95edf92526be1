// The Moves mode's check of every line of a 300-page book (20,000 lines), each proposal checked
// and its colours taken from the diagram marks, as a batch over the whole book does.
#include "eklo_book/editor/translator/proofread_modes.h"
#include "eklo_book/editor/translator/proofread_run.h"
#include "eklo_book/editor/translator/proofread_store.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

using namespace eklo::book::translator;

namespace {

void BM_ValidateMovesBook(benchmark::State &state) {
    const QStringList words = {"Чорні", "ходять", "білих", "3", "і", "5", "«a»", "на", "@DIAGRAM2:Діаграма 2@", "ко"};
    std::mt19937 random(11);
    QStringList old_lines, new_lines;
    FrameMarks marks;
    for (int n = 1; n <= 60; ++n) marks.moves.insert(n, n % 2 ? QStringLiteral("black") : QStringLiteral("white"));
    marks.labels.append({QStringLiteral("a"), QStringLiteral("black")});
    for (int i = 0; i < 20000; ++i) {
        QString line;
        while (line.size() < 60) line += words[random() % words.size()] + u' ';
        old_lines << line;
        new_lines << QString(line).replace(QStringLiteral("білих 3"), QStringLiteral("білих ③"));
    }
    for (auto _ : state)
        for (qsizetype i = 0; i < old_lines.size(); ++i) {
            const auto check = validate_line(QStringLiteral("Moves"), old_lines[i], new_lines[i]);
            if (check.accept) benchmark::DoNotOptimize(sgf_colours(old_lines[i], new_lines[i], marks));
        }
}
BENCHMARK(BM_ValidateMovesBook)->Unit(benchmark::kMillisecond);

QString page_of(int lines) {
    QStringList out;
    for (int i = 0; i < lines; ++i)
        out << QStringLiteral("Рядок %1: чорні грають тут, а білі відповідають.").arg(i % 9);
    return out.join(u'\n');
}

// A zero-latency agent that proposes a spelling fix for every line.
ProofreadCall instant_agent() {
    return [](const QString &, const QString &request, int count, const QString &, bool) {
        QJsonArray out;
        for (int i = 0; i < count; ++i) out.append(QStringLiteral("Рядок 1: чорні грають тут, а білі відповідають!"));
        Q_UNUSED(request);
        return out;
    };
}

void BM_RunSixtyLinePage(benchmark::State &state) {
    const QString page = page_of(60);
    const auto agent = instant_agent();
    for (auto _ : state) benchmark::DoNotOptimize(run(agent, page, QStringLiteral("uk")));
}
BENCHMARK(BM_RunSixtyLinePage)->Unit(benchmark::kMillisecond);

// A batch of 300 pages: every page run and stored at once, the file rewritten each time.
void BM_BatchOf300Pages(benchmark::State &state) {
    const QString page = page_of(60);
    const auto agent = instant_agent();
    for (auto _ : state) {
        QTemporaryDir dir;
        BatchStore store(dir.path(), 1);
        for (int p = 1; p <= 300; ++p)
            store.put(p, QStringLiteral("uk"), QStringLiteral("Proofread"), page,
                      run(agent, page, QStringLiteral("uk")));
    }
}
BENCHMARK(BM_BatchOf300Pages)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
BENCHMARK_MAIN();
