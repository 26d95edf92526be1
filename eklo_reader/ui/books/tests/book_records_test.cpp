#include "eklo_reader/ui/books/book_records.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::reader;

namespace {

QVariantMap book(int id, const QString &title, const QString &author, const QString &publisher, const QVariant &year)
{
    return {{"Book_ID", id}, {"Book_Name", title}, {"Author", author}, {"Publisher", publisher}, {"Year", year}};
}

} // namespace

TEST(BookRecords, KeyFormsAndDefaults)
{
    const QVariantMap pg = {{"book_id", 7}, {"book_name", "Lower"}, {"num_pages", "12"}, {"author", ""}};
    EXPECT_EQ(book_id_of(pg), 7);
    EXPECT_EQ(book_title(pg), QStringLiteral("Lower"));
    EXPECT_EQ(book_page_count(pg), 12);
    EXPECT_EQ(book_window_title(pg), QStringLiteral("Eklo Vuvaro - Lower"));

    const QVariantMap mixed = {{"Book_Name", ""}, {"book_name", QVariant()}, {"title", "Third"}, {"Num_pages", "x"},
                               {"Author", "A. Author"}};
    EXPECT_EQ(book_title(mixed), QStringLiteral("Third"));
    EXPECT_EQ(book_page_count(mixed), 0);
    EXPECT_EQ(book_window_title(mixed), QStringLiteral("Eklo Vuvaro - Third - A. Author"));
    EXPECT_EQ(book_title({}), QStringLiteral("Unknown"));
    EXPECT_EQ(book_value(mixed, {"Missing"}, 5).toInt(), 5);
}

TEST(BookRecords, SearchFilterKeepsSourceOrder)
{
    const QList<QVariantMap> books = {
        book(1, "Go Proverbs", "Proverb Master", "Kiseido", 1995),
        book(2, "Tesuji", "Davies", "Publisher 19", 2001),
        book(3, "Life and Death", "James", "Ishi", 2005),
        book(4, "Joseki 19x19", "Ishida", "Nihon Ki-in", 1980),
    };
    auto ids = [](const QList<QVariantMap> &list) {
        QList<int> out;
        for (const auto &b : list)
            out << book_id_of(b);
        return out;
    };
    EXPECT_EQ(ids(filter_books(books, "")), (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(ids(filter_books(books, "19")), (QList<int>{1, 2, 4}));
    EXPECT_EQ(ids(filter_books(books, "ISHI")), (QList<int>{3, 4}));
    EXPECT_EQ(ids(filter_books(books, "zzz")), (QList<int>{}));
    EXPECT_EQ(ids(allowed_books(books, {4, 2, 9})), (QList<int>{2, 4}));
}
