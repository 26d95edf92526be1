// A save of one page's texts in six languages, on SQLite and (when the test server is configured,
// as scripts/test.sh does) on PostgreSQL.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/text/page_text_data.h"
#include "eklo_book/text/page_text_save.h"
#include "eklo_core/event_guard.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// The round number goes into every paragraph, so two successive saves never carry the same text.
// The diagram number cycles from 1 to 12: paragraph 0 and paragraph 12 both name DIAGRAM1.
QMap<QString, QString> six_languages(int round) {
    QMap<QString, QString> texts;
    for (const char *code : {"en", "ru", "uk", "cn", "ja", "ko"}) {
        QStringList paragraphs;
        for (int p = 0; p < 40; ++p)
            paragraphs << QStringLiteral("Paragraph %1 of round %2 with **bold** **words** and @DIAGRAM%3:Dia %3@.")
                              .arg(p)
                              .arg(round)
                              .arg(p % 12 + 1);
        texts.insert(QString::fromLatin1(code), paragraphs.join('\n'));
    }
    return texts;
}

// Creates the tables and book 3, the book that `run_saves` writes to. The commit is needed because
// the callers close this connection straight afterwards.
void fill(const ConnectionPtr &c, const QString &schema) {
    BookshelfSchemaOptions options;
    options.schema = schema;
    create_bookshelf_schema(c, options);
    c->execute(QStringLiteral("INSERT INTO %1 (book_id, book_name, pdf_path) VALUES (3, 'b', 'b.pdf')")
                   .arg(qualified_table(schema, "books")));
    c->commit();
}

// Makes `config` the active profile "t". The file is written before the reset, so whatever is set
// up afterwards finds the new profile.
void activate(const fx::TemporaryDataHome &home, const DatabaseConfig &config) {
    const QJsonObject file{{"active_profile", "t"},
                           {"profiles", QJsonObject{{"t", QJsonObject::fromVariantMap(config.to_dict())}}}};
    home.write_config_file("db_profiles.json", QJsonDocument(file).toJson());
    _reset_db_manager();
}

// The first save stays outside the timed loop, so the loop measures saves over existing rows. The
// reset at the end runs while the caller's temporary home, and on PostgreSQL its schema, still
// exist.
void run_saves(benchmark::State &state) {
    int round = 0;
    persist_all_translations(3, 1, six_languages(round++)); // the page row and its translations exist
    for (auto _ : state) persist_all_translations(3, 1, six_languages(round++));
    _reset_db_manager();
}

void BM_SaveSixLanguagesSqlite(benchmark::State &state) {
    fx::TemporaryDataHome home;
    const QString path = home.path("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    // SQLite gets an empty schema name, while the PostgreSQL case passes the schema made for the
    // test.
    fill(c, QString());
    c->close();
    activate(home, DatabaseConfig::create_sqlite(path));
    run_saves(state);
}
BENCHMARK(BM_SaveSixLanguagesSqlite)->Unit(benchmark::kMillisecond);

void BM_SaveSixLanguagesPostgresql(benchmark::State &state) {
    // The check comes before the test schema is constructed, so without a configured server the
    // benchmark ends as skipped and attempts no connection.
    if (qEnvironmentVariableIsEmpty("EKLO_TEST_PG_HOST")) {
        state.SkipWithError("no PostgreSQL test server (run through scripts/test.sh's cluster)");
        return;
    }
    fx::PgTestSchema schema;
    fx::TemporaryDataHome home;
    ConnectionPtr c = schema.connect();
    fill(c, schema.schema());
    c->close();
    activate(home, schema.config());
    run_saves(state);
}
BENCHMARK(BM_SaveSixLanguagesPostgresql)->Unit(benchmark::kMillisecond);

} // namespace

// The benchmarks need a Qt application object, so this replaces the library's ready-made main:
// `app` is built first and outlives every run. Initialize then takes the library's own flags out
// of argv.
int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
