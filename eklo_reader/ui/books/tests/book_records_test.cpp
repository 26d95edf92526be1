/*
 * Checks the record helpers on small hand-made mappings: key spellings and defaults first, then
 * search and allow-list, then the merging of equal titles. The list tests compare ids only, so
 * they pin which record survives and in what order.
 */
#include "eklo_reader/ui/books/book_records.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::reader;

namespace {

QVariantMap book(int id, const QString &title, const QString &author, const QString &publisher, const QVariant &year) {
    return {{"Book_ID", id}, {"Book_Name", title}, {"Author", author}, {"Publisher", publisher}, {"Year", year}};
}

} // namespace

TEST(BookRecords, KeyFormsAndDefaults) {
    // Lower-case keys, a page count stored as text, and an empty author that must leave no
    // trailing " - " in the window title.
    const QVariantMap pg = {{"book_id", 7}, {"book_name", "Lower"}, {"num_pages", "12"}, {"author", ""}};
    EXPECT_EQ(book_id_of(pg), 7);
    EXPECT_EQ(book_title(pg), QStringLiteral("Lower"));
    EXPECT_EQ(book_page_count(pg), 12);
    EXPECT_EQ(book_window_title(pg), QStringLiteral("Eklo Vuvaro - Lower"));

    // An empty text and a null under the first two title keys must both be passed over to reach
    // "title"; the page count "x" is no number and reads as 0.
    const QVariantMap mixed = {
        {"Book_Name", ""}, {"book_name", QVariant()}, {"title", "Third"}, {"Num_pages", "x"}, {"Author", "A. Author"}};
    EXPECT_EQ(book_title(mixed), QStringLiteral("Third"));
    EXPECT_EQ(book_page_count(mixed), 0);
    EXPECT_EQ(book_window_title(mixed), QStringLiteral("Eklo Vuvaro - Third - A. Author"));
    EXPECT_EQ(book_title({}), QStringLiteral("Unknown"));
    EXPECT_EQ(book_value(mixed, {"Missing"}, 5).toInt(), 5);
}

TEST(BookRecords, SearchFilterKeepsSourceOrder) {
    const QList<QVariantMap> books = {
        book(1, "Go Proverbs", "Proverb Master", "Kiseido", 1995),
        book(2, "Tesuji", "Davies", "Publisher 19", 2001),
        book(3, "Life and Death", "James", "Ishi", 2005),
        book(4, "Joseki 19x19", "Ishida", "Nihon Ki-in", 1980),
    };
    auto ids = [](const QList<QVariantMap> &list) {
        QList<int> out;
        for (const auto &b : list) out << book_id_of(b);
        return out;
    };
    EXPECT_EQ(ids(filter_books(books, "")), (QList<int>{1, 2, 3, 4}));
    // Book 1 matches by its year 1995, book 2 by its publisher and book 4 by its title.
    EXPECT_EQ(ids(filter_books(books, "19")), (QList<int>{1, 2, 4}));
    // Upper-case search text finds the publisher "Ishi" of book 3 and the author "Ishida" of book
    // 4.
    EXPECT_EQ(ids(filter_books(books, "ISHI")), (QList<int>{3, 4}));
    EXPECT_EQ(ids(filter_books(books, "zzz")), (QList<int>{}));
    // The result follows the books, not the allowed list, and the id 9 that no book has is
    // ignored.
    EXPECT_EQ(ids(allowed_books(books, {4, 2, 9})), (QList<int>{2, 4}));
}

TEST(BookRecords, DuplicateTitlesShowOnce) {
    auto rec = [](int id, const char *title, int pages) {
        return QVariantMap{{"Book_ID", id}, {"Book_Name", QString::fromUtf8(title)}, {"Num_pages", pages}};
    };
    // Books 1, 3 and 5 differ only in case and blanks, so they share one key. The untitled books 2
    // and 6 stay apart because their ids differ.
    const QList<QVariantMap> books = {rec(1, "Go  Proverbs", 10),
                                      rec(2, "", 5),
                                      rec(3, " go proverbs ", 20),
                                      rec(4, "Other", 3),
                                      rec(5, "GO PROVERBS", 20),
                                      rec(6, "", 9),
                                      rec(2, "", 7)};
    QList<int> ids;
    for (const auto &b : deduplicate_books_for_display(books)) ids << book_id_of(b);
    // Book 3 replaces book 1 (more pages), book 5 does not replace 3 (equal); id 2 twice is one key.
    EXPECT_EQ(ids, (QList<int>{3, 2, 4, 6}));
}
