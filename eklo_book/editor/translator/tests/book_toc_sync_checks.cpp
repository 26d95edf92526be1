/*
 * Drives BookTocSyncRepository through one cycle that succeeds and a series that must be refused,
 * against whatever database the caller supplies. A small book is written with plain SQL, then
 * snapshot() reads its contents entries and page texts, contents_updates() turns those into page
 * edits, and apply() writes them. The helpers read and alter rows over connections of their own,
 * so an outside edit is committed before the repository looks. Each scenario uses its own book
 * number in the same database, which keeps the ids and leftovers of one from reaching the next.
 */
#include "eklo_book/editor/translator/tests/book_toc_sync_checks.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/editor/translator/book_toc_sync_repository.h"
#include "eklo_core/errors.h"

#include <gtest/gtest.h>

namespace eklo::book::testing {

using namespace eklo::book::translator;
using namespace eklo::book::wud_text;

namespace {

// Only core::Error is turned into text; any other exception passes through and fails the test. A
// call that returns normally gives a placeholder, so a refusal that never came shows up as a
// mismatched message.
QString message_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const core::Error &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

struct TocShelf {
    std::function<ConnectionPtr()> connect;
    QString schema;

    // The prefix ends in a dot or is empty, so one template serves both databases: `%1books`
    // becomes `s.books` with schema `s` and plain `books` without one.
    QString p() const { return schema.isEmpty() ? QString() : schema + QLatin1Char('.'); }
    // Opens, commits and closes within the call, so the change is visible to the repository's
    // connection and no open transaction is left holding locks.
    void run(const QString &sql, const QVariantList &params = {}) const {
        ConnectionPtr c = connect();
        c->execute(sql.arg(p()), params);
        c->commit();
        c->close();
    }
    QString page_text(qint64 page_id, const QString &language = "ru") const {
        ConnectionPtr c = connect();
        Cursor cursor = c->execute(
            QStringLiteral("SELECT content FROM %1page_translations WHERE page_id = ? AND language = ?").arg(p()),
            {page_id, language});
        const auto row = cursor.fetchone();
        c->close();
        return row ? (*row)[0].toString() : QStringLiteral("<none>");
    }
    // Book `id` with contents pages 2 and 3 (lists from pages 5 and 40), a body page 5 and entries
    // on 5, 39 and 40; page ids are id*100 + page number, entry ids id*100 + 50 + n.
    void fill(qint64 id) const {
        ConnectionPtr c = connect();
        BookshelfSchemaOptions options;
        options.schema = schema;
        // Runs again for each book filled into the same database, so the creation has to tolerate
        // tables that already exist.
        create_bookshelf_schema(c, options);
        c->execute(
            QStringLiteral("INSERT INTO %1books (book_id, book_name, pdf_path) VALUES (?, 'T', 't.pdf')").arg(p()),
            {id});
        const auto page = [&](int number, const QString &ru) {
            c->execute(
                QStringLiteral("INSERT INTO %1book_pages (page_id, book_id, page_number) VALUES (?, ?, ?)").arg(p()),
                {id * 100 + number, id, number});
            c->execute(
                QStringLiteral("INSERT INTO %1page_translations (page_id, language, content) VALUES (?, 'ru', ?)")
                    .arg(p()),
                {id * 100 + number, ru});
        };
        // The heading, the blank line and the closing sentence are not list items and have to
        // survive an update. The pg20 item has no entry behind it, so it has to go.
        page(2, QStringLiteral("Оглавление\n\n- Начало pg5\n- Старое pg20\nКонец.\n"));
        page(3, QStringLiteral("- Вторая часть pg40\n"));
        page(5, QStringLiteral("Текст страницы"));
        const auto entry = [&](int n, int num_page, int level, const QString &name) {
            c->execute(
                QStringLiteral("INSERT INTO %1book_contents (content_id, book_id, num_page, level) VALUES (?, ?, ?, ?)")
                    .arg(p()),
                {id * 100 + 50 + n, id, num_page, level});
            c->execute(
                QStringLiteral("INSERT INTO %1content_translations (content_id, language, name) VALUES (?, 'ru', ?)")
                    .arg(p()),
                {id * 100 + 50 + n, name});
        };
        entry(1, 5, 1, QStringLiteral("Начало"));
        // Lies between the two lists' first pages, 5 and 40, so it belongs to page 2's list, where
        // it is missing at first.
        entry(2, 39, 2, QStringLiteral("Перед"));
        entry(3, 40, 1, QStringLiteral("Вторая часть"));
        c->commit();
        c->close();
    }
};

} // namespace

// The repository is given only a book number, so the caller must have activated a profile for the
// same database that `connect` opens; otherwise the rows filled here would not be the ones it
// reads.
void check_book_toc_sync_repository(const std::function<ConnectionPtr()> &connect, const QString &schema) {
    const TocShelf db{connect, schema};
    const QString ru = QStringLiteral("ru");
    {
        SCOPED_TRACE("snapshot, preview, apply");
        db.fill(4);
        BookTocSyncRepository repo({4});
        // The page numbers arrive out of order and with 3 repeated; the result has each page once,
        // in page order.
        const ContentsSnapshot snapshot = repo.snapshot(ru, {3, 2, 3});
        ASSERT_EQ(snapshot.contents.size(), 3);
        // Id 452 is 4 * 100 + 50 + 2, the second entry filled in.
        EXPECT_EQ(snapshot.contents[1], (ContentsEntry{452, 39, 2, QStringLiteral("Перед")}));
        ASSERT_EQ(snapshot.pages.size(), 2);
        EXPECT_EQ(snapshot.pages[0].id, 402);
        EXPECT_EQ(snapshot.pages[1].page, 3);
        const QList<ContentsChange> changes = contents_updates(snapshot.contents, snapshot.pages);
        ASSERT_EQ(changes.size(), 1) << "page 3 already lists its entry";
        repo.apply(ru, snapshot, changes);
        // Page 2 covers the entries from 5 to 39, because page 3's list begins at 40. The level 2
        // entry is indented by two spaces, and the text around the list is unchanged.
        EXPECT_EQ(db.page_text(402), QStringLiteral("Оглавление\n\n- Начало pg5\n  - Перед pg39\nКонец.\n"));
        EXPECT_EQ(db.page_text(403), QStringLiteral("- Вторая часть pg40\n"));
        // A second pass over the written text finds nothing to change, so repeating the task makes
        // no further edits.
        EXPECT_TRUE(contents_updates(repo.snapshot(ru, {2, 3}).contents, repo.snapshot(ru, {2, 3}).pages).isEmpty());
    }
    {
        SCOPED_TRACE("snapshot refusals");
        db.fill(5);
        BookTocSyncRepository repo({5});
        EXPECT_EQ(message_of([&] { repo.snapshot(ru, {}); }), "Select printed contents pages first.");
        EXPECT_EQ(message_of([&] {
                      // Page 2 exists but page 4 was not filled in; one absent page refuses the
                      // whole selection.
                      repo.snapshot(ru, {2, 4});
                  }),
                  "Some selected contents pages are missing from Book_Pages.");
        // an entry without a title in the language reads as an empty name
        const ContentsSnapshot uk = repo.snapshot(QStringLiteral("uk"), {2});
        ASSERT_EQ(uk.contents.size(), 3);
        EXPECT_TRUE(uk.contents[0].name.isEmpty());
        // QString comparison treats null and empty alike, so this only requires that a page with
        // no Ukrainian row reads as no text.
        EXPECT_EQ(uk.pages[0].text, QString());
        // One entry without a start page is enough to refuse the snapshot, even though the others
        // still have theirs.
        db.run(QStringLiteral("UPDATE %1book_contents SET num_page = NULL WHERE content_id = 552"));
        EXPECT_EQ(message_of([&] { repo.snapshot(ru, {2}); }),
                  "Assign a start page to every TOC entry before generating contents.");
    }
    {
        SCOPED_TRACE("changes after the preview");
        db.fill(6);
        BookTocSyncRepository repo({6});
        const ContentsSnapshot snapshot = repo.snapshot(ru, {2, 3});
        const QList<ContentsChange> changes = contents_updates(snapshot.contents, snapshot.pages);
        QList<ContentsChange> edited = changes;
        // The database is still unchanged here, so this refusal can only come from checking the
        // passed changes against the snapshot, and it has a message of its own.
        edited[0].after += QStringLiteral("x");
        EXPECT_EQ(message_of([&] { repo.apply(ru, snapshot, edited); }), "Preview changed. Generate a fresh preview.");

        db.run(QStringLiteral("UPDATE %1content_translations SET name = 'Иное' WHERE content_id = 651"));
        EXPECT_EQ(message_of([&] { repo.apply(ru, snapshot, changes); }),
                  "TOC or page text changed since preview. Reopen the task; nothing was saved.");
        // Each edit is undone before the next kind is tried, so that a refusal has a single cause.
        db.run(QStringLiteral("UPDATE %1content_translations SET name = 'Начало' WHERE content_id = 651"));
        db.run(QStringLiteral("UPDATE %1book_contents SET level = 3 WHERE content_id = 652"));
        EXPECT_EQ(message_of([&] { repo.apply(ru, snapshot, changes); }),
                  "TOC or page text changed since preview. Reopen the task; nothing was saved.");
        db.run(QStringLiteral("UPDATE %1book_contents SET level = 2 WHERE content_id = 652"));
        // Page 603 is not among the changes, since its list already matches. The refusal shows
        // that apply() also compares snapshot pages it would not write.
        db.run(QStringLiteral("UPDATE %1page_translations SET content = 'правка' WHERE page_id = 603"));
        EXPECT_EQ(message_of([&] { repo.apply(ru, snapshot, changes); }),
                  "TOC or page text changed since preview. Reopen the task; nothing was saved.");
        EXPECT_EQ(db.page_text(602), snapshot.pages[0].text) << "nothing was written";

        // a text row gone behind the snapshot's back
        db.run(QStringLiteral("UPDATE %1page_translations SET content = ? WHERE page_id = 603"),
               {snapshot.pages[1].text});
        db.run(QStringLiteral("DELETE FROM %1page_translations WHERE page_id = 602"));
        EXPECT_EQ(message_of([&] { repo.apply(ru, snapshot, changes); }),
                  "TOC or page text changed since preview. Reopen the task; nothing was saved.");
        EXPECT_EQ(db.page_text(603), snapshot.pages[1].text);
    }
}

} // namespace eklo::book::testing
