// The main window's recognition context over its own book, PDF and settings.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/viewer/book_viewer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// The using declarations republish inherited members of BookViewer as public, so the tests call
// the viewer's own code directly instead of driving the window. The last one inherits the
// constructors, so a ContextViewer is built with the same arguments as a BookViewer.
class ContextViewer : public BookViewer {
public:
    using BookViewer::_classic_batch_host;
    using BookViewer::_extract_recognition_diagrams_for_page;
    using BookViewer::_prepare_book_recognition_context;
    using BookViewer::_recognition_context_host;
    using BookViewer::_recognition_static_position_from_diagram_variant0;
    using BookViewer::BookViewer;
};

} // namespace

// Each item of page 2 is folded into one string of index, diagram id, geometry and hint state, so
// a single list comparison checks order and content together. An item without a diagram id shows
// as 0, as in "3:0:-:hints", and such items carry no geometry. Index 4 occurs twice with diagram
// 103, so an index is not unique within the list.
TEST(BookViewerRecognitionContext, ItemsOfAPageGetTheirSlotsAndTheBooksSettings) {
    fx::BoxBook book;
    const fx::BoxShelf &shelf = book.shelf;
    ContextViewer viewer(nullptr, book.pdf, std::nullopt, shelf.book_id, book.dir.filePath("book_editor_config.json"));
    ASSERT_TRUE(viewer.opened());

    QList<RecognitionItem> items = viewer._extract_recognition_diagrams_for_page(2);
    ASSERT_EQ(items.size(), 6);
    viewer._prepare_book_recognition_context(items);
    QStringList seen;
    for (const RecognitionItem &item : items)
        seen << QString("%1:%2:%3:%4")
                    .arg(item.index)
                    .arg(item.dia_id.value_or(0))
                    .arg(item.extra.contains("_book_geometry") ? "geometry" : "-")
                    .arg(item.extra.contains("_pdf_hints_error") ? "error" : "hints");
    EXPECT_EQ(seen, QStringList({"1:101:geometry:hints", "2:102:geometry:hints", "3:0:-:hints", "4:103:geometry:hints",
                                 "4:103:geometry:hints", "5:0:-:hints"}));
    EXPECT_EQ(items[0].extra.value("_book_geometry").toMap().value("sgf"), "(;GM[1]FF[4]SZ[19]AB[pd]AW[dp])");
    EXPECT_TRUE(items[0].extra.value("_pdf_glyph_hints").toList().isEmpty()); // a blank page draws nothing
    // The arguments are page 2 and position 1, the slot of items[0]. Its stored SGF has AB[pd],
    // which is why black is expected to hold the single point pd.
    const auto setup = viewer._recognition_static_position_from_diagram_variant0(2, 1);
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->black, QStringList{"pd"});

    EXPECT_FALSE(viewer._recognition_context_host().previous_page_task);
    // The host is asked for once before this change and once after it, on the same viewer. The
    // second answer has to follow the setting, so a host value must not be remembered across a
    // change of settings. The key is built from the book id, and the batch host below must carry
    // the same flag in its context.
    viewer.settings_manager->set(previous_page_task_key(shelf.book_id), true);
    EXPECT_TRUE(viewer._recognition_context_host().previous_page_task);
    const ClassicBatchHost host = viewer._classic_batch_host();
    EXPECT_EQ(host.book_id, shelf.book_id);
    EXPECT_TRUE(host.context.previous_page_task);
    // These members are tested for being set and are not called, so this says nothing about what
    // they do when run.
    EXPECT_TRUE(host.create_progress && host.quick_settings && host.refresh_page);
}

TEST(BookViewerRecognitionContext, TheFallbackRendererGivesNoPdfHintsAndSaysWhy) {
    fx::BoxBook book;
    const fx::BoxShelf &shelf = book.shelf;
    // Copies the process-wide library state when built and puts it back when destroyed. A failed
    // ASSERT returns from the test early, and the destructor still runs then, so later tests in
    // the same process see the real state. It must be declared before the two assignments below,
    // or it would save the altered values. Being declared before the viewer, it is also destroyed
    // after it.
    struct Libraries {
        PdfLibraries saved = pdf_libraries();
        ~Libraries() { pdf_libraries() = saved; }
    } libraries;
    pdf_libraries().mupdf = false;
    pdf_libraries().mupdf_error = "not loaded";
    ContextViewer viewer(nullptr, book.pdf, std::nullopt, shelf.book_id, book.dir.filePath("book_editor_config.json"));
    ASSERT_TRUE(viewer.opened());
    // The flag was cleared before the viewer was built and opened, and the backend seen here is
    // the result. The checks below mean nothing if the viewer still runs on MuPDF, hence an
    // ASSERT.
    ASSERT_EQ(viewer.backend, PdfBackend::QtPdf);

    QList<RecognitionItem> items = viewer._extract_recognition_diagrams_for_page(2);
    ASSERT_EQ(items.size(), 6);
    viewer._prepare_book_recognition_context(items);
    for (const RecognitionItem &item : items) {
        SCOPED_TRACE(item.index);
        EXPECT_TRUE(item.extra.value("_pdf_hints_error").toString().contains("MuPDF"))
            << item.extra.value("_pdf_hints_error").toString().toStdString();
        // The hint keys must be absent altogether, not present with empty values. The first test
        // shows the difference: there a blank page read through MuPDF gives an empty glyph list
        // and no error.
        for (const char *key :
             {"_pdf_glyph_hints", "_pdf_vector_grid", "_pdf_vector_stones", "_pdf_vector_marks", "_pdf_footnote_hints"})
            EXPECT_FALSE(item.extra.contains(key)) << key;
    }
    // The slots are the book's all the same.
    EXPECT_EQ(items[0].extra.value("_book_geometry").toMap().value("sgf"), "(;GM[1]FF[4]SZ[19]AB[pd]AW[dp])");
    EXPECT_EQ(items[0].dia_id, 101);
}

namespace {

// A document that reads nothing itself: the recognition pages come from the file by its path.
class StandInDocument : public PdfDocument {
public:
    // Reports MuPDF although it reads nothing, so the viewer takes it for a document of that
    // backend.
    PdfBackend backend() const override { return PdfBackend::MuPDF; }
    int page_count() const override { return 10; }
    // The size is an invalid QSizeF, so the 600 by 800 and 300 by 400 seen in the test below
    // cannot have come from this object.
    QSizeF page_size(int) const override { return {}; }
    QImage render(int, double) const override { return {}; }
};

} // namespace

TEST(BookViewerRecognitionContext, ADocumentReplacedAtTheSameAddressHasItsPagesReadAgain) {
    // Every save frees the document and opens a new one, often at the same address: pages kept by
    // that address went on showing the file as it was before the save.
    fx::BoxBook book;
    const fx::BoxShelf &shelf = book.shelf;
    ContextViewer viewer(nullptr, book.pdf, std::nullopt, shelf.book_id, book.dir.filePath("book_editor_config.json"));
    ASSERT_TRUE(viewer.opened());
    viewer.doc = std::make_unique<StandInDocument>();
    // This first request gives the host the chance to keep the page. Without it the second request
    // would have nothing stale to return and the test would prove nothing. The pointer is not used
    // again once the document has been replaced.
    const eklo::recognition::PdfPage *before = viewer._recognition_context_host().pdf_page(2);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->size(), QSizeF(600, 800));

    // Rewrites the same path with ten pages of half the width and height, so the page count stays
    // at 10 and the size alone tells the old file from the new.
    fx::write_pdf(book.pdf, QList<QSizeF>(10, QSizeF(300, 400)));
    auto *place = static_cast<StandInDocument *>(viewer.doc.get());
    // Ending the object by hand and building another in the same storage guarantees an equal
    // address, which a plain delete and new would leave to the allocator. The unique_ptr keeps its
    // pointer throughout and later deletes the new object as usual, because the storage came from
    // make_unique for this very type. Nothing may use viewer.doc between the two statements.
    place->~StandInDocument();
    new (place) StandInDocument(); // the saved file's document where the old one was
    const eklo::recognition::PdfPage *after = viewer._recognition_context_host().pdf_page(2);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->size(), QSizeF(300, 400));
}
