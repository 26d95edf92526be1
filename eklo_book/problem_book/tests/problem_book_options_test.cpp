/*
 * Pins the rules of the book options: page grids, validation messages, diagram windows, and the
 * tables of page sizes, board areas, fonts and templates. Most tests start from book(), a minimal
 * set that validates, and change one thing at a time. validate() both checks and normalises the
 * options in place, so the tests look at the fields after the call as well as at the message.
 */
#include "eklo_book/problem_book/problem_book_options.h"
#include "eklo_core/errors.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using namespace eklo::book::problem_book;

namespace {

// A title is required by validate(), so it is the one field set here; the defaults pass as they
// are.
ProblemBookOptions book() {
    ProblemBookOptions o;
    o.title = "Tsumego";
    return o;
}

// Applies the change to a fresh valid book and returns the text of the error, or "valid" if none
// is thrown. An exception outside eklo::core::Error is not caught and fails the test.
QString validation_message(const std::function<void(ProblemBookOptions &)> &change) {
    ProblemBookOptions o = book();
    change(o);
    try {
        o.validate();
    } catch (const eklo::core::Error &e) {
        return e.message();
    }
    return "valid";
}

} // namespace

TEST(ProblemBookOptions, LegacyGridTable) {
    // The pairs are columns first, then rows: 5 or 6 tasks on A4 give two columns of three rows.
    const std::vector<std::tuple<QString, std::vector<int>, std::pair<int, int>>> table = {
        {"A4", {1}, {1, 1}},       {"A4", {2}, {1, 2}},          {"A4", {3, 4}, {2, 2}},       {"A4", {5, 6}, {2, 3}},
        {"A4", {7, 8, 9}, {3, 3}}, {"A4", {10, 11, 12}, {3, 4}}, {"A4", {13, 14, 15}, {3, 5}}, {"A5", {1}, {1, 1}},
        {"A5", {2}, {1, 2}},       {"A5", {3, 4}, {2, 2}},       {"A5", {5, 6}, {2, 3}},       {"A5", {7, 8}, {2, 4}},
        {"A6", {1}, {1, 1}},       {"A6", {2, 3, 4}, {1, 3}},    {"A7", {1}, {1, 1}},
    };
    for (const auto &[format, counts, grid] : table)
        for (int count : counts) EXPECT_EQ(legacy_grid(count, format), grid) << format.toStdString() << " " << count;
    ProblemBookOptions o = book();
    o.tasks_per_page = 11;
    // grid_for answers with rows first, the reverse of legacy_grid: 11 tasks give {3, 4} in the
    // table above and (4, 3) here.
    EXPECT_EQ(o.grid_for("tasks"), std::pair(4, 3));
    // Zero rows count as not set. With two columns given, the row count falls back to 5, not to
    // the 4 of the table for 11 tasks.
    o.task_rows = 0;
    o.task_columns = 2;
    EXPECT_EQ(o.grid_for("tasks"), std::pair(5, 2));
    // The task settings leave the solution grid alone.
    EXPECT_EQ(o.grid_for("solutions"), std::pair(4, 3));
}

TEST(ProblemBookOptions, ValidationMessagesInOrder) {
    // Several rows sit on both sides of a limit: 6 by 6 is 36 diagrams and fails, 5 by 6 is
    // exactly 30 and passes; a size of 3.5 pt fails and 36 pt passes. " EN " clashes with the
    // primary language because it is trimmed and lower-cased before the comparison.
    const std::vector<std::pair<std::function<void(ProblemBookOptions &)>, QString>> cases = {
        {[](auto &o) { o.page_format = "B5"; }, "Unsupported page format: B5"},
        {[](auto &o) { o.tasks_per_page = 16; }, "A4 supports 1-15 tasks per page; received 16."},
        {[](auto &o) { o.page_format = "A6", o.tasks_per_page = 4; }, "valid"},
        {[](auto &o) { o.task_rows = 6, o.task_columns = 6; }, "A page grid may contain no more than 30 diagrams."},
        {[](auto &o) { o.task_rows = 5, o.task_columns = 6; }, "valid"},
        {[](auto &o) { o.solution_rows = 11; }, "Grid dimensions must be between 1 and 10."},
        {[](auto &o) { o.solution_diagram_area = "middle"; }, "Diagram area must be corner, side, or full_board."},
        {[](auto &o) { o.task_diagram_width = 53; },
         "Diagram width and height must be between 2 and 52 intersections."},
        {[](auto &o) { o.secondary_language = " EN "; }, "Primary and secondary languages must be different."},
        {[](auto &o) { o.start_number = 0; }, "First problem number must be between 1 and 999999."},
        {[](auto &o) { o.solution_policy = "all"; }, "Solution policy must be selected, variable, or fixed."},
        {[](auto &o) { o.pdf_font_family = "Comic"; }, "Unknown PDF font: Comic"},
        {[](auto &o) { o.pdf_h2_font_family = "Comic"; }, "Unknown PDF font: Comic"},
        {[](auto &o) { o.pdf_h3_size = 3.5; }, "pdf_h3_size must be between 4 and 36 pt"},
        {[](auto &o) { o.pdf_h3_size = 36; }, "valid"},
        {[](auto &o) { o.pdf_h1_scale = 2.6; }, "pdf_h1_scale must be between 0.7 and 2.5"},
        {[](auto &o) { o.fixed_solutions = 51; }, "Fixed solution count must be between 1 and 50."},
        {[](auto &o) { o.title = "  "; }, "Book title is required."},
        {[](auto &o) { o.answer_placement = "inline"; },
         "Answers must be placed after the book or after each problem page."},
        {[](auto &o) { o.layout_definition_id = "nope"; }, "Unknown book layout: nope"},
        {[](auto &o) { o.problem_page_template = "nope"; }, "Unknown page template: nope"},
        {[](auto &o) { o.problem_page_template = "standard_answers"; },
         "The selected page template does not accept problems."},
        {[](auto &o) { o.answer_page_template = "standard_problems"; },
         "The selected page template does not accept problem answers."},
    };
    for (const auto &[change, message] : cases) EXPECT_EQ(validation_message(change), message);

    ProblemBookOptions o = book();
    // These values are accepted but rewritten: the format goes to upper case, the language code is
    // trimmed and lower-cased, and a blank second language becomes no language at all.
    o.page_format = "a5";
    o.secondary_language = "   ";
    o.source_language = " RU ";
    o.pdf_font_family = "Georgia";
    o.validate();
    EXPECT_EQ(o.page_format, "A5");
    EXPECT_FALSE(o.secondary_language);
    EXPECT_EQ(o.source_language, "ru");
    // The heading font was not set, so it takes over the font of the body text.
    EXPECT_EQ(o.pdf_h1_font_family, "Georgia");
}

TEST(ProblemBookOptions, DiagramWindows) {
    ProblemBookOptions o = book();
    EXPECT_EQ(o.diagram_settings("tasks"), (DiagramSettings{"corner", 10, 10}));
    EXPECT_EQ(o.diagram_settings("solutions"), (DiagramSettings{"corner", 8, 8}));
    o.diagram_area = "side";
    // The area also decides the default window: solutions get 8 by 8 in a corner but 10 by 10 on a
    // side.
    EXPECT_EQ(o.diagram_settings("solutions"), (DiagramSettings{"side", 10, 10}));
    o.diagram_area.reset();
    // The key joins the last two arguments of diagram_settings, here 12 and 2. An area without a
    // value and a height of 0 mean "keep the default", so the result is corner, 14 and the usual
    // 8.
    o.solution_viewport_overrides["12:2"] = ViewportOverride{std::nullopt, 14, 0};
    EXPECT_EQ(o.diagram_settings("solutions", 12, 2), (DiagramSettings{"corner", 14, 8}));
    EXPECT_EQ(o.diagram_settings("solutions", 12, 1), (DiagramSettings{"corner", 8, 8}));
    // Overrides of solutions do not reach the task diagram with the same numbers.
    EXPECT_EQ(o.diagram_settings("tasks", 12, 2), (DiagramSettings{"corner", 10, 10}));
    EXPECT_THROW(o.diagram_settings("covers"), eklo::core::ValueError);
    EXPECT_THROW(o.grid_for("covers"), eklo::core::ValueError);
}

TEST(ProblemBookOptions, FormatsAreasFontsAndSnapshots) {
    // A7 is wider than high: it is an A6 page cut in half across its height, 419.53 / 2 = 209.76.
    // The format name may be in lower case.
    const std::vector<std::tuple<QString, double, double>> sizes = {
        {"A4", 595.28, 841.89}, {"a5", 419.53, 595.28}, {"A6", 297.64, 419.53}, {"A7", 297.64, 209.76}};
    for (const auto &[format, w, h] : sizes) {
        EXPECT_NEAR(page_size_points(format).width(), w, 0.005);
        EXPECT_NEAR(page_size_points(format).height(), h, 0.005);
    }
    EXPECT_THROW(page_size_points("B5"), eklo::core::ValueError);
    EXPECT_EQ(db_board_part_for_area("side"), "half");
    EXPECT_THROW(db_board_part_for_area("top"), eklo::core::ValueError);
    // Database names are trimmed and compared without regard to case, and a missing one counts as
    // a corner.
    EXPECT_EQ(area_for_db_board_part(QString(" Bottom LEFT ")), "corner");
    EXPECT_EQ(area_for_db_board_part(std::nullopt), "corner");
    EXPECT_EQ(area_for_db_board_part(QString("full")), "full_board");
    EXPECT_EQ(area_for_db_board_part(QString("bottom")), "side");
    const QString regular = font_file(false, "Georgia");
    // An empty path means the font is not on this machine, so its existence is checked only when a
    // path comes back.
    if (!regular.isEmpty()) {
        EXPECT_TRUE(QFileInfo::exists(regular));
    }
    EXPECT_NE(font_file(true), font_file(false));

    ProblemSnapshot s;
    s.problem_id = 7;
    s.canonical_sgf = "(;)";
    s.tree_sha256 = QString(64, 'a');
    s.metadata = {{"k", 1}};
    const QJsonObject j = s.json_snapshot();
    EXPECT_FALSE(j.contains("canonical_sgf"));
    EXPECT_EQ(j["tree_sha256"].toString(), QString(64, 'a'));
    EXPECT_EQ(j["metadata"].toObject()["k"].toInt(), 1);
    // Adding a field to the JSON form changes this count, so the number has to be updated together
    // with json_snapshot().
    EXPECT_EQ(j.size(), 21);

    EXPECT_EQ(problem_page_templates().front().first, "standard_problems");
    EXPECT_EQ(answer_page_templates().front().first, "standard_answers");
}
