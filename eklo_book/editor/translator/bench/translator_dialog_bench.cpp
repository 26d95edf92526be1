// The translator window over a 600-page book on SQLite, half of its pages with a stored draft: the
// statuses of every row from the draft store, the repeated-phrase proposals of an edit, the idle
// start-up tick of the main window and the activity log window over a 50 MB log.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/translator/tests/translator_shelf.h"
#include "eklo_book/editor/translator/translator_dialog.h"
#include "eklo_book/editor/translator/translator_log_window.h"
#include "eklo_book/editor/translator/translator_startup.h"
#include "eklo_core/event_guard.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

using namespace eklo::book;
using namespace eklo::book::translator;
namespace fx = eklo::book::testing;

namespace {

// Answers for the main window with fixed values: book 7, the id under which Book600 stores its
// pages, page index 0, no diagrams and an empty text for each setting. Navigation and setting
// writes are ignored.
class BenchViewer : public TranslatorHost {
public:
    QString config;
    QWidget window_;
    qint64 book_id() const override { return 7; }
    QString config_file() const override { return config; }
    std::optional<int> current_page_index() const override { return 0; }
    void goto_page(int) override {}
    QList<QPair<qint64, int>> page_diagrams(int) override { return {}; }
    void open_diagram_from_text(qint64, int) override {}
    QString setting(const QString &) const override { return {}; }
    void set_setting(const QString &, const QString &) override {}
    QWidget *window() override { return &window_; }
};

// Fixture that each benchmark function builds before its timed loop. Members are destroyed in
// reverse order, so the window goes first, while the viewer it was given and both folders still
// exist; keep window as the last member.
struct Book600 {
    fx::TemporaryDataHome home;
    QTemporaryDir dir;
    BenchViewer viewer;
    std::unique_ptr<TranslatorDialog> window;
    Book600() {
        const QString path = home.path("shelf.sqlite");
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        fx::fill_translation_shelf(c, QString(), 7);
        for (int p = 0; p < 600; ++p) {
            // Page ids run from 10000 to 10599 and page numbers from 100 to 699. The draft keys
            // below are made from the same ids, so the two must change together.
            c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (?, 7, ?)", {10000 + p, 100 + p});
            c->execute("INSERT INTO page_translations (page_id, language, content) VALUES (?, 'ru', ?)",
                       {10000 + p, QStringLiteral("Чёрные %1 играют в D4.\nБелые отвечают.").arg(p)});
        }
        c->commit();
        c->close();
        fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
        // Set before the window is built, because the constructor receives this viewer and may ask
        // for the path at once.
        viewer.config = dir.filePath("book_editor_config.json");
        window = std::make_unique<TranslatorDialog>(viewer);
        // Half the pages carry a stored draft, as in a book under way.
        for (int p = 0; p < 600; p += 2) {
            // With even p only, the keys run from page:10000 to page:10598, 300 in all. The first
            // sentence carries p and differs from draft to draft; the second is identical in all
            // of them, which the repeat benchmark relies on.
            const QString key = QStringLiteral("page:%1").arg(10000 + p);
            JsonRecord d = window->draft(key);
            d.set("text", QStringLiteral("Чорні %1 грають у D4.\nБілі відповідають.").arg(p));
            d.set("status", "Edited");
            window->store->put(key, d);
        }
    }
};

void BM_RefreshList600(benchmark::State &state) {
    Book600 book;
    TranslatorDialog &window = *book.window;
    for (auto _ : state) window.refresh_list();
    state.counters["units"] = window.tree->topLevelItemCount();
}
// A fixed count also keeps the library from calling the function again and again in search of a
// suitable one, which would rebuild the 600 pages each time.
BENCHMARK(BM_RefreshList600)->Unit(benchmark::kMillisecond)->Iterations(3);

// The current page's edit changes a sentence that 299 other drafts also hold.
void BM_RepeatProposals600(benchmark::State &state) {
    Book600 book;
    TranslatorDialog &window = *book.window;
    window.select(QStringLiteral("page:10000"));
    JsonRecord d = window.draft(QStringLiteral("page:10000"));
    // The old text must be read before the next line replaces it. The record then holds both sides
    // of the edit: the second sentence as the other drafts have it, and the same sentence with one
    // more word.
    d.set("repeat_base", d.text("text"));
    d.set("text", QStringLiteral("Чорні 0 грають у D4.\nБілі відповідають одразу."));
    window.store->put(QStringLiteral("page:10000"), d);
    qsizetype proposals = 0;
    for (auto _ : state) proposals = window.repeat_proposals().size();
    state.counters["proposals"] = double(proposals);
}
BENCHMARK(BM_RepeatProposals600)->Unit(benchmark::kMillisecond)->Iterations(5);

// Automatic runs are off for the book: the tick reads the options and returns.
void BM_IdleStartupTick(benchmark::State &state) {
    Book600 book;
    // Resuming and scheduling do nothing here, so a tick can neither start a run nor queue another
    // tick, and each pass measures one call alone.
    struct Host : StartupHost {
        QString config;
        bool exists() const override { return true; }
        std::optional<qint64> book_id() const override { return 7; }
        QString config_file() const override { return config; }
        void resume_automatic_run() override {}
        void schedule(int, std::function<void()>) override {}
    } host;
    host.config = book.viewer.config;
    for (auto _ : state) startup_tick(host);
}
BENCHMARK(BM_IdleStartupTick)->Unit(benchmark::kMillisecond);

void BM_LogWindow50MB(benchmark::State &state) {
    Book600 book;
    {
        // The enclosing block matters: QFile buffers its writes, and its destructor flushes and
        // closes the file before the first window reads it. Truncate drops anything the journal
        // held before.
        QFile log(book.window->journal->path);
        log.open(QIODevice::WriteOnly | QIODevice::Truncate);
        const QByteArray line = R"({"time": "2026-12-31T20:00:00Z", "event": "request", "page": 12, "block": 3, )"
                                R"("requests": 41, "tokens": 5120, "details": "Gemini API · gemini-3.5-flash-lite"})"
                                "\n";
        // Whole lines are added until the chunk reaches 1 MiB, so it ends in a line break and
        // fifty copies in a row cut no record. The file comes to slightly over 50 MiB.
        QByteArray chunk;
        while (chunk.size() < (1 << 20)) chunk += line;
        for (int i = 0; i < 50; ++i) log.write(chunk);
    }
    for (auto _ : state) {
        // The window is built and destroyed in each pass, so the time covers both.
        ActivityLogWindow window(nullptr, *book.window->journal);
        benchmark::DoNotOptimize(window.table->topLevelItemCount());
    }
}
BENCHMARK(BM_LogWindow50MB)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv) {
    // Qt chooses its platform plugin while the application object is built, so the variable has to
    // be set before that. The application must in turn exist before the benchmarks run, since the
    // fixture creates widgets.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
