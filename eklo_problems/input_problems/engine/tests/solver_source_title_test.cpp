/*
 * Checks the line of text that tells where a diagram comes from, built from its title, file path,
 * book slot or outside problem id. A small builder fills the source record, and one table pairs
 * records with the expected text.
 */
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/input_problems/engine/solver_source_title.h"

#include <gtest/gtest.h>

namespace eklo::problems::input {
namespace {

// Arguments follow the order path, book, page, diagram, variant, so a case names only what it
// needs.
SolverSource source(const QString &title, const QString &path = {}, std::optional<int> book = {},
                    std::optional<int> page = {}, std::optional<int> dia = {}, std::optional<int> variant = {},
                    const QVariantMap &settings = {}) {
    SolverSource s;
    s.title = title;
    s.last_sgf_path = path;
    s.book_id = book;
    s.page_num = page;
    s.dia_id = dia;
    s.n_var = variant;
    s.settings = settings;
    return s;
}

TEST(SolverSourceTitle, NamesTheDiagramByItsPathBookSlotOrOutsideSource) {
    // Missing parts of a slot are left out, a title is trimmed, and a blank one counts as none. An
    // outside id may be text or a number.
    const std::vector<std::pair<SolverSource, const char *>> cases{
        {source(" Ko fight ", "/tmp/a.sgf", 3), "Ko fight — /tmp/a.sgf"}, // the path wins
        {source("", "/tmp/a.sgf"), "/tmp/a.sgf"},
        {source("Ko", "", 3, 7, 12, 2), "Ko — Book #3, page 7, diagram 12, variant 2"},
        {source("", "", 3, std::nullopt, 12), "Book #3, diagram 12"},
        {source("T", "", {}, {}, {}, {}, {{"weiqi101_problem_id", "55"}}), "T — 101weiqi #55"},
        {source("", "", {}, {}, {}, {}, {{"goproblems_source_id", 9}}), "Go Problems #9"},
        {source("  "), "Input Problems — current diagram"},
        {source("Only a title"), "Only a title"},
    };
    // The expected texts contain a dash outside ASCII, hence the decoding as UTF-8.
    for (const auto &[given, expected] : cases) EXPECT_EQ(solver_source_title(given), QString::fromUtf8(expected));
}

} // namespace
} // namespace eklo::problems::input
