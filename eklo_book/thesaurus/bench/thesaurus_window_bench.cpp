// The thesaurus window over 5,000 cards: the list filled, one keystroke of the search, and the card
// editor's look-up of a typed form.
#include "eklo_book/thesaurus/thesaurus.h"
#include "eklo_book/thesaurus/thesaurus_entry_dialog.h"
#include "eklo_core/event_guard.h"
#include "eklo_core/toolkit/scheduler.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace eklo::book::thesaurus;

namespace {

QList<ThesaurusEntry> cards(int n) {
    const QStringList stems = {"атари",  "нидан-банэ", "сэмэаи",  "hane", "cut",
                               "tesuji", "joseki",     "моёбиру", "ко",   "сабаки"};
    QList<ThesaurusEntry> out;
    for (int i = 0; i < n; ++i) {
        ThesaurusEntry e;
        // The Russian stem is three places further on than the English one: card 7 is "моёбиру 7"
        // in English and "атари-7" in Russian.
        e.terms = {{"en", QString("%1 %2").arg(stems[i % 10]).arg(i)},
                   {"ru", QString("%1-%2").arg(stems[(i + 3) % 10]).arg(i)},
                   {"uk", QString("термін %1").arg(i)}};
        e.aliases = {{"ru", {QString("%1 вариант %2").arg(stems[(i + 5) % 10]).arg(i)}}};
        e.note = QString("Card %1 of the benchmark.").arg(i);
        out << e;
    }
    return out;
}

// Holds a dialog over a saved list of 5,000 cards. The folder is declared before the dialog, so it
// is destroyed after it and the file's place exists for the dialog's whole life.
struct Window {
    QTemporaryDir dir;
    std::unique_ptr<SixLanguageThesaurusDialog> window;
    Window() {
        const QString path = dir.filePath("book_six_language_thesaurus.json");
        QList<ThesaurusEntry> entries = cards(5000);
        // The file has to be written before the dialog is constructed on its path.
        save_thesaurus(path, entries);
        window = std::make_unique<SixLanguageThesaurusDialog>(nullptr, path);
        // An empty function takes the place of the sync step, so no sync work mixes with the
        // timings.
        window->schedule_sync = [](const QString &) {};
    }
};

void BM_Fill5000(benchmark::State &state) {
    Window w;
    for (auto _ : state) w.window->refresh();
}
BENCHMARK(BM_Fill5000)->Unit(benchmark::kMillisecond);

void BM_FilterKeystroke5000(benchmark::State &state) {
    Window w;
    // The shorter text is set before timing starts, so the first pass already changes the query.
    w.window->query.set(QStringLiteral("сабак"));
    bool longer = true;
    for (auto _ : state) {
        // Alternating the two texts makes each pass a real change: "сабаки" adds a letter, "сабак"
        // takes it away again.
        w.window->query.set(longer ? QStringLiteral("сабаки") : QStringLiteral("сабак"));
        longer = !longer;
    }
}
BENCHMARK(BM_FilterKeystroke5000)->Unit(benchmark::kMillisecond);

void BM_LookUp5000(benchmark::State &state) {
    Window w;
    // The virtual clock is created before the editor and outlives it, so the editor's delayed work
    // runs on this clock.
    eklo::toolkit::VirtualScheduler clock;
    EntryDialog editor(w.window.get());
    for (auto _ : state) {
        editor.queue_lookup(QStringLiteral("ru"), QStringLiteral("атари-12"));
        // Moving the clock forward lets the queued look-up run within the same pass, without a
        // real wait in the measurement.
        clock.advance(250);
    }
}
BENCHMARK(BM_LookUp5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Qt picks its platform when the application object is built, so the variable must be set
    // before that. A value given by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets need an application object, so it is created before the benchmarks run and lives
    // until they are done.
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
