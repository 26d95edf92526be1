/*
 * Stores and reads the placements of a book's inline diagrams in the editor settings. Each setter
 * checks its input first, edits a copy of the stored JSON object and writes the whole object back;
 * a failed write becomes an exception. A batch for a book or a page range also erases the narrower
 * page and diagram entries it covers, because those win over wider ones when a placement is read.
 */
#include "eklo_book/editor/profiles/inline_placement_batch.h"

#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"

#include <QJsonObject>

namespace eklo::book::editor::inline_placements {

namespace {

const QStringList STYLES = {QStringLiteral("D0"), QStringLiteral("D1"), QStringLiteral("D2"), QStringLiteral("D3")};

// A stored value of another JSON type counts as an empty object.
QJsonObject object_of(const BookEditorSettings &settings, const char *key) {
    return settings.get(QString::fromLatin1(key)).toObject();
}

void store(BookEditorSettings &settings, const char *key, const QJsonObject &value) {
    if (!settings.set(QString::fromLatin1(key), value)) throw core::OSError(settings.last_error());
}

// Removes the book's entries ("<book>:<page>…") whose page lies in the range (any page without one).
QJsonObject without_pages(QJsonObject entries, qint64 book_id, std::optional<int> first, std::optional<int> last) {
    const QString book = QString::number(book_id);
    for (auto it = entries.begin(); it != entries.end();) {
        const QStringList parts = it.key().split(u':');
        bool numbered = false;
        const int page = parts.value(1).toInt(&numbered);
        // Without first, a key matches whatever its page part holds. With the range 10 to 12,
        // "7:12:0" matches and a page part that is no number does not. last is dereferenced here,
        // so it must be set whenever first is.
        const bool in_range = !first || (numbered && page >= *first && page <= *last);
        // The whole first part is compared, so book 1 does not catch keys of book 12. erase
        // returns the next entry, hence no step forward after it.
        if (parts.value(0) == book && parts.size() >= 2 && in_range) it = entries.erase(it);
        else ++it;
    }
    return entries;
}

} // namespace

void assign_styles(BookEditorSettings &settings, qint64 book_id, const QMap<QString, QString> &rules) {
    QJsonObject book_rules;
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        // One bad pair rejects the whole map; the store is written only after the loop.
        if (!STYLES.contains(it.key()) || !PLACEMENTS.contains(it.value()))
            throw core::ValueError(QString::fromUtf8("Choose D0–D3 and Block, Left, Right or Row of 2 to 5."));
        book_rules.insert(it.key(), it.value());
    }
    QJsonObject all = object_of(settings, STYLE_PLACEMENTS_KEY);
    if (book_rules.isEmpty()) all.remove(QString::number(book_id));
    else all.insert(QString::number(book_id), book_rules);
    store(settings, STYLE_PLACEMENTS_KEY, all);
}

void assign_group(BookEditorSettings &settings, qint64 book_id, const QString &placement, std::optional<int> first,
                  std::optional<int> last) {
    if (!PLACEMENTS.contains(placement))
        throw core::ValueError(QStringLiteral("Choose Block, Left, Right or Row of 2 to 5."));
    // First without last, a page below 1 and a reversed range such as 5 to 3 are refused; 5 to 5
    // is one page.
    if (first && (!last || *first < 1 || *first > *last))
        throw core::ValueError(QStringLiteral("Enter a valid page range."));
    QJsonObject pages = without_pages(object_of(settings, PAGE_PLACEMENTS_KEY), book_id, first, last);
    const QJsonObject diagrams = without_pages(object_of(settings, DIAGRAM_PLACEMENTS_KEY), book_id, first, last);
    if (!first) {
        QJsonObject books = object_of(settings, BOOK_PLACEMENTS_KEY);
        books.insert(QString::number(book_id), placement);
        store(settings, BOOK_PLACEMENTS_KEY, books);
    } else {
        // Pages 3 to 5 of book 7 give "7:3", "7:4" and "7:5", one entry each.
        for (int page = *first; page <= *last; ++page)
            pages.insert(QStringLiteral("%1:%2").arg(book_id).arg(page), placement);
    }
    store(settings, PAGE_PLACEMENTS_KEY, pages);
    store(settings, DIAGRAM_PLACEMENTS_KEY, diagrams);
}

QMap<QString, QString> style_rules(const BookEditorSettings &settings, qint64 book_id) {
    QMap<QString, QString> rules;
    const QJsonObject book = object_of(settings, STYLE_PLACEMENTS_KEY).value(QString::number(book_id)).toObject();
    for (const QString &style : STYLES) {
        const QString placement = book.value(style).toString();
        // A stored name outside PLACEMENTS is left out, so the style reads as having no rule.
        if (PLACEMENTS.contains(placement)) rules.insert(style, placement);
    }
    return rules;
}

} // namespace eklo::book::editor::inline_placements
