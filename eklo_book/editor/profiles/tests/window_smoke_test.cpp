// Every window of the profiles room, opened as the book editor opens it, shown offscreen and closed
// (see "Window smoke tests" in the toolkit's README).
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/profiles/diagram_connections_panel.h"
#include "eklo_book/editor/profiles/diagram_profile_dialog.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/editor/profiles/diagram_style_batch_dialog.h"
#include "eklo_book/editor/profiles/inline_placement_dialog.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"

#include <QDir>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;
namespace pd = eklo::book::editor::diagram_profile_dialog;
namespace dc = eklo::book::editor::diagram_connections;
namespace sb = eklo::book::editor::diagram_style_batch;

// The windows are given a small but real shelf, settings and stub callbacks, then opened one after
// another by the smoke test. A last check compares the registered names with the window classes in
// the folder.
TEST(ProfilesRoomWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    eklo::toolkit::testing::ScriptedDialogs boxes;
    fx::TemporaryDataHome home;
    const QString path = home.path("shelf.sqlite");
    // The file does not exist yet, so the connection has to be allowed to create it.
    ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    create_bookshelf_schema(c);
    const qint64 book = fx::insert_returning_key(c, "INSERT INTO books (book_name) VALUES ('B')", {}, "book_id");
    const qint64 content = fx::insert_returning_key(
        c, "INSERT INTO book_contents (book_id, num_page, level) VALUES (?, 1, 1)", {book}, "content_id");
    c->execute("INSERT INTO content_translations (content_id, language, name) VALUES (?, 'ru', 'Глава 1')", {content});
    // The rows must be committed and this connection closed before the profile is activated, so
    // that windows opening the shelf themselves find them.
    c->commit();
    c->close();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
    BookEditorSettings settings(home.path("book_editor_config.json"));
    // The frame list ignores its argument and returns one frame with a caption and one with an
    // empty caption, so the dialogs meet both.
    const pd::ProfileHost host{
        book, &settings, 4, 1, [](int) {
            return QList<pd::PageFrame>{{1, 11, QString::fromUtf8("Диа. 1")}, {2, 12, QString()}};
        }};
    QJsonObject profile = editor::diagram_profiles::defaults();
    dc::FrameRow frame;
    frame.link_id = 11;
    frame.page = 3;
    frame.position = 1;
    frame.diagram_id = 5;
    // The plan holds only a skipped entry, which gives the preview a line to show without a merge
    // to carry out.
    dc::MergePlan plan;
    plan.skipped << QString::fromUtf8("3-2: нет SGF, рамка остаётся без изменений");

    // Parent of the windows opened below, never shown itself. It is declared after the settings,
    // host and profile, so it is destroyed before them, and a window still under it does not
    // outlive the settings it points to.
    QWidget root;
    // The openers capture local variables by reference and run during the smoke test, so those
    // variables must stay alive until it returns. Each name must equal its window class, because
    // the last check goes by these names.
    eklo::toolkit::WindowOpeners openers;
    openers.add("BatchDialog", [&] { (new sb::BatchDialog(&root, {book, &settings, 4, 4, {}}))->show(); });
    openers.add("DiagramProfileDialog", [&] {
        auto *editor = new pd::DiagramProfileDialog(&root, host);
        editor->on_close_request([editor] { editor->destroy_window(); }); // closed without the save question
        editor->show();
    });
    openers.add("PageLabelsDialog", [&] { (new pd::PageLabelsDialog(&root, host, profile))->show(); });
    openers.add("CaptionChooserDialog", [&] {
        (new pd::CaptionChooserDialog(&root, profile, {1, 2}, 1, false))->show();
    });
    // The grouping callback only returns 1, and the merge callback below does nothing, so neither
    // of them touches the shelf.
    openers.add("ManualGroupWindow", [&] {
        (new dc::ManualGroupWindow(&root, {{frame, "task", {}, {}}, {frame, "answer", {}, {}}},
                                   [](const QList<dc::GroupMember> &, qint64) { return 1; }, {}))
            ->show();
    });
    openers.add("MergePreviewWindow",
                [&] { (new dc::MergePreviewWindow(&root, plan, [](const dc::MergePlan &) {}))->show(); });
    openers.add("PlacementDialog", [&] {
        (new eklo::book::editor::inline_placements::PlacementDialog(&root, {&settings, book, 1, {}}))->show();
    });
    eklo::toolkit::testing::smoke_test_windows(openers);
    // The folder above this one holds the room's sources. A window class added there needs an
    // opener here, or its name appears in the list that has to be empty.
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}
