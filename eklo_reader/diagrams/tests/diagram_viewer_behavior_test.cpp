/*
 * Drives the diagram viewer on records held in a map and draws it to a recording canvas, from
 * which the tests read back tagged items and texts. TestViewer::open() loads the record, sets the
 * viewport, selects the move sequence and draws, in that order; the step calls after it redraw,
 * and the recording then holds the new drawing alone. viewport_of() stops after the second step.
 * Points count from 1 at the top left, the move list from 0, and current_move is the number of
 * moves played.
 */
#include "eklo_reader/diagrams/diagram_viewer_behavior.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"
#include "eklo_shared/render/recording_canvas.h"

#include <gtest/gtest.h>

using namespace eklo::reader;
using eklo::shared::RecordedItem;

namespace {

// Records are found by the id the viewer asks for, not by their own Dia_ID, which record() leaves
// at 1. An id the map lacks gives nullopt, which the viewer reports as "Diagram 9 not found".
class RecordSource : public DiagramViewerSource {
public:
    QMap<int, QVariantMap> records;
    bool has_diagram_for_viewer() const override { return true; }
    std::optional<eklo::book::Diagram> get_diagram_for_viewer(int dia_id) override {
        if (!records.contains(dia_id)) return std::nullopt;
        return eklo::book::Diagram::from_json(records.value(dia_id));
    }
    std::optional<QString> content_language() const override { return QStringLiteral("en"); }
};

// The using declarations let the tests call inherited steps one at a time; the two overrides at
// the end give the viewer its canvas and the canvas size.
class TestViewer : public DiagramViewerBehavior {
public:
    using DiagramViewerBehavior::DiagramViewerBehavior;
    // The steps and moves the tests drive, and what the last drawing left behind.
    using DiagramViewerBehavior::_comment_for_current_language;
    using DiagramViewerBehavior::_configure_viewport;
    using DiagramViewerBehavior::_frame_states;
    using DiagramViewerBehavior::_geometry;
    using DiagramViewerBehavior::_goto_end;
    using DiagramViewerBehavior::_goto_game_start;
    using DiagramViewerBehavior::_load_diagram_data;
    using DiagramViewerBehavior::_normalise_sgf;
    using DiagramViewerBehavior::_normalize_language;
    using DiagramViewerBehavior::_parse_bracket_language_sections;
    using DiagramViewerBehavior::_positive_int;
    using DiagramViewerBehavior::_select_language_section;
    using DiagramViewerBehavior::_step_back;
    using DiagramViewerBehavior::_step_forward;
    eklo::shared::RecordingCanvas recording;
    QSize size{600, 600};

    // Loads like a window does, without its layout.
    void open() {
        // Errors for a missing record, a bad board size or an unknown frame come out of this
        // sequence, which is why the tests wrap open() and not the constructor.
        _load_diagram_from_db();
        _configure_viewport();
        _select_sequence();
        _draw();
    }
    QList<RecordedItem> items(const QString &tag) const { return recording.with_tag(tag); }
    QStringList texts(const QString &tag) const {
        QStringList out;
        for (const RecordedItem &item : items(tag)) out << item.text;
        return out;
    }

protected:
    eklo::shared::BoardCanvas *board_canvas() override { return &recording; }
    QSize canvas_size() const override { return size; }
};

QVariantMap record(const QString &sgf, const QVariantMap &extra = {}) {
    QVariantMap r{{"Dia_ID", 1}, {"SGF", sgf}};
    // insert() replaces an existing key, so a field in extra wins over the default of the same
    // name.
    for (auto it = extra.begin(); it != extra.end(); ++it) r.insert(it.key(), it.value());
    return r;
}

struct Viewport {
    int start_x, start_y, visible_w, visible_h;
    bool operator==(const Viewport &) const = default;
};

Viewport viewport_of(const QVariantMap &data) {
    RecordSource source;
    TestViewer viewer(&source, 1, 0);
    viewer._load_diagram_data(data);
    viewer._configure_viewport();
    return {viewer.start_x, viewer.start_y, viewer.visible_w, viewer.visible_h};
}

QString error_of(const std::function<void()> &call) { return eklo::testing::error_message<eklo::core::Error>(call); }

} // namespace

// A stored range counts rows from the bottom, the view from the top: rows 11 to 19 become start 1
// and height 9. A lone col_from of 5 runs to the far edge, 19 - 5 + 1 = 15 columns. A range that
// leaves the board is dropped whole, and the board part decides.
TEST(DiagramViewerViewport, StoredRangesAndBoardParts) {
    // The stones at 16, 17 and 18 both ways lie nearest the lower right, so a 10 by 10 corner
    // starts at 19 - 10 + 1 = 10. The bottom right part follows the same sum: 19 - 7 + 1 = 13 and
    // 19 - 8 + 1 = 12.
    const QString lower_right = QStringLiteral("(;SZ[19]AB[pp][qq]AW[rr])");
    const QString middle = QStringLiteral("(;SZ[19]AB[jj])");
    // Ten columns do not fit into the custom view's 7, and the view then ends on the last stone:
    // 12 - 7 + 1 = 6. The stones' only row, 4, becomes its first row.
    const QString wide = QStringLiteral("(;SZ[19]AB[cd][ld])"); // columns 3 to 12
    struct Case {
        const char *name;
        QVariantMap data;
        Viewport expected;
    } cases[] = {
        {"top-left corner range",
         record(lower_right, {{"col_from", 1}, {"col_to", 9}, {"row_from", 11}, {"row_to", 19}}),
         {1, 1, 9, 9}},
        {"only col_from", record(lower_right, {{"col_from", 5}}), {5, 1, 15, 19}},
        {"range off the board falls back to the part",
         record(lower_right, {{"col_from", 5}, {"col_to", 25}, {"Board_Part", "top"}, {"Height", 6}}),
         {1, 1, 19, 6}},
        {"corner near the stones",
         record(lower_right, {{"Board_Part", "corner"}, {"Width", 10}, {"Height", 10}}),
         {10, 10, 10, 10}},
        {"corner, ties to the low edge",
         record(middle, {{"Board_Part", "Corner"}, {"Width", 10}, {"Height", 10}}),
         {1, 1, 10, 10}},
        {"custom covers the stones",
         record(wide, {{"Board_Part", "custom"}, {"Width", 7}, {"Height", 5}}),
         {6, 4, 7, 5}},
        {"bottom right", record(lower_right, {{"Board_Part", "BR"}, {"Width", 7}, {"Height", 8}}), {13, 12, 7, 8}},
        {"side of a narrow view", record(lower_right, {{"Board_Part", "side"}, {"Width", 8}}), {12, 1, 8, 19}},
        {"full", record(lower_right, {{"Board_Part", "full"}, {"Width", 5}}), {1, 1, 19, 19}},
        {"other text uses the start",
         record(lower_right, {{"Board_Part", "window"}, {"Width", 5}, {"Height", 4}, {"Start_X", 3}, {"start_y", 17}}),
         {3, 17, 5, 3}},
        {"a start beyond the board shows the whole board",
         record(lower_right, {{"Board_Part", "window"}, {"Start_X", 30}}),
         {1, 1, 19, 19}},
        // A recognised corner names the points it printed; the whole board is a choice away.
        {"the tree's view of a recognised corner",
         record("(;SZ[19]VW[aa:jj]AB[cd][gg])", {{"Board_Part", "arbitrary"}, {"Width", 19}, {"Height", 19}}),
         {1, 1, 10, 10}},
        {"a lower right view", record("(;SZ[19]VW[kk:ss]AB[pp])"), {11, 11, 9, 9}},
        {"a view off the board is passed over",
         record("(;SZ[19]VW[aa:zz]AB[cd])", {{"Board_Part", "arbitrary"}, {"Width", 19}, {"Height", 19}}),
         {1, 1, 19, 19}},
        {"a stored range wins over the view",
         record("(;SZ[19]VW[aa:jj]AB[cd])", {{"col_from", 1}, {"col_to", 19}, {"row_from", 1}, {"row_to", 19}}),
         {1, 1, 19, 19}},
    };
    // A start inside the board is kept and the size cut to fit: start_y 17 with height 4 leaves
    // rows 17 to 19, so 3. A VW view includes both its ends: kk:ss is 11 to 19, 9 each way.
    for (const Case &c : cases) EXPECT_EQ(viewport_of(c.data), c.expected) << c.name;
}

// A bad board size, an absent record, an absent frame and a source without a database each raise
// an error with its own text, whereas an empty SGF opens as a bare 19x19 board.
TEST(DiagramViewerLoading, SizesAndRecordErrors) {
    RecordSource source;
    source.records[1] = record("(;SZ[19:13]AB[aa])");
    source.records[2] = record("(;SZ[1])");
    source.records[3] = record("(;SZ[53])");
    source.records[4] = record("(;SZ[9]AB[aa];B[bb]EKFR[1])");
    source.records[5] = record("");
    TestViewer rect(&source, 1, 0);
    rect.open();
    EXPECT_EQ(rect.board_w, 19);
    EXPECT_EQ(rect.board_h, 13);
    for (int id : {2, 3}) {
        TestViewer bad(&source, id, 0);
        EXPECT_EQ(error_of([&] { bad.open(); }), "Invalid SGF board size");
    }
    TestViewer missing(&source, 9, 0);
    EXPECT_EQ(error_of([&] { missing.open(); }), "Diagram 9 not found");
    TestViewer frame(&source, 4, 3);
    EXPECT_EQ(error_of([&] { frame.open(); }), "Display frame 3 not found in SGF");
    DiagramViewerSource nothing;
    TestViewer orphan(&nothing, 4, 0);
    EXPECT_EQ(error_of([&] { orphan.open(); }), "No database manager available for diagram viewer");
    // With no tree the route stays empty, yet the status line is still written. Its "Diagram 5" is
    // the id asked for, as the record itself carries Dia_ID 1.
    TestViewer empty(&source, 5, 1);
    empty.open();
    EXPECT_EQ(empty.root, nullptr);
    EXPECT_TRUE(empty.moves.isEmpty());
    EXPECT_EQ(empty.board_w, 19);
    EXPECT_EQ(empty.status_var, "Diagram 5 | variant 1 not found | MN 1 | full 19x19");
}

// Variants count from 1 over the branches after the shared line. Variant 2 is four shared moves
// plus gg, hh and ii, 7 in all, so variation_start 4 is both the number of shared moves and the
// index of the variant's first move.
TEST(DiagramViewerSequence, LegacyBranchesAndMoveNumberStart) {
    RecordSource source;
    source.records[1] = record(
        "(;SZ[19];B[aa];W[bb];B[cc];W[dd]C[shared](;B[ee]C[one];W[ff])(;B[gg]C[two];W[hh];B[ii])(;B[jj]C[three]))");
    TestViewer viewer(&source, 1, 2, "Legacy");
    viewer.open();
    ASSERT_EQ(viewer.moves.size(), 7);
    EXPECT_EQ(viewer.variation_start, 4);
    EXPECT_EQ(viewer.moves[4].point, "gg");
    EXPECT_EQ(viewer.moves[6].number, 7);
    EXPECT_EQ(viewer.current_move, 7);
    // Keys are move counts: "shared" belongs to dd, move 4, and "two" to gg, move 5. Comments of
    // the other branches are left out.
    EXPECT_EQ(viewer.comments, (QMap<int, QString>{{4, "shared"}, {5, "two"}}));
    EXPECT_EQ(viewer.status_var, "Legacy | variant 2, move 3/3, printed 7 | MN 1 | full 19x19");
    viewer._goto_game_start();
    EXPECT_EQ(viewer.status_var, "Legacy | before variant 2, game move 0 | MN 1 | full 19x19");
    // Numbers only from the variant on; stones of the shared line without them.
    viewer._goto_end();
    EXPECT_EQ(viewer.items("stone").size(), 7);
    EXPECT_EQ(viewer.texts("number"), (QStringList{"5", "6", "7"})) << viewer.texts("number").join(',').toStdString();

    QString game = QStringLiteral("(;SZ[19]MN[51]");
    for (int k = 0; k < 60; ++k) {
        game += QStringLiteral(";%1[%2%3]").arg(k % 2 ? "W" : "B").arg(QChar(u'a' + k % 19)).arg(QChar(u'a' + k / 19));
        if (k == 54) game += QStringLiteral("C[after 55]");
    }
    source.records[2] = record(game + ")");
    TestViewer mn(&source, 2, 1);
    mn.open();
    // MN[51] on the root alone makes the first 50 moves setup and leaves 10 to play. Colours
    // alternate along and down the rows, so white at ab would capture aa in real play, yet all 50
    // count. Comment keys follow the shortened route: game move 55 is 55 - 50 = 5.
    EXPECT_EQ(mn.setup.size(), 50);
    ASSERT_EQ(mn.moves.size(), 10);
    EXPECT_EQ(mn.moves.first().number, 51);
    EXPECT_EQ(mn.moves.last().number, 60);
    EXPECT_EQ(mn.comments, (QMap<int, QString>{{5, "after 55"}}));

    // A diagram whose printed moves start late numbers its first move itself: every move is
    // shown, numbered as printed, and none becomes a setup stone.
    QString late = QStringLiteral("(;SZ[19]MN[9]");
    for (int k = 0; k < 15; ++k)
        late += QStringLiteral(";%1[%2c]%3").arg(k % 2 ? "W" : "B").arg(QChar(u'a' + k)).arg(k ? "" : "MN[9]");
    source.records[3] = record(late + ")");
    TestViewer printed(&source, 3, 1);
    printed.open();
    EXPECT_TRUE(printed.setup.isEmpty());
    ASSERT_EQ(printed.moves.size(), 15);
    EXPECT_EQ(printed.moves.first().number, 9);
    EXPECT_EQ(printed.moves.last().number, 23);
    printed._goto_end();
    EXPECT_TRUE(printed.status_var.contains("| variant 1, move 15/15, printed 23 | MN 9 |"))
        << printed.status_var.toStdString();
    const QStringList shown = printed.texts("number");
    EXPECT_EQ(shown.size(), 15);
    EXPECT_TRUE(shown.contains("9") && shown.contains("23") && !shown.contains("8")) << shown.join(',').toStdString();
}

// A diagram without frames (a recognised game) is played on the way through its moves: a captured
// stone comes off with its number. Its end is the diagram as printed, where a point shows the
// first stone put there, a later move on it included ("5 at 2").
TEST(DiagramViewerSequence, MovesWithoutFramesTakeCapturedStonesOffUntilTheEnd) {
    RecordSource source;
    // Point aa is used twice: white's move 2 there is captured by move 3 at ab, with ba already
    // black, and black's move 5 goes on the emptied point.
    source.records[1] = record("(;SZ[9];B[ba];W[aa];B[ab];W[ee];B[aa];W[ff])");
    TestViewer viewer(&source, 1, 1);
    viewer.open();
    ASSERT_FALSE(viewer._frame_states.has_value());
    ASSERT_EQ(viewer.current_move, 6);
    const auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    // Six moves fill five points. At the end aa shows white's 2, so 5 is the missing number; one
    // step back, black's 5 stands there and 2 is gone.
    EXPECT_EQ(viewer.items("stone").size(), 5);
    EXPECT_EQ(sorted(viewer.texts("number")), (QStringList{"1", "2", "3", "4", "6"}));
    viewer._step_back(); // 5: black played on the point of the white stone 2
    EXPECT_EQ(viewer.items("stone").size(), 4);
    EXPECT_EQ(viewer.items("white").size(), 1);
    EXPECT_EQ(sorted(viewer.texts("number")), (QStringList{"1", "3", "4", "5"}));
    viewer._step_back(); // 4
    EXPECT_EQ(viewer.items("stone").size(), 3);
    EXPECT_EQ(viewer.items("white").size(), 1);
    viewer._step_back(); // 3: the white stone 2 is captured
    EXPECT_EQ(viewer.items("stone").size(), 2);
    EXPECT_EQ(viewer.items("white").size(), 0);
    EXPECT_EQ(sorted(viewer.texts("number")), (QStringList{"1", "3"}));
    viewer._step_back(); // 2: still on the board
    EXPECT_EQ(viewer.items("white").size(), 1);
    EXPECT_EQ(sorted(viewer.texts("number")), (QStringList{"1", "2"}));
}

TEST(DiagramViewerSequence, FramePathSteppingAndCapturedStones) {
    RecordSource source;
    // Black captures white at bb with move 3; the reset of move 4 clears the diagram's numbers.
    source.records[1] = record("(;SZ[9]AW[bb]AB[ab][ba]EKFR[1];B[cb];W[dd];B[bc]EKFR[2];W[ee]EKST[1]EKFR[3])");
    // Opens frame 2: three setup stones plus moves 1 to 3 give the 6 drawn, with bb and dd as the
    // white ones.
    TestViewer viewer(&source, 1, 2);
    viewer.open();
    EXPECT_EQ(viewer.current_move, 3);
    ASSERT_TRUE(viewer._frame_states.has_value());
    EXPECT_EQ(viewer.items("stone").size(), 6); // the captured stone is still drawn
    EXPECT_EQ(viewer.items("white").size(), 2);
    viewer._step_back();
    EXPECT_EQ(viewer.items("stone").size(), 5);
    viewer._step_back();
    viewer._step_back();
    EXPECT_EQ(viewer.current_move, 0);
    viewer._step_back();
    EXPECT_EQ(viewer.current_move, 0);
    EXPECT_EQ(viewer.items("stone").size(), 3);
    EXPECT_TRUE(viewer.items("number").isEmpty());
    viewer._step_forward();
    EXPECT_EQ(viewer.texts("number"), QStringList{"1"});
    // An opener shows a given move by setting it and redrawing.
    viewer.current_move = 2;
    viewer.redraw();
    EXPECT_EQ(viewer.texts("number"), (QStringList{"1", "2"}));

    // Frame 3 adds ee, whose EKST[1] restarts the numbering. The three moves before it count as
    // already played, so variation_start is 3 and ee is move 1 of 1.
    TestViewer reset(&source, 1, 3);
    reset.open();
    EXPECT_EQ(reset.variation_start, 3);
    EXPECT_EQ(reset.items("white").size(), 2); // dd and ee; bb is gone after the reset
    EXPECT_EQ(reset.texts("number"), QStringList{"1"});
    EXPECT_TRUE(reset.status_var.contains("variant 3, move 1/1"));
    // show_full_sequence off opens at the variant's first move.
    TestViewer first(&source, 1, 3);
    // Has to be set before open(), which picks the move shown first: variation_start + 1 = 4.
    first.show_full_sequence = false;
    first.open();
    EXPECT_EQ(first.current_move, 4);
}

// The 9 + 9 board lines give 18 grid items, and the single MA mark gives two, one for each stroke
// of its cross.
TEST(DiagramViewerDrawing, GridStarPointsCoordinatesAndMarks) {
    RecordSource source;
    source.records[1] = record("(;SZ[9]AB[cc]TR[cc][dd]LB[ee:A]SQ[ff]CR[gg]MA[hh])");
    source.records[2] = record("(;SZ[19]AB[pd]AW[dp])", {{"col_from", 10}, {"col_to", 19}});
    TestViewer small(&source, 1, 0);
    small.open();
    EXPECT_TRUE(small.items("star").isEmpty());
    EXPECT_EQ(small.items("grid").size(), 18);
    // Whole board: rows left, columns above.
    EXPECT_EQ(small.texts("row").first(), "9");
    EXPECT_EQ(small.texts("column").join(""), "ABCDEFGHJ");
    ASSERT_EQ(small.items("TR").size(), 2);
    EXPECT_EQ(small.items("TR")[0].pen.color, QColor(DiagramViewerBehavior::WHITE)); // on the black stone
    EXPECT_EQ(small.items("TR")[1].pen.color, QColor(DiagramViewerBehavior::BLACK));
    EXPECT_EQ(small.texts("LB"), QStringList{"A"});
    EXPECT_EQ(small.items("MA").size(), 2);
    ASSERT_TRUE(small._geometry.has_value());
    const int step = small._geometry->step;
    EXPECT_EQ(step, 28);
    EXPECT_EQ(small._geometry->radius, 12);
    // Centred on the 600x600 canvas: (600 - (8*28 + 24)) / 2 + 12 = 188.
    EXPECT_EQ(small._geometry->x0, 188);

    // The range keeps columns 10 to 19 of all 19 rows. Star columns 10 and 16 fall inside and 4
    // does not, so 2 * 3 = 6 star points are drawn.
    TestViewer right(&source, 2, 0);
    right.open();
    EXPECT_EQ(right.start_x, 10);
    EXPECT_EQ(right.visible_w, 10);
    EXPECT_EQ(right.items("star").size(), 6);
    const QList<RecordedItem> rows = right.items("row");
    ASSERT_EQ(rows.size(), 19);
    // Column 19 is the tenth visible one, at x0 + 9 * step; labels beyond it stand at the board's
    // real edge and not at the cut left side.
    EXPECT_GT(rows.first().centre.x(), right._geometry->x0 + 9 * step); // right of the board
    EXPECT_EQ(right.texts("column").first(), "K");
    // The horizontal lines go on to the left, where the board continues.
    const QList<RecordedItem> grid = right.items("grid");
    EXPECT_DOUBLE_EQ(grid.last().line.x1(), right._geometry->x0 - step / 2.0);
    EXPECT_DOUBLE_EQ(grid.last().line.x2(), right._geometry->x0 + 9 * step);
    EXPECT_TRUE(right.status_var.endsWith("full 10x19"));
}

// Text before the first tag is common to all languages and is joined to the chosen section by a
// blank line. The source's language "en" picks the section here, and a language without one, such
// as "de", gets the English text.
TEST(DiagramViewerComments, LanguageSections) {
    RecordSource source;
    TestViewer viewer(&source);
    const QString comment = QStringLiteral("Common line\n[EN] English text\n[UK]\nУкраїнський текст");
    EXPECT_EQ(viewer._comment_for_current_language(comment), "Common line\n\nEnglish text");
    const auto [common, sections] = TestViewer::_parse_bracket_language_sections(comment);
    EXPECT_EQ(common, "Common line");
    EXPECT_EQ(TestViewer::_select_language_section(sections, "uk"), QStringLiteral("Український текст"));
    EXPECT_EQ(TestViewer::_select_language_section(sections, "de"), "English text");
    EXPECT_EQ(TestViewer::_normalize_language(" ZH_CN "), "cn");
    EXPECT_EQ(TestViewer::_normalize_language("ua"), "uk");
    // The doubled backslash puts a backslash and an n into the text, not a line break, and the
    // viewer still splits it there. Tags without brackets work too.
    EXPECT_EQ(viewer._comment_for_current_language("EN: plain\\nUK: просто"), "plain");
    EXPECT_EQ(TestViewer::_positive_int("12", 3), 12);
    EXPECT_EQ(TestViewer::_positive_int("-2", 3), 3);
    EXPECT_EQ(TestViewer::_positive_int(QVariant(), 3), 3);
}

// A semicolon goes in where a bracket opens straight onto a property, with blanks kept: "(
// AB[cc])" becomes "( ;AB[cc])". B, W and AB are taken as property names, ABC and b are not. An
// escaped \] does not end a value, so the moves quoted inside C stay as they are.
TEST(DiagramViewerText, BareNodesGetTheirSemicolonOutsideValuesOnly) {
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"(B[aa](W[bb])( AB[cc]))", "(;B[aa](;W[bb])( ;AB[cc]))"},
        {"(;GM[1](;B[aa]))", "(;GM[1](;B[aa]))"},
        {"(;C[see (B[aa\\]) or ( W[bb\\])](B[cc]))", "(;C[see (B[aa\\]) or ( W[bb\\])](;B[cc]))"},
        {"(ABC[x])", "(ABC[x])"},
        {"(b[aa])", "(b[aa])"},
        {"", ""},
        {"(", "("},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TestViewer::_normalise_sgf(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}
