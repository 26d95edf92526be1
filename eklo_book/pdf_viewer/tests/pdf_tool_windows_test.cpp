// The text extraction window, the crop dialog and the password dialog offscreen, on files the tests
// write, their outputs read back with MuPDF, pdftotext and pdfinfo.
#include "eklo_book/pdf_viewer/crop_dialog.h"
#include "eklo_book/pdf_viewer/page_orders.h"
#include "eklo_book/pdf_viewer/password_dialog.h"
#include "eklo_book/pdf_viewer/pdf_tool_widgets.h"
#include "eklo_book/pdf_viewer/tests/pdf_viewer_fixtures.h"
#include "eklo_book/pdf_viewer/text_extraction_window.h"
#include "eklo_core/toolkit/activity_bar.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::pdf_viewer;
using namespace eklo::book::pdf_viewer::testing;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// An unreadable file gives an empty array, not an error.
QByteArray bytes_of(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The line of 80 signs that the extraction prints above and below each page heading.
const QString RULE(80, QLatin1Char('='));

// The windows are local to each test and have no parent, so they are gone before the fixture's
// dialogs, directory and clock are destroyed.
class ToolWindowTest : public ::testing::Test {
protected:
    // Time moves only when a test advances it, so a callback scheduled with zero delay stays
    // pending until then.
    eklo::toolkit::VirtualScheduler clock;
    QTemporaryDir dir;
    ScriptedDialogs boxes;
    QString path(const QString &name) const { return dir.filePath(name); }
    QString last_message() const { return boxes.calls().empty() ? QString() : boxes.calls().back().message; }
};

} // namespace

TEST_F(ToolWindowTest, TextExtractionWritesTheChosenPagesInTheirOrder) {
    write_numbered_pdf(path("book.pdf"), 3);
    TextExtractionWindow window(nullptr, path("book.pdf"));
    // A window that fails to load its file closes itself in the constructor, so this is settled
    // before its fields are used.
    ASSERT_FALSE(window.is_destroyed());
    EXPECT_EQ(window.windowTitle(), "Extract Text from PDF");
    // The proposed output lies beside the source, with "_text.txt" in place of ".pdf".
    EXPECT_EQ(window.output->path(), path("book_text.txt"));
    EXPECT_EQ(window.page_count->value(), 3);
    // The repeated 3 is dropped, but the order typed is kept: 3 and then 1, not sorted.
    window.specific_pages->setText("3, 1, 3");
    // The answers are queued before the click, because the question, the extraction and the
    // closing message all run inside it.
    boxes.expect(DialogCall::YesNo, "Confirm").answer_with(true);
    boxes.expect(DialogCall::Info, "Success");
    window.extract_button->click();
    ASSERT_EQ(boxes.calls().size(), 2u);
    EXPECT_EQ(boxes.calls()[0].message, "Extract text from pages 3, 1?\n(2 pages)");
    // Each page is a block of a line break, the rule, the heading, the rule, a blank line, the
    // text and two line breaks. The three breaks between P3 and the next rule are the end of one
    // block and the start of the next.
    const QString written = "\n" + RULE + "\nPAGE 3\n" + RULE + "\n\nP3\n\n\n" + RULE + "\nPAGE 1\n" + RULE +
                            "\n\nP1\n\n";
    EXPECT_EQ(bytes_of(path("book_text.txt")), written.toUtf8());
    // The character count covers the headings and rules as well as the page text: each block has
    // 175 characters, so the two pages give 350.
    EXPECT_EQ(last_message(),
              QStringLiteral("Text extracted successfully!\n\nPages: 2\nCharacters: %1\nFile: book_text.txt")
                  .arg(written.size()));
    EXPECT_FALSE(window.progress->isVisible());

    // "All" takes every page again; a range past the end stops at the last page.
    window.start_page->setValue(2);
    window.all_button->click();
    EXPECT_TRUE(window.specific_pages->text().isEmpty());
    EXPECT_EQ(window.start_page->value(), 1);
    // Starting at page 2 with a count of 3 would reach page 4; the question must therefore name
    // pages 2-3 and count two.
    window.start_page->setValue(2);
    boxes.expect(DialogCall::YesNo, "Confirm").answer_with(false);
    window.extract_button->click();
    EXPECT_EQ(last_message(), "Extract text from pages 2-3?\n(2 pages)");
}

TEST_F(ToolWindowTest, TextExtractionRefusesBadRequestsWithoutWriting) {
    write_numbered_pdf(path("book.pdf"), 3);
    TextExtractionWindow window(nullptr, path("book.pdf"));
    struct Case {
        QString specific, output, message;
    };
    // An empty page list falls back on the start and count fields, so the last three cases fail on
    // the output alone. An output of blanks counts as none.
    const std::vector<Case> cases = {
        {"2, 9", path("out.txt"), "Page 9 is outside 1-3"},
        {"x", path("out.txt"), "Invalid page number: x"},
        {"", "   ", "Please specify output file"},
        {"", path("book.pdf"), OVER_THE_SOURCE_MESSAGE},
        {"", dir.path() + "/./book.pdf", OVER_THE_SOURCE_MESSAGE},
    };
    const QByteArray source = bytes_of(path("book.pdf"));
    for (const Case &c : cases) {
        // Both fields are set in every round, so no case inherits a bad value from the one before.
        window.specific_pages->setText(c.specific);
        window.output->entry->setText(c.output);
        // A single warning is scripted and no confirmation: each request must be refused before
        // the user is asked to go ahead.
        boxes.expect(DialogCall::Warning, "Warning");
        window.extract_button->click();
        EXPECT_EQ(last_message(), c.message);
    }
    EXPECT_FALSE(QFile::exists(path("out.txt")));
    EXPECT_EQ(bytes_of(path("book.pdf")), source);
}

TEST_F(ToolWindowTest, ToolsOnDamagedOrProtectedFilesCloseOrSayWhy) {
    write_numbered_pdf(path("plain.pdf"), 1);
    write_encrypted_pdf(path("plain.pdf"), path("locked.pdf"), "secret", "owner");
    QFile damaged(path("damaged.pdf"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a pdf at all");
    damaged.close();

    // A wrong password is asked again; Cancel closes the window.
    boxes.expect(DialogCall::String, "PDF Password").answer_with(QString("wrong"));
    boxes.expect(DialogCall::Warning, "Wrong Password");
    // This second question has no answer, which stands for Cancel. It has to be scripted before
    // the constructor runs, since the password is asked there.
    boxes.expect(DialogCall::String, "PDF Password");
    TextExtractionWindow cancelled(nullptr, path("locked.pdf"));
    EXPECT_TRUE(cancelled.is_destroyed());

    // The password handed in opens the file without a question.
    CropDialog opened(nullptr, path("locked.pdf"), QString("secret"));
    EXPECT_FALSE(opened.is_destroyed());
    EXPECT_EQ(opened.total_pages, 1);

    // Queued ahead of the constructor, which loads the file and reports the failure itself.
    boxes.expect(DialogCall::Error, "Error");
    CropDialog broken(nullptr, path("damaged.pdf"));
    EXPECT_TRUE(broken.is_destroyed());
    EXPECT_TRUE(last_message().startsWith("Failed to load PDF: ")) << last_message().toStdString();

    // A file without pages opens, and an extraction from it is refused.
    write_text_pdf(path("empty.pdf"), {});
    TextExtractionWindow empty(nullptr, path("empty.pdf"));
    ASSERT_FALSE(empty.is_destroyed());
    boxes.expect(DialogCall::Warning, "Warning");
    empty.extract_button->click();
    // The range shown is 1 to the page count; with no pages it is 1-0, which no start page can
    // satisfy.
    EXPECT_EQ(last_message(), "Invalid start page (1-0)");
}

TEST_F(ToolWindowTest, CropDialogAsksWithItsSettingsCropsAndHandsOnTheResult) {
    // The first page has text and the second has nothing visible, so automatic cropping finds
    // bounds on one page only: hence one page cropped and one skipped in the message below.
    write_text_pdf(path("book.pdf"), {TextPage(QSizeF(400, 500), {{"alpha", {100, 200}}}, 0, {}, false),
                                      TextPage(QSizeF(300, 300), {}, 0, {}, false)});
    // Declared before the dialog, because the callback holds a reference to it and may run as long
    // as the dialog lives.
    QStringList saved;
    CropDialog dialog(nullptr, path("book.pdf"), std::nullopt, [&](const QString &p) { saved << p; });
    ASSERT_FALSE(dialog.is_destroyed());
    EXPECT_EQ(dialog.output->path(), path("book_cropped.pdf"));
    dialog.auto_mode->setChecked(true);
    // Only the top margin is changed; the 5.0 mm shown for the other three sides are the dialog's
    // own starting values.
    dialog.top->setValue(2.5);
    dialog.show();
    // Waits until the window is really on screen, so that the optional picture below shows a
    // laid-out dialog.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
#ifdef EKLO_TEST_OUTPUT_DIR
    dialog.grab().save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/crop_dialog.png"));
#endif
    boxes.expect(DialogCall::YesNo, "Confirm").answer_with(true);
    boxes.expect(DialogCall::Info, "Success");
    dialog.crop_button->click();
    EXPECT_EQ(boxes.calls()[0].message, "Crop all 2 pages?\nMode: Auto crop to visible content\nTop: 2.5 mm\n"
                                        "Bottom: 5.0 mm\nLeft: 5.0 mm\nRight: 5.0 mm\nUniform page size: No");
    EXPECT_EQ(last_message(), "PDF cropped successfully!\n\nPages processed: 2\nPages cropped: 1\nPages skipped: 1\n"
                              "File: book_cropped.pdf");
    EXPECT_TRUE(saved.isEmpty()) << "handed on with zero delay";
    // The callback goes through the scheduler instead of being called during the click; advancing
    // by nothing is enough to run what is due now.
    clock.advance(0);
    EXPECT_EQ(saved, QStringList{path("book_cropped.pdf")});
    EXPECT_TRUE(dialog.crop_button->isEnabled());
    EXPECT_TRUE(dialog.close_button->isEnabled());
    // A skipped page is still copied, so the output keeps both pages and the second reads as empty
    // text.
    EXPECT_EQ(page_texts(path("book_cropped.pdf")), QStringList({"alpha", ""}));

    // Margins of 200 mm leave no usable clip: both pages are copied unchanged.
    dialog.auto_mode->setChecked(false);
    dialog.manual_mode->setChecked(true);
    // 200 mm is about 567 points, more than either side of both pages, so even one margin leaves
    // nothing of the page.
    for (QDoubleSpinBox *box : {dialog.top, dialog.bottom, dialog.left, dialog.right}) box->setValue(200);
    dialog.output->entry->setText(path("wide.pdf"));
    boxes.expect(DialogCall::YesNo, "Confirm").answer_with(true);
    boxes.expect(DialogCall::Info, "Success");
    dialog.crop_button->click();
    EXPECT_TRUE(last_message().contains("Pages cropped: 0\nPages skipped: 2")) << last_message().toStdString();
    // Skipping every page still counts as a success: the file is written, with the sizes of the
    // source.
    EXPECT_EQ(page_sizes(path("wide.pdf")), QList<QSizeF>({QSizeF(400, 500), QSizeF(300, 300)}));

    dialog.output->entry->setText(path("book.pdf"));
    // A warning, with no confirmation before it: the path is checked ahead of the question.
    boxes.expect(DialogCall::Warning, "Warning");
    dialog.crop_button->click();
    EXPECT_EQ(last_message(), OVER_THE_SOURCE_MESSAGE);
}

TEST_F(ToolWindowTest, PasswordDialogSuggestsCopiesAndProtects) {
    write_numbered_pdf(path("book.pdf"), 2);
    const QByteArray source = bytes_of(path("book.pdf"));
    PasswordDialog dialog(nullptr, path("book.pdf"));
    EXPECT_EQ(dialog.output->path(), path("book_protected.pdf"));
    boxes.expect(DialogCall::Warning, "Warning");
    dialog.copy_button->click();
    EXPECT_EQ(last_message(), "Open password is empty");

    // A known text is put on the clipboard first, so that finding the suggestion there proves the
    // button copied it.
    QApplication::clipboard()->setText("before");
    dialog.suggest_button->click();
    const QString suggested = dialog.open_password->text();
    EXPECT_EQ(suggested.size(), 16);
    // The suggestion fills the confirmation too, so it can be used without being typed again.
    EXPECT_EQ(dialog.confirm_password->text(), suggested);
    EXPECT_EQ(QApplication::clipboard()->text(), suggested);
    dialog.suggest_button->click();
    // A second click replaces the first suggestion instead of keeping the filled field.
    EXPECT_NE(dialog.open_password->text(), suggested);

    struct Refusal {
        QString open, confirm, output, message;
    };
    // Each row passes the checks of the rows above it, so the message shows which check stopped
    // it: empty password, mismatch, missing output, and last the output over the source.
    const std::vector<Refusal> refusals = {
        {"", "", path("out.pdf"), "Open password cannot be empty"},
        {"a", "b", path("out.pdf"), "Password confirmation does not match"},
        {"a", "a", "  ", "Please specify output file"},
        {"a", "a", dir.path() + "/./book.pdf", OVER_THE_SOURCE_MESSAGE},
    };
    for (const Refusal &r : refusals) {
        dialog.open_password->setText(r.open);
        dialog.confirm_password->setText(r.confirm);
        dialog.output->entry->setText(r.output);
        boxes.expect(DialogCall::Warning, "Warning");
        dialog.set_button->click();
        EXPECT_EQ(last_message(), r.message);
    }

    // Owner password left empty: the open password is the owner password too; nothing but
    // extraction for accessibility is granted.
    dialog.open_password->setText("open sesame");
    dialog.confirm_password->setText("open sesame");
    dialog.output->entry->setText(path("locked.pdf"));
    // All three are cleared explicitly, so the result does not depend on how the boxes start out.
    for (QCheckBox *box : {dialog.allow_print, dialog.allow_copy, dialog.allow_annotate}) box->setChecked(false);
    boxes.expect(DialogCall::YesNo, "Confirm").answer_with(true);
    boxes.expect(DialogCall::Info, "Success");
    dialog.set_button->click();
    EXPECT_EQ(last_message(), "Password protected PDF created successfully.\n\nFile: locked.pdf");
    // The busy display must have stopped and the button be usable again once the click returns.
    EXPECT_FALSE(dialog.activity->running());
    EXPECT_TRUE(dialog.set_button->isEnabled());
    QProcess info;
    // The open password is passed as the owner password (-opw), which checks that the empty owner
    // field took it over.
    info.start("pdfinfo", {"-opw", "open sesame", path("locked.pdf")});
    info.waitForFinished(60000);
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput())
                    .contains("yes (print:no copy:no change:no addNotes:no algorithm:AES-256)"));
    EXPECT_EQ(bytes_of(path("book.pdf")), source);
}

// Unlike the extraction window, which asks again after a wrong password, this dialog opens a
// protected file without a question and asks for the current password once per attempt, after the
// confirmation.
TEST_F(ToolWindowTest, PasswordDialogAsksTheCurrentPasswordOfAProtectedSourceOnce) {
    write_numbered_pdf(path("plain.pdf"), 1);
    write_encrypted_pdf(path("plain.pdf"), path("locked.pdf"), "old", "owner");
    PasswordDialog dialog(nullptr, path("locked.pdf"));
    dialog.open_password->setText("new");
    dialog.confirm_password->setText("new");
    struct Case {
        QVariant answer; // invalid: cancelled
        bool written;
        QString error;
    };
    // The successful case has to come last: the earlier ones check that the output does not exist,
    // and nothing removes it between rounds.
    const std::vector<Case> cases = {
        {QVariant(), false, ""},
        {QString("wrong"), false, "Failed to set password: Current PDF password is incorrect"},
        {QString("old"), true, ""},
    };
    for (const Case &c : cases) {
        boxes.expect(DialogCall::YesNo, "Confirm").answer_with(true);
        auto &prompt = boxes.expect(DialogCall::String, "Current PDF Password");
        // With no answer set, the question counts as cancelled, and the attempt ends without an
        // error message.
        if (c.answer.isValid()) prompt.answer_with(c.answer);
        if (!c.error.isEmpty()) boxes.expect(DialogCall::Error, "Error");
        if (c.written) boxes.expect(DialogCall::Info, "Success");
        dialog.set_button->click();
        // The test sets no output, so this is the name the dialog proposed for locked.pdf.
        EXPECT_EQ(QFile::exists(path("locked_protected.pdf")), c.written) << c.answer.toString().toStdString();
        if (!c.error.isEmpty()) {
            EXPECT_EQ(last_message(), c.error);
        }
        // Every scripted dialog must have been used, so a round that skipped the password question
        // would fail here rather than leave its answer to the next.
        EXPECT_EQ(boxes.remaining(), 0);
    }
    auto copy = MuPdfDocument::open(path("locked_protected.pdf"));
    // The copy takes only the new password; the source's old one must not carry over.
    EXPECT_FALSE(copy->authenticate("old"));
    EXPECT_TRUE(copy->authenticate("new"));
}
