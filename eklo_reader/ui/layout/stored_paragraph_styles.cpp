/*
 * Reads a book's profile through a short-lived SQLite connection and decides for one laid-out line
 * whether its diagram links are drawn as text. Both methods leave the rules to the style store's
 * functions and convert between its map form and the typed profile.
 */
#include "eklo_reader/ui/layout/stored_paragraph_styles.h"

#include "eklo_book/db/connection.h"
#include "eklo_book/styles/inline_links.h"
#include "eklo_book/styles/style_profile.h"
#include "eklo_book/styles/text_style_store.h"

#include <QRegularExpression>

namespace eklo::reader {

namespace styles = eklo::book::book_text_styles;

ParagraphStyleProfile StoredParagraphStyleSource::load_for_book(const QString &bookshelf_path, int book_id) const {
    const book::ConnectionPtr connection = book::Connection::open_sqlite(bookshelf_path, {5.0, true, false});
    try {
        const QVariantMap stored = book::book_text_style_store::load_connection(connection, book_id);
        connection->close();
        return paragraph_profile_from_map(stored);
    } catch (...) {
        // Closes the connection on the error path as well; the bare throw then passes on the same
        // exception.
        connection->close();
        throw;
    }
}

bool StoredParagraphStyleSource::inline_links_as_text(const ParagraphStyleProfile &profile, const QString &line) const {
    if (!profile.inline_diagram_links_as_text) return false;
    // The store reads diagram tokens as their labels: the laid-out line shows "[🔲 n] " before
    // each label instead.
    static const QRegularExpression link_mark(QStringLiteral("\\[\U0001F532 \\d+\\] ?"));
    // "Black cuts at [🔲 1] the point" becomes "Black cuts at the point", because the mark is
    // removed together with one following space.
    QString text = line;
    text.remove(link_mark);
    return styles::inline_links_as_text(paragraph_profile_to_map(profile), text);
}

} // namespace eklo::reader
