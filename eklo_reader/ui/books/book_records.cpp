/*
 * Parses loosely keyed book mappings into single fields and builds the title, search,
 * de-duplication and allow-list operations on top of them. The field readers convert the mapping
 * into a Book again on each call and return one member, so nothing is cached and the input mapping
 * stays as it was. The list functions compare books only through those readers and hand back lists
 * of the original mappings.
 */
#include "eklo_reader/ui/books/book_records.h"

#include "eklo_book/data/book_records.h"

#include <QHash>

namespace eklo::reader {

QVariant book_value(const QVariantMap &book, const QStringList &keys, const QVariant &fallback) {
    // The order of the keys is their priority: an empty or null value under an early key does not
    // hide a filled one under a later key.
    for (const QString &key : keys) {
        const auto it = book.find(key);
        if (it == book.end() || it->isNull()) continue;
        // Only text can count as empty here; a number 0 or a false is a real value and is
        // returned.
        if (it->typeId() == QMetaType::QString && it->toString().isEmpty()) continue;
        return *it;
    }
    return fallback;
}

QString book_title(const QVariantMap &book, const QString &fallback) {
    const QString title = book::Book::from_json(book).book_name;
    return title.isEmpty() ? fallback : title;
}

int book_page_count(const QVariantMap &book) { return book::Book::from_json(book).num_pages.value_or(0); }

int book_id_of(const QVariantMap &book) { return int(book::Book::from_json(book).book_id.value_or(0)); }

QString book_author(const QVariantMap &book) { return book::Book::from_json(book).author; }
QString book_publisher(const QVariantMap &book) { return book::Book::from_json(book).publisher; }
QString book_year(const QVariantMap &book) { return book::Book::from_json(book).year; }

QString book_window_title(const QVariantMap &book) {
    QString title = QStringLiteral("Eklo Vuvaro - ") + book_title(book);
    const QString author = book_author(book);
    if (!author.isEmpty()) title += QStringLiteral(" - ") + author;
    return title;
}

QList<QVariantMap> filter_books(const QList<QVariantMap> &books, const QString &search) {
    const QString needle = search.toLower();
    if (needle.isEmpty()) return books;
    QList<QVariantMap> out;
    for (const QVariantMap &book : books) {
        // The empty fallback keeps a search for "unknown" from matching every book without a
        // title.
        const bool hit = book_title(book, QString()).toLower().contains(needle) ||
                         book_author(book).toLower().contains(needle) ||
                         book_publisher(book).toLower().contains(needle) || book_year(book).contains(needle);
        if (hit) out << book;
    }
    return out;
}

QList<QVariantMap> deduplicate_books_for_display(const QList<QVariantMap> &books) {
    QList<QString> order;
    QHash<QString, QVariantMap> kept;
    for (const QVariantMap &book : books) {
        const QString title = book_title(book, QString()).simplified();
        // The two prefixes keep the kinds of key apart: a book titled "#id:2" gets the key
        // "t:#id:2" and cannot merge with the untitled book of id 2.
        const QString key = title.isEmpty() ? QStringLiteral("#id:%1").arg(book_id_of(book))
                                            : QStringLiteral("t:") + title.toCaseFolded();
        const auto it = kept.find(key);
        if (it == kept.end()) {
            order << key;
            kept.insert(key, book);
        } else if (book_page_count(book) > book_page_count(*it)) {
            *it = book;
        }
    }
    QList<QVariantMap> out;
    for (const QString &key : order) out << kept.value(key);
    return out;
}

QList<QVariantMap> allowed_books(const QList<QVariantMap> &books, const QList<int> &allowed) {
    QList<QVariantMap> out;
    for (const QVariantMap &book : books)
        if (allowed.contains(book_id_of(book))) out << book;
    return out;
}

} // namespace eklo::reader
