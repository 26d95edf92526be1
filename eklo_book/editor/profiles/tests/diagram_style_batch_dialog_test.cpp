/*
 * Drives the batch window by calling its methods and setting its fields, then reads the book
 * through a separate connection to see what was really written. The path under test runs from
 * preview, which fills the text and enables the apply button, to apply, which writes, names the
 * backup and calls the host's refresh. The second test covers the two refusals that the user sees
 * as error boxes.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/profiles/diagram_profile_store.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/editor/profiles/diagram_style_batch_dialog.h"
#include "eklo_book/editor/profiles/tests/diagram_style_batch_checks.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;
namespace sb = eklo::book::editor::diagram_style_batch;
namespace store = eklo::book::editor::diagram_profile_store;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// A shelf in a temporary data home. The members depend on their order: path and settings are built
// from home, and the constructor's body then fills the file and makes it the active profile, which
// must happen before a window is opened.
struct Book {
    fx::TemporaryDataHome home;
    QString path = home.path("shelf.sqlite");
    qint64 id = 0;
    BookEditorSettings settings{home.path("book_editor_config.json")};
    Book() {
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        id = fx::fill_style_batch_shelf(c, QString());
        c->close();
        fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
    }
    // The host points to this object's settings and to the caller's counter, so both must outlive
    // the window. Without a counter the refresh call does nothing.
    sb::BatchHost host(int *refreshed = nullptr) {
        return {id, &settings, 3, 0, [refreshed] {
                    if (refreshed) ++*refreshed;
                }};
    }
    // Returns an empty string both for a missing translation and for an empty one.
    QString text(int page, const char *language) const {
        ConnectionPtr c = Connection::open_sqlite(path);
        const auto row = c->execute("SELECT t.content FROM page_translations t JOIN book_pages p ON p.page_id = "
                                    "t.page_id WHERE p.page_number = ? AND t.language = ?",
                                    {page, QString::fromLatin1(language)})
                             .fetchone();
        c->close();
        return row ? (*row)[0].toString() : QString();
    }
};

TEST(DiagramStyleBatchWindow, PreviewShowsTheDifferenceAndApplyWritesIt) {
    Book book;
    int refreshed = 0;
    sb::BatchDialog window(nullptr, book.host(&refreshed));
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Auto Diagram Styles — saved book text"));
    EXPECT_EQ(window.to_field->text(), "3");
    EXPECT_FALSE(window.apply_button->isEnabled());
    // Ukrainian has captions on pages 1 and 2, hence the two translations in the status below.
    window.language_choice->setCurrentText("uk");
    window.preview();
    EXPECT_TRUE(window.apply_button->isEnabled());
    EXPECT_EQ(window.status->text(), "2 page translations to update. Original text will be backed up before writing.");
    EXPECT_TRUE(window.text->toPlainText().startsWith(QString::fromUtf8(
        "Page 1 / uk\n--- Before\n+++ After\n@@ -1,2 +1,2 @@\n Текст\n-Діа. 1\n+[D1] Діа. 1\n\nPage 2 / uk\n")))
        << window.text->toPlainText().toStdString();
    // Any change of the range or the language asks for a new preview.
    window.to_field->setText("2");
    EXPECT_FALSE(window.apply_button->isEnabled());
    window.preview();
    window.apply_preview();
    // The applied changes are used up, so the button goes off until the next preview.
    EXPECT_FALSE(window.apply_button->isEnabled());
    EXPECT_TRUE(window.status->text().startsWith("Applied. Backup: ")) << window.status->text().toStdString();
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(book.text(1, "uk"), QString::fromUtf8("Текст\n[D1] Діа. 1"));
    EXPECT_EQ(book.text(1, "ru"), QString::fromUtf8("Текст\nДиа. 1\nещё"));
}

TEST(DiagramStyleBatchWindow, AProfileSavedSinceThePreviewRefusesTheApply) {
    Book book;
    sb::BatchDialog window(nullptr, book.host());
    window.preview();
    ASSERT_TRUE(window.apply_button->isEnabled());
    // A second viewer of the same book saves a profile while the window holds its preview. The
    // page texts do not change, so comparing texts alone would not catch this.
    store::ProfileViewer other{book.id, &book.settings, 0, {}};
    QJsonObject profile = eklo::book::editor::diagram_profiles::defaults();
    store::save(other, profile);
    ScriptedDialogs boxes;
    // The expected box is announced before the call that opens it.
    boxes.expect(DialogCall::Error, "Auto Diagram Styles");
    window.apply_preview();
    EXPECT_EQ(boxes.calls().back().message, "Diagram profile changed. Preview again.");
    // The text of page 3 still has its plain caption, so the refusal came before any write to it.
    EXPECT_EQ(book.text(3, "ru"), QString::fromUtf8("Диа. 3"));
    boxes.expect(DialogCall::Error, "Auto Diagram Styles");
    // Page 0 is below the first page; the window shows the range error in a box instead of letting
    // the exception out.
    window.from_field->setText("0");
    window.preview();
    EXPECT_EQ(boxes.calls().back().message, "Enter a valid page range.");
}

} // namespace
