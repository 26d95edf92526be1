/*
 * Brings a folder of DGR files into a book as diagram rows, links them to pages and writes
 * matching tokens into the page texts. The folder is scanned before the connection opens; page
 * reading, clearing of an earlier run, inserts, links and text writes then share one transaction
 * that commits at the end. Page texts are loaded once into a map by page number, edited there by
 * the heading and index passes, and written back whole for pages that gained a token. PageLinks
 * must be built after the clearing, because it takes its frames and counters from the link rows
 * that remain. A separate read-only path loads the same page texts without running the import.
 */
#include "eklo_book/editor/slots/mav_life_death_diagram_import.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/text/page_text_save.h"
#include "eklo_core/errors.h"

#include <QRegularExpression>

#include <map>
#include <set>

namespace eklo::book::editor::mav_life_death {

namespace {

// The tables and the page text column of one connection.
struct Tables {
    QString pages, texts, diagrams, links, content;
};

// On PostgreSQL the table names carry the schema, on SQLite they stay bare. The names go into the
// SQL by string formatting, since a placeholder can bind values but not identifiers.
Tables tables_of(const BooksConnection &books) {
    const bool pg = books.connection->is_postgresql();
    const QString schema = pg ? _viewer_pg_schema(books.config) : QString();
    const QString prefix = pg ? schema + u'.' : QString();
    return {prefix + QStringLiteral("book_pages"), prefix + QStringLiteral("page_translations"),
            prefix + QStringLiteral("book_diagrams"), prefix + QStringLiteral("page_diagram_links"),
            page_text_column(books.connection, schema)};
}

BooksConnection open_books(const std::function<BooksConnection()> &open) {
    return open ? open() : _viewer_open_books_connection();
}

// The working copy of one page. Later steps read and change text here rather than in the database,
// so a step that changes it must also see that it is written back.
struct PageRecord {
    qint64 page_id = 0;
    int number = 0;
    QString text;
};

// Loads the book's pages keyed by page number. The LEFT JOIN keeps pages that have no text in this
// language; they come back with an empty text and can still receive links.
std::map<int, PageRecord> read_pages(Connection &c, const Tables &t, qint64 book_id, const QString &language) {
    std::map<int, PageRecord> pages;
    for (const Row &row :
         c.execute(QStringLiteral("SELECT p.page_id, p.page_number, tr.%1 FROM %2 p LEFT JOIN %3 tr ON tr.page_id = "
                                  "p.page_id AND tr.language = ? WHERE p.book_id = ? ORDER BY p.page_number, p.page_id")
                       .arg(t.content, t.pages, t.texts),
                   {language, book_id})
             .fetchall()) {
        const int number = row[1].toInt();
        // When several rows share a page number, the first one wins, which is the one with the
        // lowest page_id because of the ORDER BY. The others are never read from or written to by
        // the import.
        if (pages.contains(number)) continue;
        pages[number] = PageRecord{row[0].toLongLong(), number, row[2].toString()};
    }
    return pages;
}

// Older bookshelves lack the unique key of (page_id, language), so no upsert: update, then insert
// when no row changed.
void write_page_text(Connection &c, const Tables &t, const PageRecord &page, const QString &language) {
    const StatementResult updated = c.run(
        QStringLiteral("UPDATE %1 SET %2 = ? WHERE page_id = ? AND language = ?").arg(t.texts, t.content),
        {page.text, page.page_id, language});
    if (updated.rows_affected == 0)
        c.run(QStringLiteral("INSERT INTO %1 (page_id, language, %2) VALUES (?, ?, ?)").arg(t.texts, t.content),
              {page.page_id, language, page.text});
}

// Returns the new row's id: SQLite reports it through lastrowid, PostgreSQL needs a RETURNING
// clause naming the key column. The result is 0 if PostgreSQL hands back no row.
qint64 insert_returning(Connection &c, const QString &sql, const QVariantList &values, const QString &key) {
    if (!c.is_postgresql()) return c.execute(sql, values).lastrowid().toLongLong();
    const std::optional<Row> row = c.execute(sql + QStringLiteral(" RETURNING ") + key, values).fetchone();
    return row ? (*row)[0].toLongLong() : 0;
}

// LIKE pattern for diagram names that begin with NAME_PREFIX. Both the search for earlier diagrams
// and the delete use it, which keeps the book's other diagrams out of reach.
QString prefix_pattern() { return QString::fromLatin1(NAME_PREFIX) + u'%'; }

// Deletes the book's prefixed diagrams that no link row points at and returns how many went. A
// diagram still held by a link survives, so links have to be removed or repointed before this is
// called.
int delete_unreferenced_diagrams(Connection &c, const Tables &t, qint64 book_id) {
    return int(c.run(QStringLiteral("DELETE FROM %1 WHERE book_id = ? AND dia_name LIKE ? AND NOT EXISTS (SELECT 1 "
                                    "FROM %2 l WHERE l.diagram_id = %1.diagram_id)")
                         .arg(t.diagrams, t.links),
                     {book_id, prefix_pattern()})
                   .rows_affected);
}

// A link row with all four coordinates set, that is, a frame already marked on the page. Such a
// row is kept and pointed at a new diagram instead of being replaced; used stops it from being
// handed out twice in a run.
struct CoordinateSlot {
    qint64 link_id = 0;
    qint64 page_id = 0;
    int position_on_page = 0;
    int token_index = 0;
    bool used = false;
};

// The links of the run: marked frames taken first, then new links after the page's last.
class PageLinks {
public:
    // Two reads prepare the state: the count and largest position over all links of each page,
    // then the links with complete coordinates in page order. Links without coordinates count in
    // the first read but never become frames.
    PageLinks(Connection &c, const Tables &t, qint64 book_id) : c_(c), t_(t) {
        for (const Row &row : c.execute(QStringLiteral("SELECT l.page_id, COUNT(*), COALESCE(MAX(l.position_on_page), "
                                                       "0) FROM %1 l JOIN %2 p ON p.page_id = l.page_id WHERE "
                                                       "p.book_id = ? GROUP BY l.page_id")
                                            .arg(t.links, t.pages),
                                        {book_id})
                                  .fetchall())
            counts_[row[0].toLongLong()] = {row[1].toInt(), row[2].toInt()};
        for (const Row &row : c.execute(QStringLiteral("SELECT l.link_id, l.page_id, l.position_on_page FROM %1 l JOIN "
                                                       "%2 p ON p.page_id = l.page_id WHERE p.book_id = ? AND l.x0 IS "
                                                       "NOT NULL AND l.y0 IS NOT NULL AND l.x1 IS NOT NULL AND l.y1 "
                                                       "IS NOT NULL ORDER BY l.page_id, COALESCE(l.position_on_page, "
                                                       "0), l.link_id")
                                            .arg(t.links, t.pages),
                                        {book_id})
                                  .fetchall()) {
            QList<CoordinateSlot> &frames = slots_[row[1].toLongLong()];
            // The token index is 1-based: the size is taken before the append, so the first frame
            // of a page gets 1.
            frames.append({row[0].toLongLong(), row[1].toLongLong(), row[2].toInt(), int(frames.size() + 1), false});
        }
    }

    // The link's token index on the page.
    int link(qint64 page_id, qint64 diagram_id, int n_var, ImportStats &stats) {
        // Frames go out in order, one per call. Example: a page has two frames, no other links and
        // a largest position of 5. The first two calls repoint the frames and return 1 and 2; the
        // third inserts a link at position 6 and returns 3.
        for (CoordinateSlot &slot : slots_[page_id]) {
            if (slot.used) continue;
            slot.used = true;
            c_.run(QStringLiteral("UPDATE %1 SET diagram_id = ?, n_var = ? WHERE link_id = ?").arg(t_.links),
                   {diagram_id, n_var, slot.link_id});
            ++stats.page_links_reused;
            return slot.token_index;
        }
        // Bound by reference, so the increments stay in the map for the next call. A page without
        // links starts from zeros, and its first new link gets position 1 and index 1.
        auto &[count, last_position] = counts_[page_id];
        ++count;
        ++last_position;
        c_.run(QStringLiteral("INSERT INTO %1 (page_id, diagram_id, position_on_page, n_var) VALUES (?, ?, ?, ?)")
                   .arg(t_.links),
               {page_id, diagram_id, last_position, n_var});
        ++stats.page_links_inserted;
        return count;
    }

private:
    // Both members are references: the connection and the table names must outlive this object.
    Connection &c_;
    const Tables &t_;
    std::map<qint64, std::pair<int, int>> counts_; // page id → (links, largest position)
    std::map<qint64, QList<CoordinateSlot>> slots_;
};

// Removes what an earlier run left: its links without coordinates, then its diagrams that have
// lost their last link, then its tokens in the page texts. Links with coordinates stay because
// they are marked frames, and the old diagrams they hold stay with them until the frames are
// repointed.
void clear_earlier_run(Connection &c, const Tables &t, qint64 book_id, const QString &language,
                       std::map<int, PageRecord> &pages, ImportStats &stats) {
    const QList<Row> old = c.execute(QStringLiteral("SELECT diagram_id FROM %1 WHERE book_id = ? AND dia_name LIKE ? "
                                                    "ORDER BY diagram_id")
                                         .arg(t.diagrams),
                                     {book_id, prefix_pattern()})
                               .fetchall();
    for (const Row &row : old)
        stats.deleted_old_links += int(
            c.run(QStringLiteral("DELETE FROM %1 WHERE diagram_id = ? AND (x0 IS NULL OR y0 IS "
                                 "NULL OR x1 IS NULL OR y1 IS NULL)")
                      .arg(t.links),
                  {row[0]})
                .rows_affected);
    if (!old.isEmpty()) stats.deleted_old_diagrams += delete_unreferenced_diagrams(c, t, book_id);
    for (auto &[number, page] : pages) {
        const QString cleared = without_generated_tokens(page.text);
        if (cleared == page.text) continue;
        // The map is updated as well as the database, so the heading and index passes work on the
        // cleared text. The write happens here because a page that gets no new token is not
        // written again later.
        page.text = cleared;
        write_page_text(c, t, page, language);
        ++stats.page_texts_updated;
    }
}

// Cuts whitespace at the end only, unlike QString::trimmed, so a line's indentation survives. A
// blank line becomes empty.
QString trimmed_end(const QString &text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) --end;
    return text.left(end);
}

} // namespace

QString ImportStats::summary() const {
    QStringList lines{QStringLiteral("Mav L&D diagram import completed."),
                      QString(),
                      QStringLiteral("Inserted diagrams: %1").arg(diagrams_inserted),
                      QStringLiteral("Inserted page links: %1").arg(page_links_inserted),
                      QStringLiteral("Reused coordinate links: %1").arg(page_links_reused),
                      QStringLiteral("Updated page texts: %1").arg(page_texts_updated),
                      QStringLiteral("Inserted H3 tokens: %1").arg(h3_tokens_inserted),
                      QStringLiteral("Inserted index tokens: %1").arg(index_tokens_inserted),
                      QStringLiteral("Extra diagrams without H3: %1").arg(extra_diagrams_without_h3),
                      QStringLiteral("Deleted old generated diagrams: %1").arg(deleted_old_diagrams),
                      QStringLiteral("Deleted old generated links: %1").arg(deleted_old_links)};
    // The warnings block appears only when there is something to warn about; the counters are
    // listed even when zero.
    if (!warnings.isEmpty()) {
        lines << QString() << QStringLiteral("Warnings:");
        for (const QString &w : warnings) lines << QStringLiteral("! ") + w;
    }
    return lines.join(u'\n');
}

QString default_dgr_folder() {
    return BookEditorSettings().get(QStringLiteral("mav_life_death_dgr_folder")).toString();
}

QList<PageText> load_book_pages(qint64 book_id, const QString &language,
                                const std::function<BooksConnection()> &open_connection) {
    return on_books_connection([&] { return open_books(open_connection); },
                               [&](BooksConnection &books) {
                                   QList<PageText> pages;
                                   for (const auto &[number, page] :
                                        read_pages(*books.connection, tables_of(books), book_id, language))
                                       pages.append({number, page.text});
                                   // Only reads took place, so the transaction they may have
                                   // opened is ended without a commit.
                                   books.connection->rollback();
                                   return pages;
                               });
}

ImportStats run_mav_life_death_import(const ImportRequest &request) {
    const QString folder = request.dgr_folder.isEmpty() ? default_dgr_folder() : request.dgr_folder;
    // Done before the connection is opened, so no database lock is held while the folder is
    // scanned.
    const FolderScan folder_scan = scan_dgr_folder(folder);
    ImportStats stats;
    stats.warnings = folder_scan.warnings;
    return on_books_connection(
        [&] { return open_books(request.open_connection); },
        [&](BooksConnection &books) {
            Connection &c = *books.connection;
            const Tables t = tables_of(books);
            // The write lock has to come before the pages are read. Texts are read, edited in
            // memory and written back whole, so a change made by another writer in between would
            // be lost.
            Transaction tx(c, TransactionLock::Immediate);
            // PostgreSQL gets an advisory lock per book, which lasts until the transaction ends
            // and holds back only writers that take the same lock. The two-key form takes 32-bit
            // integers, hence the cast.
            if (c.is_postgresql())
                c.execute(QStringLiteral("SELECT pg_advisory_xact_lock(?, ?)"),
                          {PAGE_WRITERS_LOCK_NAMESPACE, int(request.book_id)});
            std::map<int, PageRecord> pages = read_pages(c, t, request.book_id, request.language);
            QList<PageText> texts;
            for (const auto &[number, page] : pages) texts.append({number, page.text});
            const FormScan form_scan = scan_forms_from_pages(texts, request.regular_start_page);
            stats.warnings << form_scan.warnings;
            if (request.replace_existing) clear_earlier_run(c, t, request.book_id, request.language, pages, stats);

            // Built after the clearing, so deleted links neither count towards token indexes nor
            // push new positions up.
            PageLinks links(c, t, request.book_id);
            std::set<int> marked;
            std::map<FormKey, qint64> conditions; // forms whose condition row was made, for the index pages
            for (const auto &[key, form] : form_scan.forms) {
                const auto group = folder_scan.groups.find(key);
                if (group == folder_scan.groups.end()) continue;
                QList<std::pair<int, QString>> diagrams; // (number, file): the condition is 0
                // The condition goes first as number 0 and the answers follow, so the condition
                // takes the page's next free frame before them.
                if (const auto condition = group->second.condition()) diagrams.append({0, *condition});
                for (const auto &[answer, path] : group->second.answers) diagrams.append({answer, path});
                for (const auto &[number, path] : diagrams) {
                    const QString name = diagram_name(key.first, key.second, number, path);
                    const qint64 diagram_id = insert_returning(
                        c,
                        QStringLiteral(
                            "INSERT INTO %1 (book_id, dia_name, sgf, board_part, symmetry, w, h) VALUES (?, ?, "
                            "?, 'corner', 0, 10, 10)")
                            .arg(t.diagrams),
                        {request.book_id, name, dgr_to_single_sgf(path)}, QStringLiteral("diagram_id"));
                    ++stats.diagrams_inserted;
                    // Recorded before the page lookup below, so a condition whose own page is
                    // absent can still be linked from an index page.
                    if (number == 0) conditions[key] = diagram_id;
                    // The diagram number doubles as the index into the form's headings. With three
                    // headings, numbers 0 to 2 each have one; answer 3 has none, is linked on the
                    // form's own page and gets no token.
                    const std::optional<HeadingRef> heading = number < form.h3.size() ? std::optional(form.h3[number])
                                                                                      : std::nullopt;
                    const int target = heading ? heading->page : form.page;
                    const auto page = pages.find(target);
                    if (page == pages.end()) {
                        stats.warnings << QStringLiteral("No DB page %1 for %2").arg(target).arg(name);
                        // The diagram row already exists at this point. If nothing links it later,
                        // the delete before the commit removes it.
                        continue;
                    }
                    const int token_index = links.link(page->second.page_id, diagram_id, number == 0 ? 0 : 1, stats);
                    if (!heading) {
                        ++stats.extra_diagrams_without_h3;
                        continue;
                    }
                    QStringList lines = page_lines(page->second.text);
                    // line_index is 1-based. The token is added at the end of the line, so the
                    // number of lines does not change and the indexes of later headings on the
                    // page stay valid.
                    QString &line = lines[heading->line_index - 1];
                    // A heading line that already carries a token keeps it; the diagram and its
                    // link have been written all the same.
                    if (has_diagram_token(line)) continue;
                    line = trimmed_end(line) + QStringLiteral(" @DIAGRAM%1:%2@").arg(token_index).arg(name);
                    page->second.text = lines.join(u'\n');
                    marked.insert(target);
                    ++stats.h3_tokens_inserted;
                }
            }

            // The index pages: each printed page number links the next form that begins on that page.
            auto next = conditions.begin();
            for (auto page = pages.lower_bound(request.index_start_page);
                 page != pages.end() && page->first <= request.index_end_page; ++page) {
                // A copy that stays unchanged while the page is processed, because the end offsets
                // refer to it. The new text grows separately in rebuilt.
                const QString text = page->second.text;
                QString rebuilt;
                qsizetype copied = 0;
                for (const PrintedNumber &number : printed_page_numbers(text)) {
                    while (next != conditions.end() && form_scan.forms.at(next->first).page < number.value) ++next;
                    if (next == conditions.end() || form_scan.forms.at(next->first).page != number.value) continue;
                    const int token_index = links.link(page->second.page_id, next->second, 0, stats);
                    static const QRegularExpression token(QStringLiteral("@DIAGRAM\\d+(?::[^@]*)?@"));
                    // A token within the 80 characters after the number means none is added. The
                    // link is made and the condition used up either way, which keeps later numbers
                    // in step.
                    if (!token.match(text.mid(number.end, 80)).hasMatch()) {
                        rebuilt += text.mid(copied, number.end - copied) +
                                   index_token(token_index, next->first.first, next->first.second);
                        copied = number.end;
                        ++stats.index_tokens_inserted;
                        marked.insert(page->first);
                    }
                    ++next;
                }
                // Appends what follows the last inserted token. If none was inserted, copied is
                // still 0 and the text comes out unchanged.
                page->second.text = rebuilt + text.mid(copied);
            }

            // The set holds each page once, so a page with several new tokens is written a single
            // time.
            for (const int number : marked) {
                write_page_text(c, t, pages.at(number), request.language);
                ++stats.page_texts_updated;
            }
            // Runs even when replace_existing is off. By now the frames are repointed, so old
            // diagrams that only they held can go, along with rows of this run that ended up
            // without a link.
            stats.deleted_old_diagrams += delete_unreferenced_diagrams(c, t, request.book_id);
            tx.commit();
            return stats;
        });
}

} // namespace eklo::book::editor::mav_life_death
