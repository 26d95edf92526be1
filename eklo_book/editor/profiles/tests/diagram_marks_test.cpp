/*
 * Checks which numbered moves and labels a diagram frame shows when its SGF tree is replayed up to
 * that frame. In the trees used here EKFR names the frame shown after a node, EKST restarts the
 * numbering and MN sets a printed number. Trees without EKFR are addressed by variant number
 * instead, 0 being the question itself. The two text helpers turn a FrameMarks into short strings,
 * so that each case fits on a line or two.
 */
#include "eklo_book/editor/profiles/diagram_marks.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book::editor::diagram_marks;

namespace {

// "1B 2W" of the moves, "A=black b=- " of the labels.
QString moves_text(const FrameMarks &m) {
    QStringList out;
    // An unexpected colour prints as "?", so it fails the comparison instead of passing for white.
    for (auto it = m.moves.cbegin(); it != m.moves.cend(); ++it)
        out << QString::number(it.key()) + (it.value() == "black" ? "B" : it.value() == "white" ? "W" : "?");
    return out.join(' ');
}

QString labels_text(const FrameMarks &m) {
    QStringList out;
    // A label on an empty point has no colour and prints as "-". Labels keep their stored order
    // here, unlike the moves, which come by number.
    for (const auto &[name, colour] : m.labels) out << name + '=' + colour.value_or("-");
    return out.join(' ');
}

} // namespace

TEST(FrameMarks, MovesAndLabelsOfTheDisplayedFrame) {
    struct Case {
        const char *name;
        const char *sgf;
        std::optional<int> n_var;
        const char *moves, *labels;
    } cases[] = {
        {"a null variant shows frame 0: the root of a framed tree",
         "(;SZ[9]AB[cc]AW[dd]LB[cc:A][dd:b][ee:c];B[aa]EKFR[1])", std::nullopt, "", "A=black b=white c=-"},
        {"framed route with its printed numbers", "(;SZ[9];B[aa];W[bb];B[cc]EKFR[1]LB[aa:x][bb:y])", 1, "1B 2W 3B",
         "x=black y=white"},
        {"frame in a branch", "(;SZ[9](;B[aa]EKFR[1])(;B[bb];W[cc]EKFR[2]LB[aa:p]))", 2, "1B 2W", "p=-"},
        {"moves before the last reset are not shown", "(;SZ[9];B[aa];W[bb];B[cc]EKST[5];W[dd];B[ee]EKFR[1])", 1,
         "5B 6W 7B", ""},
        {"MN sets the printed number", "(;SZ[9];B[aa]EKFR[1]MN[10];W[bb]EKFR[2])", 2, "10B 11W", ""},
        {"a captured stone stays drawn under its label", "(;SZ[9]AW[aa];B[ab];B[ba]EKFR[1]LB[aa:k])", 1, "1B 2B",
         "k=white"},
        {"labels carry over from earlier nodes", "(;SZ[9]LB[aa:z];B[aa];W[bb]EKFR[1])", 1, "1B 2W", "z=black"},
        {"later labels replace earlier ones", "(;SZ[9]LB[aa:z];B[aa];W[bb]EKFR[1]LB[bb:q])", 1, "1B 2W", "q=white"},
        {"unframed question before EKST", "(;SZ[9];B[aa];W[bb]LB[bb:a];B[cc]EKST[1];W[dd])", 0, "1B 2W", "a=white"},
        {"unframed branch with EKST", "(;SZ[9];B[aa](;W[bb])(;W[cc];B[dd]EKST[1]))", 2, "1B", ""},
        {"unframed branch without EKST is replayed from its legacy route",
         "(;SZ[9];B[aa](;W[bb])(;W[cc];B[dd]LB[cc:m]))", 2, "1B 2W 3B", "m=white"},
        {"unframed single line, variant 1", "(;SZ[13];B[aa];W[mm])", 1, "1B 2W", ""},
        {"labels of another case are kept apart", "(;SZ[9]AB[aa]LB[aa:A][bb:a])", 0, "", "A=black a=-"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FrameMarks m = frame_marks(QString::fromUtf8(c.sgf), c.n_var);
        EXPECT_EQ(moves_text(m), QString::fromUtf8(c.moves));
        EXPECT_EQ(labels_text(m), QString::fromUtf8(c.labels));
    }
}

// The same kind of bad request gives different messages: a tree with EKFR reports a missing
// display frame, one without it a missing variation. An unbranched line has variant 1 but no
// variant 2.
TEST(FrameMarks, UnreadableTreesAndMissingFramesRaise) {
    struct Case {
        const char *sgf;
        std::optional<int> n_var;
        const char *message;
    } cases[] = {
        {"", 0, "A readable SGF is required to determine the full board size"},
        {"not an sgf", 0, "SGF contains no game tree"},
        {"(;SZ[1];B[aa])", 0, "Invalid SGF board size"},
        {"(;SZ[53];B[aa])", 0, "Invalid SGF board size"},
        {"(;SZ[9];B[aa]EKFR[1])", 3, "Display frame 3 not found in SGF"},
        {"(;SZ[9];B[aa](;W[bb])(;W[cc]))", 3, "SGF has no variation 3."},
        {"(;SZ[9];B[aa];W[bb])", 2, "SGF has no variation 2."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sgf);
        try {
            frame_marks(QString::fromUtf8(c.sgf), c.n_var);
            // Reached when the call returns normally. Without it a tree that is wrongly accepted
            // would pass the test.
            ADD_FAILURE() << "no error";
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

TEST(FrameMarks, LabelLookupAndPromptForm) {
    const FrameMarks m = frame_marks("(;SZ[9]AB[aa]AW[bb]LB[aa:A][bb:a][cc:B];B[dd]EKFR[1];W[ee]EKFR[2])", 2);
    // Either case finds a label; of two differing only in case the first stored answers.
    EXPECT_EQ(m.label("a"), std::make_pair(true, std::optional<QString>("black")));
    EXPECT_EQ(m.label("A"), std::make_pair(true, std::optional<QString>("black")));
    // The first value tells whether the label exists, the second its colour. B is found but lies
    // on an empty point, which must stay distinct from the unknown z below.
    EXPECT_EQ(m.label("b"), std::make_pair(true, std::optional<QString>()));
    EXPECT_EQ(m.label("z"), std::make_pair(false, std::optional<QString>()));
    // The prompt writes "empty point" for a label without a stone, so that label is not lost. Both
    // A and a are kept, although a lookup finds just the first.
    EXPECT_EQ(
        m.as_prompt().to_text(-1),
        QByteArray(R"({"moves":{"1":"black","2":"white"},"labels":{"A":"black","a":"white","B":"empty point"}})"));
    // Move numbers come in ascending order even past 9.
    FrameMarks many;
    // Filled in reverse on purpose; sorted as text, "10" would come before "9".
    many.moves = {{10, "white"}, {9, "black"}};
    EXPECT_EQ(many.as_prompt().to_text(-1), QByteArray(R"({"moves":{"9":"black","10":"white"},"labels":{}})"));
}
