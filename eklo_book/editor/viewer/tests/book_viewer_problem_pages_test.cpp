// The window's side of a generated problem book on the test server: a page redrawn into the open
// PDF, and a rebuild that reopens the new PDF at the shown page and calls its callback once.
#include "eklo_book/editor/problem_pages/tests/problem_page_db_fixture.h"
#include "eklo_book/editor/viewer/book_viewer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using namespace eklo::book;

class ClosingViewer : public BookViewer {
public:
    using BookViewer::_on_close;
    using BookViewer::BookViewer;
};

class ProblemBookViewer : public problem_pages::testing::ProblemPageDbTest {
protected:
    eklo::book::testing::TemporaryDataHome home;
};

TEST_F(ProblemBookViewer, APageIsRedrawnAndARebuildReopensTheNewPdfAtTheShownPage) {
    eklo::book::testing::activate_profile(home, pg.config());
    auto viewer = std::make_unique<ClosingViewer>(nullptr, book.pdf.path, std::nullopt, book.book_id,
                                                  out.filePath("book_editor_config.json"));
    ASSERT_TRUE(viewer->opened());
    const int pages = viewer->doc->page_count();
    const qint64 size_before = QFileInfo(book.pdf.path).size();
    EXPECT_TRUE(viewer->redraw_problem_book_page_from_database(page_of("Problem 7 - solution 1")));
    EXPECT_GT(QFileInfo(book.pdf.path).size(), size_before);
    EXPECT_FALSE(viewer->redraw_problem_book_page_from_database(pages + 1));

    viewer->current_page_index = pages + 5; // past the end: the reopened PDF shows its last page
    QStringList seen;
    ASSERT_TRUE(viewer->rebuild_problem_book_from_saved_edits(
        [&seen](const std::optional<problem_pages::RebuiltPdf> &pdf, std::exception_ptr error) {
            seen << (error ? QStringLiteral("error") : pdf->path);
        }));
    for (int i = 0; i < 3000 && viewer->_problem_book_rebuild.running(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    ASSERT_EQ(seen.size(), 1);
    EXPECT_NE(seen[0], "error");
    EXPECT_NE(seen[0], book.pdf.path);
    EXPECT_EQ(viewer->pdf_path, seen[0]);
    EXPECT_EQ(QFileInfo(seen[0]).absolutePath(), QFileInfo(book.pdf.path).absolutePath());
    EXPECT_EQ(viewer->current_page_index, viewer->doc->page_count() - 1);
    EXPECT_EQ(this->seen(sql("SELECT pdf_path FROM {b}.books WHERE book_id = {id}")), QStringList{seen[0]});
    viewer->_on_close();
}

} // namespace
