// What a translation run adds per block over the provider itself: a DeepL run of 20 pages of five
// blocks against a loopback HTTPS fake that answers at once, each block stored before the next
// request (SQLite book, SQLite drafts); and the headless automatic job over the same book, page by
// page: its cost per page over the run's own.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/translator/automatic_translation_job.h"
#include "eklo_book/editor/translator/tests/translator_shelf.h"
#include "eklo_book/editor/translator/translator_run.h"
#include "eklo_book/editor/translator/translator_secrets.h"
#include "eklo_core/testing/http_test_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace eklo::book;
using namespace eklo::book::translator;
namespace fx = eklo::book::testing;

namespace {

// Both the loops that fill the book and the counters that divide the time use these, so a changed
// size keeps the results per block and per page right.
constexpr int PAGES = 20, BLOCKS = 5;

// Runs a translation without a window. The benchmark calls translate() and then looks at error,
// the only trace a failure leaves here, since status texts are dropped.
class BenchHost : public RunHost {
public:
    BenchHost(const QString &dir, const QString &ca) {
        // The order is needed: the draft store takes its identity from the repository, and the
        // journal is built on the store. The units are reloaded last, once the store and the
        // engine option are in place.
        repo = std::make_unique<TranslationRepository>(TranslationViewer{7});
        store = std::make_shared<DraftStore>(dir + "/drafts.sqlite3", repo->identity());
        journal = std::make_unique<GeminiJournal>(store);
        keys.insert("deepl", "bench-key");
        client_hooks.ca_bundle = ca;
        options.set("engine", "DeepL");
        reload_units();
    }
    qint64 book_id() const override { return 7; }
    TranslatorClient translation_client(const QString &) override {
        TranslatorClient c;
        // Read on each call, not in the constructor, so the benchmark can still set local after
        // building the host. When it is set, the client gets a function that answers in the
        // process by putting a word before the text.
        if (local)
            c.custom = [](const QString &element, const QString &, const MemoryMatcher &) {
                return QPair<QString, qint64>("Переклад " + element, 0);
            };
        return c;
    }
    bool local = false;
    void set_status(const QString &) override {}
    void show_error(const QString &, const QString &text) override { error = text; }
    QString error;
};

// state.range(0): 0 over the HTTPS fake, 1 with a translator in the process (storage and run alone).
// The loopback DeepL and a shelf of PAGES pages of BLOCKS blocks (and the shelf's pages 1 and 7).
struct BenchBook {
    // Each fixture starts its own HTTPS server; the runs must be given its ca_file() to accept the
    // certificate.
    eklo::testing::HttpTestServer server{true};
    fx::TemporaryDataHome home;
    BenchBook();
};

BenchBook::BenchBook() {
    server.server().Get("/v2/usage", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("{}", "application/json");
    });
    server.server().Post("/v2/translate", [](const httplib::Request &req, httplib::Response &res) {
        QJsonArray rows;
        // One row goes back for each text received, in the same order, so a request with several
        // texts gets as many translations.
        for (const QJsonValue &t : QJsonDocument::fromJson(QByteArray::fromStdString(req.body))["text"].toArray())
            rows.append(QJsonObject{{"text", "Переклад " + t.toString()}});
        res.set_content(QJsonDocument(QJsonObject{{"translations", rows}}).toJson(QJsonDocument::Compact).toStdString(),
                        "application/json");
    });
    // Process-wide, and set again by each fixture because each has a new server. The URL is asked
    // for with a final slash, which is then cut off.
    qputenv("EKLO_DEEPL_PRO_URL", server.url("/").chopped(1).toUtf8());
    const QString path = home.path("shelf.sqlite");
    {
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        fx::fill_translation_shelf(c, QString(), 7);
        for (int p = 0; p < PAGES; ++p) {
            QString text;
            // The first block has no separator and the other four start with a blank line, which
            // gives five paragraphs. The number b keeps them different within a page; the same
            // five repeat on every page.
            for (int b = 0; b < BLOCKS; ++b)
                text += QStringLiteral("%1Чёрные играют %2, белые отвечают.").arg(b ? "\n\n" : "").arg(b);
            c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (?, 7, ?)", {800 + p, 20 + p});
            c->execute("INSERT INTO page_translations (page_id, language, content) VALUES (?, 'ru', ?)",
                       {800 + p, text});
        }
        c->commit();
        c->close();
    }
    fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
}

void BM_RunOverheadPerBlock(benchmark::State &state) {
    BenchBook book;
    eklo::testing::HttpTestServer &server = book.server;
    std::size_t before = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder for each run means an empty draft store, so no block is already done from
        // the run before. It is declared before the host, and so is removed after the host and its
        // store are gone.
        QTemporaryDir sessions;
        BenchHost host(sessions.path(), server.ca_file());
        host.local = state.range(0) == 1;
        // Taken anew in each pass, so requests_per_run below covers the last run only, not the sum
        // of the three.
        before = server.request_count();
        state.ResumeTiming();
        host.translate();
        if (!host.error.isEmpty()) state.SkipWithError(host.error.toStdString().c_str());
    }
    const double blocks = PAGES * BLOCKS + 2; // and pages 1 and 7 of the shelf
    state.counters["requests_per_run"] = static_cast<double>(server.request_count() - before);
    // Rate and invert together give seconds per block: the elapsed time divided by 102 blocks
    // times 3 iterations, or 306. UseRealTime makes this wall time, so waiting for the server's
    // replies is counted.
    state.counters["per_block"] = benchmark::Counter(blocks * state.iterations(),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RunOverheadPerBlock)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_AutomaticJobPerPage(benchmark::State &state) {
    BenchBook book;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        // The job gets its book from the active profile and everything else from this new folder.
        // The key, the engine option and the certificate must all be in place before run(), and
        // they are set up while the clock is stopped.
        AutomaticJob job(repository_for_book(7), folder.filePath("book_editor_config.json"));
        SecretStore(job.secrets_path).save({{"deepl", "bench-key"}});
        JsonRecord options;
        options.set("auto_engine", "DeepL");
        job.store->put("@options", options);
        job.client_hooks.ca_bundle = book.server.ca_file();
        state.ResumeTiming();
        job.run();
        if (job.state().text("state") != u"completed")
            state.SkipWithError(job.state().text("reason").toStdString().c_str());
    }
    // Seconds per page: 20 added pages and 2 of the shelf, times 3 iterations, so the time is
    // divided by 66.
    state.counters["per_page"] = benchmark::Counter((PAGES + 2) * state.iterations(),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AutomaticJobPerPage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
