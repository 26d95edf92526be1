#pragma once
// Book records reach the reader windows as mappings whose keys are capitalised or lower case by
// source; the fields are read through the stored book record (eklo_book/data/book_records.h),
// which knows every spelling.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace eklo::reader {

// The value of the first key whose value is neither null nor empty text; else the default.
QVariant book_value(const QVariantMap &book, const QStringList &keys, const QVariant &fallback = {});
// "Book_Name", "book_name", "title"; "Unknown" unless told otherwise.
QString book_title(const QVariantMap &book, const QString &fallback = QStringLiteral("Unknown"));
// "Num_pages", "num_pages" as a whole number; 0 when missing or not a number.
int book_page_count(const QVariantMap &book);
// "Book_ID", "book_id" as a whole number; 0 when missing.
int book_id_of(const QVariantMap &book);
// Text fields: "Author"/"author", "Publisher"/"publisher", "Year"/"year"; empty when missing.
QString book_author(const QVariantMap &book);
QString book_publisher(const QVariantMap &book);
QString book_year(const QVariantMap &book);

// "Eklo Vuvaro - " title, with " - " author when there is an author.
QString book_window_title(const QVariantMap &book);

// The books a search text keeps: all for an empty text; else those whose title, author or
// publisher (lower-cased) or year contains the lower-cased text. Source order is kept.
QList<QVariantMap> filter_books(const QList<QVariantMap> &books, const QString &search);

// One record per title (trimmed, blanks collapsed, case-folded; a record without a title is keyed
// by its id): a later record replaces the kept one only when it has strictly more pages. Keys keep
// the order in which they first appeared.
QList<QVariantMap> deduplicate_books_for_display(const QList<QVariantMap> &books);

// Keeps the books whose id is in the allowed list.
QList<QVariantMap> allowed_books(const QList<QVariantMap> &books, const QList<int> &allowed);

} // namespace eklo::reader
