// A save of 1,000 placements with their page texts in two languages on a SQLite file, and on a
// PostgreSQL schema when the test server is reachable; argument 1 times the text preview too.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/profiles/diagram_placement_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

using namespace eklo::book;
using namespace eklo::book::editor::diagram_placement_store;
namespace fx = eklo::book::testing;

namespace {

constexpr int PAGES = 250, PER_PAGE = 4;

// Writes a one-profile configuration into the temporary home. save_thousand builds its repository
// from a book id and a settings path only, so the database has to be named here first.
void activate(const fx::TemporaryDataHome &home, const DatabaseConfig &config) {
    const QJsonObject file{{"active_profile", "bench"},
                           {"profiles", QJsonObject{{"bench", QJsonObject::fromVariantMap(config.to_dict())}}}};
    home.write_config_file(QStringLiteral("db_profiles.json"), QJsonDocument(file).toJson());
}

// The schema name is empty for SQLite and the test schema's for PostgreSQL; every table name
// passes through qualified_table, so the same statements serve both.
void fill(const ConnectionPtr &c, const QString &schema) {
    BookshelfSchemaOptions options;
    options.schema = schema;
    create_bookshelf_schema(c, options);
    const auto t = [&](const char *table) { return qualified_table(schema, QString::fromLatin1(table)); };
    c->execute(
        QStringLiteral("INSERT INTO %1 (book_id, book_name, pdf_path) VALUES (1, 'b', 'b.pdf')").arg(t("books")));
    for (int p = 1; p <= PAGES; ++p) {
        c->execute(
            QStringLiteral("INSERT INTO %1 (page_id, book_id, page_number) VALUES (?, 1, ?)").arg(t("book_pages")),
            {p, p});
        // The tokens run from @DIAGRAM1:@ to @DIAGRAM4:@, the same numbers that the links of the
        // page get as position_on_page.
        QString text = QStringLiteral("# Глава %1\n").arg(p);
        for (int k = 1; k <= PER_PAGE; ++k) {
            text += QStringLiteral("Текст абзаца.\n@DIAGRAM%1:@ Подпись\n").arg(k);
            // Ids are page * 10 + position, unique while a page has fewer than ten frames: page
            // 250, position 4 gives 2504. save_thousand relies on the same formula.
            c->execute(QStringLiteral("INSERT INTO %1 (link_id, page_id, position_on_page) VALUES (?, ?, ?)")
                           .arg(t("page_diagram_links")),
                       {p * 10 + k, p, k});
        }
        // Both languages get the same text, which makes 500 page texts for 250 pages.
        for (const char *language : {"ru", "uk"})
            c->execute(QStringLiteral("INSERT INTO %1 (page_id, language, content) VALUES (?, ?, ?)")
                           .arg(t("page_translations")),
                       {p, language, text});
    }
    c->commit();
}

// Each round opens a repository, loads, restyles and saves, and all of that is timed; only the
// preview can be left out of the clock.
void save_thousand(benchmark::State &state, const fx::TemporaryDataHome &home, bool with_preview) {
    int round = 0;
    for (auto _ : state) {
        PlacementRepository repo({1}, home.path("book_editor_config.json"));
        QList<PlacementRecord> records = repo.load();
        // With nothing stored yet the records are built by hand, with the ids that fill gave to
        // the links. Once load returns records, those are restyled instead.
        if (records.isEmpty())
            for (int p = 1; p <= PAGES; ++p)
                for (int k = 1; k <= PER_PAGE; ++k) {
                    PlacementRecord r;
                    r.link_id = p * 10 + k;
                    r.page = p;
                    r.position = k;
                    records << r;
                }
        // The index moves on by one each round, so a record is never saved twice running with the
        // same index: position 1 takes 1, then 2, then 3, while position 4 starts at 0.
        for (PlacementRecord &r : records) r.style = editor::diagram_placements::LEVELS[(round + r.position) % 4];
        // The preview has to run in both modes because save needs its changes; with argument 0 the
        // clock merely stops around it.
        if (!with_preview) state.PauseTiming();
        const TextPreview preview = repo.preview_text(records);
        if (!with_preview) state.ResumeTiming();
        benchmark::DoNotOptimize(repo.save(records, preview.changes));
        ++round;
    }
    state.counters["placements"] = PAGES * PER_PAGE;
}

void BM_SavePlacements1000Sqlite(benchmark::State &state) {
    fx::TemporaryDataHome home;
    const QString path = home.path("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    fill(c, QString());
    // The filling connection is closed before the repository opens the same file.
    c->close();
    activate(home, DatabaseConfig::create_sqlite(path));
    save_thousand(state, home, state.range(0) != 0);
}
// Argument 0 times the save alone, argument 1 adds the preview. Three fixed rounds keep a slow
// benchmark short.
BENCHMARK(BM_SavePlacements1000Sqlite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SavePlacements1000Postgresql(benchmark::State &state) {
    fx::PgTestSchema schema;
    if (!schema.ok()) {
        // SkipWithError only marks the run as skipped and does not leave the function, hence the
        // return.
        state.SkipWithError("no PostgreSQL test server");
        return;
    }
    fx::TemporaryDataHome home;
    ConnectionPtr c = schema.connect();
    fill(c, schema.schema());
    c->close();
    activate(home, schema.config());
    save_thousand(state, home, state.range(0) != 0);
}
BENCHMARK(BM_SavePlacements1000Postgresql)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
BENCHMARK_MAIN();
