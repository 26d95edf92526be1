/*
 * Checks the editor's helper functions without a window or a database: filter parsing, paging,
 * source labels, choice lists, archive codes, kept settings and sorting. Each test passes plain
 * values in and compares the texts, numbers or optionals that come back. The expected values fix
 * the limits, defaults and fallbacks the editor relies on, so a changed limit or label has to be
 * changed here too.
 */
#include "eklo_problems/unified_editor/unified_editor_support.h"

#include "eklo_core/testing/qt_printers.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace eklo::problems;

namespace {

// build_filters returns either an error message or the parsed filters. This reduces both to one
// string, with "ok" standing for success, so that a table of cases can compare them.
QString check(const FilterInputs &in) {
    const auto r = build_filters(in);
    return std::holds_alternative<QString>(r) ? std::get<QString>(r) : QStringLiteral("ok");
}

TEST(FilterChecks, MessagesInOrder) {
    struct Case {
        // A board such as "100" fails on its form, while "1" and "53x2" have a valid form and fail
        // on the range. The last case shows that both rating limits are inclusive and that spaces
        // and the × sign are accepted.
        QString rating_min, rating_max, stone_min, stone_max, board, message;
    } cases[] = {
        {"-5", "", "", "", "", "Minimum rating must be 0–3900."},
        {"abc", "", "", "", "", "Minimum rating must be an integer."},
        {"", "3901", "", "", "", "Maximum rating must be 0–3900."},
        {"", "", "-1", "", "", "Minimum stones must be at least 0."},
        {"", "", "", "x", "", "Maximum stones must be an integer."},
        {"2000", "1000", "", "", "", "Minimum rating cannot exceed maximum rating."},
        {"", "", "9", "3", "", "Minimum stones cannot exceed maximum stones."},
        {"", "", "", "", "1", "Board dimensions must be between 2 and 52."},
        {"", "", "", "", "100", "Board must be a size such as 19 or 19x19."},
        {"", "", "", "", "19 by 19", "Board must be a size such as 19 or 19x19."},
        {"", "", "", "", "53x2", "Board dimensions must be between 2 and 52."},
        {"abc", "1", "", "", "100", "Minimum rating must be an integer."}, // the first failure wins
        {"0", "3900", "0", "", " 19 × 13 ", "ok"},
    };
    // Inputs not in the table keep their defaults, so each message comes from the five fields set
    // here.
    for (const auto &c : cases) {
        FilterInputs in;
        in.rating_min = c.rating_min;
        in.rating_max = c.rating_max;
        in.stone_min = c.stone_min;
        in.stone_max = c.stone_max;
        in.board = c.board;
        EXPECT_EQ(check(in), c.message) << c.rating_min.toStdString() << "/" << c.board.toStdString();
    }
}

TEST(FilterChecks, ValuesPassedToTheRepository) {
    // Labels as the user sees them go in and codes for the query come out: the region label
    // becomes "center", "No" becomes false and "With answers" becomes true.
    FilterInputs in;
    in.region_label = "Center / arbitrary fragment";
    in.to_play = "W";
    in.board = "19×13";
    in.uncertain = "No";
    in.answer = "With answers";
    in.normalization = " color+reflect_diagonal ";
    in.search = " 123 ";
    in.rating_min = "100";
    in.type_code = UNCLASSIFIED;
    auto f = std::get<ProblemFilters>(build_filters(in));
    EXPECT_EQ(f.region, "center");
    EXPECT_EQ(f.to_play, "W");
    EXPECT_EQ(f.board_width, 19);
    EXPECT_EQ(f.board_height, 13);
    EXPECT_EQ(f.rating_uncertain, false);
    EXPECT_EQ(f.has_solution, true);
    // The input said reflect_diagonal; the filter holds the longer name, with the surrounding
    // spaces removed.
    EXPECT_EQ(f.normalization, "color+reflect_main_diagonal");
    EXPECT_EQ(f.search_text, "123");
    EXPECT_EQ(f.rating_min, 100);
    // An empty field stays unset instead of becoming 0, which would be a valid limit.
    EXPECT_EQ(f.rating_max, std::nullopt);
    EXPECT_EQ(f.problem_type, UNCLASSIFIED);
    in = {};
    // A single number means a square board.
    in.board = "7";
    f = std::get<ProblemFilters>(build_filters(in));
    EXPECT_EQ(f.board_width, 7);
    EXPECT_EQ(f.board_height, 7);
    EXPECT_TRUE(f.region.isEmpty());
    EXPECT_TRUE(f.normalization.isEmpty());
    // Unset differs from false here: "No" above filters on the flag, an untouched choice does not.
    EXPECT_EQ(f.rating_uncertain, std::nullopt);
}

TEST(Paging, CountsAndOffsets) {
    // There is at least one page, even for a zero or negative total. 501 rows at 500 a page need a
    // second one, and a page size of 0 counts as 1, so ten rows make ten pages.
    EXPECT_EQ(_page_count(0, 500), 1);
    EXPECT_EQ(_page_count(-3, 500), 1);
    EXPECT_EQ(_page_count(500, 500), 1);
    EXPECT_EQ(_page_count(501, 500), 2);
    EXPECT_EQ(_page_count(10, 0), 10);
    // The requested page is clamped first: 120 rows at 50 a page make 3 pages, so page 9 becomes 3
    // with offset 2 × 50 = 100.
    EXPECT_EQ(_page_offset(9, 120, 50), (std::pair<int, int>{3, 100}));
    EXPECT_EQ(_page_offset(0, 120, 50), (std::pair<int, int>{1, 0}));
    EXPECT_EQ(_page_offset(2, 0, 50), (std::pair<int, int>{1, 0}));
}

TEST(SourceLabels, ShortPathsFilterLabelsAndDisplay) {
    // The number is how many folders to keep above the last part. Kept parts are joined with
    // backslashes and doubled separators collapse, but a web address is only trimmed.
    const std::tuple<const char *, int, const char *> paths[] = {
        {"C:\\a\\b\\c\\d.sgf", 2, "b\\c\\d.sgf"},
        {"/x/y/z.sgf", 0, "z.sgf"},
        {" https://site/a/b ", 2, "https://site/a/b"},
        {"a//b", 5, "a\\b"},
        {"C:", 2, "C:"},
        {"  ", 2, ""},
    };
    for (const auto &[in, levels, out] : paths)
        EXPECT_EQ(_short_source_path(QString::fromLatin1(in), levels), out) << in;
    // For a source's folder the depth includes the folder itself, so 2 gives problems\set1 and not
    // go\problems\set1.
    EXPECT_EQ(_source_filter_label({{"name", "Archive"},
                                    {"code", "x_archive_1"},
                                    {"source_kind", "archive"},
                                    {"metadata", QVariantMap{{"folder", "D:\\go\\problems\\set1"}}}},
                                   2),
              "Archive — problems\\set1 [x_archive_1]");
    // A missing name falls back to the code, and with neither the label is the plain word
    // "Source".
    EXPECT_EQ(_source_filter_label({{"code", "goproblems"}}, 2), "goproblems [goproblems]");
    EXPECT_EQ(_source_filter_label({}, 2), "Source");

    const QList<QVariantMap> origins = {
        {{"code", "goproblems"}, {"name", "GoProblems"}, {"external_id", "42"}},
        {{"code", "101weiqi"}, {"name", "101"}, {"external_id", "7"}},
        {{"code", "book:3"}, {"kind", "book"}, {"name", "Books"}, {"book_title", "Tesuji"}},
        {{"code", "arch"}, {"kind", "archive"}, {"external_id", "c/d.sgf"}, {"parent_external_id", "a\\b\\"}},
        {{"code", "site"}, {"name", "Site"}},
        {{"code", "goproblems"}, {"name", "GoProblems"}, {"external_id", "42"}},
    };
    // The repeated GoProblems origin appears once, and the order ignores letter case, since "b"
    // comes before "G". A book is shown by its title. The archive file is joined to its parent
    // first, a\b\c\d.sgf, and then cut to two folders.
    EXPECT_EQ(_source_display(origins, "fallback", 2, {}), "101weiqi #7; b\\c\\d.sgf; GoProblems #42; Site; Tesuji");
    EXPECT_EQ(_source_display({}, "fallback", 2, {}), "fallback");
    const QList<QVariantMap> locations = {
        {{"title", "Chapter 1"}, {"parent_title", "Book"}},
        {{"title", "Book"}, {"parent_title", "Book"}},
        {{"title", "Folder"}, {"kind", "folder"}, {"relative_path", "x/y/z/p.sgf"}},
    };
    // Given locations replace the origins completely. A title equal to its parent's is printed
    // once, and a folder adds its shortened relative path.
    EXPECT_EQ(_source_display(origins, "fallback", 1, locations), "Book; Book › Chapter 1; Folder › z\\p.sgf");
}

TEST(ChoiceLists, RanksClassifiersAndTags) {
    const QStringList ranks = _rank_choices();
    // One undefined entry, 30 kyu ranks and 9 dan ranks make 40, so index 30 is 1k.
    EXPECT_EQ(ranks.size(), 40);
    EXPECT_EQ(ranks.first(), "0 — Undefined");
    EXPECT_EQ(ranks[1], "30k");
    EXPECT_EQ(ranks[30], "1k");
    EXPECT_EQ(ranks.last(), "9d");
    EXPECT_EQ(_rating_choice(0), "0 — Undefined");
    EXPECT_EQ(_rating_choice(2050), "10k");
    // Labels are the keys to the codes and must be unique, so the second "Kill" under the same
    // parent gets its code in brackets. An empty name falls back to the code, and an unknown
    // parent is left out of the label.
    const auto types = _problem_type_options({{{"code", "life"}, {"name", "Life and death"}},
                                              {{"code", "kill"}, {"name", "Kill"}, {"parent_code", "life"}},
                                              {{"code", "kill2"}, {"name", "Kill"}, {"parent_code", "life"}},
                                              {{"code", "tesuji"}, {"name", ""}, {"parent_code", "nothing"}}});
    EXPECT_EQ(types.labels, (QStringList{"Unspecified", "Life and death", "Life and death › Kill",
                                         "Life and death › Kill [kill2]", "tesuji"}));
    EXPECT_EQ(types.codes.value("Life and death › Kill [kill2]"), "kill2");
    EXPECT_EQ(types.codes.value("Unspecified"), "");
    // Goals are listed flat: the parent code does not show in the label.
    const auto goals = _problem_goal_options({{{"code", "live"}, {"name", "Live"}, {"parent_code", "x"}}});
    EXPECT_EQ(goals.labels, (QStringList{"Unspecified", "Live"}));
    // The word must stand alone, in any letter case; "kosumi" and "kos" merely begin with it.
    EXPECT_EQ(_automatic_question_tags("Black to play: a KO fight"), QStringList{"ko"});
    EXPECT_TRUE(_automatic_question_tags("kosumi and kos").isEmpty());
}

TEST(ArchiveSourceCode, OneFolderOneCode) {
    // The code is the trimmed, lower-case prefix, "_archive_" and 12 characters that depend on the
    // folder. The path is normalised first, so a trailing slash or a ".." step gives the same
    // code.
    const QString a = _archive_source_code(" DGR ", "/tmp/Problems/");
    EXPECT_TRUE(a.startsWith("dgr_archive_"));
    EXPECT_EQ(a.size(), QString("dgr_archive_").size() + 12);
    EXPECT_EQ(_archive_source_code("dgr", "/tmp/Problems"), a);
    EXPECT_EQ(_archive_source_code("dgr", "/tmp/x/../Problems"), a);
    // Letter case tells folders apart where file names do.
    EXPECT_NE(_archive_source_code("dgr", "/tmp/problems"), a);
    // The third argument makes the comparison ignore letter case.
    EXPECT_EQ(_archive_source_code("dgr", "/tmp/problems", true), _archive_source_code("dgr", "/tmp/Problems", true));
}

TEST(KeptSettings, WidthsDepthAndBooleans) {
    // Stored widths are held between 35 and 2000 and fractions are dropped. Text that is no number
    // gives the column's default, as does a missing key, and the result covers all 16 columns.
    const auto widths = _column_widths(QVariantMap{{"id", 10}, {"region", 5000}, {"board", "wide"}, {"turn", 80.7}});
    EXPECT_EQ(widths.value("id"), 35);
    EXPECT_EQ(widths.value("region"), 2000);
    EXPECT_EQ(widths.value("board"), 70);
    EXPECT_EQ(widths.value("turn"), 80);
    EXPECT_EQ(widths.value("source"), 440);
    EXPECT_EQ(_column_widths(QVariant("not a map")).value("id"), 70);
    EXPECT_EQ(widths.size(), 16);
    // Without a usable number the depth is 2; numbers are held between 1 and 10.
    EXPECT_EQ(source_path_depth(QVariant()), 2);
    EXPECT_EQ(source_path_depth("x"), 2);
    EXPECT_EQ(source_path_depth(0), 1);
    EXPECT_EQ(source_path_depth(40), 10);
    // Text is trimmed and compared without regard to case. A key that is present decides by
    // itself, even with a null value or an unknown word, which both read as false; the default
    // applies only when the key is absent.
    const QVariantMap s{{"a", " YES "}, {"b", "nope"}, {"c", 1}, {"d", QVariant()}, {"e", "0"}};
    EXPECT_TRUE(_setting_bool(s, "a", false));
    EXPECT_FALSE(_setting_bool(s, "b", true));
    EXPECT_TRUE(_setting_bool(s, "c", false));
    EXPECT_FALSE(_setting_bool(s, "d", true));
    EXPECT_FALSE(_setting_bool(s, "e", true));
    EXPECT_TRUE(_setting_bool(s, "absent", true));
}

TEST(SortAndActions, HeadingsAndDefaultActions) {
    SortState s;
    // Sorting starts on the ID column, descending. Clicking the same column reverses it, while a
    // new column starts ascending and takes the arrow from the old one.
    EXPECT_EQ(s.heading(PROBLEM_COLUMNS()[0]), "ID ▼");
    s.click("id");
    EXPECT_EQ(s.heading(PROBLEM_COLUMNS()[0]), "ID ▲");
    s.click("region");
    EXPECT_FALSE(s.descending);
    EXPECT_EQ(s.heading(PROBLEM_COLUMNS()[1]), "Region ▲");
    EXPECT_EQ(s.heading(PROBLEM_COLUMNS()[0]), "ID");
    // These four columns start descending on their first click.
    for (const char *key : {"rank", "rating", "stones", "solutions"}) {
        s.click(key);
        EXPECT_TRUE(s.descending) << key;
    }
    // One selected record is edited, several are edited in bulk, and with none there is no default
    // action.
    EXPECT_EQ(_default_record_action(1), "edit_sgf");
    EXPECT_EQ(_default_record_action(5), "bulk_edit");
    EXPECT_EQ(_default_record_action(0), std::nullopt);
    EXPECT_EQ(normalization_choices().size(), 17);
    EXPECT_TRUE(normalization_choices().contains("color+reflect_main_diagonal"));
    // An unknown region code is shown as it is.
    EXPECT_EQ(region_label("odd"), "odd");
}

} // namespace
