/*
 * Checks how SGF text becomes stored game data: properties, the move record, komi, handicap,
 * result, date, rules, round, event and board size. Most tests walk a table of inputs and expected
 * outputs and print the input on failure, so a new case is usually one more row. Functions that
 * are not public are reached through SgfGameParsingTestPeer. The move record runs through several
 * tests: two base-20 digits for a move, column then row, with "00" for a pass. Hand-written cases
 * pin its rules, and randomly built trees are then compared with what SGFParser reads from the
 * same text.
 */
#include "eklo_games_db/importers/sgf_game_parsing.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_games_db/importers/tests/importer_test_peer.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using eklo::games::SgfGameParsingTestPeer;

using eklo::games::parse_handicap_value;
using eklo::games::parse_komi_value;
using eklo::games::PropertyMap;
using P = eklo::games::SgfGameParsing;

namespace {

// The last occurrence of a name wins, but within one occurrence only the value directly after the
// name counts: B ends as "qq", the later move, while AB[aa][bb] gives "aa".
TEST(ParseSgfMetadata, LastValueOfEachNameTrimmedAndReadAsSgf) {
    const PropertyMap m = P::parse_sgf_metadata(
        QStringLiteral("(;GM[1]PB[ Lee Sedol ]PW[Gu Li]AB[aa][bb]C[a \\] b];B[pd];W[dd];B[qq]XPC[Seoul])"));
    EXPECT_EQ(m.value("PB"), "Lee Sedol");
    EXPECT_EQ(m.value("AB"), "aa");
    EXPECT_EQ(m.value("C"), "a ] b");
    EXPECT_EQ(m.value("B"), "qq");
    EXPECT_EQ(m.value("W"), "dd");
    EXPECT_FALSE(m.contains("PC")) << "XPC is another property";
    EXPECT_FALSE(m.contains("GN"));
    // A value with no closing bracket runs to the end of the text instead of being dropped.
    EXPECT_EQ(P::parse_sgf_metadata(QStringLiteral("(;PB[never closed")).value("PB"), "never closed");
    // Escaped brackets, soft line breaks and property text inside a comment.
    const PropertyMap escaped = P::parse_sgf_metadata(
        QStringLiteral("(;GM[1]C[PB[not a name]]PB[Tanaka \\[amateur\\]]PW[Lee Sedol \\[9p\\]]EV[Kisei\\\nCup])"));
    // An opening bracket inside a value does not nest: C ends at its first unescaped closing
    // bracket, the second one is stray, and reading goes on to the real PB.
    EXPECT_EQ(escaped.value("PB"), "Tanaka [amateur]");
    EXPECT_EQ(escaped.value("PW"), "Lee Sedol [9p]");
    // A backslash before a line break removes both, so the two halves join without a space.
    EXPECT_EQ(escaped.value("EV"), "KiseiCup");
}

// Letters count from a = 1, so p is 16 (G), d is 4 and q is 17 (H): B[pd] W[dd] B[pp] gives G4 44
// GG. Where the tree branches, the first variation is followed.
TEST(ExtractMoves, MainLineCases) {
    // The record holds no colours; they follow from the position, Black first. That is why a
    // missing turn has to be filled with "00": B[dp] B[pd] becomes 4G 00 G4, and a game opened by
    // White starts with 00.
    struct Case {
        const char *sgf;
        const char *record;
    } cases[] = {
        {"(;SZ[19];B[pd];W[dd];B[pp])", "G444GG"},
        {"(;B[pd](;W[dd];B[qq])(;W[dp]))", "G444HH"},
        {"((;B[pd];W[dd])(;B[aa]))", "G444"},                        // the main line begins with a variation
        {"(;B[pd];W[];B[tt];W[dd])", "G4000044"},                    // a pass takes its turn
        {"(;B[pd]C[x];C[y]W[dd];W [qq];AB[aa]B[cc])", "G44400HH33"}, // blanks before a value
        {"(;C[a;b(c)d\\]e]B[pd])", "G4"},                            // value text does not end a node
        {"(;B[pd];W[dd]", "G444"},                                   // unterminated tree
        {"(;B[pd];W[dd", "G444"},                                    // an unterminated value runs to the end
        {"no tree", ""},
        {"", ""},
        {"(;B[pd]) (;B[dd])", "G4"},
        {"(;AW[pd])", ""}, // a W right after a capital letter belongs to another name
        {"(;AW[pd]W[dd])", "0044"},
        {"(;KW[pd] W[dd])", "0044"},
        // A move of the colour that played last: the other colour passed in between.
        {"(;B[dp];B[pd];B[dd];W[pp])", "4G00G40044GG"},
        {"(;W[dp];B[pd])", "004GG4"},
        {"(;B[dp];W[pd];W[dd];W[pp];B[dd])", "4GG4004400GG44"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(P::extract_moves(QString::fromLatin1(c.sgf)), QString::fromLatin1(c.record)) << c.sgf;
    }
    // The digits run 1 to 9 and then A to J, so the 19 letters of the board never give 0. The
    // letter t gives 0, which makes the old pass "tt" come out as "00".
    EXPECT_EQ(SgfGameParsingTestPeer::sgf_to_20(u'a'), u'1');
    EXPECT_EQ(SgfGameParsingTestPeer::sgf_to_20(u's'), u'J');
    EXPECT_EQ(SgfGameParsingTestPeer::sgf_to_20(u't'), u'0');
}

// Deep nesting, stray brackets and a very long game are read without running out of stack.
TEST(ExtractMoves, DamagedAndHugeInput) {
    // None of these trees is closed and the only node sits in the innermost one. Each opening is
    // the first child of the one before, so the move still belongs to the main line.
    QString deep = QString(200000, u'(') + QStringLiteral(";B[pd]");
    EXPECT_EQ(P::extract_moves(deep), QStringLiteral("G4"));
    // Closing brackets before the first tree, surplus ones after a value and openings after the
    // tree's end add nothing and do not stop the moves from being read.
    EXPECT_EQ(P::extract_moves(QStringLiteral(")))(;B[pd]]]];W[dd]))((")), QStringLiteral("G444"));
    QString long_game = QStringLiteral("(;SZ[19]");
    // Colours must alternate here: two moves running of one colour would bring in a filler pass
    // and change the length checked below.
    for (int i = 0; i < 100000; ++i) long_game += i % 2 ? QStringLiteral(";W[dd]") : QStringLiteral(";B[pd]");
    long_game += u')';
    // 100,000 moves at two characters each.
    EXPECT_EQ(P::extract_moves(long_game).size(), 200000);
}

// A well-formed game tree: a sequence of nodes, then either nothing or two or three subtrees.
QString random_tree(std::mt19937 &rng, int depth, bool black) {
    // The letters stop at s (0 to 18), so a generated point is on the board and passes come only
    // from empty values.
    std::uniform_int_distribution<int> letter(0, 18), length(1, 12), pick(0, 9);
    QString out = QStringLiteral("(");
    const int n = length(rng);
    for (int i = 0; i < n; ++i) {
        out += black ? QStringLiteral(";B[") : QStringLiteral(";W[");
        // One draw in ten leaves the value empty, which is a pass.
        if (pick(rng) != 1) out += QChar(u'a' + letter(rng)) + QString(QChar(u'a' + letter(rng)));
        out += u']';
        // The brackets, the escaped closing bracket and the semicolon in this note would split the
        // node or the tree if a scan took value text for structure.
        if (pick(rng) == 2) out += QStringLiteral("C[note (with) brackets\\]; and semicolons]");
        if (pick(rng) == 3) out += QStringLiteral("\n");
        // Strict alternation keeps filler passes out of the record; the comparison with SGFParser
        // does not add any to its expected text.
        black = !black;
    }
    // Depth stops at 4, which bounds the recursion; above that, about half the trees branch.
    if (depth < 4 && pick(rng) < 5) {
        const int children = 2 + pick(rng) % 2;
        // The colour is passed by value, so sibling subtrees all start with the player whose turn
        // it is after this sequence.
        for (int c = 0; c < children; ++c) out += random_tree(rng, depth + 1, black);
    }
    return out + u')';
}

// A pass keeps its turn in the record, so every later move keeps its colour; passes after the last
// board move are left out, as records stored before passes were kept end without them.
TEST(ExtractMoves, PassesAreStoredAsThePassCode) {
    // An empty value, "tt" and a point off the board such as "zz" give the same code: B[pd] W[dd]
    // B[zz] W[pp] is G4 44 00 GG. Trailing passes go, so a game of one pass has an empty record.
    struct Case {
        const char *sgf;
        const char *record;
    } cases[] = {
        {"(;SZ[19];B[pd];W[dd];B[pp];W[];B[dp])", "G444GG004G"},
        {"(;SZ[19];B[pd];W[dd];B[pp];W[tt];B[dp])", "G444GG004G"},
        {"(;SZ[19];B[pd];W[];B[];W[dd])", "G4000044"},
        {"(;SZ[19];B[pd];W[dd];B[zz];W[pp])", "G44400GG"}, // a value off the board is a pass
        {"(;SZ[19];B[pd];W[dd];B[];W[tt])", "G444"},
        {"(;SZ[19];B[];W[pd])", "00G4"},
        {"(;SZ[19];B[])", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(P::extract_moves(QString::fromLatin1(c.sgf)), QString::fromLatin1(c.record)) << c.sgf;
    }
}

// On well-formed games the scans agree with the reading core's main line.
TEST(ExtractMoves, AgreesWithTheReadingCoreOnWellFormedGames) {
    // A fixed seed repeats the same games from run to run, so a failure can be reproduced.
    std::mt19937 rng(4501);
    const eklo::shared::SGFParser parser;
    for (int game = 0; game < 300; ++game) {
        // Black starts, so the record needs no leading filler pass.
        QString sgf = random_tree(rng, 0, true);
        // Index 1 is just after the opening bracket, so this becomes a root node ahead of the
        // first move.
        sgf.insert(1, QStringLiteral(";GM[1]SZ[19]PB[Black]PW[White]"));
        const auto parsed = parser.parse(sgf);
        QString expected;
        for (const auto &m : parsed.moves) {
            // The parser reports a pass as a move with an empty point; indexing it below would
            // read past its end.
            if (m.point.isEmpty()) {
                expected += QStringLiteral("00");
                continue;
            }
            // Points on the board never contain the digit 0, so a trailing "00" is a whole pass
            // and the trimming below cannot cut into a move.
            expected += SgfGameParsingTestPeer::sgf_to_20(m.point[0]);
            expected += SgfGameParsingTestPeer::sgf_to_20(m.point[1]);
        }
        while (expected.endsWith(QLatin1String("00"))) expected.chop(2);
        EXPECT_EQ(P::extract_moves(sgf), expected) << sgf.toStdString();
    }
}

// Whole numbers in the hundreds are hundredths: 650 is 6.5. If that leaves a quarter fraction the
// value is in stones and is doubled: 375 is 3.75, so 7.5, while 750 is 7.5 and stays. Missing or
// unreadable text, "nan" and "inf" included, falls back to 6.5, but an even-game mark is a real 0.
TEST(ParseKomiValue, Forms) {
    struct Case {
        std::optional<QString> value;
        double komi;
    } cases[] = {
        {"6.5", 6.5},
        {"6,5", 6.5},
        {"650", 6.5},
        {"375", 7.5},
        {"6目半", 6.5},
        {"6집반", 6.5},
        {"덤 6집", 6.0},
        {"덤6집반", 6.5},
        {"互先", 0.0},
        {"7½", 7.5},
        {"", 6.5},
        {std::nullopt, 6.5},
        {"abc", 6.5},
        {"-3", -3.0},
        {"KM 5.5 pts", 5.5},
        {"nan", 6.5},
        {"inf", 6.5},
        {"  0  ", 0.0},
        // Chinese komi in stones (quarter points), in hundredths or written so, is twice as many points.
        {"750", 7.5},
        {"325", 6.5},
        {"3¾", 7.5},
        {"3.75", 7.5},
        {"800", 8.0},
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(parse_komi_value(c.value), c.komi) << (c.value ? c.value->toStdString() : "none");
    }
    // The second argument replaces 6.5 as the fallback for unreadable text.
    EXPECT_DOUBLE_EQ(parse_komi_value(QStringLiteral("x"), 7.5), 7.5);
}

// Unreadable, missing and negative values mean no handicap. "2.0" has no real fraction and counts
// as 2. A number too long for an int is capped at 999999999 instead of wrapping.
TEST(ParseHandicapValue, Forms) {
    struct Case {
        std::optional<QString> value;
        int handicap;
    } cases[] = {
        {"2", 2},   {"0", 0},          {"互先", 0}, {"about 3 stones", 3},
        {"abc", 0}, {std::nullopt, 0}, {"2.7", 0},  {"-4", 0}, // a number with a fraction is a komi written in HA
        {"7.5", 0}, {"2.0", 2},        {" 9 ", 9},  {"99999999999999999999", 999999999},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parse_handicap_value(c.value), c.handicap) << (c.value ? c.value->toStdString() : "none");
    }
}

// The winner's letter is upper-cased, a reason is cut to its letter, and text after the first word
// is dropped. An unaccepted reason leaves only the winner, as "B+F" gives "B+".
TEST(NormalizeResult, Forms) {
    const std::pair<const char *, const char *> cases[] = {
        {"B+R", "B+R"},
        {"b+resign", "B+R"},
        {"W+Time", "W+T"},
        {"Draw", "Jigo"},
        {"0", "Jigo"},
        {"Jigo", "Jigo"},
        {"Void", "Void"},
        {"Unknown", "Unknown"},
        {"", "Unknown"},
        {"   ", "Unknown"},
        {"W+4.5 White win 4 points", "W+4.5"},
        {"B+F", "B+"},
        {"w+", "W+"},
        {"b+12", "B+12"},
        {"abcdefghijk", "Unknown"},
        {"?", "?"},
        {"Black wins", "Black"},
        {" B+T ", "B+T"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(SgfGameParsingTestPeer::normalize_result(QString::fromLatin1(in)), out) << in;
}

// Separators decide the order: dots with the year last mean day first, slashes mean month first,
// so "12.31.2023" fails on month 31. Missing parts become 1, and of several days the first is
// kept. Impossible dates give no value instead of moving to a neighbouring day.
TEST(ParseDate, Forms) {
    const std::pair<const char *, const char *> cases[] = {
        {"2023-05-14,15", "2023-05-14"},
        {"14.05.2023", "2023-05-14"},
        {"05/14/2023", "2023-05-14"},
        {"2023-5", "2023-05-01"},
        {"2023", "2023-01-01"},
        {"1899", nullptr},
        {"2023-02-30", nullptr},
        {"", nullptr},
        {"2023-13", nullptr},
        {"1850-03", "1850-03-01"},
        {"2023-5-7", "2023-05-07"},
        {"20230514", nullptr},
        {"2023--05", nullptr},
        {"12.31.2023", nullptr},
        {"2101-01-01", nullptr},
        {" 1996-10-02 (Tokyo)", "1996-10-02"},
        // servers' dates with a time of day
        {"2016-12-29 19:01:34", "2016-12-29"},
        {"2017.08.09 05:50", "2017-08-09"},
        {"2017-04-04T09:59:32.868979037+00:00", "2017-04-04"},
        {"2018.04.27", "2018-04-27"},
    };
    for (const auto &[in, out] : cases) {
        const auto got = SgfGameParsingTestPeer::parse_date(QString::fromLatin1(in));
        // A null expected text in the table stands for "no date".
        if (out) EXPECT_EQ(got, std::optional<QString>(QString::fromLatin1(out))) << in;
        else EXPECT_EQ(got, std::nullopt) << in;
    }
    // Kept out of the table because its inputs pass through fromLatin1, which cannot carry these
    // characters.
    EXPECT_EQ(SgfGameParsingTestPeer::parse_date(QStringLiteral("2023年5月14日")), std::nullopt);
}

// Empty and unlisted rule names fall back to Japanese.
TEST(ParseRulesRoundsAndGames, Forms) {
    const std::pair<const char *, const char *> rules[] = {
        {"", "Japanese"}, {"Chinese", "Chinese"}, {"Ing", "Ing"},           {"GOE", "Ing"},
        {"AGA", "AGA"},   {"NZ", "New Zealand"},  {"Japanese", "Japanese"}, {"korean", "Japanese"},
    };
    for (const auto &[in, out] : rules)
        EXPECT_EQ(SgfGameParsingTestPeer::parse_rules(QString::fromLatin1(in)), out) << in;
    // Named stages get high numbers so that they sort after numbered rounds. "Semifinal" and
    // "Quarterfinal" contain "final" and must not be taken for it, and the 2 in "Final 2" is not a
    // round.
    const std::pair<const char *, std::optional<int>> rounds[] = {
        {"Final", 100}, {"Semifinal", 99},  {"Quarterfinal", 98}, {"Quarter-final", 98},
        {"Round 3", 3}, {"Preliminary", 1}, {"", std::nullopt},   {"Final 2", 100},
    };
    for (const auto &[in, out] : rounds)
        EXPECT_EQ(SgfGameParsingTestPeer::parse_round_number(QString::fromLatin1(in)), out) << in;
    // The same texts read for the game number: the 2 in "Final 2" counts here, while the 3 in
    // "Round 3" belongs to the round.
    const std::pair<const char *, std::optional<int>> games[] = {
        {"Final 2", 2}, {"Game 3", 3}, {"Round 3", std::nullopt}, {"title match 4 ", 4}, {"", std::nullopt},
    };
    for (const auto &[in, out] : games)
        EXPECT_EQ(SgfGameParsingTestPeer::parse_game_number(QString::fromLatin1(in)), out) << in;
}

// EV comes before GN, and whether GN may stand in for the event depends on the source given as
// second argument: "KifuDepot" allows it, "cwa" does not.
TEST(EventAndSeason, Forms) {
    EXPECT_EQ(SgfGameParsingTestPeer::event_from_meta({{"EV", " Cup "}, {"GN", "g"}}, "x"), "Cup");
    EXPECT_EQ(SgfGameParsingTestPeer::event_from_meta({{"GN", " g "}}, "KifuDepot"), "g");
    EXPECT_EQ(SgfGameParsingTestPeer::event_from_meta({{"GN", "g"}}, "cwa"), "");
    using R = std::pair<QString, std::optional<QString>>;
    // The result is the name without its season, then the season: a leading ordinal, or a year at
    // either end.
    EXPECT_EQ(SgfGameParsingTestPeer::parse_tournament_name_and_season("8th European Professional Championship"),
              R("European Professional Championship", "8th"));
    EXPECT_EQ(SgfGameParsingTestPeer::parse_tournament_name_and_season("1995 Honinbo"), R("Honinbo", "1995"));
    EXPECT_EQ(SgfGameParsingTestPeer::parse_tournament_name_and_season("World Championship 2025"),
              R("World Championship", "2025"));
    EXPECT_EQ(SgfGameParsingTestPeer::parse_tournament_name_and_season(" Kisei "), R("Kisei", std::nullopt));
    EXPECT_EQ(SgfGameParsingTestPeer::parse_tournament_name_and_season(""), R("", std::nullopt));
}

TEST(ValidateBoardSize, QuadrantsAndSizeTag) {
    using eklo::testing::error_message;
    // Gives the text of the ValueError, or "valid" when nothing is thrown, so both outcomes
    // compare as strings.
    const auto check = [](const QString &sgf) {
        return error_message<eklo::core::ValueError>(
            [&] { SgfGameParsingTestPeer::validate_board_size(sgf, P::parse_sgf_metadata(sgf)); },
            QStringLiteral("valid"));
    };
    EXPECT_EQ(check("(;SZ[19];B[aa])"), "valid");
    // Without a size tag the moves themselves must show a full board: pd, dd, pp and dp touch one
    // quadrant each.
    EXPECT_EQ(check("(;B[pd];W[dd];B[pp];W[dp])"), "valid");
    EXPECT_EQ(check("(;B[jj])"), "valid"); // the centre lies in all four quadrants
    // The point jj alone would satisfy the quadrant check, so here it is the tag that rejects the
    // game.
    EXPECT_EQ(check("(;SZ[13];B[dd];W[jj];B[dj];W[jd])"), "Board size validation failed: SZ tag: '13'");
    EXPECT_EQ(check("(;B[dd];W[cc];B[dp])"),
              "Board size validation failed: no moves in quadrants ['NE', 'SE']. SZ tag: ''");
    // "n:n" is the square board n, as other programs write it.
    EXPECT_EQ(check("(;SZ[19:19];B[dd])"), "valid");
    EXPECT_EQ(check("(;SZ[9:9];B[dd];W[jj];B[dj];W[jd])"), "Board size validation failed: SZ tag: '9:9'");
    EXPECT_EQ(check("(;SZ[19:13];B[dd])"), "Board size validation failed: SZ tag: '19:13'");
    // The move follows another property in its node and is not counted by this check, although
    // extract_moves reads such moves.
    EXPECT_EQ(check("(;C[x]B[dd])"), "No moves found for board size validation");
    EXPECT_TRUE(SgfGameParsingTestPeer::has_comments_or_variations("(;C[x])"));
    EXPECT_TRUE(SgfGameParsingTestPeer::has_comments_or_variations("(;B[aa](;W[bb])(;W[cc]))"));
    // Two trees side by side are separate games, not variations of one.
    EXPECT_FALSE(SgfGameParsingTestPeer::has_comments_or_variations("(;B[aa]) (;W[bb])"));
}

} // namespace
