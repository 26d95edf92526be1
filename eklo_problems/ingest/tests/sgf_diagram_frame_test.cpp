/*
 * Checks how one SGF file becomes a diagram frame: the starting setup and numbered moves, what a
 * print of it shows, and the board once the moves are played. The fixture writes bytes into a
 * temporary folder, and the tests pass the resulting path to read_frame or visible_cells, so
 * decoding and parsing are exercised together. Refusals are compared by their exact message.
 */
#include "eklo_problems/ingest/sgf_diagram_frame.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::problems;

namespace {

class SgfDiagramFrames : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The file is closed when f goes out of scope, so the bytes are on disk before a caller opens
    // the returned path. A second call with the same name replaces the first file.
    QString put(const QByteArray &bytes, const QString &name = QStringLiteral("d.sgf")) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return dir.filePath(name);
    }
    // Only ValueError is turned into text; another exception type escapes and fails the test.
    // Accepted input yields a string that matches none of the expected messages.
    QString error_of(const QByteArray &bytes) {
        try {
            read_frame(put(bytes));
        } catch (const eklo::core::ValueError &e) {
            return e.message();
        }
        return QStringLiteral("no error");
    }
};

TEST_F(SgfDiagramFrames, ReadsTheDiagramThePrintAndTheBoard) {
    // White's move 6 captures the black stone at ba; the print keeps it.
    const SgfDiagramFrame f = read_frame(put("(;SZ[5]AB[aa]AW[ca]AE[ca]TR[dd];MN[5]W[ab];B[]"
                                             ";W[ba]LB[ee:x]SQ[cc:cd])"));
    EXPECT_EQ(f.diagram.width, 5);
    // AW[ca] followed by AE[ca] cancels out, so aa alone is left in the setup.
    EXPECT_EQ(f.diagram.setup, (eklo::problems::dgr::Board{{"aa", u'B'}}));
    ASSERT_EQ(f.diagram.moves.size(), 3);
    // MN[5] numbers W[ab]; the empty B[] is a pass that still uses up 6, so W[ba] is 7.
    EXPECT_EQ(f.diagram.moves[0].number, 5);
    EXPECT_EQ(f.diagram.moves[1].number, 6);
    EXPECT_TRUE(f.diagram.moves[1].point.isEmpty());
    EXPECT_EQ(f.diagram.moves[2].number, 7);
    EXPECT_EQ(f.diagram.markup, "TR[dd]LB[ee:x]SQ[cc][cd]");
    EXPECT_EQ(f.printed.shown, (eklo::problems::dgr::Board{{"aa", u'B'}, {"ab", u'W'}, {"ba", u'W'}}));
    EXPECT_EQ(f.printed.numbers, (QMap<QString, int>{{"ab", 5}, {"ba", 7}}));
    EXPECT_EQ(f.printed.markup, (QMap<QString, QStringList>{{"TR", {"dd"}}, {"LB", {"ee:x"}}, {"SQ", {"cc", "cd"}}}));
    // White on ab and ba fills both liberties of the corner stone aa, so it is gone from the board
    // though the print still shows it.
    EXPECT_EQ(f.board, (eklo::problems::dgr::Board{{"ab", u'W'}, {"ba", u'W'}}));
}

TEST_F(SgfDiagramFrames, FilesAreDecodedFirst) {
    QByteArray cp1251("(;CA[windows-1251]SZ[3]LB[aa:\xC0];B[bb])");
    const SgfDiagramFrame f = read_frame(put(cp1251));
    EXPECT_EQ(f.printed.markup.value("LB"), QStringList{QStringLiteral("aa:А")});
}

TEST_F(SgfDiagramFrames, RefusesWhatIsNotOnePlainDiagram) {
    const std::pair<const char *, const char *> cases[] = {
        {"(;SZ[9])(;SZ[9])", "Expected one complete SGF diagram, not a collection"},
        {"(;SZ[9]) x", "Text outside the SGF tree"},
        {"(;SZ[9](;B[aa])(;B[bb]))", "d.sgf: select one diagram; branched SGF needs the SGF node importer"},
        {"(;SZ[9];B[aa];AB[cc])", "A diagram SGF must have one initial setup"},
        {"(;SZ[9];MN[0]B[aa])", "Invalid move number or occupied SGF intersection"},
        {"(;SZ[9]AB[aa];W[aa])", "Invalid move number or occupied SGF intersection"},
        {"(;SZ[9]AB[ab:aa])", "Reversed compressed SGF points"},
        {"(;SZ[1])", "Invalid SGF board size"},
        {"(;SZ[60])", "Invalid SGF board size"},
        {"(;SZ[19];B[ta])", "d.sgf: invalid coordinate 'ta'"},
        {"(;SZ[9];B[aa]W[bb])", "Two moves in one SGF node"},
        {"(;SZ[9]LB[aa])", "Invalid SGF label"},
        {"", "Expected one complete SGF diagram, not a collection"},
    };
    // Messages that name a file say d.sgf because that is the default name in put.
    for (const auto &[sgf, message] : cases) EXPECT_EQ(error_of(sgf), QString::fromUtf8(message)) << sgf;
    EXPECT_THROW(read_frame(dir.filePath("absent.sgf")), eklo::core::OSError);
}

TEST_F(SgfDiagramFrames, VisibleCellsRowByRowWithLabelsBeforeMarks) {
    const VisibleCells cells = visible_cells(put("(;SZ[19:13]AB[aa:ab]AW[cc]TR[aa]CR[aa]SQ[cc]LB[cc:A];B[ba])"));
    EXPECT_EQ(cells.width, 19);
    EXPECT_EQ(cells.height, 13);
    ASSERT_EQ(cells.cells.size(), 19 * 13);
    EXPECT_EQ(cells.cells[0], (VisibleCell{0, 0, 1, QStringLiteral("\u00B3")})); // aa: CR after TR
    EXPECT_EQ(cells.cells[1], (VisibleCell{1, 0, 1, QString()}));                // ba: move 1
    EXPECT_EQ(cells.cells[19], (VisibleCell{0, 0, 1, QString()}));               // ab
    // The index is row * width + column, so cc is 2 * 19 + 2 = 40. The label A wins over the SQ
    // mark on the same point.
    EXPECT_EQ(cells.cells[2 * 19 + 2], (VisibleCell{0, 0, 2, QStringLiteral("A")}));
    EXPECT_EQ(visible_cells(put("(;SZ[19])")).cells.size(), 361);
}

} // namespace
