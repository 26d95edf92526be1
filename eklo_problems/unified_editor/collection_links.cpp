/*
 * Forms the labels, search texts and status line of the collections window from rows of the
 * repository; both sides of a search pass through the same case folding, so case does not matter.
 */
#include "eklo_problems/unified_editor/collection_links.h"

#include "eklo_problems/ingest/catalog_title.h"

namespace eklo::problems {

QString library_book_label(const QVariantMap &book) {
    const QString title = book.value(QStringLiteral("title")).toString();
    const QString author = book.value(QStringLiteral("author")).toString().trimmed();
    const QString id = book.value(QStringLiteral("library_book_id")).toString();
    // The author is trimmed above, so one made only of spaces counts as none: "Algebra" with id 7
    // gives "Algebra [#7]".
    if (author.isEmpty()) return QStringLiteral("%1 [#%2]").arg(title, id);
    return QStringLiteral("%1 — %2 [#%3]").arg(title, author, id);
}

QString fold_search(const QString &text) { return full_case_fold(text.trimmed()); }

QString collection_search_text(const QVariantMap &collection, const QString &linked_book_title) {
    // Without a linked book the middle part is empty: "A/B" of kind "book" gives "a/b  book", with
    // two spaces.
    return full_case_fold(QStringList{collection.value(QStringLiteral("display_path")).toString(), linked_book_title,
                                      collection.value(QStringLiteral("collection_kind")).toString()}
                              .join(u' '));
}

QString collections_status(int shown, int total, int catalogue_size) {
    return QStringLiteral("Collections: %1 of %2; library books: %3").arg(shown).arg(total).arg(catalogue_size);
}

} // namespace eklo::problems
