// The headless command lines in the process, against loopback services: a Russian book through the
// headless job, a Chinese book through the Chinese job, and the Chinese pipeline's usage.
#include "eklo_book/book_workflows/chinese_book_translation.h"
#include "eklo_book/book_workflows/tests/chinese_shelf.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/translator/headless_commands.h"
#include "eklo_book/editor/translator/tests/translator_run_checks.h"
#include "eklo_book/editor/translator/tests/translator_shelf.h"
#include "eklo_book/editor/translator/translator_drafts.h"
#include "eklo_book/editor/translator/translator_repository.h"
#include "eklo_book/editor/translator/translator_secrets.h"
#include "eklo_core/testing/chat_completions_fake.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::translator;
namespace fx = eklo::book::testing;

namespace {

struct Outcome {
    int status = 0;
    QString out, err;
};

// Runs the command inside this process with both streams writing into the strings of the result,
// so a test can compare the printed text and the exit status without starting a program.
Outcome command(const QStringList &arguments, const ProviderHooks &hooks = {}) {
    Outcome r;
    QTextStream out(&r.out), err(&r.err);
    r.status = run_headless_command(arguments, out, err, hooks);
    return r;
}

// Settings beside `config` for a book on the active profile: the keys and the translator options.
void prepare_book(const QString &config, qint64 book, const JsonRecord &options) {
    // The draft store is opened under the identity this repository reports, so the book's database
    // must be filled and its profile active before this function runs; both callers activate the
    // profile first.
    const TranslationRepository repo(TranslationViewer{book});
    DraftStore store(translation_sessions_dir(config) + "/drafts.sqlite3", repo.identity());
    // The command lines carry just the book and the config path, so the model name and the
    // endpoint reach the job through this record.
    store.put("@options", options);
    // One key stands under three names, so a single search for RUN_KEY in the output covers
    // whichever of them the job used.
    SecretStore(translation_sessions_dir(config) + "/api_keys.dpapi")
        .save({{"agent", fx::RUN_KEY}, {"gemini", fx::RUN_KEY}, {"deepl", fx::RUN_KEY}});
}

// config() builds a path and creates nothing. The sessions folder that prepare_book fills is
// derived from that path, so the command must get the same --config value.
class Commands : public ::testing::Test {
protected:
    fx::TemporaryDataHome home;
    QTemporaryDir folder;
    QString config() const { return folder.filePath("book_editor_config.json"); }
};

} // namespace

TEST_F(Commands, TranslateBookRunsTheJobThatFitsTheBook) {
    // a Russian book: the headless job over the Gemini fake
    {
        const QString path = home.path("ru.sqlite");
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        fx::fill_translation_shelf(c, QString(), 7);
        c->close();
        fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
        fx::ServiceFake fake;
        JsonRecord options;
        options.set("gemini_model", "gemini-test");
        prepare_book(config(), 7, options);
        ProviderHooks hooks;
        hooks.ca_bundle = fake.server.ca_file();
        const Outcome r = command({"translate-book", "--book", "7", "--config", config()}, hooks);
        EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith("Book 7: RU → UK\n"));
        // The line break at the start of the pattern ties it to the beginning of a later line,
        // while the first and last lines are pinned by startsWith and endsWith. Further progress
        // lines may come between them without breaking the test.
        EXPECT_TRUE(r.out.contains("\njob: running 0/2\n")) << r.out.toStdString();
        EXPECT_TRUE(r.out.endsWith("completed: Drafts saved. Open in Translator for Review / Apply / Save.\n"));
        EXPECT_FALSE(r.out.contains(fx::RUN_KEY)) << "keys are never printed";
    }
    // a Chinese book: the Chinese job over a chat endpoint that answers by structure
    {
        const QString path = home.path("zh.sqlite");
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        fx::fill_chinese_shelf(c, 3);
        c->close();
        fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
        eklo::testing::HttpTestServer server(true);
        server.server().Post("/v1/chat/completions", [](const httplib::Request &req, httplib::Response &res) {
            const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
            fx::MirrorAgent mirror;
            // The second message carries the data of the request. The mirror gets that alone, with
            // an empty first argument, so the reply follows the structure of whatever was sent.
            const QString data = body["messages"].toArray()[1].toObject()["content"].toString();
            res.set_content(eklo::testing::chat_completion(mirror.call({}, data)), "application/json");
        });
        JsonRecord options;
        // The address stops at /v1 although the handler listens on /v1/chat/completions: the
        // client adds the rest itself.
        options.set("endpoint", server.url("/v1"));
        prepare_book(config(), 3, options);
        ProviderHooks hooks;
        hooks.ca_bundle = server.ca_file();
        const Outcome r = command({"translate-book", "--book", "3", "--config", config()}, hooks);
        EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith("Book 3: Chinese book, CN → EN + UK\n"));
        EXPECT_TRUE(r.out.contains("\nstatus: Translating pages 1–5…\n")) << r.out.toStdString();
        // A page that fails in one language is reported and the run goes on: the status above is
        // still 0 and the last line still says completed.
        EXPECT_TRUE(r.out.contains("\npage_error: page 3: en: Empty translation\n"));
        EXPECT_TRUE(r.out.endsWith("completed: Validated pages were translated in the book.\n"));
        ConnectionPtr check = Connection::open_sqlite(path, {});
        EXPECT_EQ(check->execute("SELECT content FROM page_translations WHERE page_id = 305 AND language = 'uk'")
                      .fetchone()
                      .value()[0]
                      .toString(),
                  "### @DIAGRAM3:Diagram A-1-4@\nж4ж");
        check->close();
    }
}

TEST_F(Commands, UsageErrorsAndTheChinesePipelineReport) {
    struct Case {
        QStringList arguments;
        int status;
        const char *err;
    };
    // Status 2 goes with a command line that is refused, such as the language ru for apply; status
    // 1 goes with a well-formed request that fails while running, here a report on book 99.
    for (const Case &c :
         {Case{{"translate-book"}, 2, "usage: eklo_book_editor translate-book --book ID"},
          Case{{"translate-book", "--book", "x"}, 2, "usage:"}, Case{{"chinese-book", "publish"}, 2, "Stages:"},
          Case{{"chinese-book", "apply", "--languages", "ru"}, 2, "Stages:"},
          Case{{"chinese-book", "--bogus"}, 2, "Unknown option"},
          Case{{"chinese-book", "report", "--book", "99"}, 1, "Cannot read"}}) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Outcome r = command(c.arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << "a failing stage prints no result";
    }
    EXPECT_TRUE(command({"chinese-book", "--help"}).out.contains("Nothing reaches the book before apply."));

    // the report of an exported book, as JSON with two spaces of indentation
    const QString path = home.path("zh.sqlite");
    ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    fx::fill_chinese_shelf(c, 3);
    c->close();
    // The report below receives a book number and no path, so the export goes to work_dir(3). Each
    // piece of database work opens its own connection and closes it afterwards.
    workflows::export_book(3, workflows::work_dir(3), workflows::BookDatabase([path](const auto &work) {
                               ConnectionPtr own = Connection::open_sqlite(path, {});
                               work(own, QString());
                               own->close();
                           }));
    const Outcome r = command({"chinese-book", "report", "--book", "3", "--pages", "1-4"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // Pages 1-4 give three untranslated pages and one with an empty source, four in total. The
    // whole text is compared, so key order, indentation and the final line break count too.
    EXPECT_EQ(r.out, "{\n  \"counts\": {\n    \"untranslated\": 3,\n    \"empty_source\": 1\n  },\n  \"needs_review\": "
                     "[]\n}\n");
}
