/*
 * Tests the DeepL translator over real HTTP against a local server that gives canned replies and
 * keeps each request body. A network test builds a fake, passes its factory to
 * machine_translate_missing_problem_texts and then checks the requests, the stored texts or the
 * error raised. The last test needs no server: it checks how default_translator_factory reacts to
 * a missing and a present key in the environment.
 */
#include "eklo_book/problem_book/problem_text_translator.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/http_test_server.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

using namespace eklo::book::problem_book;

namespace {

// A stand-in for /v2/translate on loopback, answering with recorded replies in turn.
struct FakeDeepL {
    eklo::testing::HttpTestServer server{true};
    // The handler runs on the server's side, off the test's thread, so it takes this lock before
    // touching bodies and next.
    std::mutex mutex;
    std::vector<std::pair<int, std::string>> replies;
    std::vector<std::string> bodies;
    size_t next = 0;

    // The handler captures this, so the fake must stay where it was built; the mutex member
    // already rules out copies and moves.
    explicit FakeDeepL(std::vector<std::pair<int, std::string>> r) : replies(std::move(r)) {
        server.server().Post("/v2/translate", [this](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard lock(mutex);
            bodies.push_back(req.body);
            // Once the list is used up the last reply repeats: with one reply, every request gets
            // index 0. The list must not be empty, as size() - 1 would wrap around.
            const auto &[status, body] = replies[std::min(next++, replies.size() - 1)];
            res.status = status;
            res.set_content(body, "application/json");
        });
    }
    QJsonObject body(size_t i) { return QJsonDocument::fromJson(QByteArray::fromStdString(bodies.at(i))).object(); }
    TranslatorFactory factory() {
        return [this](const QString &source, const QString &target) {
            auto t = std::make_unique<DeepLProblemTranslator>("test-key", source, target);
            t->client.base = server.url("/").chopped(1);
            t->client.hooks.ca_bundle = server.ca_file();
            t->client.hooks.wait = [](const auto &, double) { return false; };
            return t;
        };
    }
};

std::string rows(const QStringList &texts) {
    QJsonArray out;
    for (const QString &t : texts) out.append(QJsonObject{{"detected_source_language", "RU"}, {"text", t}});
    return QJsonDocument(QJsonObject{{"translations", out}}).toJson(QJsonDocument::Compact).toStdString();
}

// Only source_question is filled; the empty question is what makes a problem count as missing its
// text.
std::vector<ProblemSnapshot> pending(int n) {
    std::vector<ProblemSnapshot> out(n);
    for (int i = 0; i < n; ++i) out[i].source_question = QStringLiteral("Вопрос %1").arg(i);
    return out;
}

QStringList numbered(const QString &prefix, int from, int count) {
    QStringList out;
    for (int i = from; i < from + count; ++i) out << prefix.arg(i);
    return out;
}

// 45 texts make two requests, 40 and then 5, so the second starts at text 40. The spaces around
// the texts of the first reply must be gone from the stored question, and "cn" must go out as ZH.
TEST(DeepLProblemTranslator, OneRequestPerChunkOfForty) {
    FakeDeepL fake({{200, rows(numbered(" Question %1 ", 0, 40))}, {200, rows(numbered("Question %1", 40, 5))}});
    auto problems = pending(45);
    EXPECT_EQ(machine_translate_missing_problem_texts(problems, "ru", "cn", fake.factory()), 45);
    ASSERT_EQ(fake.bodies.size(), 2u);
    EXPECT_EQ(fake.body(0).value("text").toArray().size(), 40);
    EXPECT_EQ(fake.body(0).value("source_lang").toString(), "RU");
    EXPECT_EQ(fake.body(0).value("target_lang").toString(), "ZH");
    EXPECT_EQ(fake.body(1).value("text").toArray().first().toString(), "Вопрос 40");
    EXPECT_EQ(problems[0].question, "Question 0");
    EXPECT_EQ(problems[44].question, "Question 44");
}

// The cases are 39 rows for 40 texts, a reply with no translations, and a rejected key. The first
// question must stay empty even in the first case, where the reply did bring a text for it.
TEST(DeepLProblemTranslator, ShortAndFailingRepliesChangeNothing) {
    const std::vector<std::pair<std::vector<std::pair<int, std::string>>, QString>> cases = {
        {{{200, rows(numbered("Q %1", 0, 39))}}, "The translation service returned an incomplete result."},
        {{{200, "{}"}}, "The translation service returned an incomplete result."},
        {{{403, "{}"}}, "DeepL: API key rejected (HTTP 403)."},
    };
    for (const auto &[replies, message] : cases) {
        FakeDeepL fake(replies);
        auto problems = pending(40);
        try {
            machine_translate_missing_problem_texts(problems, "ru", "en", fake.factory());
            ADD_FAILURE() << message.toStdString();
        } catch (const eklo::core::Error &e) {
            EXPECT_EQ(e.message(), message);
        }
        EXPECT_EQ(problems[0].question, "");
    }
}

TEST(DeepLProblemTranslator, NoKeyNamesTheMissingKey) {
    QTemporaryDir dir;
    // qgetenv gives an empty array for an unset and for an empty variable alike, so the end of the
    // test unsets it in both cases.
    const QByteArray old = qgetenv("DEEPL_API_KEY");
    qunsetenv("DEEPL_API_KEY");
    try {
        default_translator_factory(dir.filePath("api_keys.dpapi"));
        ADD_FAILURE();
    } catch (const eklo::core::RuntimeError &e) {
        EXPECT_TRUE(e.message().contains("DEEPL_API_KEY")) << e.message().toStdString();
    }
    qputenv("DEEPL_API_KEY", "from-env");
    EXPECT_NO_THROW(default_translator_factory(dir.filePath("api_keys.dpapi")));
    if (old.isEmpty()) qunsetenv("DEEPL_API_KEY");
    else qputenv("DEEPL_API_KEY", old);
}

} // namespace
