// The publication of a stored layout revision of about 300 pages on the server that EKLO_TEST_PG_*
// name (scripts/pg-cluster.sh start DIR): the text of a 300-page book read through "book_text_pg"
// and 1,200 problems with their diagrams, planned, drawn into the PDF and recorded as the book's
// build; one run (it takes about a minute). EKLO_BENCH_KEEP_PDF=1 keeps the PDF for checking.
//   layout_publish_bench
#include "bench_book.h"
#include "eklo_book/layouts/pg/layout_publisher.h"
#include "eklo_core/event_guard.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>

using namespace eklo::book::layouts;

namespace {

// The shapes rotate with n % 3: problem 1 takes the second, problem 2 the third and problem 3 the
// first. The chosen stones go into the root node, ahead of the two moves.
QJsonObject problem(int n) {
    static const QStringList shapes{QStringLiteral("AB[cq][dq][eq]AW[cp][dp][ep][fq]"),
                                    QStringLiteral("AB[pc][qc][rc][sd]AW[pb][qb][rb][od]"),
                                    QStringLiteral("AB[cc][dc][ec][cd]AW[bd][be][dd][ed]")};
    return {{"title", QStringLiteral("Problem %1").arg(n)},
            {"sgf", QStringLiteral("(;GM[1]FF[4]SZ[19]%1;B[bp];W[bo])").arg(shapes[n % shapes.size()])},
            {"question", QStringLiteral("Black to play and live.")}};
}

// One chapter with two sections, text before problems. The text unit only names the book to read
// from, while the 1,200 problems are written out inside the plan itself.
BookPlan plan(qint64 book) {
    QJsonArray problems;
    for (int n = 1; n <= 1200; ++n) problems.append(problem(n));
    const QJsonObject text{{"id", "text"},
                           {"kind", "text"},
                           {"source", QJsonObject{{"type", "book_text_pg"}, {"book_id", book}, {"language", "en"}}}};
    const QJsonObject tasks{
        {"id", "tasks"}, {"kind", "problems"}, {"source", QJsonObject{{"type", "inline"}, {"items", problems}}}};
    return BookPlan::from_mapping(QJsonObject{
        {"id", "bench"},
        {"title", "A book of three hundred pages"},
        {"layout_id", "classic_go_book"},
        {"chapters",
         QJsonArray{QJsonObject{
             {"id", "c1"},
             {"title", "Chapter"},
             {"sections",
              QJsonArray{QJsonObject{{"id", "s1"}, {"title", "Lessons"}, {"units", QJsonArray{text}}},
                         QJsonObject{{"id", "s2"}, {"title", "Problems"}, {"units", QJsonArray{tasks}}}}}}}}});
}

} // namespace

int main(int argc, char **argv) {
    // Qt reads the platform name when the application object is built, so this has to come first;
    // it lets the program run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QGuiApplication> app(argc, argv);
    const eklo::book::ConnectionPtr c = bench::open_test_server();
    // A missing server ends the run with exit code 0, so it does not count as a failure.
    if (!c) {
        std::printf("(no EKLO_TEST_PG_* server: nothing to measure)\n");
        return 0;
    }
    const QString schema = QStringLiteral("bench_layout_publish");
    const qint64 book = bench::fresh_book(c, schema, 300);
    // Each page gets one English text of 24 sentences of 77 characters, 1,848 in all. The doubled
    // quote is SQL's way to write an apostrophe inside a string.
    c->run(QStringLiteral("INSERT INTO %1.page_translations (page_id, language, content) SELECT p.page_id, 'en', "
                          "repeat('A lesson page of text, set in the book''s body face and flowed over the page. ', "
                          "24) FROM %1.book_pages p")
               .arg(schema));
    // The layout tables refer to the books table, so fresh_book must have run before
    // ensure_tables, and ensure_tables before save_revision.
    auto repository = std::make_shared<BookLayoutProjectRepository>(c, schema);
    repository->ensure_tables();
    const qint64 project = repository->save_revision(book, plan(book)).project_id;
    // Ends the setup transaction, so that its writes and advisory locks are not carried into the
    // measured part. The schema now outlives an aborted run; the next run drops it in fresh_book.
    c->commit();

    BookLayoutPublisher publisher(repository, nullptr, std::nullopt, nullptr, [] {
        return GamesConnectionScope(nullptr); // no games unit: never opened
    });
    // The text source gets the connection and the schema under these keys, which must match the
    // names the adapters look up.
    const QVariantMap context{{QStringLiteral("books_connection"), QVariant::fromValue(c)},
                              {QStringLiteral("books_schema"), schema}};
    QTemporaryDir dir;
    QElapsedTimer t;
    // Setup stays outside the figure; the commit after publishing is inside it, because the build
    // record only becomes permanent there.
    t.start();
    const LayoutPublicationResult result = publisher.publish(project, dir.filePath("book.pdf"), context);
    c->commit();
    const double ms = t.nsecsElapsed() / 1e6;
    const int pages = result.pdf.page_count;
    std::printf("%-48s %10.2f ms (%d pages, %lld bytes)\n", "publish: plan, draw, record", ms, pages,
                static_cast<long long>(QFileInfo(dir.filePath("book.pdf")).size()));
    // Runs after the clock was read, so the cleanup does not count.
    c->run(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema));
    c->commit();
    // Only the presence of the variable is tested, so a value of 0 keeps the PDF as well. Without
    // setAutoRemove(false) the directory would be deleted with the PDF when dir goes out of scope.
    if (qEnvironmentVariableIsSet("EKLO_BENCH_KEEP_PDF")) {
        dir.setAutoRemove(false);
        std::printf("PDF kept: %s\n", qPrintable(dir.filePath("book.pdf")));
    }
    return 0;
}
