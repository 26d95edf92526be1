// The language-model batch against a loopback chat-completions service: the key, the model and the
// image sent are checked by the service; fenced answers, prose, a busy service and a failing one.
#include "eklo_book/editor/recognition/llm_batch.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/http_test_server.h"
#include "eklo_recognition/testing/page_generator.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace eklo::book {
namespace {

const char *KEY = "sk-loopback-4711";

std::string completion(const QString &content) {
    const QJsonObject o{
        {"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"role", "assistant"}, {"content", content}}}}}}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

TEST(LlmBatchService, RepliesOfTheServiceBecomeResultsOrErrors) {
    qputenv("OPENROUTER_API_KEY", KEY);
    testing::HttpTestServer server;
    const QString answer = R"({"stones":[{"x":"C","y":17,"color":"B"}]})";
    // Per call: (status, body); the service refuses a request without the key, model or JPEG image.
    const std::vector<std::pair<int, std::string>> replies{{200, completion("```json\n" + answer + "\n```")},
                                                           {200, completion("The board shows a ladder.")},
                                                           {429, "{\"error\": \"busy\"}"},
                                                           {200, completion(answer)},
                                                           {500, "{\"error\": \"down\"}"},
                                                           {500, "{\"error\": \"down\"}"}};
    std::atomic<size_t> calls{0};
    std::atomic<int> refused{0};
    server.server().Post("/v1/chat/completions", [&](const httplib::Request &req, httplib::Response &res) {
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        const QString url = body["messages"]
                                .toArray()
                                .first()
                                .toObject()["content"]
                                .toArray()
                                .at(1)
                                .toObject()["image_url"]
                                .toObject()["url"]
                                .toString();
        if (req.get_header_value("Authorization") != std::string("Bearer ") + KEY ||
            body["model"].toString() != "vision/loopback" || !url.startsWith("data:image/jpeg;base64,/9j/")) {
            ++refused;
            res.status = 400;
            return;
        }
        const size_t i = std::min(calls++, replies.size() - 1);
        res.status = replies[i].first;
        res.set_content(replies[i].second, "application/json");
    });

    QTemporaryDir dir;
    LlmBatchHost host;
    host.output_dir = dir.filePath("out");
    host.recognition_data_dir = dir.filePath("data");
    QDir().mkpath(dir.filePath("data/profiles"));
    QFile profile(dir.filePath("data/profiles/Full.json"));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    profile.write(R"({"_profile_name": "Full", "content_type": "full"})");
    profile.close();
    host.context.load_placements = [](int, int) { return QList<Placement>{}; };
    host.context.open_connection = []() -> BooksConnection { throw core::RuntimeError("no books database"); };
    const QString base = server.url("/v1");
    host.create_recognizer = [base](const QString &, const QString &model, const QString &) {
        auto r = std::make_shared<recognition::DiagramRecognizer>(model, base);
        r->timeout = 10;
        r->max_retries = 1;
        r->backoff_seconds = 0.01;
        return r;
    };
    host.wait = [](const std::function<bool()> &done) {
        while (!done()) std::this_thread::yield();
    };
    LlmBatchOptions options;
    options.recognition_profile = "Full";
    options.model = "vision/loopback";
    options.save_to_book_db = false;
    QList<RecognitionItem> items;
    for (int i = 1; i <= 4; ++i) {
        recognition::test_pages::DrawnDiagram spec;
        spec.board_size = 9, spec.columns = 9, spec.rows = 9;
        spec.stones = {{{3, 3}, "Black Stone"}};
        RecognitionItem item;
        item.image = recognition::test_pages::render_diagram(spec, 24, 20).image;
        item.page = 2;
        item.index = i;
        item.n_var = 0;
        item.name = QString("p2_%1").arg(i);
        items.append(item);
    }
    const LlmBatchResult r = _batch_recognize_diagrams_with_llm(items, options, host);
    qunsetenv("OPENROUTER_API_KEY");
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(r.recognized, 2);
    EXPECT_EQ(r.errors, 2);
    QFile log(r.log_path);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_NE(text.indexOf("p2_1: OK stones=1 moves=0 marks=0 labels=0 -> Book-002-01.sgf"), -1) << text.toStdString();
    EXPECT_NE(text.indexOf("p2_2: ERROR Model answer is not a JSON object"), -1) << text.toStdString();
    // The busy answer was retried and the next one used; the failing service is an error of its diagram.
    EXPECT_NE(text.indexOf("p2_3: OK"), -1) << text.toStdString();
    EXPECT_NE(text.indexOf("p2_4: ERROR "), -1) << text.toStdString();
    EXPECT_EQ(calls.load(), 6u);
}

} // namespace
} // namespace eklo::book
