// The contents preview program run as a child process over small PDFs written here.
#include "eklo_core/concurrency/child_process.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/testing/test_files.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Page 1 a title, page 2 the contents, page 3 a caption under a drawn board.
QString make_book(const QString &path) {
    // The page is 400 by 500 points with no margins, and at 72 dots per inch one painter unit is
    // one point, so the coordinates below are points from the top left corner.
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(400, 500), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    painter.setFont(font);
    painter.drawText(QPointF(40, 100), QStringLiteral("Книга"));
    writer.newPage();
    painter.drawText(QPointF(40, 60), QStringLiteral("Содержание"));
    painter.drawText(QPointF(40, 100), QStringLiteral("Предисловие ........ 3"));
    // Set 30 points further in than the entry above, yet the first test expects level 1 for both.
    painter.drawText(QPointF(70, 130), QStringLiteral("Живые группы ....... 12"));
    // This line has no page number. The plain run leaves it out of its two candidates, while the
    // illustrated run reports it as a caption.
    painter.drawText(QPointF(70, 145), QStringLiteral("Диаграмма 1 — белые живут"));
    // Third and last page, which the range errors in the failure test rely on.
    writer.newPage();
    painter.drawRect(QRectF(40, 40, 200, 200));
    // Finishes the PDF, which has to be complete before the program opens it.
    painter.end();
    return path;
}

using eklo::testing::read_file;

// One run's surroundings. The order of members matters: pdf is built inside dir, so dir must be
// declared first, and the folder with all its files goes away with the object.
struct ToolRun {
    QTemporaryDir dir;
    // The space and the Cyrillic letters test path handling in the child process; the name without
    // its ending is also expected as "book" in the output.
    QString pdf = make_book(dir.filePath("Мой том.pdf"));
    eklo::core::ProcessResult result;

    // Each call replaces the result of the one before, so out() and err() speak of the latest run
    // only.
    int run(const QStringList &args, const QString &working = {}) {
        eklo::core::ProcessOptions options;
        options.working_directory = working;
        // Lets the child start on a machine without a display.
        options.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        result = eklo::core::run_process(QStringLiteral(EKLO_TOC_PREVIEW_PROGRAM), args, {}, 60, options);
        return result.exit_code;
    }
    QString out() const { return QString::fromUtf8(result.standard_output); }
    QString err() const { return QString::fromUtf8(result.standard_error); }
};

} // namespace

TEST(TocPreviewTool, WritesTheCandidatesFileWithItsMembersInOrder) {
    ToolRun tool;
    // Neither made nor here exists yet, so the program has to create the folders itself.
    const QString output = tool.dir.filePath("made/here/toc.json");
    ASSERT_EQ(tool.run({"--pdf", tool.pdf, "--pages", "2", "--language", "ru", "--output", output}), 0)
        << tool.err().toStdString();
    EXPECT_EQ(tool.out(), "Wrote 2 TOC candidates: " + output + "\n");
    // The whole file is compared as text, so the order of members, the indentation and the final
    // line break all count. Only the PDF's path is filled in.
    const QString expected = QStringLiteral(R"({
  "book": "Мой том",
  "pdf": "%1",
  "toc_pages": [
    2
  ],
  "count": 2,
  "convert_page_numbers": false,
  "multiline": false,
  "diagram_captions": false,
  "illustrated_toc": false,
  "section_contents": false,
  "extracted_toc_pages": [
    2
  ],
  "warnings": [],
  "detected_page_offsets": {},
  "candidates": [
    {
      "num_page": 3,
      "printed_page": "3",
      "level": 1,
      "language": "ru",
      "name": "Предисловие",
      "source_pdf_page": 2,
      "raw_line": "Предисловие ........ 3"
    },
    {
      "num_page": 12,
      "printed_page": "12",
      "level": 1,
      "language": "ru",
      "name": "Живые группы",
      "source_pdf_page": 2,
      "raw_line": "Живые группы ....... 12"
    }
  ]
}
)")
                                 .arg(tool.pdf);
    EXPECT_EQ(QString::fromUtf8(read_file(output)), expected);
}

TEST(TocPreviewTool, TheDefaultOutputLiesUnderTheWorkingFolder) {
    ToolRun tool;
    // A range that runs backwards selects no pages and is not an error: the program exits with 0
    // and writes an empty list. The working folder is the temporary one, so the relative default
    // path lands there.
    ASSERT_EQ(tool.run({"--pdf", tool.pdf, "--pages", "5-3"}, tool.dir.path()), 0) << tool.err().toStdString();
    const QByteArray file = read_file(tool.dir.filePath("tmp/wud_dralen2_toc_preview.json"));
    EXPECT_TRUE(file.contains("\"count\": 0")) << file.toStdString();
    EXPECT_TRUE(file.contains("\"toc_pages\": []")) << file.toStdString();
}

TEST(TocPreviewTool, IllustratedContentsCarryTheirHeadingBoxAndCaptionLines) {
    ToolRun tool;
    const QString output = tool.dir.filePath("toc.json");
    ASSERT_EQ(
        tool.run({"--pdf", tool.pdf, "--pages", "2", "--language", "ru", "--illustrated-toc", "--output", output}), 0)
        << tool.err().toStdString();
    const QString file = QString::fromUtf8(read_file(output));
    EXPECT_TRUE(file.contains("\"illustrated_toc\": true")) << file.toStdString();
    EXPECT_TRUE(file.contains("\"toc_illustrated\": true"));
    EXPECT_TRUE(file.contains("\"text\": \"Диаграмма 1 — белые живут\"")) << file.toStdString();
    // The first heading is followed directly by the second, so it has no caption and earns a
    // warning. The quotes are looked for with their backslashes because the title sits inside a
    // JSON string.
    EXPECT_TRUE(file.contains("no caption lines under \\\"Предисловие\\\"")) << file.toStdString();
}

TEST(TocPreviewTool, FailuresExitNonZeroAndLeaveAnOlderFile) {
    ToolRun tool;
    const QString output = tool.dir.filePath("toc.json");
    // Stands for the result of an earlier run; each case below must leave it untouched.
    eklo::core::write_file_atomic(output, "older");
    struct Case {
        QStringList args;
        QString error;
    };
    // The first two cases fail while the options are read, the others once the preview runs. For
    // 1-999999999 the message names page 4, the first one past the end of the three-page book.
    const QList<Case> cases{
        {{"--pages", "2", "--output", output}, "--pdf"},
        {{"--pdf", tool.pdf, "--output", output, "--colour"}, "colour"},
        {{"--pdf", tool.pdf, "--pages", "2-x", "--output", output}, "Invalid page number: x"},
        {{"--pdf", tool.pdf, "--pages", "1-999999999", "--output", output}, "Page 4 is outside 1-3"},
        {{"--pdf", tool.pdf, "--pages", "0", "--output", output}, "Page 0 is outside 1-3"},
        {{"--pdf", tool.dir.filePath("missing.pdf"), "--output", output}, "PDF"},
    };
    for (const Case &c : cases) {
        // Only a non-zero code is asked for, as the program returns 2 for a wrong command line and
        // 1 for a failed extraction.
        EXPECT_NE(tool.run(c.args), 0) << c.args.join(' ').toStdString();
        EXPECT_TRUE(tool.err().contains(c.error)) << tool.err().toStdString();
        EXPECT_EQ(read_file(output), QByteArray("older"));
    }
}
