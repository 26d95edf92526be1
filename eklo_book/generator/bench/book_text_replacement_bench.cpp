// "Replace Text in Book" and "Update Book Pages" over a 300-page book in 3 languages (900 page
// texts of about 1.5 KB, Latin letters left for Cyrillic ones in every one), on SQLite and on the
// PostgreSQL test server: the Find read with its match test, the Preview's changed rows, the write
// of all 900 changed rows with history, and 300 pages with 200 contents entries written at once.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/generator/book_pages_update.h"
#include "eklo_book/generator/saved_text_replacement.h"
#include "eklo_book/text/text_replace_rules.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace eklo::book;
using namespace eklo::book::generator;
namespace fx = eklo::book::testing;

namespace {

constexpr int PAGES = 300;
const QStringList LANGUAGES = {"en", "ru", "uk"};

// The text depends on nothing but the page number and the language, so update_pages() can rebuild
// a page's Russian text instead of reading it back from the database.
QString page_text(int page, const QString &language) {
    QString text;
    for (int line = 0; line < 20; ++line)
        text += QString::fromUtf8("Çàäà÷à %1 í³ ³ %2: ход чёрных, ответ на странице %3\n")
                    .arg(page)
                    .arg(language)
                    .arg(line);
    return text;
}

// PostgreSQL tables are addressed through the schema in the configuration, SQLite ones by the bare
// name. The test for a configuration comes first because db_type is read through it.
QString table(const fx::ShelfAccess &shelf, const char *name) {
    return shelf.config && shelf.config->db_type == DatabaseType::POSTGRESQL
               ? qualified_table(shelf.config->pg_schema, QString::fromLatin1(name))
               : QString::fromLatin1(name);
}

// Google Benchmark may call a benchmark function several times while it settles on an iteration
// count. Each call fills its shelf here, before the timed loop begins.
void fill(const fx::ShelfAccess &shelf) {
    ConnectionPtr c = shelf.connect();
    BookshelfSchemaOptions options;
    // The configuration is read only behind the PostgreSQL test; for SQLite the options keep their
    // default schema.
    if (c->is_postgresql()) options.schema = shelf.config->pg_schema;
    create_bookshelf_schema(c, options);
    c->execute(QStringLiteral("INSERT INTO %1 (book_id, book_name) VALUES (1, 'b')").arg(table(shelf, "books")));
    // page_id is set equal to page_number, so the text rows below can name their page without
    // reading a generated key back.
    for (int page = 1; page <= PAGES; ++page) {
        c->execute(QStringLiteral("INSERT INTO %1 (page_id, book_id, page_number) VALUES (?, 1, ?)")
                       .arg(table(shelf, "book_pages")),
                   {page, page});
        for (const QString &language : LANGUAGES)
            c->execute(QStringLiteral("INSERT INTO %1 (page_id, language, content) VALUES (?, ?, ?)")
                           .arg(table(shelf, "page_translations")),
                       {page, language, page_text(page, language)});
    }
    // The benchmarks read through connections of their own, which would not see these rows before
    // a commit.
    c->commit();
    c->close();
}

// The lambda holds its own copy of the shelf, so it does not depend on the lifetime of the
// argument. It connects anew each time it is called.
OpenBooks opener(const fx::ShelfAccess &shelf) {
    return [shelf] { return BooksConnection{shelf.connect(), nullptr, shelf.config}; };
}

// Fixes the second argument, which gives changed_rows() the plain text-to-text function it is
// passed below.
QString repaired(const QString &text) { return repair_legacy_symbols(text, {0, 3}); }

// 0: Find (read and match test), 1: Preview (read and changed rows), 2: write 900 rows.
void run(benchmark::State &state, const fx::ShelfAccess &shelf) {
    fill(shelf);
    const OpenBooks open = opener(shelf);
    // The rule is built once, outside the loop, so the Find case times reading and matching
    // without the cost of building it.
    text::TextRuleFields fields;
    fields.source = QString::fromUtf8("í³");
    const text::TextRule rule(fields);
    const auto read = [&] {
        return on_books_connection(open, [](BooksConnection &b) { return read_page_texts(b, {1}); });
    };
    // write_changes() and undo_last_replacement() must be given the same history folder. It is
    // deleted with its contents when run() returns.
    QTemporaryDir history;
    const QString id = active_database_id(open);
    for (auto _ : state) {
        if (state.range(0) == 0) {
            int matching = 0;
            for (const StoredPageText &stored : read()) matching += rule.matches(stored.text);
            benchmark::DoNotOptimize(matching);
        } else if (state.range(0) == 1) {
            benchmark::DoNotOptimize(changed_rows(read(), repaired).size());
        } else {
            // Reading the texts and working out the rows is preparation here, so the clock stands
            // still for it and only write_changes() is timed.
            state.PauseTiming();
            const QList<ReplacementRow> rows = changed_rows(read(), repaired);
            state.ResumeTiming();
            write_changes(open, 1, rows, id, history.path());
            state.PauseTiming();
            // The next iteration relies on the old texts being back, since changed_rows() is there
            // to find texts that repaired() still alters. This runs with the clock stopped as
            // well.
            undo_last_replacement(open, 1, history.path());
            state.ResumeTiming();
        }
    }
}

void update_pages(benchmark::State &state, const fx::ShelfAccess &shelf) {
    fill(shelf);
    QList<PageEntry> pages;
    for (int page = 1; page <= PAGES; ++page) {
        QString text = page_text(page, "ru");
        // Pages 3, 6 and so on up to 300 get no heading. That leaves 300 - 100 = 200 pages with
        // one, which are the source of the 200 contents entries.
        if (page % 3 != 0) text.prepend(QString::fromUtf8("## Раздел %1\n").arg(page));
        pages << PageEntry{page, normalise_page_text(text)};
    }
    // Entries are derived once before the loop, so the timing covers connecting, writing and
    // closing, but not the search for headings.
    const QList<ContentsEntry> entries = contents_entries(pages, "ru");
    for (auto _ : state) {
        ConnectionPtr c = shelf.connect();
        const QString schema = c->is_postgresql() ? shelf.config->pg_schema : QString();
        benchmark::DoNotOptimize(write_book_pages(c, schema, 1, pages, "ru", entries, true));
        c->close();
    }
    // Reports the number of entries with the result, which shows whether the headings were
    // recognised as intended.
    state.counters["contents"] = double(entries.size());
}

void BM_ReplaceTextSqlite(benchmark::State &state) {
    fx::SqliteTestShelf sqlite;
    run(state, sqlite.shelf);
}
// The three arguments select the branches of run(): 0 for Find, 1 for Preview and 2 for the write.
BENCHMARK(BM_ReplaceTextSqlite)->Arg(0)->Arg(1)->Arg(2)->ArgName("find_preview_write")->Unit(benchmark::kMillisecond);

void BM_ReplaceTextPostgresql(benchmark::State &state) {
    fx::PgTestShelf pg;
    if (!pg.ok()) {
        // SkipWithError() only marks the run as skipped and does not leave the function, so the
        // return is needed to keep run() away from a missing server.
        state.SkipWithError("no PostgreSQL test server");
        return;
    }
    run(state, pg.shelf);
}
BENCHMARK(BM_ReplaceTextPostgresql)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("find_preview_write")
    ->Unit(benchmark::kMillisecond);

void BM_UpdateBookPagesSqlite(benchmark::State &state) {
    fx::SqliteTestShelf sqlite;
    update_pages(state, sqlite.shelf);
}
BENCHMARK(BM_UpdateBookPagesSqlite)->Unit(benchmark::kMillisecond);

void BM_UpdateBookPagesPostgresql(benchmark::State &state) {
    fx::PgTestShelf pg;
    if (!pg.ok()) {
        state.SkipWithError("no PostgreSQL test server");
        return;
    }
    update_pages(state, pg.shelf);
}
BENCHMARK(BM_UpdateBookPagesPostgresql)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
