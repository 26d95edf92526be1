/*
 * Redraws pages of a generated problem book whose slots, texts and links are stored in PostgreSQL.
 * The tests change rows with SQL, open the PDF, run the redraw and then read the file again with a
 * separate reader, so they see what was saved and not just the document in memory. Page numbers in
 * the database and in the redraw call start at 1, while the reader counts from 0, hence the many
 * page - 1. Refused redraws are checked by comparing the file's digest.
 */
#include "eklo_book/editor/pdf/pdf_page_dict.h"
#include "eklo_book/editor/problem_pages/page_redraw.h"
#include "eklo_book/editor/problem_pages/tests/problem_page_db_fixture.h"
#include "eklo_core/testing/qt_printers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::problem_book;
using eklo::book::editor::PdfDictReader;
using eklo::book::problem_pages::PageRedraw;
using eklo::book::problem_pages::read_page_slot_rows;
using eklo::book::problem_pages::redraw_problem_book_page;
using eklo::book::problem_pages::SlotRow;

namespace {

// An unreadable file gives an empty digest, which differs from the digest of any file that could
// be read.
QByteArray digest(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

class ProblemPageRedraw : public problem_pages::testing::ProblemPageDbTest {
protected:
    // The owning pointer goes in by reference, so the caller goes on with whatever document it
    // holds after the save. Without positions the whole page is redrawn.
    PageRedraw redraw(std::unique_ptr<MuPdfDocument> &doc, int page, std::optional<QList<int>> positions = {}) {
        return redraw_problem_book_page(doc, book.pdf.path, *conn, pg.schema(), book.book_id, page, positions);
    }
};

TEST_F(ProblemPageRedraw, SlotRowsNameTheirProblemSectionAndAnswerOrdinal) {
    const int answers = page_of("Problem 7 - solution 1");
    const int tasks = page_of("Problem 7");
    ASSERT_GT(answers, tasks);
    // These two edits set up the special cases: a full board has to come out as area full_board,
    // and an empty n_var as variation 0.
    edit("UPDATE {b}.book_diagrams SET board_part = 'full' WHERE book_id = {id} AND dia_name = 'Problem 8 - solution "
         "2'");
    edit("UPDATE {b}.page_diagram_links SET n_var = NULL WHERE diagram_id = (SELECT diagram_id FROM {b}.book_diagrams "
         "WHERE book_id = {id} AND dia_name = 'Problem 8')");

    QStringList seen_rows;
    for (const SlotRow &r : read_page_slot_rows(*conn, pg.schema(), book.book_id, answers))
        seen_rows << QStringLiteral("%1 %2 %3 #%4 %5 %6")
                         .arg(r.position)
                         .arg(r.section)
                         .arg(r.problem_id)
                         .arg(r.sequence_number)
                         .arg(r.answer_ordinal)
                         .arg(r.area);
    EXPECT_EQ(seen_rows, (QStringList{"1 solutions 101 #7 1 corner", "2 solutions 101 #7 2 corner",
                                      "3 solutions 102 #8 1 corner", "4 solutions 102 #8 2 full_board"}));
    const auto task_rows = read_page_slot_rows(*conn, pg.schema(), book.book_id, tasks);
    ASSERT_EQ(task_rows.size(), 2u);
    EXPECT_EQ(task_rows[1].section, "tasks");
    EXPECT_EQ(task_rows[1].variation, 0); // empty n_var
    EXPECT_EQ(task_rows[1].answer_ordinal, 0);
    // Position 9 has no slot on this page and is passed over without an error, so one row remains.
    const auto chosen = read_page_slot_rows(*conn, pg.schema(), book.book_id, answers, QList<int>{3, 9});
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].position, 3);
    EXPECT_EQ(chosen[0].variation, 1);
}

TEST_F(ProblemPageRedraw, AnAnswerPageIsDrawnFromTheStoredTextsAndSavedWithoutWritingARow) {
    const int page = page_of("Problem 8 - solution 2");
    // The new text sits under the marker of slot 4, the place of this answer on its page. It is
    // changed in the database alone, so finding it in the PDF later proves that the redraw read
    // the stored text.
    edit("UPDATE {b}.page_translations SET content = E'### @DIAGRAM4:Problem 8@\\nЗахоплення кута\\n' "
         "WHERE language = 'uk' AND page_id = (SELECT page_id FROM {b}.book_pages WHERE book_id = {id} AND "
         "page_number = ?)",
         {page});
    const QStringList rows_before = stored_rows();
    const qint64 size_before = QFileInfo(book.pdf.path).size();
    {
        // The block closes this reader before the redraw writes to the same file.
        PdfDictReader before(book.pdf.path);
        EXPECT_FALSE(before.plain_text(page - 1).contains(QStringLiteral("Захоплення кута")));
    }
    auto doc = MuPdfDocument::open(book.pdf.path);
    const int pages = doc->page_count();
    ASSERT_EQ(redraw(doc, page), PageRedraw::Saved);

    // Saving the page must leave the database rows untouched; the redraw changes the file and
    // nothing else.
    EXPECT_EQ(stored_rows(), rows_before);
    EXPECT_GT(QFileInfo(book.pdf.path).size(), size_before); // appended to
    PdfDictReader after(book.pdf.path);
    ASSERT_EQ(after.page_count(), pages);
    EXPECT_TRUE(after.plain_text(page - 1).contains(QStringLiteral("Захоплення кута")));
    EXPECT_EQ(doc->page_count(), pages);
    const QImage image = after.render(page - 1, 2.0);
    ASSERT_FALSE(image.isNull());
    // The picture is kept in the working directory for a look by eye; no check depends on it.
    image.save(QDir::current().filePath("redrawn_answer_page.png"));
}

TEST_F(ProblemPageRedraw, WhatCannotBeRedrawnLeavesTheFileAsItWas) {
    const int page = page_of("Problem 7 - solution 1");
    const QByteArray before = digest(book.pdf.path);
    const struct {
        const char *what;
        int page;
        // An empty list and no list differ: the first selects no slot and gives NoSlots, the
        // second asks for every slot of the page.
        std::optional<QList<int>> positions;
        PageRedraw expected;
    } cases[] = {
        {"only free slots", page, QList<int>{5, 6}, PageRedraw::NoSlots},
        {"no position", page, QList<int>{}, PageRedraw::NoSlots},
        {"page 0", 0, std::nullopt, PageRedraw::PageOutOfRange},
        {"past the last page", int(book.pdf.page_count) + 1, std::nullopt, PageRedraw::PageOutOfRange},
        {"a page without slots", 1, std::nullopt, PageRedraw::NoSlots},
    };
    for (const auto &c : cases) {
        // A fresh document for each case keeps one refusal from influencing the next.
        auto doc = MuPdfDocument::open(book.pdf.path);
        EXPECT_EQ(redraw(doc, c.page, c.positions), c.expected) << c.what;
        EXPECT_EQ(digest(book.pdf.path), before) << c.what;
    }

    // Without its problem links the book no longer counts as generated, although its diagrams and
    // pages are still there.
    edit("DELETE FROM {b}.book_problem_links WHERE book_id = {id}");
    auto doc = MuPdfDocument::open(book.pdf.path);
    EXPECT_EQ(redraw(doc, page), PageRedraw::NotGenerated);
    QTemporaryDir dir;
    // The connection type is refused before the file is touched, so an empty SQLite database
    // without any book tables is enough here.
    auto sqlite = Connection::open_sqlite(dir.filePath("books.db"), {5.0, false, true});
    EXPECT_EQ(redraw_problem_book_page(doc, book.pdf.path, *sqlite, "", book.book_id, page), PageRedraw::NotPostgreSQL);
    sqlite->close();
    EXPECT_EQ(digest(book.pdf.path), before);
}

TEST_F(ProblemPageRedraw, AVariationPastTheDiagramsLinesShowsTheRootPosition) {
    const int page = page_of("Problem 7 - solution 2");
    // Variation 9 lies past the lines of this diagram. Here the redraw must go on and save,
    // whereas drawing a board alone with such a number raises an error.
    edit("UPDATE {b}.page_diagram_links SET n_var = 9 WHERE diagram_id = (SELECT diagram_id FROM {b}.book_diagrams "
         "WHERE book_id = {id} AND dia_name = 'Problem 7 - solution 2')");
    auto doc = MuPdfDocument::open(book.pdf.path);
    ASSERT_EQ(redraw(doc, page, QList<int>{2}), PageRedraw::Saved);
    PdfDictReader after(book.pdf.path);
    EXPECT_EQ(after.page_count(), doc->page_count());
}

} // namespace

namespace {

// The share of pixels of two renders of one page that differ.
double differing_share(const QImage &a, const QImage &b) {
    // Renders that are missing or differ in size count as wholly different, so a failed render
    // cannot pass as a match.
    if (a.size() != b.size() || a.isNull()) return 1.0;
    // Both images get one pixel format, so that equal colours compare equal.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column)
            if (x.pixel(column, row) != y.pixel(column, row)) ++differing;
    // The conversion to double comes before the division; with integers, any share below 1 would
    // become 0. For example, 500 differing pixels out of 250000 give 0.002.
    return double(differing) / (double(x.width()) * x.height());
}

// A card without text in either language gives its board the whole content box: the editor's
// redraw of unchanged pages puts every board where the generator drew it, texted or not.
TEST_F(ProblemPageRedraw, UnchangedPagesOfCardsWithAndWithoutTextsAreRedrawnAsGenerated) {
    std::vector<ProblemSnapshot> problems = snapshots({101, 102});
    // Index 1 is problem 102, shown as Problem 8. Problem 101 keeps its texts, so the book holds
    // cards of both kinds.
    problems[1].question.clear();
    problems[1].explanation.clear();
    ProblemBookOptions o = options("Silent cards");
    const BookBuildResult silent = create_problem_book_in_database(*repo, problems, o, pg.schema());
    for (const char *name : {"Problem 8", "Problem 8 - solution 1"}) {
        SCOPED_TRACE(name);
        const QStringList pages = seen(
            sql("SELECT p.page_number FROM {b}.book_diagrams d JOIN {b}.page_diagram_links l USING (diagram_id) "
                "JOIN {b}.book_pages p USING (page_id) WHERE d.book_id = ? AND d.dia_name = ?"),
            {silent.book_id, QString::fromLatin1(name)});
        // A name found on no page or on several would make pages[0] missing or ambiguous.
        ASSERT_EQ(pages.size(), 1);
        const int page = pages[0].toInt();
        const QImage before = PdfDictReader(silent.pdf.path).render(page - 1, 1.0);
        auto doc = MuPdfDocument::open(silent.pdf.path);
        ASSERT_EQ(redraw_problem_book_page(doc, silent.pdf.path, *conn, pg.schema(), silent.book_id, page),
                  PageRedraw::Saved);
        const QImage after = PdfDictReader(silent.pdf.path).render(page - 1, 1.0);
        // Small differences are tolerated: on a render of 420 x 595 pixels up to 1249 may change.
        // A board moved or scaled would shift its whole grid and exceed that.
        EXPECT_LT(differing_share(before, after), 0.005);
    }
}

} // namespace
