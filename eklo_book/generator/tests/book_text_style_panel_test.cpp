// The book's paragraph-style panel ("0. Book Layout") over a real SQLite bookshelf.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/generator/book_text_style_panel.h"
#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_book/styles/style_profile.h"
#include "eklo_book/styles/text_style_store.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::generator;
namespace fx = eklo::book::testing;
namespace styles = eklo::book::book_text_styles;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// One bookshelf with two books, so a test can tell a change to book 7 from one to book 8. Both
// viewers point at main, which is declared before them and so outlives them.
struct Shelf {
    fx::TemporaryDataHome home;
    QTemporaryDir dir;
    QWidget main;
    GeneratorViewer book7{&main, 7, nullptr, {}, 0, "ru", {}};
    GeneratorViewer book8{&main, 8, nullptr, {}, 0, "ru", {}};
    Shelf() {
        const QString path = home.path("shelf.sqlite");
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        create_bookshelf_schema(c);
        c->execute("INSERT INTO books (book_id, book_name) VALUES (7, 'Styles'), (8, 'Other')");
        c->commit();
        c->close();
        // The style store is later called with a book number alone, so the database has to be made
        // the active profile before a panel is built.
        fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
    }
};

// The cast is not checked at run time: the key must name a field that is a line edit, such as size
// or color.
QLineEdit *entry(BookTextStylePanel &panel, const char *key) { return static_cast<QLineEdit *>(panel.values.at(key)); }

// Loads the profile from the store on each call, so it shows what was saved and not what a panel
// holds in memory.
double stored_size(qint64 book, const char *style) {
    return styles::style_record(book_text_style_store::load(book), style).value("size").toDouble();
}

} // namespace

TEST(BookTextStylePanel, InvalidFieldsAreRefusedAndKeepTheLastValidProfile) {
    Shelf shelf;
    BookTextStylePanel panel(nullptr, shelf.book7);
    EXPECT_EQ(panel.current, "Body");
    entry(panel, "size")->setText("13");
    EXPECT_EQ(panel.status->text(), "Preview updated. Save to book to apply.");
    // 100 is above the limit of 96, so the form turns invalid while the profile keeps the 13
    // accepted just before.
    entry(panel, "size")->setText("100");
    EXPECT_EQ(panel.status->text(), "Font size must be between 6 and 96 pt.");
    EXPECT_EQ(styles::style_record(panel.profile, "Body").value("size").toDouble(), 13) << "the last valid size stays";
    // Leaving the style now would lose the field in error, so both panel.current and the selected
    // list row have to return to Body.
    panel.list->setCurrentRow(3);
    EXPECT_EQ(panel.current, "Body") << "choosing another style snaps back while the form is invalid";
    EXPECT_EQ(panel.list->currentItem()->text(), "Body");

    entry(panel, "size")->setText("12");
    // The size is valid again, which leaves the color as the one error: five hex digits are
    // refused, and the sixth below makes the form valid.
    entry(panel, "color")->setText("#12345");
    EXPECT_EQ(panel.status->text(), "Use a color such as #000000.");
    entry(panel, "color")->setText("#12345A");
    EXPECT_EQ(panel.status->text(), "Preview updated. Save to book to apply.");
    // The same row that was refused above is accepted once all fields are valid.
    panel.list->setCurrentRow(3);
    EXPECT_EQ(panel.current, panel.list->item(3)->text());
    EXPECT_EQ(entry(panel, "size")->text(), styles::style_record(panel.profile, panel.current).value("size").toString())
        << "the form shows the chosen style";
    EXPECT_TRUE(panel.preview->toPlainText().contains(panel.current + " — Приклад обраного стилю / Selected style"));
}

TEST(BookTextStylePanel, SavesWithTheRevisionCheckAndResetsToDefaults) {
    Shelf shelf;
    BookTextStylePanel first(nullptr, shelf.book7);
    // Both panels load before anything is saved, so they start from the same revision; the save by
    // the first makes the copy in the second stale.
    BookTextStylePanel second(nullptr, shelf.book7);
    entry(first, "size")->setText("14");
    first.save();
    EXPECT_EQ(first.status->text(), "Styles saved with this book. Text content was preserved.");
    EXPECT_EQ(styles::profile_revision(first.profile), 1);
    EXPECT_EQ(stored_size(7, "Body"), 14);

    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Book layout");
    entry(second, "size")->setText("9");
    // The stored revision has moved to 1 since this panel loaded, so the save is refused with a
    // dialog and the stored size stays 14.
    second.save();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].message, "Styles changed in another window. Reload before saving.");
    EXPECT_EQ(stored_size(7, "Body"), 14) << "the stale copy wrote nothing";
    EXPECT_EQ(styles::style_record(second.profile, "Body").value("size").toDouble(), 9) << "its edits are kept";
    // Reloading drops the unsaved 9 and takes over the stored 14 together with its revision.
    second.reload();
    EXPECT_EQ(second.status->text(), "Saved styles loaded.");
    EXPECT_EQ(entry(second, "size")->text(), "14");

    // Reset replaces the styles in the panel but must keep the revision it loaded: the save below
    // is accepted and counts on from 1 to 2.
    first.reset();
    EXPECT_EQ(first.status->text(), "Default preview. Save to apply.");
    EXPECT_EQ(stored_size(7, "Body"), 14) << "nothing stored before Save";
    first.save();
    EXPECT_EQ(styles::profile_revision(first.profile), 2);
    EXPECT_EQ(stored_size(7, "Body"), styles::style_record(styles::defaults(), "Body").value("size").toDouble());
}

TEST(BookTextStylePanel, ASavedProfileReloadsTheOpenTextWindowsPage) {
    Shelf shelf;
    int refreshed = 0;
    QList<double> sizes_seen;
    // Reading the store inside the callback checks the order of steps: had the panel called it
    // before writing, sizes_seen would hold the old size instead of 15.
    shelf.book7.refresh_text_window = [&] {
        ++refreshed;
        sizes_seen << stored_size(7, "Body"); // the window reads the stored styles
    };
    BookTextStylePanel first(nullptr, shelf.book7);
    BookTextStylePanel second(nullptr, shelf.book7);
    entry(first, "size")->setText("15");
    EXPECT_EQ(refreshed, 0) << "a preview change leaves the text window alone";
    first.save();
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(sizes_seen, QList<double>{15});

    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Book layout");
    // This panel was loaded before the first one saved, so its save fails the revision check.
    entry(second, "size")->setText("9");
    second.save();
    EXPECT_EQ(refreshed, 1) << "a refused save reloads nothing";
    entry(second, "size")->setText("100");
    second.save();
    EXPECT_EQ(refreshed, 1) << "nor does an invalid form";

    // Book 8 has no refresh_text_window set, so the save has to cope with an empty callback.
    BookTextStylePanel closed(nullptr, shelf.book8);
    entry(closed, "size")->setText("11");
    closed.save(); // without a text window the save still stores
    EXPECT_EQ(stored_size(8, "Body"), 11);
}

TEST(BookTextStylePanel, AutoDiagramStylesOpensTheBatchDialogOverThePanel) {
    Shelf shelf;
    BookTextStylePanel panel(nullptr, shelf.book7);
    QPushButton *batch = nullptr;
    // The panel is searched by label, so a changed button text leaves batch null and the assertion
    // below ends the test before the click.
    for (QPushButton *b : panel.findChildren<QPushButton *>())
        if (b->text() == "Auto Diagram Styles…") batch = b;
    ASSERT_NE(batch, nullptr);

    ScriptedDialogs boxes;
    // open_diagram_style_batch is not set yet, and the click must answer with a message instead of
    // calling an empty function.
    boxes.expect(DialogCall::Error, "Auto Diagram Styles");
    batch->click();
    EXPECT_EQ(boxes.calls().back().message, "This step is not built yet.") << "no dialog in the build";

    QList<std::pair<QWidget *, std::optional<qint64>>> opened;
    // The callback records its arguments: the dialog is to get the panel itself as parent, and the
    // viewer of the panel's own book.
    shelf.book7.open_diagram_style_batch = [&](QWidget *parent, GeneratorViewer &viewer) {
        opened << std::pair{parent, viewer.book_id};
    };
    batch->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].first, &panel);
    EXPECT_EQ(opened[0].second, 7);

    // An error thrown by the callback must be caught in the panel and shown, as Qt does not
    // support exceptions leaving a slot.
    shelf.book7.open_diagram_style_batch = [](QWidget *, GeneratorViewer &) {
        throw eklo::core::ValueError("No diagram profile for this book.");
    };
    boxes.expect(DialogCall::Error, "Auto Diagram Styles");
    batch->click();
    EXPECT_EQ(boxes.calls().back().message, "No diagram profile for this book.");
}

TEST(BookTextStylePanel, ExportedProfilesCarryNoRevisionAndImportIntoAnotherBook) {
    Shelf shelf;
    BookTextStylePanel source(nullptr, shelf.book7);
    entry(source, "size")->setText("15");
    source.save();
    const QString file = shelf.dir.filePath("styles.json");
    ScriptedDialogs boxes;
    // The answer is queued before the call, because export_profile asks for the file name while it
    // runs.
    boxes.expect(DialogCall::SaveFile).answer_with(file);
    source.export_profile();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject exported = QJsonDocument::fromJson(f.readAll()).object();
    // The revision counts the saves of one book. Book 7 is at 1 here while book 8 has saved
    // nothing, so a revision carried along in the file would not fit the other book's check.
    EXPECT_FALSE(exported.contains("_revision"));
    EXPECT_EQ(exported.value("styles").toObject().value("Body").toObject().value("size").toDouble(), 15);

    BookTextStylePanel target(nullptr, shelf.book8);
    boxes.expect(DialogCall::OpenFile).answer_with(file);
    // Import fills the panel only; book 8 is written by the save that follows.
    target.import_profile();
    EXPECT_EQ(target.status->text(), "Imported preview. Save to apply to this book.");
    target.save();
    EXPECT_EQ(stored_size(8, "Body"), 15);

    const QString broken = shelf.dir.filePath("broken.json");
    QFile b(broken);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    // This is well-formed JSON with a version but no styles, so the refusal has to come from
    // checking the profile and not from the JSON parser.
    b.write(R"({"version": 1, "styles": {}})");
    // Closing flushes the text to disk before the import reads the file through its own handle.
    b.close();
    // The dialogs are scripted in the order they come: first the file choice, then the error about
    // its content.
    boxes.expect(DialogCall::OpenFile).answer_with(broken);
    boxes.expect(DialogCall::Error, "Book layout");
    target.import_profile();
    EXPECT_EQ(stored_size(8, "Body"), 15);
    EXPECT_EQ(styles::style_record(target.profile, "Body").value("size").toDouble(), 15) << "the profile is unchanged";
}
