/*
 * Tests the page markup program from outside and its functions directly. The outside tests start
 * the built program as a child process against a local replay server, then look at its exit code,
 * its output streams, the file it wrote and the request the server received. The others call the
 * argument parser and the answer reader in this process, where error messages can be compared
 * exactly.
 */
#include "tools/page_markup/page_markup_request.h"

#include "eklo_core/concurrency/child_process.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/replay_server.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::tools;
using eklo::testing::ReplayServer;

namespace {

// Looked for in the request header, where it must be, and in the request path and the program's
// output, where it must not.
const char *const KEY = "page-markup-secret-4471";

// Gives a marker text when nothing is thrown, so a call that wrongly succeeds fails the comparison
// with the expected message. Exceptions of other types pass through to the test framework.
QString message_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const eklo::core::Error &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
// function that returns one.
std::string recorded_reply() {
    QFile file(QStringLiteral(EKLO_TEST_DATA_DIR "/generate_content_reply.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll().toStdString();
}

struct ToolRun {
    // Declared first because the paths below are built from it while the members are initialised
    // in order. The folder and its files go when the ToolRun does.
    QTemporaryDir dir;
    QString image = dir.filePath("book_12_p007.png");
    QString output = dir.filePath("book_12_p007_gemini_markup.json");
    eklo::core::ProcessResult result;

    ToolRun() {
        // Width and height differ so that a mix-up of the axes changes the expected boxes.
        QImage page(800, 1000, QImage::Format_RGB32);
        page.fill(Qt::white);
        EXPECT_TRUE(page.save(image));
    }
    // The key and the server's address go in through the environment, as a real run takes them;
    // extra options follow the fixed ones. The outcome is kept in result, so all_text and the
    // checks on the streams make sense only after this call.
    void run(ReplayServer &fake, const QString &key, const QStringList &extra = {}) {
        eklo::core::ProcessOptions options;
        options.environment.insert("GEMINI_API_KEY", key);
        options.environment.insert("EKLO_GEMINI_URL", fake.server.url("/v1beta"));
        QStringList args = {"--image", image, "--page", "7", "--model", "gemini-2.0-flash-lite", "--output", output};
        result = eklo::core::run_process(EKLO_PAGE_MARKUP_PROGRAM, args + extra, {}, 60, options);
    }
    QString all_text() const {
        return QString::fromUtf8(result.standard_output) + QString::fromUtf8(result.standard_error);
    }
};

} // namespace

TEST(PageMarkupTool, WritesTheRecordedBoxesInPixelsWithTheKeyOnlyInItsHeader) {
    ReplayServer fake("/v1beta/models/.*", false);
    fake.replies = {{200, recorded_reply()}};
    ToolRun tool;
    // The blanks around the key must be trimmed by the program, as the header check below compares
    // with the bare key.
    tool.run(fake, QString(" %1 ").arg(KEY), {"--expected-count", "2"});
    ASSERT_EQ(tool.result.exit_code, 0) << tool.all_text().toStdString();

    QFile out(tool.output);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QJsonObject written = QJsonDocument::fromJson(out.readAll()).object();
    // box_2d is [ymin, xmin, ymax, xmax] in thousandths of an 800 x 1000 image; the caption entry is skipped.
    EXPECT_EQ(written.value("diagrams").toArray(),
              (QJsonArray{QJsonObject{{"x", 400}, {"y", 100}, {"w", 320}, {"h", 300}},
                          QJsonObject{{"x", 40}, {"y", 120}, {"w", 320}, {"h", 290}}}));
    // On the 800 x 1000 page, x 400 stands for 500 thousandths of the width and y 100 for 100
    // thousandths of the height, so the boxes above also prove which side scales which value.
    EXPECT_EQ(written.value("page").toInt(), 7);

    // Exactly one request is expected, and the ASSERT ends the test before the list is indexed if
    // none came.
    ASSERT_EQ(fake.server.requests().size(), 1u);
    const auto request = fake.server.requests()[0];
    EXPECT_EQ(request.path, "/v1beta/models/gemini-2.0-flash-lite:generateContent");
    EXPECT_EQ(request.header("x-goog-api-key"), KEY);
    EXPECT_EQ(request.path.find(KEY), std::string::npos);
    const QJsonArray parts = fake.body(0).value("contents").toArray()[0].toObject().value("parts").toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_TRUE(parts[0].toObject().value("text").toString().contains("page 7"));
    EXPECT_TRUE(parts[0].toObject().value("text").toString().contains("The page holds 2 diagrams."));
    // Decodes the image part again and looks for the PNG signature, which shows that the file's
    // bytes were sent and not its path.
    const QByteArray png = QByteArray::fromBase64(
        parts[1].toObject().value("inline_data").toObject().value("data").toString().toLatin1());
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    EXPECT_FALSE(tool.all_text().contains(KEY));
}

TEST(PageMarkupTool, FailuresExitNonZeroAndLeaveNoOutput) {
    // Each row is one reply of the service with the exit code and a piece of the message it must
    // lead to. Exit code 1 stands for a failure after the settings were accepted; the blank key is
    // trimmed to nothing and ends with 2.
    const struct {
        const char *name;
        int status;
        std::string reply;
        const char *key;
        int exit_code;
        const char *says;
    } cases[] = {
        {"service error", 503, "{}", KEY, 1, "Gemini: request failed (HTTP 503)"},
        {"blocked", 200, R"({"promptFeedback": {"blockReason": "SAFETY"}})", KEY, 1, "Gemini returned no candidate"},
        {"unfinished", 200, R"({"candidates": [{"finishReason": "MAX_TOKENS"}]})", KEY, 1,
         "Gemini did not finish an answer (finish reason: MAX_TOKENS)."},
        {"prose answer", 200,
         R"({"candidates": [{"finishReason": "STOP", "content": {"parts": [{"text": "I see two boards."}]}}]})", KEY, 1,
         "Gemini's answer is not JSON"},
        {"no key", 200, "{}", "  ", 2, "GEMINI_API_KEY is not set in the environment."},
    };
    for (const auto &c : cases) {
        // Server and folder are new for each row, so an output file found below can only come from
        // that row's run.
        ReplayServer fake("/v1beta/models/.*", false);
        fake.replies = {{c.status, c.reply}};
        ToolRun tool;
        tool.run(fake, QString::fromLatin1(c.key));
        EXPECT_EQ(tool.result.exit_code, c.exit_code) << c.name;
        EXPECT_TRUE(QString::fromUtf8(tool.result.standard_error).contains(QString::fromUtf8(c.says)))
            << c.name << ": " << tool.result.standard_error.toStdString();
        EXPECT_FALSE(QFile::exists(tool.output)) << c.name;
        EXPECT_FALSE(tool.all_text().contains(KEY)) << c.name;
    }
}

// A page image of 2 GiB (sparse) is refused by its size with a message, before anything is sent.
TEST(PageMarkupTool, AHugePageImageIsRefusedBeforeItIsRead) {
    ReplayServer fake("/v1beta/models/.*", false);
    ToolRun tool;
    {
        // The inner block closes the file before the program opens it. The new size is 2147483648
        // bytes against a limit of 64 MiB, or 67108864.
        QFile f(tool.image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(2LL << 30));
    }
    tool.run(fake, QString::fromLatin1(KEY));
    EXPECT_EQ(tool.result.exit_code, 1);
    EXPECT_TRUE(QString::fromUtf8(tool.result.standard_error).contains("is too large"))
        << tool.result.standard_error.toStdString();
    EXPECT_FALSE(QFile::exists(tool.output));
}

TEST(PageMarkupTool, CommandLineIsCheckedBeforeAnythingIsSent) {
    // Later cases cut this list by index: mid(0, 7) ends before --output, and mid(0, 3) with
    // mid(5) leaves out --page and its value, so the page keeps its 0 and fails the range check.
    const QStringList good = {"gemini_page_markup", "--image", "p.png", "--page", "3", "--model", " m ",
                              "--output",           "o.json"};
    const PageMarkupRequest r = parse_page_markup_arguments(good + QStringList{"--expected-count", "4"});
    EXPECT_EQ(r.page, 3);
    EXPECT_EQ(r.model, "m");
    EXPECT_EQ(r.expected_count, 4);
    EXPECT_EQ(parse_page_markup_arguments(good).expected_count, 0);
    const struct {
        QStringList args;
        const char *message;
    } wrong[] = {
        {good.mid(0, 7) + QStringList{"--output"}, "--output needs a value."},
        {good.mid(0, 3) + good.mid(5), "--page must be 1 or more."},
        {QStringList{"x", "--page", "two"}, "--page must be a whole number, not \"two\"."},
        {good + QStringList{"--key", "k"}, "Unknown option: --key"},
        {QStringList{"x", "--page", "1"}, "Missing --image."},
    };
    // The messages are compared whole, since users see them as they are.
    for (const auto &c : wrong)
        EXPECT_EQ(message_of([&] { parse_page_markup_arguments(c.args); }), QString::fromUtf8(c.message))
            << c.args.join(' ').toStdString();
}

TEST(PageMarkupTool, AnswersInTheFormsModelsSendThem) {
    // At 1000 x 2000 a thousandth is one pixel across and two down, so [100, 100, 300, 400]
    // becomes x 100, y 200, width 300, height 400.
    const QSize size(1000, 2000);
    const QList<QRectF> one = {QRectF(100, 200, 300, 400)};
    EXPECT_EQ(boxes_from_answer(R"({"diagrams": [{"box_2d": [100, 100, 300, 400]}]})", size), one);
    EXPECT_EQ(boxes_from_answer("```json\n[{\"box_2d\": [100, 100, 300, 400]}]\n```", size), one);
    // Corners given the wrong way round, and values past the image, are put right.
    EXPECT_EQ(boxes_from_answer(R"([{"box_2d": [300, 400, 100, 100]}, {"box_2d": [900, -5, 1200, 10]}])", size),
              (QList<QRectF>{QRectF(100, 200, 300, 400), QRectF(0, 1800, 10, 200)}));
    // Three numbers, or a string among four values, drop the entry without an error, and a list
    // left with no entries is a valid empty result.
    EXPECT_TRUE(
        boxes_from_answer(R"({"diagrams": [{"box_2d": [1, 2, 3]}, {"box_2d": ["a", 1, 2, 3]}]})", size).isEmpty());
    // Valid JSON without the expected list is an error, unlike an empty list, which means a page
    // without diagrams.
    EXPECT_EQ(message_of([&] { boxes_from_answer(R"({"boxes": []})", size); }),
              QStringLiteral("Gemini's answer holds no \"diagrams\" list."));
}
