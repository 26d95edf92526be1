// The translation view at page scale: loading a 20,000-character page with 500 tokens, and the
// edit filter's cost for one typed character.
#include "eklo_book/editor/translator_text.h"

#include <QApplication>
#include <QKeyEvent>
#include <benchmark/benchmark.h>

using namespace eklo::book::translator;

namespace {

// The loop adds whole sentences until the length reaches 20000, then the cut makes it exact. Each
// fifth sentence starts with a newline.
QString page() {
    QString text;
    for (int i = 0; text.size() < 20000; ++i)
        text +=
            (i % 5 == 0 ? QStringLiteral("\n") : QString()) +
            QStringLiteral("Чорні грають у D4, потім ❶ і @DIAGRAM%1: варіант@ див. pg%2 **важливо**; ").arg(i).arg(i);
    return text.left(20000);
}

void BM_SetTextPage(benchmark::State &state) {
    const QString text = page();
    TranslationText view;
    view.resize(800, 600);
    for (auto _ : state) {
        view.set_text(text);
        // Delivers the events queued by set_text, so their cost is part of the measured time.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_SetTextPage)->Unit(benchmark::kMillisecond);

void BM_TypeOneCharacter(benchmark::State &state) {
    TranslationText view;
    view.resize(800, 600);
    view.set_text(page());
    QTextCursor c = view.textCursor();
    // The caret sits in the middle of the page, so text lies on both sides of the edit.
    c.setPosition(10000);
    view.setTextCursor(c);
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ї"));
        QApplication::sendEvent(&view, &press);
        // Backspace removes the typed letter, which keeps the page at the same size for each
        // iteration; the figure covers both key presses.
        QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(&view, &back);
    }
}
BENCHMARK(BM_TypeOneCharacter)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
