// The translator's new draft, saved versions and the review of an editor proposal.
#include "eklo_book/editor/translator/tests/translator_window_fixture.h"
#include "eklo_book/editor/translator/translator_review.h"
#include "eklo_book/thesaurus/thesaurus_store.h"
#include "eklo_core/toolkit/ui.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>

using namespace eklo::book;
using namespace eklo::book::translator;
namespace fx = eklo::book::testing;
using fx::DialogCall;
using fx::on_modal;
using fx::TranslatorWindow;

namespace {

// Searches all descendants for an exact label. If there is none, the failure names the wanted
// text, which is easier to trace than the null pointer that is returned.
QPushButton *button(QWidget *window, const QString &text) {
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->text() == text) return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

class TranslatorReview : public TranslatorWindow {
protected:
    // The current draft with its text and an editor proposal, shown.
    void propose(TranslatorDialog &w, const QString &text, const QString &proposal) {
        // Stores text and deepl with the same value, as if DeepL's result had not been edited.
        // After a rejected proposal the tests expect the status to be "DeepL draft" again.
        JsonRecord d = w.draft(*w.current);
        d.set("text", text);
        d.set("deepl", text);
        d.set("agent", proposal);
        d.set("status", "Agent review");
        w.store->put(*w.current, d);
        w.show_current();
    }
    // The view positions of the tag "changed" as the texts they cover.
    static QStringList highlighted(TranslationText *view) {
        QStringList out;
        // Ranges are given as line.column positions, lines from one and columns from zero. Turning
        // them into the covered words keeps the expectations readable.
        for (const auto &range : view->tag_ranges("changed"))
            out << view->get(range.first.to_string(), range.last.to_string());
        return out;
    }
};

} // namespace

TEST_F(TranslatorReview, ANewDraftKeepsTheOldOneInTheVersionsAndTheUkrainianPageIsRefused) {
    TranslatorDialog w(viewer);
    type_at_end(w, "Сторінка 7");
    // Typed text is stored only after a delay, so the clock is moved on before the store is read.
    clock.advance(500);
    // Answering no must leave the draft alone; the same question is then answered with yes.
    dialogs.expect(DialogCall::YesNo, "New draft").answer_with(false);
    w.reset_draft();
    EXPECT_EQ(w.store->get(*w.current)->text("text"), "Сторінка 7");
    dialogs.expect(DialogCall::YesNo, "New draft").answer_with(true);
    w.reset_draft();
    EXPECT_EQ(dialogs.calls().back().message,
              "Start a new translation draft for this text? The current draft will remain in Saved versions.");
    EXPECT_EQ(w.store->get(*w.current)->text("text"), "");
    EXPECT_EQ(w.store->get(*w.current)->text("status"), "Not translated");
    EXPECT_EQ(w.translation->source_text(), "");
    // The newest version comes first, and it must be the text that was just replaced.
    EXPECT_EQ(w.store->history(*w.current).first().record.text("text"), "Сторінка 7");

    w.go_page(2);
    // The refusal shows only in the status line. No dialog is expected, no version is added and
    // the page still has no record.
    const int versions = w.store->history(*w.current).size();
    w.reset_draft();
    EXPECT_EQ(w.status->text(),
              "This page has no Russian source. Use Edit saved book text to reload the Ukrainian text.");
    EXPECT_EQ(w.store->history(*w.current).size(), versions);
    EXPECT_FALSE(w.store->get(*w.current).has_value());
}

TEST_F(TranslatorReview, ARestoredVersionIsCheckedAgainstTheCurrentSource) {
    TranslatorDialog w(viewer);
    type_at_end(w, "Сторінка 7");
    clock.advance(500);
    // set_text and changed together stand for typing. After the delay this text is stored and
    // "Сторінка 7" moves into the versions.
    w.translation->set_text("Сторінка сьома");
    w.changed();
    clock.advance(500);
    JsonRecord moved = w.store->get(*w.current).value();
    moved.set("source", "Страница 8"); // recorded before a source change
    w.store->put(*w.current, moved);
    // Each put moves the replaced record into the versions. Writing the source away and back
    // leaves the current draft with the right source and the newest version with another one.
    JsonRecord back = moved;
    back.set("source", "Страница 7");
    w.store->put(*w.current, back);
    // The handler is installed first because history opens a modal window and returns only when
    // that closes.
    on_modal("saved_versions", [](QWidget *window) {
        EXPECT_EQ(window->windowTitle(), "Saved versions — restore to draft, then review and accept");
        auto *list = window->findChild<QListWidget *>();
        ASSERT_GE(list->count(), 2);
        EXPECT_TRUE(list->item(0)->text().endsWith(" · Needs review")) << list->item(0)->text().toStdString();
        button(window, "Restore selected text to draft")->click(); // nothing selected: nothing happens
        EXPECT_EQ(QApplication::activeModalWidget(), window);
        // Versions run from newest to oldest, so the last row is the text typed first.
        const int first = list->count() - 1; // the oldest, "Сторінка 7"
        list->setCurrentRow(first);
        EXPECT_EQ(window->findChild<QPlainTextEdit *>()->toPlainText(), "Сторінка 7");
        button(window, "Restore selected text to draft")->click();
    });
    w.history();
    const JsonRecord restored = w.store->get(*w.current).value();
    EXPECT_EQ(restored.text("text"), "Сторінка 7");
    // The restored draft carries the current source. Its 7 matches the 7 in that source, so the
    // status is "Edited" and not "Needs review".
    EXPECT_EQ(restored.text("source"), "Страница 7");
    EXPECT_EQ(restored.text("status"), "Edited");
    EXPECT_EQ(w.translation->source_text(), "Сторінка 7");

    // A version that no longer fits the source is marked for review.
    JsonRecord odd = restored;
    // This text has 8 where the source has 7. Storing it and then typing "Сторінка 7" pushes it
    // into the versions as the newest, which is why row 0 is chosen below.
    odd.set("text", "Сторінка 8");
    w.store->put(*w.current, odd);
    w.show_current();
    w.translation->set_text("Сторінка 7");
    w.changed();
    clock.advance(500);
    on_modal("saved_versions", [](QWidget *window) {
        auto *list = window->findChild<QListWidget *>();
        list->setCurrentRow(0); // "Сторінка 8"
        button(window, "Restore selected text to draft")->click();
    });
    w.history();
    EXPECT_EQ(w.store->get(*w.current)->text("status"), "Needs review");
}

TEST_F(TranslatorReview, TheComparisonHighlightsAndRestoresFragmentsFromEitherSide) {
    TranslatorDialog w(viewer);
    // Gives two changes of different kinds: сьома is replaced by 7, and ", нова" is inserted on
    // the right with nothing opposite it on the left.
    propose(w, "Сторінка сьома тут", "Сторінка 7 тут, нова");
    int bells = 0;
    // The bell handler is shared by the whole process and this one refers to a local variable, so
    // the earlier handler is put back before the test ends.
    auto previous_bell = eklo::toolkit::set_bell_handler([&] { ++bells; });
    on_modal("agent_review", [&](QWidget *window) {
        EXPECT_EQ(window->windowTitle(), "Agent changes — review before applying");
        auto *left = window->findChild<TranslationText *>("left");
        auto *right = window->findChild<TranslationText *>("right");
        EXPECT_EQ(highlighted(left), QStringList{"сьома"});
        EXPECT_EQ(highlighted(right), (QStringList{"7", ", нова"}));
        // Saves a picture only when the variable names a directory; the checks do not depend on
        // it.
        if (const char *dir = std::getenv("EKLO_SCREENSHOTS")) window->grab().save(QString(dir) + "/agent_review.png");
        auto *menu = window->findChild<FragmentRestoreMenu *>();
        ASSERT_TRUE(menu);
        // Side 0 is the left text and side 1 the right. Column 2 lies in Сторінка, which both
        // sides share; column 18 is the end of the left text, where the right one goes on.
        EXPECT_FALSE(menu->change_at(0, "1.2")) << "an unchanged word";
        EXPECT_FALSE(menu->change_at(0, "1.18")) << "the insertion has no left side";
        // On the right the inserted piece starts at column 14, so column 15 lies inside it.
        const std::optional<Change> inserted = menu->change_at(1, "1.15");
        ASSERT_TRUE(inserted);
        // A change holds positions, which are valid only for the texts it was computed from. The
        // caller therefore passes those texts along, and restore compares them with what is on
        // display.
        const QString before = left->source_text(), after = right->source_text();
        menu->restore(before, after, *inserted);
        EXPECT_EQ(right->source_text(), "Сторінка 7 тут");
        EXPECT_EQ(highlighted(right), QStringList{"7"});
        // The right text has already lost its insertion, so the copies no longer match. The bell
        // rings once and nothing is altered.
        menu->restore(before, after, *inserted); // the texts changed since: refused
        EXPECT_EQ(bells, 1);
        // Column 10 lies in сьома, which covers columns 9 to 13 on the left. This time the present
        // texts are passed, so the word replaces 7 on the right.
        const std::optional<Change> replaced = menu->change_at(0, "1.10");
        ASSERT_TRUE(replaced);
        menu->restore(left->source_text(), right->source_text(), *replaced);
        EXPECT_EQ(right->source_text(), "Сторінка сьома тут");
        EXPECT_TRUE(highlighted(right).isEmpty());
        EXPECT_TRUE(highlighted(left).isEmpty()) << "identical texts: no highlight";
        right->set_text("Сторінка сьома тут, відредагована");
        window->close(); // keeps the right-hand text as the proposal
    });
    w.review_agent();
    eklo::toolkit::set_bell_handler(previous_bell);
    const JsonRecord d = w.store->get(*w.current).value();
    // Closing stores the right side as the proposal only. The draft's own text stays as it was
    // until the revision is applied.
    EXPECT_EQ(d.text("agent"), "Сторінка сьома тут, відредагована");
    EXPECT_EQ(d.text("status"), "Agent review");
    EXPECT_EQ(d.text("text"), "Сторінка сьома тут");
}

TEST_F(TranslatorReview, ApplyingChecksTheDraftTheTerminologyAndTheProtectedText) {
    TranslatorDialog w(viewer);
    // Clears the status, so the message below can only come from review_agent. With no proposal
    // there is no comparison window to handle.
    w.set_status("");
    w.review_agent();
    EXPECT_EQ(w.status->text(), "No agent revision for this text.");

    propose(w, "Сторінка сьома", "Сторінка 7");
    on_modal("agent_review", [&](QWidget *window) {
        auto *right = window->findChild<TranslationText *>("right");
        // The 8 does not match the 7 in the source, so applying is refused and the text can still
        // be corrected in the same window.
        right->set_text("Сторінка 8");
        dialogs.expect(DialogCall::Error, "Protected structure changed");
        button(window, "Apply revision to draft")->click();
        EXPECT_EQ(QApplication::activeModalWidget(), window) << "open for more editing";
        // Another window saves a term meanwhile.
        QList<thesaurus::ThesaurusEntry> cards(1);
        // The term file lies beside the configuration file. Saving it changes the terminology
        // after the comparison was opened, so even the proposal that now fits is refused.
        thesaurus::set_term(cards[0].terms, "ru", "страница");
        thesaurus::set_term(cards[0].terms, "uk", "сторінка");
        thesaurus::save_thesaurus(QFileInfo(viewer.config).absolutePath() + "/book_six_language_thesaurus.json", cards);
        right->set_text("Сторінка 7");
        dialogs.expect(DialogCall::Error, "Terminology changed");
        button(window, "Apply revision to draft")->click();
        // Rejecting is still allowed after the terminology has changed, as it takes nothing over
        // into the draft.
        button(window, "Reject agent revision")->click();
    });
    w.review_agent();
    // Two errors were shown, and the first is the one before the last. It lists the issues from
    // validate, one per line, so the window and the validation cannot drift apart.
    EXPECT_EQ(dialogs.calls()[dialogs.calls().size() - 2].message, validate("Страница 7", "Сторінка 8").join(u'\n'));
    EXPECT_EQ(w.store->get(*w.current)->text("agent"), "") << "rejected";
    EXPECT_EQ(w.store->get(*w.current)->text("status"), "DeepL draft");
}

TEST_F(TranslatorReview, ADraftChangedElsewhereBlocksEveryActionAndTheWindowClosesWithoutStoring) {
    TranslatorDialog w(viewer);
    propose(w, "Сторінка сьома", "Сторінка 7");
    on_modal("agent_review", [&](QWidget *window) {
        // Writes to the store directly, as a second window would, while the comparison still holds
        // the older draft.
        JsonRecord elsewhere = w.store->get(*w.current).value();
        elsewhere.set("text", "Сторінка сьома!");
        w.store->put(*w.current, elsewhere);
        // Each action compares the stored draft with the one it was opened on. A refusal leaves
        // the window open, which the next round of the loop relies on.
        for (const char *name : {"Apply revision to draft", "Reject agent revision", "Save revision for later"}) {
            dialogs.expect(DialogCall::Error, "Draft changed");
            button(window, name)->click();
            ASSERT_FALSE(dialogs.calls().empty()) << name;
            EXPECT_EQ(dialogs.calls().back().message,
                      "The draft or proposal changed in another window. Reopen comparison before applying.")
                << name;
        }
        // Closing normally stores the right-hand text, but here that would overwrite the other
        // window's work, so the record must stay exactly as it was written above.
        window->close();
    });
    w.review_agent();
    const JsonRecord d = w.store->get(*w.current).value();
    EXPECT_EQ(d.text("text"), "Сторінка сьома!");
    EXPECT_EQ(d.text("agent"), "Сторінка 7");

    // Starts again from a draft that nobody else changes, to show the successful path after the
    // refusals.
    propose(w, "Сторінка сьома", "Сторінка 7");
    on_modal("agent_review", [](QWidget *window) { button(window, "Apply revision to draft")->click(); });
    w.review_agent();
    const JsonRecord applied = w.store->get(*w.current).value();
    EXPECT_EQ(applied.text("text"), "Сторінка 7");
    // The applied proposal is kept beside the text, and the draft is stamped with the terminology
    // revision in force.
    EXPECT_EQ(applied.text("agent"), "Сторінка 7");
    EXPECT_EQ(applied.text("status"), "Edited");
    EXPECT_EQ(applied.text("glossary"), w.revision);
    EXPECT_EQ(w.translation->source_text(), "Сторінка 7");
}
