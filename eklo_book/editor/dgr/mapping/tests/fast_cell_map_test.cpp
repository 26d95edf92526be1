// The fast cell map offscreen: cells drawn by class, a click named in board coordinates.
#include "eklo_book/editor/dgr/mapping/dgr_fast_cell_map.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"

#include <QDir>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace eklo::book::editor {
namespace {

// Two rows of two cells: black, white with a number / marked point, empty.
QJsonObject features() {
    // The three matrices run parallel, indexed [row][column], so one cell's data sits at the same
    // place in each. Row 0, column 1, for instance, has class code 5, confidence 0.5 and number
    // probability 0.915.
    return {{"rows", 2},
            {"cols", 2},
            {"classes", QJsonArray{QJsonArray{2, 5}, QJsonArray{1, 0}}},
            {"confidence", QJsonArray{QJsonArray{0.873, 0.5}, QJsonArray{1.0, 0.0}}},
            {"number_probability", QJsonArray{QJsonArray{0.02, 0.915}, QJsonArray{0.0, 0.0}}}};
}

// The ranges {3, 9, 5, 12} fix how a cell gets its board name. Columns count up from the first
// value and rows count down from the last, so cell (0, 0) is "3, 12" and cell (1, 1) is "4, 11".
TEST(FastCellMap, DrawsEachClassAndNamesTheClickedCellOnTheBoard) {
    const recognition::BoardRanges ranges{3, 9, 5, 12};
    FastCellMap map(nullptr, features(), ranges, 4, 2);
    EXPECT_EQ(map.windowTitle(), "Fast Cell Map — p4 / #2");
    // Cells are 26 pixels wide and a 30 pixel margin surrounds the grid, so two cells a side give
    // 2 * 26 + 60 = 112.
    EXPECT_EQ(map.picture().size(), QSize(2 * 26 + 60, 2 * 26 + 60));
    // the black cell's fill, the white cell's and the outline between them
    EXPECT_EQ(map.picture().pixelColor(30 + 4, 30 + 4), QColor("#222222"));
    EXPECT_EQ(map.picture().pixelColor(30 + 26 + 4, 30 + 4), QColor("#fafafa"));
    // This sample is row 1, column 0, the marked point. It fails if rows and columns are swapped,
    // because the cell at row 0, column 1 has another fill.
    EXPECT_EQ(map.picture().pixelColor(30 + 4, 30 + 26 + 4), QColor("#fff0c2"));
    EXPECT_TRUE(map.text().startsWith("Click a cell."));
    // One pixel inside the first cell is enough to name it. Its 0.873 and 0.02 appear as whole
    // percentages, 87% and 2%.
    map.click(QPointF(31, 31));
    EXPECT_EQ(map.text(), "Cell 3, 12: black; confidence 87%; number signal 2%.");
    // (61 - 30) / 26 gives index 1 in both directions.
    map.click(QPointF(30 + 26 + 5, 30 + 26 + 5));
    EXPECT_EQ(map.text(), "Cell 4, 11: empty; confidence 0%; number signal 0%.");
    map.click(QPointF(5, 5)); // the margin names nothing
    EXPECT_EQ(map.text(), "Cell 4, 11: empty; confidence 0%; number signal 0%.");
    const QString out = qEnvironmentVariable("EKLO_SCREENSHOT_DIR");
    // The picture is saved just when the environment variable names a folder, so a plain test run
    // writes nothing.
    if (!out.isEmpty()) map.picture().save(QDir(out).filePath("dgr_fast_cell_map.png"));
}

TEST(FastCellMap, SummaryCountsCellsByClassName) {
    // Classes with no cell have no entry at all, not an entry of 0: "white" and "black_number"
    // must be missing from the map.
    EXPECT_EQ(cell_summary(features()),
              (QMap<QString, int>{{"black", 1}, {"white_number", 1}, {"mark", 1}, {"empty", 1}}));
}

// Every class code drawn with its own label and colours, named from the recognition package's list.
TEST(FastCellMap, EachClassHasItsLabelColoursAndName) {
    struct Case {
        int code;
        const char *name, *label, *fill;
        Qt::GlobalColor text;
    };
    // A numbered stone shares fill and text colour with its plain form, so the label's "#" is what
    // tells them apart in the picture.
    const Case cases[]{{0, "empty", "·", "#fafafa", Qt::black}, {1, "mark", "M", "#fff0c2", Qt::black},
                       {2, "black", "B", "#222222", Qt::white}, {3, "black_number", "B#", "#222222", Qt::white},
                       {4, "white", "W", "#fafafa", Qt::black}, {5, "white_number", "W#", "#fafafa", Qt::black}};
    for (const Case &c : cases) {
        EXPECT_EQ(cell_class_name(c.code), c.name);
        EXPECT_EQ(cell_style(c.code).label, QString::fromUtf8(c.label)) << c.name;
        EXPECT_EQ(cell_style(c.code).fill, QColor(c.fill)) << c.name;
        EXPECT_EQ(cell_style(c.code).text, QColor(c.text)) << c.name;
    }
    // A code outside the list is no error: its name is the number as text, and it is labelled like
    // an empty cell.
    EXPECT_EQ(cell_class_name(9), "9");
    EXPECT_EQ(cell_style(9).label, "·");
}

TEST(FastCellMap, OpensAtItsSizeShowsSomethingAndCloses) {
    QWidget owner;
    toolkit::WindowOpeners openers;
    // The lambda holds owner by reference, so owner must outlive the openers. It is also the
    // window's parent, which is why nothing here deletes the window.
    openers.add("FastCellMap", [&] {
        (new FastCellMap(&owner, features(), recognition::BoardRanges{3, 9, 5, 12}, 4, 2))->show();
    });
    toolkit::testing::smoke_test_windows(openers);
}

} // namespace
} // namespace eklo::book::editor
