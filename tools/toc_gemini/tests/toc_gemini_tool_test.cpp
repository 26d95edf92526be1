// The Gemini contents program against a loopback service replaying a recorded reply, over a PDF
// drawn with QPdfWriter whose second page holds the contents.
#include "tools/toc_gemini/toc_gemini_request.h"

#include "eklo_core/concurrency/child_process.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/replay_server.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::tools;
using eklo::testing::ReplayServer;

namespace {

// Expected in the request header and searched for in everything the program prints.
const char *const KEY = "toc-secret-5521";

// The reply is read from the test data folder at run time. A file that cannot be opened is
// reported here and gives an empty reply, so the checks that follow fail as well.
std::string recorded_reply() {
    QFile file(QStringLiteral(EKLO_TEST_DATA_DIR "/generate_content_reply.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll().toStdString();
}

// Returns the message of the error thrown by the call, or a marker no real message equals, so that
// a missing error shows up as a failed comparison.
QString message_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const eklo::core::Error &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// One run of the program with its own folder, a three-page PDF drawn on construction, and the
// result of the child process. The folder has to be the first member, since both paths are made
// from it.
struct ToolRun {
    QTemporaryDir dir;
    // The Cyrillic name makes the run cover a path outside ASCII, from the command line to the
    // opening of the PDF.
    QString pdf = dir.filePath("книга.pdf");
    QString output = dir.filePath("wud_toc_0123.json");
    eklo::core::ProcessResult result;

    ToolRun() {
        QPdfWriter writer(pdf);
        // At 72 dots per inch one drawing unit is one point, so the positions below are in points
        // and the 12-point lines, set 30 or more apart, do not overlap.
        writer.setResolution(72);
        // Declared after the writer and so destroyed before it: the painter ends its drawing while
        // the writer still exists, and the PDF is complete when the constructor returns.
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(12);
        painter.setFont(font);
        painter.drawText(QPointF(60, 80), QStringLiteral("Предисловие"));
        // Only the second page holds contents lines. The pages before and after it have other
        // text, so a run that reads the wrong page can be told from its prompt.
        writer.newPage();
        painter.drawText(QPointF(60, 80), QStringLiteral("Содержание"));
        painter.drawText(QPointF(60, 120), QStringLiteral("Глава 1. Начало ........ 5"));
        painter.drawText(QPointF(60, 150), QStringLiteral("Задачи ........ 12"));
        writer.newPage();
        painter.drawText(QPointF(60, 80), QStringLiteral("Глава 1"));
    }
    // The pages come as a whole option with its value, so a test can pass another range or an
    // empty list, which leaves --pages out of the command line.
    void run(ReplayServer &fake, const QString &key, const QStringList &pages = {"--pages", "2"}) {
        eklo::core::ProcessOptions options;
        options.environment.insert("GEMINI_API_KEY", key);
        options.environment.insert("EKLO_GEMINI_URL", fake.server.url("/v1beta"));
        const QStringList args = QStringList{"--pdf", pdf} + pages + QStringList{"--language", "ru",
                                                                                 "--model",    "gemini-2.0-flash-lite",
                                                                                 "--output",   output};
        // Runs the built program itself, so argument handling, environment and exit codes are
        // tested together with the request.
        result = eklo::core::run_process(EKLO_TOC_GEMINI_PROGRAM, args, {}, 60, options);
    }
    QString all_text() const {
        return QString::fromUtf8(result.standard_output) + QString::fromUtf8(result.standard_error);
    }
};

} // namespace

TEST(TocGeminiTool, WritesTheAnsweredEntriesInTheImportsForm) {
    ReplayServer fake("/v1beta/models/.*", false);
    fake.replies = {{200, recorded_reply()}};
    ToolRun tool;
    // The key is sent with blanks around it; the header check further down expects it without
    // them.
    tool.run(fake, QString(" %1 ").arg(KEY));
    // An ASSERT, because the file read next exists only after a successful run; the program's
    // output is shown if it failed.
    ASSERT_EQ(tool.result.exit_code, 0) << tool.all_text().toStdString();

    QFile out(tool.output);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QJsonObject written = QJsonDocument::fromJson(out.readAll()).object();
    const QJsonObject gemini = written.value("gemini").toObject();
    EXPECT_EQ(gemini.value("model").toString(), "gemini-2.0-flash-lite");
    // The page range is written as the text given on the command line, not as a number or a list.
    EXPECT_EQ(gemini.value("pages").toString(), "2");
    const QJsonArray items = gemini.value("items").toArray();
    // Three entries remain, and the one without a title or page number is counted in the warnings
    // instead.
    ASSERT_EQ(items.size(), 3);
    // The whole object is compared, so an added, missing or renamed field fails here. The page
    // number 5 is the one printed in the contents line, while source_pdf_page 2 is the PDF page
    // that line was read from.
    EXPECT_EQ(items[0].toObject(), (QJsonObject{{"name", QString::fromUtf8("Глава 1. Начало")},
                                                {"num_page", 5},
                                                {"level", 1},
                                                {"source_pdf_page", 2},
                                                {"raw_line", QString::fromUtf8("Глава 1. Начало ........ 5")}}));
    EXPECT_EQ(items[1].toObject().value("num_page").toInt(), 12);
    // A level past 6 is held; a PDF page the run did not read is dropped.
    EXPECT_EQ(items[2].toObject().value("level").toInt(), 6);
    EXPECT_TRUE(items[2].toObject().value("source_pdf_page").isNull());
    // The comparison covers the order too: the service's own warning comes first and the program's
    // note about left-out entries after it.
    EXPECT_EQ(written.value("warnings").toArray(),
              (QJsonArray{QString::fromUtf8("Ответы: page number may be misread"),
                          "1 entries without a title or a page number were left out."}));

    // The page's text reached the service under its PDF page; the key only in its header.
    ASSERT_EQ(fake.server.requests().size(), 1u);
    EXPECT_EQ(fake.server.requests()[0].path, "/v1beta/models/gemini-2.0-flash-lite:generateContent");
    EXPECT_EQ(fake.server.requests()[0].header("x-goog-api-key"), KEY);
    const QString prompt = fake.body(0)
                               .value("contents")
                               .toArray()[0]
                               .toObject()
                               .value("parts")
                               .toArray()[0]
                               .toObject()
                               .value("text")
                               .toString();
    // The heading with the page number is followed directly by that page's text. It counts PDF
    // pages from 1, so the second page drawn is page 2.
    EXPECT_TRUE(prompt.contains(QString::fromUtf8("--- PDF page 2 ---\nСодержание"))) << prompt.toStdString();
    // This word is drawn on the first page only, so finding it would mean that a page nobody asked
    // for was sent.
    EXPECT_FALSE(prompt.contains(QString::fromUtf8("Предисловие")));
    EXPECT_FALSE(tool.all_text().contains(KEY));
}

TEST(TocGeminiTool, FailuresExitNonZeroAndLeaveNoOutput) {
    // The exit code tells the kinds of failure apart: 2 for a command line or key refused at the
    // start, 1 for anything that goes wrong in the run. Pages 2-7 are well formed and fail only
    // against the three pages of the PDF, hence 1, while leaving --pages out gives 2.
    const struct {
        const char *name;
        int status;
        std::string reply;
        const char *key;
        QStringList pages;
        int exit_code;
        const char *says;
    } cases[] = {
        {"service error", 503, "{}", KEY, {"--pages", "2"}, 1, "Gemini: request failed (HTTP 503)"},
        {"prose answer",
         200,
         R"({"candidates": [{"finishReason": "STOP", "content": {"parts": [{"text": "Two chapters."}]}}]})",
         KEY,
         {"--pages", "2"},
         1,
         "Gemini's answer is not JSON"},
        {"no items",
         200,
         R"({"candidates": [{"finishReason": "STOP", "content": {"parts": [{"text": "{\"toc\": []}"}]}}]})",
         KEY,
         {"--pages", "2"},
         1,
         "Gemini's answer holds no \"items\" list."},
        {"page outside the PDF", 200, "{}", KEY, {"--pages", "2-7"}, 1, "outside"},
        {"no key", 200, "{}", "  ", {"--pages", "2"}, 2, "GEMINI_API_KEY is not set in the environment."},
        {"no pages", 200, "{}", KEY, {}, 2, "Missing --pages."},
    };
    // A new server and a new folder for each row keep one row's output file or request from being
    // seen by the next.
    for (const auto &c : cases) {
        ReplayServer fake("/v1beta/models/.*", false);
        fake.replies = {{c.status, c.reply}};
        ToolRun tool;
        tool.run(fake, QString::fromLatin1(c.key), c.pages);
        EXPECT_EQ(tool.result.exit_code, c.exit_code) << c.name;
        // Only a part of the message is looked for, as the full text may go on with details such
        // as the parser's own error or the reply's body.
        EXPECT_TRUE(QString::fromUtf8(tool.result.standard_error).contains(QString::fromUtf8(c.says)))
            << c.name << ": " << tool.result.standard_error.toStdString();
        EXPECT_FALSE(QFile::exists(tool.output)) << c.name;
        EXPECT_FALSE(tool.all_text().contains(KEY)) << c.name;
    }
}

TEST(TocGeminiTool, CommandLineIsCheckedBeforeAnythingIsRead) {
    // The values come back cleaned: blanks around the pages are cut, the language is trimmed and
    // lowered from " UK " to "uk", and a blank model gives way to the default instead of being an
    // error.
    const TocGeminiRequest r = parse_toc_gemini_arguments({"gemini_toc_preview", "--pdf", "b.pdf", "--pages",
                                                           " 5-8,12 ", "--language", " UK ", "--model", " ", "--output",
                                                           "o.json"});
    EXPECT_EQ(r.pages, "5-8,12");
    EXPECT_EQ(r.language, "uk");
    EXPECT_EQ(r.model, "gemini-2.0-flash-lite");
    EXPECT_EQ(message_of([] { parse_toc_gemini_arguments({"x", "--pdf"}); }), "--pdf needs a value.");
    EXPECT_EQ(message_of([] { parse_toc_gemini_arguments({"x", "--key", "k"}); }), "Unknown option: --key");
    // Language and model are absent here as well, yet the missing PDF is what gets reported.
    EXPECT_EQ(message_of([] { parse_toc_gemini_arguments({"x", "--pages", "1", "--output", "o"}); }), "Missing --pdf.");
}
