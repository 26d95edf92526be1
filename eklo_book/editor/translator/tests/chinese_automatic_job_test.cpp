// The automatic job of a Chinese book over a SQLite shelf (pages 1 to 5 of the Chinese fixture) and
// an agent that translates by structure alone.
#include "eklo_book/book_workflows/tests/chinese_shelf.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/translator/chinese_automatic_job.h"
#include "eklo_core/testing/qt_printers.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::translator;
namespace fx = eklo::book::testing;

namespace {

// Page ids in the fixture are BOOK * 100 + page number, so the literal ids 302, 304 and 305 in the
// SQL below depend on this value.
constexpr qint64 BOOK = 3;

// Hands out the mirror agent, failing with a quota stop at request `quota_at` (from 1).
class MirrorJob : public ChineseAutomaticJob {
public:
    using ChineseAutomaticJob::ChineseAutomaticJob;
    // Shared by the agents this job hands out and not reset between runs, so it counts requests
    // over the job's whole life. The agents keep a pointer to it and must not outlive the job.
    std::atomic<int> requests = 0;
    // 0 means no quota stop.
    int quota_at = 0;

protected:
    // Both arguments are ignored, so the job gets the mirror agent whatever it asks for.
    // `quota_at` is copied into the agent here and has to be set before the run.
    std::shared_ptr<EditorAgent> make_client(const QString &, bool) override {
        class Agent : public fx::MirrorAgent {
        public:
            Agent(std::atomic<int> *n, int quota) : fx::MirrorAgent(n), n_(n), quota_(quota) {}
            QString call(const QString &i, const QString &d, const QString &image) override {
                // The request about to be made is number *n_ + 1. Throwing before the base call
                // leaves it without an answer: with a quota of 3, requests 1 and 2 are answered
                // and the third stops.
                if (quota_ && *n_ + 1 == quota_) throw GeminiQuotaError(30.0);
                return fx::MirrorAgent::call(i, d, image);
            }

        private:
            std::atomic<int> *n_;
            int quota_;
        };
        return std::make_shared<Agent>(&requests, quota_at);
    }
};

class ChineseJob : public ::testing::Test {
protected:
    void SetUp() override { open_shelf("zh.sqlite"); }
    // Starts over with a new file and a new job. The profile is activated before make_job()
    // because the repository is looked up by book number alone.
    void open_shelf(const QString &name) {
        shelf = home.path(name);
        ConnectionPtr c = Connection::open_sqlite(shelf, {.create = true});
        fx::fill_chinese_shelf(c, BOOK);
        c->close();
        fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf));
        job = make_job();
    }
    std::unique_ptr<MirrorJob> make_job() {
        auto made = std::make_unique<MirrorJob>(repository_for_book(BOOK), folder.path() + "/book_editor_config.json");
        // A fixed clock makes the times recorded in the journal predictable; the quota case
        // expects exactly 8000.
        made->journal->clock = [] { return 8000.0; };
        return made;
    }
    // Reads the stored record first and writes it back whole, so options that are not named in the
    // call keep their values.
    void set_options(std::initializer_list<QPair<QString, QJsonValue>> values) {
        JsonRecord o = job->store->get("@options").value_or(JsonRecord());
        for (const auto &[k, v] : values) o.set(k, v);
        job->store->put("@options", o);
    }
    // A page without a row in the language gives "(none)", to tell it from one with empty text.
    QString text(int page, const char *language) {
        ConnectionPtr c = Connection::open_sqlite(shelf, {});
        const auto row = c->execute("SELECT content FROM page_translations WHERE page_id = ? AND language = ?",
                                    {BOOK * 100 + page, language})
                             .fetchone();
        c->close();
        return row ? (*row)[0].toString() : QString("(none)");
    }
    void sql(const QString &statement) {
        ConnectionPtr c = Connection::open_sqlite(shelf, {});
        c->execute(statement);
        c->commit();
        c->close();
    }
    QList<RunEvent> drained;
    // Draining empties the job's queue, so events are gathered in `drained` and the whole list is
    // returned. Repeated calls therefore lose nothing.
    QList<RunEvent> events() { return drained << job->events.drain(), drained; }
    QList<int> errors() {
        QList<int> out;
        for (const QJsonValue &v : job->state().value("errors").toArray()) out << v.toInt();
        return out;
    }

    fx::TemporaryDataHome home;
    QTemporaryDir folder;
    QString shelf;
    // Declared last so that it is destroyed first, while the folders holding its files still
    // exist.
    std::unique_ptr<MirrorJob> job;
};

} // namespace

TEST_F(ChineseJob, OnlyBooksWithChineseAndNoRussianTextsAreChineseBooks) {
    EXPECT_TRUE(is_chinese_book(*job->repo));
    sql("UPDATE page_translations SET content = '' WHERE language = 'cn'");
    EXPECT_TRUE(is_chinese_book(*job->repo)) << "rows count whatever their text";
    // One Russian row is enough to rule the book out, although the Chinese rows are still there.
    sql("INSERT INTO page_translations (page_id, language, content) VALUES (304, 'ru', 'текст')");
    EXPECT_FALSE(is_chinese_book(*job->repo));
}

TEST_F(ChineseJob, ValidatedPagesGoIntoTheBookAndFailingOnesWaitForReview) {
    job->run();
    JsonRecord state = job->state();
    EXPECT_EQ(state.text("state"), "completed");
    EXPECT_EQ(state.value("phase"), QJsonValue());
    EXPECT_EQ(state.text("reason"), "Validated pages were translated in the book.");
    // Pages 1, 2 and 5, which pass, and page 3, which fails.
    EXPECT_EQ(state.value("total").toInt(), 4);
    EXPECT_EQ(errors(), QList<int>({3}));
    EXPECT_EQ(job->requests.load(), 2) << "one batch and one retry of the failing page";
    EXPECT_EQ(text(2, "cn"), "### @DIAGRAM1:Diagram A-1-2@\n黑1扳，白2\n8 = A") << "the cleaned Chinese is written";
    // The mirror agent puts an x for each Chinese character and keeps digits, punctuation and the
    // diagram line, so 黑1扳，白2 becomes x1x，x2. The structure survives and the result can be
    // predicted.
    EXPECT_EQ(text(2, "en"), "### @DIAGRAM1:Diagram A-1-2@\nx1x，x2\n8 = A");
    EXPECT_EQ(text(5, "en"), "### @DIAGRAM3:Diagram A-1-4@\nx4x");
    EXPECT_EQ(text(3, "en"), "(none)") << "a failing page is left untouched";
    // Records are keyed by the page number as text, and the issues inside by language.
    const QJsonObject review = job->pages().value("3").toObject();
    EXPECT_EQ(review.value("state"), "review");
    EXPECT_EQ(review.value("issues").toObject(), (QJsonObject{{"en", QJsonArray{"Empty translation"}}}));
    EXPECT_EQ(job->pages().value("2").toObject().value("prompt_revision"), "zh-joseki-4");
    bool reported = false, status = false;
    // Other events may come in between, so the loop looks for these two without fixing their order
    // or number.
    for (const RunEvent &e : events()) {
        if (e.kind == "page_error") {
            reported = true;
            EXPECT_EQ(e.payload.toArray(), (QJsonArray{3, "en: Empty translation"}));
        }
        if (e.kind == "status") status = status || e.payload.toString() == "Translating pages 1–5…";
    }
    EXPECT_TRUE(reported);
    EXPECT_TRUE(status);
    EXPECT_EQ(job->journal->state().text("pause_reason"), "completed");

    // contents names follow the translated heading line, in the same transaction
    ConnectionPtr c = Connection::open_sqlite(shelf, {});
    // The same mirroring applies to names: 星 gives one letter and 小飞挂角 gives four, on either side
    // of the arrow.
    QStringList names;
    for (const Row &row : c->execute("SELECT language, name FROM content_translations ORDER BY language").fetchall())
        names << row[0].toString() + "=" + row[1].toString();
    c->close();
    EXPECT_EQ(names, QStringList({"cn=星→小飞挂角", "en=x→xxxx", "uk=ж→жжжж"}));
    QFile backup(job->backup_path);
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    // Each saved text takes one line. Trimming drops the final line break, which would otherwise
    // count as an extra empty line.
    EXPECT_EQ(backup.readAll().trimmed().split('\n').size(), 3 + 2) << "pages 1, 2, 5 and two contents names";

    // nothing to do again; a page changed in the book is taken up; review pages wait for a retry
    job->run();
    // Page 3 still has no translation, but it waits in review and so is not counted.
    EXPECT_EQ(job->state().value("total").toInt(), 0);
    sql("UPDATE page_translations SET content = '### @DIAGRAM3:Diagram A-1-4@\n白4跳，黑5' WHERE page_id = 305 AND "
        "language = 'cn'");
    job->retry_review();
    EXPECT_EQ(errors(), QList<int>());
    job->run();
    // Page 5, whose Chinese text changed, and page 3, released by retry_review(). Page 3 fails
    // again and returns to the error list.
    EXPECT_EQ(job->state().value("total").toInt(), 2);
    EXPECT_EQ(text(5, "uk"), "### @DIAGRAM3:Diagram A-1-4@\nж4ж，ж5");
    EXPECT_EQ(errors(), QList<int>({3}));
}

TEST_F(ChineseJob, RunsThatStopEarly) {
    struct Case {
        const char *name;
        // Called after open_shelf() has replaced the job. The lambdas capture `this` rather than
        // the job, and so reach the new one.
        std::function<void()> prepare;
        const char *state, *reason, *pause_reason;
        // The English text of page 2 after the run, which shows whether anything was saved before
        // the stop.
        QString page_2_en;
    };
    const QString written = "### @DIAGRAM1:Diagram A-1-2@\nx1x，x2\n8 = A";
    const Case cases[] = {
        {"DeepL refused before any page is read",
         [this] {
             set_options({{"auto_engine", "DeepL"}});
         },
         "paused", "DeepL cannot translate Chinese. Choose Agent API, Gemini API, Codex CLI or Claude CLI.",
         "run_error", "(none)"},
        {"both phases off",
         [this] {
             set_options({{"auto_translate", false}});
         },
         "completed", "Validated pages were checked in the book.", "completed", "(none)"},
        {"a failing page without skipping",
         [this] {
             // Page 2 is still expected in the book: stopping at the failing page does not take
             // back one that passed.
             set_options({{"auto_skip_page_errors", false}});
         },
         "paused", "A page failed validation; see the activity list. Enable skipping to continue past such pages.",
         "run_error", written},
        {"a pause", [this] { job->stop->set(); }, "paused", "Paused; saved pages were kept.", "manual", "(none)"},
        {"a quota stop in the third batch (last: its record is checked below)",
         [this] {
             // With one page per batch the third request belongs to the third batch, so page 2 is
             // already in the book when the quota stop comes.
             set_options({{"zh_batch_pages", 1}});
             job->quota_at = 3;
         },
         "waiting",
         "Gemini: quota/rate limit reached (HTTP 429). Saved blocks were kept. Automatic processing will "
         "wait before retrying.",
         "", written},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a separate file, so pages saved by one cannot meet the expectations of
        // the next.
        open_shelf(QString("zh%1.sqlite").arg(++n));
        c.prepare();
        // The pause case sets the stop flag before this call, so run() has to honour a flag raised
        // earlier and not clear it at the start.
        job->run();
        EXPECT_EQ(job->state().text("state"), c.state);
        EXPECT_EQ(job->state().text("reason"), c.reason);
        EXPECT_EQ(job->journal->state().text("pause_reason"), c.pause_reason);
        EXPECT_EQ(text(2, "en"), c.page_2_en);
        // The lock has to be released on each of these ways out, or it would keep other holders
        // off the book after the run has ended.
        EXPECT_FALSE(job->lease->holds_lock());
    }
    // the quota stop keeps the retry time and the pages still to do
    EXPECT_EQ(job->state().value("retry_at").toDouble(), job->journal->retry_time());
    // The value comes from the fixed clock in make_job(), not from the system time.
    EXPECT_EQ(job->journal->state().value("quota_at").toDouble(), 8000.0);
}

TEST_F(ChineseJob, EditsAreWrittenOnlyWhenTheyPassAndOnlyOnce) {
    job->run(); // translations of pages 1, 2 and 5
    set_options({{"auto_translate", false}, {"auto_edit", true}});
    drained.clear();
    job->run();
    EXPECT_EQ(job->state().text("reason"), "Validated pages were edited in the book.");
    // Pages 1, 2 and 5; page 3 has no translation to edit.
    EXPECT_EQ(job->state().value("total").toInt(), 3);
    // The edited text has ю where the translation had ж, which tells the two phases apart.
    EXPECT_EQ(text(2, "uk"), "### @DIAGRAM1:Diagram A-1-2@\nю1ю，ю2\n8 = A");
    EXPECT_EQ(text(2, "en"), "### @DIAGRAM1:Diagram A-1-2@\nx1x，x2\n8 = A") << "only Ukrainian is edited";
    EXPECT_EQ(job->edits().value("2").toObject().value("state"), "edited");
    EXPECT_EQ(job->edits().value("2").toObject().value("prompt_revision"), "zh-edit-1");
    job->run();
    EXPECT_EQ(job->state().value("total").toInt(), 0) << "pages edited before are left alone";

    // a translation that fails the checks is not edited
    sql("UPDATE page_translations SET content = 'broken' WHERE page_id = 302 AND language = 'uk'");
    // A total of 0 means the page is left out from the start, not tried and rejected, even though
    // its text has changed since it was edited.
    job->run();
    EXPECT_EQ(job->state().value("total").toInt(), 0);
    EXPECT_EQ(text(2, "uk"), "broken");
}

TEST_F(ChineseJob, ABookHeldElsewhereIsBlocked) {
    // A second journal over the same store takes the book first, and it has to stay alive through
    // the run to keep it.
    GeminiJournal other(job->store);
    ASSERT_TRUE(other.acquire());
    job->run();
    // The blocked run records no state; its single event is what tells the caller.
    EXPECT_TRUE(job->state().isEmpty());
    ASSERT_EQ(events().size(), 1);
    EXPECT_EQ(events()[0].kind, "blocked");
    EXPECT_EQ(job->requests.load(), 0);
}
