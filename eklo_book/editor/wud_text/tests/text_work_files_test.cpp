/*
 * Builds small PDFs and work files in temporary folders and runs the text pipeline over them:
 * extraction of a page range, styling by saved rules, and the editor that saves the result.
 * make_book draws pages whose layout is known, so the extracted text can be compared letter by
 * letter. The styling test writes twice to one path, and the second result depends on rules made
 * from the style groups of the first extraction. The editor test wires plain local variables into
 * the option callbacks and reads them after saving, so those variables have to live as long as the
 * editor uses them.
 */
#include "eklo_book/editor/wud_text/text_file_editor.h"
#include "eklo_book/editor/wud_text/text_work_files.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QFile>
#include <QFont>
#include <QJsonArray>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book::editor;
using namespace eklo::book::editor::wud_text;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// EXPECT_TRUE does not stop the helper, so a file that cannot be opened is reported as a failure
// and then reads as an empty string.
QString read(const QString &path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

// Three pages: a bold heading and prose, the printed page number at the bottom, a board on page 2.
QString make_book(const QString &path) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(400, 500), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 72 dots per inch one painter unit is one point, so the drawing coordinates and the
    // exclusion box of the test share the 400 by 500 scale.
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont body(QStringLiteral("DejaVu Sans"));
    body.setPixelSize(10);
    QFont heading = body;
    heading.setPixelSize(18);
    heading.setBold(true);
    for (int page = 1; page <= 3; ++page) {
        // The writer starts with its first page already open; calling newPage for page 1 too would
        // leave a blank page in front.
        if (page > 1) writer.newPage();
        painter.setFont(heading);
        painter.drawText(QPointF(40, 50), QStringLiteral("Глава %1").arg(page));
        painter.setFont(body);
        painter.drawText(QPointF(40, 100), QStringLiteral("Чорні грають у кут сторінки %1.").arg(page));
        // This point lies inside the box x 100 to 250, y 200 to 300 that the range test excludes,
        // which is why the words are absent from the expected text.
        if (page == 2) painter.drawText(QPointF(150, 250), QStringLiteral("на дошці"));
        painter.drawText(QPointF(195, 480), QString::number(page));
    }
    // The PDF is complete only once painting has ended, so this comes before the path is handed to
    // a reader.
    painter.end();
    return path;
}

} // namespace

TEST(TextWorkFiles, NamesAndPageBlocks) {
    // Page numbers are padded to three digits but not cut: 7 gives 007, while 1200 keeps its four
    // digits.
    EXPECT_EQ(text_work_file_path("/tmp/x", false, 3, 7, 7, "raw"), "/tmp/x/wud_extra_text_book3_p007_007_raw.txt");
    EXPECT_EQ(text_work_file_path("/tmp/x", true, 34, 43, 1200, "clean"),
              "/tmp/x/wud_main_text_book34_p043_1200_clean.txt");
    // Pages come out in number order whatever the order of the input, trimmed at both ends and
    // parted by one blank line.
    EXPECT_EQ(format_pages({{3, " c \n"}, {1, "a"}}), "@1\na\n\n@3\nc\n");
}

TEST(TextWorkFiles, RangeSourceExtractsStylesAndWrites) {
    QTemporaryDir dir;
    RangeTextSource::Options options;
    options.pdf_path = make_book(dir.filePath("book.pdf"));
    // The callback is asked for the range after clamping: extract(2, 9) on a three-page book has
    // to arrive here as 2 and 3. Page 3 has no entry in the map, so nothing is cut from it.
    options.boxes = [](int first, int last) {
        EXPECT_EQ(first, 2);
        EXPECT_EQ(last, 3);
        return QMap<int, QList<QRectF>>{{2, {QRectF(100, 200, 150, 100)}}};
    };
    const RangeTextSource source(options);
    EXPECT_EQ(source.page_count(), 3);
    const QString text = source.extract(2, 9);
    EXPECT_EQ(text, QStringLiteral("@2\n**Глава 2**\nЧорні грають у кут сторінки 2.\n\n@3\n**Глава 3**\nЧорні "
                                   "грають у кут сторінки 3.\n"))
        << text.toStdString();
    EXPECT_EQ(source.select_text("/any.txt", text, 2, 2), text);

    // The tmp subfolder is not created here, so the calls under test have to make it.
    const QString path = text_work_file_path(dir.filePath("tmp"), false, 3, 2, 3, "raw");
    const StyledText styled = styled_book_text(source, 2, 3, {}, false, path);
    EXPECT_EQ(styled.path, path);
    // Without rules both formats count as unknown: the bold heading and the body text.
    EXPECT_EQ(styled.unknown_groups, 2);
    EXPECT_TRUE(read(path).startsWith(QStringLiteral("@2\n**Глава 2**")));

    // A saved rule for the heading format styles it.
    QList<pdf_text_structure::PdfStyleGroup> groups = pdf_text_structure::infer_groups(source.records(2, 3));
    ASSERT_FALSE(groups.isEmpty());
    QJsonArray stored;
    for (const auto &group : groups)
        if (group.records.front().bold) stored.append(pdf_text_structure::PdfStyleRule{group.key, "H2"}.to_json());
    // An object that is no rule is skipped without an error; the valid H2 rule beside it still
    // applies, leaving just the body format unknown.
    stored.append(QJsonObject{{"nonsense", 1}});
    const StyledText ruled = styled_book_text(source, 2, 3, style_rules_from_json(stored), true, path);
    EXPECT_EQ(ruled.unknown_groups, 1);
    EXPECT_TRUE(read(path).contains(QStringLiteral("## Глава 2"))) << read(path).toStdString();

    // The source opens its PDF when constructed, so a missing file throws there and not at the
    // first extract.
    RangeTextSource::Options locked = options;
    locked.pdf_path = dir.filePath("missing.pdf");
    EXPECT_THROW(RangeTextSource{locked}, eklo::core::RuntimeError);
}

TEST(TextFileEditor, SavesHandsBackAndChainsTheNextStep) {
    QTemporaryDir dir;
    const QString path = dir.filePath("wud_extra_text_book3_p001_002_raw.txt");
    eklo::core::write_file_atomic(path, "@1\nодин\n\n@2\nдва\n");
    QList<std::pair<int, QString>> handed;
    QString field;
    bool busy = false, busy_inside = false;
    TextFileEditorOptions options;
    options.path = path;
    options.title = "Clean Text";
    options.is_derivative = [&](const QString &p) { return p == QFileInfo(path).absoluteFilePath(); };
    options.update_working = [&](const QList<std::pair<int, QString>> &entries) { handed = entries; };
    options.set_file_field = [&](const QString &p) { field = p; };
    options.workflow_busy = &busy;
    // Records the flag as seen from inside the step, then throws, so one call shows both that the
    // flag is set and that it is put back.
    options.default_insert = [&] {
        busy_inside = busy;
        throw eklo::core::RuntimeError("insert failed");
    };
    auto *editor = new TextFileEditor(options, nullptr);
    EXPECT_TRUE(editor->windowTitle().endsWith(" - wud_extra_text_book3_p001_002_raw.txt"));
    ASSERT_NE(editor->next_button, nullptr);
    EXPECT_EQ(editor->next_button->text(), "Next: Insert");
    editor->text->setPlainText("@2\nдва змінено\n\n\n");
    {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Info, "Clean Text");
        editor->save();
        EXPECT_EQ(boxes.calls().back().message, "Saved.");
    }
    EXPECT_EQ(read(path), "@2\nдва змінено\n");
    // Page 1 was deleted from the edited text, so page 2 alone is handed back, without the
    // trailing blank lines.
    EXPECT_EQ(handed, (QList<std::pair<int, QString>>{{2, "два змінено"}}));
    EXPECT_EQ(field, path);
    // The next step runs with the flag set; a failure puts it back.
    EXPECT_THROW(editor->run_next(options.default_insert), eklo::core::RuntimeError);
    EXPECT_TRUE(busy_inside);
    EXPECT_FALSE(busy);

    // Unsaved edits are only dropped after asking.
    TextFileEditorOptions plain;
    plain.path = path;
    plain.next_clean = [] {};
    auto *second = new TextFileEditor(plain, nullptr);
    EXPECT_EQ(second->next_button->text(), "Next: Clean");
    second->text->insertPlainText("changed");
    {
        ScriptedDialogs boxes;
        // A "no" keeps the window open with its edits; the "yes" after it closes without writing,
        // so the file still holds the text saved by the first editor.
        boxes.expect(DialogCall::YesNo, "Text Editor").answer_with(false);
        EXPECT_FALSE(second->close_editor());
        boxes.expect(DialogCall::YesNo, "Text Editor").answer_with(true);
        EXPECT_TRUE(second->close_editor());
    }
    EXPECT_EQ(read(path), "@2\nдва змінено\n");

    // The byte 0xff cannot occur in UTF-8, so the constructor refuses the file instead of showing
    // replacement characters that a later save would write back.
    eklo::core::write_file_atomic(path, QByteArray("\xff\xfe bad"));
    EXPECT_THROW(TextFileEditor(plain, nullptr), eklo::core::ValueError);
}
