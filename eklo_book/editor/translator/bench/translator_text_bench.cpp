// The translation view at page scale: loading a 20,000-character page with 500 tokens (the first
// and the last load of the run side by side), and the edit filter's cost for one typed character
// and its Backspace.
#include "eklo_book/editor/translator/translator_text.h"
#include "eklo_book/editor/translator/translator_text_tokens.h"
#include "eklo_core/event_guard.h"

#include <QApplication>
#include <QKeyEvent>
#include <benchmark/benchmark.h>
#include <chrono>

using namespace eklo::book::translator;

namespace {

// 20,000 characters with 500 tokens: 100 paragraphs of 200 characters, each with a coordinate, a
// stone, a diagram reference (head and closing "@") and a line break.
QString page() {
    QString text;
    for (int i = 0; i < 100; ++i) {
        QString paragraph = QStringLiteral("Чорні грають у D4, потім ❶ і @DIAGRAM7: варіант@ ");
        while (paragraph.size() < 199) paragraph += QStringLiteral("довгий опис позиції ");
        text += paragraph.left(199) + u'\n';
    }
    return text;
}

void BM_SetTextPage(benchmark::State &state) {
    const QString text = page();
    TranslationText view;
    view.resize(800, 600);
    QList<double> times;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        view.set_text(text);
        QCoreApplication::processEvents();
        // The symbols of the previous load go as in the window's event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        times << std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    // A load late in the run costs what the first did: nothing piles up from load to load.
    state.counters["first_ms"] = times.first();
    state.counters["last_ms"] = times.last();
    state.counters["chars"] = double(text.size());
    state.counters["tokens"] = double(text_tokens(text).size());
}
BENCHMARK(BM_SetTextPage)->Unit(benchmark::kMillisecond);

void BM_TypeOneCharacter(benchmark::State &state) {
    TranslationText view;
    view.resize(800, 600);
    view.set_text(page());
    QTextCursor c = view.textCursor();
    c.setPosition(10000);
    view.setTextCursor(c);
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ї"));
        QApplication::sendEvent(&view, &press);
        QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(&view, &back);
    }
}
BENCHMARK(BM_TypeOneCharacter)->Unit(benchmark::kMicrosecond);

// The exact text back out of the page view: each autosave and each unit switch reads it.
void BM_SourceTextPage(benchmark::State &state) {
    TranslationText view;
    view.resize(800, 600);
    const QString text = page();
    view.set_text(text);
    for (auto _ : state) benchmark::DoNotOptimize(view.source_text());
    if (view.source_text() != text) state.SkipWithError("the page did not come back exactly");
}
BENCHMARK(BM_SourceTextPage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
