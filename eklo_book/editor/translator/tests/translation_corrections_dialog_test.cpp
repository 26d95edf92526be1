// The corrections window: rules of a language pair, their scope and state, and the translator's
// prefilled entry.
#include "eklo_book/editor/translator/tests/translator_window_fixture.h"
#include "eklo_book/editor/translator/translation_corrections_dialog.h"

#include <QTreeWidget>

using namespace eklo::book;
using namespace eklo::book::translator;
namespace fx = eklo::book::testing;
using fx::DialogCall;
using fx::ScriptedDialogs;
using fx::TranslatorWindow;

namespace {

// Reads the list as the user sees it: source, preferred translation, scope and whether the rule is
// in use.
QStringList rows(const CorrectionsDialog &window) {
    QStringList out;
    for (int i = 0; i < window.list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = window.list->topLevelItem(i);
        out << QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}.join(" | ");
    }
    return out;
}

// Works through the widgets, as a user would. The New button comes first, because saving with a
// rule selected would change that rule and add none.
void type_rule(CorrectionsDialog &window, const QString &source, const QString &preferred, bool book_only = false) {
    window.new_button->click();
    window.fields["source"]->setPlainText(source);
    window.fields["preferred"]->setPlainText(preferred);
    window.book_only->setChecked(book_only);
    window.save_button->click();
}

// The scripted dialogs answer message boxes in place of a user. They are taken out again in
// TearDown, before the fixture that owns them is destroyed.
class Corrections : public ::testing::Test {
protected:
    void SetUp() override { eklo::toolkit::install_dialogs(&dialogs); }
    void TearDown() override { eklo::toolkit::install_dialogs(nullptr); }
    QTemporaryDir dir;
    // One store for all windows of a test, so a rule saved in one is seen by the next. It is
    // declared after the folder it lives in, and so is released before the folder is removed.
    std::shared_ptr<CorrectionStore> store = std::make_shared<CorrectionStore>(
        dir.filePath("translation_sessions/translation_corrections.sqlite3"));
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(Corrections, RulesAreListedByScopeAndStateInTheBooksThatSeeThem) {
    CorrectionsDialog here(nullptr, store, QString("book-7"), 7, 3);
    EXPECT_EQ(here.windowTitle(), "Translation corrections");
    type_rule(here, "сэмэаи", "семеаі");
    type_rule(here, "  шах ", "атарі", true);
    // The rule just typed is still selected, so this save makes a second version of it. That is
    // why the list keeps two rows and the history holds one entry.
    here.fields["avoid"]->setPlainText("шах");
    here.enabled->setChecked(false);
    here.save_button->click();
    EXPECT_EQ(rows(here), (QStringList{"сэмэаи | семеаі | All books | Yes", "шах | атарі | Book 7 | No"}));
    EXPECT_EQ(here.list->currentItem(), here.list->topLevelItem(1)) << "the saved rule is selected";
    // The second argument leaves out rules that are switched off, so of the two rules visible to
    // this book one remains.
    EXPECT_EQ(store->load(QString("book-7"), true).size(), 1) << "a retired rule reaches no agent";
    const JsonRecord saved = store->load(QString("book-7")).last();
    EXPECT_EQ(saved.text("namespace"), "book-7");
    EXPECT_EQ(saved.value("page").toInt(), 3);
    EXPECT_EQ(store->history(saved.text("id")).size(), 1) << "the first version is kept";

    CorrectionsDialog other(nullptr, store, QString("book-8"), 8, 1);
    EXPECT_EQ(rows(other), QStringList{"сэмэаи | семеаі | All books | Yes"});
    // With no book there is nothing to tie a rule to, so the box is disabled. The list then
    // includes the rule kept for book 7.
    CorrectionsDialog nowhere(nullptr, store);
    EXPECT_FALSE(nowhere.book_only->isEnabled());
    EXPECT_EQ(rows(nowhere).size(), 2) << "without a namespace every rule";

    here.list->setCurrentItem(here.list->topLevelItem(0));
    EXPECT_EQ(here.fields["source"]->toPlainText(), "сэмэаи");
    // Another language pair has its own rules. The form is cleared with the list, so that the next
    // save cannot change the rule selected before.
    here.pair_choice->setCurrentText("CN → EN");
    EXPECT_TRUE(rows(here).isEmpty());
    EXPECT_EQ(here.fields["source"]->toPlainText(), "") << "a new rule";
    type_rule(here, "打吃", "atari");
    EXPECT_EQ(here.languages(), (LanguagePair{"cn", "en"}));
    EXPECT_EQ(store->load(std::nullopt, false, "cn", "en").size(), 1);
    // The Chinese rule is not counted here: without languages the load covers the pair of the
    // first two rules.
    EXPECT_EQ(store->load().size(), 2);
}

TEST_F(Corrections, ARuleWithoutSourceOrTranslationIsRefusedAndTheFormKept) {
    CorrectionsDialog window(nullptr, store);
    // One row lacks the source, the other has only spaces as translation, which count as empty.
    for (const auto &[source, preferred] : {std::pair{"", "атарі"}, std::pair{"атари", "  "}}) {
        dialogs.expect(DialogCall::Error, "Translation corrections");
        type_rule(window, source, preferred);
        EXPECT_EQ(dialogs.calls().back().message, "Enter the source word/phrase and the preferred translation.");
        // Compared with the spaces as typed: a refusal must not tidy or clear what the user
        // entered.
        EXPECT_EQ(window.fields["preferred"]->toPlainText(), preferred);
    }
    EXPECT_TRUE(store->load().isEmpty());
}

TEST_F(Corrections, TheEditorKeepsOneDictionaryWindowPerOwner) {
    QWidget owner;
    const QString config = dir.filePath("book_editor_config.json");
    CorrectionsDialog *first = open_dictionary(&owner, config, QString("book-7"), 7, 2);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible()) << "the first opening shows the window";
    first->hide();
    // The second call gives no book, yet the same window comes back, as it is found by its owner.
    EXPECT_EQ(open_dictionary(&owner, config), first);
    EXPECT_TRUE(first->isVisible()) << "a later one brings it back";
    EXPECT_EQ(first->store->path(), dir.filePath("translation_sessions/translation_corrections.sqlite3"));
    QWidget another;
    CorrectionsDialog *second = open_dictionary(&another, config);
    EXPECT_NE(second, first);
    first->close();
    // No event loop runs here, so deferred deletions are carried out by hand. A window left for
    // deletion by the close is then gone before the next opening.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(open_dictionary(&owner, config), nullptr);
}

TEST_F(TranslatorWindow, ACorrectionRememberedFromASelectionCarriesTheAlignedLines) {
    TranslatorDialog w(viewer);
    w.go_page(3);
    w.translation->set_text("## Розділ 1\n\nЧорні 3 на D4.\n[D0] @DIAGRAM5: підпис@");
    w.changed();
    clock.advance(500);
    // Positions are line and column, with lines from 1, columns from 0 and the end left out: 3.0
    // to 3.6 covers the six letters of "Чёрные".
    w.original->tag_add("sel", "3.0", "3.6");
    w.translation->tag_add("sel", "3.0", "3.5");
    JsonRecord seen;
    // Queued beforehand, because open_corrections returns only after the window is closed. The
    // fields are copied while it is open, and the close lets the call end.
    QTimer::singleShot(0, [&] {
        auto *window = w.findChild<CorrectionsDialog *>();
        ASSERT_TRUE(window);
        for (const char *key : {"source", "forms", "preferred", "ru_example", "uk_example"})
            seen.set(key, window->fields[key]->toPlainText());
        EXPECT_TRUE(window->book_only->isEnabled());
        EXPECT_EQ(window->page, 3);
        window->close();
    });
    w.open_corrections(true);
    EXPECT_EQ(seen.text("source"), "Чёрные");
    EXPECT_EQ(seen.text("forms"), "Чёрные");
    EXPECT_EQ(seen.text("preferred"), "Чорні");
    // The examples are the whole lines around the selections, so a rule shows its words in use.
    EXPECT_EQ(seen.text("ru_example"), "Чёрные 3 на D4.");
    EXPECT_EQ(seen.text("uk_example"), "Чорні 3 на D4.");
}
