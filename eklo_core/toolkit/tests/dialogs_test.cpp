/*
 * Checks the dialog service from two sides. ScriptedDialogs takes the place of the service that
 * dialogs() returns, answers calls from a script in order and records them, and gives the place
 * back when it goes out of scope. QtDialogs is run for real: its boxes block the caller, so a
 * timer set beforehand inspects them from inside their own event loop. The helpers for filters,
 * extensions and the countdown text are checked directly.
 */
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include "eklo_core/toolkit/tests/qt_printers.h"

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace eklo::toolkit;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

TEST(ScriptedDialogs, AnswersFromTheScriptAndRecordsEveryBox) {
    ScriptedDialogs boxes;
    QWidget window;
    boxes.expect(DialogCall::YesNo, "Delete").answer_with(true);
    // An expectation without an answer stands for a cancelled box, which reaches the caller as
    // nullopt, distinct from false or an empty string.
    boxes.expect(DialogCall::YesNoCancel); // cancelled
    boxes.expect(DialogCall::Integer, "Go to Page").answer_with(12);
    boxes.expect(DialogCall::SaveFile).answer_with("/tmp/out");
    boxes.expect(DialogCall::String); // cancelled
    boxes.expect(DialogCall::Color).answer_with(QColor("#ff0000"));
    boxes.expect(DialogCall::Error, "Error");
    EXPECT_TRUE(dialogs().ask_yes_no(&window, "Delete", "Delete page?"));
    EXPECT_EQ(dialogs().ask_yes_no_cancel(&window, "Save", "Save changes?"), std::nullopt);
    EXPECT_EQ(dialogs().ask_integer(&window, "Go to Page", "Page:", 1, 1, 300), 12);
    FileRequest save;
    save.title = "Save SGF";
    save.default_extension = ".sgf";
    // The script answered without an extension; the request's default is added to it, as for a
    // name typed by a user.
    EXPECT_EQ(dialogs().ask_save_file(&window, save), "/tmp/out.sgf");
    EXPECT_EQ(dialogs().ask_string(&window, "Password", "Password:", "", true), std::nullopt);
    EXPECT_EQ(dialogs().ask_color(&window, "Colour", Qt::black), QColor("#ff0000"));
    dialogs().show_error(&window, "Error", "Failed to load page:\nno such page");
    EXPECT_EQ(boxes.remaining(), 0);
    ASSERT_EQ(boxes.calls().size(), 7u);
    EXPECT_EQ(boxes.calls().back().message, "Failed to load page:\nno such page");
    EXPECT_EQ(boxes.calls().front().parent, &window);
    EXPECT_EQ(boxes.count(DialogCall::YesNo), 1);
}

TEST(ScriptedDialogs, AnUnexpectedBoxFailsTheTest) {
    // The macro catches the failure that the block causes and checks its text, so this test passes
    // when the inner one fails. Each script lives inside its block, so what its end reports is
    // caught as well.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogs boxes;
            dialogs().show_info(nullptr, "Done", "Saved");
        },
        "unexpected info \"Done\"");
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogs boxes;
            boxes.expect(DialogCall::YesNo, "Quit");
            dialogs().ask_yes_no(nullptr, "Delete", "?");
        },
        "expected yes/no question \"Quit\"");
    // No box is opened here: the failure comes from the leftover expectation when the script is
    // destroyed at the end of the block.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogs boxes;
            boxes.expect(DialogCall::Warning);
        },
        "was never shown");
}

TEST(ScriptedDialogs, MessagesMayBeAllowedAndTheQtServiceComesBack) {
    // Remembered before the script takes over, so that the last line can check that the very same
    // object is back.
    Dialogs *qt = &dialogs();
    {
        ScriptedDialogs boxes;
        // Message boxes now pass without an expectation, yet they are still recorded, as the count
        // below shows.
        boxes.allow_messages();
        dialogs().show_warning(nullptr, "Warning", "careful");
        dialogs().show_auto_close(nullptr, MessageKind::Info, "Saved", "Saved to the book", 1);
        EXPECT_EQ(boxes.count(DialogCall::AutoClose), 1);
        EXPECT_NE(&dialogs(), qt);
    }
    EXPECT_EQ(&dialogs(), qt);
}

TEST(Dialogs, FiltersExtensionsAndTheCountdownText) {
    // "*.*" turns into "*", because in a Qt filter the former would ask for a dot in the name and
    // hide files without one.
    EXPECT_EQ(file_filter({{"SGF files", "*.sgf"}, {"All files", "*.*"}}), "SGF files (*.sgf);;All files (*)");
    EXPECT_EQ(with_default_extension("/x/name", ".sgf"), "/x/name.sgf");
    // An extension already there wins over the default. An empty path, as after a cancelled
    // dialog, stays empty instead of becoming ".sgf", and a default given without its dot gets
    // one.
    EXPECT_EQ(with_default_extension("/x/name.dgr", ".sgf"), "/x/name.dgr");
    EXPECT_EQ(with_default_extension("", ".sgf"), "");
    EXPECT_EQ(with_default_extension("/x/n", "json"), "/x/n.json");
    EXPECT_EQ(auto_close_button_text(2), QString::fromUtf8("OK (закроется через 2с)"));
}

namespace {

// Once the next message box runs: look at it, then press its OK.
void look_at_next_box(std::function<void(const QMessageBox &)> look) {
    // Must be called before the box is shown, since showing it blocks. The zero timer fires in the
    // box's own loop, after this function has returned, so the closure owns the callback.
    QTimer::singleShot(0, [look = std::move(look)] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        look(*box);
        box->button(QMessageBox::Ok)->click();
    });
}

} // namespace

// The real boxes show a failure's text as plain text, never as markup.
TEST(QtDialogs, MessagesArePlainText) {
    QtDialogs real;
    QString shown_text;
    Qt::TextFormat format = Qt::AutoText;
    // Capturing locals by reference works because show_error returns only after the box is closed,
    // when the callback has already run.
    look_at_next_box([&](const QMessageBox &box) {
        shown_text = box.text();
        format = box.textFormat();
    });
    real.show_error(nullptr, "Error", "<b>bold</b> & \"quoted\"");
    EXPECT_EQ(shown_text, "<b>bold</b> & \"quoted\"");
    EXPECT_EQ(format, Qt::PlainText);
}

// A short message with a longer title: the box leaves a title bar room for the whole title.
TEST(QtDialogs, ABoxIsWideEnoughForItsTitle) {
    QtDialogs real;
    int width = 0;
    QFont bold;
    look_at_next_box([&](const QMessageBox &box) {
        width = box.width();
        bold = box.font();
    });
    real.show_info(nullptr, "Login successful", "Signed in successfully.\n\nSelect a book to read.");
    // The title is measured in bold, the wider case, and with room added for the rest of the title
    // bar.
    bold.setBold(true);
    EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance("Login successful") + TITLE_BAR_ROOM);
}

TEST(QtDialogs, TheAutoClosingBoxClosesItself) {
    QtDialogs real;
    QString first_text;
    QTimer::singleShot(0, [&] {
        QWidget *box = QApplication::activeModalWidget();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->size(), QSize(400, 150));
        first_text = box->findChild<QPushButton *>()->text();
    });
    QElapsedTimer t;
    t.start();
    // Nobody presses the button, so the return itself shows that the countdown closed the box. The
    // lower bound leaves 100 ms for timer tolerance, the upper one leaves time for a slow machine.
    real.show_auto_close(nullptr, MessageKind::Warning, "Saved", "Saved to the book", 1);
    EXPECT_GE(t.elapsed(), 900);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(first_text, QString::fromUtf8("OK (закроется через 1с)"));
}
