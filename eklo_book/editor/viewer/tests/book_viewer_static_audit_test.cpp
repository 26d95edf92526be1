// The static diagram audit from the main window: a book of blank pages, so every stored frame that
// expects stones is a grid issue, the report beside the PDF and the results window.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/editor/viewer/static_audit_windows.h"
#include "eklo_core/toolkit/model_table.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;
namespace fx = eklo::book::testing;

namespace {

// Replaces the range question with a stored answer, so the command can be run without its dialog,
// and counts how often it was asked.
class AuditViewer : public BookViewer {
public:
    using BookViewer::_audit_static_diagrams_vs_db_sgf_dialog;
    using BookViewer::_run_static_diagrams_vs_db_sgf_audit;
    using BookViewer::BookViewer;
    // Empty stands for a cancelled question, which is also the starting state.
    std::optional<std::pair<int, int>> range;
    int asked = 0;
    std::optional<std::pair<int, int>> _ask_static_audit_range() override {
        ++asked;
        return range;
    }
};

} // namespace

TEST(BookViewerStaticAudit, ReportsEveryTaskFrameAndGoesToItsPage) {
    fx::BoxBook book;
    AuditViewer viewer(nullptr, book.pdf, std::nullopt, book.shelf.book_id,
                       book.dir.filePath("book_editor_config.json"));
    ASSERT_TRUE(viewer.opened());
    // The send dialog's "only diagrams without a position" does not hide frames from the audit.
    viewer.settings_manager->set("recognition_launch_only_empty", true);
    ScriptedDialogs boxes;
    // Runs the audit directly, past the range question; the cast gives null if no results window
    // comes back, which the next check catches.
    auto *window = qobject_cast<StaticAuditResultsWindow *>(viewer._run_static_diagrams_vs_db_sgf_audit(1, 10));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Static SGF Audit Results - 6 require attention");

    // The file name is matched by its fixed start, with a wildcard for the rest, and exactly one
    // report may exist.
    const QStringList reports = QDir(book.dir.filePath("Recognition_SGF")).entryList({"static_sgf_audit_book_7_*.txt"});
    ASSERT_EQ(reports.size(), 1);
    QFile file(book.dir.filePath("Recognition_SGF/" + reports[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    EXPECT_EQ(lines[0], "Static SGF audit: book 7, pages 1-10");
    // All six frames count as needing attention because the pages are blank. The entries start at
    // lines[5] and stand two lines apart, so lines[5], lines[7] and lines[9] are the first three.
    EXPECT_EQ(lines[3], "Checked: 6; perfect: 0; requires attention: 6.");
    EXPECT_TRUE(lines[5].startsWith("MARKUP/GRID ISSUE: page 2, diagram 1 (id 101, Dia 101): no valid fixed grid ("))
        << lines[5].toStdString();
    EXPECT_EQ(lines[7], "NO SOURCE POSITION: page 2, diagram 3 (id 0, p2 #3): root SGF has no AB/AW");
    EXPECT_TRUE(lines[9].startsWith("MARKUP/GRID ISSUE: page 6, diagram 1 (id 101, Dia 101)"));

    // The chosen row belongs to page 6, which is index 5 in the viewer.
    window->table()->selection_set({4});
    window->go_to_selected();
    EXPECT_EQ(viewer.current_page_index, 5);
    window->grab().save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/static_audit_results.png"));
    EXPECT_EQ(boxes.calls().size(), 0u);
    window->destroy_window();
}

TEST(BookViewerStaticAudit, TheCommandAsksFirstAndSaysWhenThereIsNothing) {
    fx::BoxBook book;
    AuditViewer viewer(nullptr, book.pdf, std::nullopt, book.shelf.book_id,
                       book.dir.filePath("book_editor_config.json"));
    ASSERT_TRUE(viewer.opened());
    ScriptedDialogs boxes;
    viewer._audit_static_diagrams_vs_db_sgf_dialog(); // cancelled
    EXPECT_EQ(viewer.asked, 1);
    boxes.expect(DialogCall::Info, "Static SGF Audit");
    // Pages 3 and 4 hold no frames, so the command ends with a message and must not create the
    // report folder.
    viewer.range = std::pair{3, 4};
    viewer._audit_static_diagrams_vs_db_sgf_dialog();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].message, "No task diagram placements (Var 0) were found in this range.");
    EXPECT_FALSE(QDir(book.dir.filePath("Recognition_SGF")).exists());

    boxes.expect(DialogCall::Error, "Static SGF Audit");
    // The missing book is noticed before the range is asked for, so asked stays at 2.
    viewer.book_id.reset();
    viewer._audit_static_diagrams_vs_db_sgf_dialog();
    EXPECT_EQ(boxes.calls()[1].message, "Open a book first.");
    EXPECT_EQ(viewer.asked, 2);
}

TEST(BookViewerStaticAudit, RangeDialogFollowsAOnePageSelection) {
    // Opens on page 5 of a 40-page book; both fields start at the given page.
    StaticAuditRangeDialog dialog(nullptr, 5, 40);
    QLineEdit *from = dialog.from_field(), *to = dialog.to_field();
    EXPECT_EQ(from->text(), "5");
    EXPECT_EQ(to->text(), "5");
    // Replaces the whole text as typing over a selection would, which lets the second field react.
    const auto type = [](QLineEdit *field, const QString &text) {
        field->selectAll();
        field->insert(text);
    };
    type(from, "7");
    EXPECT_EQ(to->text(), "7") << "one page follows";
    type(from, "x");
    EXPECT_EQ(to->text(), "7") << "not a number: ignored";
    type(to, "12");
    type(from, "9");
    EXPECT_EQ(to->text(), "12") << "a real range stays";
    // Typed text and the range it gives: 30 and 3 are put in order, 0 and 99 are clamped to 1 and
    // 40, two empty fields mean page 5, an empty end repeats the start, and a word gives no range.
    const struct {
        const char *from, *to;
        std::optional<std::pair<int, int>> range;
    } cases[] = {{"9", "12", std::pair{9, 12}}, {"30", "3", std::pair{3, 30}}, {"0", "99", std::pair{1, 40}},
                 {"", "", std::pair{5, 5}},     {"8", "", std::pair{8, 8}},    {"8", "ten", std::nullopt}};
    for (const auto &c : cases) {
        from->setText(c.from);
        to->setText(c.to);
        EXPECT_EQ(dialog.chosen_range(), c.range) << c.from << "-" << c.to;
    }
}
