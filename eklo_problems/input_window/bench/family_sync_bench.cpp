// The generated-family sync of a book save on the PostgreSQL test server of scripts/test.sh
// (EKLO_TEST_PG_*): a book of 1,000 tasks, each with two answers, whose every problem row carries
// the book's options (47 KB of JSON). A save that leaves the answer selection as it was, a save
// that changes it (every row's options rewritten), and a replacement of a task whose diagrams
// stand on 12 pages with texts in two languages. Each round runs in the save's transaction and is
// rolled back, so every round starts from the same book.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/event_guard.h"
#include "eklo_problems/input_window/problem_family_sync.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace eklo::book;
using namespace eklo::problems::input_window;
namespace fx = eklo::book::testing;

namespace {

constexpr qint64 BOOK = 1;
constexpr int TASKS = 1000, TASKS_PER_PAGE = 10, ANSWERS_PER_PAGE = 12;
// Task 1 shows its task and one answer on each of 11 further pages: 12 pages with its diagrams.
constexpr int SPREAD_TASK = 1, SPREAD_ANSWERS = 11;

// The book's options: the selected answers of every problem and edited answer texts, 47 KB.
QString book_options() {
    QJsonObject selected;
    for (int id = 1; id <= TASKS; ++id) selected.insert(QString::number(1000 + id), QJsonArray{1, 2});
    QJsonObject texts;
    for (int id = 1; id <= 250; ++id)
        texts.insert(QStringLiteral("%1:1:uk").arg(1000 + id), QStringLiteral("Відповідь з поясненням %1").arg(id));
    QJsonObject o{{"title", "Bench"},
                  {"language", "uk"},
                  {"secondary_language", "en"},
                  {"page_format", "A5"},
                  {"solution_policy", "selected"},
                  {"selected_solution_variations", selected},
                  {"solution_text_overrides", texts}};
    const int size = static_cast<int>(QJsonDocument(o).toJson(QJsonDocument::Compact).size());
    o.insert("book_info_text", QString(std::max(0, 47 * 1024 - size - 20), u'x'));
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QString answer_paths(int count) {
    QString s = "(;SZ[19]AB[cq][dq]AW[cp][dp]";
    for (int i = 0; i < count; ++i) s += QStringLiteral("(;B[%1%2])").arg(QChar(u'a' + i % 19), QChar(u'a' + i / 19));
    return s + ")";
}

struct Book {
    std::optional<fx::PgTestSchema> pg;
    ConnectionPtr conn;
    bool ok = false;
    QString t(const char *name) const { return qualified_table(pg->schema(), QString::fromLatin1(name)); }
};

Book &book() {
    static Book b = [] {
        Book s;
        if (qEnvironmentVariableIsEmpty("EKLO_TEST_PG_HOST")) return s;
        s.pg.emplace();
        if (!s.pg->ok()) return s;
        ConnectionPtr c = s.pg->connect();
        BookshelfSchemaOptions options;
        options.schema = s.pg->schema();
        create_bookshelf_schema(c, options);
        // The generated book's problem rows (the references to the problem database left out).
        c->run("CREATE TABLE " + s.t("book_problem_links") +
               " (book_id INTEGER NOT NULL, problem_id BIGINT NOT NULL, sequence_number INTEGER NOT NULL, task_page "
               "INTEGER NOT NULL, answer_pages INTEGER[] NOT NULL DEFAULT '{}', source_tree_sha256 CHAR(64) NOT NULL, "
               "problem_snapshot JSONB NOT NULL, layout_options JSONB NOT NULL DEFAULT '{}'::jsonb, PRIMARY KEY "
               "(book_id, problem_id), UNIQUE (book_id, sequence_number))");
        c->run("INSERT INTO " + s.t("books") + " (book_id, book_name, pdf_path) VALUES (?, 'Bench', 'b.pdf')", {BOOK});
        const int task_pages = TASKS / TASKS_PER_PAGE;
        const int answer_pages = (2 * TASKS + ANSWERS_PER_PAGE - 1) / ANSWERS_PER_PAGE + SPREAD_ANSWERS;
        c->run("INSERT INTO " + s.t("book_pages") +
                   " (page_id, book_id, page_number) SELECT i, ?, i FROM generate_series(1, ?) i",
               {BOOK, task_pages + answer_pages});
        // Tasks: ten to a page, diagram k's id is k; answers of task k: ids 10000 + 2k - 1 and 10000 + 2k.
        c->run("INSERT INTO " + s.t("book_diagrams") +
                   " (diagram_id, book_id, dia_name, sgf, diagram_type) SELECT k, ?, 'Problem ' || k, ?, 'problem' "
                   "FROM generate_series(1, ?) k",
               {BOOK, answer_paths(2), TASKS});
        c->run("INSERT INTO " + s.t("page_diagram_links") +
                   " (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) SELECT k, (k - 1) / ? + "
                   "1, k, (k - 1) % ? + 1, 0, 10, 10, 200, 200 FROM generate_series(1, ?) k",
               {TASKS_PER_PAGE, TASKS_PER_PAGE, TASKS});
        c->run("INSERT INTO " + s.t("book_diagrams") +
                   " (diagram_id, book_id, dia_name, sgf, diagram_type) SELECT 10000 + a, ?, 'Problem ' || ((a + 1) / "
                   "2) || ' - solution ' || (2 - a % 2), ?, 'solution' FROM generate_series(1, ?) a",
               {BOOK, answer_paths(2), 2 * TASKS});
        c->run("INSERT INTO " + s.t("page_diagram_links") +
                   " (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) SELECT 10000 + a, ? + (a "
                   "- 1) / ? + 1, 10000 + a, (a - 1) % ? + 1, 2 - a % 2, 10, 10, 200, 200 FROM generate_series(1, ?) a",
               {task_pages, ANSWERS_PER_PAGE, ANSWERS_PER_PAGE, 2 * TASKS});
        // Task 1's further answers, one on each of the last pages.
        const int first_spread_page = task_pages + (2 * TASKS + ANSWERS_PER_PAGE - 1) / ANSWERS_PER_PAGE + 1;
        c->run("INSERT INTO " + s.t("book_diagrams") +
                   " (diagram_id, book_id, dia_name, sgf, diagram_type) SELECT 20000 + a, ?, 'Problem 1 - solution ' "
                   "|| (2 + a), ?, 'solution' FROM generate_series(1, ?) a",
               {BOOK, answer_paths(2), SPREAD_ANSWERS - 1});
        c->run("INSERT INTO " + s.t("page_diagram_links") +
                   " (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) SELECT 20000 + a, ? + a, "
                   "20000 + a, 1, 1, 10, 10, 200, 200 FROM generate_series(1, ?) a",
               {first_spread_page - 1, SPREAD_ANSWERS - 1});
        // Texts in both languages on every page, one paragraph under each diagram token.
        c->run("INSERT INTO " + s.t("page_translations") +
               " (page_id, language, content) SELECT p.page_id, lang, '# Page' || string_agg(E'\\n\\n### "
               "@DIAGRAM' || l.position_on_page || ':' || d.dia_name || E'@\\nThe old text of ' || d.dia_name, '' "
               "ORDER BY l.position_on_page) FROM " +
               s.t("book_pages") + " p JOIN " + s.t("page_diagram_links") + " l ON l.page_id = p.page_id JOIN " +
               s.t("book_diagrams") +
               " d ON d.diagram_id = l.diagram_id CROSS JOIN (VALUES ('uk'), ('en')) v(lang) GROUP BY p.page_id, "
               "lang");
        // Stored as the generator stores them (lz4 where the server has it).
        c->run("SELECT set_config('default_toast_compression', 'lz4', true) FROM pg_settings WHERE name = "
               "'default_toast_compression' AND 'lz4' = ANY (enumvals)");
        c->run("INSERT INTO " + s.t("book_problem_links") +
                   " (book_id, problem_id, sequence_number, task_page, answer_pages, source_tree_sha256, "
                   "problem_snapshot, layout_options) SELECT ?, 1000 + k, k, (k - 1) / ? + 1, '{}', repeat('0', 64), "
                   "'{}'::jsonb, ?::jsonb FROM generate_series(1, ?) k",
               {BOOK, TASKS_PER_PAGE, book_options(), TASKS});
        c->commit();
        c->run("ANALYZE");
        c->commit();
        s.conn = c;
        s.ok = true;
        return s;
    }();
    return b;
}

void sync_rounds(benchmark::State &state, int sequence, const QString &sgf, const std::optional<QVariantMap> &record,
                 const QString &prepare = {}) {
    Book &b = book();
    if (!b.ok) {
        state.SkipWithError("no PostgreSQL test server (EKLO_TEST_PG_*)");
        return;
    }
    DatabaseAdapter db(b.conn, b.pg->schema());
    for (auto _ : state) {
        state.PauseTiming();
        if (!prepare.isEmpty()) b.conn->run(prepare);
        state.ResumeTiming();
        const FamilySyncOutcome out = sync_generated_problem_family(db, BOOK, sequence, sgf, 0, record);
        benchmark::DoNotOptimize(out);
        state.PauseTiming();
        b.conn->rollback();
        state.ResumeTiming();
    }
}

// Task 500 saved again with the answers the book already pins: no row's options change.
void BM_FamilySyncUnchangedSelection(benchmark::State &state) { sync_rounds(state, 500, answer_paths(2), {}); }

// Task 500's first answer now shows variation 2: the pin changes on every row of the book.
void BM_FamilySyncChangedSelection(benchmark::State &state) {
    sync_rounds(state, 500, answer_paths(2), {},
                "UPDATE " + book().t("page_diagram_links") + " SET n_var = 2 WHERE link_id = 10999");
}

// Task 1 (diagrams on 12 pages, texts in two languages) replaced by another problem.
void BM_FamilyReplacementTextsOn12Pages(benchmark::State &state) {
    const QVariantMap record{
        {"problem_id", 5000},
        {"canonical_sgf", answer_paths(SPREAD_ANSWERS + 1)},
        {"tree_sha256", QString(64, u'a')},
        {"to_play", "B"},
        {"texts",
         QVariantList{
             QVariantMap{{"language_code", "uk"}, {"question", "Чорні живуть."}, {"explanation", "Кидок."}},
             QVariantMap{{"language_code", "en"}, {"question", "Black lives."}, {"explanation", "The throw-in."}}}}};
    sync_rounds(state, SPREAD_TASK, answer_paths(SPREAD_ANSWERS + 1), record);
    state.SetLabel("12 pages, 24 texts");
}

} // namespace

BENCHMARK(BM_FamilySyncUnchangedSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FamilySyncChangedSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FamilyReplacementTextsOn12Pages)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (book().conn) book().conn->close();
    book().pg.reset();
    return 0;
}
