/*
 * Drives the translator dialog through saving, applying proposals, reloading and layout syncing,
 * and checks the outcome in three places: the status line, the draft store and the book's own
 * database. Dialog answers are queued in advance and time is virtual, so a test must queue its
 * expected dialogs before the action that opens them. Two long scenarios are plain functions that
 * take a connection factory, which lets both window fixtures run the same steps. The draft store
 * and the book are written separately, and several checks concern what remains when only one of
 * the two writes succeeds.
 */
#include "eklo_book/editor/translator/tests/translator_window_fixture.h"
#include "eklo_book/editor/translator/translation_memory.h"
#include "eklo_book/editor/translator/translator_accept.h"

#include <QJsonArray>

using namespace eklo::book;
using namespace eklo::book::translator;
namespace fx = eklo::book::testing;
using fx::DialogCall;
using fx::FakeViewer;
using fx::ScriptedDialogs;
using fx::TranslatorWindow;
using fx::TranslatorWindowPg;
using fx::VirtualScheduler;

namespace {

// The book's saved texts, read and changed behind the window's back.
struct Book {
    // A factory and not an open connection: each helper opens, uses and closes its own, so it sees
    // what the dialog has committed and holds nothing open while the dialog writes.
    std::function<ConnectionPtr()> connect;
    fx::TranslationShelf shelf;

    // A missing row and a NULL column both come back as nullopt, so "nothing saved" covers the two
    // cases alike.
    std::optional<QString> one(const QString &sql, const QVariantList &params) const {
        ConnectionPtr c = connect();
        const auto row = c->execute(sql, params).fetchone();
        c->close();
        if (!row || (*row)[0].isNull()) return std::nullopt;
        return (*row)[0].toString();
    }
    std::optional<QString> page_uk(qint64 page_id) const {
        return one("SELECT content FROM page_translations WHERE page_id = ? AND language = 'uk'", {page_id});
    }
    std::optional<QString> chapter_title() const {
        return one("SELECT name FROM content_translations WHERE content_id = ? AND language = 'uk'",
                   {shelf.chapter_entry});
    }
    // The commit matters: without it the change would end with this connection and the dialog
    // would never meet it.
    void run(const QString &sql, const QVariantList &params) const {
        ConnectionPtr c = connect();
        c->execute(sql, params);
        c->commit();
        c->close();
    }
};

QString page_key(qint64 id) { return "page:" + QString::number(id); }

// Replays typing: select the unit, replace the text, announce the change, then advance the virtual
// clock so that the delayed draft save runs. After this call the draft store holds the new text,
// which the locked-save scenario asserts before it goes on.
void edit(TranslatorDialog &w, VirtualScheduler &clock, const QString &key, const QString &text) {
    w.select(key);
    w.translation->set_text(text);
    w.changed();
    clock.advance(500);
}

// A heading saved with its contents title and the printed contents line naming it, as the user
// chooses; then a scope saved all or nothing.
void check_heading_and_scope_saves(FakeViewer &viewer, const Book &book, ScriptedDialogs &dialogs,
                                   VirtualScheduler &clock) {
    TranslatorDialog w(viewer);
    const QString toc = page_key(book.shelf.toc_page), chapter = page_key(book.shelf.chapter_page);
    // The printed contents page first: its saved line gives the chapter its title by itself.
    edit(w, clock, toc, "Зміст\n- Розділ 1 pg3\n");
    // No dialog is queued, so this save must go through without a question. The contents line
    // ending in pg3 names the page of the chapter, and its text "Розділ 1" becomes the chapter's
    // title.
    w.accept();
    EXPECT_EQ(w.status->text(), "Page 1 saved; 1 TOC titles updated automatically.");
    EXPECT_EQ(book.chapter_title(), std::optional<QString>("Розділ 1"));

    // The heading now says "Частина 1" while the title saved a moment ago is "Розділ 1"; this
    // mismatch is what makes the next save ask.
    const QString renamed = "## Частина 1\n\nЧорні 3 на D4.\n[D0] @DIAGRAM5: підпис@";
    edit(w, clock, chapter, renamed);
    // No answer is queued with this expectation, and the scripted dialog then acts as Cancel, as
    // the unchanged page text below shows.
    dialogs.expect(DialogCall::YesNoCancel, "Update heading and TOC together?");
    w.accept();
    EXPECT_EQ(dialogs.calls().back().message,
              "Page 3 · TOC\nBefore: Розділ 1\nAfter: Частина 1\n\nAlso update printed contents pages: 1.\n\n"
              "Yes: save the page, TOC titles and matching contents text together.\n"
              "No: save the selected page(s) only.\nCancel: save nothing.");
    EXPECT_EQ(book.page_uk(book.shelf.chapter_page), std::optional<QString>("## Розділ 1\n\nЧорні 3 на D4.\n[D0] "
                                                                            "@DIAGRAM5: підпис@"))
        << "cancel saves nothing";

    // With No the page is written with its new heading, and the title keeps the old wording; the
    // two may differ if the user wants it so.
    dialogs.expect(DialogCall::YesNoCancel, "Update heading and TOC together?").answer_with(false);
    w.accept();
    EXPECT_EQ(book.page_uk(book.shelf.chapter_page), std::optional<QString>(renamed));
    EXPECT_EQ(book.chapter_title(), std::optional<QString>("Розділ 1")) << "no: the page alone";
    EXPECT_EQ(w.status->text(), "Page 3: Ukrainian translation saved to the book.");

    // The title is still "Розділ 1" after the No above, so another new heading brings the same
    // question again.
    const QString again = "## Перший розділ 1\n\nЧорні 3 на D4.\n[D0] @DIAGRAM5: підпис@";
    edit(w, clock, chapter, again);
    dialogs.expect(DialogCall::YesNoCancel, "Update heading and TOC together?").answer_with(true);
    w.accept();
    // The three texts are the chapter page, its contents title and the printed contents page.
    EXPECT_EQ(w.status->text(), "Page 3, TOC and linked contents translations saved together (3 texts).");
    EXPECT_EQ(book.page_uk(book.shelf.chapter_page), std::optional<QString>(again));
    EXPECT_EQ(book.chapter_title(), std::optional<QString>("Перший розділ 1"));
    // Only the words of the printed line are replaced; the list dash, the page reference pg3 and
    // the final line break stay as they were.
    EXPECT_EQ(book.page_uk(book.shelf.toc_page), std::optional<QString>("Зміст\n- Перший розділ 1 pg3\n"));
    // The contents page was not the selected unit, yet its draft must follow the book too, or it
    // would look like an unsaved difference.
    EXPECT_EQ(w.store->get(toc)->text("status"), "Accepted");
    EXPECT_EQ(w.units["toc:" + QString::number(book.shelf.chapter_entry)].target,
              std::optional<QString>("Перший розділ 1"));

    // A scope: two pages changed, one of them behind the book's back; nothing is saved.
    w.scope->setCurrentText("Book");
    w.include_comments->setChecked(true);
    edit(w, clock, page_key(book.shelf.late_page), "Сторінка 7");
    edit(w, clock, page_key(book.shelf.uk_page), "Лише український текст, виправлений");
    edit(w, clock, "comment:" + QString::number(book.shelf.diagram), "Коментар 3 @"); // invalid: skipped
    // Another writer changes the page after the dialog has loaded it, so the text the dialog would
    // replace is no longer the one it knows.
    book.run("UPDATE page_translations SET content = 'Чужий' WHERE page_id = ? AND language = 'uk'",
             {book.shelf.uk_page});
    dialogs.expect(DialogCall::YesNo, "Save scope to book").answer_with(true);
    dialogs.expect(DialogCall::Error, "Scope not saved");
    w.accept_scope();
    // The confirmation is the last call but one, since the error box follows it. It counts the two
    // pages and no comments, because the comment with the stray @ was dropped as invalid
    // beforehand.
    EXPECT_TRUE(dialogs.calls()[dialogs.calls().size() - 2].message.startsWith(
        "Scope: Book\nSave 2 pages, 0 diagram comments?\nSkipped invalid/empty drafts: 1.\n\n"));
    EXPECT_TRUE(dialogs.calls().back().message.endsWith("\nNo texts in this batch were saved."));
    // This page had no conflict of its own; it stays unsaved because one failing text must undo
    // the whole batch.
    EXPECT_EQ(book.page_uk(book.shelf.late_page), std::nullopt);

    // Puts back the text the dialog had loaded. The drafts were kept through the failed attempt,
    // so the same scope can be saved again without typing anything.
    book.run("UPDATE page_translations SET content = 'Лише український текст' WHERE page_id = ? AND language = 'uk'",
             {book.shelf.uk_page});
    dialogs.expect(DialogCall::YesNo, "Save scope to book").answer_with(true);
    w.accept_scope();
    EXPECT_EQ(w.status->text(), "Saved 2 texts to the book. Skipped: 1.");
    EXPECT_EQ(book.page_uk(book.shelf.late_page), std::optional<QString>("Сторінка 7"));
    EXPECT_EQ(book.page_uk(book.shelf.uk_page), std::optional<QString>("Лише український текст, виправлений"));
    // A text without a Russian source takes its saved text as the new reference.
    EXPECT_EQ(w.units[page_key(book.shelf.uk_page)].source, "Лише український текст, виправлений");
    // Both pages now equal the book, so the dialog has nothing to confirm and none is queued. The
    // invalid comment is still counted as skipped.
    w.accept_scope();
    EXPECT_EQ(w.status->text(), "No changed, valid drafts to save in this scope. Skipped: 1.");
    EXPECT_EQ(dialogs.remaining(), 0);
}

// A save while another window holds the book writes nothing; a draft store that fails after the
// book's commit is reported as a save whose draft lags behind.
void check_locked_and_half_finished_saves(FakeViewer &viewer, const Book &book, ScriptedDialogs &dialogs,
                                          VirtualScheduler &clock) {
    TranslatorDialog w(viewer);
    const QString late = page_key(book.shelf.late_page);
    edit(w, clock, late, "Сторінка 7");
    // Fixes the starting point: the store holds "Сторінка 7" before the lock is taken. What
    // follows tests an edit that comes later than this stored draft.
    ASSERT_EQ(w.store->get(late)->text("text"), "Сторінка 7");
    {
        // A second journal on the same draft store stands in for the other window. It lives only
        // in this block, and its lock goes with it, which the successful book write further down
        // depends on.
        GeminiJournal other(w.store);
        ASSERT_TRUE(other.acquire());
        // The editor now shows "Сторінка 7!" while the store may still hold the text without the
        // mark. Saving the stored draft would put into the book something the user does not see.
        w.translation->insert("end-1c", "!");
        clock.advance(0);
        dialogs.expect(DialogCall::Error, "Cannot accept");
        w.accept();
        EXPECT_EQ(dialogs.calls().back().message,
                  "This book is being processed in another window; local edits were not saved.");
        EXPECT_EQ(book.page_uk(book.shelf.late_page), std::nullopt)
            << "the book never gets a text other than the one shown";
    }

    {
        // The trigger lives in the drafts database, so it outlasts this connection and also hits
        // the dialog's own writes. It refuses page drafts only, which leaves the dialog's other
        // records writable.
        ConnectionPtr drafts = w.store->connect();
        drafts->execute("CREATE TRIGGER refuse BEFORE INSERT ON drafts WHEN NEW.key LIKE 'page:%' "
                        "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
        drafts->commit();
        drafts->close();
    }
    w.translation->set_text("Сторінка 7");
    dialogs.expect(DialogCall::Error, "Translator");
    // The book is committed before the draft is updated. The failure therefore cannot take the
    // book text back, and the message has to say that one half succeeded.
    w.accept();
    EXPECT_TRUE(dialogs.calls().back().message.startsWith(
        "The translation was saved to the book, but its draft could not be updated: "))
        << dialogs.calls().back().message.toStdString();
    EXPECT_EQ(book.page_uk(book.shelf.late_page), std::optional<QString>("Сторінка 7"));
    EXPECT_NE(w.status->text(), "Page 7: Ukrainian translation saved to the book.");
    // The refused write leaves the old record in place, so the draft still counts as edited
    // although the book already has its text.
    EXPECT_EQ(w.store->get(late)->text("status"), "Edited");
    // A lock left behind would block every later save of this book. The probe takes the lock
    // itself, hence the release right after it.
    EXPECT_TRUE(w.journal->acquire()) << "the lock is released after the failure";
    w.journal->release();
    EXPECT_EQ(dialogs.remaining(), 0);
}

// A phrase store whose corpus cannot be reached.
class UnreachablePhraseStore : public PhraseStore {
public:
    void sync(const QString &, qint64, const QList<MemoryEntry> &) override {
        throw eklo::core::RuntimeError("could not connect to the knowledge database");
    }
    // Loading succeeds with an empty list, so the dialog can work normally and only the sync after
    // a save fails.
    QList<MemoryEntry> load(const QString &, bool) override { return {}; }
};

} // namespace

TEST_F(TranslatorWindow, HeadingsCarryTheirContentsTitlesAndScopesSaveAllOrNothing) {
    // The lambda opens the fixture's SQLite file anew for each query, apart from the dialog's own
    // connection.
    check_heading_and_scope_saves(
        viewer, {[this] { return Connection::open_sqlite(home.path("shelf.sqlite"), {}); }, shelf}, dialogs, clock);
}

TEST_F(TranslatorWindowPg, HeadingsCarryTheirContentsTitlesAndScopesSaveAllOrNothing) {
    check_heading_and_scope_saves(viewer, {[this] { return schema.connect(); }, shelf}, dialogs, clock);
}

TEST_F(TranslatorWindow, ALockedBookIsNotWrittenAndALaggingDraftIsReported) {
    check_locked_and_half_finished_saves(
        viewer, {[this] { return Connection::open_sqlite(home.path("shelf.sqlite"), {}); }, shelf}, dialogs, clock);
}

TEST_F(TranslatorWindowPg, ALockedBookIsNotWrittenAndALaggingDraftIsReported) {
    check_locked_and_half_finished_saves(viewer, {[this] { return schema.connect(); }, shelf}, dialogs, clock);
}

TEST_F(TranslatorWindow, AFailedMemorySyncAfterTheSaveOnlyChangesTheStatus) {
    TranslatorDialog w(viewer);
    // Replaced before the first save, so the dialog's sync runs into the exception.
    w.phrase_store = std::make_shared<UnreachablePhraseStore>();
    w.reuse_phrases->setChecked(true);
    edit(w, clock, *w.current, "Сторінка 7");
    w.accept();
    EXPECT_EQ(w.status->text(),
              "Translation saved to book. Knowledge memory sync failed; retry via Draft → Translation memory.");
    // The draft is accepted all the same: the phrase memory is an extra step, and its failure must
    // not make a saved text look unsaved.
    EXPECT_EQ(w.store->get(*w.current)->text("status"), "Accepted");

    auto memory = std::make_shared<InMemoryPhraseStore>();
    w.phrase_store = memory;
    // The added full stop makes the text differ from the one just saved; without a difference
    // there would be nothing to save and no sync to observe.
    edit(w, clock, *w.current, "Сторінка 7.");
    w.accept();
    EXPECT_EQ(w.status->text(), "Page 7: Ukrainian translation saved to the book.");
    EXPECT_FALSE(memory->rows().isEmpty()) << "the saved phrases reached the corpus";
}

TEST_F(TranslatorWindow, ApplyingAScopeAppliesValidProposalsAndListsTheBlockedOnes) {
    TranslatorDialog w(viewer);
    const QString late = page_key(shelf.late_page), chapter = page_key(shelf.chapter_page);
    {
        // Drafts are written here under the book lock, as a run would do it. The lock must be free
        // again before the dialog acts, because even the same journal is refused a second acquire.
        ASSERT_TRUE(w.journal->acquire());
        JsonRecord d = w.draft(late);
        d.set("text", "Сторинка 7");
        d.set("agent", "Сторінка 7");
        d.set("status", "Agent review");
        // The proposal "Сторінка 7" contains the first phrase but not the second. After applying,
        // only the first is still listed, so later checks do not demand a phrase the text never
        // had.
        d.set("memory_replacements", QJsonArray{"Сторінка", "зникле"});
        w.store->put(late, d);
        JsonRecord broken = w.draft(chapter);
        // The source has move number 3 and the proposal says 4, so this proposal is blocked while
        // the one for page 7 goes through.
        broken.set("agent", "## Розділ 1\n\nЧорні 4 на D4.\n[D0] @DIAGRAM5: підпис@"); // a number changed
        w.store->put(chapter, broken);
        w.journal->release();
    }
    w.scope->setCurrentText("Book");
    dialogs.expect(DialogCall::Warning, "Some editor proposals were not applied");
    w.apply_scope();
    EXPECT_TRUE(dialogs.calls().back().message.startsWith("Page 3: "));
    EXPECT_TRUE(w.status->text().startsWith("Applied 1 editor proposals to drafts. No proposal: "));
    EXPECT_TRUE(w.status->text().endsWith("; blocked: 1. Use Save to write to the book."));
    const JsonRecord applied = *w.store->get(late);
    EXPECT_EQ(applied.text("text"), "Сторінка 7");
    EXPECT_EQ(applied.text("status"), "Edited");
    // The text from before the proposal is kept as the base, so a later comparison can tell which
    // wording was replaced.
    EXPECT_EQ(applied.text("repeat_base"), "Сторинка 7");
    EXPECT_EQ(applied.text("agent_glossary"), w.revision);
    EXPECT_EQ(applied.value("memory_replacements").toArray(), QJsonArray{"Сторінка"});
    EXPECT_EQ(w.store->get(chapter)->text("text"), w.units[chapter].target.value_or(QString()))
        << "the blocked draft keeps its text";
    EXPECT_EQ(dialogs.remaining(), 0);
}

TEST_F(TranslatorWindow, SavedTextsComeBackForEditingAndLayoutChangesCarryDraftsOver) {
    TranslatorDialog w(viewer);
    const Book book{[this] { return Connection::open_sqlite(home.path("shelf.sqlite"), {}); }, shelf};
    const QString chapter = page_key(shelf.chapter_page), late = page_key(shelf.late_page);
    w.scope->setCurrentText("Current page");
    w.edit_saved_text(); // page 7 has no Ukrainian text
    EXPECT_EQ(w.status->text(), "No saved Ukrainian text in the selected scope. Nothing was replaced.");
    // Finding nothing to load must not leave an empty draft behind.
    EXPECT_FALSE(w.store->get(late));

    // The draft now differs from the book's text, which is why the question below mentions one
    // differing draft.
    edit(w, clock, chapter, "## Розділ 1\n\nЧорні 3 на D4, змінено.\n[D0] @DIAGRAM5: підпис@");
    dialogs.expect(DialogCall::YesNo, "Edit saved book text").answer_with(true);
    w.edit_saved_text();
    EXPECT_EQ(dialogs.calls().back().message,
              "Load 1 saved Ukrainian texts from the book?\n1 local drafts/proposals differ and will remain "
              "available in Draft → Saved versions.\nThe book is not changed until you press Save.");
    // The draft takes the book's text and the status Existing, while the replaced wording moves to
    // the front of the history, where it can be recovered.
    EXPECT_EQ(w.store->get(chapter)->text("text"), *book.page_uk(shelf.chapter_page));
    EXPECT_EQ(w.store->get(chapter)->text("status"), "Existing");
    EXPECT_EQ(w.store->history(chapter).front().record.text("text"),
              "## Розділ 1\n\nЧорні 3 на D4, змінено.\n[D0] @DIAGRAM5: підпис@");
    EXPECT_EQ(*w.current, chapter);
    EXPECT_EQ(w.translation->source_text(), *book.page_uk(shelf.chapter_page));

    // The chapter's diagram moves to a paragraph of its own; page 7 changes its wording.
    edit(w, clock, late, "Сторінка 7");
    // The Russian words stay the same; only a blank line is added and the diagram marker goes from
    // D0 to D1. Such a change can be carried over to the translation without touching its wording.
    book.run("UPDATE page_translations SET content = ? WHERE page_id = ? AND language = 'ru'",
             {"## Глава 1\n\nЧёрные 3 на D4.\n\n[D1] @DIAGRAM5: подпись@", shelf.chapter_page});
    book.run("UPDATE page_translations SET content = 'Страница семь' WHERE page_id = ? AND language = 'ru'",
             {shelf.late_page});
    dialogs.expect(DialogCall::Info, "Sync book layout");
    w.sync_book_layout();
    EXPECT_EQ(dialogs.calls().back().message,
              "Updated layout in 1 drafts. Translation wording was preserved.\nPrevious versions are available in "
              "Draft → Saved versions.\nPages requiring manual review: [7]");
    EXPECT_EQ(w.store->get(chapter)->text("text"), "## Розділ 1\n\nЧорні 3 на D4.\n\n[D1] @DIAGRAM5: підпис@");
    // The draft keeps the old source so that the mismatch stays visible, while the unit itself
    // already shows the book's new wording.
    EXPECT_EQ(w.store->get(late)->text("source"), "Страница 7") << "a wording change is left for review";
    EXPECT_EQ(w.units[late].source, "Страница семь");
    EXPECT_EQ(dialogs.remaining(), 0);
}

TEST_F(TranslatorWindow, NextIssueWalksOnFromTheCurrentRowAndReloadKeepsTheSelection) {
    TranslatorDialog w(viewer);
    // Rows carry their unit key as user data, so the test addresses rows by position without
    // knowing how the tree is ordered.
    auto key_at = [&](int row) { return w.tree->topLevelItem(row)->data(0, Qt::UserRole).toString(); };
    const int last = w.tree->topLevelItemCount() - 1;
    w.select(key_at(last));
    w.next_issue();
    EXPECT_EQ(*w.current, key_at(0)) << "from the last row it goes on at the top";

    // A new page in the book appears on reload; the current unit stays.
    const Book book{[this] { return Connection::open_sqlite(home.path("shelf.sqlite"), {}); }, shelf};
    book.run("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (?, ?, 8)",
             {shelf.book_id * 100 + 8, shelf.book_id});
    book.run("INSERT INTO page_translations (page_id, language, content) VALUES (?, 'ru', 'Страница 8')",
             {shelf.book_id * 100 + 8});
    w.reload();
    EXPECT_EQ(*w.current, key_at(0));
    // last is an index, so the tree held last + 1 rows before; one new page makes last + 2.
    EXPECT_EQ(w.tree->topLevelItemCount(), last + 2);

    // Everything accepted: the selection stays.
    ASSERT_TRUE(w.journal->acquire());
    // Goes over the tree's current rows, so the page added above is accepted as well; one
    // unaccepted text would be enough to move the selection.
    for (int i = 0; i < w.tree->topLevelItemCount(); ++i) {
        JsonRecord d = w.draft(key_at(i));
        d.set("status", "Accepted");
        d.set("glossary", w.revision);
        w.store->put(key_at(i), d);
    }
    w.journal->release();
    w.select(key_at(2));
    w.next_issue();
    EXPECT_EQ(w.status->text(), "All texts are accepted.");
    EXPECT_EQ(*w.current, key_at(2));
}

TEST(TranslatorAccept, NextUnacceptedRowWrapsAroundToTheCurrentRow) {
    const QStringList statuses{"Accepted", "Edited", "Accepted", "Not translated"};
    // The search starts after the current row and wraps. From 1 it passes the accepted row 2 and
    // stops at 3; from 3 it goes on at 0, which is accepted, and stops at 1. With -1, no current
    // row, it begins at the top.
    const struct {
        int current;
        std::optional<int> row;
    } cases[] = {{-1, 1}, {0, 1}, {1, 3}, {3, 1}};
    for (const auto &c : cases) EXPECT_EQ(next_unaccepted_row(statuses, c.current), c.row) << c.current;
    EXPECT_EQ(next_unaccepted_row({"Accepted", "Edited"}, 1), std::optional<int>(1)) << "the current row last";
    EXPECT_EQ(next_unaccepted_row({"Accepted"}, 0), std::nullopt);
}
