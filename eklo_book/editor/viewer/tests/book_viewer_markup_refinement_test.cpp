/*
 * Runs the markup refinement of the viewer on an eight-page book: choosing pages, building a
 * preview, applying a change and undoing it. The preview borrows the viewer's page and scale and
 * has to give them back. Applying pushes an entry on the history, and undoing takes it off again.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/viewer/book_viewer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

class RefinementViewer : public BookViewer {
public:
    using BookViewer::_apply_markup_refinement;
    using BookViewer::_build_markup_refinement_preview;
    using BookViewer::_markup_caption_lines;
    using BookViewer::_markup_refinement_history;
    using BookViewer::_markup_refinement_pages;
    using BookViewer::_undo_markup_refinement;
    using BookViewer::BookViewer;
};

} // namespace

TEST(BookViewerMarkupRefinement, PreviewApplyAndUndoOnTheWindowsBook) {
    fx::BoxBook book(8);
    const fx::BoxShelf &shelf = book.shelf;
    RefinementViewer viewer(nullptr, book.pdf, std::nullopt, shelf.book_id,
                            book.dir.filePath("book_editor_config.json"));
    ASSERT_TRUE(viewer.opened());

    EXPECT_EQ(viewer._markup_refinement_pages(1, 20), QList<int>({2, 6, 7})); // cut to the 8 pages
    // Page 8 is missing from the first list although 1 to 20 covers it. The flag lets it in, and
    // the range still ends at the last page.
    EXPECT_EQ(viewer._markup_refinement_pages(7, 20, true), QList<int>({7, 8}));
    EXPECT_TRUE(viewer._markup_caption_lines(2).empty());

    viewer.current_page_index = 1;
    viewer.effective_scale = 1.25;
    const RefinementPreview preview = viewer._build_markup_refinement_preview(2, true);
    EXPECT_EQ(viewer.current_page_index, 1); // the detector's page and scale are given back
    EXPECT_EQ(viewer.effective_scale, 1.25);
    EXPECT_EQ(preview.image.width(), 1200);
    int stored = 0;
    // has_value() adds 1 or 0, so this counts the items that already have a stored box.
    for (const PreviewItem &item : preview.items) stored += item.stored.has_value();
    EXPECT_EQ(stored, 6);

    // Built by hand so that exactly one known link on page 6 changes. The undo then reports one
    // change and page 6.
    PreviewItem item;
    item.link_id = qint64(7);
    item.page = 6;
    item.stored = WholeBox{10, 10, 90, 90};
    item.proposed = WholeBox{12, 12, 88, 88};
    item.kind = QStringLiteral("existing");
    item.changed = true;
    EXPECT_EQ(viewer._apply_markup_refinement({item}), 1);
    EXPECT_EQ(viewer._markup_refinement_history.size(), 1);
    EXPECT_EQ(viewer._undo_markup_refinement(), std::make_pair(1, std::optional<int>(6)));
    EXPECT_TRUE(viewer._markup_refinement_history.isEmpty());
}
