// A book's contents at size, on a SQLite file and, when the test server is there, a PostgreSQL
// schema: loading 2,000 entries as the contents window does (language, diagram marks, entries;
// goal on PostgreSQL: at most 100 ms), and the contents headings written into a 300-page book with
// 600 entries in one transaction (goal on PostgreSQL: at most 1 s), and a contents import of 500
// pasted lines, parsed and inserted beside the 600 entries (goal: at most 200 ms).
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/core/contents_headings.h"
#include "eklo_book/editor/core/contents_import.h"
#include "eklo_book/editor/core/contents_store.h"

#include <QElapsedTimer>

#include <cstdio>
#include <functional>

using namespace eklo::book;
namespace cs = eklo::book::editor::contents_store;
namespace ch = eklo::book::editor::contents_headings;
namespace fx = eklo::book::testing;

namespace {

// Book 1: `entries` contents entries over `pages` pages, each with a Russian title; every page has a
// Russian text and a diagram link.
void fill(const ConnectionPtr &c, const QString &schema, int pages, int entries) {
    create_bookshelf_schema(c, {.schema = schema});
    // With an empty schema, as in the SQLite runs, table names stay bare.
    const auto T = [&](const char *name) {
        return schema.isEmpty() ? QString::fromLatin1(name) : qualified_table(schema, QString::fromLatin1(name));
    };
    // Each arg() call below puts this placeholder at every %2 of its statement, so one argument
    // serves several values.
    const QString ph = c->is_postgresql() ? "%s" : "?";
    c->execute("INSERT INTO " + T("books") + " (book_id, book_name, primary_language) VALUES (1, 'Bench', 'ru')");
    // The one diagram that every page link below refers to, so it is inserted before them.
    c->execute("INSERT INTO " + T("book_diagrams") + " (diagram_id, book_id, dia_name) VALUES (1, 1, 'd')");
    for (int page = 1; page <= pages; ++page) {
        // page_id is set equal to the page number, which lets the text and link inserts below use
        // `page` as the key without a lookup.
        c->execute(QStringLiteral("INSERT INTO %1 (page_id, book_id, page_number) VALUES (%2, 1, %2)")
                       .arg(T("book_pages"), ph),
                   {page, page});
        c->execute(QStringLiteral("INSERT INTO %1 (page_id, language, content) VALUES (%2, 'ru', %2)")
                       .arg(T("page_translations"), ph),
                   {page, QString::fromUtf8("Текст страницы %1.\nЧёрные начинают.\n").arg(page)});
        c->execute(QStringLiteral("INSERT INTO %1 (page_id, diagram_id, position_on_page, n_var) VALUES (%2, 1, 1, 0)")
                       .arg(T("page_diagram_links"), ph),
                   {page});
    }
    for (int i = 1; i <= entries; ++i) {
        // Integer division spreads the entries evenly over the pages. With 300 pages and 600
        // entries, entries 1 and 2 fall on page 1, entry 3 on page 2 and entry 600 on 1 + 599 *
        // 300 / 600 = 300. Levels cycle through 2, 3, 1.
        c->execute(QStringLiteral("INSERT INTO %1 (content_id, book_id, num_page, level) VALUES (%2, 1, %2, %2)")
                       .arg(T("book_contents"), ph),
                   {i, 1 + (i - 1) * pages / entries, 1 + i % 3});
        c->execute(QStringLiteral("INSERT INTO %1 (content_id, language, name) VALUES (%2, 'ru', %2)")
                       .arg(T("content_translations"), ph),
                   {i, QString::fromUtf8("Глава %1").arg(i)});
    }
    // Ends the filling before the callers start their timers, so its cost stays out of the
    // results.
    c->commit();
}

void run(const char *label, const std::function<ConnectionPtr()> &connect, const QString &schema) {
    {
        ConnectionPtr c = connect();
        fill(c, schema, 2000, 2000);
        QElapsedTimer timer;
        timer.start();
        // The language found here is the one the entries are loaded in, so this call has to come
        // first and counts towards the load time.
        const QString language = cs::resolve_content_language(*c, schema, 1);
        const auto marks = cs::diagram_map(*c, schema, 1);
        const auto entries = cs::load_contents(*c, schema, 1, language);
        std::printf("contents load %s, %lld entries, %lld marks: %lld ms\n", label,
                    static_cast<long long>(entries.size()), static_cast<long long>(marks.size()),
                    static_cast<long long>(timer.elapsed()));
        c->close();
    }
}

void run_headings(const char *label, const std::function<ConnectionPtr()> &connect, const QString &schema) {
    ConnectionPtr c = connect();
    fill(c, schema, 300, 600);
    QElapsedTimer timer;
    timer.start();
    ch::Result result;
    {
        // The inner block ends the transaction object's life before elapsed() is read, so the cost
        // of closing it is measured too.
        Transaction run(c);
        // No filled page text contains a chapter title, so all headings are new: 300 pages changed
        // and 600 headings added are the expected figures.
        result = ch::insert_contents_headings(*c, schema, 1, "ru", "ru");
    }
    std::printf("contents headings %s, 300 pages, 600 entries: %lld ms, %d pages changed, %d headings added\n", label,
                static_cast<long long>(timer.elapsed()), result.pages_changed, result.headings_added);
    c->close();
}

void run_import(const char *label, const std::function<ConnectionPtr()> &connect, const QString &schema) {
    ConnectionPtr c = connect();
    fill(c, schema, 300, 600);
    QStringList lines;
    for (int i = 1; i <= 500; ++i)
        lines << (i % 2 ? QString::fromUtf8("Урок %1. Основы .... %2") : QString::fromUtf8("\tЗадачи %1  %2"))
                     .arg(i)
                     .arg(1 + i % 300);
    const QString pasted = lines.join(u'\n');
    QElapsedTimer timer;
    timer.start();
    namespace ci = eklo::book::editor::contents_import;
    // Guessing the language and parsing are timed together with the insert; joining the lines is
    // not.
    const auto candidates = ci::candidates_from_text(pasted, ci::infer_toc_language_from_text(pasted, "ru"));
    const int created = ci::insert_candidates(*c, schema, 1, candidates);
    std::printf("contents import %s, 500 pasted lines: %lld ms, %d created\n", label,
                static_cast<long long>(timer.elapsed()), created);
    c->close();
}

} // namespace

int main() {
    fx::TemporaryDataHome home;
    // Each SQLite run gets its own file because fill() inserts fixed ids, which would collide with
    // an earlier run's rows. The files are created here, and the lambdas below open them without
    // the create option.
    for (const char *name : {"load.sqlite", "headings.sqlite", "import.sqlite"})
        Connection::open_sqlite(home.path(name), {.create = true})->close();
    run(
        "SQLite", [&] { return Connection::open_sqlite(home.path("load.sqlite")); }, QString());
    run_headings(
        "SQLite", [&] { return Connection::open_sqlite(home.path("headings.sqlite")); }, QString());
    run_import(
        "SQLite", [&] { return Connection::open_sqlite(home.path("import.sqlite")); }, QString());
    {
        // Each PostgreSQL run has its own schema object for the same reason. Only this first one
        // is tested with ok(): without a server the program ends here with status 0, so the SQLite
        // figures still count as a successful run.
        fx::PgTestSchema pg;
        if (!pg.ok()) {
            std::printf("PostgreSQL: no test server\n");
            return 0;
        }
        run(
            "PostgreSQL", [&] { return pg.connect(); }, pg.schema());
    }
    {
        fx::PgTestSchema pg;
        run_headings(
            "PostgreSQL", [&] { return pg.connect(); }, pg.schema());
    }
    fx::PgTestSchema pg;
    run_import(
        "PostgreSQL", [&] { return pg.connect(); }, pg.schema());
    return 0;
}
