// The diagram style batch's preview of 300 pages in three languages and its apply, on SQLite.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/profiles/diagram_style_batch.h"

#include <benchmark/benchmark.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;
namespace sb = eklo::book::editor::diagram_style_batch;

namespace {

// A temporary shelf with one book of 300 pages and a text in each of three languages, 900 texts in
// all. The home is declared first because the path is built from it.
struct Shelf {
    fx::TemporaryDataHome home;
    QString path = home.path("shelf.sqlite");
    qint64 book = 0;
    Shelf() {
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        create_bookshelf_schema(c);
        book = fx::insert_returning_key(c, "INSERT INTO books (book_name) VALUES ('B')", {}, "book_id");
        for (int page = 1; page <= 300; ++page) {
            const qint64 id = fx::insert_returning_key(c, "INSERT INTO book_pages (book_id, page_number) VALUES (?, ?)",
                                                       {book, page}, "page_id");
            for (const char *language : {"ru", "uk", "en"}) {
                QString text;
                // Each number occurs twice, once inside a sentence and once alone on a line, so
                // the batch meets both running mentions and captions. Numbers are page * 4 + k, 5
                // to 8 on page 1 and 9 to 12 on page 2, and never repeat within a language.
                for (int k = 1; k <= 4; ++k)
                    text += QStringLiteral("Абзац текста страницы, в котором на диа. %1 видно продолжение.\nДиа. %1\n")
                                .arg(page * 4 + k);
                c->execute("INSERT INTO page_translations (page_id, language, content) VALUES (?, ?, ?)",
                           {id, QString::fromLatin1(language), text});
            }
        }
        c->commit();
        c->close();
        fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
    }
};

void BM_PreviewOf300PagesIn3Languages(benchmark::State &state) {
    Shelf shelf;
    // Built after the shelf, whose constructor activates the database profile.
    sb::Repository repository({shelf.book}, shelf.home.path("book_editor_config.json"));
    for (auto _ : state) benchmark::DoNotOptimize(repository.preview(1, 300, sb::ALL_LANGUAGES, std::nullopt));
}
BENCHMARK(BM_PreviewOf300PagesIn3Languages)->Unit(benchmark::kMillisecond);

void BM_ApplyOf900Texts(benchmark::State &state) {
    // Applying changes the stored texts, so each round needs a fresh shelf and a fresh preview;
    // both are made while the clock is stopped.
    for (auto _ : state) {
        state.PauseTiming();
        Shelf shelf;
        sb::Repository repository({shelf.book}, shelf.home.path("book_editor_config.json"));
        const auto changes = repository.preview(1, 300, sb::ALL_LANGUAGES, std::nullopt);
        state.ResumeTiming();
        benchmark::DoNotOptimize(repository.apply(changes, repository.backup_folder()));
    }
}
// The library would choose the number of rounds from the measured time alone and ignore the long
// untimed setup, so the count is fixed at three.
BENCHMARK(BM_ApplyOf900Texts)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
