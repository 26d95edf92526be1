#include "eklo_reader/ui/books/book_records.h"

#include <QHash>

namespace eklo::reader {

QVariant book_value(const QVariantMap &book, const QStringList &keys, const QVariant &fallback)
{
    for (const QString &key : keys) {
        const auto it = book.find(key);
        if (it == book.end() || it->isNull())
            continue;
        if (it->typeId() == QMetaType::QString && it->toString().isEmpty())
            continue;
        return *it;
    }
    return fallback;
}

QString book_title(const QVariantMap &book, const QString &fallback)
{
    return book_value(book, {QStringLiteral("Book_Name"), QStringLiteral("book_name"), QStringLiteral("title")},
                      fallback)
        .toString();
}

namespace {

int whole_number(const QVariant &v)
{
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : 0;
}

QString text_of(const QVariantMap &book, const char *upper, const char *lower)
{
    return book_value(book, {QString::fromLatin1(upper), QString::fromLatin1(lower)}, QString()).toString();
}

} // namespace

int book_page_count(const QVariantMap &book)
{
    return whole_number(book_value(book, {QStringLiteral("Num_pages"), QStringLiteral("num_pages")}));
}

int book_id_of(const QVariantMap &book)
{
    return whole_number(book_value(book, {QStringLiteral("Book_ID"), QStringLiteral("book_id")}));
}

QString book_author(const QVariantMap &book) { return text_of(book, "Author", "author"); }
QString book_publisher(const QVariantMap &book) { return text_of(book, "Publisher", "publisher"); }
QString book_year(const QVariantMap &book) { return text_of(book, "Year", "year"); }

QString book_window_title(const QVariantMap &book)
{
    QString title = QStringLiteral("Eklo Vuvaro - ") + book_title(book);
    const QString author = book_author(book);
    if (!author.isEmpty())
        title += QStringLiteral(" - ") + author;
    return title;
}

QList<QVariantMap> filter_books(const QList<QVariantMap> &books, const QString &search)
{
    const QString needle = search.toLower();
    if (needle.isEmpty())
        return books;
    QList<QVariantMap> out;
    for (const QVariantMap &book : books) {
        const bool hit = book_title(book, QString()).toLower().contains(needle) ||
                         book_author(book).toLower().contains(needle) ||
                         book_publisher(book).toLower().contains(needle) || book_year(book).contains(needle);
        if (hit)
            out << book;
    }
    return out;
}

QList<QVariantMap> deduplicate_books_for_display(const QList<QVariantMap> &books)
{
    QList<QString> order;
    QHash<QString, QVariantMap> kept;
    for (const QVariantMap &book : books) {
        const QString title = book_title(book, QString()).simplified();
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
    for (const QString &key : order)
        out << kept.value(key);
    return out;
}

QList<QVariantMap> allowed_books(const QList<QVariantMap> &books, const QList<int> &allowed)
{
    QList<QVariantMap> out;
    for (const QVariantMap &book : books)
        if (allowed.contains(book_id_of(book)))
            out << book;
    return out;
}

} // namespace eklo::reader
