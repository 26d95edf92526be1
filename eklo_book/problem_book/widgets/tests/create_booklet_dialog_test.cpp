/*
 * Exercises the booklet dialog against small PDFs generated in a temporary folder, from format
 * detection through to the written print file. The first test reads the widgets of dialogs that
 * are never shown, the second follows one successful run, and the third covers a refused source,
 * an existing output file and a callback that throws. Message boxes are scripted: each expected
 * box is queued before the call that raises it, and its text is read back afterwards. Dialogs that
 * close themselves are watched through a QPointer, which turns null only once the deferred
 * deletion has been delivered.
 */
#include "eklo_book/problem_book/widgets/create_booklet_dialog.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book::problem_book;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// Sizes are given in millimetres and converted to PDF points at 72 per inch: 105 x 148 mm becomes
// about 297.6 x 419.5. Each page carries one grey rectangle, so the pages are not blank.
void write_pdf(const QString &path, double width_mm, double height_mm, int pages) {
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    pdf_document *doc = pdf_create_document(ctx);
    const float w = float(width_mm * 72 / 25.4), h = float(height_mm * 72 / 25.4);
    for (int i = 0; i < pages; ++i) {
        fz_buffer *content = fz_new_buffer(ctx, 32);
        fz_append_printf(ctx, content, "0.5 g 10 10 %g %g re f", w / 2, h / 2);
        pdf_obj *res = pdf_new_dict(ctx, doc, 1);
        // pdf_add_page only builds the page object; it joins the page tree with the insert below,
        // where -1 appends it at the end. The document then holds its own references, so the local
        // ones are dropped on each pass.
        pdf_obj *page = pdf_add_page(ctx, doc, fz_make_rect(0, 0, w, h), 0, res, content);
        pdf_insert_page(ctx, doc, -1, page);
        pdf_drop_obj(ctx, page);
        pdf_drop_obj(ctx, res);
        fz_drop_buffer(ctx, content);
    }
    pdf_save_document(ctx, doc, path.toUtf8().constData(), nullptr);
    pdf_drop_document(ctx, doc);
    fz_drop_context(ctx);
}

// A deleteLater() is normally carried out by a running event loop, which these tests do not have
// at this point. Sending the DeferredDelete events by hand, with null meaning every receiver,
// makes the deletion happen before the QPointer checks.
void settle() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace

TEST(CreateBookletDialog, FormatsDescriptionsAndParameters) {
    QTemporaryDir dir;
    // One source page size in millimetres with the texts, output name and parameters the dialog
    // should derive from it.
    struct Case {
        const char *name;
        double w, h;
        QString description, output, order, duplex;
        bool crop_enabled;
        int copies;
    };
    // The copies follow from how many spreads fill an A4 sheet. Two A6 pages side by side are 210
    // x 148 mm, so two spreads stack to 296 of the 297 mm height; two landscape A7 pages are 210 x
    // 74 mm, so four do. The letter row matches no format, yet it still gets a booklet file name
    // and one copy.
    const std::vector<Case> cases = {
        {"a4", 210, 297, "Detected A4. A4 portrait: normal page order for duplex printing; no booklet imposition.",
         "a4_A4_duplex.pdf", "A4 pages remain in normal 1, 2, 3, 4 duplex order.",
         "Duplex printer setting: flip on long edge.", false, 1},
        {"a5", 148, 210, "Detected A5. A5 portrait: fold-ready spreads N,1 / 2,N-1 on A4 landscape.",
         "a5_A4_booklet.pdf", "Fold-ready order: for four pages, front 4 | 1 and reverse 2 | 3.",
         "Duplex printer setting: flip on short edge.", true, 1},
        {"a6", 105, 148, "Detected A6. A6 portrait: the imposed spread is repeated twice on A4 portrait.",
         "a6_A4_booklet.pdf", "Fold-ready order: for four pages, front 4 | 1 and reverse 2 | 3.",
         "Duplex printer setting: flip on long edge.", true, 2},
        {"a7", 105, 74, "Detected A7. A7 landscape: the imposed spread is repeated four times on A4 portrait.",
         "a7_A4_booklet.pdf", "Fold-ready order: for four pages, front 4 | 1 and reverse 2 | 3.",
         "Duplex printer setting: flip on long edge.", true, 4},
        {"letter", 216, 279, "The source must contain A4, A5, A6, or A7 logical pages.", "letter_A4_booklet.pdf",
         "Fold-ready order: for four pages, front 4 | 1 and reverse 2 | 3.",
         "Duplex printer setting: flip on long edge.", true, 1},
    };
    for (const Case &c : cases) {
        const QString source = dir.filePath(QStringLiteral("%1.pdf").arg(c.name));
        write_pdf(source, c.w, c.h, 2);
        CreateBookletDialog dialog(nullptr, source);
        EXPECT_EQ(dialog.windowTitle(), "Create Booklet - A4 Print Sheets");
        EXPECT_EQ(dialog.description()->text(), c.description) << c.name;
        EXPECT_EQ(dialog.output_field()->text(), dir.filePath(c.output)) << c.name;
        QStringList texts;
        // The order and duplex labels have no accessor, so their texts are looked up among all
        // labels of the dialog.
        for (QLabel *label : dialog.findChildren<QLabel *>()) texts << label->text();
        EXPECT_TRUE(texts.contains(c.order)) << c.name;
        EXPECT_TRUE(texts.contains(c.duplex)) << c.name;
        EXPECT_EQ(dialog.crop_marks()->isEnabled(), c.crop_enabled) << c.name;
        // The box stays checked even for A4, where it is disabled.
        EXPECT_TRUE(dialog.crop_marks()->isChecked());
        // A source without a detected format can be opened and described, but not turned into a
        // print file.
        EXPECT_EQ(dialog.create_button()->isEnabled(), dialog.format().has_value()) << c.name;
        EXPECT_EQ(dialog.parameters().value("spread_copies").toInt(), c.copies) << c.name;
    }
    // Uses the A6 file left by the loop. Comparing the whole object also catches a key that is
    // added or dropped, which the single lookup above would miss.
    CreateBookletDialog a6(nullptr, dir.filePath("a6.pdf"));
    a6.crop_marks()->setChecked(false);
    EXPECT_EQ(a6.parameters(), (QJsonObject{{"logical_format", "A6"},
                                            {"paper_format", "A4"},
                                            {"imposition", "booklet"},
                                            {"pair_order", "N,1; 2,N-1"},
                                            {"spread_copies", 2},
                                            {"crop_marks", false}}));
    // A missing source is reported by the constructor itself, so no dialog comes into being.
    EXPECT_THROW(CreateBookletDialog(nullptr, dir.filePath("missing.pdf")), eklo::core::RuntimeError);
}

TEST(CreateBookletDialog, ARunWritesTheFileAndHandsItOver) {
    QTemporaryDir dir;
    ScriptedDialogs boxes;
    // Three pages do not fill the four places of a folded sheet, so the run also has to cope with
    // an incomplete last group.
    write_pdf(dir.filePath("book.pdf"), 105, 148, 3);
    std::vector<std::pair<QString, QJsonObject>> created;
    QPointer<CreateBookletDialog> dialog = show_create_booklet_dialog(
        nullptr, dir.filePath("book.pdf"),
        [&](const QString &path, const QJsonObject &p) { created.emplace_back(path, p); });
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    // Setting EKLO_BOOKLET_SCREENSHOT to a file path saves a picture of the dialog; without it the
    // step is skipped.
    if (const QByteArray shot = qgetenv("EKLO_BOOKLET_SCREENSHOT"); !shot.isEmpty())
        dialog->grab().save(QString::fromLocal8Bit(shot));
    // The folder "print" does not exist yet, so the file check further down also proves that the
    // run creates the output folder.
    dialog->output_field()->setText(dir.filePath("print/out.pdf"));
    dialog->create_button()->click();
    // The click only starts the run: the dialog counts as running until the result is handled,
    // which here happens in wait_for_run().
    EXPECT_TRUE(dialog->running());
    EXPECT_FALSE(dialog->create_button()->isEnabled());
    EXPECT_EQ(dialog->status()->text(), "Creating A4 print sheets...");
    // Cancel and the window frame are refused while the run goes on.
    boxes.expect(DialogCall::Info, "Create Booklet");
    dialog->cancel_button()->click();
    EXPECT_EQ(boxes.calls().back().message, "PDF generation is still running.");
    boxes.expect(DialogCall::Info, "Create Booklet");
    dialog->close();
    EXPECT_TRUE(dialog);
    dialog->create_button()->click(); // ignored while running
    // Queued before the wait because wait_for_run() handles the result itself and raises the
    // success box before it returns.
    boxes.expect(DialogCall::Info, "Create Booklet");
    dialog->wait_for_run();
    EXPECT_EQ(boxes.calls().back().message, "A4 print PDF created:\n" + dir.filePath("print/out.pdf"));
    // Exactly one entry shows that the click during the run did not start a second one.
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].first, dir.filePath("print/out.pdf"));
    EXPECT_EQ(created[0].second.value("logical_format"), "A6");
    EXPECT_TRUE(QFile::exists(dir.filePath("print/out.pdf")));
    settle();
    // A successful run closes the dialog without a further click, and the deferred deletion clears
    // the pointer.
    EXPECT_FALSE(dialog);
}

TEST(CreateBookletDialog, FailuresAndReplacing) {
    QTemporaryDir dir;
    ScriptedDialogs boxes;
    // The A7 case above is 105 x 74 mm; this one is 74 x 105 mm, the same format turned upright.
    // Detection accepts it, so the refusal can only come from the worker and has to travel back as
    // an error text.
    write_pdf(dir.filePath("portrait_a7.pdf"), 74, 105, 1);
    auto *dialog = new CreateBookletDialog(nullptr, dir.filePath("portrait_a7.pdf"));
    QPointer<CreateBookletDialog> alive = dialog;
    EXPECT_EQ(dialog->format(), "A7"); // the format matches; the imposition refuses the orientation
    boxes.expect(DialogCall::Error, "Create Booklet");
    dialog->create();
    dialog->wait_for_run();
    EXPECT_EQ(boxes.calls().back().message, "A7 source pages must be landscape.");
    EXPECT_EQ(dialog->status()->text(), "Creation failed.");
    // After a failure the dialog stays open and ready for another try, and cancel() is accepted
    // again because nothing is running.
    EXPECT_TRUE(dialog->create_button()->isEnabled());
    EXPECT_FALSE(dialog->running());
    dialog->cancel();
    settle();
    EXPECT_FALSE(alive);

    write_pdf(dir.filePath("a5.pdf"), 148, 210, 4);
    // The file sits at the default output path for a5.pdf, so create() has to ask before replacing
    // it.
    QFile existing(dir.filePath("a5_A4_booklet.pdf"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();
    bool called = false;
    // The callback fails after the PDF has been written, which must neither lose the file nor keep
    // the dialog open.
    dialog = new CreateBookletDialog(nullptr, dir.filePath("a5.pdf"), [&](const QString &, const QJsonObject &) {
        called = true;
        throw eklo::core::RuntimeError("database is gone");
    });
    alive = dialog;
    // Answering no ends create() before a worker is started.
    boxes.expect(DialogCall::YesNo, "Create Booklet").answer_with(false);
    dialog->create();
    EXPECT_EQ(boxes.calls().back().message, "Replace existing file?\n" + dir.filePath("a5_A4_booklet.pdf"));
    EXPECT_FALSE(dialog->running());
    // The boxes are queued in the order they appear: the question, the warning about the callback,
    // then the success message. That makes the warning the last but one call checked below.
    boxes.expect(DialogCall::YesNo, "Create Booklet").answer_with(true);
    boxes.expect(DialogCall::Warning, "Create Booklet");
    boxes.expect(DialogCall::Info, "Create Booklet");
    dialog->create();
    dialog->wait_for_run();
    EXPECT_TRUE(called);
    EXPECT_EQ(boxes.calls()[boxes.calls().size() - 2].message,
              "The PDF was created, but its database artifact could not be saved:\ndatabase is gone");
    // Reopening the same path reads the new content, so the PDF header in place of "old" proves
    // the replacement.
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_TRUE(existing.readAll().startsWith("%PDF"));
    settle();
    EXPECT_FALSE(alive);
}
