// The language-model batch against a loopback chat-completions service: the key, the model and the
// image sent are checked by the service; fenced answers, prose, a busy service and a failing one.
#include "eklo_book/editor/recognition/llm_batch.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/chat_completions_fake.h"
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

// Used both for the environment variable and for the service's own check, so the two must stay the
// same text.
const char *KEY = "sk-loopback-4711";

using testing::chat_completion;

TEST(LlmBatchService, RepliesOfTheServiceBecomeResultsOrErrors) {
    // The variable is process-wide: it must be set before the batch runs and is removed right
    // after it, so that later tests don't see it.
    qputenv("OPENROUTER_API_KEY", KEY);
    // The service refuses a request without the key, model or JPEG image.
    testing::ChatCompletionsFake fake(KEY, "vision/loopback", "data:image/jpeg;base64,/9j/");
    // C 17 is the third column and, counted from the bottom of 19 lines, the third row from the
    // top: the black stone drawn on each diagram below.
    const QString answer = R"({"stones":[{"x":"C","y":17,"color":"B"}]})";
    // Replies are used up in request order, not per diagram. Diagram 1 takes the fenced answer, 2
    // the prose, 3 the busy reply and the answer after it, and 4 both failures. Adding or removing
    // a retry shifts every later reply.
    fake.replies = {{200, chat_completion("```json\n" + answer + "\n```")},
                    {200, chat_completion("The board shows a ladder.")},
                    {429, "{\"error\": \"busy\"}"},
                    {200, chat_completion(answer)},
                    {500, "{\"error\": \"down\"}"},
                    {500, "{\"error\": \"down\"}"}};

    QTemporaryDir dir;
    LlmBatchHost host;
    host.output_dir = dir.filePath("out");
    host.recognition_data_dir = dir.filePath("data");
    // The profile is looked up by name under the data folder, so its file has to exist before the
    // batch starts.
    QDir().mkpath(dir.filePath("data/profiles"));
    QFile profile(dir.filePath("data/profiles/Full.json"));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    profile.write(R"({"_profile_name": "Full", "content_type": "full"})");
    profile.close();
    // The batch must get by without a books database: there are no placements, and opening a
    // connection throws.
    host.context.load_placements = [](int, int) { return QList<Placement>{}; };
    host.context.open_connection = []() -> BooksConnection { throw core::RuntimeError("no books database"); };
    const QString base = fake.server.url("/v1");
    // This is the real recogniser, only pointed at the loopback address. One retry means at most
    // two requests per diagram, and the tiny back-off keeps the retries from slowing the test.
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
    // A nonzero count would mean that a request arrived without the expected key, model or image.
    EXPECT_EQ(fake.refused, 0);
    EXPECT_EQ(r.recognized, 2);
    EXPECT_EQ(r.errors, 2);
    QFile log(r.log_path);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The file name is built from page 2 and index 1, not from the item's name.
    EXPECT_NE(text.indexOf("p2_1: OK stones=1 moves=0 marks=0 labels=0 -> Book-002-01.sgf"), -1) << text.toStdString();
    EXPECT_NE(text.indexOf("p2_2: ERROR Model answer is not a JSON object"), -1) << text.toStdString();
    // The busy answer was retried and the next one used; the failing service is an error of its diagram.
    EXPECT_NE(text.indexOf("p2_3: OK"), -1) << text.toStdString();
    EXPECT_NE(text.indexOf("p2_4: ERROR "), -1) << text.toStdString();
    // One request each for diagrams 1 and 2, two each for 3 and 4: the prose answer is not asked
    // for again, while the 429 and 500 replies are.
    EXPECT_EQ(fake.calls.load(), 6u);
}

} // namespace
} // namespace eklo::book
