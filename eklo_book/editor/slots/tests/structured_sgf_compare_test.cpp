// An SGF diagram node compared with a printed frame: the test-page generator draws the frame, the
// SGF is written from the same drawing (or a different one), and the frame's saved view places it.
#include "eklo_book/editor/slots/structured_sgf_compare.h"

#include "eklo_core/stored_files.h"
#include "eklo_core/testing/error_message.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_recognition/testing/page_generator.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::editor::structured_diagram_import;
using namespace eklo::recognition::test_pages;

namespace {

QString point(int x, int y, int top = 1) { return QString(QChar(u'a' + x - 1)) + QChar(u'a' + y - top); }

// The drawing as an SGF: stones as setup, digits and letters as labels, mark names as marks. With
// `window` the board is only the drawn window (columns 1..9, rows from `spec.start_y`).
QString sgf_of(const DrawnDiagram &spec, bool window = false) {
    const int top = window ? spec.start_y : 1;
    QString ab, aw, lb, tr, sq, cr, ma;
    for (const auto &[p, colour] : spec.stones) (colour == "Black Stone" ? ab : aw) += '[' + point(p.x, p.y, top) + ']';
    for (const auto &[p, label] : spec.labels) {
        const QString at = '[' + point(p.x, p.y, top) + ']';
        if (label == "triangle") tr += at;
        else if (label == "square") sq += at;
        else if (label == "circle") cr += at;
        else if (label == "cross") ma += at;
        else lb += '[' + point(p.x, p.y, top) + ':' + label + ']';
    }
    const auto property = [](const char *name, const QString &values) {
        return values.isEmpty() ? QString() : QString::fromLatin1(name) + values;
    };
    const QString size = window ? QStringLiteral("%1:%2").arg(spec.columns).arg(spec.rows) : QStringLiteral("19");
    return "(;SZ[" + size + ']' + property("AB", ab) + property("AW", aw) + property("LB", lb) + property("TR", tr) +
           property("SQ", sq) + property("CR", cr) + property("MA", ma) + ")\n";
}

class CompareSgf : public ::testing::Test {
protected:
    // Columns 1..9 and the top 8 rows of a 19 x 19 board, saved as the placement's view.
    void SetUp() override {
        spec = random_diagram(21, 19, 1, 1, 9, 8, 0.35, true, true);
        crop = render_diagram(spec, 30).image;
        item.page = 3;
        item.position = 1;
        item.box = {10, 20, 110, 120};
        item.stored = BoardView(1, 9, 12, 19);
    }
    QString write(const char *name, const QString &text) const {
        const QString path = dir.filePath(name);
        eklo::core::write_file_atomic(path, text.toUtf8());
        return path;
    }
    QTemporaryDir dir;
    DrawnDiagram spec;
    cv::Mat crop;
    Placement item;
};

TEST_F(CompareSgf, TheDrawnPositionMatchesOnTheFramesBoardAndOnTheWindowsOwn) {
    for (const bool window : {false, true}) {
        SCOPED_TRACE(window ? "window board" : "frame board");
        const SgfComparison same = compare_sgf(crop, item, write("same.sgf", sgf_of(spec, window)), {});
        EXPECT_GE(same.score, 90);
        EXPECT_DOUBLE_EQ(same.structure, 1.0);
        EXPECT_GT(same.detail, 0.9);
    }
    const DrawnDiagram other = random_diagram(22, 19, 1, 1, 9, 8, 0.35, true, true);
    const SgfComparison different = compare_sgf(crop, item, write("other.sgf", sgf_of(other)), {});
    EXPECT_LT(different.score, 85);
    EXPECT_LT(different.structure, 0.9);
}

TEST_F(CompareSgf, ALaterNodeIsComparedAsItStandsAtThatNode) {
    // The drawing's stones as setup but one numbered black stone, then that stone played: the root
    // lacks it, the move shows it with a number.
    auto lone = std::find_if(spec.stones.begin(), spec.stones.end(), [&](const auto &s) {
        const auto label = spec.labels.find(s.first);
        return s.second == "Black Stone" && label != spec.labels.end() && label->second.front().isDigit();
    });
    ASSERT_NE(lone, spec.stones.end());
    DrawnDiagram setup = spec;
    setup.stones.erase(lone->first);
    QString text = sgf_of(setup);
    // a node shows its own labels: the move node repeats the drawing's
    const qsizetype labels = text.indexOf("LB[");
    ASSERT_GE(labels, 0);
    const qsizetype labels_end = text.indexOf(QRegularExpression("\\](TR|SQ|CR|MA|\\))"), labels) + 1;
    text.insert(text.lastIndexOf(')'),
                ";B[" + point(lone->first.x, lone->first.y) + ']' + text.mid(labels, labels_end - labels));
    const QString path = write("moves.sgf", text);
    const SgfComparison at_move = compare_sgf(crop, item, path, {0});
    EXPECT_GE(at_move.score, 90);
    EXPECT_DOUBLE_EQ(at_move.structure, 1.0);
    EXPECT_DOUBLE_EQ(at_move.detail, 1.0);
    const SgfComparison at_root = compare_sgf(crop, item, path, {});
    EXPECT_LT(at_root.structure, 1.0);
    EXPECT_GT(at_move.score, at_root.score);
}

TEST_F(CompareSgf, FailuresOfTheFrameAndOfTheFileAreTheCallersToShow) {
    const QString same = write("same.sgf", sgf_of(spec));
    const cv::Mat blank(crop.size(), crop.type(), cv::Scalar(255, 255, 255));
    struct Case {
        const char *name;
        cv::Mat crop;
        QString path;
        QList<int> route;
        const char *error;
    };
    const Case cases[] = {
        {"gone node", crop, same, {0}, "SGF node no longer exists."},
        {"board of another size",
         crop,
         write("thirteen.sgf", "(;SZ[13]AB[aa])"),
         {},
         "SGF board size differs from the saved frame geometry."},
        {"no grid in the crop", blank, same, {}, "No board grid found in the crop"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(eklo::testing::error_message([&] { compare_sgf(c.crop, item, c.path, c.route); }), c.error) << c.name;
}

} // namespace
