/*
 * Drives the translator window against a temporary shelf database, with a fake viewer, scripted
 * dialogs and a clock the tests advance by hand. An edit goes from the translation view into the
 * draft store after half a second, and from there into the book's own table when it is accepted,
 * so the tests read both places. Dialog answers must be scripted before the call that asks for
 * them. A second GeminiJournal on the same store plays another window holding the book lock. Runs
 * need wait_for_run() and then a clock step before their results are checked.
 */
#include "eklo_book/editor/translator/tests/translator_window_fixture.h"
#include "eklo_book/editor/translator/translation_corrections.h"
#include "eklo_book/editor/translator/translator_secrets.h"
#include "eklo_book/editor/translator/translator_settings_dialog.h"
#include "eklo_book/thesaurus/thesaurus_store.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QShortcut>
#include <QTimer>

using namespace eklo::book;
using namespace eklo::book::translator;
namespace fx = eklo::book::testing;
using fx::DialogCall;
using fx::FakeViewer;
using fx::ScriptedDialogs;
using fx::TranslatorWindow;
using fx::TranslatorWindowPg;
using fx::VirtualScheduler;

TEST_F(TranslatorWindow, OpensOnTheEditorsPageAndListsPagesWithTheirComments) {
    TranslatorDialog w(viewer);
    EXPECT_EQ(w.windowTitle(), "Translator — Book 7 — RU → UK");
    const QStringList listed = rows(w);
    EXPECT_FALSE(listed.isEmpty());
    for (const QString &r : listed) EXPECT_FALSE(r.endsWith("Contents"));
    // Page 3 has both a comment and a page text, and the comment must be listed above its page.
    const qsizetype comment = listed.indexOf("3 Comment"), page = listed.indexOf("3 Page");
    ASSERT_GE(comment, 0);
    EXPECT_LT(comment, page);
    ASSERT_TRUE(w.current);
    EXPECT_EQ(w.units[*w.current].page, 7);
    EXPECT_EQ(viewer.shown_pages, QList<int>{7});
    EXPECT_EQ(w.original->source_text(), "Страница 7");
    EXPECT_TRUE(w.original->readonly());

    // The PDF now stands on a page with no unit, so the window falls back to the first row of the
    // list.
    viewer.pdf_index = 40;
    TranslatorDialog other(viewer);
    EXPECT_EQ(other.units[*other.current].key, other.tree->topLevelItem(0)->data(0, Qt::UserRole).toString());
}

TEST_F(TranslatorWindow, ABookOfUkrainianTextsOpensForEditingOnItsFirstUnit) {
    ConnectionPtr c = Connection::open_sqlite(home.path("shelf.sqlite"), {});
    // Book 8 has no Russian text at all. Its page ids are 800 plus the page number, so pages 2 and
    // 4 become 802 and 804.
    c->execute("INSERT INTO books (book_id, book_name, pdf_path) VALUES (8, 'Українська', 'u.pdf')", {});
    for (int page : {2, 4}) {
        c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (?, 8, ?)", {800 + page, page});
        c->execute("INSERT INTO page_translations (page_id, language, content) VALUES (?, 'uk', ?)",
                   {800 + page, QStringLiteral("Сторінка %1\nДругий рядок").arg(page)});
    }
    c->commit();
    c->close();
    viewer.book = 8; // the PDF shows page 7, which has no unit
    TranslatorDialog w(viewer);
    EXPECT_EQ(w.windowTitle(), "Translator — Book 8 — Ukrainian editing");
    // Without a Russian source the saved Ukrainian text takes its place as the reference beside
    // the editable copy.
    EXPECT_EQ(w.source_label->text(), "Saved Ukrainian (reference)");
    EXPECT_EQ(w.units[*w.current].page, 2);
    EXPECT_EQ(viewer.shown_pages, QList<int>{2}) << "the PDF moves to the first unit";

    // Clicking a line pairs it in both views while "Link paragraphs" is on.
    auto paired_line = [](TranslationText *view) {
        const QList<eklo::toolkit::TextRange> ranges = view->tag_ranges("paired");
        // Lines count from 1, so 0 can stand for "nothing paired".
        return ranges.isEmpty() ? 0 : ranges.front().first.line;
    };
    QTextCursor second = w.translation->textCursor();
    second.movePosition(QTextCursor::End);
    w.translation->setTextCursor(second);
    w.pair_paragraph(w.translation);
    EXPECT_EQ(paired_line(w.original), 2) << "the last line pairs too";
    EXPECT_EQ(paired_line(w.translation), 2);
    second.movePosition(QTextCursor::Start);
    w.translation->setTextCursor(second);
    w.pair_paragraph(w.translation);
    EXPECT_EQ(paired_line(w.original), 1);
    EXPECT_EQ(w.original->tag_ranges("paired").size(), 1) << "one pair at a time";
    w.sync->setChecked(false);
    second.movePosition(QTextCursor::End);
    w.translation->setTextCursor(second);
    w.pair_paragraph(w.translation);
    EXPECT_EQ(paired_line(w.original), 1) << "off: nothing moves";
}

TEST_F(TranslatorWindow, DraftsAreSavedHalfASecondAfterTheLastChange) {
    TranslatorDialog w(viewer);
    const QString key = *w.current;
    type_at_end(w, QStringLiteral("Сторінка 7"));
    // The second change comes at 300 ms and restarts the wait. At 799 ms the first change is long
    // past its half second, yet nothing is stored; the draft appears at 800 ms, 500 ms after the
    // last change.
    clock.advance(300);
    type_at_end(w, QStringLiteral("!"));
    clock.advance(499);
    EXPECT_FALSE(w.store->get(key));
    clock.advance(1);
    const std::optional<JsonRecord> saved = w.store->get(key);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->text("text"), "Сторінка 7!");
    EXPECT_EQ(saved->text("status"), "Edited");
    EXPECT_EQ(w.tree->currentItem()->text(2), draft_status(*saved, "Страница 7", w.revision));
    // The text becomes "Сторінка 7! 8" while the source has only the number 7.
    type_at_end(w, QStringLiteral(" 8"));
    clock.advance(500);
    EXPECT_EQ(w.store->get(key)->text("status"), "Needs review") << "a number the source does not have";
    // The base for repeated phrases stays at the earlier text, although the new text itself was
    // stored.
    EXPECT_EQ(w.store->get(key)->text("repeat_base"), "Сторінка 7!");

    // Typing the stored text back writes nothing new.
    const int history = w.store->history(key).size();
    // The same text is reported as a change and the autosave runs, but the history must not grow
    // from a save without a difference.
    w.translation->set_text(w.store->get(key)->text("text"));
    w.changed();
    clock.advance(500);
    EXPECT_EQ(w.store->history(key).size(), history);
}

TEST_F(TranslatorWindow, DestroyedWithTheEditorTheWindowKeepsItsLastEdit) {
    QString key;
    {
        TranslatorDialog w(viewer);
        key = *w.current;
        type_at_end(w, QStringLiteral("Сторінка 7"));
        // Only 100 of the 500 ms pass before the scope ends, so it is the destruction of the
        // window that has to store the edit.
        clock.advance(100); // the autosave is still pending
    }
    TranslatorDialog again(viewer);
    ASSERT_TRUE(again.store->get(key));
    EXPECT_EQ(again.store->get(key)->text("text"), "Сторінка 7");
    EXPECT_EQ(again.translation->source_text(), "Сторінка 7");
}

TEST_F(TranslatorWindow, ADamagedDraftOrAFailingStoreNeverTakesTheWindowDown) {
    QString key, ns;
    std::shared_ptr<DraftStore> store;
    {
        TranslatorDialog w(viewer);
        key = *w.current;
        // The shared pointer keeps the store usable after the window is gone, so the test can
        // write to its tables directly.
        store = w.store;
    }
    {
        ConnectionPtr c = store->connect();
        // The record is cut off in the middle of its JSON, which put() could not produce, so it is
        // inserted by SQL under the store's own namespace.
        c->execute("INSERT OR REPLACE INTO drafts (namespace, key, data) VALUES (?, ?, '{\"text\": \"Сторінка')",
                   {store->namespace_(), key});
        c->commit();
        c->close();
    }
    TranslatorDialog w(viewer); // opens on the damaged unit
    EXPECT_EQ(w.tree->currentItem()->text(2), "Damaged draft");
    EXPECT_TRUE(w.status->text().startsWith("Page 7 · The saved draft cannot be read ("))
        << w.status->text().toStdString();
    EXPECT_EQ(w.translation->source_text(), "");
    // The damaged draft is treated like a new, empty one, and accepting that is refused with a
    // message rather than an exception.
    dialogs.expect(DialogCall::Error, "Cannot accept"); // an empty new draft
    EXPECT_NO_THROW(w.accept());
    w.scope->setCurrentText("Book");
    EXPECT_NO_THROW(w.accept_scope());
    EXPECT_TRUE(w.status->text().startsWith("No changed, valid drafts to save in this scope."))
        << w.status->text().toStdString();
    w.scope->setCurrentText("Current page");
    EXPECT_NO_THROW(w.next_issue());
    // next_issue() may have moved to another unit, so the damaged one is chosen again before
    // typing.
    w.select(key);
    type_at_end(w, QStringLiteral("Сторінка 7"));
    clock.advance(500);
    EXPECT_EQ(w.store->get(key)->text("text"), "Сторінка 7");
    ConnectionPtr c = store->connect();
    // The new draft replaced the unreadable record, and the old text must have gone to the history
    // unchanged.
    const auto kept = c->execute("SELECT data FROM history WHERE key = ?", {key}).fetchone();
    c->close();
    ASSERT_TRUE(kept);
    EXPECT_EQ((*kept)[0].toString(), "{\"text\": \"Сторінка") << "the damaged record is kept";

    // The draft store refuses writes: the autosave says so and the edit stays in the view.
    c = store->connect();
    // The trigger refuses only keys that start with page:, so other records such as the window's
    // options can still be written.
    c->execute("CREATE TRIGGER refuse BEFORE INSERT ON drafts WHEN NEW.key LIKE 'page:%' "
               "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    c->commit();
    c->close();
    type_at_end(w, QStringLiteral("!"));
    EXPECT_NO_THROW(clock.advance(500));
    EXPECT_TRUE(w.status->text().startsWith("The draft could not be saved: ")) << w.status->text().toStdString();
    EXPECT_EQ(w.translation->source_text(), "Сторінка 7!");
    // Leaving the unit tries to save once more, fails and asks. The answer No keeps both the unit
    // and the typed text.
    dialogs.expect(DialogCall::YesNo, "Translator").answer_with(false);
    w.go_page(3);
    EXPECT_EQ(*w.current, key);
    EXPECT_TRUE(dialogs.calls().back().message.endsWith("\n\nLeave this unit and drop the edit?"));
    // Saving to the book would write the stored text, not the one shown: refused.
    dialogs.expect(DialogCall::Error, "Cannot accept");
    w.accept();
    EXPECT_TRUE(dialogs.calls().back().message.startsWith("The draft could not be saved: "));
    dialogs.expect(DialogCall::Error, "Scope not saved");
    w.accept_scope();
    EXPECT_TRUE(dialogs.calls().back().message.endsWith("\nNo texts in this batch were saved."));
    // Each of these actions would reload or overwrite the view, so each has to stop at the failed
    // save under its own title. The titles are scripted in the order of the calls below.
    for (const char *title : {"Reload", "Apply scope", "Edit saved book text", "Sync book layout"})
        dialogs.expect(DialogCall::Error, title);
    w.reload();
    w.apply_scope();
    w.edit_saved_text();
    w.sync_book_layout();
    EXPECT_EQ(w.translation->source_text(), "Сторінка 7!") << "nothing reloaded over the unsaved edit";
    ConnectionPtr book = Connection::open_sqlite(home.path("shelf.sqlite"), {});
    // Page 7 had no Ukrainian text before, so a row here would mean that one of the refused
    // actions had reached the book.
    EXPECT_FALSE(
        book->execute("SELECT content FROM page_translations WHERE page_id = ? AND language = 'uk'", {shelf.late_page})
            .fetchone());
    book->close();
    EXPECT_EQ(dialogs.remaining(), 0);
}

TEST_F(TranslatorWindow, ARefusedLockKeepsTheEditAndAsksBeforeDroppingIt) {
    TranslatorDialog w(viewer);
    const QString key = *w.current;
    GeminiJournal other(w.store);
    // From here on the window cannot get the book lock, and its autosave has to give way to the
    // other holder.
    ASSERT_TRUE(other.acquire());
    type_at_end(w, QStringLiteral("Сторінка 7"));
    // The autosave comes due, finds the lock taken and reports it. The edit remains only in the
    // view, which is why the switch below has to ask.
    clock.advance(500);
    EXPECT_FALSE(w.store->get(key));
    EXPECT_EQ(w.status->text(), "This book is being processed in another window; local edits were not saved.");

    const QString elsewhere = w.tree->topLevelItem(0)->data(0, Qt::UserRole).toString();
    dialogs.expect(DialogCall::YesNo, "Translator").answer_with(false);
    w.select(elsewhere);
    EXPECT_EQ(*w.current, key);
    EXPECT_EQ(w.translation->source_text(), "Сторінка 7");

    other.release();
    // The lock is free again, so changing the unit first stores the waiting edit and then moves on
    // without a question.
    w.select(elsewhere);
    EXPECT_EQ(*w.current, elsewhere);
    EXPECT_EQ(w.store->get(key)->text("text"), "Сторінка 7");
    EXPECT_EQ(dialogs.remaining(), 0);
}

TEST_F(TranslatorWindow, ClosingOverARefusedLockAsksBeforeDroppingTheEdit) {
    // Created on the heap because the test closes it, looks at it afterwards and then deletes it
    // before opening a second window.
    auto *w = new TranslatorDialog(viewer);
    w->show();
    const QString key = *w->current;
    GeminiJournal other(w->store);
    ASSERT_TRUE(other.acquire());
    // Without an edit there is nothing to lose: a switch asks nothing.
    const QString elsewhere = w->tree->topLevelItem(0)->data(0, Qt::UserRole).toString();
    // The lock is held elsewhere during this switch too. What triggers the question is an unsaved
    // edit, not the lock by itself.
    w->select(elsewhere);
    EXPECT_EQ(*w->current, elsewhere);
    w->select(key);
    EXPECT_EQ(dialogs.calls().size(), 0);

    type_at_end(*w, QStringLiteral("Сторінка 7"));
    dialogs.expect(DialogCall::YesNo, "Translator").answer_with(false);
    w->close();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(dialogs.calls().back().message.endsWith("\n\nClose and drop the edit?"));
    EXPECT_EQ(w->translation->source_text(), "Сторінка 7");
    EXPECT_FALSE(w->store->get(key));

    other.release();
    // With the lock released the same close now stores the edit and asks nothing.
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->store->get(key)->text("text"), "Сторінка 7");
    delete w;

    w = new TranslatorDialog(viewer);
    w->show();
    ASSERT_TRUE(other.acquire());
    // The new window opened with the stored "Сторінка 7", so only the added words are at stake.
    type_at_end(*w, QStringLiteral(" і далі"));
    dialogs.expect(DialogCall::YesNo, "Translator").answer_with(true);
    w->close();
    EXPECT_FALSE(w->isVisible()) << "the user chose to drop the edit";
    // Dropping the edit leaves the last stored version in place; it does not remove the draft.
    EXPECT_EQ(w->store->get(key)->text("text"), "Сторінка 7");
    other.release();
    delete w;
    EXPECT_EQ(dialogs.remaining(), 0);
}

TEST_F(TranslatorWindow, ADraftCarriedOverANewLayoutIsStoredOnlyUnderTheBookLock) {
    TranslatorDialog w(viewer);
    const QString key = *w.current;
    JsonRecord stored = new_draft(w.units[key]);
    // The stored draft belongs to an older layout of the same contents. The source is about to
    // gain two spaces before its second line, and carrying over means that the second line of the
    // translation gets the same two spaces.
    stored.set("source", "Оглавление\n- Глава 1 pg5\n- Глава 2 pg9\n");
    stored.set("text", "Зміст\n- Розділ 1 pg5\n- Розділ 2 pg9\n");
    const QString moved = "Зміст\n  - Розділ 1 pg5\n- Розділ 2 pg9\n";
    {
        // The lock is held just for this write and is given back at the end of the block, so the
        // other journal can take it later.
        DraftWriteLock lock(*w.journal);
        ASSERT_TRUE(lock.held());
        w.store->put(key, stored);
    }
    // Changes the source only in the window's memory; the draft in the store still carries the old
    // one.
    w.units[key].source = "Оглавление\n  - Глава 1 pg5\n- Глава 2 pg9\n";
    const std::optional<JsonRecord> before = w.store->get(key);

    GeminiJournal other(w.store);
    ASSERT_TRUE(other.acquire());
    EXPECT_NO_THROW(w.refresh_list());
    EXPECT_NO_THROW(w.show_current());
    EXPECT_EQ(w.translation->source_text(), moved) << "shown carried over, though not stored";
    // The whole record is compared, not just its text, so a changed source or status would be
    // noticed as well.
    EXPECT_EQ(w.store->get(key), before);
    other.release();

    // Nor does a lock file that cannot be opened stop the list or the display.
    const QString lock_path = w.journal->lock_path;
    // The path runs through the database, which is a file and not a directory, so no lock file can
    // be opened there.
    w.journal->lock_path = home.path("shelf.sqlite") + "/book.lock";
    EXPECT_NO_THROW(w.refresh_list());
    EXPECT_NO_THROW(w.show_current());
    EXPECT_EQ(w.store->get(key), before);
    w.journal->lock_path = lock_path;

    // Inside the window's own hold the carried-over draft is stored without a second acquire.
    ASSERT_TRUE(w.journal->acquire());
    EXPECT_EQ(w.draft(key).text("text"), moved);
    EXPECT_EQ(w.store->get(key)->text("text"), moved);
    EXPECT_TRUE(w.journal->holds_lock()) << "the outer hold keeps the lock";
    w.journal->release();

    // Puts the old layout back, so that refresh_list() has something to carry over again, this
    // time taking the lock by itself.
    w.store->put(key, stored);
    w.refresh_list();
    EXPECT_EQ(w.store->get(key)->text("text"), moved);
    EXPECT_EQ(w.store->get(key)->text("source"), w.units[key].source);
    EXPECT_FALSE(w.journal->holds_lock()) << "the lock taken for the write was released";
    // The window's own flag could be wrong; another journal getting the lock proves that it is
    // free.
    ASSERT_TRUE(other.acquire());
    other.release();
}

TEST_F(TranslatorWindow, DiagramButtonsPagesScopesAndFollowing) {
    TranslatorDialog w(viewer);
    dialogs.expect(DialogCall::Error, "Diagram");
    w.open_diagram(2);
    // An unlinked position gives a message and opens nothing, as the list of opened diagrams then
    // holds only the one from the next call.
    EXPECT_EQ(dialogs.calls().back().message, "No linked diagram at this position.");
    w.open_diagram(1);
    EXPECT_EQ(viewer.opened, QList<qint64>{721});

    // With following off the window moves to page 3 while the PDF stays on 7. The explicit call
    // with true then shows page 3 even though the box is still unchecked.
    w.follow->setChecked(false);
    w.go_page(3);
    EXPECT_EQ(w.units[*w.current].page, 3);
    EXPECT_EQ(viewer.shown_pages, QList<int>{7});
    w.follow_pdf(true);
    EXPECT_EQ(viewer.shown_pages, (QList<int>{7, 3}));

    w.scope->setCurrentText("Book");
    QList<int> pages;
    for (const TranslationUnit &u : w.selected_units()) pages << u.page;
    EXPECT_FALSE(pages.isEmpty());
    // Leaving out comments must not let contents units into the scope in their place.
    w.include_comments->setChecked(false);
    for (const TranslationUnit &u : w.selected_units()) EXPECT_NE(u.kind, "Contents");
    w.scope->setCurrentText("Current page");
    // A page bound that is no number is reported by an exception, not read as some default page.
    w.start->setText("x");
    EXPECT_THROW(w.selected_units(), eklo::core::ValueError);
}

TEST_F(TranslatorWindow, TheStatusLineNamesTheProvidersTheProposalAndTheFirstHints) {
    TranslatorDialog w(viewer);
    const QString key = *w.current; // page 7
    // The draft is written past the window, so the test takes the book lock for the write as the
    // window itself would.
    ASSERT_TRUE(w.journal->acquire());
    JsonRecord d = w.draft(key);
    d.set("text", "Сторінка 7");
    d.set("engine", "Gemini API");
    d.set("translator_model", "gemini-test");
    d.set("editor_model", "editor-1");
    d.set("memory_replacements", QJsonArray{"Сторінка", "сім"});
    d.set("agent", "Сторінка 7, вичитана");
    d.set("status", "Agent review");
    d.set("issues", QJsonArray{"draft issue"});
    d.set("agent_issues", QJsonArray{"first", "second"});
    // At most three hints are shown, the agent's general ones before its terminology ones. So
    // "third" still fits and "fourth" is cut off, and the draft's own hint does not appear while
    // the proposal is under review.
    d.set("agent_term_issues", QJsonArray{"third", "fourth"});
    w.store->put(key, d);
    w.journal->release();
    w.show_current();
    EXPECT_EQ(w.status->text(), "Page 7 · " + draft_status(d, "Страница 7", w.revision) +
                                    " · Proposal ready: Review changes / Apply scope · Translator: Gemini API / "
                                    "gemini-test · Editor: editor-1 · Reused phrases: 2 · first; second; third");

    // The proposal text stays in the record; the changed status alone takes the notice away and
    // brings the draft's own hint back.
    d.set("status", "Edited");
    // A missing model leaves its place empty after the slash, and the rest of the line keeps its
    // order.
    d.remove("translator_model");
    ASSERT_TRUE(w.journal->acquire());
    w.store->put(key, d);
    w.journal->release();
    w.show_current();
    EXPECT_TRUE(w.status->text().contains(" · Translator: Gemini API /  · Editor: editor-1"))
        << w.status->text().toStdString();
    EXPECT_TRUE(w.status->text().endsWith(" · draft issue")) << "no proposal under review: the draft's own hints";
    EXPECT_FALSE(w.status->text().contains("Proposal ready"));
}

TEST_F(TranslatorWindow, ControlSSavesTheCurrentTranslation) {
    TranslatorDialog w(viewer);
    // The clock is not advanced, so the autosave has not run and the shortcut has to store the
    // edit itself before saving to the book.
    type_at_end(w, QStringLiteral("Сторінка 7"));
    QShortcut *save = nullptr;
    for (QShortcut *s : w.findChildren<QShortcut *>())
        if (s->key() == QKeySequence(QStringLiteral("Ctrl+S"))) save = s;
    ASSERT_NE(save, nullptr);
    // The signal is sent directly, so the test does not depend on keyboard focus or on a visible
    // window.
    emit save->activated();
    EXPECT_EQ(w.status->text(), "Page 7: Ukrainian translation saved to the book.");
    EXPECT_EQ(w.store->get(*w.current)->text("status"), "Accepted");
}

TEST_F(TranslatorWindow, ClosingStoresTheWindowState) {
    auto *w = new TranslatorDialog(viewer);
    w->show();
    w->sync_scroll->setChecked(false);
    w->close_window();
    EXPECT_FALSE(viewer.settings.value("translator_geometry").isEmpty());
    // The options hold what was changed here as well as the untouched provider, which is stored
    // with its default.
    const JsonRecord options = *w->store->get("@options");
    EXPECT_EQ(options.value("sync_scroll"), QJsonValue(false));
    EXPECT_EQ(options.text("engine"), "DeepL");
    delete w;
}

TEST_F(TranslatorWindow, SavingToTheBookChecksTheTextAndMarksTheDraft) {
    TranslatorDialog w(viewer);
    const QString key = *w.current; // page 7, "Страница 7"
    // Reads the book through a fresh connection, so it sees only what was committed. A missing row
    // gives a null string, which compares equal to an empty one.
    auto saved_text = [this] {
        ConnectionPtr c = Connection::open_sqlite(home.path("shelf.sqlite"), {});
        const auto row = c->execute("SELECT content FROM page_translations WHERE page_id = ? AND language = 'uk'",
                                    {shelf.late_page})
                             .fetchone();
        c->close();
        return row ? (*row)[0].toString() : QString();
    };
    auto edit = [&](const QString &text) {
        w.translation->set_text(text);
        w.changed();
        clock.advance(500);
    };

    // The marker has no counterpart in the source, so this is a plain error and the user is not
    // offered to save anyway.
    edit(QStringLiteral("Сторінка 7 @DIAGRAM1:"));
    dialogs.expect(DialogCall::Error, "Cannot accept");
    w.accept();
    EXPECT_EQ(saved_text(), "");

    // The source says 7 and the edit says 8. That may be a deliberate correction, so it is a
    // question: No leaves the book empty, and Yes saves the text and records the confirmation in
    // the draft.
    edit(QStringLiteral("Сторінка 8"));
    dialogs.expect(DialogCall::YesNo, "Review corrected numbers").answer_with(false);
    w.accept();
    EXPECT_EQ(saved_text(), "");
    EXPECT_TRUE(dialogs.calls().back().message.contains("Line 1:\nSource: Страница 7\nEdited: Сторінка 8"));
    dialogs.expect(DialogCall::YesNo, "Review corrected numbers").answer_with(true);
    w.accept();
    EXPECT_EQ(saved_text(), "Сторінка 8");
    EXPECT_EQ(w.status->text(), "Page 7: Ukrainian translation saved to the book.");
    const JsonRecord d = *w.store->get(key);
    EXPECT_EQ(d.text("status"), "Accepted");
    // The baseline is the book text the draft was last in step with. A later save compares it with
    // the book to notice changes made elsewhere.
    EXPECT_EQ(d.text("baseline"), "Сторінка 8");
    EXPECT_TRUE(d.value("reviewed_numeric_correction").isObject());
    EXPECT_EQ(w.units[key].target, std::optional<QString>("Сторінка 8"));

    // The book's text changed behind the draft: nothing is saved.
    ConnectionPtr c = Connection::open_sqlite(home.path("shelf.sqlite"), {});
    // The book now differs from the baseline "Сторінка 8", as if another program had written to
    // it.
    c->execute("UPDATE page_translations SET content = 'Чужий текст 7' WHERE page_id = ? AND language = 'uk'",
               {shelf.late_page});
    c->commit();
    c->close();
    // The number matches the source again, so the refusal can come only from the changed book
    // text.
    edit(QStringLiteral("Сторінка 7"));
    dialogs.expect(DialogCall::Error, "Cannot accept");
    w.accept();
    EXPECT_EQ(saved_text(), "Чужий текст 7");
    EXPECT_EQ(dialogs.remaining(), 0);
}

TEST_F(TranslatorWindow, ANumberCorrectionIsConfirmedOnceForItsText) {
    TranslatorDialog w(viewer); // page 7, "Страница 7"
    auto edit = [&](const QString &text) {
        w.translation->set_text(text);
        w.changed();
        clock.advance(500);
    };
    // Nothing translated yet: an empty text is not a number correction.
    dialogs.expect(DialogCall::Error, "Cannot accept");
    w.accept();
    // An empty text lacks the 7 of the source as well, but the check for a finished translation
    // comes first and the number question is not asked.
    EXPECT_EQ(dialogs.calls().back().message, "No completed translation.");
    edit(QStringLiteral("Сторінка 8"));
    dialogs.expect(DialogCall::YesNo, "Review corrected numbers").answer_with(true);
    w.accept();
    EXPECT_EQ(w.status->text(), "Page 7: Ukrainian translation saved to the book.");
    // The confirmation is kept with the draft, so the same text can be saved again without asking.
    w.accept();
    EXPECT_EQ(w.status->text(), "Page 7: Ukrainian translation saved to the book.") << "saved again, no question";
    EXPECT_EQ(dialogs.remaining(), 0);
    // Numbers the book already holds stay accepted; a further change of a number asks again.
    edit(QStringLiteral("Сторінка 8."));
    w.accept();
    EXPECT_EQ(w.status->text(), "Page 7: Ukrainian translation saved to the book.");
    edit(QStringLiteral("Сторінка 9."));
    dialogs.expect(DialogCall::YesNo, "Review corrected numbers").answer_with(false);
    w.accept();
    EXPECT_EQ(dialogs.remaining(), 0);
    // The refused save left the baseline at the text last written to the book.
    EXPECT_EQ(w.store->get(*w.current)->text("baseline"), "Сторінка 8.");
}

TEST_F(TranslatorWindow, ARunKeepsEveryFinishedBlockAndAResumeSendsOnlyTheRest) {
    TranslatorDialog w(viewer);
    w.scope->setCurrentText("Book");
    auto finish = [&] {
        // The worker's results reach the window through the scheduler. Waiting alone is not
        // enough; the clock step delivers them and ends the busy state.
        w.wait_for_run();
        clock.advance(150);
        EXPECT_FALSE(w.busy);
    };
    const QString first = "page:" + QString::number(shelf.toc_page), last = "page:" + QString::number(shelf.late_page);
    // The first request succeeds and the second fails, so the run breaks off with one page
    // finished and one still missing.
    viewer.fail_at = 2;
    dialogs.expect(DialogCall::Error, "Translator");
    w.translate();
    EXPECT_TRUE(w.busy);
    // The view is locked for the length of the run and opened again even when the run ends with an
    // error.
    EXPECT_TRUE(w.translation->readonly());
    finish();
    EXPECT_EQ(viewer.requests, 2);
    EXPECT_TRUE(w.store->get(first)->text("text").startsWith("Переклад: Оглавление"));
    EXPECT_EQ(w.store->get(first)->text("status"), "DeepL draft");
    // The failed page may have a draft record or none, but it must not have a text.
    EXPECT_FALSE(w.store->get(last) && !w.store->get(last)->text("text").isEmpty());
    EXPECT_EQ(w.progress_label->text(), "Stopped with an error — completed work retained");
    EXPECT_FALSE(w.translation->readonly());

    viewer.fail_at = 0;
    w.translate();
    finish();
    // The counter runs across both runs: two requests from the first, the failed one included, and
    // one from the second.
    EXPECT_EQ(viewer.requests, 3) << "only the missing page is sent again";
    EXPECT_EQ(w.store->get(last)->text("text"), "Переклад: Страница 7");
    EXPECT_EQ(w.progress_label->text(), "Completed · 100%");
    // The window's own journal can take the lock again, which would fail if the run had left it
    // held in a worker.
    EXPECT_TRUE(w.journal->acquire()) << "the run released the book lock";
    w.journal->release();
}

TEST_F(TranslatorWindow, APauseStopsBeforeTheNextRequestAndALockedBookDoesNotRun) {
    TranslatorDialog w(viewer);
    w.scope->setCurrentText("Book");
    // The fake viewer gets the window's own stop flag and sets it during the first request. That
    // request is still completed, and the second is never sent.
    viewer.pause_of = w.stop;
    viewer.pause_at = 1;
    w.translate();
    w.wait_for_run();
    clock.advance(150);
    EXPECT_EQ(viewer.requests, 1);
    EXPECT_EQ(w.status->text(), "Paused. Saved blocks will be reused.");
    EXPECT_EQ(w.journal->state().text("pause_reason"), "manual");

    GeminiJournal other(w.store);
    // Now the lock is held from outside, so translate() has to return before it starts a run or
    // marks the window busy.
    ASSERT_TRUE(other.acquire());
    w.translate();
    EXPECT_FALSE(w.busy);
    EXPECT_EQ(w.status->text(),
              "This book is already being processed in another window. Please wait or pause that task.");
}

TEST_F(TranslatorWindow, ABookWithoutTextsDoesNotOpen) {
    viewer.book = 99;
    // The constructor itself reports the missing texts. Getting past it is the failure, so no
    // half-open window may come back.
    try {
        TranslatorDialog w(viewer);
        ADD_FAILURE();
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), "This book has no saved Russian or Ukrainian text.");
    }
}

TEST_F(TranslatorWindowPg, TranslatesAndSavesAPageOnPostgresql) {
    {
        TranslatorDialog w(viewer); // opens on page 7
        // The scope is left at its default, so only the page being shown is sent.
        w.translate();
        w.wait_for_run();
        clock.advance(150);
        EXPECT_EQ(w.translation->source_text(), "Переклад: Страница 7");
        w.accept();
        EXPECT_EQ(w.status->text(), "Page 7: Ukrainian translation saved to the book.");
    }
    ConnectionPtr check = schema.connect();
    // The schema name is put in by arg(), since a placeholder can stand for a value but not for an
    // identifier. The %s is left for the driver, where the SQLite queries above use a question
    // mark.
    const auto row = check
                         ->execute(QStringLiteral("SELECT content FROM %1.page_translations WHERE page_id = %s AND "
                                                  "language = 'uk'")
                                       .arg(schema.schema()),
                                   {shelf.late_page})
                         .fetchone();
    check->close();
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)[0].toString(), "Переклад: Страница 7");
}

TEST_F(TranslatorWindow, TheProviderChoiceIsRememberedAtOnceAndTheEditorSettingsWin) {
    {
        TranslatorDialog w(viewer);
        // Choosing the provider is enough: it goes to the book's options and to the editor's
        // settings in the same step.
        w.engine->setCurrentText("Gemini API");
        EXPECT_EQ(w.store->get("@options")->text("engine"), "Gemini API") << "stored before any run";
        EXPECT_EQ(viewer.settings.value("translator_engine"), "Gemini API");
        w.auto_agent_check->setChecked(true);
        EXPECT_EQ(w.store->get("@options")->value("auto_agent"), QJsonValue(true));
        EXPECT_EQ(viewer.settings.value("translator_auto_editor"), "true");
        EXPECT_EQ(viewer.settings.value("translator_editor_engine"), "Agent API");
    }
    // The book's options still say Gemini API, so the two stores disagree and the window has to
    // follow the editor's settings.
    viewer.settings["translator_engine"] = "Claude CLI";
    TranslatorDialog w(viewer);
    EXPECT_EQ(w.engine->currentText(), "Claude CLI");
    EXPECT_TRUE(w.auto_agent_check->isChecked());
}

TEST_F(TranslatorWindow, KeysComeFromTheKeyStoreBeforeTheEnvironment) {
    const QString sessions = translation_sessions_dir(viewer.config);
    QDir().mkpath(sessions);
    // The deepl key is stored empty, agent is stored with a value and gemini is not stored at all.
    // That gives one case for each way a key can be looked up.
    SecretStore(sessions + "/api_keys.dpapi").save({{"deepl", ""}, {"agent", "stored-agent"}});
    qputenv("DEEPL_API_KEY", "env-deepl");
    qputenv("GEMINI_API_KEY", "env-gemini");
    {
        TranslatorDialog w(viewer);
        EXPECT_EQ(w.keys.value("deepl"), "") << "a key saved empty hides the environment";
        EXPECT_EQ(w.keys.value("agent"), "stored-agent");
        EXPECT_EQ(w.keys.value("gemini"), "env-gemini");
        EXPECT_FALSE(w.status->text().contains("API keys"));
    }
    QFile damaged(sessions + "/api_keys.dpapi");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The file still exists but cannot be unlocked, so none of its entries count.
    damaged.write("not a protected key map");
    damaged.close();
    TranslatorDialog w(viewer);
    EXPECT_EQ(w.keys.value("deepl"), "env-deepl");
    // The agent key was only in the damaged file and no environment variable is set for it, so it
    // ends up empty.
    EXPECT_EQ(w.keys.value("agent"), "");
    EXPECT_EQ(w.status->text(), "Saved API keys cannot be unlocked. Re-enter them in Settings and save again.");
    // Environment variables belong to the whole process and would otherwise reach the tests that
    // run afterwards.
    qunsetenv("DEEPL_API_KEY");
    qunsetenv("GEMINI_API_KEY");
}

TEST_F(TranslatorWindow, ThePageTermsAndTheCorrectionWarningsFollowTheSource) {
    QList<eklo::book::thesaurus::ThesaurusEntry> cards(3);
    eklo::book::thesaurus::set_term(cards[0].terms, "ru", "Страница");
    eklo::book::thesaurus::set_term(cards[0].terms, "uk", "сторінка");
    eklo::book::thesaurus::set_term(cards[1].terms, "ru", "глава");
    eklo::book::thesaurus::set_term(cards[1].terms, "uk", "розділ");
    eklo::book::thesaurus::set_term(cards[2].terms, "ru", "стр");
    eklo::book::thesaurus::save_thesaurus(QFileInfo(viewer.config).absolutePath() + "/book_six_language_thesaurus.json",
                                          cards);
    TranslatorDialog w(viewer); // page 7: "Страница 7"
    // "Страница 7" matches the first card and also the third, whose term стр is the beginning of
    // the same word. The card for глава is left out.
    ASSERT_EQ(w.term_tree->topLevelItemCount(), 2);
    EXPECT_EQ(w.term_tree->topLevelItem(0)->text(0), "Страница");
    EXPECT_EQ(w.term_tree->topLevelItem(0)->text(1), "сторінка");
    EXPECT_EQ(w.term_tree->topLevelItem(1)->text(1), "— missing —");
    // The item is in row 1 of the list but its card is number 2 in the file. Code that opens a
    // card must use the stored number and not the row.
    EXPECT_EQ(w.term_tree->topLevelItem(1)->data(0, Qt::UserRole).toInt(), 2) << "the card's place in the thesaurus";

    // The rule applies when its source term is in the Russian text and the avoided word is in the
    // translation. Both are stored in lower case and still match "Страница" and "Листок".
    JsonRecord rule;
    rule.set("source", "страница");
    rule.set("preferred", "сторінка");
    rule.set("avoid", "листок");
    w.correction_store->save(rule);
    w.translation->set_text("Листок 7");
    w.changed();
    clock.advance(500);
    // The hints are put together when the unit is shown, so the view is refreshed after the draft
    // is stored.
    w.show_current();
    EXPECT_TRUE(w.status->text().endsWith("Translation correction: review 'листок' (страница → сторінка)."))
        << w.status->text().toStdString();
    w.go_page(3);
    EXPECT_EQ(w.term_tree->topLevelItemCount(), 1);
    EXPECT_EQ(w.term_tree->topLevelItem(0)->text(0), "глава");
}

TEST_F(TranslatorWindow, TheKeyDialogStoresTheThreeKeysTogetherOrNothing) {
    TranslatorDialog w(viewer);
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<TranslatorSettingsDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->deepl->echoMode(), QLineEdit::Password);
        // The blanks around the key must be trimmed before it is stored and before it is used.
        d->deepl->setText("  new-deepl ");
        d->agent->setText("");
        d->save_button->click();
    });
    w.configure_api();
    EXPECT_EQ(w.keys.value("deepl"), "new-deepl");
    EXPECT_EQ(w.keys.value("agent"), "");
    // The gemini field was never touched and is still written, as an empty entry, because the
    // three keys are saved as one map.
    EXPECT_EQ(w.secrets->load(), (QMap<QString, QString>{{"deepl", "new-deepl"}, {"agent", ""}, {"gemini", ""}}));

    // Uses the same file as the window but a protector that refuses, so the save fails at the
    // point of protecting the keys. The window's own store then reads the file back to show that
    // it is unchanged.
    const SecretStore refusing(w.secrets->path(), std::make_shared<RefusingProtector>());
    TranslatorSettingsDialog d(w, &refusing);
    d.gemini->setText("other");
    dialogs.expect(DialogCall::Error, "Key storage");
    EXPECT_FALSE(d.save());
    EXPECT_EQ(w.secrets->load().value("gemini"), "") << "nothing stored";
}

TEST_F(TranslatorWindow, CodexExportAndImportGoThroughTheDraftMenu) {
    TranslatorDialog w(viewer);
    QTemporaryDir files;
    const QString task_path = files.filePath("task.json");
    // The menu action opens the file dialog at once, so the answer has to be ready before the
    // trigger.
    dialogs.expect(DialogCall::SaveFile, "Export task for Codex").answer_with(task_path);
    w.draft_actions["Export translation for Codex…"]->trigger();
    ASSERT_EQ(dialogs.remaining(), 0);
    const auto &save = dialogs.calls().back();
    EXPECT_EQ(save.file.types, (eklo::toolkit::FileTypes{{"JSON", "*.json"}}));
    EXPECT_EQ(save.file.default_extension, ".json");
    EXPECT_TRUE(save.file.initial_file.startsWith("book7_translate_")) << save.file.initial_file.toStdString();
    // The result name is made from the chosen one, task.json becoming task.result.json in the same
    // folder, and the whole instruction is put on the clipboard for pasting.
    EXPECT_EQ(QApplication::clipboard()->text(), "Process the translation task in \"" + task_path +
                                                     "\". Follow its instructions and write the result to \"" +
                                                     files.filePath("task.result.json") +
                                                     "\". Do not modify the book database.");

    QFile task_file(task_path);
    ASSERT_TRUE(task_file.open(QIODevice::ReadOnly));
    const QJsonObject task = QJsonDocument::fromJson(task_file.readAll()).object();
    QJsonArray rows;
    // Plays the part of the external tool: each text keeps its key and gets exactly as many
    // fragments as were exported, all with the same word.
    for (const QJsonValue &t : task["texts"].toArray()) {
        QJsonArray fragments;
        for (qsizetype i = 0; i < t["fragments"].toArray().size(); ++i) fragments.append("Переклад");
        rows.append(QJsonObject{{"key", t["key"]}, {"fragments", fragments}});
    }
    ASSERT_FALSE(rows.isEmpty());
    QFile result(files.filePath("task.result.json"));
    ASSERT_TRUE(result.open(QIODevice::WriteOnly));
    // The request id is copied from the task, which ties the result to this export.
    result.write(QJsonDocument(QJsonObject{{"request_id", task["request_id"]}, {"translations", rows}}).toJson());
    result.close();

    dialogs.expect(DialogCall::OpenFile, "Import Codex result").answer_with(result.fileName());
    w.draft_actions["Import Codex result…"]->trigger();
    ASSERT_EQ(dialogs.remaining(), 0);
    EXPECT_EQ(dialogs.count(DialogCall::Error), 0) << dialogs.calls().back().message.toStdString();
    for (const QJsonValue &row : rows) {
        const auto d = w.store->get(row["key"].toString());
        ASSERT_TRUE(d);
        // An imported text does not replace the draft. It is stored as a proposal in the agent
        // field and waits for a review.
        EXPECT_EQ(d->text("status"), "Agent review");
        EXPECT_TRUE(d->text("agent").contains("Переклад"));
    }
}
