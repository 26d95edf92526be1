/*
 * Turns marked-up text into page entries and stores them in the books database.
 * split_page_blocks() cuts the text at its page markers, and contents_entries() collects the
 * headings of those pages as a table of contents. write_book_pages() then writes both in one
 * transaction, choosing between the older and the current table layout by the tables it finds.
 * normalise_page_text() is a separate step that rewrites the text of one page; none of the other
 * functions here call it.
 */
#include "eklo_book/generator/book_pages_update.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/generator/pipeline/text_processing.h"
#include "eklo_book/text/terminology.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace eklo::book::generator {

namespace {

const QRegularExpression &marker() {
    static const QRegularExpression re(QStringLiteral("@\\s*(\\d{1,4})"));
    return re;
}

// One to six hash signs need white space after them, so a tag such as "#5" is not taken for a
// heading. The lazy group leaves trailing blanks out of the title.
const QRegularExpression &heading() {
    static const QRegularExpression re(QStringLiteral("^\\s*(#{1,6})\\s+(.+?)\\s*$"));
    return re;
}

// Two headings are the same entry when page, level, case-folded title and language agree. Title
// and language go into one arg() call, so a title that itself contains "%4" is not filled in by
// mistake.
QString contents_key(const ContentsEntry &e) {
    return QStringLiteral("%1|%2|%3|%4").arg(e.page).arg(e.level).arg(full_case_fold(e.title), e.language);
}

// Gives the table name to put into a statement: qualified with the schema on PostgreSQL, bare on
// SQLite, where the schema is ignored.
struct Tables {
    bool pg = false;
    QString schema;
    QString operator()(const char *name) const {
        return pg ? qualified_table(schema, QString::fromLatin1(name)) : QString::fromLatin1(name);
    }
};

bool sqlite_table(Connection &c, const char *name) {
    // Exactly this name: the older layout's "Book_Pages" is another table.
    return !c.execute(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
                      {QString::fromLatin1(name)})
                .fetchall()
                .isEmpty();
}

// Returns the key of the new row: PostgreSQL hands it back through RETURNING, SQLite through the
// last insert id. The column name is pasted into the SQL text, so pass a fixed literal as the
// callers here do.
qint64 insert_key(Connection &c, bool pg, const QString &sql, const QVariantList &values, const char *key) {
    if (pg)
        return c.execute(sql + QStringLiteral(" RETURNING ") + QLatin1String(key), values)
            .fetchone()
            ->values()
            .value(0)
            .toLongLong();
    return c.run(sql, values).last_insert_id.toLongLong();
}

} // namespace

// Each block runs from the end of its marker to the start of the next one, so "@3 a @5 b" gives
// page 3 with "a" and page 5 with "b". Text before the first marker belongs to no page and is
// dropped.
QList<PageEntry> split_page_blocks(const QString &markup) {
    QList<PageEntry> pages;
    QList<QRegularExpressionMatch> markers;
    for (auto it = marker().globalMatch(markup); it.hasNext();) markers << it.next();
    if (markers.isEmpty())
        throw PagesMarkupError(QStringLiteral("Parse error"),
                               QString::fromUtf8("Не найдены маркеры страниц вида @NN."));
    for (qsizetype i = 0; i < markers.size(); ++i) {
        const qsizetype start = markers[i].capturedEnd(0);
        const qsizetype end = i + 1 < markers.size() ? markers[i + 1].capturedStart(0) : markup.size();
        const int page = markers[i].captured(1).toInt();
        // Only a falling number is rejected: 5 after 7 throws, while a repeated number passes and
        // makes a second entry for the same page.
        if (!pages.isEmpty() && page < pages.last().page)
            throw PagesMarkupError(QStringLiteral("Page order error"),
                                   QString::fromUtf8("Номера страниц должны возрастать.\n\nОшибка в блоке #%1: @ %2 "
                                                     "идет после @ %3.")
                                       .arg(i + 1)
                                       .arg(page)
                                       .arg(pages.last().page));
        pages << PageEntry{page, markup.mid(start, end - start).trimmed()};
    }
    return pages;
}

QString normalise_page_text(const QString &text) {
    if (text.isEmpty()) return text;
    static const TesujiTextProcessor shorthand;
    static const QRegularExpression tag(QStringLiteral("#\\{([^}]+)\\}|#([^\\s#]+)"));
    const QString expanded = shorthand.normalize_abbreviations(text);
    QString out;
    qsizetype last = 0;
    int number = 0;
    for (auto it = tag.globalMatch(expanded); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // A group that took no part in the match is null, which tells the braced form from the
        // bare one.
        QString label = m.captured(1).isNull() ? m.captured(2) : m.captured(1);
        // Both characters delimit the marker written below, so they must not remain in the label.
        // If the shorthand step leaves it unchanged, "#{5: ko}" as the first tag becomes
        // "@DIAGRAM1:5  ko@". Numbering starts at 1 again for each call.
        label.remove(QLatin1Char('@'));
        label.replace(QLatin1Char(':'), QLatin1Char(' '));
        out += expanded.mid(last, m.capturedStart(0) - last);
        out += QStringLiteral("@DIAGRAM%1:%2@").arg(++number).arg(label.trimmed());
        last = m.capturedEnd(0);
    }
    return out + expanded.mid(last);
}

// A line such as "##  Ko   fights" becomes level 2 with the title "Ko fights". Repeats on the same
// page are dropped and the first spelling is kept; the same title on another page or level is a
// separate entry.
QList<ContentsEntry> contents_entries(const QList<PageEntry> &pages, const QString &language) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QList<ContentsEntry> entries;
    QSet<QString> seen;
    for (const PageEntry &page : pages) {
        for (const QString &line : page.text.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = heading().match(line);
            if (!m.hasMatch()) continue;
            ContentsEntry entry{page.page, int(m.captured(1).size()),
                                m.captured(2).replace(blanks, QStringLiteral(" ")).trimmed(), language};
            // A hash sign followed only by blanks can still match, with a blank as the title,
            // which is empty after trimming.
            if (entry.title.isEmpty()) continue;
            if (seen.contains(contents_key(entry))) continue;
            seen.insert(contents_key(entry));
            entries << entry;
        }
    }
    return entries;
}

PagesWriteCounts write_book_pages(const ConnectionPtr &connection, const QString &schema, qint64 book_id,
                                  const QList<PageEntry> &pages, const QString &language,
                                  const QList<ContentsEntry> &entries, bool replace_contents) {
    Connection &c = *connection;
    const Tables t{c.is_postgresql(), schema};
    // SQLite counts as the current layout only when both tables exist; otherwise the pages go to
    // Book_Pages, which takes no language. PostgreSQL is taken to have the current layout without
    // a check.
    const bool current = t.pg || (sqlite_table(c, "book_pages") && sqlite_table(c, "page_translations"));
    const bool has_contents = t.pg || (sqlite_table(c, "book_contents") && sqlite_table(c, "content_translations"));
    PagesWriteCounts counts;
    // BEGIN IMMEDIATE on SQLite: the reads that decide between update and insert see the state the
    // writes change.
    Transaction transaction(connection, TransactionLock::Immediate);
    for (const PageEntry &entry : pages) {
        if (!current) {
            const auto row = c.execute(
                                  QStringLiteral("SELECT Page_ID FROM Book_Pages WHERE Book_ID = ? AND N_Page = ?"),
                                  {book_id, entry.page})
                                 .fetchall();
            if (!row.isEmpty()) {
                c.run(QStringLiteral("UPDATE Book_Pages SET Text = ? WHERE Page_ID = ?"), {entry.text, row[0][0]});
                ++counts.updated;
            } else {
                c.run(QStringLiteral("INSERT INTO Book_Pages (Book_ID, N_Page, Num_Dias, Text) VALUES (?, ?, 0, ?)"),
                      {book_id, entry.page, entry.text});
                ++counts.inserted;
            }
            continue;
        }
        const auto page = c.execute(QStringLiteral("SELECT page_id FROM %1 WHERE book_id = ? AND page_number = ?")
                                        .arg(t("book_pages")),
                                    {book_id, entry.page})
                              .fetchall();
        const qint64 page_id = !page.isEmpty()
                                   ? page[0][0].toLongLong()
                                   : insert_key(c, t.pg,
                                                QStringLiteral("INSERT INTO %1 (book_id, page_number) VALUES (?, ?)")
                                                    .arg(t("book_pages")),
                                                {book_id, entry.page}, "page_id");
        // The update is tried first, and its row count tells whether the page already has a text
        // in this language. Texts of the page in other languages are not touched.
        const StatementResult updated = c.run(
            QStringLiteral("UPDATE %1 SET content = ? WHERE page_id = ? AND language = ?").arg(t("page_translations")),
            {entry.text, page_id, language});
        if (updated.rows_affected > 0) {
            ++counts.updated;
        } else {
            c.run(QStringLiteral("INSERT INTO %1 (page_id, language, content) VALUES (?, ?, ?)")
                      .arg(t("page_translations")),
                  {page_id, language, entry.text});
            ++counts.inserted;
        }
    }
    // Without entries the stored contents stay as they are, even when replace_contents is set.
    if (!entries.isEmpty() && has_contents) {
        if (replace_contents) {
            // The translations go first because they are found through the book's rows in
            // book_contents, which the second statement deletes. Together the two remove the
            // contents of the book in every language.
            c.run(QStringLiteral("DELETE FROM %1 WHERE content_id IN (SELECT content_id FROM %2 WHERE book_id = ?)")
                      .arg(t("content_translations"), t("book_contents")),
                  {book_id});
            c.run(QStringLiteral("DELETE FROM %1 WHERE book_id = ?").arg(t("book_contents")), {book_id});
        }
        for (const ContentsEntry &entry : entries) {
            if (!replace_contents) {
                // SQLite's lower() folds ASCII only: the titles are compared folded here.
                const auto names = c.execute(
                                        QStringLiteral("SELECT ct.name FROM %1 bc JOIN %2 ct ON ct.content_id = "
                                                       "bc.content_id WHERE bc.book_id = ? AND bc.num_page = ? AND "
                                                       "ct.language = ?")
                                            .arg(t("book_contents"), t("content_translations")),
                                        {book_id, entry.page, entry.language})
                                       .fetchall();
                const QString folded = full_case_fold(entry.title);
                bool present = false;
                // The level is not compared, so "KO" is skipped when "Ko" is already stored for
                // that page and language at another level. Entries added earlier in this loop
                // count as stored too.
                for (const Row &name : names) present = present || full_case_fold(name[0].toString()) == folded;
                if (present) continue;
            }
            const qint64 content_id = insert_key(
                c, t.pg,
                QStringLiteral("INSERT INTO %1 (book_id, num_page, level) VALUES (?, ?, ?)").arg(t("book_contents")),
                {book_id, entry.page, entry.level}, "content_id");
            c.run(
                QStringLiteral("INSERT INTO %1 (content_id, language, name) VALUES (?, ?, ?) ON CONFLICT (content_id, "
                               "language) DO UPDATE SET name = excluded.name")
                    .arg(t("content_translations")),
                {content_id, entry.language, entry.title});
            ++counts.contents_created;
        }
    }
    // Reached only when every write succeeded; an exception thrown above skips the commit.
    transaction.commit();
    return counts;
}

} // namespace eklo::book::generator
