// Move numbers of one board read against each other: a reading outside the board's run of numbers,
// one digit off a number that the run lacks and that its stone's colour fits, is that number.
#include "eklo_recognition/number_sequence.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace eklo::recognition;

namespace {

struct Board {
    PointTexts numbers, stones;
};

// Moves `first` to `last` in turn on a row of points, the odd ones of `odd` colour, each read right.
Board run_of_moves(int first, int last, const QString &odd = QStringLiteral("White Stone")) {
    const QString even = odd == u"White Stone" ? QStringLiteral("Black Stone") : QStringLiteral("White Stone");
    Board b;
    for (int n = first; n <= last; ++n) {
        const GridPoint p{n - first + 1, 1};
        b.numbers[p] = QString::number(n);
        b.stones[p] = n % 2 ? odd : even;
    }
    return b;
}

GridPoint point_of(const Board &b, int n) {
    for (const auto &[p, text] : b.numbers)
        if (text == QString::number(n)) return p;
    return {};
}

struct SequenceCase {
    const char *name;
    int first, last;
    std::vector<std::pair<int, QString>> misread; // the true number and what was read on its stone
    std::map<int, int> want;                      // true number -> number taken (none: left as read)
};

TEST(NumbersFittingSequence, OneDigitOffTheRunIsTheNumberItLacks) {
    const SequenceCase cases[] = {
        {"first digit lost", 141, 160, {{147, "47"}}, {{147, 147}}},
        {"last digit lost, one number of its colour lacking", 141, 160, {{153, "15"}}, {{153, 153}}},
        {"a piece of the outline read as one more digit", 141, 160, {{157, "4157"}}, {{157, 157}}},
        {"first digit read as another", 331, 352, {{346, "846"}, {340, "640"}}, {{346, 346}, {340, 340}}},
        {"the run's first move", 141, 160, {{141, "41"}}, {{141, 141}}},
        {"several numbers fit", 141, 160, {{153, "15"}, {151, "8"}}, {}},
        {"two readings want one number", 141, 160, {{147, "47"}, {149, "4147"}}, {}},
        {"a misreading inside the run stays", 141, 160, {{151, "157"}}, {}},
        {"a repeat on a stone of the other colour", 141, 160, {{150, "157"}}, {{150, 150}}},
        {"a repeat of a three-digit run, last digit changed", 181, 200, {{187, "182"}}, {{187, 187}}},
        {"too few numbers", 141, 145, {{143, "43"}}, {}},
    };
    for (const SequenceCase &c : cases) {
        Board b = run_of_moves(c.first, c.last);
        std::map<GridPoint, int> want;
        for (const auto &[n, text] : c.misread) b.numbers[point_of(b, n)] = text;
        for (const auto &[n, taken] : c.want) want[{n - c.first + 1, 1}] = taken;
        EXPECT_EQ(numbers_fitting_sequence(b.numbers, b.stones, 3), want) << c.name;
    }
}

// The colours tell each number's parity: a number its stone's colour does not fit is no
// completion, and where the colours do not alternate nothing is taken.
TEST(NumbersFittingSequence, ColoursMustFit) {
    Board b = run_of_moves(141, 160);
    const GridPoint p = point_of(b, 147);
    b.numbers[p] = QStringLiteral("47");
    b.stones[p] = QStringLiteral("Black Stone");
    EXPECT_TRUE(numbers_fitting_sequence(b.numbers, b.stones, 3).empty());

    Board mixed = run_of_moves(141, 160);
    for (auto &[q, stone] : mixed.stones)
        stone = q.x % 4 < 2 ? QStringLiteral("Black Stone") : QStringLiteral("White Stone");
    mixed.numbers[point_of(mixed, 147)] = QStringLiteral("47");
    EXPECT_TRUE(numbers_fitting_sequence(mixed.numbers, mixed.stones, 3).empty());
}

// psgo's black stones cut a number of three digits at both ends (169 read 16, 171 read 17): the
// board's whole readings, even a few, give back the one number that holds the digits read.
TEST(NumbersCompletingCutReadings, TheOneNumberHoldingTheDigitsRead) {
    struct Case {
        const char *name;
        int first, last;
        std::vector<std::pair<int, QString>> cut;             // the true number and what was read on its stone
        std::map<int, int> want;                              // true number -> number taken (none: left as read)
        std::vector<std::pair<int, QString>> whole_misread{}; // readings not cut, misread
        std::vector<int> other_colour{};                      // stones whose colour was misread
        std::map<int, double> places{}; // true number -> where the first digit read stands, in steps
    };
    const Case cases[] = {
        {"last digit lost", 167, 172, {{171, "17"}}, {{171, 171}}},
        {"both outer digits lost", 167, 172, {{168, "6"}}, {{168, 168}}},
        {"first digit lost", 167, 172, {{170, "70"}}, {{170, 170}}},
        {"several cut on one board",
         167,
         172,
         {{169, "16"}, {171, "17"}, {168, "6"}},
         {{169, 169}, {171, 171}, {168, 168}}},
        {"a move just before the run", 169, 174, {{169, "16"}}, {{169, 169}}},
        {"a number between the ends goes first", 107, 112, {{109, "10"}}, {{109, 109}}},
        {"several numbers fit", 167, 174, {{171, "17"}, {173, "7"}}, {}},
        {"every digit read, the last misread against the colour", 167, 172, {{169, "166"}}, {{169, 169}}},
        {"every digit read, as the colour gives", 167, 172, {{169, "167"}}, {}},
        {"every digit read right, on a stone whose colour was misread", 167, 172, {{170, "170"}}, {}, {}, {170}},
        {"a number taken leaves one for another", 167, 174, {{173, "73"}, {171, "17"}}, {{173, 173}, {171, 171}}},
        {"two readings want one number", 167, 172, {{171, "17"}, {169, "17"}}, {}},
        {"no number holds the digits", 167, 172, {{171, "8"}}, {}},
        {"two whole readings are no run", 167, 170, {{167, "16"}, {169, "16"}}, {}},
        {"a run whose colours disagree", 167, 172, {{171, "17"}}, {}, {{170, "171"}}},
        {"a board of a few moves, one read whole, a lone digit on white not cut",
         109,
         112,
         {{109, "10"}, {111, "11"}},
         {{109, 109}, {110, 110}, {111, 111}},
         {{110, "1"}}},
        {"a board of a few moves that two runs fit", 110, 112, {{110, "1"}, {111, "11"}}, {}},
        {"a board of a few moves whose one whole reading the rim cut",
         109,
         112,
         {{109, "10"}, {111, "11"}, {112, "112"}},
         {},
         {{110, "1"}}},
        {"one whole reading cut, the others' digits in known places",
         109,
         112,
         {{109, "10"}, {111, "11"}, {112, "112"}},
         {{109, 109}, {110, 110}, {111, 111}},
         {{110, "1"}},
         {},
         {{109, -1}, {110, 0}, {111, -0.6}}},
        {"digits in known places that a run moved by one does not fit",
         109,
         112,
         {{109, "10"}, {111, "11"}, {112, "113"}},
         {},
         {{110, "1"}},
         {},
         {{109, -1}, {110, 0}, {111, -1}}},
        {"a black stone's reading of every digit whose parity the white stones' readings do not give",
         109,
         112,
         {{109, "106"}, {111, "1"}, {112, "112"}},
         {{109, 109}, {110, 110}, {111, 111}},
         {{110, "1"}},
         {},
         {{109, -0.9}, {110, 0}, {111, 0}, {112, -1}}},
        {"a reading's place rules out the one number holding its digits",
         109,
         112,
         {{109, "10"}, {111, "11"}, {112, "112"}},
         {},
         {{110, "1"}},
         {},
         {{109, 0}, {110, 0}, {111, -1}}},
    };
    for (const Case &c : cases) {
        Board b = run_of_moves(c.first, c.last, QStringLiteral("Black Stone"));
        std::set<GridPoint> cut;
        std::map<GridPoint, int> want;
        for (const auto &[n, text] : c.whole_misread) b.numbers[point_of(b, n)] = text;
        for (const int n : c.other_colour) {
            QString &stone = b.stones[point_of(b, n)];
            stone = stone == u"Black Stone" ? QStringLiteral("White Stone") : QStringLiteral("Black Stone");
        }
        for (const auto &[n, text] : c.cut) {
            const GridPoint p{n - c.first + 1, 1};
            b.numbers[p] = text;
            cut.insert(p);
        }
        for (const auto &[n, taken] : c.want) want[{n - c.first + 1, 1}] = taken;
        std::map<GridPoint, double> places;
        for (const auto &[n, place] : c.places) places[{n - c.first + 1, 1}] = place;
        EXPECT_EQ(numbers_completing_cut_readings(b.numbers, b.stones, cut, 3, places), want) << c.name;
        // A reading of as many digits as a number has, or one not cut, is no cut reading.
        EXPECT_TRUE(numbers_completing_cut_readings(b.numbers, b.stones, {}, 3).empty()) << c.name;
    }
}

} // namespace
