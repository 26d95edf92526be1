/*
 * Turns a book's contents entries into heading lines at the top of the stored page texts, and
 * counts the languages in which contents and page texts exist. Entries are read in one query,
 * grouped by page number and merged into each page's text in memory; only texts that differ are
 * written back. Whether a line already is a given heading is decided by comparing normalized keys,
 * so the merge depends on that normalization. Writing takes place in a transaction that the caller
 * opens and commits.
 */
#include "eklo_book/editor/core/contents_headings.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/text/page_text_save.h"
#include "eklo_book/text/terminology.h"
#include "eklo_core/errors.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace eklo::book::editor::contents_headings {

namespace {

// Makes \s and \d match beyond ASCII, for example the no-break space that pasted titles often
// contain.
constexpr auto UNICODE = QRegularExpression::UseUnicodePropertiesOption;

struct Tables {
    QString books, contents, content_translations, pages, page_translations, ph;
};

// Table names cannot be bound as parameters and go into the SQL text itself, so the schema name is
// checked before it is used. On SQLite the schema is ignored.
Tables tables_of(const Connection &connection, const QString &schema) {
    const bool pg = connection.is_postgresql();
    if (pg && !schema.isEmpty()) check_schema_name(schema);
    const auto t = [&](const char *name) {
        return pg && !schema.isEmpty() ? qualified_table(schema, QString::fromLatin1(name)) : QString::fromLatin1(name);
    };
    return {t("books"),      t("book_contents"),     t("content_translations"),
            t("book_pages"), t("page_translations"), pg ? QStringLiteral("%s") : QStringLiteral("?")};
}

QString text_column(Connection &connection, const QString &schema) {
    QStringList columns;
    if (connection.is_postgresql()) {
        for (const Row &row : connection
                                  .execute(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE "
                                                          "table_schema = %s AND table_name = 'page_translations'"),
                                           {schema.isEmpty() ? QStringLiteral("public") : schema})
                                  .fetchall())
            columns << row[0].toString();
    } else {
        for (const Row &row : connection.execute(QStringLiteral("PRAGMA table_info(page_translations)")).fetchall())
            columns << row[1].toString();
    }
    // The order is the preference: a table with both columns uses "content".
    for (const char *name : {"content", "page_text"})
        if (columns.contains(QString::fromLatin1(name))) return QString::fromLatin1(name);
    throw core::DatabaseError(QStringLiteral("Cannot find content column in page_translations"));
}

// Finds the page's id or creates the page. PostgreSQL returns the new id from the INSERT itself,
// SQLite through the last row id.
QVariant page_row(Connection &connection, const Tables &t, qint64 book_id, int page) {
    if (const auto row = connection
                             .execute(QStringLiteral("SELECT page_id FROM %1 WHERE book_id = %2 AND page_number = %2")
                                          .arg(t.pages, t.ph),
                                      {book_id, page})
                             .fetchone())
        return (*row)[0];
    if (connection.is_postgresql())
        return connection
            .execute(
                QStringLiteral("INSERT INTO %1 (book_id, page_number) VALUES (%s, %s) RETURNING page_id").arg(t.pages),
                {book_id, page})
            .fetchone()
            .value()[0];
    return connection
        .execute(QStringLiteral("INSERT INTO %1 (book_id, page_number) VALUES (?, ?)").arg(t.pages), {book_id, page})
        .lastrowid();
}

// The statement must have one placeholder, for the book, and yield language and count. The row
// order is kept, and pick_default_language() depends on it.
LanguageCounts counts_of(Connection &connection, const QString &sql, qint64 book_id) {
    LanguageCounts out;
    for (const Row &row : connection.execute(sql, {book_id}).fetchall())
        out.emplace_back(row[0].toString(), row[1].toInt());
    return out;
}

} // namespace

// The steps build on each other. "## **Глава 1** ..... 12" loses its mark, then the asterisks,
// then the leader with its number, and is folded to "глава 1". The bullet has to go before the
// emphasis marks, as removing those would take a "*" bullet's sign and leave its blank. A leader
// needs at least two dots, so "Глава 1. 5" keeps its number.
QString normalize_heading_for_match(const QString &value) {
    static const QRegularExpression mark("^#{1,6}\\s+", UNICODE);
    static const QRegularExpression bullet("^\\s*[-*]\\s+", UNICODE);
    static const QRegularExpression emphasis("[*_`]");
    static const QRegularExpression leader("\\s*[.\\x{2024}\\x{2025}\\x{2026}\\x{00B7}\\x{2022}]{2,}\\s*\\d+\\s*$",
                                           UNICODE);
    static const QRegularExpression spaces("\\s+", UNICODE);
    QString key = value.trimmed();
    key.remove(mark);
    key.remove(bullet);
    key.remove(emphasis);
    key.remove(leader);
    key.replace(spaces, QStringLiteral(" "));
    return full_case_fold(key);
}

PlacedHeadings apply_headings_to_markup_text(const QString &text, const QList<Heading> &headings) {
    QStringList lines = text.split(u'\n');
    // Splitting an empty string yields one empty line; without the clearing, an empty text with no
    // usable heading would come back as a single newline.
    if (text.isEmpty()) lines.clear();
    PlacedHeadings out;
    // The index where the next heading belongs, equal to the number of headings placed so far.
    qsizetype at = 0;
    QSet<QString> handled;
    for (const Heading &h : headings) {
        const QString desired = QString(std::clamp(h.level, 1, 6), u'#') + u' ' + h.title;
        const QString key = normalize_heading_for_match(h.title);
        // A title that normalizes to nothing is skipped, as is a repeat of an earlier key. A
        // repeat would otherwise find the line just placed and restyle it, so the first entry's
        // level and spelling win.
        if (key.isEmpty() || handled.contains(key)) continue;
        handled.insert(key);
        qsizetype found = -1;
        // The whole text is searched, so a plain body line that consists of the title is taken as
        // the heading too. Only the first match is used.
        for (qsizetype i = 0; i < lines.size() && found < 0; ++i)
            if (normalize_heading_for_match(lines[i]) == key) found = i;
        if (found < 0) {
            lines.insert(at, desired);
            ++out.added;
        } else if (lines[found].trimmed() == desired && found == at) {
            ++out.unchanged;
        } else {
            // For the text "Intro", "Глава 1" and a level 1 heading "Глава 1", found is 1 and at
            // is 0: the line is taken out and "# Глава 1" goes in above "Intro", counted as
            // restyled.
            lines.removeAt(found);
            lines.insert(at, desired);
            ++out.restyled;
        }
        ++at;
    }
    // Sets new headings apart from the body by a blank line. When headings were only restyled or
    // left alone, the spacing stays as it was.
    if (out.added > 0 && at < lines.size() && !lines[at].trimmed().isEmpty()) lines.insert(at, QString());
    // The text ends in exactly one newline, whatever blanks it ended in before. A page can
    // therefore count as changed although all its headings were in place.
    QString joined = lines.join(u'\n');
    qsizetype end = joined.size();
    while (end > 0 && joined[end - 1].isSpace()) --end;
    joined.truncate(end);
    out.text = lines.isEmpty() ? QString() : joined + u'\n';
    return out;
}

// The advisory lock lasts until the transaction ends, so it protects the texts between reading and
// commit only if the caller has a transaction open.
Result insert_contents_headings(Connection &connection, const QString &schema, qint64 book_id,
                                const QString &contents_language, const QString &text_language) {
    const Tables t = tables_of(connection, schema);
    // Looked up before the lock and the first write, so a table without a text column fails with
    // nothing changed.
    const QString column = text_column(connection, schema);
    // Every page-text writer serialises with the problem-book rebuild on the book's key.
    if (connection.is_postgresql())
        connection.execute(QStringLiteral("SELECT pg_advisory_xact_lock(%s, %s)"),
                           {PAGE_WRITERS_LOCK_NAMESPACE, book_id});
    // The sort order becomes the order of the headings on a page: a level 1 entry stands above a
    // level 2 entry, and equal levels follow their ids.
    const QList<Row> entries =
        connection
            .execute(QStringLiteral("SELECT c.num_page, c.level, ct.name FROM %1 c JOIN %2 ct ON ct.content_id = "
                                    "c.content_id WHERE c.book_id = %3 AND ct.language = %3 AND ct.name IS NOT NULL "
                                    "AND ct.name <> '' AND c.num_page IS NOT NULL ORDER BY c.num_page, c.level, "
                                    "c.content_id")
                         .arg(t.contents, t.content_translations, t.ph),
                     {book_id, contents_language})
            .fetchall();
    static const QRegularExpression spaces("\\s+", UNICODE);
    QMap<int, QList<Heading>> by_page;
    for (const Row &entry : entries) {
        bool whole = false;
        // Reading the value as text accepts both numeric and text columns. "12" and "12.0" give
        // page 12, while "12.5" and "12a" are skipped.
        const double number = entry[0].toString().trimmed().toDouble(&whole);
        if (!whole || number != static_cast<double>(static_cast<int>(number))) continue;
        QString title = entry[2].toString();
        // Also turns line breaks into blanks; a title with a break in it would spread over two
        // lines of the page.
        title.replace(spaces, QStringLiteral(" "));
        title = title.trimmed();
        if (title.isEmpty()) continue;
        bool level_ok = false;
        int level = entry[1].toString().trimmed().toInt(&level_ok);
        // A missing, unreadable or zero level counts as 1. Others pass unchanged and are clamped
        // when the line is built, so 9 becomes six marks.
        if (!level_ok || level == 0) level = 1;
        by_page[static_cast<int>(number)].append({level, title});
    }
    Result result;
    result.language = contents_language + QStringLiteral(" -> ") + text_language;
    for (auto it = by_page.begin(); it != by_page.end(); ++it) {
        const QVariant page_id = page_row(connection, t, book_id, it.key());
        const std::optional<Row> stored =
            connection
                .execute(QStringLiteral("SELECT page_translation_id, %1 FROM %2 WHERE page_id = %3 AND language = %3")
                             .arg(column, t.page_translations, t.ph),
                         {page_id, text_language})
                .fetchone();
        // A missing row and an empty text look the same from here on; `stored` keeps them apart
        // for the choice between UPDATE and INSERT below.
        const QString old_text = stored ? (*stored)[1].toString() : QString();
        const PlacedHeadings placed = apply_headings_to_markup_text(old_text, it.value());
        result.headings_added += placed.added;
        result.headings_restyled += placed.restyled;
        result.headings_unchanged += placed.unchanged;
        // Skips the write, and the count of changed pages, when the merge made no difference.
        if (placed.text == old_text) continue;
        if (stored)
            connection.execute(QStringLiteral("UPDATE %1 SET %2 = %3 WHERE page_translation_id = %3")
                                   .arg(t.page_translations, column, t.ph),
                               {placed.text, (*stored)[0]});
        else
            connection.execute(QStringLiteral("INSERT INTO %1 (page_id, language, %2) VALUES (%3, %3, %3)")
                                   .arg(t.page_translations, column, t.ph),
                               {page_id, text_language, placed.text});
        ++result.pages_changed;
    }
    // Runs even when no page changed. clock_timestamp() gives the actual time, whereas now() would
    // stay at the start of the transaction.
    if (connection.is_postgresql())
        connection.execute(
            QStringLiteral("UPDATE %1 SET updated_at = clock_timestamp() WHERE book_id = %s").arg(t.books), {book_id});
    return result;
}

// Counts translations rather than entries: an entry named in two languages adds one to each, and
// an entry without a translation adds nothing.
LanguageCounts contents_language_counts(Connection &connection, const QString &schema, qint64 book_id) {
    const Tables t = tables_of(connection, schema);
    return counts_of(connection,
                     QStringLiteral("SELECT ct.language, COUNT(*) FROM %1 c JOIN %2 ct ON ct.content_id = c.content_id "
                                    "WHERE c.book_id = %3 AND ct.language IS NOT NULL GROUP BY ct.language ORDER BY "
                                    "COUNT(*) DESC, ct.language")
                         .arg(t.contents, t.content_translations, t.ph),
                     book_id);
}

// The content is not looked at, so a page whose stored text is empty still counts for its
// language.
LanguageCounts page_text_language_counts(Connection &connection, const QString &schema, qint64 book_id) {
    const Tables t = tables_of(connection, schema);
    return counts_of(connection,
                     QStringLiteral("SELECT pt.language, COUNT(*) FROM %1 p JOIN %2 pt ON pt.page_id = p.page_id WHERE "
                                    "p.book_id = %3 AND pt.language IS NOT NULL AND pt.language <> '' GROUP BY "
                                    "pt.language ORDER BY COUNT(*) DESC, pt.language")
                         .arg(t.pages, t.page_translations, t.ph),
                     book_id);
}

// Expects the counts with the largest first, as the two queries above deliver them. With en:5 and
// ru:3, " RU " gives "ru" and "de" gives "en".
QString pick_default_language(const LanguageCounts &counts, const QString &preferred) {
    const QString wanted = preferred.trimmed().toLower();
    for (const auto &[language, count] : counts)
        if (language.trimmed().toLower() == wanted && count > 0) return wanted;
    if (!counts.empty()) return counts.front().first;
    return wanted.isEmpty() ? QStringLiteral("ru") : wanted;
}

QString format_language_counts(const LanguageCounts &counts) {
    if (counts.empty()) return QStringLiteral("no existing records");
    // Sorts a copy, as the caller's list must keep its order by count. Pairs compare by language
    // first.
    LanguageCounts sorted = counts;
    std::sort(sorted.begin(), sorted.end());
    QStringList parts;
    for (const auto &[language, count] : sorted) parts << QStringLiteral("%1:%2").arg(language).arg(count);
    return parts.join(QStringLiteral(", "));
}

} // namespace eklo::book::editor::contents_headings
