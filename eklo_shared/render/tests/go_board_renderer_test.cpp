/*
 * Draws boards into a canvas that records its items and checks their tags, positions, sizes and
 * colours without rendering a pixel. The usual path is to change the board or the settings map,
 * call draw_board and then read the recorded items, because a drawing picks up its settings at
 * that moment. Several checks index the items directly, so they also fix the drawing order:
 * columns before rows in the grid, and labels in pairs for two opposite sides.
 */
#include "eklo_shared/render/go_board_renderer.h"

#include "eklo_shared/render/coordinate_labels.h"
#include "eklo_shared/render/recording_canvas.h"

#include <gtest/gtest.h>

#include "eklo_core/errors.h"

#include <QSet>

namespace eklo::shared {
namespace {

using Kind = RecordedItem::Kind;

// Bundles a board, a recording canvas, shared settings and the renderer that works on them. The
// renderer is given pointers to the canvas and the board, and members are built in declaration
// order, so it has to stay last. Tests keep their own handle on the settings map and edit it
// between drawings.
struct Drawing {
    explicit Drawing(int w = 19, int h = 19, QVariantMap s = {})
        : board(w, h), settings(std::make_shared<QVariantMap>(std::move(s))), renderer(&canvas, &board, settings) {}
    GoBoard board;
    RecordingCanvas canvas;
    std::shared_ptr<QVariantMap> settings;
    GoBoardRenderer renderer;

    QStringList texts(const QString &tag) const {
        QStringList out;
        for (const RecordedItem &i : canvas.with_tag(tag)) out.append(i.text);
        return out;
    }
};

TEST(GoBoardRenderer, FullBoardItemsTagsAndPositions) {
    Drawing d;
    d.board.set_stone(4, 4, BLACK_STONE);
    d.board.set_stone(16, 4, WHITE_STONE);
    d.board.board.at(10, 10).stone = QStringLiteral("Move:B:12");
    d.board.set_markup(4, 4, MARK_TRIANGLE);
    d.board.set_markup(5, 5, MARK_LABEL_PREFIX + "A");
    d.renderer.draw_board();
    d.renderer.draw_board(); // drawing again starts from an empty canvas

    const RecordingCanvas &c = d.canvas;
    EXPECT_EQ(c.clears(), 2);
    EXPECT_EQ(c.with_tag("board").size(), 1);
    EXPECT_EQ(c.with_tag("board")[0].rect, QRectF(40, 40, 540, 540));
    EXPECT_EQ(c.with_tag("board")[0].fill, QColor("#E8B06F"));
    EXPECT_EQ(c.with_tag("grid").size(), 38);
    // Stars are drawn under stones too: the stones at (4, 4), (16, 4) and (10, 10) all stand on
    // star points, yet nine are counted.
    EXPECT_EQ(c.with_tag("star").size(), 9);
    EXPECT_EQ(c.with_tag("coordinate").size(), 19 * 4);
    EXPECT_EQ(c.with_tag("markup").size(), 3); // triangle, and the label's patch and text

    const QList<RecordedItem> stones = c.with_tag("stone");
    ASSERT_EQ(stones.size(), 3);
    // Point (4, 4) is drawn at 40 + 3 * 30; the disc leaves 2 pixels to the next stone.
    EXPECT_EQ(stones[0].rect, QRectF(117, 117, 26, 26));
    EXPECT_EQ(stones[0].fill, QColor(Qt::black));
    // The white stone and the numbered black one may come in either order, so the white one is
    // found by its centre: 40 + 15 * 30 = 490 across and 40 + 3 * 30 = 130 down.
    const RecordedItem white = stones[1].rect.center() == QPointF(490, 130) ? stones[1] : stones[2];
    EXPECT_EQ(white.fill, QColor(Qt::white));
    EXPECT_EQ(white.pen.color, QColor(Qt::black));

    const QList<RecordedItem> numbers = c.with_tag("text");
    ASSERT_EQ(numbers.size(), 1);
    EXPECT_EQ(numbers[0].text, "12");
    EXPECT_EQ(numbers[0].centre, QPointF(310, 310));
    EXPECT_TRUE(numbers[0].font.bold);
    EXPECT_EQ(numbers[0].font.size, 12); // int(30 * 0.41)
    EXPECT_EQ(numbers[0].fill, QColor(Qt::white));
}

TEST(GoBoardRenderer, DrawStoneValues) {
    struct Case {
        QString stone;
        int ovals;
        QString text;
        double font_size;
    };
    // A move value needs a known colour and a number. Move:X:1 lacks the first and Move:B: the
    // second, so neither draws even a disc. The font shrinks from 12 to 9 when the number has
    // three digits.
    const QList<Case> cases = {
        {BLACK_STONE, 1, {}, 0},     {WHITE_STONE, 1, {}, 0}, {"Move:W:7", 1, "7", 12},
        {"Move:B:123", 1, "123", 9}, {"", 0, {}, 0},          {CELL_EMPTY, 0, {}, 0},
        {"Move:X:1", 0, {}, 0},      {"Move:B:", 0, {}, 0},   {"0", 0, {}, 0},
    };
    for (const Case &k : cases) {
        Drawing d;
        d.renderer.draw_stone(100, 100, k.stone);
        EXPECT_EQ(d.canvas.of_kind(Kind::Oval).size(), k.ovals) << k.stone.toStdString();
        const auto texts = d.canvas.of_kind(Kind::Text);
        EXPECT_EQ(texts.size(), k.text.isEmpty() ? 0 : 1);
        if (!texts.isEmpty()) {
            EXPECT_EQ(texts[0].text, k.text);
            EXPECT_EQ(texts[0].font.size, k.font_size);
            EXPECT_EQ(texts[0].tags, QStringList{"text"});
        }
    }
}

TEST(GoBoardRenderer, ViewsPickTheirWindowAndCutEdgesGetStubs) {
    struct Case {
        QVariantMap settings;
        int start_x, start_y, num_x, num_y;
    };
    // A window given by size is placed against its edge: 7 columns on the right start at 19 - 7 +
    // 1 = 13. Too large a size is cut to the board, so 40 columns become 19. A centred window
    // starts at (19 - size) / 2 + 1 in whole numbers, 6 for size 9 and 5 for size 10. A custom
    // window that runs off the board keeps its size and moves back, so 9 rows from row 17 start at
    // 11.
    const QList<Case> cases = {
        {{{"board_type", "Full Board"}}, 1, 1, 19, 19},
        {{{"board_type", "Corner"}, {"board_part", "Top Right"}, {"corner_size", QVariantList{7, 5}}}, 13, 1, 7, 5},
        {{{"board_type", "Corner"}, {"board_part", "Bottom Left"}}, 1, 8, 12, 12},
        {{{"board_type", "Corner"}, {"board_part", "Bottom Right"}, {"corner_size", QVariantList{40, 3}}},
         1,
         17,
         19,
         3},
        {{{"board_type", "Side"}, {"board_part", "Bottom"}, {"side_width", 6}}, 1, 14, 19, 6},
        {{{"board_type", "Side"}, {"board_part", "Left"}}, 1, 1, 11, 19},
        {{{"board_type", "Side"}, {"board_part", "Right"}, {"side_width", 4}}, 16, 1, 4, 19},
        {{{"board_type", "Center"}}, 6, 6, 9, 9},
        {{{"board_type", "Center"}, {"center_size", 10}}, 5, 5, 10, 10},
        {{{"board_type", "Custom"}, {"start_x", 3}, {"start_y", 17}, {"visible_width", 5}, {"visible_height", 9}},
         3,
         11,
         5,
         9},
    };
    for (const Case &k : cases) {
        Drawing d(19, 19, k.settings);
        d.renderer.draw_board();
        const GoBoardRenderer &r = d.renderer;
        EXPECT_EQ((QList<int>{r.start_x, r.start_y, r.num_x, r.num_y}),
                  (QList<int>{k.start_x, k.start_y, k.num_x, k.num_y}))
            << k.settings.value("board_type").toString().toStdString();
        EXPECT_EQ(d.canvas.with_tag("grid").size(), k.num_x + k.num_y);
    }

    // A top-right corner: the top and right lines are real edges, the left and bottom are cut.
    Drawing d(19, 19,
              {{"board_type", "Corner"},
               {"board_part", "Top Right"},
               {"corner_size", QVariantList{7, 5}},
               {"border_thickness", 3}});
    d.renderer.draw_board();
    const QList<RecordedItem> grid = d.canvas.with_tag("grid");
    const RecordedItem &first_column = grid[0];
    // The line starts on the real top edge and runs half a cell, 15 pixels, past the fifth row,
    // where the board goes on.
    EXPECT_EQ(first_column.line, QLineF(40, 40, 40, 40 + 4 * 30 + 15));
    EXPECT_EQ(first_column.pen.width, 1);
    EXPECT_EQ(grid[6].pen.width, 3);                          // column 19
    EXPECT_EQ(grid[7].line, QLineF(25, 40, 40 + 6 * 30, 40)); // row 1, stub on the left only
    EXPECT_EQ(grid[7].pen.width, 3);
    EXPECT_EQ(d.canvas.with_tag("star").size(), 1); // (16, 4)
    // Column 16 is the fourth visible one, three cells from column 13; the canvas position depends
    // on the window, not on the board alone.
    EXPECT_EQ(d.renderer.get_canvas_coordinates(16, 4), QPointF(40 + 3 * 30, 40 + 3 * 30));
    EXPECT_EQ(d.renderer.get_canvas_coordinates(12, 4), std::nullopt);
}

TEST(GoBoardRenderer, EverySizeAndWindowStaysInsideItsDrawing) {
    for (int size = 2; size <= 52; ++size) {
        for (const QString type : {"Full Board", "Corner", "Side", "Center"}) {
            Drawing d(size, size == 52 ? 30 : size,
                      {{"board_type", type}, {"cell_size", 14}, {"board_part", "Bottom Right"}});
            // Stones fill the bottom row alone, so the stone count below tells whether the window
            // reaches that row.
            for (int x = 1; x <= d.board.num_x; ++x) d.board.board.at(x, d.board.num_y).stone = BLACK_STONE;
            d.renderer.draw_board();
            const GoBoardRenderer &r = d.renderer;
            ASSERT_GE(r.num_x, 1);
            ASSERT_LE(r.start_x + r.num_x - 1, d.board.num_x);
            ASSERT_LE(r.start_y + r.num_y - 1, d.board.num_y);
            EXPECT_EQ(d.canvas.with_tag("grid").size(), r.num_x + r.num_y);
            const QRectF area(QPointF(0, 0), r.drawing_size());
            for (const RecordedItem &i : d.canvas.items()) {
                // Lines are checked by their ends, texts by their centre and the rest by two
                // opposite corners, so neither pen width nor the extent of a text counts.
                const QList<QPointF> corners = i.kind == Kind::Line ? QList<QPointF>{i.line.p1(), i.line.p2()}
                                               : i.kind == Kind::Text
                                                   ? QList<QPointF>{i.centre}
                                                   : QList<QPointF>{i.rect.topLeft(), i.rect.bottomRight()};
                const QRectF inside = area.adjusted(-0.01, -0.01, 0.01, 0.01);
                ASSERT_TRUE(
                    std::all_of(corners.begin(), corners.end(), [&](const QPointF &p) { return inside.contains(p); }))
                    << size << " " << type.toStdString() << " " << i.tags.join(',').toStdString();
            }
            // One column label per visible column and side, and every label of a side is distinct.
            const QList<RecordedItem> labels = d.canvas.with_tag("coordinate");
            EXPECT_EQ(labels.size(), 2 * (r.num_x + r.num_y));
            QSet<QString> top;
            // Column labels come first, top and bottom in turn, so even indices are the top side.
            for (int i = 0; i < r.num_x; ++i) top.insert(labels[2 * i].text);
            EXPECT_EQ(top.size(), r.num_x);
            // Stones of the bottom row are drawn where the view shows it.
            const int shown = r.start_y + r.num_y - 1 == d.board.num_y ? r.num_x : 0;
            EXPECT_EQ(d.canvas.with_tag("stone").size(), shown);
        }
    }
}

TEST(GoBoardRenderer, ABoardWithoutPointsDrawsNothingInAnyView) {
    for (const QString type : {"Full Board", "Corner", "Side", "Custom", "Center"}) {
        Drawing d(0, 0, {{"board_type", type}});
        d.renderer.draw_board();
        // The canvas is cleared even when nothing follows, so an earlier drawing does not stay
        // behind.
        EXPECT_EQ(d.canvas.clears(), 1);
        EXPECT_TRUE(d.canvas.items().isEmpty()) << type.toStdString();
        EXPECT_EQ(d.renderer.get_board_coordinates(40, 40), std::nullopt);
    }
}

TEST(GoBoardRenderer, CoordinateLabelsAndModes) {
    Drawing d;
    d.renderer.draw_board();
    QStringList top;
    const auto labels = d.canvas.with_tag("coordinate");
    for (int i = 0; i < 19; ++i) top.append(labels[2 * i].text);
    EXPECT_EQ(top.join(""), "123456789ABCDEFGHIJ");
    EXPECT_EQ(labels[2 * 19].text, "J"); // the top row counts 19 from the bottom
    // Labels stand 15 pixels outside the outer lines: 40 - 15 = 25 above and 580 + 15 = 595 below.
    EXPECT_EQ(labels[0].centre, QPointF(40, 25));
    EXPECT_EQ(labels[1].centre, QPointF(40, 40 + 18 * 30 + 15));
    EXPECT_EQ(labels[0].font, (CanvasFont{"Arial", 10, false}));

    (*d.settings)["coordinate_style"] = "standard_letters";
    d.renderer.draw_board();
    // The letters skip I, so the ninth column is J. Index 16 is its top label.
    EXPECT_EQ(d.canvas.with_tag("coordinate")[2 * 8].text, "J");

    (*d.settings)["coordinates_mode"] = "2 side";
    d.renderer.draw_board();
    EXPECT_EQ(d.canvas.with_tag("coordinate").size(), 38);
    (*d.settings)["coordinates_mode"] = "none";
    d.renderer.draw_board();
    EXPECT_TRUE(d.canvas.with_tag("coordinate").isEmpty());
    // Taken out so that the next drawing tests show_coordinates alone, with the mode back at its
    // default.
    d.settings->remove("coordinates_mode");
    (*d.settings)["show_coordinates"] = false;
    d.renderer.draw_board();
    EXPECT_TRUE(d.canvas.with_tag("coordinate").isEmpty());
    EXPECT_FALSE(d.renderer.show_coordinates);

    struct Case {
        int index;
        QString style, label;
    };
    const QList<Case> cases = {
        {1, "numeric_alpha", "1"},      {10, "numeric_alpha", "A"},     {19, "numeric_alpha", "J"},
        {20, "numeric_alpha", "20"},    {52, "numeric_alpha", "52"},    {9, "standard_letters", "J"},
        {19, "standard_letters", "T"},  {25, "standard_letters", "Z"},  {26, "standard_letters", "AA"},
        {34, "standard_letters", "AJ"}, {51, "standard_letters", "BA"}, {0, "numeric_alpha", ""},
        {12, "unknown", "C"},
    };
    for (const Case &k : cases) EXPECT_EQ(coordinate_label(k.index, k.style), k.label) << k.index;
}

TEST(GoBoardRenderer, CanvasAndBoardCoordinates) {
    Drawing d(9, 9);
    const GoBoardRenderer &r = d.renderer;
    EXPECT_EQ(r.get_canvas_coordinates(1, 1), QPointF(40, 40));
    EXPECT_EQ(r.get_canvas_coordinates(9, 2), QPointF(280, 70));
    EXPECT_EQ(r.get_canvas_coordinates(0, 1), std::nullopt);
    EXPECT_EQ(r.get_canvas_coordinates(10, 1), std::nullopt);
    struct Case {
        double x, y;
        std::optional<QPoint> point;
    };
    // The column is round((x - 40) / 30) + 1, with halves going to the even number. 295 gives 8.5,
    // then 8, then column 9, still on the board; 296 rounds to 9 and column 10, which does not
    // exist. Left of the board, 24 rounds to -1 and column 0. A huge value such as 1e300 gives no
    // point instead of overflowing.
    const QList<Case> cases = {
        {40, 40, QPoint(1, 1)},   {54, 40, QPoint(1, 1)},    {55, 40, QPoint(1, 1)},  // 0.5 rounds to 0
        {85, 40, QPoint(3, 1)},   {115, 40, QPoint(3, 1)},   {116, 99, QPoint(4, 3)}, // 2.5 rounds to 2
        {24, 40, std::nullopt},   {296, 40, std::nullopt},   {40, -100, std::nullopt},
        {295, 295, QPoint(9, 9)}, {1e300, 40, std::nullopt},
    };
    for (const Case &k : cases) EXPECT_EQ(r.get_board_coordinates(k.x, k.y), k.point) << k.x << "," << k.y;

    // A cut window counts from its first visible point; hidden points have no pixel.
    Drawing corner(19, 19, {{"board_type", "Corner"}, {"board_part", "Bottom Right"}, {"corner_size", 5}});
    corner.renderer.draw_board();
    // A single number as corner_size gives a square window, so 5 starts at 19 - 5 + 1 = 15.
    EXPECT_EQ(corner.renderer.get_board_coordinates(40, 40), QPoint(15, 15));
    EXPECT_EQ(corner.renderer.get_canvas_coordinates(19, 19), QPointF(160, 160));
    // 10 is one cell left of the first visible column. Column 14 exists on the board, but a hidden
    // point cannot be hit.
    EXPECT_EQ(corner.renderer.get_board_coordinates(10, 40), std::nullopt);
}

TEST(GoBoardRenderer, SettingsAreSharedAndReadAtEachDrawing) {
    Drawing d(9, 9, {{"cell_size", 20}, {"board_color", "#123456"}});
    EXPECT_EQ(d.renderer.cell_size, 20);
    d.renderer.draw_board();
    EXPECT_EQ(d.canvas.with_tag("board")[0].fill, QColor("#123456"));
    (*d.settings)["cell_size"] = 25;
    (*d.settings)["board_color"] = "not a colour";
    d.renderer.draw_board();
    EXPECT_EQ(d.canvas.with_tag("board")[0].rect, QRectF(40, 40, 200, 200));
    // A value that is no colour leaves the last good one in place, and raises no error here.
    EXPECT_EQ(d.canvas.with_tag("board")[0].fill, QColor("#123456"));
    // An owner that sets a field alone keeps it until the map's value changes again.
    d.renderer.cell_size = 32;
    d.renderer.appearance.board_color = QColor("#ABCDEF");
    d.renderer.draw_board();
    // The map still says 25, unchanged since the last drawing, so the field set by hand wins: 8 *
    // 32 = 256.
    EXPECT_EQ(d.canvas.with_tag("board")[0].rect, QRectF(40, 40, 256, 256));
    EXPECT_EQ(d.canvas.with_tag("board")[0].fill, QColor("#ABCDEF"));
    (*d.settings)["cell_size"] = 25.0 + 5;
    (*d.settings)["board_color"] = "#123456";
    // Both values differ from what the map held at the last drawing, so they replace the fields.
    // The cell size may be a double; 30.0 gives 8 * 30 = 240.
    d.renderer.draw_board();
    EXPECT_EQ(d.canvas.with_tag("board")[0].rect, QRectF(40, 40, 240, 240));
    EXPECT_EQ(d.canvas.with_tag("board")[0].fill, QColor("#123456"));
    // Star points are dots of radius 3 at any cell size.
    EXPECT_EQ(d.canvas.with_tag("star")[0].rect.size(), QSizeF(6, 6));

    // Move numbers of the sequence, the latest at a point, only where visible.
    (*d.settings)["move_sequence"] = QVariantList{QVariantList{3, 3}, QVariantList{4, 4}, QVariantList{3, 3},
                                                  QVariantList{30, 1}};
    (*d.settings)["move_sequence_numbers"] = QVariantList{5, 6, 9, 10};
    d.board.set_stone(3, 3, WHITE_STONE);
    d.renderer.draw_board();
    // (3, 3) is played as 5 and again as 9 and shows the later one. (30, 1) is off the 9 by 9
    // board, so 10 does not appear.
    EXPECT_EQ(d.texts("move_number"), (QStringList{"9", "6"}));
    EXPECT_EQ(d.canvas.with_tag("move_number")[0].fill, QColor(Qt::black));
    EXPECT_EQ(d.canvas.with_tag("move_number")[1].fill, QColor(Qt::black)); // on the empty board: line colour
    d.settings->remove("move_sequence_numbers");
    (*d.settings)["move_sequence_start_number"] = 40;
    d.renderer.draw_board();
    // Without a list the numbers count up from the start number by position: 40, 41, 42, 43. (3,
    // 3) has its last entry third, hence 42.
    EXPECT_EQ(d.texts("move_number"), (QStringList{"42", "41"}));
    (*d.settings)["show_move_numbers"] = false;
    d.renderer.draw_board();
    EXPECT_TRUE(d.texts("move_number").isEmpty());
}

TEST(AppearanceSettings, DefaultsMapRoundTripAndErrors) {
    const AppearanceSettings defaults;
    const QVariantMap map = defaults.to_map();
    EXPECT_EQ(map.value("board_color"), "#E8B06F");
    EXPECT_EQ(map.value("white_stone_color"), "#FFFFFF");
    EXPECT_EQ(map.value("grid_line_width"), 1.0);
    EXPECT_EQ(map.value("stone_outline_width"), 1.0);
    EXPECT_EQ(AppearanceSettings::from_map(map), defaults);
    EXPECT_EQ(AppearanceSettings::from_map({}), defaults);

    const AppearanceSettings changed = AppearanceSettings::from_map(
        {{"line_color", "#102030"}, {"grid_line_width", 2.5}, {"other", 1}});
    EXPECT_EQ(changed.line_color, QColor("#102030"));
    EXPECT_EQ(changed.grid_line_width, 2.5);
    EXPECT_EQ(AppearanceSettings::from_map(changed.to_map()), changed);

    struct Case {
        QVariantMap map;
        QString message;
    };
    // Strict where the renderer's drawing is lenient: a bad value throws, and the message names
    // the key and the value. A width of 0 is refused too.
    const QList<Case> cases = {
        {{{"board_color", "wood"}}, "Invalid colour for board_color: wood"},
        {{{"markup_color", 5}}, "Invalid colour for markup_color: 5"},
        {{{"grid_line_width", 0}}, "Invalid line width for grid_line_width: 0"},
        {{{"stone_outline_width", "thick"}}, "Invalid line width for stone_outline_width: thick"},
    };
    for (const Case &k : cases) {
        try {
            AppearanceSettings::from_map(k.map);
            ADD_FAILURE() << k.message.toStdString();
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(e.message(), k.message);
        }
    }

    AppearanceSettings s;
    s.apply_board_color({{"board_color", ""}});
    EXPECT_EQ(s.board_color, defaults.board_color);
    s.apply_board_color({{"board_color", "#DDBA74"}});
    EXPECT_EQ(s.board_color, QColor("#DDBA74"));
}

} // namespace
} // namespace eklo::shared
