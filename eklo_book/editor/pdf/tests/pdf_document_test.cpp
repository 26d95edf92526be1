/*
 * Checks the MuPDF and QtPdf documents against real files written to a temporary folder. Both are
 * held to the same page sizes, pictures and error type, so that callers can use either through
 * PdfDocument. Passwords differ between them: MuPDF opens a locked file and is authenticated
 * afterwards, while QtPdf needs the password at opening. Saved copies are read back by qpdf and
 * poppler, which do not share MuPDF's view of its own output.
 */
#include "eklo_book/editor/pdf/page_scale.h"
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/pdf_readers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

TEST(PdfDocuments, BothLibrariesGiveTheSamePagesAndPictures) {
    QTemporaryDir dir;
    const QString path = dir.filePath("two.pdf");
    fx::write_pdf(path, {QSizeF(300, 400), QSizeF(500, 200)});
    std::unique_ptr<PdfDocument> mupdf = MuPdfDocument::open(path);
    std::unique_ptr<PdfDocument> qtpdf = QtPdfDocument::open(path);
    for (PdfDocument *doc : {mupdf.get(), qtpdf.get()}) {
        ASSERT_EQ(doc->page_count(), 2) << pdf_backend_name(doc->backend()).toStdString();
        EXPECT_EQ(doc->page_size(1), QSizeF(500, 200));
        // Two pixels per point: the 300 x 400 page becomes 600 x 800, and the box corner at (20,
        // 20) from the bottom left falls on pixel (40, 760).
        const QImage image = doc->render(0, 2.0);
        EXPECT_EQ(image.size(), QSize(600, 800));
        // The stroked box of the fixture starts 20 points from the bottom left corner.
        const QColor edge = image.pixelColor(40, 800 - 40);
        // Bounds instead of an exact blue, since the two libraries may smooth the edge
        // differently.
        EXPECT_GT(edge.blue(), 150);
        EXPECT_LT(edge.red(), 100);
        // This pixel is 150 points across and 350 up, beyond the box, which ends at 120 across and
        // about 153 up. It shows that bare paper comes out white from both.
        EXPECT_EQ(image.pixelColor(300, 100), QColor(Qt::white));
    }
}

TEST(PdfDocuments, EncryptedFilesNeedTheirPassword) {
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.pdf");
    const QString locked = dir.filePath("locked.pdf");
    fx::write_pdf(plain, {QSizeF(200, 200)});
    write_encrypted_pdf(plain, locked, "user-pw", "owner-pw");

    std::unique_ptr<MuPdfDocument> doc = MuPdfDocument::open(locked);
    EXPECT_TRUE(doc->needs_password());
    // A wrong password leaves the document usable for another attempt.
    EXPECT_FALSE(doc->authenticate("wrong"));
    EXPECT_TRUE(doc->authenticate("user-pw"));
    EXPECT_EQ(doc->page_count(), 1);
    EXPECT_FALSE(MuPdfDocument::open(plain)->needs_password());

    EXPECT_THROW(QtPdfDocument::open(locked), eklo::core::RuntimeError);
    EXPECT_EQ(QtPdfDocument::open(locked, "user-pw")->page_count(), 1);
}

TEST(PdfDocuments, MissingAndDamagedFilesRaiseWithTheLibrarysText) {
    QTemporaryDir dir;
    const QString damaged = dir.filePath("damaged.pdf");
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is no PDF at all");
    // Closed before the libraries open the path, so that the text is on disk by then.
    f.close();
    for (const QString &path : {dir.filePath("missing.pdf"), damaged}) {
        EXPECT_THROW(MuPdfDocument::open(path), eklo::core::RuntimeError) << path.toStdString();
        EXPECT_THROW(QtPdfDocument::open(path), eklo::core::RuntimeError) << path.toStdString();
    }
    // The loop has already shown that this call throws; here only the wording is looked at.
    try {
        QtPdfDocument::open(dir.filePath("missing.pdf"));
    } catch (const eklo::core::RuntimeError &e) {
        EXPECT_TRUE(e.message().startsWith("File not found")) << e.message().toStdString();
    }
}

TEST(PdfDocuments, SavedCopiesKeepEqualPagesApart) {
    // Equal blank pages: merging equal objects on save once made them one page object listed three
    // times, which qpdf refuses and other readers repair.
    QTemporaryDir dir;
    auto doc = MuPdfDocument::create();
    // Inserting at the current page count appends the page.
    for (int i = 0; i < 3; ++i) doc->insert_blank_page(doc->page_count(), QSizeF(300, 400));
    const QString full = dir.filePath("full.pdf"), locked = dir.filePath("locked.pdf");
    doc->save_full(full);
    // Passwords outside ASCII also show that their encoding is one qpdf can follow. Both copies
    // come from the same open document, so the first save must leave it fit for a second.
    doc->save_encrypted(locked, QStringLiteral("відкрий"), QStringLiteral("власник"), -1);
    EXPECT_TRUE(eklo::testing::passes_qpdf_check(full));
    EXPECT_TRUE(eklo::testing::passes_qpdf_check(locked, QStringLiteral("відкрий")));
    EXPECT_EQ(eklo::testing::poppler_info(full, "Pages"), "3");
}
