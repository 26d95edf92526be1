/*
 * Drives the OCR dictionary's rule dialog, rules list and review window through their widgets and
 * checks what reaches the text, the rules file and the journal. Tests seed rules with save_rule
 * and hand the same path to the windows, so load_rules shows what those stored. Review tests use a
 * local QString as the editor, read and written through two lambdas. Nobody can answer a modal
 * window here, so boxes are announced to ScriptedDialogs before the step that opens them, and
 * add_rule's dialog goes through the replaceable rule_dialog_runner.
 */
#include "eklo_book/text/ocr_dictionary.h"
#include "eklo_book/text/ocr_dictionary_file.h"
#include "eklo_book/text/ocr_dictionary_scan.h"
#include "eklo_book/text/window/ocr_dictionary_ui.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::ocr_dictionary;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// processEvents leaves deferred deletions queued when no event loop is running, so the second call
// delivers them; without it, windows closed through deleteLater would linger after their test.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Returns the first descendant, at any depth, with exactly this caption. Null means there is none,
// which some tests expect in order to show that a window does not offer an action.
QPushButton *button(QWidget *in, const QString &caption) {
    for (QPushButton *b : in->findChildren<QPushButton *>())
        if (b->text() == caption) return b;
    return nullptr;
}

// findText gives -1 for an unknown label, and setCurrentIndex(-1) clears the combo, so a misspelt
// label shows up as an empty choice and not as an error here.
void choose_label(QComboBox *combo, const QString &label) { combo->setCurrentIndex(combo->findText(label)); }

// Drives the rule dialog in place of the modal wait: `script` edits it, then Save is pressed.
struct ScriptedRuleDialog {
    std::function<void(RuleDialog *)> script;
    QStringList titles;
    // Initialised before the constructor body runs, so it holds the runner that was there before
    // the replacement.
    RuleDialogRunner previous = rule_dialog_runner();
    ScriptedRuleDialog() {
        // The lambda keeps this object's address, so the object must stay in place until its
        // destructor restores the old runner.
        rule_dialog_runner() = [this](RuleDialog *dialog) -> std::optional<Rule> {
            titles << dialog->windowTitle();
            if (script) script(dialog);
            // The result is taken before the window goes. A refused save gives nullopt and leaves
            // the dialog open, which is why it may still need closing below.
            std::optional<Rule> result = dialog->save() ? dialog->result() : std::nullopt;
            if (!dialog->is_destroyed()) dialog->destroy_window();
            return result;
        };
    }
    ~ScriptedRuleDialog() { rule_dialog_runner() = previous; }
};

class OcrWindows : public ::testing::Test {
protected:
    // Declared before path, whose initialiser calls filePath on it. The files are removed with the
    // fixture, after TearDown has delivered pending deletions.
    QTemporaryDir dir;
    QString path = dir.filePath("book_text_autoreplace.json");
    Rule rule(const QJsonObject &fields, const QString &book = "7", const QString &language = "ru") {
        return new_rule(book, language, fields);
    }
    void TearDown() override { settle(); }
};

} // namespace

// Pins value, label and order together. Other tests pick combo entries and compare table cells by
// these labels, so rewording one affects them too.
TEST(OcrChoices, LabelsInOrder) {
    QStringList rows;
    for (const RuleChoice &c : CHOICES())
        rows << QStringLiteral("%1=%2:%3").arg(c.field, c.value, QString::fromUtf8(c.label));
    EXPECT_EQ(rows,
              (QStringList{"mode=exact:Точное совпадение", "mode=word:Слово / фраза", "mode=template:Шаблон",
                           "action=ask:Подтверждать", "action=auto:Автоматически", "action=ignore:Не считать ошибкой",
                           "scope=book:Эта книга", "scope=language:Все книги языка", "context=all:Весь текст",
                           "context=body:Обычный текст", "context=caption:Подписи", "context=move:Обозначения ходов",
                           "target=text:Текст", "target=black:Чёрный камень с номером",
                           "target=white:Белый камень с номером"}));
}

TEST_F(OcrWindows, RuleDialogFieldStatesPlaceholdersAndIgnore) {
    auto *dialog = new RuleDialog(nullptr, rule({{"find", "6."}}), path);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Правило OCR"));
    EXPECT_EQ(dialog->size(), QSize(680, 640));
    EXPECT_EQ(dialog->action_choice->currentText(), QStringLiteral("Подтверждать"));
    // Position 2 is the end of "6.", so the placeholder lands after the dot. The test chooses no
    // mode, yet the dialog must now show the template one.
    dialog->find_field->setCursorPosition(2);
    button(dialog, "{число}")->click();
    EXPECT_EQ(dialog->find_field->text(), QStringLiteral("6.{число}"));
    EXPECT_EQ(dialog->mode_choice->currentText(), QStringLiteral("Шаблон"));

    // A stone target makes its own replacement from the number, so the field is switched off.
    // insert_into is called directly to show that it respects this without help from a disabled
    // button.
    choose_label(dialog->target_choice, "Белый камень с номером");
    EXPECT_FALSE(dialog->replacement_field->isEnabled());
    dialog->insert_into(dialog->replacement_field, "x");
    EXPECT_EQ(dialog->replacement_field->text(), QString()) << "a disabled field takes nothing";
    choose_label(dialog->target_choice, "Текст");
    // The text is entered while the field is enabled; saving as "ignore" must drop it, so the
    // stored replacement is empty.
    dialog->replacement_field->setText("abc");
    choose_label(dialog->action_choice, "Не считать ошибкой");
    EXPECT_FALSE(dialog->replacement_field->isEnabled());
    EXPECT_FALSE(dialog->target_choice->isEnabled());
    EXPECT_FALSE(dialog->replacement_keyboard->isEnabled());
    ASSERT_TRUE(dialog->save());
    EXPECT_EQ(dialog->result()->value("replacement").toString(), QString());
    EXPECT_EQ(dialog->result()->value("action").toString(), QStringLiteral("ignore"));
}

TEST_F(OcrWindows, RuleDialogRefusesAnInvalidRuleAndStaysOpen) {
    ScriptedDialogs boxes;
    // The search defines only {число}, so {буква} in the replacement would have nothing to fill
    // it.
    auto *dialog = new RuleDialog(nullptr, rule({{"find", "6.{число}"}, {"mode", "template"}}), path);
    dialog->replacement_field->setText(QStringLiteral("б.{буква}"));
    boxes.expect(DialogCall::Error, "Словарь OCR");
    EXPECT_FALSE(dialog->save());
    EXPECT_EQ(boxes.calls()[0].message, QStringLiteral("Подстановка замены отсутствует в поиске: буква"));
    EXPECT_FALSE(dialog->is_destroyed());
    dialog->destroy_window();
}

TEST_F(OcrWindows, AddRuleOpensTheStoredEntryAndEditingIntoAnotherKeyTakesItOver) {
    const Rule stored = save_rule(path, rule({{"find", "ход"}, {"replacement", "ХОД"}}));
    const Rule other = save_rule(path, rule({{"find", "ходы"}, {"replacement", "ХОДЫ"}}));
    ScriptedRuleDialog dialogs;
    // No script is set, so the dialog is saved as opened. "ХОД" differs from the stored "ход" only
    // in case and still opens that entry: the id is the same and the file keeps two rules.
    std::optional<Rule> saved = add_rule(nullptr, path, "7", "ru", QStringLiteral("ХОД"));
    EXPECT_EQ(dialogs.titles, QStringList{"Правило OCR — существующее правило"});
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->value("id"), stored.value("id"));
    EXPECT_EQ(load_rules(path).size(), 2);

    // Editing "ходы" into "ход": the box about the existing rule, and that entry is loaded instead.
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Info, "Словарь OCR");
    auto *dialog = new RuleDialog(nullptr, other, path);
    dialog->find_field->setText(QStringLiteral("ход"));
    // The first save fails because "ход" already belongs to another entry. The dialog then takes
    // over that entry's id and replacement, and the second save goes through under that id.
    EXPECT_FALSE(dialog->save());
    EXPECT_EQ(boxes.calls()[0].message,
              QStringLiteral("Такое правило уже есть. Открыты его настройки; проверьте их и сохраните изменения."));
    EXPECT_EQ(dialog->rule.value("id"), stored.value("id"));
    EXPECT_EQ(dialog->replacement_field->text(), QStringLiteral("ХОД"));
    ASSERT_TRUE(dialog->save());
    EXPECT_EQ(dialog->result()->value("id"), stored.value("id"));
}

TEST_F(OcrWindows, RulesFrameListsTheBooksAndTheLanguagesRulesAndExportsThem) {
    save_rule(path, rule({{"find", "своя"}, {"replacement", "x"}}));
    // Language scope makes this rule visible in book 7 although it was made for book 9. The next
    // two stay out, one by its book and the other by its language, so two of four stored rules are
    // listed.
    save_rule(path, rule({{"find", "общая"},
                          {"scope", "language"},
                          {"target", "black"},
                          {"find", "ч{число}"},
                          {"mode", "template"},
                          {"enabled", false}},
                         "9"));
    save_rule(path, rule({{"find", "чужая"}}, "8"));
    save_rule(path, rule({{"find", "английская"}}, "7", "en"));
    OcrContext context;
    context.book_id = "7";
    context.language = "ru";
    RulesFrame frame(nullptr, path, context);
    ASSERT_EQ(frame.table->children().size(), 2);
    // Row ids are positions in the list. The last column has a tick for an enabled rule and is
    // empty for a disabled one, and a stone target shows its label in place of a replacement text.
    EXPECT_EQ(frame.table->values("0"), (QStringList{"своя", "x", "Подтверждать", "Эта книга", "Весь текст", "✓"}));
    EXPECT_EQ(frame.table->values("1"), (QStringList{"ч{число}", "Чёрный камень с номером", "Подтверждать",
                                                     "Все книги языка", "Весь текст", ""}));
    EXPECT_EQ(button(&frame, "Просмотр / Review текущего текста"), nullptr);
    EXPECT_EQ(button(&frame, "Проверить всю книгу"), nullptr);

    frame.table->selection_set({"1"});
    frame.toggle();
    EXPECT_EQ(frame.table->values("1").last(), QStringLiteral("✓"));

    ScriptedDialogs boxes;
    const QString exported = dir.filePath("export.json");
    boxes.expect(DialogCall::SaveFile).answer_with(exported);
    frame.export_rules();
    QFile f(exported);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject written = QJsonDocument::fromJson(f.readAll()).object();
    EXPECT_EQ(written.value("version").toInt(), 2);
    // The export follows the list and not the file, so the rules of book 8 and of English are
    // absent.
    QStringList finds;
    for (const QJsonValue &r : written.value("ocr_rules").toArray()) finds << r.toObject().value("find").toString();
    EXPECT_EQ(finds, (QStringList{"своя", "ч{число}"}));

    // Removing "своя" shortens both the list and the file: four stored rules become three, and the
    // unlisted ones stay.
    frame.table->selection_set({"0"});
    frame.remove();
    EXPECT_EQ(frame.table->children().size(), 1);
    EXPECT_EQ(load_rules(path).size(), 3);
}

TEST_F(OcrWindows, ReviewCommitsTogetherUndoesOneAndRefusesStaleText) {
    save_rule(path, rule({{"find", "кот"}, {"replacement", "кит"}}));
    save_rule(path, rule({{"find", "дом"}, {"replacement", "дым"}}));
    QString text = QStringLiteral("кот и дом");
    // The test does not create the history folder, so reading the journal back below also shows
    // that a commit makes it.
    const QString journal_path = dir.filePath("history/book7-page3-ru.json");
    // Both lambdas refer to text, so it has to outlive the dialog. Reading it back through the
    // first one is how the dialog can notice a change made elsewhere.
    auto *review = new ReviewDialog(
        nullptr, path, "7", "ru", text, [&] { return text; }, [&](const QString &t) { text = t; }, 3, journal_path);
    EXPECT_EQ(review->windowTitle(), QStringLiteral("OCR — просмотр, Review и журнал"));
    EXPECT_EQ(review->places->values("0"), (QStringList{"3", "кот", "кит", "Подтверждать"}));
    EXPECT_EQ(review->status->text(),
              QStringLiteral("Совпадений: 2. Применено: 0. Текст книги сохраняется штатной кнопкой редактора."));
    // After a replacement the next open place becomes the selected one, so two calls take "кот"
    // and then "дом" with no selection in between.
    review->replace_selected();
    review->replace_selected();
    EXPECT_EQ(text, QStringLiteral("кит и дым"));
    ASSERT_TRUE(review->journal.has_value());
    EXPECT_EQ(review->journal->edits.size(), 2);
    EXPECT_EQ(read_journal(journal_path)->edits.size(), 2);
    EXPECT_EQ(review->journal_table->children().size(), 2);

    // Undo works per edit: edit 0 puts "кот" back while "дым" stays. Edits keep their numbers, so
    // the remaining row is still "1" and the file lists 0 as undone.
    review->journal_table->selection_set({"0"});
    review->undo_selected();
    EXPECT_EQ(text, QStringLiteral("кот и дым"));
    EXPECT_EQ(review->journal_table->children(), QStringList{"1"});
    EXPECT_EQ(read_journal(journal_path)->undone, QList<int>{0});

    // Typing in the editor meanwhile: the next commit is refused and nothing changes.
    text += QStringLiteral(" !");
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Словарь OCR");
    button(review, "Заменить")->click();
    EXPECT_EQ(boxes.calls()[0].message,
              QStringLiteral("Текст изменился вне Review. Закройте и откройте просмотр заново."));
    EXPECT_EQ(text, QStringLiteral("кот и дым !"));
    // The journal belongs to the text without " !", so it cannot be opened over the current one
    // either. This is the second box of the same script, hence index 1 below.
    boxes.expect(DialogCall::Error, "Словарь OCR");
    button(review, "Открыть последний журнал")->click();
    EXPECT_EQ(boxes.calls()[1].message, QStringLiteral("Журнал относится к другой версии текста"));
    review->destroy_window();

    // Reopened over the new text it works again.
    auto *again = new ReviewDialog(
        nullptr, path, "7", "ru", text, [&] { return text; }, [&](const QString &t) { text = t; }, 3, journal_path);
    // Both rules ask for confirmation, so accept_automatic has nothing to take; replace_selected
    // then changes the one place left, "кот".
    again->accept_automatic();
    again->replace_selected();
    EXPECT_EQ(text, QStringLiteral("кит и дым !"));
    again->destroy_window();
}

TEST_F(OcrWindows, ReviewAcceptsAllOfOneRuleButNoConflict) {
    save_rule(path, rule({{"find", "кот"}, {"replacement", "кит"}}));
    // The rule above ignores case, so it claims "Кот" too, with a different result from this
    // case-sensitive one; that makes the first word a conflict. The two lowercase words match the
    // first rule alone.
    save_rule(path, rule({{"find", "Кот"}, {"replacement", "код"}, {"case_sensitive", true}}));
    QString text = QStringLiteral("Кот, кот и кот");
    auto *review = new ReviewDialog(
        nullptr, path, "7", "ru", text, [&] { return text; }, [&](const QString &t) { text = t; });
    EXPECT_EQ(review->places->values("0").last(), QStringLiteral("Конфликт — выбрать"));
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Словарь OCR");
    button(review, "Все этого правила")->click();
    EXPECT_EQ(boxes.calls()[0].message, QStringLiteral("Конфликтующие совпадения подтверждаются отдельно"));
    // Skipping the conflict moves on to the first lowercase "кот". Accepting its rule then changes
    // both lowercase words and leaves "Кот" as it was.
    review->skip_selected();
    review->accept_all_of_rule();
    EXPECT_EQ(text, QStringLiteral("Кот, кит и кит"));
    review->destroy_window();
}

TEST_F(OcrWindows, WholeBookCheckIsReadOnly) {
    save_rule(path, rule({{"find", "ход"}, {"replacement", "ХОД"}}));
    OcrContext context;
    context.book_id = "7";
    context.language = "ru";
    // A line of @ and a number starts a page, so the matches are listed under pages 3 and 4.
    context.book_source = [] { return QStringLiteral("@3\nход\n\n@4\nещё ход"); };
    RulesFrame frame(nullptr, path, context);
    ReviewDialog *review = frame.check_whole_book();
    EXPECT_EQ(review->places->values("0").front(), QStringLiteral("3"));
    EXPECT_EQ(review->places->values("1").front(), QStringLiteral("4"));
    EXPECT_FALSE(button(review, "Заменить")->isEnabled());
    EXPECT_FALSE(button(review, "Все этого правила")->isEnabled());
    EXPECT_FALSE(button(review, "Автоматические")->isEnabled());
    EXPECT_EQ(button(review, "Отменить весь запуск"), nullptr);
    EXPECT_EQ(review->status->text(), QStringLiteral("Совпадений в книге: 2. Только просмотр."));
    review->skip_selected();
    EXPECT_EQ(review->status->text(), QStringLiteral("Совпадений в книге: 1. Только просмотр."));

    // The place's text already has an entry: the dialog opens on it, and the user marks it.
    ScriptedRuleDialog dialogs;
    dialogs.script = [](RuleDialog *d) { choose_label(d->action_choice, "Не считать ошибкой"); };
    // Once the rule says ignore, the remaining match no longer counts and the status falls to 0.
    // The file still holds one rule, because the entry was changed and not added again.
    review->ignore_selected();
    EXPECT_EQ(dialogs.titles, QStringList{"Правило OCR — существующее правило"});
    EXPECT_EQ(review->status->text(), QStringLiteral("Совпадений в книге: 0. Только просмотр."));
    ASSERT_EQ(load_rules(path).size(), 1);
    EXPECT_EQ(load_rules(path)[0].value("action").toString(), QStringLiteral("ignore"));
    review->destroy_window();
}

TEST_F(OcrWindows, TemplateRuleForAWhiteStoneSavedAndApplied) {
    ScriptedRuleDialog dialogs;
    // Builds the search "O{число}": the letter, the cursor behind it, then the placeholder button.
    // The white stone target supplies the replacement, so none is typed.
    dialogs.script = [](RuleDialog *d) {
        d->find_field->setText(QStringLiteral("O"));
        d->find_field->setCursorPosition(1);
        button(d, "{число}")->click();
        choose_label(d->target_choice, "Белый камень с номером");
    };
    ASSERT_TRUE(add_rule(nullptr, path, "7", "ru").has_value());
    // Over Tesseract's reading of a printed page of commentary, where "○12" came out as "O12".
    QFile fixture(QStringLiteral(EKLO_TEXT_TEST_DATA "/go_commentary_ocr.txt"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(fixture.readAll());
    QString text = page;
    auto *review = new ReviewDialog(
        nullptr, path, "7", "ru", text, [&] { return text; }, [&](const QString &t) { text = t; });
    // The template takes 12 from "O12" and yields "○12". No page number was passed to the dialog,
    // and the page column reads 1.
    ASSERT_EQ(review->places->children().size(), 1);
    EXPECT_EQ(review->places->values("0"), (QStringList{"1", "O12", "○12", "Подтверждать"}));
    review->replace_selected();
    QString expected = page;
    expected.replace(QStringLiteral("Ход O12"), QStringLiteral("Ход ○12"));
    EXPECT_EQ(text, expected);
    review->destroy_window();
}

TEST_F(OcrWindows, RuleDialogSymbolKeyboardsGoIntoTheirField) {
    QPointer<RuleDialog> dialog = new RuleDialog(nullptr, rule({{"find", "ч"}}), path);
    dialog->show_modal();
    dialog->find_field->setCursorPosition(1);
    // False aims the keyboard at the search field, true at the replacement.
    dialog->open_symbol_keyboard(false);
    auto *keyboard = qobject_cast<eklo::toolkit::TopWindow *>(QApplication::activeModalWidget());
    ASSERT_TRUE(keyboard && keyboard != dialog);
    button(keyboard, "❶")->click();
    EXPECT_EQ(dialog->find_field->text(), QStringLiteral("ч❶"));
    button(keyboard, "Закрыть")->click();
    settle();
    EXPECT_EQ(QApplication::activeModalWidget(), dialog.data());

    // Into the replacement: the result becomes "Текст" first; never for an "ignore" rule.
    choose_label(dialog->target_choice, "Чёрный камень с номером");
    dialog->open_symbol_keyboard(true);
    EXPECT_EQ(dialog->target_choice->currentText(), QStringLiteral("Текст"));
    auto *second = qobject_cast<eklo::toolkit::TopWindow *>(QApplication::activeModalWidget());
    ASSERT_TRUE(second && second != dialog);
    button(second, "○")->click();
    EXPECT_EQ(dialog->replacement_field->text(), QStringLiteral("○"));
    button(second, "Закрыть")->click();
    settle();
    choose_label(dialog->action_choice, "Не считать ошибкой");
    dialog->open_symbol_keyboard(true);
    EXPECT_EQ(QApplication::activeModalWidget(), dialog.data());
    dialog->destroy_window();
}

TEST_F(OcrWindows, NoStoredJournalForTheText) {
    QString text = QStringLiteral("кот");
    // No rule is saved and no file exists at this journal path, so there is neither a place to
    // replace nor an earlier run to open.
    auto *review = new ReviewDialog(
        nullptr, path, "7", "ru", text, [&] { return text; }, [&](const QString &t) { text = t; }, 1,
        dir.filePath("none.json"));
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Словарь OCR");
    button(review, "Открыть последний журнал")->click();
    EXPECT_EQ(boxes.calls()[0].message, QStringLiteral("Сохранённого журнала для этого текста нет"));
    review->undo_all(); // nothing to undo
    EXPECT_EQ(text, QStringLiteral("кот"));
    review->destroy_window();
}
