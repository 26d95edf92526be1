/*
 * Records three booklets of one book and reads its artifact rows back in artifact_id order,
 * leaving out the draft PDF. Type, status, current flag, path check and imposition are joined into
 * one string per row, so a single comparison covers what the calls stored and what they did to
 * earlier rows.
 */
#include "eklo_book/editor/problem_pages/book_printing.h"
#include "eklo_book/editor/problem_pages/tests/problem_page_db_fixture.h"
#include "eklo_core/testing/qt_printers.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace eklo::book::problem_pages;

namespace {

class BookletRecordDb : public eklo::book::problem_pages::testing::ProblemPageDbTest {};

TEST_F(BookletRecordDb, EachImpositionKeepsOneCurrentArtifactOfItsType) {
    const QString print = book.pdf.path; // any PDF of the book stands in for the print PDF
    EXPECT_TRUE(record_created_booklet(*conn, pg.schema(), book.book_id, print, {{"imposition", "booklet"}}));
    EXPECT_TRUE(record_created_booklet(*conn, pg.schema(), book.book_id, print, {{"imposition", "duplex"}}));
    // A repeated duplex record turns the earlier duplex row obsolete, while the booklet row stays
    // current because its type differs.
    EXPECT_TRUE(record_created_booklet(*conn, pg.schema(), book.book_id, print, {{"imposition", "duplex"}}));
    EXPECT_FALSE(conn->in_transaction());
    EXPECT_EQ(seen(sql("SELECT artifact_type || ' ' || status || ' ' || is_current || ' ' || (storage_path = ?) || ' ' "
                       "|| (parameters ->> 'imposition') FROM {b}.book_artifacts WHERE book_id = {id} AND "
                       "artifact_type <> 'draft_pdf' ORDER BY artifact_id"),
                   {QFileInfo(print).absoluteFilePath()}),
              (QStringList{"booklet_pdf ready true true booklet", "print_pdf obsolete false true duplex",
                           "print_pdf ready true true duplex"}));
}

} // namespace
