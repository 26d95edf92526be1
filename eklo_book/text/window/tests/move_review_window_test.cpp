/*
 * Drives the review of doubtful move numbers, stray symbols and unknown words over the edit
 * dialog's Russian editor. Each test puts a text into that editor, opens the review, which first
 * applies the automatic dictionary rules, and then steps through the places with the review's own
 * buttons. A step can change the editor, the place shown and the proposal, so the checks follow
 * all three in order. Settings, rules, terms and database belong to a temporary home, and the
 * fixture restores the global config path afterwards.
 */
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/text/ocr_dictionary.h"
#include "eklo_book/text/ocr_dictionary_file.h"
#include "eklo_book/text/page_text_data.h"
#include "eklo_book/text/spellcheck.h"
#include "eklo_book/text/window/book_text_edit_dialog.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_book/text/window/move_review_window.h"
#include "eklo_book/text/window/ocr_dictionary_ui.h"
#include "eklo_book/thesaurus/thesaurus_store.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// processEvents leaves deferred deletions pending outside an event loop, so they are sent here by
// hand.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Book 3: page 1 declares "Ход белых", page 2 is reviewed in Russian.
class MoveReview : public ::testing::Test {
protected:
    fx::TemporaryDataHome home;
    // Read while the fixture is constructed, before SetUp redirects the path, so TearDown can
    // restore the real one.
    QString previous_config = book_editor_config_path();
    std::unique_ptr<BookEditorSettings> settings;
    std::unique_ptr<BookTextWindow> window;
    // The rule file the review reads. A test that needs rules, or a broken file, must write it
    // before calling open.
    QString path = home.path("book_text_autoreplace.json");

    void SetUp() override {
        // The function returns a reference to the shared path. It is redirected first so that the
        // settings and all that follows use the temporary home.
        book_editor_config_path() = home.path("book_editor_config.json");
        settings = std::make_unique<BookEditorSettings>(book_editor_config_path());
        const QString db = home.path("shelf.sqlite");
        ConnectionPtr c = Connection::open_sqlite(db, {.create = true});
        create_bookshelf_schema(c);
        c->execute("INSERT INTO books (book_id, book_name, pdf_path) VALUES (3, 'b', 'b.pdf')");
        c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (10, 3, 1), (20, 3, 2)");
        c->execute("INSERT INTO page_translations (page_id, language, content) VALUES (10, 'ru', 'Ход белых.'), "
                   "(20, 'ru', 'x')");
        c->commit();
        c->close();
        fx::activate_profile(home, DatabaseConfig::create_sqlite(db));
        _reset_db_manager();
        BookTextHost host;
        // A borrowed pointer: the settings must live until the window is reset in TearDown.
        host.settings_manager = settings.get();
        host.total_pages = [] { return std::optional<int>(2); };
        host._get_book_primary_language = [] { return QStringLiteral("ru"); };
        window = std::make_unique<BookTextWindow>(host);
        window->update_for_page(3, 2);
    }
    void TearDown() override {
        // The window goes first, then its pending deletions, and only then the database manager
        // and the config path it may still use.
        window.reset();
        settle();
        _reset_db_manager();
        book_editor_config_path() = previous_config;
    }
    // The edit dialog with the text in its Russian editor, and the review opened over it.
    MoveReviewWindow *open(const QString &text) {
        // EXPECT does not stop the function, so a null dialog would still be dereferenced two
        // lines below.
        BookTextEditDialog *dialog = open_edit_dialog(window.get());
        EXPECT_TRUE(dialog);
        dialog->editors.value("ru")->setPlainText(text);
        // Null when the rules cannot be applied, so callers check the result before using it.
        return review_move_numbers(dialog);
    }
};

} // namespace

TEST_F(MoveReview, OpensAfterTheAutomaticRulesAndWalksThePlaces) {
    // An automatic template rule: {число} stands for the number, so O12 becomes ○12 before the
    // first place is looked for and is never offered in the review.
    ocr_dictionary::save_rule(
        path, ocr_dictionary::new_rule(
                  "3", "ru", {{"find", "O{число}"}, {"mode", "template"}, {"target", "white"}, {"action", "auto"}}));
    MoveReviewWindow *review = open(QStringLiteral("Затем O12, потом 3 и 4. Конец ***"));
    ASSERT_TRUE(review);
    QPlainTextEdit *editor = review->editor();
    EXPECT_EQ(review->windowTitle(), QStringLiteral("Move symbols — page 2"));
    EXPECT_EQ(review->size(), QSize(820, 470));
    EXPECT_EQ(QApplication::activeModalWidget(), review);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Затем ○12, потом 3 и 4. Конец ***"));
    EXPECT_EQ(review->page_first_colour, move_review::Colour::white) << "declared on page 1";

    // Moves blue, artefacts red, the current place underlined.
    QStringList looks;
    // The underlined selection for the current place comes after the coloured ones, so "3" appears
    // twice: once in blue as a move and once as the current place.
    for (const QTextEdit::ExtraSelection &s : editor->extraSelections())
        looks << s.cursor.selectedText() + u'=' +
                     (s.format.fontUnderline() ? QStringLiteral("current") : s.format.background().color().name());
    EXPECT_EQ(looks, (QStringList{"3=#d9eaf7", "4=#d9eaf7", "***=#ffc7ce", "3=current"}));

    // "3": white by the page's first move; Black turns the proposal, Apply inserts the edited text.
    ASSERT_TRUE(review->current.has_value());
    EXPECT_EQ(review->current->text, QStringLiteral("3"));
    EXPECT_EQ(review->proposal->text(), QStringLiteral("③"));
    EXPECT_TRUE(review->result->text().endsWith(QStringLiteral("Предложение: ③ (по первому ходу задачи)")));
    EXPECT_FALSE(review->previous->isEnabled());
    EXPECT_FALSE(review->terms->isEnabled());
    // Pending layout and paint events are handled first so that the saved pictures show the
    // finished window.
    QCoreApplication::processEvents();
    EXPECT_TRUE(review->grab().save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/move_review.png")));
    EXPECT_TRUE(editor->window()->grab().save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/move_review_editor.png")));
    // Choosing a colour only rewrites the proposal; the editor changes when Apply is clicked.
    review->black->click();
    EXPECT_EQ(review->proposal->text(), QStringLiteral("❸"));
    review->apply_button->click();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Затем ○12, потом ❸ и 4. Конец ***"));

    // "4" of the same sentence follows the accepted ❸.
    EXPECT_EQ(review->current->text, QStringLiteral("4"));
    // Counting from White's first move would make 4 Black's. The ❸ just accepted in this sentence
    // takes precedence, so 4 goes to White.
    EXPECT_EQ(review->proposal->text(), QStringLiteral("④"));
    EXPECT_TRUE(review->result->text().contains(QStringLiteral("по принятому цвету предыдущего хода в предложении")));
    review->skip->click();
    EXPECT_EQ(review->current->text, QStringLiteral("***"));
    EXPECT_FALSE(review->black->isEnabled());
    // Deletes only the three asterisks; the blank before them stays at the end of the text.
    review->delete_button->click();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Затем ○12, потом ❸ и 4. Конец "));

    // At the end: the message, the step buttons off, Previous still on.
    EXPECT_FALSE(review->current.has_value());
    EXPECT_EQ(review->result->text(), QStringLiteral("Больше сомнительных номеров и символов на этой странице нет."));
    EXPECT_FALSE(review->apply_button->isEnabled());
    EXPECT_FALSE(review->skip->isEnabled());
    EXPECT_EQ(review->suggestion->text(), QStringLiteral("—"));
    EXPECT_TRUE(review->previous->isEnabled());
    // Each Previous takes back one step, newest first, with its edit if it had one: the deletion
    // returns the asterisks, the skip changes no text, and the accepted ❸ becomes 3 again.
    review->previous->click();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Затем ○12, потом ❸ и 4. Конец ***"));
    EXPECT_EQ(review->current->text, QStringLiteral("***"));
    review->previous->click(); // the skip of "4"
    EXPECT_EQ(review->current->text, QStringLiteral("4"));
    review->previous->click(); // the ❸ goes back to "3", shown again
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Затем ○12, потом 3 и 4. Конец ***"));
    EXPECT_EQ(review->current->text, QStringLiteral("3"));

    // Closing leaves the highlights and the underline in the editor.
    const int marks = int(editor->extraSelections().size());
    EXPECT_GT(marks, 0);
    review->close_review_and_unbind();
    settle();
    EXPECT_EQ(int(editor->extraSelections().size()), marks);
    EXPECT_TRUE(settings->get("book_text_move_review_geometry").toString().startsWith("820x470"));
}

TEST_F(MoveReview, FailingRulesOpenNoReviewAndNoPlacesDisableTheSteps) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[not json");
    f.close();
    // Must exist before open, because the error box appears during that call and would otherwise
    // wait for a user.
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Словарь OCR");
    EXPECT_EQ(open(QStringLiteral("3")), nullptr);
    EXPECT_EQ(boxes.calls()[0].message, QStringLiteral("Неверный формат словаря"));
    // With the broken file gone there are no rules at all, which is no error, and the review
    // opens.
    QFile::remove(path);

    MoveReviewWindow *review = open(QStringLiteral("Ход белых."));
    ASSERT_TRUE(review);
    EXPECT_EQ(review->result->text(), QStringLiteral("Больше сомнительных номеров и символов на этой странице нет."));
    // With nothing to review even Previous is off, as no step has been taken that could be undone.
    for (QPushButton *b : {review->black, review->white, review->apply_button, review->delete_button, review->terms,
                           review->previous, review->skip})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    review->add_rule_from_current(); // does nothing without a place
    review->close_review_and_unbind();
}

TEST_F(MoveReview, ArtefactColoursAndAddToTermsOnce) {
    // Whether a word counts as unknown depends on the installed Hunspell dictionary, so without it
    // the word part could not be checked.
    if (!QFile::exists("/usr/share/hunspell/ru_RU.dic")) GTEST_SKIP() << "no Russian dictionary";
    MoveReviewWindow *review = open(QStringLiteral("Камень @ и сэнтэкиру, сэнтэкиру."));
    ASSERT_TRUE(review);
    ASSERT_EQ(review->current->kind, QStringLiteral("artifact"));
    EXPECT_TRUE(review->white->isEnabled());
    // For a stray symbol a colour button proposes a board mark token, where for a move number it
    // proposes a numbered stone.
    review->white->click();
    EXPECT_EQ(review->proposal->text(), QStringLiteral("@GOMARK:WHITE_TRIANGLE@"));
    review->skip->click();
    ASSERT_EQ(review->current->kind, QStringLiteral("word"));
    EXPECT_EQ(review->proposal->text(), QStringLiteral("сэнтэкиру"));
    EXPECT_TRUE(review->terms->isEnabled());
    EXPECT_FALSE(review->black->isEnabled());

    QStringList cards;
    // Replaces the opening of a card with a recorder, so the test sees which word would be shown.
    review->show_card = [&](const QString &word) { cards << word; };
    // The check box stores its setting at once, and with it on, adding a term also calls
    // show_card.
    review->open_term_card->setChecked(true);
    EXPECT_TRUE(settings->get("book_text_review_open_term_card").toBool());
    review->terms->click();
    EXPECT_EQ(cards, QStringList{"сэнтэкиру"});
    // The word is known now: its second place is no candidate, and nothing is left.
    EXPECT_FALSE(review->current.has_value());
    EXPECT_EQ(thesaurus::load_thesaurus(THESAURUS_PATH()).size(), 1);
    // Goes back to the word although it is a known term by now, so the same word can be added a
    // second time.
    review->previous->click();
    ASSERT_TRUE(review->current.has_value());
    review->terms->click();
    EXPECT_EQ(thesaurus::load_thesaurus(THESAURUS_PATH()).size(), 1) << "no second card";
    review->close_review_and_unbind();
}

TEST_F(MoveReview, EditsInARowAreOneIdleRehighlight) {
    // Created before the review opens so that its idle work is queued on this clock and runs only
    // when the test advances it.
    eklo::toolkit::VirtualScheduler clock;
    MoveReviewWindow *review = open(QStringLiteral("Ход 5"));
    ASSERT_TRUE(review);
    // Opening the review already highlights, so the test compares with this count and not with
    // zero.
    const int passes = review->highlight_passes;
    QPlainTextEdit *editor = review->editor();
    editor->moveCursor(QTextCursor::End);
    // Three separate edits queue a single pass: the count stays the same until the clock advances
    // and then grows by one, with 5, 6, 7 and 8 highlighted.
    for (const char *typed : {" 6", " 7", " 8"}) editor->insertPlainText(QString::fromUtf8(typed));
    EXPECT_EQ(review->highlight_passes, passes);
    clock.advance(0);
    EXPECT_EQ(review->highlight_passes, passes + 1);
    EXPECT_EQ(review->highlighted.size(), 4);
    review->close_review_and_unbind();
    // The editor outlives the review, so an edit made after closing must not reach it.
    editor->insertPlainText(QStringLiteral(" 9"));
    clock.advance(0);
    EXPECT_EQ(review->highlight_passes, passes + 1) << "the binding went with the review";
}

TEST_F(MoveReview, RuleFromTheCurrentCorrectionAndTheProposalKeyboard) {
    MoveReviewWindow *review = open(QStringLiteral("Ход O12 и 5"));
    ASSERT_TRUE(review);
    ASSERT_EQ(review->current->text, QStringLiteral("O12"));
    EXPECT_EQ(review->proposal->text(), QString()) << "a mixed token is proposed for deletion";

    // The proposal keyboard appends its symbols at the end of the field.
    eklo::toolkit::TopWindow *keyboard = review->open_proposal_keyboard();
    EXPECT_EQ(keyboard->windowTitle(), QStringLiteral("Go Symbols — proposal"));
    EXPECT_EQ(keyboard->size(), QSize(650, 400));
    // An exact match on the caption, so buttons that only begin with ○, such as those with a label
    // or mark, are not clicked.
    for (QPushButton *b : keyboard->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("○")) b->click();
    // The field held nothing before the click, so the inserted ○ and the typed 12 make ○12.
    review->proposal->setText(review->proposal->text() + QStringLiteral("12"));
    EXPECT_EQ(review->proposal->text(), QStringLiteral("○12"));

    // The rule dialog opens on the place's text and the field's proposal; "ignore" then hides it.
    QStringList opened;
    // The runner is shared by the whole process, so it is saved here and put back right after the
    // call. The replacement captures local variables by reference and must not outlive this test.
    const RuleDialogRunner previous = rule_dialog_runner();
    rule_dialog_runner() = [&](RuleDialog *d) -> std::optional<ocr_dictionary::Rule> {
        opened << d->find_field->text() + u'→' + d->replacement_field->text();
        // The action is found by its stored data, so the test does not depend on the caption or
        // its language.
        d->action_choice->setCurrentIndex(d->action_choice->findData("ignore"));
        // An empty result stands for a dialog that was not saved; otherwise the rule goes back to
        // the review as if the user had confirmed it.
        return d->save() ? d->result() : std::nullopt;
    };
    review->add_rule_from_current();
    rule_dialog_runner() = previous;
    EXPECT_EQ(opened, QStringList{"O12→○12"});
    // The new rule takes effect without reopening the review: O12 is no longer a candidate, and
    // the next place, 5, becomes the current one.
    ASSERT_TRUE(review->current.has_value());
    EXPECT_EQ(review->current->text, QStringLiteral("5")) << "the ignored place is skipped at once";
    review->close_review_and_unbind();
}
