// The per-language SGF of a book save: a problem of 200 nodes (10 lines of 20 moves) whose every
// node has a comment in each of the six languages, after a change of its moves, so that all six
// languages are exported and written, each in its own savepoint of the save's transaction. On a
// SQLite file holding the store and, when the test server of scripts/test.sh is reachable
// (EKLO_TEST_PG_*), on PostgreSQL. Each round is rolled back outside the timing.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/event_guard.h"
#include "eklo_problems/input_problems/problem_editor.h"
#include "eklo_problems/input_window/diagram_translations.h"
#include "eklo_shared/sgf/multilingual_text.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

using namespace eklo::book;
using namespace eklo::problems;
using namespace eklo::problems::input_window;
namespace fx = eklo::book::testing;

namespace {

QString point(int x, int y) { return QString(QChar(u'a' + x - 1)) + QChar(u'a' + y - 1); }

QString problem_200() {
    QString s = "(;FF[4]GM[1]SZ[19]AB[pd][qf]AW[qd][pe]";
    for (int line = 0; line < 10; ++line) {
        s += "(";
        for (int i = 0; i < 20; ++i) s += QStringLiteral(";%1[%2]").arg(i % 2 ? "W" : "B", point(1 + i % 19, 1 + line));
        s += ")";
    }
    return s + ")";
}

struct Problem {
    input::ProblemEditor editor{QVariantMap{}};
    QString base;
    Problem() {
        editor.import_sgf_full(problem_200());
        std::vector<ProblemNode *> stack{editor.root_node.get()};
        while (!stack.empty()) {
            ProblemNode *n = stack.back();
            stack.pop_back();
            for (const QString &language : eklo::shared::COMMENT_LANGUAGES)
                n->comments_by_lang.set(language, QStringLiteral("A comment in %1: the throw-in works.").arg(language));
            for (auto &c : n->children) stack.push_back(c.get());
        }
        base = editor.generate_sgf();
    }
};

Problem &problem() {
    static Problem p;
    return p;
}

struct Store {
    fx::TemporaryDataHome home;
    std::optional<fx::PgTestSchema> pg;
    ConnectionPtr conn;
    QString schema;
};

Store *store(bool postgres) {
    static std::unique_ptr<Store> sqlite, server;
    std::unique_ptr<Store> &s = postgres ? server : sqlite;
    if (s) return s->conn ? s.get() : nullptr;
    s = std::make_unique<Store>();
    if (!postgres) {
        s->conn = Connection::open_sqlite(s->home.path("store.sqlite"), {.create = true});
    } else if (!qEnvironmentVariableIsEmpty("EKLO_TEST_PG_HOST")) {
        s->pg.emplace();
        if (!s->pg->ok()) return nullptr;
        s->schema = s->pg->schema();
        s->conn = s->pg->connect();
    }
    if (!s->conn) return nullptr;
    if (postgres) create_diagram_translations_store(s->conn, s->schema);
    else create_diagram_translations_store(s->conn);
    s->conn->commit();
    return s.get();
}

void BM_SaveSixLanguages200Nodes(benchmark::State &state) {
    const bool postgres = state.range(0) == 1;
    Store *s = store(postgres);
    if (!s) {
        state.SkipWithError("no PostgreSQL test server (EKLO_TEST_PG_*)");
        return;
    }
    Problem &p = problem();
    TranslationsSave save;
    save.enabled_languages = eklo::shared::COMMENT_LANGUAGES;
    save.structure_modified = true;
    if (postgres) save.store_schema = s->schema;
    save.export_language = [&p](const QString &language) { return p.editor.generate_sgf(std::nullopt, language); };
    for (auto _ : state) {
        const TranslationsSaved saved = save_diagram_translations(s->conn, 7, p.base, save);
        if (saved.written.size() != 6) throw std::runtime_error("not every language written");
        state.PauseTiming();
        s->conn->rollback();
        state.ResumeTiming();
    }
    state.SetLabel(postgres ? "postgresql" : "sqlite");
}

} // namespace

BENCHMARK(BM_SaveSixLanguages200Nodes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
