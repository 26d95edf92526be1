#pragma once
// The texts of the collections editor: a catalogue book's label, the text a collection is searched
// in and the status line, kept apart from the window so their forms are tested directly.
#include <QString>
#include <QVariantMap>

namespace eklo::problems {

// "{title} — {author} [#{id}]", without " — {author}" when the book has no author.
QString library_book_label(const QVariantMap &book);

// The collection's display path, the title of its linked book and its kind, joined by spaces and
// case-folded; a search matches when it holds the trimmed, case-folded search text.
QString collection_search_text(const QVariantMap &collection, const QString &linked_book_title);
QString fold_search(const QString &text);

QString collections_status(int shown, int total, int catalogue_size);

} // namespace eklo::problems
