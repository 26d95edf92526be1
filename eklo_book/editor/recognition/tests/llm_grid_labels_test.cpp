// The model's labels placed back on the raw grid, and the set-up in the model's and local coordinates.
#include "eklo_book/editor/recognition/llm_grid_image.h"

#include "eklo_core/errors.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace eklo::book {
namespace {

using recognition::GridPoint;
using recognition::PointTexts;

constexpr double STEP = 20; // pixels between projected lines

// A detected grid of `columns` × `rows` lines 20 pixels apart, projected with the first line at 34.
LlmGrid grid_of(int columns, int rows, QString edge_repair = {}) {
    LlmGrid g;
    g.grid.grid_size = QSize(columns, rows);
    for (int i = 0; i < columns; ++i) g.grid.v_lines.push_back(10 + i * 10.0);
    for (int i = 0; i < rows; ++i) g.grid.h_lines.push_back(10 + i * 10.0);
    for (int i = 0; i < columns; ++i) g.projection.x_lines.push_back(34 + i * STEP);
    for (int i = 0; i < rows; ++i) g.projection.y_lines.push_back(34 + i * STEP);
    g.edge_repair = std::move(edge_repair);
    return g;
}

// The pixel of raw line (x, y) of grid_of, moved by (dx, dy) spacings.
QJsonObject label(const char *text, int x, int y, double dx = 0, double dy = 0) {
    // The offsets change just the pixel, not local_x and local_y, so a label can claim one line
    // and sit on another. With x = 3 and dx = 0.9 it claims column 3 while image_x is 34 + 2.9 *
    // 20 = 92, a tenth of a spacing short of column 4 at 94.
    return {{"text", text},
            {"local_x", x},
            {"local_y", y},
            {"image_x", 34 + (x - 1 + dx) * STEP},
            {"image_y", 34 + (y - 1 + dy) * STEP}};
}

QJsonObject answer(std::initializer_list<QJsonObject> labels) {
    QJsonArray list;
    for (const QJsonObject &l : labels) list.append(l);
    return {{"labels", list}};
}

// The default model is one that gets the per-label snap; cases for the fixed-grid model pass its
// name instead.
LlmGridSteps steps(const char *content_type, const char *model = "openai/gpt-5") {
    LlmGridSteps s;
    s.settings = {{"content_type", content_type}};
    s.model = model;
    return s;
}

recognition::StaticPosition stones(QStringList black, QStringList white = {}) {
    recognition::StaticPosition p;
    p.black = std::move(black);
    p.white = std::move(white);
    p.page = 3;
    p.position = 1;
    return p;
}

TEST(LlmLocalGrid, AnchorCornerTurnsTheCount) {
    LlmGridSteps s = steps("auto");
    // This insert merges into the map and keeps content_type, whereas the assignments further down
    // replace the whole map.
    s.settings.insert({{"board_type", "corner"}, {"corner_position", "bottom-right"}});
    const LocalGridTransform t = s.profile_local_grid_transform(grid_of(7, 5).grid);
    // Counting starts at the anchored corner, so both axes are mirrored. On 7 × 5 lines raw (7, 5)
    // becomes local (1, 1), and local (2, 1) goes back to raw (7 + 1 - 2, 5 + 1 - 1) = (6, 5).
    EXPECT_EQ(t.raw_to_local({7, 5}), (GridPoint{1, 1}));
    EXPECT_EQ(t.local_to_raw({2, 1}), (GridPoint{6, 5}));
    // A right side mirrors the columns alone, so row 5 stays row 5. The corner_position left in
    // the settings has no effect here, nor on the full board below.
    s.settings = {{"board_type", "side"}, {"side_position", "right"}, {"corner_position", "bottom-right"}};
    EXPECT_EQ(s.profile_local_grid_transform(grid_of(7, 5).grid).raw_to_local({7, 5}), (GridPoint{1, 5}));
    s.settings = {{"board_type", "full"}, {"corner_position", "bottom-right"}};
    EXPECT_EQ(s.profile_local_grid_transform(grid_of(7, 5).grid).raw_to_local({7, 5}), (GridPoint{7, 5}));
    // A default-constructed grid raises ValueError instead of yielding an identity transform.
    EXPECT_THROW(s.profile_local_grid_transform(recognition::GridInfo{}), core::ValueError);
}

TEST(LlmLabels, KindsAcceptedByContentType) {
    // "0", "12a" and "△" are accepted under no content type, "7" claims column 8 of 7 and "B"
    // claims row 6 of 5, so at most "1" and "a" come through.
    const QJsonObject labels = answer({label("1", 1, 1), label("a", 2, 1), label("0", 3, 1), label("12a", 4, 1),
                                       label("△", 5, 1), label("", 6, 1), label("7", 8, 1), label("B", 2, 6)});
    struct Case {
        const char *content_type;
        PointTexts expected;
    };
    // Digits pass for auto and numbered_moves, letters for marked, both for full. The capital in
    // "Full" shows that the setting is matched without regard to case.
    const std::vector<Case> cases = {
        {"auto", {{{1, 1}, "1"}}},   {"numbered_moves", {{{1, 1}, "1"}}},
        {"marked", {{{2, 1}, "a"}}}, {"Full", {{{1, 1}, "1"}, {{2, 1}, "a"}}},
        {"stones_only", {}},
    };
    const LlmGrid g = grid_of(7, 5);
    for (const Case &c : cases)
        EXPECT_EQ(steps(c.content_type).llm_labels_to_markups(labels, &g), c.expected) << c.content_type;
    // With no grid to place labels on, or with "labels" not being a list, the result is empty and
    // nothing is thrown.
    EXPECT_TRUE(steps("full").llm_labels_to_markups(labels, nullptr).empty());
    EXPECT_TRUE(steps("full").llm_labels_to_markups(QJsonObject{{"labels", "none"}}, &g).empty());
}

TEST(LlmLabels, LaterLabelOnOnePointWinsAndCaseFollowsTheSetting) {
    LlmGridSteps s = steps("full");
    s.settings.insert("recognized_label_case", "upper");
    const LlmGrid g = grid_of(7, 5);
    // The result holds one text per point, so "b" replaces "a" at (2, 2) and is then put in upper
    // case.
    EXPECT_EQ(s.llm_labels_to_markups(answer({label("a", 2, 2), label("b", 2, 2), label("3", 4, 4)}), &g),
              (PointTexts{{{2, 2}, "B"}, {{4, 4}, "3"}}));
    s.settings.insert("recognized_label_case", "lowercase");
    EXPECT_EQ(s.llm_labels_to_markups(answer({label("Q", 2, 2)}), &g), (PointTexts{{{2, 2}, "q"}}));
}

TEST(LlmLabels, PixelSnapMovesADigitToTheNeighbourLineItSitsOn) {
    const LlmGrid g = grid_of(7, 5);
    // A digit moves when another line is close enough: 0.6 from its own line leaves 0.4 to the
    // next and is taken, 0.5 is not. The target may be at most one line away on each axis, and a
    // set-up stone there blocks the move unless the claimed point holds one too.
    struct Case {
        const char *what;
        QJsonObject label;
        std::optional<recognition::StaticPosition> set_up;
        GridPoint expected;
    };
    // Board point (4, 3) of this 7 × 5 fragment is "dc".
    const std::vector<Case> cases = {
        {"0.9 from its own line, 0.1 from the next", label("5", 3, 3, 0.9), std::nullopt, {4, 3}},
        {"the neighbour holds a set-up stone", label("5", 3, 3, 0.9), stones({"dc"}), {3, 3}},
        {"both hold set-up stones", label("5", 3, 3, 0.9), stones({"dc", "cc"}), {4, 3}},
        {"too far from any line", label("5", 3, 3, 0.5), std::nullopt, {3, 3}},
        {"0.6 from its own line", label("5", 3, 3, 0.6), std::nullopt, {4, 3}},
        {"up and left", label("5", 3, 3, -0.9, -0.8), std::nullopt, {2, 2}},
        {"two lines away", label("5", 3, 3, 2), std::nullopt, {3, 3}},
        {"letters are not snapped", label("c", 3, 3, 0.9), std::nullopt, {3, 3}},
    };
    for (const Case &c : cases) {
        // A fresh object per case keeps one case's set-up stones out of the next.
        LlmGridSteps s = steps("full");
        s.static_position = c.set_up;
        std::vector<QString> log;
        s.log = [&](const QString &line) { log.push_back(line); };
        const PointTexts m = s.llm_labels_to_markups(answer({c.label}), &g);
        // This has to be an ASSERT, because the next line dereferences begin(), which an empty map
        // does not allow.
        ASSERT_EQ(m.size(), 1u) << c.what;
        EXPECT_EQ(m.begin()->first, c.expected) << c.what;
        // A moved label writes one log line; a label kept at its claimed (3, 3) writes none.
        EXPECT_EQ(log.size(), (c.expected == GridPoint{3, 3}) ? 0u : 1u) << c.what;
    }
    LlmGridSteps s = steps("full");
    std::vector<QString> log;
    s.log = [&](const QString &line) { log.push_back(line); };
    s.llm_labels_to_markups(answer({label("5", 3, 3, 0.9)}), &g);
    // The message gives the claimed point, the chosen point and the pixel, here 34 + 2.9 * 20 = 92
    // and 34 + 2 * 20 = 74.
    EXPECT_EQ(log, std::vector<QString>{"LLM grid snap: 5 local(3,3) -> raw(4,3) from image (92,74)"});
    // The fixed-grid model never gets the per-label snap.
    EXPECT_EQ(steps("full", "google/gemini-3.6-flash").llm_labels_to_markups(answer({label("5", 3, 3, 0.9)}), &g),
              (PointTexts{{{3, 3}, "5"}}));
    // An edge repair leaves the snap on for other models.
    const LlmGrid repaired = grid_of(7, 5, "H");
    EXPECT_EQ(steps("full").llm_labels_to_markups(answer({label("5", 3, 3, 0.9)}), &repaired),
              (PointTexts{{{4, 3}, "5"}}));
}

TEST(LlmLabels, FixedGridModelTakesOneCommonShiftFromConsistentDigits) {
    const char *gemini = "google/gemini-3.6-flash";
    const auto run = [&](const QJsonObject &labels, const LlmGrid &g, std::vector<QString> *log = nullptr) {
        LlmGridSteps s = steps("full", gemini);
        if (log) s.log = [log](const QString &line) { log->push_back(line); };
        return s.llm_labels_to_markups(labels, &g);
    };
    const LlmGrid g = grid_of(7, 5);
    std::vector<QString> log;
    // The three digits sit one column right of their claims and agree on (+1, 0). The letter sits
    // on its own line, yet moves along from (1, 5) to (2, 5).
    EXPECT_EQ(run(answer({label("1", 2, 2, 1), label("2", 3, 4, 1), label("3", 5, 1, 1), label("a", 1, 5)}), g, &log),
              (PointTexts{{{3, 2}, "1"}, {{4, 4}, "2"}, {{6, 1}, "3"}, {{2, 5}, "a"}}));
    // The count is 3, not 4, because the letter moves with the shift but is no evidence for it.
    EXPECT_EQ(log, std::vector<QString>{"Gemini consistent grid shift: raw delta(+1,+0) from 3 numeric labels"});
    // A letter that the shift would move off the grid keeps everything where the model said.
    EXPECT_EQ(run(answer({label("1", 2, 2, 1), label("2", 3, 4, 1), label("a", 7, 5)}), g),
              (PointTexts{{{2, 2}, "1"}, {{3, 4}, "2"}, {{7, 5}, "a"}}));
    // Digits that disagree, or one that snaps two lines away, give no shift.
    EXPECT_EQ(run(answer({label("1", 2, 2, 1), label("2", 3, 4, 0, 1)}), g),
              (PointTexts{{{2, 2}, "1"}, {{3, 4}, "2"}}));
    EXPECT_EQ(run(answer({label("1", 2, 2, 1), label("2", 3, 4, 2)}), g), (PointTexts{{{2, 2}, "1"}, {{3, 4}, "2"}}));
    // A repaired edge turns the shift off.
    EXPECT_EQ(run(answer({label("1", 2, 2, 1), label("2", 3, 4, 1)}), grid_of(7, 5, "HV")),
              (PointTexts{{{2, 2}, "1"}, {{3, 4}, "2"}}));
}

TEST(LlmSetUp, ModelFormTrustedPointsAndAnchors) {
    LlmGridSteps s = steps("auto");
    EXPECT_TRUE(s.profile_static_stones().isEmpty());
    // "ZZ" and "a" name no board point and are dropped, while "Aa" is read as "aa". "cd" stands in
    // both lists and comes out once per colour. Rows count from the bottom, so d, the fourth from
    // the top, gives y = 20 - 4 = 16.
    s.static_position = stones({"cd", "ZZ", "a", "sa"}, {"Aa", "cd"});
    // Columns are lettered as the model's answers are read back: without I, so "s" is T.
    EXPECT_EQ(QJsonDocument(s.profile_static_stones()).toJson(QJsonDocument::Compact),
              R"([{"color":"B","x":"C","y":16},{"color":"B","x":"T","y":19},{"color":"W","x":"A","y":19},)"
              R"({"color":"W","x":"C","y":16}])");
    s.static_position = stones({"ha", "ia", "ja"}, {});
    QStringList letters;
    for (const QJsonValue &v : s.profile_static_stones()) letters << v.toObject().value("x").toString();
    EXPECT_EQ(letters, (QStringList{"H", "J", "K"}));

    s.settings = {
        {"board_type", "corner"}, {"corner_position", "top-right"}, {"region_width", 7}, {"region_height", 5}};
    // "mb" is listed under both colours. It yields a single trusted cell and counts as white in
    // local coordinates, and row 1 comes out first although "mb" is listed ahead of "sa".
    s.static_position = stones({"mb", "sa"}, {"mb"});
    const LlmGrid g = grid_of(7, 5);
    // Placed in the top-right corner, raw (1, 2) is board (13, 2) = "mb" and raw (7, 1) is "sa".
    EXPECT_EQ(s.trusted_static_raw_cells(&g.grid), (std::vector<GridPoint>{{7, 1}, {1, 2}}));
    // From the top-right anchor, local columns count leftwards: raw (7, 1) is local (1, 1) and raw
    // (1, 2) is local (8 - 1, 2) = (7, 2).
    EXPECT_EQ(QJsonDocument(s.static_stones_in_local_coordinates(&g.grid)).toJson(QJsonDocument::Compact),
              R"([{"color":"B","local_x":1,"local_y":1},{"color":"W","local_x":7,"local_y":2}])");
    EXPECT_TRUE(s.trusted_static_raw_cells(nullptr).empty());
    s.static_position.reset();
    EXPECT_TRUE(s.static_stones_in_local_coordinates(&g.grid).isEmpty());
}

TEST(LlmGridLines, NearestLineAndSpacing) {
    EXPECT_EQ(nearest_line(5, {}), std::nullopt);
    // Line numbers are 1-based: 27 is nearest to 30, the third line, at distance 3.
    EXPECT_EQ(nearest_line(27, {10, 20, 30}), (std::pair<int, double>{3, 3.0}));
    EXPECT_EQ(local_grid_spacing({10}), std::nullopt);
    // Gaps are taken between neighbours in the given order, without sorting: 20 and 10 give 15,
    // where sorted lines would give 10.
    EXPECT_DOUBLE_EQ(*local_grid_spacing({30, 10, 20}), 15.0);
}

} // namespace
} // namespace eklo::book
