// The structure review of 300 pages with 1,500 frames: Analyze in the game mode (heading pairing
// and numbering) and in answers in a row linked by number (with the relation assignment), and the
// commit of the 300 page texts with their relations in one transaction, on SQLite and, when
// EKLO_TEST_PG_* name a server (scripts/pg-cluster.sh), on PostgreSQL.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/postgres_pool.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/editor/wud_text/page_text_import.h"
#include "eklo_book/editor/wud_text/structure_analysis.h"
#include "eklo_book/shell/book_editor_settings.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

using namespace eklo::book;
namespace sr = eklo::book::editor::structure_review;
namespace wt = eklo::book::editor::wud_text;

namespace {

constexpr int PAGES = 300;
constexpr int FRAMES = 5;

// Diagram numbers restart at 1 on each page and equal position_on_page in fill. Page 2 therefore
// starts with "Задача 2", then "Диа. 1" with move 3.
QString page_text(int page) {
    QString text = QStringLiteral("Задача %1\n").arg(page);
    for (int position = 1; position <= FRAMES; ++position)
        text += QStringLiteral("Диа. %1\nЧёрные начинают, ход %2.\n").arg(position).arg(position + page);
    return text;
}

// A filled book database shared by the benchmarks of this program. The temporary directory belongs
// to the object, so a SQLite shelf has to live as long as anything that connects to it; the static
// instances below see to that.
struct Shelf {
    QTemporaryDir dir;
    sr::ReviewDatabase database;
    QString pg_schema; // on the throwaway cluster of scripts/pg-cluster.sh
    QMap<int, QString> texts;
    QString commit_text;

    // Creates the tables and writes book 1 with its pages, diagrams and frames, and collects the
    // same pages' texts for the analysis and the commit. An empty schema means plain table names,
    // as on SQLite.
    void fill(const QString &schema) {
        const auto t = [&](const char *name) {
            return schema.isEmpty() ? QString::fromLatin1(name) : qualified_table(schema, QString::fromLatin1(name));
        };
        ConnectionPtr c = database.connect();
        create_bookshelf_schema(c, {.schema = schema});
        c->run("INSERT INTO " + t("books") + " (book_id, book_name) VALUES (1, 'Bench')");
        for (int page = 1; page <= PAGES; ++page) {
            c->run("INSERT INTO " + t("book_pages") + " (page_id, book_id, page_number) VALUES (?, 1, ?)",
                   {page, page});
            for (int position = 1; position <= FRAMES; ++position) {
                // Diagram ids run without gaps across pages: page 2, position 3 gives 1 * 5 + 3 =
                // 8.
                const int diagram = (page - 1) * FRAMES + position;
                c->run("INSERT INTO " + t("book_diagrams") + " (diagram_id, book_id, dia_name) VALUES (?, 1, 'd')",
                       {diagram});
                // Frames are 160 by 90 and alternate between two columns. Position 1 is odd, so it
                // spans x 220 to 380 and y 130 to 220; position 2 spans x 20 to 180 and starts 100
                // lower.
                c->run("INSERT INTO " + t("page_diagram_links") +
                           " (page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) VALUES (?, ?, ?, 0, ?, ?, "
                           "?, ?)",
                       {page, diagram, position, 20 + 200 * (position % 2), 30 + 100 * position,
                        180 + 200 * (position % 2), 120 + 100 * position});
            }
            texts.insert(page, page_text(page));
            // All pages go into one text, each under its own "@page" line and closed by a blank
            // line.
            commit_text += QStringLiteral("@%1\n").arg(page) + page_text(page) + u'\n';
        }
        // The benchmarks open their own connections, so the rows must be committed before this one
        // is closed.
        c->commit();
        c->close();
        database.book_id = 1;
    }
    // The shelf is built on the first call and reused afterwards, so the cost of filling it stays
    // out of the timed loops as long as callers fetch it before them.
    static Shelf &sqlite() {
        static const std::unique_ptr<Shelf> shelf = [] {
            auto s = std::make_unique<Shelf>();
            const QString path = s->dir.filePath("shelf.sqlite");
            // The file is created here once, because the connect function below opens it without
            // the create option.
            Connection::open_sqlite(path, {.create = true})->close();
            // The path is captured by value, since the function outlives this initializer.
            s->database.connect = [path] { return Connection::open_sqlite(path); };
            s->database.config = DatabaseConfig::create_sqlite(path);
            s->fill({});
            return s;
        }();
        return *shelf;
    }
    // Returns null when no host is set. The test comes before the static shelf, so without a
    // server nothing is connected or built.
    static Shelf *postgresql() {
        if (qEnvironmentVariable("EKLO_TEST_PG_HOST").isEmpty()) return nullptr;
        static const std::unique_ptr<Shelf> shelf = [] {
            auto s = std::make_unique<Shelf>();
            // The process id in the schema name keeps runs going on at the same time apart. Ids
            // can come round again, hence the DROP before the CREATE.
            s->pg_schema = QStringLiteral("bench_%1").arg(QCoreApplication::applicationPid());
            const DatabaseConfig config = DatabaseConfig::create_postgresql(
                qEnvironmentVariable("EKLO_TEST_PG_HOST"), qEnvironmentVariable("EKLO_TEST_PG_DATABASE"),
                qEnvironmentVariable("EKLO_TEST_PG_USER"), qEnvironmentVariable("EKLO_TEST_PG_PASSWORD"),
                qEnvironmentVariableIntValue("EKLO_TEST_PG_PORT"), s->pg_schema);
            s->database.connect = [config] {
                return open_postgresql({config.pg_host, config.pg_port, config.pg_database, config.pg_user,
                                        config.pg_password, config.pg_schema, 5});
            };
            s->database.config = config;
            ConnectionPtr c = s->database.connect();
            c->run("SET client_min_messages = warning");
            c->run("DROP SCHEMA IF EXISTS " + s->pg_schema + " CASCADE");
            c->run("CREATE SCHEMA " + s->pg_schema);
            // fill opens a second connection, which can see the new schema only after this commit.
            c->commit();
            c->close();
            s->fill(s->pg_schema);
            return s;
        }();
        return shelf.get();
    }
};

// Builds the review as if pages 1 to 300 had been opened in the given mode. Records are numbered
// from the loaded frames, so the frames must be read first. Linking by number is switched on for
// answers in a row alone.
sr::Review review_of(const Shelf &shelf, sr::Mode mode) {
    sr::Review review;
    review.database = shelf.database;
    review.first = 1;
    review.last = PAGES;
    review.mode = mode;
    review.frames = sr::load_frames(shelf.database, 1, PAGES);
    review.records = sr::numbered_records(mode, review.frames);
    review.link_by_number = mode == sr::Mode::AnswersInARow;
    return review;
}

void analyse(benchmark::State &state, sr::Mode mode) {
    const Shelf &shelf = Shelf::sqlite();
    const sr::Review opened = review_of(shelf, mode);
    sr::AnalysisSources sources;
    sources.profile = eklo::book::editor::diagram_profiles::defaults();
    sources.page_texts = shelf.texts;
    for (auto _ : state) {
        // Each pass starts from a fresh copy, so whatever analyze leaves in the review cannot
        // reach the next pass. The copy is part of the measured time.
        sr::Review review = opened;
        benchmark::DoNotOptimize(sr::analyze(review, sources));
    }
}

void analyse_game_300_pages(benchmark::State &state) { analyse(state, sr::Mode::Game); }
BENCHMARK(analyse_game_300_pages)->Unit(benchmark::kMillisecond);

void analyse_answers_by_number_300_pages(benchmark::State &state) { analyse(state, sr::Mode::AnswersInARow); }
BENCHMARK(analyse_answers_by_number_300_pages)->Unit(benchmark::kMillisecond);

void load_frames_300_pages(benchmark::State &state) {
    const Shelf &shelf = Shelf::sqlite();
    for (auto _ : state) benchmark::DoNotOptimize(sr::load_frames(shelf.database, 1, PAGES));
}
BENCHMARK(load_frames_300_pages)->Unit(benchmark::kMillisecond);

// Runs the same commit on either shelf. A null shelf marks the benchmark as skipped and returns
// before anything is dereferenced. Nothing resets the shelf between iterations, so later ones work
// on the database as the earlier ones left it.
void commit(benchmark::State &state, Shelf *shelf) {
    if (!shelf) {
        state.SkipWithError("EKLO_TEST_PG_* not set");
        return;
    }
    // The settings file lives in a temporary directory, which keeps the run away from the user's
    // own settings.
    QTemporaryDir settings_dir;
    BookEditorSettings settings(settings_dir.filePath("book_editor_config.json"));
    sr::Review review = review_of(*shelf, sr::Mode::Game);
    const std::optional<DatabaseConfig> config = shelf->database.config;
    // The writer uses the connection handed to it and opens none itself, so the page texts go
    // through the caller's transaction. The configuration is captured by value.
    const sr::PageTextWriter writer = [config](const ConnectionPtr &connection,
                                               const QList<std::pair<int, QString>> &blocks) {
        wt::ImportOptions options;
        options.normalize_stone_references = true;
        wt::ImportWindow target;
        target.book_id = 1;
        wt::write_extra_text_blocks_to_db(connection, config, blocks, QStringLiteral("ru"), options, target);
    };
    for (auto _ : state) benchmark::DoNotOptimize(sr::commit(review, settings, shelf->commit_text, writer));
}

void commit_300_pages_sqlite(benchmark::State &state) { commit(state, &Shelf::sqlite()); }
// A fixed count of three replaces the library's own choice, which repeats a benchmark until enough
// time has passed.
BENCHMARK(commit_300_pages_sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

void commit_300_pages_postgresql(benchmark::State &state) { commit(state, Shelf::postgresql()); }
BENCHMARK(commit_300_pages_postgresql)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
