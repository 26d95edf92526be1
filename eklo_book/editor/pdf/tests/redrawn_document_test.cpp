/*
 * Checks how a changed PDF is written back over its own file. _save_locally_redrawn_document
 * writes a full copy beside the book, verifies it and renames it over the book; the
 * RedrawSaveSteps hooks let a test look at the copy or break a step. The document is handed over
 * as a unique_ptr by reference, so the tests check afterwards that it is still set and usable. The
 * results are read with qpdf, poppler and Ghostscript besides MuPDF, because a file that MuPDF
 * opens can still be damaged for others.
 */
#include "eklo_book/editor/pdf/redrawn_document.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/pdf_readers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// Names of temporary copies that must be gone after a save, whether it worked or failed. Files
// starting with a dot are listed only with QDir::Hidden.
QStringList leftovers(const QTemporaryDir &dir) {
    return QDir(dir.path())
        .entryList({QStringLiteral(".book_redraw_*"), QStringLiteral("book.pdf.tmp")}, QDir::Files | QDir::Hidden);
}

QByteArray bytes_of(const QString &path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

TEST(RedrawnDocument, ChangesSavedOneAfterAnotherEachLeaveAFileEveryReaderOpens) {
    // A file that allows appending: appending twice from one open document once wrote a
    // cross-reference chain that neither qpdf nor poppler nor MuPDF could follow.
    QTemporaryDir dir;
    const QString path = dir.filePath("book.pdf");
    fx::write_pdf(path, {QSizeF(200, 200), QSizeF(200, 200)});
    std::unique_ptr<MuPdfDocument> doc = MuPdfDocument::open(path);
    ASSERT_TRUE(doc->can_save_incrementally());
    for (int save = 1; save <= 3; ++save) {
        // Inserting at index page_count() appends the page, so the document has 3, 4 and 5 pages
        // after the three saves.
        doc->insert_blank_page(doc->page_count(), QSizeF(150, 150));
        // The same pointer is used for the next round, so a save has to leave behind a document
        // that can be changed and saved again.
        ASSERT_TRUE(_save_locally_redrawn_document(doc, path)) << save;
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->page_count(), 2 + save);
        EXPECT_TRUE(eklo::testing::passes_qpdf_check(path)) << "after save " << save;
        EXPECT_EQ(eklo::testing::poppler_info(path, "Pages"), QString::number(2 + save));
        // Opened afresh from disk, because the document in memory would show the new page even if
        // the file lacked it.
        EXPECT_EQ(MuPdfDocument::open(path)->page_count(), 2 + save);
        EXPECT_TRUE(leftovers(dir).isEmpty());
    }
}

TEST(RedrawnDocument, TheCopyIsWrittenAsAStoredFileAndIsCompleteBeforeItReplacesTheBook) {
    // The copy goes through the stored-file writer (synced "<pdf>.tmp", renamed with its folder
    // synced), so a power loss after a redraw leaves the old book or the new one.
    QTemporaryDir dir;
    const QString path = dir.filePath("book.pdf");
    fx::write_pdf(path, {QSizeF(200, 200), QSizeF(200, 200)});
    const QByteArray original = bytes_of(path);
    std::unique_ptr<MuPdfDocument> doc = MuPdfDocument::open(path);
    doc->insert_blank_page(2, QSizeF(150, 150));
    RedrawSaveSteps steps;
    QString seen_temp;
    // Runs when the copy is complete but not yet renamed, the one moment at which the old book and
    // the new copy exist side by side.
    steps.after_full_save = [&](const QString &temp) {
        seen_temp = temp;
        EXPECT_EQ(bytes_of(path), original) << "the book is untouched while its copy is written";
        EXPECT_TRUE(eklo::testing::passes_qpdf_check(temp));
        EXPECT_EQ(eklo::testing::poppler_info(temp, "Pages"), "3");
    };
    ASSERT_TRUE(_save_locally_redrawn_document(doc, path, steps));
    // The path is recorded in the hook, so this also proves that the hook was called and its
    // checks were run.
    EXPECT_EQ(seen_temp, path + ".tmp");
    EXPECT_EQ(doc->page_count(), 3);
    EXPECT_TRUE(eklo::testing::passes_qpdf_check(path));
    EXPECT_TRUE(eklo::testing::passes_ghostscript(path));
    EXPECT_TRUE(leftovers(dir).isEmpty());
}

TEST(RedrawnDocument, ARepairedDocumentIsReplacedByAVerifiedFullCopy) {
    QTemporaryDir dir;
    const QString path = dir.filePath("book.pdf");
    fx::write_repaired_pdf(path, {QSizeF(200, 200), QSizeF(300, 300)});
    const QByteArray original = bytes_of(path);
    std::unique_ptr<MuPdfDocument> doc = MuPdfDocument::open(path);
    // MuPDF had to repair the file on opening, and such a document cannot be saved by appending; a
    // full copy is the way left.
    ASSERT_FALSE(doc->can_save_incrementally());
    EXPECT_TRUE(_save_locally_redrawn_document(doc, path));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->page_count(), 2);
    // Two pages go in and two come out, so the page count alone could not show that the file was
    // rewritten.
    EXPECT_NE(bytes_of(path), original);
    EXPECT_TRUE(MuPdfDocument::open(path)->can_save_incrementally()) << "the copy has a sound cross-reference table";
    EXPECT_TRUE(leftovers(dir).isEmpty());
}

TEST(RedrawnDocument, AFailedStepLeavesThePdfAsItWasAndNoCopyBehind) {
    // `raises` separates two kinds of failure: an error while making or checking the copy is
    // thrown, while a refused rename is reported as false.
    struct Case {
        const char *name;
        RedrawSaveSteps steps;
        bool raises;
    };
    const QByteArray three_pages = fx::make_pdf({QSizeF(10, 10), QSizeF(10, 10), QSizeF(10, 10)});
    std::vector<Case> cases;
    cases.push_back({"page count differs", {}, true});
    // Replaces the finished copy with a valid PDF of three pages, so it opens without trouble and
    // the page count alone gives it away.
    cases.back().steps.after_full_save = [three_pages](const QString &temp) {
        QFile f(temp);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(three_pages);
    };
    cases.push_back({"full save fails", {}, true});
    cases.back().steps.after_full_save = [](const QString &) { throw eklo::core::OSError("disk full"); };
    cases.push_back({"rename refused", {}, false});
    // Stands for a system that does not let the book be replaced while another program holds it
    // open.
    cases.back().steps.rename = [](const QString &, const QString &) {
        throw eklo::core::PermissionError("held open");
    };

    for (Case &c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("book.pdf");
        fx::write_repaired_pdf(path, {QSizeF(200, 200), QSizeF(300, 300)});
        const QByteArray original = bytes_of(path);
        std::unique_ptr<MuPdfDocument> doc = MuPdfDocument::open(path);
        MuPdfDocument *before = doc.get();
        if (c.raises) {
            EXPECT_ANY_THROW(_save_locally_redrawn_document(doc, path, c.steps)) << c.name;
            // Compares the address, not the content: after an error the caller must still hold the
            // very document it passed in, with its changes.
            EXPECT_EQ(doc.get(), before) << c.name << ": the document in memory stays open";
        } else {
            EXPECT_FALSE(_save_locally_redrawn_document(doc, path, c.steps)) << c.name;
            ASSERT_TRUE(doc) << c.name;
            // After a refused rename the document may be a different object, so the pages are
            // counted instead of comparing the pointer.
            EXPECT_EQ(doc->page_count(), 2) << c.name;
        }
        EXPECT_EQ(bytes_of(path), original) << c.name;
        EXPECT_TRUE(leftovers(dir).isEmpty()) << c.name;
    }
    // The loop accepts any exception; this run pins down the type and the message for the page
    // count case.
    try {
        QTemporaryDir dir;
        const QString path = dir.filePath("book.pdf");
        fx::write_repaired_pdf(path, {QSizeF(200, 200), QSizeF(300, 300)});
        std::unique_ptr<MuPdfDocument> doc = MuPdfDocument::open(path);
        _save_locally_redrawn_document(doc, path, cases[0].steps);
        ADD_FAILURE() << "no error";
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The locally redrawn PDF has an unexpected page count: 3 instead of 2."));
    }
}
