/*
 * Provides a fake of the translation services, a run host wired to it, and a check that breaks a
 * run at each request in turn and then resumes it. The fake counts requests, keeps their bodies
 * and can inject a failure or a bad answer. The host turns settings, drafts and events into
 * something a test can inspect. Construct the fake first: it publishes its addresses through the
 * environment, and the host copies its CA file and URL.
 */
#include "eklo_book/editor/translator/tests/translator_run_checks.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_core/testing/qt_printers.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace eklo::book::testing {

namespace {

QJsonObject json(const std::string &text) { return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object(); }

// QJsonDocument takes an array or an object, so the value is sorted into one of the two; anything
// that is not an array is written as an object.
std::string compact(const QJsonValue &v) {
    const QJsonDocument d = v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
    return d.toJson(QJsonDocument::Compact).toStdString();
}

// An empty schema stands for a database without schemas, such as SQLite, where the bare table name
// is used.
QString t(const QString &schema, const char *table) {
    return schema.isEmpty() ? QString::fromLatin1(table) : qualified_table(schema, QString::fromLatin1(table));
}

} // namespace

ServiceFake::ServiceFake() {
    // Environment variables belong to the whole process, so the most recently built fake receives
    // the DeepL and Gemini traffic. The agent's address is passed through the host's options
    // instead.
    qputenv("EKLO_DEEPL_PRO_URL", server.url("/").chopped(1).toUtf8());
    qputenv("EKLO_GEMINI_URL", server.url("/v1beta").toUtf8());
    auto &s = server.server();
    // One answer for a fragment or editing request, or the injected failure.
    const auto answer = [this](const QJsonObject &data, httplib::Response &res,
                               const std::function<std::string(const QString &)> &reply) {
        int n = 0;
        {
            std::lock_guard lock(mutex);
            // A request without "fragments" is an edit. It has its own counter and returns here,
            // so the injected failures below affect translations alone.
            if (!data.contains("fragments")) {
                ++edits;
                res.set_content(reply(data.value("translation").toString().replace("Переклад", "Редакція")),
                                "application/json");
                return;
            }
            n = ++translations;
        }
        // Called after the mutex is released, so a callback may lock it or block for a while
        // without holding up the other handlers. The copied number `n` stays correct even if
        // another request arrives meanwhile.
        if (on_translation) on_translation(n);
        // Counting starts at 1, so a `fail_at` of 0 matches no request and switches the failure
        // off.
        if (n == fail_at) {
            res.status = fail_status;
            if (!retry_after.empty()) res.set_header("Retry-After", retry_after);
            res.set_content("{}", "application/json");
            return;
        }
        // Prose with no JSON in it, to make the client's answer parser fail on a reply with status
        // 200.
        if (garbage) {
            res.set_content(reply("Sorry, I cannot do that."), "application/json");
            return;
        }
        // With `tamper` set each fragment gains a 99 that its source lacks, which the check of
        // protected content should notice.
        QJsonArray out;
        for (const QJsonValue &f : data.value("fragments").toArray())
            out.append("Переклад: " + f.toString() + (tamper ? " 99" : ""));
        res.set_content(reply(QString::fromStdString(compact(out))), "application/json");
    };
    s.Get("/v2/usage", [this](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(mutex);
        ++usage_reads;
        res.set_content(compact(usage), "application/json");
    });
    s.Get(R"(/v3/glossaries/(.*))", [this](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(mutex);
        ++glossary_checks;
        res.status = glossary_status;
        res.set_content("{}", "application/json");
    });
    s.Post("/v3/glossaries", [this](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(mutex);
        ++glossaries_made;
        bodies.push_back(req.body);
        res.set_content(R"({"glossary_id": "g-new"})", "application/json");
    });
    // DeepL sends plain rows rather than a model answer, so the failure logic is repeated here,
    // and `garbage` and `tamper` have no effect on this service.
    s.Post("/v2/translate", [this](const httplib::Request &req, httplib::Response &res) {
        int n = 0;
        {
            std::lock_guard lock(mutex);
            bodies.push_back(req.body);
            n = ++translations;
        }
        if (on_translation) on_translation(n);
        if (n == fail_at) {
            res.status = fail_status;
            if (!retry_after.empty()) res.set_header("Retry-After", retry_after);
            res.set_content("{}", "application/json");
            return;
        }
        QJsonArray rows;
        for (const QJsonValue &text : json(req.body).value("text").toArray())
            rows.append(QJsonObject{{"text", "Переклад: " + text.toString()}, {"billed_characters", 10}});
        res.set_content(compact(QJsonObject{{"translations", rows}}), "application/json");
    });
    // `answer` is captured by value because it is a local of the constructor, while this handler
    // runs long after the constructor has returned.
    s.Post(R"(/v1beta/models/(.*):generateContent)", [this, answer](const httplib::Request &req,
                                                                    httplib::Response &res) {
        {
            std::lock_guard lock(mutex);
            bodies.push_back(req.body);
        }
        const QJsonObject body = json(req.body);
        // The fragments are JSON inside a JSON string, so the request is parsed once for its text
        // and that text is parsed again.
        const QString data = body.value("contents")[0].toObject().value("parts")[0].toObject().value("text").toString();
        answer(json(data.toStdString()), res, [](const QString &text) {
            const QJsonObject candidate{{"content", QJsonObject{{"parts", QJsonArray{QJsonObject{{"text", text}}}}}},
                                        {"finishReason", "STOP"}};
            return compact(QJsonObject{{"candidates", QJsonArray{candidate}},
                                       {"usageMetadata", QJsonObject{{"totalTokenCount", 21}}}});
        });
    });
    s.Post("/v1/chat/completions", [this, answer](const httplib::Request &req, httplib::Response &res) {
        {
            std::lock_guard lock(mutex);
            bodies.push_back(req.body);
        }
        // Message 0 holds the instructions; the request data is in message 1.
        const QString data = json(req.body).value("messages")[1].toObject().value("content").toString();
        answer(json(data.toStdString()), res, [](const QString &text) {
            const QJsonObject choice{{"message", QJsonObject{{"content", text}}}, {"finish_reason", "stop"}};
            return compact(QJsonObject{{"choices", QJsonArray{choice}}, {"usage", QJsonObject{{"total_tokens", 9}}}});
        });
    });
}

TestRunHost::TestRunHost(const QString &sessions_dir, qint64 book_, ServiceFake &fake) : book(book_) {
    using namespace translator;
    // The repository comes first because the draft store is opened under its book identity. The
    // journal then shares that same store. A profile for the shelf has to be active by this point.
    repo = std::make_unique<TranslationRepository>(TranslationViewer{book});
    store = std::make_shared<DraftStore>(sessions_dir + "/drafts.sqlite3", repo->identity());
    journal = std::make_unique<GeminiJournal>(store);
    correction_store = std::make_shared<CorrectionStore>(sessions_dir + "/translation_corrections.sqlite3");
    for (const char *name : {"deepl", "agent", "gemini"}) keys.insert(name, RUN_KEY);
    client_hooks.ca_bundle = fake.server.ca_file();
    // Notes each delay without sleeping, so runs that retry or wait for a quota finish at once but
    // still notice a stop.
    client_hooks.wait = [this](const StopEvent &stop, double s) {
        waits << s;
        return stop.is_set();
    };
    options.set("endpoint", fake.server.url("/v1"));
    options.set("model", "test/model");
    options.set("gemini_model", "gemini-test");
    options.set("overrides", QJsonObject());
    reload_units();
}

QList<translator::TranslationUnit> TestRunHost::selected_units() const {
    QList<translator::TranslationUnit> out = RunHost::selected_units();
    // An empty `scope_pages` means no restriction, not an empty selection.
    if (!scope_pages.isEmpty())
        out.removeIf([this](const translator::TranslationUnit &u) { return !scope_pages.contains(u.page); });
    return out;
}

QStringList TestRunHost::kinds() {
    // Draining takes the events out of the queue, so they are gathered in `drained`. Repeated
    // calls therefore return the whole history until a test clears it.
    drained << events.drain();
    QStringList out;
    for (const translator::RunEvent &e : drained) out << e.kind;
    return out;
}

QString TestRunHost::last(const QString &kind) {
    kinds();
    // Searches from the newest event back. An empty result can mean either that no such event
    // occurred or that its payload was empty.
    for (auto it = drained.crbegin(); it != drained.crend(); ++it)
        if (it->kind == kind) return it->payload.toString();
    return {};
}

void add_run_page(const RunShelf &shelf, int number, const QString &ru) {
    ConnectionPtr c = shelf.connect();
    // Page IDs are built from the book: page 5 of book 7 gets 705. Numbers below 100 keep the IDs
    // of different books apart, and the failure check below computes its keys in the same way.
    const qint64 id = shelf.book * 100 + number;
    c->execute(QStringLiteral("INSERT INTO %1 (page_id, book_id, page_number) VALUES (?, ?, ?)")
                   .arg(t(shelf.schema, "book_pages")),
               {id, shelf.book, number});
    c->execute(QStringLiteral("INSERT INTO %1 (page_id, language, content) VALUES (?, 'ru', ?)")
                   .arg(t(shelf.schema, "page_translations")),
               {id, ru});
    c->commit();
    c->close();
}

// A complete run takes four requests over three pages, the middle page having two blocks. For each
// service every one of the four is made to fail once, and a second run must finish the work
// without repeating what was saved.
void check_failure_at_each_request(const RunShelf &shelf, TemporaryDataHome &) {
    using namespace translator;
    const QStringList pages = {"page:" + QString::number(shelf.book * 100 + 1),
                               "page:" + QString::number(shelf.book * 100 + 5),
                               "page:" + QString::number(shelf.book * 100 + 7)};
    struct Mode {
        const char *engine;
        bool automatic;
        const char *failure;
    };
    for (const Mode &mode : {Mode{"DeepL", false, "DeepL: API key rejected (HTTP 403)."},
                             Mode{"Gemini API", true, "Gemini: key or project access denied (HTTP 403)."},
                             Mode{"Agent API", false, "Editor agent request failed (HTTP 403)."}}) {
        for (int fail_at = 1; fail_at <= 4; ++fail_at) {
            SCOPED_TRACE(QStringLiteral("%1, failing request %2").arg(mode.engine).arg(fail_at).toStdString());
            // A new directory for each round means no drafts carry over. The host is declared last
            // and so destroyed first, while the server and the directory still exist.
            QTemporaryDir sessions;
            ServiceFake fake;
            TestRunHost host(sessions.path(), shelf.book, fake);
            host.options.set("engine", mode.engine);
            host.options.set("auto_engine", mode.engine);
            fake.fail_at = fail_at;
            host.translate(false, mode.automatic);
            EXPECT_EQ(host.last("error"), mode.failure);
            EXPECT_EQ(host.kinds().back(), "done");
            // Counts saved blocks over all pages. If request 3 fails, one block of page 1 and the
            // first of page 5 remain, which makes 2.
            int kept = 0;
            for (const QString &key : pages)
                if (const auto d = host.store->get(key)) kept += d->value("blocks").toObject().size();
            EXPECT_EQ(kept, fail_at - 1) << "exactly the blocks before the failed request are kept";
            // The first page is complete after one request, so its text is present unless that
            // very request failed.
            EXPECT_EQ(host.store->get(pages[0]) && !host.store->get(pages[0])->text("text").isEmpty(), fail_at > 1);
            {
                // The inner scope ends the probe's life before the resumed run needs the lock
                // itself.
                GeminiJournal other(host.store);
                EXPECT_TRUE(other.acquire()) << "the failed run released the book lock";
            }

            fake.fail_at = 0;
            // The fake's counter is not reset between runs, so the resume is measured as a
            // difference. After a failure at request 3 it should be 4 − 2 = 2.
            const int before = fake.translations;
            // Without this, the search for an "error" event would still find the one from the
            // failed run.
            host.drained.clear();
            host.translate(false, mode.automatic);
            EXPECT_EQ(host.kinds().back(), "done");
            EXPECT_EQ(host.last("error"), "");
            EXPECT_EQ(fake.translations - before, 4 - (fail_at - 1)) << "the resume sends only the missing blocks";
            for (const QString &key : pages) {
                const JsonRecord d = *host.store->get(key);
                EXPECT_TRUE(d.text("text").startsWith("Переклад: ")) << key.toStdString();
                EXPECT_EQ(d.text("status"), QString(mode.engine) + " draft") << key.toStdString();
            }
            // The two blocks are rejoined with the three newlines that separated them in the
            // source, even when they were translated in different runs.
            EXPECT_EQ(host.store->get(pages[1])->text("text"), "Переклад: Ход чёрных.\n\n\nПереклад: Белые отвечают.");
            // The log is read after both runs, so it covers failure as well as success. Neither
            // the key nor any source or translated words may appear in it.
            QFile log(host.journal->path);
            ASSERT_TRUE(log.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(log.readAll());
            for (const char *secret : {RUN_KEY, "Ход", "Оглавление", "Страница", "Переклад"})
                EXPECT_FALSE(text.contains(QString::fromUtf8(secret))) << "the activity log holds " << secret;
            for (const std::string &body : fake.bodies) EXPECT_EQ(body.find(RUN_KEY), std::string::npos);
        }
    }
}

} // namespace eklo::book::testing
