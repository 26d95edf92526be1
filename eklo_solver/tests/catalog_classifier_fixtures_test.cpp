// Positions labelled by reading them as a Go player would, without the classifier's rules in mind.
// The classifier's agreement with these labels is reported; the cases where it disagrees are listed
// with what it answers, so that any change of its answers shows up here.
#include "eklo_solver/engine/catalog_classifier.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>

using namespace eklo::solver;

namespace {

constexpr int BOARD = 19;

// A diagram ('X' black, 'O' white) written from the top-left corner, moved by (col0, row0) and
// then mirrored as asked; with swap_colours the stones change colour.
struct Placement {
    int col0 = 0, row0 = 0;
    bool flip_x = false, flip_y = false, swap_colours = false;
};

std::string sgf_of(std::initializer_list<const char *> rows, Placement at = {}) {
    std::string black, white;
    int y = 0;
    for (const char *row : rows) {
        for (int x = 0; row[x]; ++x) {
            if (row[x] != 'X' && row[x] != 'O') continue;
            int col = at.col0 + x, line = at.row0 + y;
            if (at.flip_x) col = BOARD - 1 - col;
            if (at.flip_y) line = BOARD - 1 - line;
            const bool is_black = (row[x] == 'X') != at.swap_colours;
            (is_black ? black : white) += std::string{'[', char('a' + col), char('a' + line), ']'};
        }
        ++y;
    }
    std::string sgf = "(;SZ[19]";
    if (!black.empty()) sgf += "AB" + black;
    if (!white.empty()) sgf += "AW" + white;
    return sgf + ")";
}

// Straight three in the corner: Black kills at the middle point.
const std::initializer_list<const char *> STRAIGHT_THREE_TOP_RIGHT = {
    ".XO...",
    ".XOOOO",
    ".XXXXX",
};
// Straight three on the side.
const std::initializer_list<const char *> STRAIGHT_THREE_SIDE = {
    "XXX.", "OOX.", ".OX.", ".OX.", ".OX.", "OOX.", "XXX.",
};
// Bent three in the bottom-right corner, written where it stands.
const std::initializer_list<const char *> BENT_THREE_BOTTOM_RIGHT = {
    "XXXX",
    "XOOO",
    "XO..",
    "XOO.",
};
// Straight three on the top side, written from column g.
const std::initializer_list<const char *> STRAIGHT_THREE_TOP_SIDE = {
    "XO...OX",
    "XOOOOOX",
    "XXXXXXX",
};
// Twelve white stones on the lower side, written from column h, row p, with straight three.
const std::initializer_list<const char *> STRAIGHT_THREE_LOWER_SIDE = {
    "XXXXXXX",
    "XOOOOOX",
    "XOOOOOX",
    "XO...OX",
};
// Square four in the corner: dead whoever plays.
const std::initializer_list<const char *> SQUARE_FOUR = {
    "..OX",
    "..OX",
    "OOOX",
    "XXXX",
};
// Black in the bottom-left corner with straight three: Black lives in the middle.
const std::initializer_list<const char *> BLACK_STRAIGHT_THREE_BOTTOM_LEFT = {
    "OOOOO.",
    "XXXXO.",
    "...XO.",
};
// Black on the right side with straight three, written from column p.
const std::initializer_list<const char *> BLACK_STRAIGHT_THREE_RIGHT_SIDE = {
    ".OOO", ".OXX", ".OX.", ".OX.", ".OX.", ".OXX", ".OOO",
};
// Black bent three in the top-right corner, written from column o: Black lives at the bend.
const std::initializer_list<const char *> BLACK_BENT_THREE_TOP_RIGHT = {
    ".OX..",
    ".OXX.",
    ".OOXX",
    "..OOO",
};
// A ten-stone black group on the lower side, written from column h, row p: Black plays the
// point above its inner stone and has two eyes.
const std::initializer_list<const char *> BLACK_TWO_POCKETS_LOWER_SIDE = {
    "OOOOOOO",
    "OXXXXXO",
    "OX...XO",
    "OX.X.XO",
};
// A race in the corner: three liberties each, one of them shared.
const std::initializer_list<const char *> RACE_THREE_EACH = {
    "...OX.", "XXXOX.", "OOOOX.", "XX..X.", "XXXXX.",
};
// The same race with the diagram's rows read as columns.
const std::initializer_list<const char *> RACE_THREE_EACH_TRANSPOSED = {
    ".XOXX.", ".XOXX.", ".XO.X.", "OOO.X.", "XXXXX.", "......",
};

struct Labelled {
    const char *name;
    std::string sgf;
    const char *question;
    const char *region;
    const char *code, *goal; // the label
};

const std::vector<Labelled> &labelled() {
    static const std::vector<Labelled> cases = {
        {"white straight three, top-right corner", sgf_of(STRAIGHT_THREE_TOP_RIGHT, {13, 0}), "", "corner",
         "life_and_death", "kill"},
        {"white straight three, left side", sgf_of(STRAIGHT_THREE_SIDE, {0, 5}), "Black to play.", "side",
         "life_and_death", "kill"},
        {"white straight three, right side", sgf_of(STRAIGHT_THREE_SIDE, {0, 9, true}), "Kill the white group.", "side",
         "life_and_death", "kill"},
        {"white bent three, bottom-right corner", sgf_of(BENT_THREE_BOTTOM_RIGHT, {15, 15}), "黑先杀", "corner",
         "life_and_death", "kill"},
        {"white straight three, top side", sgf_of(STRAIGHT_THREE_TOP_SIDE, {6, 0}), "黒先白死", "side",
         "life_and_death", "kill"},
        {"white square four, bottom-left corner", sgf_of(SQUARE_FOUR, {0, 0, false, true}), "", "corner",
         "life_and_death", "kill"},
        {"twelve white stones, straight three on the lower side", sgf_of(STRAIGHT_THREE_LOWER_SIDE, {7, 15}), "",
         "side", "life_and_death", "kill"},
        {"white to play and live", sgf_of(STRAIGHT_THREE_TOP_RIGHT, {13, 0, true, true}), "White to play and live.",
         "corner", "life_and_death", "live"},
        {"black straight three, bottom-left corner", sgf_of(BLACK_STRAIGHT_THREE_BOTTOM_LEFT, {0, 16}), "", "corner",
         "life_and_death", "live"},
        {"black straight three, top-left corner", sgf_of(BLACK_STRAIGHT_THREE_BOTTOM_LEFT, {0, 16, false, true}),
         "黑先活", "corner", "life_and_death", "live"},
        {"black straight three, right side", sgf_of(BLACK_STRAIGHT_THREE_RIGHT_SIDE, {15, 6}),
         "Black to play and live.", "side", "life_and_death", "live"},
        {"black straight three, left side", sgf_of(BLACK_STRAIGHT_THREE_RIGHT_SIDE, {15, 6, true}),
         "Чёрные начинают и живут.", "side", "life_and_death", "live"},
        {"black bent three, top-right corner", sgf_of(BLACK_BENT_THREE_TOP_RIGHT, {14, 0}), "Black to play.", "corner",
         "life_and_death", "live"},
        {"black bent three, bottom-right corner", sgf_of(BENT_THREE_BOTTOM_RIGHT, {15, 15, false, false, true}), "",
         "corner", "life_and_death", "live"},
        {"black ten stones on the lower side", sgf_of(BLACK_TWO_POCKETS_LOWER_SIDE, {7, 15}), "", "side",
         "life_and_death", "live"},
        {"race, bottom-right corner", sgf_of(RACE_THREE_EACH, {0, 0, true, true}), "", "corner", "Semeai",
         "win_capturing_race"},
        {"race, top-right corner, asked", sgf_of(RACE_THREE_EACH, {0, 0, true}), "Win the capturing race.", "corner",
         "Semeai", "win_capturing_race"},
        {"race, bottom-left corner, capture asked", sgf_of(RACE_THREE_EACH, {0, 0, false, true}),
         "Black to play and capture the white stones.", "corner", "Semeai", "win_capturing_race"},
        {"race along the top edge", sgf_of(RACE_THREE_EACH_TRANSPOSED), "", "corner", "Semeai", "win_capturing_race"},
        {"race with the colours exchanged", sgf_of(RACE_THREE_EACH, {0, 0, true, false, true}), "Black to play.",
         "corner", "Semeai", "win_capturing_race"},
    };
    return cases;
}

// The classifier's answers where they differ from the label, by case name.
struct Disagreement {
    const char *name;
    const char *code, *goal; // what the classifier answers; goal nullptr: none
};

const Disagreement KNOWN_DISAGREEMENTS[] = {
    // The question rules come first, and "capture" reads as a kill.
    {"race, bottom-left corner, capture asked", "life_and_death", "kill"},
};

const Disagreement *known_disagreement(const std::string &name) {
    for (const Disagreement &d : KNOWN_DISAGREEMENTS) {
        if (name == d.name) return &d;
    }
    return nullptr;
}

std::optional<QString> goal_of(const char *goal) { return goal ? std::optional<QString>(goal) : std::nullopt; }

TEST(CatalogClassifierAgreement, HandLabelledPositionsAgreeExceptTheKnownDisagreements) {
    const TsumegoSolver solver(SolverConfig{false});
    int agreeing = 0;
    for (const Labelled &c : labelled()) {
        CatalogOptions o;
        o.question = QString::fromUtf8(c.question);
        o.region_kind = c.region;
        const CatalogDetection d = detect_catalog_type(QString::fromStdString(c.sgf), o, solver);
        const bool agrees = d.code == c.code && d.goal == goal_of(c.goal);
        agreeing += agrees;
        if (const Disagreement *known = known_disagreement(c.name)) {
            EXPECT_FALSE(agrees) << c.name << ": now agrees with its label; drop it from the known disagreements";
            EXPECT_EQ(d.code, known->code) << c.name;
            EXPECT_EQ(d.goal, goal_of(known->goal)) << c.name;
        } else {
            EXPECT_TRUE(agrees) << c.name << " (" << c.sgf << "): labelled " << c.code << "/" << c.goal
                                << ", classified " << d.code.toStdString() << "/"
                                << d.goal.value_or(QStringLiteral("-")).toStdString() << " (" << d.reason.toStdString()
                                << ")";
        }
    }
    const std::string figure = std::to_string(agreeing) + " of " + std::to_string(labelled().size());
    RecordProperty("agreement", figure);
    std::printf("catalogue classifier agreement with hand labels: %s\n", figure.c_str());
}

} // namespace
