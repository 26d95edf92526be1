// What the visual match window reads from its entries and shows of a comparison.
#include "eklo_book/editor/dgr/mapping/dgr_visual_match_entries.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book::dgr;

namespace {

// Returns the message of a standard exception, or an empty string when nothing is thrown, so a
// missing refusal shows up as a mismatch with the expected text.
QString error_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

TEST(GeometryNumber, ReadsCommasAndRefusesWhatIsNoNumberWithTheLabel) {
    EXPECT_DOUBLE_EQ(geometry_number(" 0,9 ", "Ratio"), 0.9);
    EXPECT_DOUBLE_EQ(geometry_number("12", "Column from", true), 12.0);
    // The whole number check looks at the value, not the spelling: 7.0 passes and 7.5 does not.
    EXPECT_DOUBLE_EQ(geometry_number("7.0", "Column from", true), 7.0);
    struct Case {
        const char *text;
        bool integer;
        const char *error;
    };
    // The infinite and NaN texts do parse as numbers and are stopped by a separate check, whose
    // wording depends on the integer flag. Blank text is reported as empty, and the label opens
    // each message.
    for (const Case &c :
         {Case{"", true, "Column from is empty. Use Detect grid or enter the value manually."},
          Case{"   ", false, "Column from is empty. Use Detect grid or enter the value manually."},
          Case{"abc", false, "Column from: enter a number."}, Case{"1,2,3", false, "Column from: enter a number."},
          Case{"7.5", true, "Column from: enter a finite whole number."},
          Case{"inf", true, "Column from: enter a finite whole number."},
          Case{"inf", false, "Column from: enter a finite number."},
          Case{"nan", false, "Column from: enter a finite number."}})
        EXPECT_EQ(error_of([&] { geometry_number(c.text, "Column from", c.integer); }), c.error) << c.text;
}

TEST(DifferenceNote, WritesTheShiftWithSigns) {
    EXPECT_EQ(difference_note(3), "3 cells to review (shape / contour / labels)");
    EXPECT_EQ(difference_note(0, QPoint(-1, 2)), "0 cells to review (shape / contour / labels); shift (-1, +2)");
    // A shift of zero is still written, as (+0, +0); leaving the point out is what drops the note.
    EXPECT_EQ(difference_note(1, QPoint(0, 0)), "1 cells to review (shape / contour / labels); shift (+0, +0)");
}

TEST(WorkingReserve, ListsTheDgrFilesBesideEachWorkingFolderOnce) {
    QTemporaryDir dir;
    const QString run = dir.filePath("_sequence_review/run1");
    QDir().mkpath(run + "/working");
    QDir().mkpath(run + "/reserve");
    for (const char *name : {"reserve/b.DGR", "reserve/a.dgr", "reserve/notes.txt", "working/1.dgr", "working/2.dgr"})
        eklo::core::write_file_atomic(run + "/" + name, "x");
    // The link leads back to a file that is already a candidate, so it is left out of the reserve.
    QFile::link(run + "/working/1.dgr", run + "/reserve/link.dgr");
    const QStringList candidates{run + "/working/1.dgr", run + "/working/2.dgr", dir.filePath("other/3.dgr")};
    // Two candidates share one working folder, yet its reserve is listed once. The result is
    // sorted, notes.txt is skipped and the upper case suffix is accepted.
    EXPECT_EQ(working_reserve(candidates), (QStringList{run + "/reserve/a.dgr", run + "/reserve/b.DGR"}));
    // no folder named working, or one without a reserve beside it
    QDir().mkpath(dir.filePath("plain/working"));
    EXPECT_TRUE(working_reserve({dir.filePath("plain/working/1.dgr"), dir.filePath("x/1.dgr")}).isEmpty());
    // Duplicates go, and the first occurrence keeps its place; nothing is sorted here.
    EXPECT_EQ(unique_paths({"b", "a", "b", "c", "a"}), (QStringList{"b", "a", "c"}));
}

} // namespace
