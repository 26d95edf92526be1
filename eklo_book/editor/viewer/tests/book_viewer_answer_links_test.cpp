/*
 * Drives the commands that write a task and answer links plan to JSON and read it back, on a
 * five-page PDF and a shelf in temporary folders. One viewer lives through the whole test, so
 * later steps depend on the folder, plan file and settings left by earlier ones. ScriptedDialogs
 * answers the file dialogs and records them together with the message boxes. Its call list grows
 * from start to end, which is why the indexes rise from 0 to 6.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/slots/tests/book_slots_checks.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// The using-declarations make inherited members callable from the test, and the inherited
// constructors take the same arguments as the base class.
class LinksViewer : public BookViewer {
public:
    using BookViewer::_apply_task_answer_links_json_dialog;
    using BookViewer::_build_task_answer_links_json_dialog;
    using BookViewer::_get_recognition_output_dir;
    using BookViewer::_link_simple_answer_pages_to_recognized_tasks;
    using BookViewer::_recognition_sgf_path;
    using BookViewer::BookViewer;
};

} // namespace

TEST(BookViewerAnswerLinks, OutputFolderAndThePlanCommands) {
    fx::TemporaryDataHome home;
    QTemporaryDir dir;
    const QString shelf_path = home.path("shelf.sqlite");
    // The file has to exist before the shelf connects, because the lambda on the next line opens
    // the same path without the create option.
    Connection::open_sqlite(shelf_path, {.create = true})->close();
    fx::SlotShelf shelf{[&] { return Connection::open_sqlite(shelf_path); }, DatabaseConfig::create_sqlite(shelf_path)};
    fx::fill_slot_shelf(shelf);
    fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf_path));
    const QString pdf = dir.filePath("book.pdf");
    fx::write_pdf(pdf, QList<QSizeF>(5, QSizeF(400, 600)));

    ScriptedDialogs boxes;
    LinksViewer viewer(nullptr, pdf, std::nullopt, shelf.book_id, dir.filePath("book_editor_config.json"));
    ASSERT_TRUE(viewer.opened());
    const QString folder = dir.filePath("Recognition_SGF");
    EXPECT_EQ(viewer._get_recognition_output_dir(), folder);
    // Both numbers are padded with zeros: 12 becomes 012 and 3 becomes 03, after the book id.
    EXPECT_EQ(viewer._recognition_sgf_path(12, 3), QStringLiteral("%1/%2-012-03.sgf").arg(folder).arg(shelf.book_id));

    // A file dialog given up leaves nothing on disk: while the output folder is not there, it opens
    // in the PDF's folder.
    boxes.expect(DialogCall::SaveFile, "Save task / answer links JSON");
    viewer._build_task_answer_links_json_dialog();
    EXPECT_EQ(boxes.calls()[0].file.initial_dir, dir.path());
    EXPECT_FALSE(QFileInfo::exists(folder));
    ASSERT_TRUE(QDir().mkpath(folder));

    const QString plan = QDir(folder).filePath("plan.json");
    boxes.expect(DialogCall::SaveFile, "Save task / answer links JSON").answer_with(plan);
    boxes.expect(DialogCall::Info, "Task / Answer Links");
    viewer._build_task_answer_links_json_dialog();
    // Stops here if a scripted box was not shown, since the lines below index the recorded calls
    // directly.
    ASSERT_EQ(boxes.remaining(), 0);
    EXPECT_EQ(boxes.calls()[1].file.initial_dir, folder);
    EXPECT_EQ(boxes.calls()[1].file.initial_file, QStringLiteral("book_%1_task_answer_links.json").arg(shelf.book_id));
    EXPECT_EQ(boxes.calls()[2].message, "JSON created.\n\nTasks: 4\nAnswer slots: 5\n\n" + plan);
    ASSERT_TRUE(QFile::exists(plan));

    boxes.expect(DialogCall::OpenFile, "Select task / answer links JSON").answer_with(plan);
    boxes.expect(DialogCall::Info, "Task / Answer Links");
    viewer._apply_task_answer_links_json_dialog();
    ASSERT_EQ(boxes.remaining(), 0);
    // Only the beginning is compared, because the text after "Report:" is left open by this check.
    EXPECT_TRUE(boxes.calls()[4].message.startsWith(
        "Answer links updated without creating diagrams or markup links.\n\nTasks linked: 1\n"
        "Answer slots updated: 2\nSkipped: 3\n\nReport:\n"))
        << boxes.calls()[4].message.toStdString();

    // A plan of another book is refused in the box.
    QFile file(plan);
    // Truncate drops the old plan, so the file holds nothing but the short JSON with a foreign
    // book id.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"format": "eklo_task_answer_links_v1", "book_id": 999999})");
    file.close();
    boxes.expect(DialogCall::OpenFile).answer_with(plan);
    boxes.expect(DialogCall::Error, "Task / Answer Links");
    viewer._apply_task_answer_links_json_dialog();
    // Calls 0 and 1 were save dialogs, 2 and 4 info boxes, 3 and 5 open dialogs, so the refusal is
    // call 6.
    EXPECT_EQ(boxes.calls()[6].message, "Could not apply JSON:\nThe JSON was created for a different book.");

    // The key ends in the book id, so the folder is kept per book. A leading tilde is expanded to
    // the home path when the folder is read.
    viewer.settings_manager->set(QStringLiteral("recognition_output_dir_%1").arg(shelf.book_id), "~/sgf_out");
    EXPECT_EQ(viewer._get_recognition_output_dir(), QDir::homePath() + "/sgf_out");
    EXPECT_THROW(viewer._link_simple_answer_pages_to_recognized_tasks(10, 10), eklo::core::ValueError);
}
