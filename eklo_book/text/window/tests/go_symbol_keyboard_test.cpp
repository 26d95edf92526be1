/*
 * Checks the Go symbol keyboard on three levels: the palette built into a bare widget, the
 * keyboard opened over a modal dialog, and the one shared by the book text window and its edit
 * dialogs. Tests find buttons by their visible captions, click them and compare what reaches an
 * insert callback or an editor. Fixtures keep settings and database in a temporary data home.
 * Because windows and buttons may be deleted through the event queue, the tests drain it before
 * looking at the result.
 */
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/text/page_text_data.h"
#include "eklo_book/text/window/book_text_edit_dialog.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_book/text/window/go_symbol_keyboard.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// Returns the first button whose caption matches exactly. A miss records a failure and gives null,
// and the callers dereference the result at once, so a changed caption ends the run there.
QPushButton *button(QWidget *in, const QString &caption) {
    for (QPushButton *b : in->findChildren<QPushButton *>())
        if (b->text() == caption) return b;
    ADD_FAILURE() << "no button " << caption.toStdString();
    return nullptr;
}

// The captions of one palette row, after its label.
QStringList row_captions(QWidget *body, const QString &label) {
    // Expects a grid layout with row labels in column 0. Positions without an item give null and
    // are passed over, so short rows work, and an unknown label gives an empty list.
    auto *grid = qobject_cast<QGridLayout *>(body->layout());
    for (int r = 0; r < grid->rowCount(); ++r) {
        auto *item = grid->itemAtPosition(r, 0);
        auto *l = item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
        if (!l || l->text() != label) continue;
        QStringList out;
        for (int c = 1; c < grid->columnCount(); ++c)
            if (auto *cell = grid->itemAtPosition(r, c))
                if (auto *b = qobject_cast<QPushButton *>(cell->widget())) out << b->text();
        return out;
    }
    return {};
}

// Counts bell rings for as long as it lives. The handler captures this, so the object must not be
// copied or moved; the destructor puts the earlier handler back.
struct BellCounter {
    int rings = 0;
    std::function<void()> previous = eklo::toolkit::set_bell_handler([this] { ++rings; });
    ~BellCounter() { eklo::toolkit::set_bell_handler(previous); }
};

// Deferred deletions are sent explicitly because processEvents alone does not deliver them when no
// event loop is running. Without this, closed windows would still be alive in the checks that
// follow.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class GoKeyboard : public ::testing::Test {
protected:
    // Declared before the settings because their initializer asks it for a path.
    fx::TemporaryDataHome home;
    std::unique_ptr<BookEditorSettings> settings = std::make_unique<BookEditorSettings>(
        home.path("book_editor_config.json"));
};

} // namespace

TEST(GoLabelToken, ShiftAndQuotes) {
    // The arguments after the letter are shift and quote-lower. Shift wins over quoting: with both
    // set, a becomes **A** and not «A».
    EXPECT_EQ(go_label_token(u'a', false, true), QStringLiteral("«a»"));
    EXPECT_EQ(go_label_token(u'a', false, false), QStringLiteral("**a**"));
    EXPECT_EQ(go_label_token(u'a', true, true), QStringLiteral("**A**"));
}

TEST_F(GoKeyboard, PaletteRowsTokensAndStoredOptions) {
    QWidget body;
    QStringList inserted;
    int closes = 0;
    populate_go_keyboard(
        &body, settings.get(), [&](const QString &t) { inserted << t; }, [&] { ++closes; });
    EXPECT_EQ(row_captions(&body, "Black moves").join(""), QStringLiteral("❶❷❸❹❺❻❼❽❾❿"));
    EXPECT_EQ(row_captions(&body, "White moves").join(""), QStringLiteral("①②③④⑤⑥⑦⑧⑨⑩"));
    EXPECT_EQ(row_captions(&body, "Stones"), (QStringList{"●", "○"}));
    EXPECT_EQ(row_captions(&body, "Marks"), (QStringList{"●△", "○△", "●□", "○□"}));
    EXPECT_EQ(row_captions(&body, "Labels"), (QStringList{"«a»", "«b»", "«c»", "«d»", "«e»", "«f»", "«g»", "«h»"}));
    EXPECT_EQ(row_captions(&body, "White labels"), (QStringList{"○«a»", "○«b»", "○«c»", "○«d»"}));
    // A caption is not always what gets inserted: ○□ yields a @GOMARK token, while ●«d» is
    // inserted as shown.
    button(&body, "○□")->click();
    button(&body, "●«d»")->click();
    button(&body, "Close")->click();
    EXPECT_EQ(inserted, (QStringList{"@GOMARK:WHITE_SQUARE@", "●«d»"}));
    EXPECT_EQ(closes, 1);

    body.findChild<QCheckBox *>("shift")->setChecked(true);
    // Lets queued work finish, so the rows are read after the switch to upper case has taken
    // effect.
    settle();
    EXPECT_EQ(row_captions(&body, "Black labels"), (QStringList{"●A", "●B", "●C", "●D"}));
    inserted.clear();
    button(&body, "●A")->click();
    // The button shows ●A but inserts the letter in bold markup, the same form go_label_token
    // gives for a shifted letter.
    EXPECT_EQ(inserted, QStringList{"●**A**"});
    EXPECT_TRUE(settings->get("book_text_go_keyboard_shift").toBool());
    EXPECT_TRUE(settings->get("book_text_go_keyboard_quote_lower").toBool());

    // The setting survives: a new palette shows the upper-case labels, and text values count.
    QWidget again;
    populate_go_keyboard(&again, settings.get(), [](const QString &) {}, {});
    EXPECT_EQ(row_captions(&again, "Labels").front(), QStringLiteral("A"));
    // Settings may hold text instead of booleans. " No " with its blanks and capital and "off"
    // both count as false, so the label is a plain lower-case a without quotes.
    settings->set("book_text_go_keyboard_shift", " No ");
    settings->set("book_text_go_keyboard_quote_lower", "off");
    // Filling the same widget a second time must replace the old rows, or the first label would
    // still be A.
    populate_go_keyboard(&again, settings.get(), [](const QString &) {}, {});
    EXPECT_EQ(row_captions(&again, "Labels").front(), QStringLiteral("a"));
}

TEST_F(GoKeyboard, StandAloneNumbersAndTheGrabGivenBack) {
    // QPointer shows whether a window has really been deleted; a raw pointer would dangle after
    // the keyboard closes.
    QPointer<eklo::toolkit::TopWindow> rule_dialog = new eklo::toolkit::TopWindow;
    rule_dialog->show_modal();
    ASSERT_EQ(QApplication::activeModalWidget(), rule_dialog.data());
    QStringList inserted;
    // The keyboard must become the active modal window itself, since an open modal dialog blocks
    // input to other windows that are not its children.
    QPointer<eklo::toolkit::TopWindow> keyboard = open_keyboard(rule_dialog, [&](const QString &t) { inserted << t; });
    EXPECT_EQ(keyboard->windowTitle(), QStringLiteral("Го-клавиатура"));
    EXPECT_EQ(QApplication::activeModalWidget(), keyboard.data());
    EXPECT_TRUE(keyboard->findChild<QLabel *>() != nullptr);
    // Without focus on click, the text field being edited keeps its cursor and selection while
    // symbols are chosen.
    EXPECT_EQ(button(keyboard, "❶")->focusPolicy(), Qt::NoFocus);
    button(keyboard, "H")->click();

    BellCounter bell;
    // The text goes into the spin box's inner line edit because setValue would clamp to the range
    // and never show the keyboard unusable input.
    auto *field = keyboard->findChild<QSpinBox *>("any_number")->findChild<QLineEdit *>();
    // Two numbers out of range, one with a letter, and one in Arabic-Indic digits, which Unicode
    // counts as digits but the keyboard refuses. Each rings the bell once and inserts nothing.
    for (const QString &bad :
         {QStringLiteral("0"), QStringLiteral("10000"), QStringLiteral("12a"), QStringLiteral("١٢")}) {
        field->setText(bad);
        button(keyboard, "Чёрный")->click();
    }
    EXPECT_EQ(bell.rings, 4);
    // Blanks around the number and leading zeros are dropped, so " 007 " gives ●7 and then ○7.
    field->setText(QStringLiteral(" 007 "));
    button(keyboard, "Чёрный")->click();
    button(keyboard, "Белый")->click();
    EXPECT_EQ(inserted, (QStringList{"H", "●7", "○7"}));

    button(keyboard, "Закрыть")->click();
    settle();
    EXPECT_TRUE(keyboard.isNull());
    // Closing the keyboard must hand the modal grab back to the dialog it was opened from.
    EXPECT_EQ(QApplication::activeModalWidget(), rule_dialog.data());
    rule_dialog->destroy_window();
    settle();
}

// Book 3 with page 1 in Russian.
class TextWindowKeyboard : public GoKeyboard {
protected:
    std::unique_ptr<BookTextWindow> window;
    void SetUp() override {
        const QString path = home.path("shelf.sqlite");
        // The database is filled, committed and closed before the profile points to it, and the
        // manager is reset afterwards so that the window opens this file.
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        create_bookshelf_schema(c);
        c->execute("INSERT INTO books (book_id, book_name, pdf_path) VALUES (3, 'b', 'b.pdf')");
        c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (10, 3, 1)");
        c->execute("INSERT INTO page_translations (page_id, language, content) VALUES (10, 'ru', 'Один два')");
        c->commit();
        c->close();
        fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
        _reset_db_manager();
        BookTextHost host;
        // The window gets a plain pointer; the fixture owns the settings and TearDown destroys the
        // window first.
        host.settings_manager = settings.get();
        host.total_pages = [] { return std::optional<int>(1); };
        host._get_book_primary_language = [] { return QStringLiteral("ru"); };
        window = std::make_unique<BookTextWindow>(host);
        window->update_for_page(3, 1);
    }
    void TearDown() override {
        window.reset();
        settle();
        _reset_db_manager();
    }
};

TEST_F(TextWindowKeyboard, InsertsIntoWhicheverEditDialogIsOpen) {
    eklo::toolkit::TopWindow *keyboard = open_go_keyboard(window.get());
    EXPECT_EQ(keyboard->windowTitle(), QStringLiteral("Go Symbols"));
    EXPECT_EQ(keyboard->size(), QSize(650, 400));
    EXPECT_EQ(open_go_keyboard(window.get()), keyboard) << "one keyboard, raised";

    BellCounter bell;
    // No edit dialog is open yet, so there is nowhere to insert and the keyboard rings instead.
    button(keyboard, "❸")->click();
    EXPECT_EQ(bell.rings, 1);

    BookTextEditDialog *dialog = open_edit_dialog(window.get());
    ASSERT_TRUE(dialog);
    // The dialog's own button must reuse the keyboard that is already open, hence the count of
    // one.
    button(dialog, "Go Keyboard...")->click();
    EXPECT_EQ(window->findChildren<eklo::toolkit::TopWindow *>("book_text_go_keyboard").size(), 1);
    QPlainTextEdit *editor = dialog->editors.value("ru");
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(5);
    cursor.setPosition(8, QTextCursor::KeepAnchor); // "два"
    editor->setTextCursor(cursor);
    button(keyboard, "❸")->click();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Один ❸"));
    // The keyboard outlives this dialog and must not keep its editor; the next click has to land
    // in the dialog opened below.
    dialog->close_dialog();
    settle();

    BookTextEditDialog *next = open_edit_dialog(window.get());
    ASSERT_TRUE(next);
    next->editors.value("ru")->moveCursor(QTextCursor::End);
    button(keyboard, "○")->click();
    EXPECT_TRUE(next->editors.value("ru")->toPlainText().endsWith(u'○'));

    // The size is changed before closing so that the stored geometry can be told from the initial
    // 650x400.
    keyboard->resize(700, 420);
    button(keyboard, "Close")->click();
    settle();
    EXPECT_TRUE(settings->get("book_text_go_keyboard_geometry").toString().startsWith("700x420"));
}
