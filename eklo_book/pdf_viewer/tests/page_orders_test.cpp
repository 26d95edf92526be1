/*
 * Pins down the pure page-order functions and the guard on output paths without any window. A page
 * order is a list of zero-based source indexes, one for each output position, while the page
 * numbers passed in and shown in messages are one-based. Refusals arrive as ValueError, which a
 * small helper turns into text so that success and failure are compared in the same way. The path
 * tests work on real files and links in a temporary directory, because the guard has to recognise
 * one file under several names.
 */
#include "eklo_book/pdf_viewer/page_orders.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace eklo::book::pdf_viewer;

namespace {
// Only ValueError is turned into text; another exception type escapes and fails the test. A normal
// return gives "no error", so an accepted input can be checked with the same comparison.
std::string error_of(const std::function<void()> &fn) {
    try {
        fn();
    } catch (const eklo::core::ValueError &e) {
        return e.message().toStdString();
    }
    return "no error";
}
} // namespace

TEST(PagesSpec, Table) {
    // The expected values are sets, so order and repeats in the text vanish: "9-7" counts as 7 to
    // 9, and " 5 - 6 ,5" yields 5 once.
    const std::pair<const char *, std::set<int>> good[] = {
        {"1, 3, 7-9", {1, 3, 7, 8, 9}}, {"9-7", {7, 8, 9}}, {"2;4", {2, 4}}, {"1,,2", {1, 2}}, {" 5 - 6 ,5", {5, 6}}};
    for (const auto &[text, pages] : good) EXPECT_EQ(_parse_pages_spec(text, 10), pages) << text;
    // For a range, the message names the first page outside: "3-12" with 10 pages complains of 11,
    // not 12. The eleven-digit number must be reported as it was typed, although it does not fit a
    // 32-bit int.
    const std::pair<const char *, const char *> bad[] = {{" , ; ", "No pages specified"},
                                                         {"-3", "Invalid page range: -3"},
                                                         {"1-2-3", "Invalid page range: 1-2-3"},
                                                         {"x", "Invalid page number: x"},
                                                         {"0", "Page 0 is outside 1-10"},
                                                         {"3-12", "Page 11 is outside 1-10"},
                                                         {"99999999999", "Page 99999999999 is outside 1-10"}};
    for (const auto &c : bad) EXPECT_EQ(error_of([&] { _parse_pages_spec(c.first, 10); }), c.second) << c.first;
}

TEST(PageOrders, BookletsSwapsAndMoves) {
    EXPECT_EQ(booklet_page_order(8, "high_left"), QList<int>({1, 2, 5, 6, 7, 4, 3, 0}));
    EXPECT_EQ(booklet_page_order(8, "anything"), QList<int>({1, 2, 5, 6, 7, 4, 3, 0}));
    EXPECT_EQ(booklet_page_order(8, "low_first"), QList<int>({0, 2, 4, 6, 7, 5, 3, 1}));
    // Six pages are enough here, since this mode needs only an even count; the default mode
    // refuses the same six below.
    EXPECT_EQ(booklet_page_order(6, "low_first"), QList<int>({0, 2, 4, 5, 3, 1}));
    EXPECT_EQ(error_of([] { booklet_page_order(1); }), "PDF must contain at least 2 pages.");
    EXPECT_EQ(error_of([] { booklet_page_order(7, "low_first"); }), "Booklet sorting expects an even number of pages.");
    EXPECT_EQ(error_of([] { booklet_page_order(6); }),
              "High-page-first booklet sorting expects a page count divisible by 4.");
    // Reading page r sits at source index order[r-1]: the high_left source holds N, 1, 2, N-1, ...
    const QList<int> order = booklet_page_order(12);
    const QList<int> source_holds = {12, 1, 2, 11, 10, 3, 4, 9, 8, 5, 6, 7};
    // For r = 1, order[0] is 1 and source_holds[1] is 1; for r = 12, order[11] is 0 and
    // source_holds[0] is 12.
    for (int r = 1; r <= 12; ++r) EXPECT_EQ(source_holds[order[r - 1]], r);

    EXPECT_EQ(swap_with_next_order(4, 2), QList<int>({0, 2, 1, 3}));
    // The target is the page's final position: page 2 (index 1) ends up fourth, and pages 3 and 4
    // move up.
    EXPECT_EQ(move_page_order(5, 2, 4), QList<int>({0, 2, 3, 1, 4}));
    EXPECT_EQ(move_page_order(5, 5, 1), QList<int>({4, 0, 1, 2, 3}));
    EXPECT_TRUE(is_page_permutation({2, 0, 1}, 3));
    EXPECT_FALSE(is_page_permutation({0, 0, 1}, 3));
    EXPECT_FALSE(is_page_permutation({0, 1}, 3));
    EXPECT_FALSE(is_page_permutation({0, 1, 3}, 3));
}

TEST(OutputPath, NeverOverASourceNorALinkToOne) {
    QTemporaryDir dir;
    const QString source = dir.filePath("book.pdf");
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4");
    f.close();
    ASSERT_TRUE(QFile::link(source, dir.filePath("alias.pdf")));
    // A hard link has a path of its own that resolves to nothing else, so the guard can recognise
    // it only by the identity of the file.
    ASSERT_EQ(::link(QFile::encodeName(source).constData(), QFile::encodeName(dir.filePath("hard.pdf")).constData()),
              0);
    QDir(dir.path()).mkdir("sub");
    const char *refused[] = {"book.pdf", "sub/../book.pdf", "./book.pdf", "alias.pdf", "hard.pdf"};
    for (const char *name : refused)
        EXPECT_EQ(error_of([&] {
                      // The source stands second in the list, so a guard that looked only at the
                      // first entry would fail here.
                      _ensure_new_output_path(dir.filePath(name), {dir.filePath("other.pdf"), source});
                  }),
                  OVER_SOURCE_MESSAGE.toStdString())
            << name;
    EXPECT_EQ(error_of([&] { _ensure_new_output_path(dir.filePath("book_split.pdf"), {source}); }), "no error");
    EXPECT_EQ(error_of([&] { _ensure_new_output_path(dir.filePath("Book.pdf"), {source}); }), "no error")
        << "letter case counts";
}
