/*
 * Tests the dialog that picks an answer variation and the board area to show it in. Each test
 * builds the dialog from an SGF and stored values, then checks its fields, its status line or the
 * stored result. Saving and expanding are called through a test peer, and the question asked while
 * saving is answered by scripted dialogs, so no window waits for a user. The result stays empty
 * until a save goes through.
 */
#include "eklo_book/editor/detection/answer_board_area.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace eklo::book {

// What tests reach of the answer board area dialog beyond its public face: its buttons' operations.
class AnswerBoardAreaDialogTestPeer {
public:
    // Holds only a reference, so the dialog must outlive the peer; the tests create one for a
    // single call.
    explicit AnswerBoardAreaDialogTestPeer(AnswerBoardAreaDialog &window) : w_(window) {}

    void expand() { w_._expand(); }
    void save() { w_._save(); }

private:
    AnswerBoardAreaDialog &w_;
};

} // namespace eklo::book

using eklo::book::AnswerBoardAreaDialogTestPeer;

using namespace eklo::book;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// A bottom-left corner problem; its second answer reaches the eighth column from the left.
const QString SGF = QStringLiteral("(;GM[1]FF[4]SZ[19]AB[bq][cq]AW[br](;B[cr])(;B[hr]))");

QString tree_with_leaves(int n) {
    QString sgf = QStringLiteral("(;GM[1]SZ[19]");
    // Each move is a variation of its own, and the column runs fastest: 0 is "aa", 18 is "sa", 19
    // is "ab". Points stay on the board up to n = 361.
    for (int i = 0; i < n; ++i) sgf += QStringLiteral("(;B[%1%2])").arg(QChar('a' + i % 19)).arg(QChar('a' + i / 19));
    return sgf + ")";
}

} // namespace

TEST(AnswerBoardArea, OpensOnTheStoredChoice) {
    const struct {
        QString sgf;
        int n_var;
        const char *board_part;
        int width, height;
        int variations, variation;
        const char *area;
        int w, h;
    } cases[] = {
        {"(;GM[1]SZ[19]AB[aa];B[bb];W[cc])", 3, " Arbitrary ", 1, 0, 1, 1, "corner", 2, 2},
        {tree_with_leaves(60), 55, "half", 9, 6, 51, 51, "side", 9, 6},
        {SGF, 2, "FULL", 8, 8, 2, 2, "full_board", 8, 8},
        {SGF, 0, "bottom left", 60, 3, 2, 1, "corner", 52, 3},
    };
    for (const auto &c : cases) {
        AnswerBoardAreaDialog dialog(nullptr, c.sgf, c.n_var, c.board_part, c.width, c.height);
        EXPECT_EQ(dialog.windowTitle(), "Answer / Board Area");
        EXPECT_EQ(dialog.variation_field->maximum(), c.variations) << c.board_part;
        EXPECT_EQ(dialog.variation_field->value(), c.variation) << c.board_part;
        EXPECT_EQ(dialog.area_field->currentData().toString(), c.area) << c.board_part;
        EXPECT_EQ(dialog.width_field->value(), c.w) << c.board_part;
        EXPECT_EQ(dialog.height_field->value(), c.h) << c.board_part;
        EXPECT_EQ(dialog.findChildren<QPushButton *>().size(), 3) << "no InputDiagrams without a callback";
    }
    try {
        AnswerBoardAreaDialog broken(nullptr, "not an sgf", 1, "corner", 8, 8);
        // Reached only if the constructor accepted the text, which must fail the test.
        ADD_FAILURE();
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), "Invalid SGF");
    }
}

TEST(AnswerBoardArea, AnAnswerOutsideTheAreaIsExpandedBeforeSaving) {
    AnswerBoardAreaDialog dialog(nullptr, SGF, 2, "corner", 5, 5);
    // Answer 2 plays at "hr": h is the eighth column, and the setup stone on row q is third from
    // the bottom, hence 8×3 against the chosen 5×5.
    EXPECT_EQ(dialog.status_line->text(), "Answer Var 2. Required: 8×3. Warning: answer is outside the selected area.");
    dialog.grab().save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/answer_board_area.png"));
    ScriptedDialogs boxes;
    // The reply is scripted before saving, because the question is asked and answered inside that
    // call.
    boxes.expect(DialogCall::YesNo, "Answer Outside Area").answer_with(false);
    AnswerBoardAreaDialogTestPeer(dialog).save();
    EXPECT_FALSE(dialog.result.has_value()) << "No keeps the dialog open";
    EXPECT_EQ(boxes.calls()[0].message, "Expand this answer diagram to fit before saving?");
    boxes.expect(DialogCall::YesNo, "Answer Outside Area").answer_with(true);
    AnswerBoardAreaDialogTestPeer(dialog).save();
    // Expanding only enlarges: the width grows from 5 to 8, while the height stays 5 although 3
    // would do.
    EXPECT_EQ(dialog.result, (AnswerAreaChoice{2, "corner", 8, 5}));

    // Answer 1 stays within columns a to c, so it fits and is saved without a question.
    AnswerBoardAreaDialog first(nullptr, SGF, 1, "corner", 5, 5);
    EXPECT_EQ(first.status_line->text(), "Answer Var 1. Required: 3×3. Fits selected area.");
    AnswerBoardAreaDialogTestPeer(first).save();
    EXPECT_EQ(first.result, (AnswerAreaChoice{1, "corner", 5, 5}));
}

TEST(AnswerBoardArea, FullBoardStoresTheBoardSizeAndExpandLeavesIt) {
    AnswerBoardAreaDialog dialog(nullptr, SGF, 2, "full", 5, 5);
    AnswerBoardAreaDialogTestPeer(dialog).expand();
    EXPECT_EQ(dialog.width_field->value(), 5);
    AnswerBoardAreaDialogTestPeer(dialog).save();
    // The board's own size is stored, not the 5 by 5 still in the fields.
    EXPECT_EQ(dialog.result, (AnswerAreaChoice{2, "full_board", 19, 19}));

    AnswerBoardAreaDialog side(nullptr, SGF, 2, "half", 4, 2);
    AnswerBoardAreaDialogTestPeer(side).expand();
    EXPECT_EQ(side.width_field->value(), 19) << "a side takes the board's width";
    // The height grows from 2 to 3 to take in the stones on row q.
    EXPECT_EQ(side.height_field->value(), 3);
}

TEST(AnswerBoardArea, InputDiagramsClosesThenOpensTheEditorOnce) {
    QList<int> opened;
    AnswerBoardAreaDialog dialog(nullptr, SGF, 1, "corner", 8, 8, [&](int v) { opened << v; });
    // Changed after opening, so the callback must receive the current 2 and not the initial 1.
    dialog.variation_field->setValue(2);
    QPushButton *open = nullptr;
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
        if (b->text() == "InputDiagrams") open = b;
    ASSERT_NE(open, nullptr);
    open->click();
    EXPECT_TRUE(opened.isEmpty()) << "not before the dialog has closed";
    // Runs the call that was put off until after the click; the list then holds exactly one entry.
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, QList<int>{2});
    EXPECT_FALSE(dialog.result.has_value());
}
