/*
 * Reads a book's contents entries and chosen page texts, and writes regenerated page texts back
 * under a check that nothing has moved in between. snapshot and apply share read_snapshot, so the
 * state shown in the preview and the state found under the locks are built by the same queries and
 * can be compared as a whole. write_contents_backup stands apart: apply does not call it, so the
 * caller has to save the backup before applying.
 */
#include "eklo_book/editor/translator/book_toc_sync_repository.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"
#include "eklo_core/ordered_json.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace eklo::book::translator {

using wud_text::ContentsChange;
using wud_text::ContentsEntry;
using wud_text::ContentsPage;
using wud_text::ContentsSnapshot;

namespace {

// The snapshot as stored, without the checks (the write compares it with the preview's).
ContentsSnapshot read_snapshot(const BooksScope &scope, const QString &content_column, qint64 book_id,
                               const QString &language, const QList<int> &page_numbers) {
    const QString p = scope.prefix;
    ContentsSnapshot snapshot;
    // The left join keeps entries that have no name in this language; they come back with an empty
    // name. The id at the end of the sort settles ties, because two snapshots are compared as
    // lists and a changing order would look like a changed book.
    Cursor entries = scope.connection->execute(
        QStringLiteral("SELECT c.content_id, c.num_page, c.level, t.name FROM %1book_contents c "
                       "LEFT JOIN %1content_translations t ON t.content_id = c.content_id AND t.language = ? "
                       "WHERE c.book_id = ? ORDER BY c.num_page, c.level, c.content_id")
            .arg(p),
        {language, book_id});
    for (const Row &row : entries.fetchall()) {
        ContentsEntry entry;
        entry.id = row[0].toLongLong();
        // A missing page number becomes 0, which snapshot() rejects as below 1. A missing level
        // stays unset instead of turning into a number.
        entry.page = row[1].isNull() ? 0 : row[1].toInt();
        if (!row[2].isNull()) entry.level = row[2].toInt();
        entry.name = row[3].isNull() ? QString() : row[3].toString();
        snapshot.contents << entry;
    }
    // Without page numbers the second query would end in an empty IN list, so the contents alone
    // are returned.
    if (page_numbers.isEmpty()) return snapshot;
    // The values follow the order of the question marks in the query: the language of the join,
    // the book, then the page numbers.
    QVariantList params{language, book_id};
    QStringList markers;
    for (int number : page_numbers) {
        params << number;
        markers << QStringLiteral("?");
    }
    Cursor pages = scope.connection->execute(
        QStringLiteral("SELECT bp.page_id, bp.page_number, pt.%2 FROM %1book_pages bp "
                       "LEFT JOIN %1page_translations pt ON pt.page_id = bp.page_id AND pt.language = ? "
                       "WHERE bp.book_id = ? AND bp.page_number IN (%3) ORDER BY bp.page_number, bp.page_id")
            .arg(p, check_column_name(content_column), markers.join(QStringLiteral(", "))),
        params);
    // A page without a translation row and a page with an empty text look the same here. apply
    // tells them apart by the number of rows its update touches.
    for (const Row &row : pages.fetchall())
        snapshot.pages << ContentsPage{row[0].toLongLong(), row[1].toInt(),
                                       row[2].isNull() ? QString() : row[2].toString()};
    return snapshot;
}

// Doubles have to go because snapshot() compares this count with the rows read: for 13, 12, 13 the
// query returns two pages, not three.
QList<int> distinct_ascending(QList<int> numbers) {
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

core::OrderedJson entry_json(const ContentsEntry &entry) {
    return core::OrderedJson::make_object({{"id", entry.id},
                                           {"page", entry.page},
                                           {"level", entry.level ? QJsonValue(*entry.level) : QJsonValue()},
                                           {"name", entry.name}});
}

} // namespace

ContentsSnapshot BookTocSyncRepository::snapshot(const QString &language, const QList<int> &page_numbers) {
    const QList<int> numbers = distinct_ascending(page_numbers);
    ContentsSnapshot read = connection(
        [&](BooksScope &scope) { return read_snapshot(scope, content_column(), book_id(), language, numbers); });
    if (numbers.isEmpty()) throw core::ValueError(QStringLiteral("Select printed contents pages first."));
    // Also fails when one page number is stored twice for the book, as the query then returns more
    // rows than numbers.
    if (read.pages.size() != numbers.size())
        throw core::ValueError(QStringLiteral("Some selected contents pages are missing from Book_Pages."));
    for (const ContentsEntry &entry : read.contents)
        if (entry.page < 1)
            throw core::ValueError(
                QStringLiteral("Assign a start page to every TOC entry before generating contents."));
    return read;
}

void BookTocSyncRepository::apply(const QString &language, const ContentsSnapshot &snapshot,
                                  const QList<ContentsChange> &changes) {
    // Regenerates the changes from the caller's snapshot before the database is touched, so a list
    // that does not belong to this snapshot is refused.
    if (wud_text::contents_updates(snapshot.contents, snapshot.pages) != changes)
        throw core::ValueError(QStringLiteral("Preview changed. Generate a fresh preview."));
    QList<int> numbers;
    for (const ContentsPage &page : snapshot.pages) numbers << page.page;
    numbers = distinct_ascending(numbers);
    connection([&](BooksScope &scope) {
        // The immediate transaction takes SQLite's write lock at the start, so no other writer can
        // come between the read below and the updates. PostgreSQL gets the same protection from
        // the table locks.
        Transaction transaction(*scope.connection,
                                scope.postgresql ? TransactionLock::Deferred : TransactionLock::Immediate);
        // Must come before the fresh read. This lock mode holds back other writers of the four
        // tables until the transaction ends, while plain reads go on.
        if (scope.postgresql)
            scope.connection->execute(QStringLiteral("LOCK TABLE %1book_pages, %1page_translations, %1book_contents, "
                                                     "%1content_translations IN SHARE ROW EXCLUSIVE MODE")
                                          .arg(scope.prefix));
        // The comparison covers every contents entry of the book, not just the pages being
        // written, so an entry renamed elsewhere in the contents also stops the update.
        if (read_snapshot(scope, content_column(), book_id(), language, numbers) != snapshot)
            throw core::ValueError(
                QStringLiteral("TOC or page text changed since preview. Reopen the task; nothing was saved."));
        for (const ContentsChange &change : changes) {
            const StatementResult result = scope.connection->run(
                QStringLiteral("UPDATE %1page_translations SET %2 = ? WHERE page_id = ? AND language = ?")
                    .arg(scope.prefix, check_column_name(content_column())),
                {change.after, change.id, language});
            // Zero rows means the page has no translation in this language, two that it is
            // doubled. Throwing here skips the commit, so updates already run in this loop are not
            // kept either.
            if (result.rows_affected != 1)
                throw core::ValueError(QStringLiteral("Page translation changed; nothing was saved."));
        }
        transaction.commit();
    });
}

QString write_contents_backup(const QString &folder, qint64 book_id, const QString &language, const QString &database,
                              const ContentsSnapshot &snapshot, const QList<ContentsChange> &changes) {
    if (!QDir().mkpath(folder)) throw core::OSError(QStringLiteral("Cannot create the backup folder %1").arg(folder));
    QList<core::OrderedJson> contents, pages, changed;
    for (const ContentsEntry &entry : snapshot.contents) contents << entry_json(entry);
    for (const ContentsPage &page : snapshot.pages)
        pages << core::OrderedJson::make_object({{"id", page.id}, {"page", page.page}, {"text", page.text}});
    for (const ContentsChange &change : changes)
        changed << core::OrderedJson::make_object(
            {{"id", change.id}, {"page", change.page}, {"before", change.before}, {"after", change.after}});
    const core::OrderedJson document = core::OrderedJson::make_object(
        {{"book_id", book_id},
         {"language", language},
         {"database", database},
         {"snapshot", core::OrderedJson::make_object({{"contents", core::OrderedJson::make_array(contents)},
                                                      {"pages", core::OrderedJson::make_array(pages)}})},
         {"changes", core::OrderedJson::make_array(changed)}});
    const QString name =
        QStringLiteral("book%1_contents_backup_%2.json").arg(book_id).arg(QUuid::createUuid().toString(QUuid::Id128));
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    // NewOnly makes opening fail when the file exists, so the rule against replacing a backup does
    // not rest on the random name alone.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw core::OSError(QStringLiteral("Cannot write the backup %1: %2").arg(path, file.errorString()));
    const QByteArray data = document.to_text(2) + '\n';
    // QFile buffers its writes, so a full disk may show up only at the flush. Checking both means
    // a path is returned only after the data have been handed to the system.
    if (file.write(data) != data.size() || !file.flush())
        throw core::OSError(QStringLiteral("Cannot write the backup %1: %2").arg(path, file.errorString()));
    file.close();
    return path;
}

} // namespace eklo::book::translator
