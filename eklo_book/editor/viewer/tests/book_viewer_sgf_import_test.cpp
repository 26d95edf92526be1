/*
 * Runs the SGF merge and import commands of the viewer against a temporary shelf, folder and PDF,
 * with the dialogs answered from a script. The steps build on one another: the batch merge writes
 * a links file, the folder import reads it, and the single merge runs twice so that the second run
 * meets the records of the first. One ScriptedDialogs object keeps a running list of calls for the
 * whole test, so the fixed indexes into calls() depend on all the dialogs before them.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/slots/tests/book_sgf_import_checks.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

class SgfViewer : public BookViewer {
public:
    using BookViewer::_batch_import_sgf_folder_into_book_dialog;
    using BookViewer::_batch_merge_book_sgf_diagrams_dialog;
    using BookViewer::_merge_book_sgf_diagrams_dialog;
    using BookViewer::BookViewer;
};

// Creates missing parent folders first, as QFile::open() does not. A failing ASSERT leaves just
// this helper, and the test goes on.
void put(const QString &path, const QByteArray &text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

} // namespace

TEST(BookViewerSgfImport, MergeThenImportThroughTheCommands) {
    fx::TemporaryDataHome home;
    QTemporaryDir dir;
    const QString shelf_path = home.path("shelf.sqlite");
    // Creates the empty database file, so that the opener below can reopen it without the create
    // option.
    Connection::open_sqlite(shelf_path, {.create = true})->close();
    fx::ImportShelf shelf{[&] { return Connection::open_sqlite(shelf_path); },
                          DatabaseConfig::create_sqlite(shelf_path), home.path("files")};
    fx::fill_import_shelf(shelf);
    fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf_path));
    const QString pdf = dir.filePath("book.pdf");
    fx::write_pdf(pdf, QList<QSizeF>(4, QSizeF(400, 600)));
    const QString sgf = dir.filePath("sgf");
    put(sgf + "/book_1_p001_01.sgf", "(;SZ[19]AB[dd])");
    // The same setup stone as the first file plus one move, which gives the merge a base and a
    // continuation to add to it.
    put(sgf + "/book_1_p001_02.sgf", "(;SZ[19]AB[dd];B[ee])");

    ScriptedDialogs boxes;
    SgfViewer viewer(nullptr, pdf, std::nullopt, shelf.book_id, dir.filePath("book_editor_config.json"));
    ASSERT_TRUE(viewer.opened());

    boxes.expect(DialogCall::Directory, "Select folder with SGF diagrams").answer_with(sgf);
    boxes.expect(DialogCall::Directory, "Select output folder for merged SGF"); // none: the default subfolder
    boxes.expect(DialogCall::YesNo, "Batch Merge Book SGF Diagrams").answer_with(true);
    boxes.expect(DialogCall::YesNo, "Batch Merge Book SGF Diagrams").answer_with(false);
    boxes.expect(DialogCall::Info, "Batch Merge Book SGF Diagrams");
    viewer._batch_merge_book_sgf_diagrams_dialog();
    ASSERT_EQ(boxes.remaining(), 0);
    const QString batch = sgf + "/Merged_SGF_Batch";
    // The five dialogs above are calls 0 to 4, so index 4 is the closing message.
    EXPECT_TRUE(boxes.calls()[4].message.startsWith("Batch merge finished.\n\nInput folder: " + sgf +
                                                    "\nOutput folder: " + batch + "\n\nMerged files: 1\n"))
        << boxes.calls()[4].message.toStdString();
    ASSERT_TRUE(QFile::exists(batch + "/book_1_p001_01_merged.sgf"));

    // The folder import finds the merge links file and, told so, imports through it.
    boxes.expect(DialogCall::Directory, "Select folder with SGF diagrams").answer_with(sgf);
    boxes.expect(DialogCall::YesNo, "Batch Import SGF Folder").answer_with(true);
    boxes.expect(DialogCall::Info, "Batch Import SGF Folder");
    viewer._batch_import_sgf_folder_into_book_dialog();
    ASSERT_EQ(boxes.remaining(), 0);
    // Three more dialogs, calls 5 to 7, put this summary at index 7.
    const QString summary = boxes.calls()[7].message;
    EXPECT_TRUE(summary.startsWith("Batch import finished.\n\nFolder: " + sgf + "\nJSON links: " + batch +
                                   "/book_diagram_merge_links.json\n\nDiagrams created: 1\nDiagrams reused: 0\n"
                                   "Links inserted: 1\nLinks updated: 1\nStandalone SGF imported: 0\n"))
        << summary.toStdString();
    // Checks the fixed start of the report name and leaves its ending open.
    EXPECT_TRUE(summary.contains("\n\nReport: " + sgf + "/import_sgf_to_book_report_"));

    // A single merge records its files; choosing them again is refused before anything is written.
    for (int round = 0; round < 2; ++round) {
        boxes.expect(DialogCall::OpenFile, "Select base diagram SGF").answer_with(sgf + "/book_1_p001_01.sgf");
        // The base file is picked again among the sources. The summary counts one source, so the
        // base is not merged into itself.
        boxes.expect(DialogCall::OpenFiles, "Select SGF diagram(s) to merge into base")
            .answer_with(QStringList{sgf + "/book_1_p001_01.sgf", sgf + "/book_1_p001_02.sgf"});
        if (round == 0) {
            boxes.expect(DialogCall::YesNo, "Merge Book SGF Diagrams").answer_with(true);
            boxes.expect(DialogCall::YesNo, "Merge Book SGF Diagrams").answer_with(false);
            boxes.expect(DialogCall::Info, "Merge Book SGF Diagrams");
        } else {
            // The second round stops at this warning: no confirmation and no closing message are
            // scripted after it.
            boxes.expect(DialogCall::Warning, "Merge Book SGF Diagrams");
        }
        viewer._merge_book_sgf_diagrams_dialog();
        ASSERT_EQ(boxes.remaining(), 0);
    }
    const auto &calls = boxes.calls();
    // Round one adds calls 8 to 12 to the earlier eight: two file pickers, two questions and this
    // message.
    EXPECT_TRUE(calls[12].message.startsWith("Merged SGF saved:\n" + sgf +
                                             "/Merged_SGF/book_1_p001_01_merged.sgf\n\n"
                                             "Sources merged: 1\nFiles recorded as used: 3\n"))
        << calls[12].message.toStdString();
    EXPECT_EQ(calls.back().message,
              "Some selected SGF files are already used in previous merges.\n\nMerge was not started.\n\n- " + sgf +
                  "/book_1_p001_01.sgf\n  used as base Var 0 in " + sgf + "/Merged_SGF/book_1_p001_01_merged.sgf\n- " +
                  sgf + "/book_1_p001_02.sgf\n  used as source Var 1 in " + sgf +
                  "/Merged_SGF/book_1_p001_01_merged.sgf");
}
