// The main window's markup editor: opened over its document and book at the shown page, refused
// without a book, and the answer board drawn into the open PDF and saved.
#include "eklo_book/editor/detection/markup_editor.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QCryptographicHash>
#include <QFile>
#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;
namespace fx = eklo::book::testing;

namespace {

// Makes the page change, the editor and the two ways of drawing an answer callable from the tests.
// One way takes a page index, the other works on the page being shown.
class EditorViewer : public BookViewer {
public:
    using BookViewer::_goto_page;
    using BookViewer::_open_markup_editor;
    using BookViewer::_redraw_answer_in_open_pdf;
    using BookViewer::_replace_answer_image_in_pdf;
    using BookViewer::BookViewer;
};

// SHA-256 of the whole file, used to tell whether a PDF was rewritten. A file that cannot be
// opened gives an empty array, which no real digest equals.
QByteArray file_hash(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Looks for a pixel with a grey value below 100 on the 0 to 255 scale. QRect's bottom and right
// are the last row and column inside it, hence the <= in both loops. The area must lie within the
// image.
bool has_dark_pixel(const QImage &image, const QRect &area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100) return true;
    return false;
}

} // namespace

TEST(BookViewerMarkupEditor, OpensOverTheBookAtTheShownPageOrSaysWhatIsMissing) {
    fx::BoxBook book;
    EditorViewer viewer(nullptr, book.pdf, std::nullopt, book.shelf.book_id, book.dir.filePath("config.json"));
    ASSERT_TRUE(viewer.opened());
    viewer._goto_page(2);
    BookMarkupEditor *editor = viewer._open_markup_editor();
    ASSERT_TRUE(editor);
    // Page 2 was asked for with a number counted from one, and the editor holds an index counted
    // from zero, so it is 1.
    EXPECT_EQ(editor->current_page_index, 1);
    EXPECT_EQ(editor->diagrams.size(), 6);
    EXPECT_EQ(editor->total_pages(), 10);
    editor->destroy_window();

    // The same PDF opened with no book id, which is the case the editor refuses with a warning and
    // a null result.
    EditorViewer loose(nullptr, book.pdf, std::nullopt, std::nullopt, book.dir.filePath("config.json"));
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Warning, "Warning");
    EXPECT_EQ(loose._open_markup_editor(), nullptr);
    EXPECT_EQ(boxes.calls().back().message,
              QString("Не удается открыть редактор разметки.\nНужна открытая книга из базы данных."));
}

TEST(BookViewerMarkupEditor, AnswerBoardIsDrawnIntoTheFileOrTheFileStaysAsItWas) {
    fx::BoxBook book;
    const QString sgf = "(;GM[1]FF[4]SZ[19]AB[cr][dq]AW[dr](;B[bq])(;B[cp]))";
    // This call reads the rectangle as position and size: 300 to 420 across and 100 to 220 down.
    const QRectF rect(300, 100, 120, 120);
    {
        // The inner scope ends the viewer before the file is opened again, so the checks below see
        // what was saved and not what it held in memory.
        EditorViewer viewer(nullptr, book.pdf, std::nullopt, book.shelf.book_id, book.dir.filePath("config.json"));
        ASSERT_TRUE(viewer.opened());
        const QByteArray before = file_hash(book.pdf);
        // The SGF has two branches, so number 3 is refused and 2 is accepted. The hash shows that
        // the refusal came before anything was written.
        EXPECT_THROW(viewer._replace_answer_image_in_pdf(1, sgf, 3, "corner", 7, 6, rect), eklo::core::ValueError);
        EXPECT_EQ(file_hash(book.pdf), before);
        viewer._replace_answer_image_in_pdf(1, sgf, 2, "corner", 7, 6, rect);
        EXPECT_NE(file_hash(book.pdf), before);
    }
    // The saved file shows the board inside the box and nothing outside it.
    const auto reopened = MuPdfDocument::open(book.pdf);
    // At scale 1.0 a PDF point is a pixel, so the box coordinates can be used on the image
    // unchanged. The index 1 is the one passed to the drawing call.
    const QImage page = reopened->render(1, 1.0);
    EXPECT_TRUE(has_dark_pixel(page, rect.toRect().adjusted(2, 2, -2, -2)));
    EXPECT_FALSE(has_dark_pixel(page, QRect(20, 20, 200, 60)));
    EXPECT_EQ(reopened->page_count(), 10);

    // Puts the process-wide library settings back when the test ends, even after a failed
    // assertion. Without it, later tests in the same run would find MuPDF switched off.
    struct Libraries {
        PdfLibraries saved = pdf_libraries();
        ~Libraries() { pdf_libraries() = saved; }
    } libraries;
    pdf_libraries().mupdf = false;
    pdf_libraries().mupdf_error = "not loaded";
    EditorViewer fallback(nullptr, book.pdf, std::nullopt, book.shelf.book_id, book.dir.filePath("config.json"));
    // The viewer chooses its back end while opening, so the settings had to change before it was
    // constructed.
    ASSERT_EQ(fallback.backend, PdfBackend::QtPdf);
    // Written as try and catch because the message is compared too, which EXPECT_THROW alone
    // cannot do.
    try {
        fallback._replace_answer_image_in_pdf(1, sgf, 1, "corner", 7, 6, rect);
        ADD_FAILURE() << "drawn without the editable back end";
    } catch (const eklo::core::RuntimeError &e) {
        EXPECT_EQ(e.message(), QString("The open book does not use the editable MuPDF back end."));
    }
}

TEST(BookViewerMarkupEditor, BoardOnlyRedrawDrawsIntoTheShownPageOfTheOpenDocument) {
    fx::BoxBook book;
    const QString sgf = "(;GM[1]FF[4]SZ[19]AB[cr][dq]AW[dr](;B[bq])(;B[cp]))";
    const QRectF rect(300, 100, 420, 400); // x0, y0, x1, y1
    {
        EditorViewer viewer(nullptr, book.pdf, std::nullopt, book.shelf.book_id, book.dir.filePath("config.json"));
        ASSERT_TRUE(viewer.opened());
        // The redraw takes no page argument, so this choice decides where it draws: page 3, which
        // is index 2 in the render below.
        viewer._goto_page(3);
        EXPECT_THROW(viewer._redraw_answer_in_open_pdf(sgf, 3, "corner", 7, 6, rect), eklo::core::ValueError);
        EXPECT_TRUE(viewer._redraw_answer_in_open_pdf(sgf, 2, "corner", 7, 6, rect));
    }
    const auto reopened = MuPdfDocument::open(book.pdf);
    const QImage page = reopened->render(2, 1.0);
    // The box is 120 wide and 300 high, and two pixels are left off at each side, which gives 116
    // by 296.
    EXPECT_TRUE(has_dark_pixel(page, QRect(302, 102, 116, 296)));
    // The neighbouring page is checked over the same area, to show that the board went to the
    // shown page alone.
    EXPECT_FALSE(has_dark_pixel(reopened->render(1, 1.0), QRect(302, 102, 116, 296)));

    struct Libraries {
        PdfLibraries saved = pdf_libraries();
        ~Libraries() { pdf_libraries() = saved; }
    } libraries;
    pdf_libraries().mupdf = false;
    pdf_libraries().mupdf_error = "not loaded";
    EditorViewer fallback(nullptr, book.pdf, std::nullopt, book.shelf.book_id, book.dir.filePath("config.json"));
    // Without the MuPDF back end this method returns false, where _replace_answer_image_in_pdf
    // throws.
    EXPECT_FALSE(fallback._redraw_answer_in_open_pdf(sgf, 1, "corner", 7, 6, rect));
}

TEST(BookViewerMarkupEditor, APdfMuPdfRepairedKeepsTheRedrawnBoardInTheOpenDocumentAndSaysSo) {
    // Written over, the file would lose whatever MuPDF could not rebuild but another reader could.
    fx::BoxBook book;
    fx::write_repaired_pdf(book.pdf, QList<QSizeF>(10, QSizeF(600, 800)));
    // Taken after the damaged PDF has replaced the fixture's own, so it describes the file the
    // viewer opens.
    const QByteArray before = file_hash(book.pdf);
    const QString sgf = "(;GM[1]FF[4]SZ[19]AB[cr][dq]AW[dr](;B[bq])(;B[cp]))";
    EditorViewer viewer(nullptr, book.pdf, std::nullopt, book.shelf.book_id, book.dir.filePath("config.json"));
    ASSERT_TRUE(viewer.opened());
    viewer._goto_page(3);
    ScriptedDialogs boxes;
    // Both ways of drawing show a notice with the same title, so one is expected for each of the
    // two calls.
    boxes.expect(DialogCall::AutoClose, "Answer / Board Area");
    boxes.expect(DialogCall::AutoClose, "Answer / Board Area");
    // The redraw gets corner coordinates, while the next call gets position and size. The areas
    // checked at the end differ in height for that reason, 296 against 116.
    EXPECT_TRUE(viewer._redraw_answer_in_open_pdf(sgf, 2, "corner", 7, 6, QRectF(300, 100, 420, 400)));
    viewer._replace_answer_image_in_pdf(1, sgf, 2, "corner", 7, 6, QRectF(300, 100, 120, 120));
    ASSERT_EQ(boxes.calls().size(), 2u);
    EXPECT_TRUE(boxes.calls()[0].message.contains("repaired")) << boxes.calls()[0].message.toStdString();
    EXPECT_EQ(file_hash(book.pdf), before);
    // The boards are looked for in the viewer's own document, because the file on disk has just
    // been shown to be unchanged.
    EXPECT_TRUE(has_dark_pixel(viewer.doc->render(2, 1.0), QRect(302, 102, 116, 296)));
    EXPECT_TRUE(has_dark_pixel(viewer.doc->render(1, 1.0), QRect(302, 102, 116, 116)));
}
