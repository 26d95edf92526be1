// Profiles, the learnt stone diameter, and the small logic modules of the package.
#include "eklo_recognition/book_context.h"
#include "eklo_recognition/markup_utils.h"
#include "eklo_recognition/recognition_lab.h"
#include "eklo_recognition/recognition_settings.h"
#include "eklo_recognition/template_sets.h"
#include "test_support.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace eklo::recognition;

namespace {

TEST(RecognitionProfiles, NamesMustBePlainFileNames) {
    QTemporaryDir dir;
    RecognitionSettings s(dir.path());
    for (const char *bad : {"", "../x", "a/b", "a\\b", "..", " lead", "x:y"})
        EXPECT_THROW(s.profile_path(QString::fromUtf8(bad)), eklo::core::ValueError) << bad;
    EXPECT_EQ(s.profile_path("Book 7"), QDir(dir.path()).filePath("profiles/Book 7.json"));
}

TEST(RecognitionProfiles, SavedProfileIsListedAndDamagedOneGivesDefaults) {
    QTemporaryDir dir;
    RecognitionSettings s(dir.path());
    s.save_profile("book", {{"board_type", "corner"}});
    s.save_profile("broken", {});
    EXPECT_EQ(s.list_profiles(), QStringList({"book", "broken"}));
    EXPECT_EQ(s.load_profile("book").value("board_type"), "corner");
    EXPECT_EQ(s.load_profile("book").value("content_type"), RecognitionSettings::DEFAULTS.value("content_type"));
    QFile f(s.profile_path("broken"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{not json");
    f.close();
    EXPECT_EQ(s.load_profile("broken"), RecognitionSettings::DEFAULTS);
    EXPECT_TRUE(QFile::exists(s.profile_path("broken") + ".damaged"));
}

TEST(RecognitionProfiles, StoneDiameterIsConfirmedFirstThenAveragedAndKept) {
    QTemporaryDir dir;
    RecognitionSettings s(dir.path());
    DiameterLearning first = s.learn_profile_stone_diameter("book", 30);
    EXPECT_TRUE(first.needs_confirmation);
    EXPECT_FALSE(first.updated);
    first = s.learn_profile_stone_diameter("book", 30, true);
    EXPECT_TRUE(first.updated);
    EXPECT_EQ(first.action, "initialized");
    const DiameterLearning second = RecognitionSettings(dir.path()).learn_profile_stone_diameter("book", 33);
    EXPECT_EQ(second.action, "averaged");
    EXPECT_DOUBLE_EQ(second.value, 31.5);
    const DiameterLearning far = s.learn_profile_stone_diameter("book", 80);
    EXPECT_FALSE(far.updated);
    EXPECT_FALSE(far.reason.isEmpty());
    EXPECT_DOUBLE_EQ(s.load_profile("book").value("stone_diameter_px").toDouble(), 31.5);
    EXPECT_FALSE(s.learn_profile_stone_diameter("book", std::nan("")).updated);
}

TEST(RecognitionConfig, RecognitionSectionKeepsTheOtherSections) {
    QTemporaryDir dir;
    RecognitionSettings s(dir.path());
    QFile f(s.config_path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"editor": {"zoom": 2}})");
    f.close();
    s.save_config_section({{"last_profile", "book"}});
    EXPECT_EQ(s.load_config_section().value("last_profile").toString(), "book");
    EXPECT_TRUE(QString::fromUtf8(eklo::core::read_file_bytes(s.config_path())).contains("zoom"));
}

TEST(RecognitionConfig, LabSectionIsCommonOverlaidByRecognitionAndSavingKeepsTheRest) {
    QTemporaryDir dir;
    RecognitionSettings s(dir.path());
    EXPECT_TRUE(s.lab_section().isEmpty());
    QFile f(s.config_path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"common": {"ocr_language": "rus", "board_type": "common"}, "editor": {"zoom": 2},
                "recognition": {"board_type": "corner", "current_profile": "book"}})");
    f.close();
    QVariantMap lab = s.lab_section();
    EXPECT_EQ(lab.value("ocr_language"), "rus");
    EXPECT_EQ(lab.value("board_type"), "corner");
    s.save_lab_section({{"current_profile", "other"}, {"lab_zoom", 3}});
    lab = s.lab_section();
    EXPECT_EQ(lab.value("current_profile"), "other");
    EXPECT_EQ(lab.value("board_type"), "corner");
    EXPECT_EQ(lab.value("lab_zoom"), 3);
    EXPECT_TRUE(QString::fromUtf8(eklo::core::read_file_bytes(s.config_path())).contains("zoom"));
}

TEST(RecognitionConfig, DamagedLabStateIsRefusedOnReadAndKeptAsideOnSave) {
    for (const QByteArray &damaged :
         {QByteArray("{\"recognition\": "), QByteArray("[]"), QByteArray(R"({"common": 4})")}) {
        QTemporaryDir dir;
        RecognitionSettings s(dir.path());
        QFile f(s.config_path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
        f.close();
        EXPECT_THROW(s.lab_section(), eklo::core::ValueError) << damaged.constData();
        EXPECT_EQ(eklo::core::read_file_bytes(s.config_path()), damaged);
        EXPECT_EQ(QDir(dir.path()).entryList({"config.json.*"}).size(), 0);
        s.save_lab_section({{"current_profile", "book"}});
        EXPECT_EQ(s.lab_section().value("current_profile"), "book") << damaged.constData();
        const QStringList copies = QDir(dir.path()).entryList({"config.json.damaged*"});
        if (damaged.startsWith('{') && damaged.endsWith('}')) continue; // sound JSON: its keys stay in the file
        ASSERT_EQ(copies.size(), 1) << damaged.constData();
        EXPECT_EQ(eklo::core::read_file_bytes(QDir(dir.path()).filePath(copies[0])), damaged);
    }
}

TEST(MarkupProperties, MarksThenLabelsEscaped) {
    const PointTexts marks{{{1, 1}, "triangle"}, {{2, 1}, " X "}, {{3, 3}, "A]"}, {{4, 4}, "circle"}, {{5, 5}, ""}};
    const auto coord = [](int x, int y) { return QString(QChar('a' + x - 1)) + QChar('a' + y - 1); };
    EXPECT_EQ(sgf_markup_properties(marks, coord), "TR[aa]CR[dd]MA[ba]LB[cc:A\\]]");
    EXPECT_EQ(sgf_markup_properties({}, coord), "");
}

TEST(SequenceColour, FromTheStoneUnderTheNumberAndItsParity) {
    EXPECT_EQ(infer_sequence_first_color(3, "Black Stone"), "B");
    EXPECT_EQ(infer_sequence_first_color(4, "Black Stone"), "W");
    EXPECT_EQ(infer_sequence_first_color(2, "White Stone"), "B");
    EXPECT_EQ(infer_sequence_first_color(1, "", "W"), "W");
}

TEST(BookContext, SetupFromSgfAndItsErrors) {
    const StaticPosition p = setup_from_sgf("(;SZ[19]AB[dd][pd]AW[dp]TR[dd];B[qq])", 7, 2);
    EXPECT_EQ(p.black, QStringList({"dd", "pd"}));
    EXPECT_EQ(p.white, QStringList({"dp"}));
    EXPECT_EQ(p.markups.at("triangle"), QStringList({"dd"}));
    EXPECT_EQ(p.page.toInt(), 7);
    EXPECT_THROW(setup_from_sgf(""), eklo::core::ValueError);
    EXPECT_THROW(setup_from_sgf("no tree here"), eklo::core::Error);
    EXPECT_THROW(setup_from_sgf("(;SZ[19];B[aa])"), eklo::core::KeyError);
    EXPECT_THROW(setup_from_sgf("(;AB[d])"), eklo::core::TypeError);
}

TEST(BookContext, BoardMapperFromEdgesOrStoredRange) {
    GridInfo g;
    g.grid_size = QSize(13, 8);
    for (int i = 0; i < 13; ++i) g.v_lines.push_back(i * 10);
    for (int i = 0; i < 8; ++i) g.h_lines.push_back(i * 10);
    g.edges = {false, true, false, true}; // bottom-right corner
    auto m = book_board_mapper(g, {});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->map_to_board(1, 1), QPoint(7, 12));
    EXPECT_EQ(m->coord(7, 12), "gl");
    EXPECT_THROW(m->coord(20, 1), eklo::core::ValueError);
    g.edges = {};
    EXPECT_FALSE(book_board_mapper(g, {}));
    const QVariantMap item{
        {"_book_geometry", QVariantMap{{"col_from", 3}, {"col_to", 15}, {"row_from", 1}, {"row_to", 8}}},
        {"_pdf_vector_stones", QVariantList{1}}};
    const QVariantMap settings = settings_for_diagram({{"board_type", "auto"}}, item);
    EXPECT_EQ(settings.value("expected_grid_size"), "13x8");
    EXPECT_TRUE(settings.contains("_pdf_vector_stones"));
    m = book_board_mapper(g, settings);
    ASSERT_TRUE(m);
    // Rows of a range count from the bottom: rows 1..8 are board rows 12..19 from the top.
    EXPECT_EQ(m->map_to_board(1, 1), QPoint(3, 12));
}

// A placement is given as shown only where the edges found decide it: a grid whose two opposite
// edges stand as many lines apart as no board of 19 has (a 10 x 10 with all four edges, a 9 x 9 with
// three) or an axis without any edge is placed all the same, and says what it guessed. Star points
// found where none of the fragment's corner or side of 19 x 19 stands tell the board: a dot on the
// seventh line both ways is the centre of a 13 x 13, a dot on the second line no star point. The
// grid goes on the one board place that the edges allow with every dot on a star line, given as
// found only where an edge fixes each axis; with no such place, or several, it stays where it was.
// A board cut one line short of an edge is guessed: that is what a grid that lost its outer line shows.
// So is a 9 x 9 or 13 x 13 placed as a part of a larger board although its lines end at every side
// as at edges: its sides taken for cut may be edges that print light. A corner whose cut sides show
// stubs, whose size is no whole board's, or whose star points no whole board of its size has, is
// placed as found.
TEST(BookContext, PlacementsTheEdgesDoNotShowAreGuessed) {
    struct Case {
        const char *name;
        int columns, rows;
        GridEdges edges; // top, bottom, left, right
        QPoint first;    // board point of raw (1, 1)
        int board;
        const char *guessed; // part of the guess text, or "" for none
        std::vector<GridPoint> stars = {};
        GridEdges ends = {}; // the sides at which the lines end
    };
    const GridEdges all_round{true, true, true, true}, bottom_right{false, true, false, true};
    const Case cases[] = {
        {"whole 9x9", 9, 9, {true, true, true, true}, {1, 1}, 9, ""},
        {"top-left corner", 10, 9, {true, false, true, false}, {1, 1}, 19, ""},
        {"bottom-right corner", 8, 7, {false, true, false, true}, {12, 13}, 19, ""},
        {"top side across the whole width", 19, 8, {true, false, false, false}, {1, 1}, 19, ""},
        {"10x10 with four edges", 10, 10, {true, true, true, true}, {1, 1}, 19, "edges 10 lines apart"},
        {"9x9 with three edges", 9, 9, {true, true, true, false}, {1, 1}, 19, "top and bottom edges 9 lines apart"},
        {"top side of 11 columns", 11, 7, {true, false, false, false}, {5, 1}, 19, "no left or right edge"},
        {"top-left corner, its star point", 9, 9, {true, false, true, false}, {1, 1}, 19, "", {{4, 4}}},
        {"top-left 9x9 of 13x13", 9, 9, {true, false, true, false}, {1, 1}, 13, "", {{4, 4}, {7, 7}}},
        {"9 columns of a whole 13x13", 9, 13, {true, true, true, false}, {1, 1}, 13, "", {{4, 4}, {7, 7}, {4, 10}}},
        {"bottom-right 9x9 of 13x13", 9, 9, {false, true, false, true}, {5, 5}, 13, "", {{3, 3}, {6, 6}}},
        {"top-left 7x7 of 9x9", 7, 7, {true, false, true, false}, {1, 1}, 9, "", {{3, 3}, {5, 5}}},
        {"top side by its dots", 10, 7, {true, false, false, false}, {4, 1}, 13, "a 13x13", {{1, 4}, {4, 4}}},
        {"a dot on no star line", 9, 9, {true, false, true, false}, {1, 1}, 19, "star points at (2, 2)", {{2, 2}}},
        {"dots of several places", 11, 7, {true, false, false, false}, {5, 1}, 19, "points at (4, 4)", {{4, 4}}},
        // A grid that lost an outer line: a 13 x 13 read 12 x 12, a 9 x 9 read 8 x 9, their dots on
        // star lines all the same, and a 19 x 19 read 18 wide.
        {"12x12 of 13x13", 12, 12, {true, false, true, false}, {1, 1}, 13, "12 of the 13 lines", {{4, 4}, {7, 7}}},
        {"8x9 of 9x9", 8, 9, {true, true, true, false}, {1, 1}, 9, "no right edge", {{3, 3}, {5, 5}}},
        {"18 columns of 19", 18, 19, {true, true, false, true}, {2, 1}, 19, "no left edge"},
        // Lines that end at every side (`ends`), two of them taken for edges by their weight; a
        // corner whose cut sides show the stubs of its lines, and one of no whole board's size.
        {"13x13 ending all round", 13, 13, bottom_right, {7, 7}, 19, "whole 13x13", {}, all_round},
        {"9x9 corner with stubs", 9, 9, bottom_right, {11, 11}, 19, "", {}, bottom_right},
        {"9x9 corner, 13x13 dots", 9, 9, bottom_right, {5, 5}, 13, "", {{3, 3}, {6, 6}}, all_round},
        {"10x10 ending all round", 10, 10, bottom_right, {10, 10}, 19, "", {}, all_round},
        {"whole 13x13 ending all round", 13, 13, all_round, {1, 1}, 13, "", {}, all_round},
    };
    for (const Case &c : cases) {
        GridInfo g;
        g.grid_size = QSize(c.columns, c.rows);
        for (int i = 0; i < c.columns; ++i) g.v_lines.push_back(i * 10);
        for (int i = 0; i < c.rows; ++i) g.h_lines.push_back(i * 10);
        g.edges = c.edges;
        g.star_points = c.stars;
        g.line_ends = c.ends;
        // The worker hands the grid over as JSON.
        const GridInfo read = GridInfo::from_json(g.to_json());
        EXPECT_EQ(read.star_points, c.stars) << c.name;
        const auto m = book_board_mapper(read, {});
        ASSERT_TRUE(m) << c.name;
        EXPECT_EQ(m->board_size, c.board) << c.name;
        EXPECT_EQ(m->map_to_board(1, 1), c.first) << c.name;
        if (*c.guessed)
            EXPECT_TRUE(m->guessed.contains(QLatin1String(c.guessed))) << c.name << ": " << m->guessed.toStdString();
        else EXPECT_TRUE(m->guessed.isEmpty()) << c.name << ": " << m->guessed.toStdString();
    }
    // A stored range decides whatever the edges say.
    GridInfo g;
    g.grid_size = QSize(10, 10);
    for (int i = 0; i < 10; ++i) g.v_lines.push_back(i * 10), g.h_lines.push_back(i * 10);
    g.edges = {true, true, true, true};
    const QVariantMap settings = settings_for_diagram(
        {}, {{"_book_geometry", QVariantMap{{"col_from", 1}, {"col_to", 10}, {"row_from", 10}, {"row_to", 19}}}});
    const auto m = book_board_mapper(g, settings);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->guessed.isEmpty());
}

TEST(TemplateSets, DefaultFirstAndNamesChecked) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("serif");
    QDir(dir.path()).mkpath("default");
    TemplateSetManager t(dir.path());
    EXPECT_EQ(t.list_sets(), QStringList({"default", "serif"}));
    EXPECT_THROW(t.set_path("../x"), eklo::core::ValueError);
}

} // namespace
