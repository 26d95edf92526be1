/*
 * Checks how task headings are found in the text lines of a PDF page and how boards get their task
 * numbers from them. page_of builds pages from plain lines and board builds the records, so no PDF
 * file is needed. The first two tests look at the headings alone, the last two at the two ways of
 * assigning: titles above boards on the same page, and answers that carry a task on over several
 * pages. Results are read from each record's extra values.
 */
#include "eklo_book/editor/slots/structured_task_links.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

namespace stl = eklo::book::editor::structured_task_links;
using eklo::book::editor::BookTarget;
using eklo::book::editor::PdfPageDict;
using eklo::book::editor::PdfTextLine;
using eklo::book::editor::PdfTextSpan;

namespace {

struct PrintedLine {
    double x, top;
    QString text;
    bool italic = true;
    QString tail = {}; // a second, upright span
};

PdfPageDict page_of(const QList<PrintedLine> &lines) {
    PdfPageDict page;
    page.width = 500;
    page.height = 800;
    page.blocks.append(eklo::book::editor::PdfTextBlock{});
    for (const PrintedLine &l : lines) {
        PdfTextLine line;
        // Each line is 100 wide and 12 high whatever its text, so its centre is at x + 50. The
        // caption limits below are worked out from this.
        line.bbox = QRectF(l.x, l.top, 100, 12);
        // The 2 in the flags is the italic bit; the 4 is set for upright and italic spans alike.
        line.spans.append(PdfTextSpan{l.text, "DejaVu Serif", 11, l.italic ? 2 | 4 : 4, line.bbox, {}});
        if (!l.tail.isEmpty()) line.spans.append(PdfTextSpan{l.tail, "DejaVu Serif", 11, 4, line.bbox, {}});
        page.blocks.first().lines.append(line);
    }
    return page;
}

BookTarget board(qint64 link, int page, int position, double x, double top) {
    BookTarget t;
    t.link_id = link;
    t.page = page;
    t.position = position;
    // The box is given by its edges, so a board is always 100 x 100.
    t.box = {x, top, x + 100, top + 100};
    return t;
}

TEST(PdfTaskHeadings, WholeItalicTaskLinesAndTheirForms) {
    // Blanks, asterisks, a no-break space and a closing point or colon do not spoil a heading.
    // More words after the number do, and so does a missing number.
    const struct {
        const char *text;
        bool italic;
        int number; // 0: not a heading
    } cases[] = {
        {"Задача 3", true, 3},
        {"  **Задача №\u00A012.**", true, 12},
        {"Ответ на задачу 4:", true, 4},
        {"РЕШЕНИЕ ЗАДАЧИ 5", true, 5},
        {"Task 6", true, 6},
        {"Задача 3", false, 0},
        {"Задача 3. Ход белых", true, 0},
        {"Задача", true, 0},
    };
    for (const auto &c : cases) {
        const auto found = stl::pdf_task_headings(page_of({{0, 100, QString::fromUtf8(c.text), c.italic}}));
        if (c.number == 0) {
            EXPECT_TRUE(found.isEmpty()) << c.text;
        } else {
            // Stops the test when nothing was found, since first() needs an element.
            ASSERT_EQ(found.size(), 1) << c.text;
            EXPECT_EQ(found.first().second, c.number) << c.text;
        }
    }
    // Without the italic rule an upright line counts; every non-blank span must be italic with it.
    EXPECT_EQ(stl::pdf_task_headings(page_of({{0, 1, "Task 7", false}}), false).size(), 1);
    // The joined text reads "Task 7", but its number is upright, so the line is refused.
    EXPECT_TRUE(stl::pdf_task_headings(page_of({{0, 1, "Task", true, " 7"}})).isEmpty());
    EXPECT_EQ(stl::pdf_task_headings(page_of({{0, 1, "Task 7", true, "  "}})).size(), 1);
}

TEST(PdfTaskHeadings, CaptionsOfBoardsAreNoHeadings) {
    // Board 100..200 × 100..200; a line 100 wide has its centre at x + 50.
    const struct {
        double x, top;
        bool caption;
    } cases[] = {
        {42, 150, true}, {41, 150, false}, {158, 150, true}, {159, 150, false},
        {100, 98, true}, {100, 97, false}, {100, 230, true}, {100, 231, false},
    };
    // Sideways the centre may lie up to 8 outside the board: x 42 gives 92 against the left edge
    // 100, x 158 gives 208 against the right edge 200. Downwards the top may run from 2 above the
    // board (98) to 30 below its lower edge (230). One more in any direction makes the line a
    // heading again.
    for (const auto &c : cases) {
        const auto found = stl::pdf_task_headings(page_of({{c.x, c.top, QString::fromUtf8("Ответ на задачу 2")}}), true,
                                                  {QRectF(100, 100, 100, 100)});
        EXPECT_EQ(found.isEmpty(), c.caption) << c.x << "," << c.top;
    }
}

TEST(PdfTaskHeadings, TitlesAboveBoardsMakeTasksWithinTwoPoints) {
    // Here a title may go on after its number, as task 12 does, but it must still be italic, so 14
    // gives no task.
    const QMap<int, PdfPageDict> pages = {{1, page_of({{0, 100, QString::fromUtf8("Задача 12. Ход белых")},
                                                       {0, 400, QString::fromUtf8("Задача 13")},
                                                       {0, 600, QString::fromUtf8("Задача 14"), false}})}};
    // The tops test the tolerance against the title at 100: 98 is still accepted, 97 is not. The
    // board at 700 has title 13 above it and would get that task if it were not marked as manual
    // below.
    QList<BookTarget> records = {board(1, 1, 1, 0, 98), board(2, 1, 2, 0, 97), board(3, 1, 3, 0, 402),
                                 board(4, 1, 4, 0, 700), board(5, 2, 1, 0, 500)};
    records[3].extra.insert("profile_source", "manual");
    EXPECT_EQ(stl::assign_tasks_by_pdf_headings(records, pages), 2);
    EXPECT_EQ(records[0].extra.value("task").toInt(), 12);
    EXPECT_EQ(records[0].extra.value("profile_source").toString(), "pdf_heading");
    EXPECT_FALSE(records[1].extra.contains("task")); // 3 points above its title
    EXPECT_EQ(records[2].extra.value("profile_number").toString(), "13");
    EXPECT_FALSE(records[3].extra.contains("task"));
    // A title does not carry over to the next page in this mode.
    EXPECT_FALSE(records[4].extra.contains("task"));
}

TEST(PdfTaskHeadings, AnswersBelongToTheLastHeadingAboveThemAcrossPages) {
    QMap<int, PdfPageDict> pdf;
    // The map is captured by reference, so assigning new pages to it below changes what this
    // function returns.
    const stl::PageFor page_for = [&](int n) -> std::optional<PdfPageDict> {
        if (!pdf.contains(n)) return std::nullopt;
        return pdf.value(n);
    };
    // The first page looks back at most 12 pages for its current task.
    pdf = {{2, page_of({{0, 50, QString::fromUtf8("Задача 3")}, {0, 500, QString::fromUtf8("Задача 4")}})}};
    // 14 - 12 = 2, so page 2 is just within reach. Its last heading counts, which is task 4 and
    // not 3.
    QList<BookTarget> near = {board(1, 14, 1, 0, 10)};
    EXPECT_TRUE(stl::assign_answers_by_pdf_headings(near, page_for).isEmpty());
    EXPECT_EQ(near[0].extra.value("heading_task").toInt(), 4);
    // From page 15 the search ends at page 3. The board gets a warning that names its page and
    // position, and no task.
    QList<BookTarget> far = {board(1, 15, 1, 0, 10)};
    EXPECT_EQ(stl::assign_answers_by_pdf_headings(far, page_for),
              QStringList({QString::fromUtf8("Страница 15: над рамкой 1 нет заголовка задачи.")}));
    EXPECT_FALSE(far[0].extra.contains("heading_task"));

    pdf = {
        {10, page_of({{0, 50, QString::fromUtf8("Задача 3")}, {0, 500, QString::fromUtf8("Задача 4")}})},
        {20, page_of({{0, 300, QString::fromUtf8("Задача 8")}})},
        {21, page_of({{0, 100, QString::fromUtf8("Задача 9")}, {100, 111, QString::fromUtf8("Ответ на задачу 2")}})},
    };
    // Page 20 looks back to page 10, within the limit of 12. The caption at 111 also lies above
    // the top of the first board of page 21 (120), which would get task 2 if captions counted.
    // Page 22 is not in the map at all, yet its board still continues the current task.
    QList<BookTarget> records = {board(1, 20, 1, 0, 100), board(2, 20, 2, 0, 350), board(3, 21, 1, 200, 120),
                                 board(4, 21, 2, 100, 110), board(5, 22, 1, 0, 10)};
    // A manual record is left alone although heading 8 stands right above it. It shows up as -1 in
    // the list below.
    records[1].extra.insert("structure_source", "manual");
    EXPECT_TRUE(stl::assign_answers_by_pdf_headings(records, page_for).isEmpty());
    QList<int> tasks;
    for (const BookTarget &r : records) tasks << r.extra.value("heading_task", -1).toInt();
    // Page 20's first board lies above its heading and continues page 10's last task; the caption
    // beside page 21's second board is no heading, so page 22 continues with task 9.
    EXPECT_EQ(tasks, QList<int>({4, -1, 9, 9, 9}));
}

} // namespace
