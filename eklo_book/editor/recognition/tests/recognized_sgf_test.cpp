/*
 * Checks how recognised grids, stones and labels turn into SGF text, mostly by comparing whole
 * strings, so the order of properties counts as much as their content. The tests climb from
 * expected grid size and board mapping, through the static and the numbered builder, to the batch
 * call that picks between them and gathers hints from the item and the book. The last two cover a
 * number read on two stones. Grids here carry a size but no lines or edges, so board placement
 * depends on the settings. Refusals are compared by their message.
 */
#include "eklo_book/editor/recognition/recognized_sgf.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"

#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::recognition::GridInfo;
using eklo::recognition::GridPoint;
using eklo::recognition::PointTexts;
using eklo::recognition::StaticPosition;

namespace {

// A grid the package cannot place (no lines, no edges): the fallback mapper decides.
GridInfo grid(int w, int h) {
    GridInfo g;
    g.grid_size = QSize(w, h);
    return g;
}

// Shared start of the expected strings for a diagram titled "t". The static builder goes straight
// on to the stones for a full 19x19 grid, while the numbered one adds a fragment comment first.
const QString HEAD = "(;GM[1]FF[4]CA[UTF-8]AP[Eklo]SZ[19]GN[t]";

// Builds the two-key map the builders take for a move that the diagram itself does not show. The
// kinds used below are "move", "label" and "mark".
QVariantMap hint(const QString &kind, const QVariant &value) { return {{"kind", kind}, {"value", value}}; }

QString error_of(const std::function<void()> &f) {
    return eklo::testing::error_message<eklo::core::ValueError>(f, "no error");
}

} // namespace

TEST(RecognizedSgf, ExpectedGridSize) {
    struct Case {
        QVariantMap settings;
        std::optional<QSize> size;
    };
    // Sizes may arrive as numbers or as text. One unreadable half, such as "x" or 5.5, cancels the
    // whole size; 5.5 is not cut down to 5.
    const QList<Case> cases{
        {{{"board_type", "corner"}, {"region_width", 7}, {"region_height", "9"}}, QSize(7, 9)},
        {{{"board_type", "side"}, {"region_width", 7}, {"region_height", "x"}}, std::nullopt},
        {{{"board_size", "arbitrary"}, {"board_width", "5"}, {"board_height", 6}}, QSize(5, 6)},
        {{{"board_size", "arbitrary"}, {"board_width", 5.5}, {"board_height", 6}}, std::nullopt},
        {{{"board_size", "13"}}, QSize(13, 13)},
        {{{"board_size", "auto"}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(_expected_recognition_grid_size(c.settings), c.size) << c.settings.keys().join(",").toStdString();
}

TEST(RecognizedSgf, FallbackMapperPlacesFragments) {
    struct Case {
        QSize grid;
        QVariantMap settings;
        QPoint raw, board;
    };
    // A 13x8 fragment at the lower right is shifted by 19 - 13 = 6 and 19 - 8 = 11, so (1, 1)
    // lands on (7, 12). A side fragment reads side_position only, which is why corner_position
    // "right" leaves it at the left. One unreadable offset drops both. Offsets are held to the
    // room left: for width 5, 40 becomes 14 and gives column 15, while -4 becomes 0. A raw point
    // outside the grid, (7, 0) on 5x5, moves to the nearest grid point (5, 1).
    const QList<Case> cases{
        {{13, 8}, {{"board_type", "corner"}, {"corner_position", "Bottom-Right"}}, {1, 1}, {7, 12}},
        {{5, 19}, {{"board_type", "side"}, {"side_position", "right"}}, {1, 1}, {15, 1}},
        {{5, 19}, {{"board_type", "side"}, {"corner_position", "right"}}, {1, 1}, {1, 1}},
        {{5, 5}, {{"full_board_offset_x", 3}, {"full_board_offset_y", "2"}}, {1, 1}, {4, 3}},
        {{5, 5}, {{"full_board_offset_x", "abc"}, {"full_board_offset_y", 2}}, {1, 1}, {1, 1}},
        {{5, 5}, {{"full_board_offset_x", 40}, {"full_board_offset_y", -4}}, {1, 1}, {15, 1}},
        {{5, 5}, {}, {7, 0}, {5, 1}},
        {{9, 9}, {}, {9, 9}, {9, 9}},
        {{9, 9}, {{"board_type", "corner"}, {"corner_position", "bottom-left"}}, {1, 1}, {1, 11}},
    };
    for (const Case &c : cases) {
        const auto mapper = _recognized_board_mapper(grid(c.grid.width(), c.grid.height()), c.settings);
        // Small grids remain fragments of a 19x19 board, even at 9x9, since no edges say
        // otherwise.
        EXPECT_EQ(mapper.board_size, 19);
        EXPECT_EQ(mapper.map_to_board(c.raw.x(), c.raw.y()), c.board) << c.grid.width() << "x" << c.grid.height();
    }
    const auto mapper = _recognized_board_mapper(grid(13, 8),
                                                 {{"board_type", "corner"}, {"corner_position", "bottom-right"}});
    const QPoint p = mapper.map_to_board(1, 1);
    // Column 7 is g and row 12 is l.
    EXPECT_EQ(mapper.coord(p.x(), p.y()), "gl");
    // coord does not pull a point back onto the board as the mapping does for the grid; it
    // refuses.
    EXPECT_EQ(error_of([&] { mapper.coord(20, 1); }), "coordinate outside 19x19: (20, 1)");
}

TEST(RecognizedSgf, StaticPositions) {
    // The text "empty" is no stone, " A " is trimmed, and a blank label leaves no mark. Stones
    // come out as aa then ba although they are listed the other way round.
    const PointTexts stones{{{2, 1}, "Black"}, {{1, 2}, "White stone"}, {{1, 1}, "Black"}, {{3, 3}, "empty"}};
    const PointTexts labels{{{3, 3}, " A "}, {{4, 4}, "triangle"}, {{5, 5}, "  "}};
    EXPECT_EQ(_recognized_static_sgf(grid(19, 19), stones, labels, "t", {}), HEAD + "AB[aa][ba]AW[ab]TR[dd]LB[cc:A])");
    // A small full board sits at the top left and says it is a fragment, viewed as printed.
    EXPECT_EQ(_recognized_static_sgf(grid(9, 9), {{{9, 9}, "White"}}, {}, "a]b\\c", {}),
              "(;GM[1]FF[4]CA[UTF-8]AP[Eklo]SZ[19]GN[a\\]b\\\\c]C[Recognized fragment: 9x9]VW[aa:ii]AW[ii])");
    // A lower right corner names the points it covers.
    const QVariantMap lower_right{{"board_type", "corner"}, {"corner_position", "bottom-right"}};
    // Width 10 starts at column 19 - 10 + 1 = 10 (j), height 8 at row 12 (l), so the view is
    // jl:ss.
    EXPECT_TRUE(_recognized_static_sgf(grid(10, 8), {{{1, 1}, "Black"}}, {}, "c", lower_right)
                    .contains("C[Recognized fragment: 10x8]VW[jl:ss]AB[jl]"));
    // The written set-up reads back as the recognised stones.
    const StaticPosition back = eklo::recognition::setup_from_sgf(
        _recognized_static_sgf(grid(19, 19), stones, {}, "t", {}));
    EXPECT_EQ(back.black, QStringList({"aa", "ba"}));
    EXPECT_EQ(back.white, QStringList({"ab"}));

    // Point 21 lies inside a grid 21 wide, so mapping leaves it there and coord throws. Nothing is
    // written for a stone that has no place on the board.
    EXPECT_EQ(error_of([&] {
                  _recognized_static_sgf(grid(21, 21), {{{21, 1}, "Black"}}, {}, "t", {});
              }),
              "coordinate outside 19x19: (21, 1)");
    EXPECT_EQ(error_of([&] { _recognized_static_sgf(GridInfo{}, stones, {}, "t", {}); }),
              "grid information without grid_size");
}

TEST(RecognizedSgf, NumberedSequences) {
    const QString root = HEAD + "C[Recognized fragment: 19x19]";
    StaticPosition marked;
    // The markup key has a capital and a trailing space, "PP" is in upper case and "zz" is off the
    // board. A "triangle" hint must still find pp, and "zz" must not count as a second candidate.
    marked.black = {"pp"};
    marked.markups["Triangle "] = {"PP", "zz"};
    struct Case {
        const char *what;
        // A stone under a number is a move and any other stone is set-up. The first numbered stone
        // gives the starting colour: 4 on a white stone starts the sequence with W, and MN[4]
        // stands both on the root and on that move.
        PointTexts stones, labels;
        // Keyed by the number of the missing move. Hint 2 "at move 1" puts White on aa again,
        // filling the gap that would otherwise be a pass. Hint 1 before a printed 3 makes the
        // chain run from 1, so no MN is written and only move 2 is a pass. Hints 4 and 5 extend
        // the sequence past its last printed number. An entry that is not a map is ignored, and so
        // is a move that points at itself, 4 at move 4.
        RecognitionReplayHints hints;
        // When given, this set-up takes the place of the unnumbered recognised stones: in the last
        // case the black stone at aa is not written, only pp from the position.
        std::optional<StaticPosition> position;
        QString sgf;
        // Lines about numbers that disagree with their stones. With 1, 5, 3, 4 on black, white,
        // black, white, the 5 stays a white move at the end, the lost 2 becomes a pass, and one
        // line names the clash. Cases that leave this empty also check that nothing is reported.
        QStringList conflicts = {};
    };
    const QList<Case> cases{
        {"late start takes the colour under its first number",
         {{{3, 3}, "White"}, {{4, 4}, "Black"}, {{5, 5}, "White"}, {{9, 9}, "Black"}},
         {{{3, 3}, "4"}, {{4, 4}, "5"}, {{5, 5}, "6"}},
         {},
         {},
         root + "AB[ii]MN[4];W[cc]MN[4];B[dd];W[ee])"},
        {"a missing number is a pass",
         {{{1, 1}, "Black"}, {{3, 1}, "Black"}},
         {{{1, 1}, "1"}, {{3, 1}, " 3"}},
         {},
         {},
         root + ";B[aa];W[]C[Tenuki: move 2];B[ca])"},
        {"a hint fills the gap",
         {{{1, 1}, "Black"}, {{3, 1}, "Black"}},
         {{{1, 1}, "1"}, {{3, 1}, "3"}, {{5, 5}, "A"}},
         {{2, hint("move", 1)}},
         {},
         root + ";B[aa];W[aa]C[Restored from diagram text: move 2 at move 1];B[ca]LB[ee:A])"},
        {"a hint before a late start keeps the chain from 1",
         {{{3, 1}, "Black"}},
         {{{3, 1}, "3"}, {{5, 5}, "A"}},
         {{1, hint("label", "A")}},
         {},
         root + ";B[ee]C[Restored from diagram text: move 1 at label A];W[]C[Tenuki: move 2];B[ca]LB[ee:A])"},
        {"moves after the last one come from marks",
         {{{1, 1}, "Black"}, {{2, 1}, "White"}, {{3, 1}, "Black"}},
         {{{1, 1}, "1"}, {{2, 1}, "2"}, {{3, 1}, "3"}},
         {{4, hint("mark", "any")}, {5, hint("mark", "triangle")}, {6, "not a map"}},
         marked,
         root + "AB[pp];B[aa];W[ba];B[ca];W[pp]C[Restored from diagram text: move 4 at marked stone]"
                ";B[pp]C[Restored from diagram text: move 5 at triangle stone])"},
        {"hints that name no single point resolve to nothing",
         {{{1, 1}, "Black"}, {{3, 1}, "Black"}},
         {{{1, 1}, "1"}, {{3, 1}, "3"}, {{5, 5}, "square"}, {{6, 6}, "x"}},
         {{2, hint("mark", "any")}, {4, hint("move", 4)}},
         {},
         root + ";B[aa];W[]C[Tenuki: move 2];B[ca]SQ[ee]MA[ff])"},
        {"a 0 is a label, not a move that would shift the numbers after it",
         {{{1, 1}, "Black"}, {{3, 1}, "White"}, {{4, 1}, "Black"}},
         {{{1, 1}, "0"}, {{3, 1}, "71"}, {{4, 1}, "72"}},
         {},
         {},
         root + "AB[aa]MN[71];W[ca]MN[71];B[da]LB[aa:0])"},
        {"a number on an empty point between stones is a label, not a move",
         {{{1, 1}, "Black"}, {{2, 1}, "White"}, {{3, 1}, "Black"}, {{4, 2}, "White"}},
         {{{1, 1}, "1"}, {{2, 1}, "2"}, {{3, 1}, "3"}, {{5, 5}, "4"}},
         {},
         {},
         root + "AW[db];B[aa];W[ba];B[ca]LB[ee:4])"},
        {"a misread number keeps the colour of its stone and the rest of the sequence",
         {{{1, 1}, "Black"}, {{2, 1}, "White"}, {{3, 1}, "Black"}, {{4, 1}, "White"}},
         {{{1, 1}, "1"}, {{2, 1}, "5"}, {{3, 1}, "3"}, {{4, 1}, "4"}},
         {},
         {},
         root + ";B[aa];W[]C[Tenuki: move 2];B[ca];W[da];W[ba])",
         {"move 5 at ba is a white stone; the numbers give black"}},
        {"a spurious first number does not recolour the numbers after it",
         {{{1, 1}, "Black"}, {{2, 1}, "Black"}, {{3, 1}, "White"}, {{4, 1}, "Black"}},
         {{{1, 1}, "10"}, {{2, 1}, "11"}, {{3, 1}, "12"}, {{4, 1}, "13"}},
         {},
         {},
         root + "MN[10];B[aa]MN[10];B[ba];W[ca];B[da])",
         {"move 11 at ba is a black stone; the numbers give white"}},
        {"a static position without numbers",
         {{{1, 1}, "Black"}},
         {{{2, 2}, "A"}},
         {},
         marked,
         root + "AB[pp]LB[bb:A])"},
    };
    for (const Case &c : cases) {
        SequenceConflicts conflicts;
        // A colour conflict does not stop the builder: the SGF is still returned and the list only
        // tells the caller about it.
        EXPECT_EQ(_recognized_dynamic_sgf(grid(19, 19), c.stones, c.labels, "t", {}, c.position, c.hints, &conflicts),
                  c.sgf)
            << c.what;
        QStringList texts;
        for (const SequenceConflict &conflict : conflicts) texts.append(conflict.text);
        EXPECT_EQ(texts, c.conflicts) << c.what;
    }

    StaticPosition setup;
    setup.black = {"aa"};
    // There are no stones under the two 2s, so nothing can favour one of them. The message names
    // both points.
    EXPECT_EQ(error_of([&] {
                  _recognized_dynamic_sgf(grid(19, 19), {}, {{{1, 1}, "2"}, {{2, 2}, "2"}}, "t", {});
              }),
              "duplicate recognized move number 2 (repeated: 2 at aa, bb)");
    // A printed move cannot start on a point that the given set-up already occupies, and the whole
    // SGF is refused rather than one of the two dropped.
    EXPECT_EQ(error_of([&] {
                  _recognized_dynamic_sgf(grid(19, 19), {}, {{{1, 1}, "1"}}, "t", {}, setup);
              }),
              "recognized move 1 overlaps setup stone at aa; SGF was not written");
}

TEST(RecognizedSgf, NotesPrintedNextToTheDiagramStandInForAMissingPageText) {
    const PointTexts stones{{{1, 1}, "Black"}, {{3, 1}, "Black"}, {{4, 1}, "White"}};
    const PointTexts numbers{{{1, 1}, "1"}, {{3, 1}, "3"}, {{4, 1}, "4"}};
    QString page_text;
    RecognizedSgfBook book;
    // Captures page_text by reference, so the assignment further down changes what the book
    // answers without building a new one.
    book.diagram_text = [&](int, int) { return page_text; };
    RecognitionItem item;
    item.page = 2;
    item.index = 1;
    // The title line holds no move, "Dia. 2:" is only a prefix, and one line may name two moves.
    // The last line gives move 2 another place and has to lose to the earlier one.
    item.extra["_pdf_diagram_notes"] = QStringList{"Diagram 2 (1-6)", "Dia. 2: 2 at 1", "5 at 3, 6 at 1.", "2 at 4"};
    const QString root = HEAD + "C[Recognized fragment: 19x19]";
    // Move 2 fills the gap and 5 and 6 follow the last printed number, in alternating colours: 5
    // is Black on ca, 6 is White on aa.
    EXPECT_EQ(_recognized_batch_sgf(grid(19, 19), stones, numbers, "t", {}, &item, book),
              root + ";B[aa];W[aa]C[Restored from diagram text: move 2 at move 1];B[ca];W[da]"
                     ";B[ca]C[Restored from diagram text: move 5 at move 3]"
                     ";W[aa]C[Restored from diagram text: move 6 at move 1])")
        << "the first line naming a move wins";
    // This text names no moves, yet it is enough to shut out the notes: move 2 turns into a pass,
    // and 5 and 6 disappear.
    page_text = QStringLiteral("Black lives.");
    EXPECT_EQ(_recognized_batch_sgf(grid(19, 19), stones, numbers, "t", {}, &item, book),
              root + ";B[aa];W[]C[Tenuki: move 2];B[ca];W[da])")
        << "the book's own text is the one read when it has some";
}

TEST(RecognizedSgf, BatchChoosesTheBuilder) {
    const PointTexts stones{{{1, 1}, "Black"}, {{3, 1}, "Black"}, {{9, 9}, "White"}};
    const PointTexts numbers{{{1, 1}, "1"}, {{3, 1}, "3"}};
    StaticPosition task;
    task.black = {"qq"};
    // The task's own page and position differ from the item's 7 and 3, so the recorded arguments
    // show which pair the lookup received.
    task.page = 4;
    task.position = 2;
    // Records each lookup of a linked position, so the test can also tell when none was made.
    QList<QPair<int, int>> asked;
    RecognizedSgfBook book;
    book.linked_task_position = [&](int page, int position) -> std::optional<StaticPosition> {
        asked.append({page, position});
        return task;
    };
    // An empty page text leaves the item's footnote hints as the source of move 2.
    book.diagram_text = [](int, int) { return QString(); };
    RecognitionItem item;
    item.page = 7;
    item.index = 3;
    // The hint's key is text here, unlike the integer keys passed to the numbered builder.
    item.extra["_pdf_footnote_hints"] = QVariantMap{{"2", hint("move", 1)}};

    const QString root = HEAD + "C[Recognized fragment: 19x19]";
    // No numbers and no explicit set-up: the static builder, whatever the item says.
    EXPECT_EQ(_recognized_batch_sgf(grid(19, 19), stones, {}, "t", {}, &item, book), HEAD + "AB[aa][ca]AW[ii])");
    // Without item and book there is neither a linked set-up nor a hint, so the white stone at ii
    // is set-up and move 2 a pass.
    EXPECT_EQ(_recognized_batch_sgf(grid(19, 19), stones, numbers, "t", {}),
              root + "AW[ii];B[aa];W[]C[Tenuki: move 2];B[ca])");
    // The first call did have an item and a book, so this shows that a diagram without numbers
    // makes no lookup.
    EXPECT_TRUE(asked.isEmpty());

    // The linked task's qq replaces the recognised ii as set-up, and the footnote hint fills move
    // 2.
    EXPECT_EQ(_recognized_batch_sgf(grid(19, 19), stones, numbers, "t", {}, &item, book),
              root + "AB[qq];B[aa];W[aa]C[Restored from diagram text: move 2 at move 1];B[ca])");
    EXPECT_EQ(asked, (QList<QPair<int, int>>{{7, 3}}));

    // Either decision keeps the recognised stones as set-up and skips the lookup, while the
    // footnote hint still applies.
    for (const char *decision : {"recognize", "unavailable"}) {
        item.extra["_variant0_static_decision"] = decision;
        EXPECT_EQ(_recognized_batch_sgf(grid(19, 19), stones, numbers, "t", {}, &item, book),
                  root + "AW[ii];B[aa];W[aa]C[Restored from diagram text: move 2 at move 1];B[ca])");
    }
    EXPECT_EQ(asked.size(), 1);

    // A position stored on the item goes through the numbered builder even without numbers, as the
    // fragment comment shows. It wins over the "unavailable" decision left by the loop, and the
    // recognised stones are not written.
    item.extra["_variant0_static_position"] = QVariantMap{{"black", QStringList{"rr"}}, {"white", QStringList{"ss"}}};
    EXPECT_EQ(_recognized_batch_sgf(grid(19, 19), stones, {}, "t", {}, &item, book), root + "AB[rr]AW[ss])");

    // The decision has to go, or the lookup would be skipped and the throwing link below never
    // called.
    item.extra.remove("_variant0_static_position");
    item.extra.remove("_variant0_static_decision");
    book.linked_task_position = [](int, int) -> std::optional<StaticPosition> {
        throw eklo::core::ValueError("stale recognition link");
    };
    // A failing link reaches the caller as an error; the builder does not quietly fall back to the
    // recognised stones.
    EXPECT_EQ(error_of([&] { _recognized_batch_sgf(grid(19, 19), stones, numbers, "t", {}, &item, book); }),
              "stale recognition link");
}

// A number on two stones where one reading is weak (a "3" read as "2", unsure, or on a stone of the
// colour the other numbers give the other parity): the diagram is kept, the weak one's stone becomes
// the move of the gap its colour fits (3, a black stone's) or, where no gap fits, stays as set-up, and
// the caller hears which point it was. Two readings that nothing tells apart are still a repeat that
// refuses the diagram.
TEST(RecognizedSgf, AWeakReadingOfARepeatedNumberIsNoMove) {
    const PointTexts stones{
        {{1, 1}, "Black Stone"}, {{2, 1}, "White Stone"}, {{3, 1}, "Black Stone"}, {{4, 1}, "White Stone"}};
    // With ca white as well, the colours no longer separate the two 2s.
    PointTexts both_white = stones;
    both_white[{3, 1}] = "White Stone";
    const PointTexts numbers{{{1, 1}, "1"}, {{2, 1}, "2"}, {{3, 1}, "2"}, {{4, 1}, "4"}};
    const QString refused = "duplicate recognized move number 2 (repeated: 2 at ba, ca)";
    struct Case {
        const char *what;
        PointTexts stones;
        // Points whose number the recogniser was unsure of. Being listed is not enough to lose:
        // the colours decide when both or neither of the repeated points are listed.
        std::set<GridPoint> weak;
        QString error;
        QString dropped; // the weak point and the line about it
    };
    const QString as_move_3 = "weak reading 2 at ca taken as move 3, the gap its colour fits (2 is at ba)";
    // Numbers 1, 2, 2, 4 leave one gap, 3, and with Black on 1 that move is black. The black stone
    // at ca fits it and becomes move 3. If ba is the weak one, ca keeps the 2, and the white stone
    // at ba fits no gap, so it stays as set-up.
    const QList<Case> cases{
        {"the second 2 unsure", stones, {{3, 1}}, "", as_move_3},
        {"the first 2 unsure", stones, {{2, 1}}, "", "weak reading 2 at ba is no move (2 is at ca)"},
        {"both unsure, the second on a black stone", stones, {{2, 1}, {3, 1}}, "", as_move_3},
        {"neither unsure, the second on a black stone", stones, {}, "", as_move_3},
        {"neither unsure, both on white stones", both_white, {}, refused, ""},
        {"both unsure, both on white stones", both_white, {{2, 1}, {3, 1}}, refused, ""},
    };
    for (const Case &c : cases) {
        // Works both ways: the weak points go in, and the builder adds a line to dropped for each
        // reading it did not take as printed.
        WeakNumbers weak{c.weak, {}};
        QString got;
        // A refusal's message goes into the same variable as the SGF, so one comparison serves
        // both outcomes.
        try {
            got = _recognized_dynamic_sgf(grid(19, 19), c.stones, numbers, "t", {}, std::nullopt, {}, nullptr, &weak);
        } catch (const eklo::core::ValueError &e) {
            got = e.message();
        }
        QStringList dropped;
        for (const SequenceConflict &d : weak.dropped) dropped.append(d.text);
        // A refused diagram must leave dropped empty too.
        EXPECT_EQ(dropped, c.dropped.isEmpty() ? QStringList() : QStringList{c.dropped}) << c.what;
        if (!c.error.isEmpty()) {
            EXPECT_EQ(got, c.error) << c.what;
            continue;
        }
        // The weak stone is the gap's move, or set up where it stands; the moves are the other numbers.
        const QString weak_point = c.dropped.mid(QStringLiteral("weak reading 2 at ").size(), 2);
        const QString kept_point = weak_point == "ca" ? "ba" : "ca";
        if (c.dropped == as_move_3) {
            // The moves must follow one another without a pass, and no stone may be left over as
            // black set-up.
            EXPECT_TRUE(got.contains(";W[ba];B[ca];W[da]")) << c.what << ": " << got.toStdString();
            EXPECT_FALSE(got.contains("AB[") || got.contains("Tenuki")) << c.what << ": " << got.toStdString();
        } else {
            EXPECT_TRUE(got.contains((weak_point == "ca" ? "AB[" : "AW[") + weak_point + "]"))
                << c.what << ": " << got.toStdString();
        }
        // Either colour is accepted for the kept stone, because in the case with ba weak the 2
        // sits on a black stone.
        EXPECT_TRUE(got.contains(";W[" + kept_point + "]") || got.contains(";B[" + kept_point + "]"))
            << c.what << ": " << got.toStdString();
        EXPECT_TRUE(got.contains("[aa]") && got.contains("[da]")) << c.what << ": " << got.toStdString();
    }
}

// A weak reading that repeats a certain number where the sequence has no gap of its stone's colour:
// a stone of the colour of the move after the sequence is that move, flagged for review (it was a
// stone set up before move 1); one of the other colour stays set up, since its move would need a
// pass before it.
TEST(RecognizedSgf, AWeakRepeatWithoutAGapIsTheMoveAfterTheSequence) {
    struct Case {
        const char *what;
        const char *colour; // of the fifth stone, read "2" weakly
        // Only the tail is compared. For the white stone it reaches back to AW, since set-up is
        // written just before the first move.
        const char *sgf;    // what the SGF ends with
        QString dropped;
    };
    for (const Case &c : {Case{"black: move 5", "Black Stone", ";W[da];B[ea])",
                               "weak reading 2 at ea taken as move 5, the one after the sequence, which its colour "
                               "fits (2 is at ba)"},
                          Case{"white: set up", "White Stone", "AW[ea];B[aa];W[ba];B[ca];W[da])",
                               "weak reading 2 at ea is no move (2 is at ba)"}}) {
        const PointTexts stones{{{1, 1}, "Black Stone"},
                                {{2, 1}, "White Stone"},
                                {{3, 1}, "Black Stone"},
                                {{4, 1}, "White Stone"},
                                {{5, 1}, c.colour}};
        const PointTexts numbers{{{1, 1}, "1"}, {{2, 1}, "2"}, {{3, 1}, "3"}, {{4, 1}, "4"}, {{5, 1}, "2"}};
        // Only the fifth stone is weak, so ba keeps the 2 and the sequence 1 to 4 has no gap.
        WeakNumbers weak{{{5, 1}}, {}};
        const QString got = _recognized_dynamic_sgf(grid(19, 19), stones, numbers, "t", {}, std::nullopt, {}, nullptr,
                                                    &weak);
        EXPECT_TRUE(got.endsWith(QString::fromLatin1(c.sgf))) << c.what << ": " << got.toStdString();
        EXPECT_FALSE(got.contains("Tenuki")) << c.what << ": " << got.toStdString();
        // Must stop the test here, because front() on an empty list is undefined.
        ASSERT_EQ(weak.dropped.size(), 1) << c.what;
        EXPECT_EQ(weak.dropped.front().text, c.dropped) << c.what;
    }
}
