// The "Replace Text in Book" dialog offscreen on a SQLite bookshelf: the symbol repair previewed as a
// difference, ticked, applied and undone; Find with Previous and Next; and the refusals.
#include "eklo_book/generator/replace_text_in_book_dialog.h"
#include "eklo_book/generator/testing/saved_text_replacement_checks.h"
#include "eklo_book/generator/text_structure_ui.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::book::generator::testing::ReplacementShelf;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

QString u(const char *text) { return QString::fromUtf8(text); }

struct TemporaryConfig {
    QTemporaryDir dir;
    QString path() const { return dir.filePath("book_editor_config.json"); }
};

class ReplaceDialogTest : public ::testing::Test {
protected:
    eklo::toolkit::VirtualScheduler clock;
    ScriptedDialogs boxes;
    eklo::book::testing::SqliteTestShelf sqlite;
    ReplacementShelf shelf{sqlite.shelf, {}};
    QList<int> turned;
    int refreshed = 0;
    int rebuilds = 0;

    void SetUp() override { shelf.fill(); }
    std::unique_ptr<ReplaceTextInBookDialog> dialog() {
        ReplaceTextContext context;
        context.book_id = 5;
        context.current_page = [] { return 2; };
        context.turn_to_page = [this](int page) { turned << page; };
        context.refresh_text_window = [this] { ++refreshed; };
        context.rebuild_problem_book = [this](auto) { ++rebuilds; };
        context.open_connection = shelf.open();
        context.history_folder = shelf.history.path();
        return std::make_unique<ReplaceTextInBookDialog>(nullptr, context);
    }
    // The symbol pairs "í³ -> ні", "³ -> і" and "Â -> В" on their tab.
    static void tick_repair(ReplaceTextInBookDialog &d) {
        d.tabs->setCurrentIndex(3);
        for (int i : {0, 3, 4}) d.symbol_pairs[i]->setChecked(true);
    }
    static QStringList review_rows(const ReplaceTextInBookDialog &d) {
        QStringList rows;
        for (int i = 0; i < d.replacement_results->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = d.replacement_results->topLevelItem(i);
            rows << QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}.join(" ");
        }
        return rows;
    }
};

} // namespace

TEST_F(ReplaceDialogTest, TheRepairIsPreviewedTickedAppliedAndUndone) {
    const QStringList before = shelf.texts();
    auto d = dialog();
    tick_repair(*d);
    d->preview_button->click();
    EXPECT_EQ(d->status->text(), "Will update 2 page translations. Uncheck pages to exclude them. Pages: 1, 2");
    EXPECT_EQ(review_rows(*d), QStringList({u("☑ 1 ru Вîò ні і ïðàâî"), u("☑ 2 ru Çàäà÷à ні")}));
    const QString shown = d->preview->toPlainText();
    EXPECT_TRUE(shown.startsWith(u("Page 1 [ru]\n--- Before\n+++ After\n@@ -1,1 +1,1 @@\n-Âîò í³ ³ ïðàâî\n"
                                   "+Вîò ні і ïðàâî\n")))
        << shown.toStdString();
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
#ifdef EKLO_TEST_OUTPUT_DIR
    d->grab().save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/replace_text_in_book.png"));
#endif

    // Page 2 unticked by a click in its Apply cell: only page 1 is written.
    QTreeWidgetItem *second = d->replacement_results->topLevelItem(1);
    const QRect cell = d->replacement_results->visualItemRect(second);
    QTest::mouseClick(d->replacement_results->viewport(), Qt::LeftButton, {}, QPoint(10, cell.center().y()));
    EXPECT_EQ(second->text(0), u("☐"));
    boxes.expect(DialogCall::YesNo, "Replace Text in Book").answer_with(true);
    d->apply_button->click();
    EXPECT_EQ(boxes.calls().back().message, "Update 1 page(s) in book 5?");
    EXPECT_EQ(d->status->text(), "Updated 1 page(s). You can continue searching.");
    EXPECT_EQ(shelf.texts()[1], u("1|ru|Вîò ні і ïðàâî"));
    EXPECT_EQ(shelf.texts()[2], before[2]);
    EXPECT_EQ(d->replacement_results->topLevelItemCount(), 0) << "the review is reset";
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(rebuilds, 0) << "a SQLite book is no generated book";

    d->undo_button->click();
    EXPECT_EQ(d->status->text(), "Last replacement undone in 1 page translations.");
    EXPECT_EQ(shelf.texts(), before);
    boxes.expect(DialogCall::Error, "Replace Text in Book");
    d->undo_button->click();
    EXPECT_EQ(boxes.calls().back().message, "There is no saved replacement to undo for this book and database.");
}

TEST_F(ReplaceDialogTest, FindListsTheMatchesAndNextAndPreviousWalkThemRound) {
    auto d = dialog();
    d->find_text->setCurrentText(u("í³"));
    d->next_button->click(); // Next on an empty list runs Find first
    EXPECT_EQ(d->status->text(), "Match 1/2: page 1 [ru], line 1");
    EXPECT_EQ(d->preview->textCursor().block().text(), u("1: Âîò í³ ³ ïðàâî"));
    d->previous_button->click();
    EXPECT_EQ(d->status->text(), "Match 2/2: page 2 [ru], line 1") << "from the first, Previous wraps to the last";
    d->next_button->click();
    EXPECT_EQ(d->status->text(), "Match 1/2: page 1 [ru], line 1");
    EXPECT_EQ(turned, QList<int>({1, 2, 1}));

    d->find_button->click();
    EXPECT_EQ(d->status->text(), "Found 2 matches in 2 page translations. Use Previous / Next to navigate.");
    // A changed option makes the next step search again: English has no match.
    d->language->setCurrentText("en");
    d->next_button->click();
    EXPECT_EQ(d->status->text(), "Found 0 matches in 0 page translations. Use Previous / Next to navigate.");
}

TEST_F(ReplaceDialogTest, RefusalsLeaveTheBookAsItWas) {
    const QStringList before = shelf.texts();
    auto d = dialog();
    d->apply_button->click();
    EXPECT_EQ(d->status->text(), "Select a replacement pair or smart cleanup.");

    tick_repair(*d);
    d->scope->setCurrentText("Page range");
    struct Range {
        QString from, to;
    };
    for (const Range &r : {Range{"0", ""}, Range{"5", "3"}, Range{"x", ""}}) {
        d->from_page->setText(r.from);
        d->to_page->setText(r.to);
        boxes.expect(DialogCall::Error, "Replace Text in Book");
        d->preview_button->click();
        EXPECT_EQ(boxes.calls().back().message,
                  "Enter a valid page range: From must be at least 1; To must be at least From or blank.");
    }
    d->from_page->setText("2");
    d->to_page->clear();
    d->preview_button->click();
    EXPECT_EQ(review_rows(*d).size(), 1) << "pages 2 to the end";

    // Edited after the preview: refused, nothing written.
    shelf.set_text(2, "ru", u("Çàäà÷à í³ ещё"));
    boxes.expect(DialogCall::Error, "Replace Text in Book");
    d->apply_button->click();
    EXPECT_EQ(boxes.calls().back().message,
              "Search options or page text changed. Preview again before applying checked pages.");
    // The scope changed after the preview: refused too.
    d->preview_button->click();
    d->scope->setCurrentText("All pages");
    boxes.expect(DialogCall::Error, "Replace Text in Book");
    d->apply_button->click();
    EXPECT_EQ(boxes.calls().back().message,
              "Search options or active database changed. Preview again before applying checked pages.");
    // Answering No keeps everything.
    d->preview_button->click();
    boxes.expect(DialogCall::YesNo, "Replace Text in Book").answer_with(false);
    d->apply_button->click();
    EXPECT_EQ(review_rows(*d).size(), 2) << "the review stays ready";
    QStringList edited = before;
    edited[2] = u("2|ru|Çàäà÷à í³ ещё");
    EXPECT_EQ(shelf.texts(), edited);
}

TEST_F(ReplaceDialogTest, AddedRulesAreLabelledAndTheSmartCleanupUnticksThePairs) {
    auto d = dialog();
    boxes.expect(DialogCall::Warning, "Replace Text in Book");
    d->add_button->click();
    EXPECT_EQ(boxes.calls().back().message, "The Find field cannot be empty.");
    d->find_style->setCurrentText("H2");
    d->match_action->setCurrentText("Replace style");
    d->replacement_style->setCurrentText("H3");
    d->add_button->click();
    QStringList labels;
    for (QCheckBox *box : d->tabs->widget(0)->findChildren<QCheckBox *>())
        if (box->text().startsWith("[")) labels << box->text() + (box->isChecked() ? " (ticked)" : "");
    EXPECT_EQ(labels, QStringList{"[Literal; H2; Any; partial match] (all matching text)  ->  H3 (ticked)"});
    EXPECT_EQ(d->find_style->currentText(), "Any") << "the filters return to Any";
    EXPECT_EQ(d->match_action->currentText(), "Replace style") << "the action stays";

    tick_repair(*d);
    d->smart_cleanup->setChecked(true);
    for (QCheckBox *box : d->symbol_pairs) EXPECT_FALSE(box->isChecked());
}

TEST_F(ReplaceDialogTest, PresetsAreCheckedStoredAndOfferedInBothLists) {
    TemporaryConfig config;
    BookEditorSettings settings(config.path());
    settings.set("text_replace_presets", QJsonValue(QStringLiteral("not an object")));
    ReplaceTextContext context;
    context.book_id = 5;
    context.open_connection = shelf.open();
    context.settings = &settings;
    ReplaceTextInBookDialog d(nullptr, context);
    EXPECT_EQ(d.find_text->count(), 14) << "a stored value that is not an object is no preset";
    EXPECT_EQ(d.find_text->itemText(0), u("{число}"));

    d.search_mode->setCurrentText("Template");
    d.find_text->setCurrentText("   ");
    d.save_find_preset->click();
    EXPECT_EQ(d.status->text(), "Enter a word or template to save to the list.");
    d.find_text->setCurrentText("{a-b}");
    boxes.expect(DialogCall::Warning, "Save to list");
    d.save_find_preset->click();
    EXPECT_FALSE(settings.get("text_replace_presets").isObject()) << "nothing stored";
    d.find_text->setCurrentText("{xyz}");
    d.save_find_preset->click();
    EXPECT_EQ(d.status->text(), "Saved to the Find and Replace lists.");
    EXPECT_EQ(settings.get("text_replace_presets").toObject(), (QJsonObject{{"{xyz}", "Template"}}));
    EXPECT_EQ(d.replace_text->itemText(d.replace_text->count() - 1), "{xyz}");

    // Picking a template preset sets the mode; a literal one in Replace leaves it.
    d.search_mode->setCurrentText("Literal");
    d.replace_text->textActivated(u("Ход чёрных"));
    EXPECT_EQ(d.search_mode->currentText(), "Literal");
    d.find_text->textActivated(u("Задача {число}"));
    EXPECT_EQ(d.search_mode->currentText(), "Template");
}

TEST_F(ReplaceDialogTest, TheStylesTabsRestyleWholeParagraphs) {
    shelf.set_text(3, "ru", u("## Глава\nчисто"));
    auto d = dialog();
    d->tabs->setCurrentIndex(1);
    d->style_kind->setCurrentText("Paragraph style");
    d->style_paragraph->setCurrentText("H2");
    EXPECT_EQ(d->paragraph_style_from->currentText(), "H2") << "one value shown twice";
    d->paragraph_style_to->setCurrentText("H3");
    d->preview_button->click();
    EXPECT_EQ(d->status->text(), "Will update 1 page translations. Uncheck pages to exclude them. Pages: 3");

    d->tabs->setCurrentIndex(2);
    d->style_panel->source->setCurrentText("H2");
    d->style_panel->target->setCurrentText("H4");
    d->find_button->click();
    EXPECT_EQ(d->status->text(), "Found 1 matches in 1 page translations. Use Previous / Next to navigate.");
    d->preview_button->click();
    EXPECT_TRUE(d->preview->toPlainText().contains(u("-## Глава"))) << d->preview->toPlainText().toStdString();
}

TEST_F(ReplaceDialogTest, InAPageEditorTheSelectedLinesAreReplacedAndUndoneThereOnly) {
    const QStringList stored_before = shelf.texts();
    QPlainTextEdit editor;
    editor.setPlainText(u("первая í³\nвторая í³\nтретья í³\n"));
    ReplaceTextContext context;
    context.book_id = 5;
    context.open_connection = shelf.open();
    context.editor = ReplaceEditorContext{nullptr, &editor, "uk", 7};
    ReplaceTextInBookDialog d(nullptr, context);
    EXPECT_EQ(d.windowTitle(), "Replace in Page Editor");
    EXPECT_EQ(d.language->currentText(), "uk");
    EXPECT_FALSE(d.language->isEnabled());
    d.tabs->setCurrentIndex(3);
    for (int i : {0, 3}) d.symbol_pairs[i]->setChecked(true);

    // No selection in the "Selected text" scope is refused.
    d.scope->setCurrentText("Selected text");
    boxes.expect(DialogCall::Error, "Replace Text in Book");
    d.preview_button->click();
    EXPECT_EQ(boxes.calls().back().message, "Select text in the open book text editor.");

    // From inside line 1 to the very start of line 3: lines 1 and 2 only.
    QTextCursor cursor(editor.document());
    cursor.setPosition(3);
    cursor.setPosition(int(editor.toPlainText().indexOf(u("третья"))), QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    d.preview_button->click();
    EXPECT_EQ(review_rows(d), QStringList{u("☑ 7 uk первая ні")});
    d.apply_button->click();
    EXPECT_EQ(editor.toPlainText(), u("первая ні\nвторая ні\nтретья í³\n"));
    EXPECT_EQ(d.status->text(), "Updated editor text. Save the page to keep changes.");
    EXPECT_EQ(shelf.texts(), stored_before) << "nothing is stored";

    d.undo_button->click();
    EXPECT_EQ(editor.toPlainText(), u("первая í³\nвторая í³\nтретья í³\n"));
    EXPECT_EQ(d.status->text(), "Last replacement in selected text was undone.");
    d.undo_button->click();
    EXPECT_EQ(d.status->text(), "No replacement to undo in this editor session.");

    // The editor's own undo takes a replacement back in one step.
    d.scope->setCurrentText("Current editor");
    d.apply_button->click();
    EXPECT_EQ(editor.toPlainText(), u("первая ні\nвторая ні\nтретья ні\n"));
    editor.undo();
    EXPECT_EQ(editor.toPlainText(), u("первая í³\nвторая í³\nтретья í³\n"));
}

TEST_F(ReplaceDialogTest, WithoutAnEditorContextSelectedTextReadsThePageEditDialogsEditor) {
    const QStringList stored_before = shelf.texts();
    QPlainTextEdit editor;
    editor.setPlainText(u("первая í³\nвторая í³\n"));
    QPlainTextEdit *active = nullptr; // the page edit dialog's active editor; none open at first
    ReplaceTextContext context;
    context.book_id = 5;
    context.current_page = [] { return 4; };
    context.open_connection = shelf.open();
    context.history_folder = shelf.history.path();
    context.active_editor = [&active] { return active; };
    ReplaceTextInBookDialog d(nullptr, context);
    EXPECT_EQ(d.windowTitle(), "Replace Text in Book");
    QStringList scopes;
    for (int i = 0; i < d.scope->count(); ++i) scopes << d.scope->itemText(i);
    EXPECT_EQ(scopes, QStringList({"All pages", "Page range", "Selected text"}));
    d.tabs->setCurrentIndex(3);
    for (int i : {0, 3}) d.symbol_pairs[i]->setChecked(true);
    d.scope->setCurrentText("Selected text");
    EXPECT_FALSE(d.from_page->isEnabled());

    struct Refusal {
        const char *what;
        std::function<void()> arrange;
        QString message;
    };
    const std::vector<Refusal> refusals = {
        {"no edit dialog open", [] {}, "Open the text editor and select text first."},
        {"nothing selected", [&] { active = &editor; }, "Select text in the open book text editor."},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.what);
        r.arrange();
        boxes.expect(DialogCall::Error, "Replace Text in Book");
        d.preview_button->click();
        EXPECT_EQ(boxes.calls().back().message, r.message);
    }

    QTextCursor cursor(editor.document());
    cursor.setPosition(2);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    d.preview_button->click();
    EXPECT_EQ(review_rows(d), QStringList{u("☑ 4 All translations первая ні")}) << "the main window's page";
    d.apply_button->click();
    EXPECT_EQ(editor.toPlainText(), u("первая ні\nвторая í³\n"));
    EXPECT_EQ(d.status->text(), "Updated selected text. You can continue searching.");
    EXPECT_EQ(shelf.texts(), stored_before) << "nothing is stored";

    d.undo_button->click();
    EXPECT_EQ(editor.toPlainText(), u("первая í³\nвторая í³\n"));
    // With the editor's replacement undone, Undo turns to the stored history, which holds nothing.
    boxes.expect(DialogCall::Error, "Replace Text in Book");
    d.undo_button->click();
    EXPECT_EQ(boxes.calls().back().message, "There is no saved replacement to undo for this book and database.");
}

TEST_F(ReplaceDialogTest, EachGoKeyboardInsertsIntoItsOwnFieldAtTheKeptSelection) {
    auto d = dialog();
    struct Case {
        const char *what;
        QPushButton *button;
        QLineEdit *field;
        int tab;
    };
    const std::vector<Case> cases = {
        {"Find", d->find_keyboard, d->find_text->lineEdit(), 0},
        {"Replace", d->replace_keyboard, d->replace_text->lineEdit(), 0},
        {"Text to find", d->style_keyboard, d->style_text, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        d->tabs->setCurrentIndex(c.tab);
        for (const Case &other : cases) other.field->setText("ab cd");
        c.field->setSelection(3, 2);
        // The focus goes to another widget, which makes a line edit drop its selection.
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        QApplication::sendEvent(c.field, &out);
        c.button->click();
        auto *keyboard = qobject_cast<eklo::toolkit::TopWindow *>(QApplication::activeModalWidget());
        ASSERT_NE(keyboard, nullptr);
        QStringList labels;
        for (QLabel *label : keyboard->findChildren<QLabel *>()) labels << label->text();
        EXPECT_TRUE(labels.contains("Symbols are inserted into the chosen Replace field."));
        QPushButton *black = nullptr;
        for (QPushButton *b : keyboard->findChildren<QPushButton *>())
            if (b->text() == u("●")) black = b;
        ASSERT_NE(black, nullptr);
        black->click();
        black->click();
        EXPECT_EQ(c.field->text(), u("ab ●●")) << "the selection replaced, then the symbol after it";
        for (const Case &other : cases)
            if (other.field != c.field) EXPECT_EQ(other.field->text(), "ab cd");
        keyboard->destroy_window();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Replace is disabled unless the action replaces text: the button and the symbols are ignored.
    d->tabs->setCurrentIndex(0);
    d->replace_text->setCurrentText("x");
    d->replace_keyboard->click();
    auto *keyboard = qobject_cast<eklo::toolkit::TopWindow *>(QApplication::activeModalWidget());
    ASSERT_NE(keyboard, nullptr);
    d->match_action->setCurrentText("Bold");
    for (QPushButton *b : keyboard->findChildren<QPushButton *>())
        if (b->text() == u("○")) b->click();
    EXPECT_EQ(d->replace_text->currentText(), "x");
    keyboard->destroy_window();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    d->replace_keyboard->click();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no keyboard for a disabled field";
}

TEST_F(ReplaceDialogTest, TheSpaceKeyTogglesTheFirstSelectedReviewRow) {
    const QStringList before = shelf.texts();
    auto d = dialog();
    tick_repair(*d);
    d->preview_button->click();
    ASSERT_EQ(review_rows(*d).size(), 2);
    QTreeWidgetItem *first = d->replacement_results->topLevelItem(0);
    QTreeWidgetItem *second = d->replacement_results->topLevelItem(1);
    struct Step {
        QList<QTreeWidgetItem *> selected;
        QString first_mark, second_mark;
    };
    const std::vector<Step> steps = {
        {{second, first}, u("☐"), u("☑")}, // the first in the list, whatever the order of selecting
        {{first, second}, u("☑"), u("☑")},
        {{second}, u("☑"), u("☐")},
        {{}, u("☑"), u("☐")}, // nothing selected: nothing toggles
    };
    for (const Step &s : steps) {
        d->replacement_results->clearSelection();
        for (QTreeWidgetItem *item : s.selected) item->setSelected(true);
        QTest::keyClick(d->replacement_results, Qt::Key_Space);
        EXPECT_EQ(first->text(0), s.first_mark);
        EXPECT_EQ(second->text(0), s.second_mark);
    }
    boxes.expect(DialogCall::YesNo, "Replace Text in Book").answer_with(true);
    d->apply_button->click();
    EXPECT_EQ(boxes.calls().back().message, "Update 1 page(s) in book 5?");
    EXPECT_NE(shelf.texts()[1], before[1]);
    EXPECT_EQ(shelf.texts()[2], before[2]) << "the row unticked by the key is not written";
}
