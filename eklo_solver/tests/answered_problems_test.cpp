// Problems as problem editors write them (the set-up below an empty root or in the root, the side
// to play from PL or from the answers, the goal in a comment or nowhere), each with its answer tree:
// the classifier's type and goal, and the group it names, against what the problem is about.
#include "eklo_solver/engine/catalog_classifier.h"
#include "eklo_solver/engine/problem_reading.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace eklo::solver;

namespace {

struct Answered {
    const char *file; // in tests/data/answered_problems, without ".sgf"
    const char *code, *goal;
    const char *target; // a stone of the group the problem is about (races: of the chain to capture)
};

// Corner and side life and death (kill and live, either colour to play) and capturing races.
const Answered ANSWERED[] = {
    {"k1_corner_kill", "life_and_death", "kill", "da"},
    {"k1_live_white", "life_and_death", "live", "pa"},
    {"k1_black_lives", "life_and_death", "live", "ds"},
    {"k1_white_kills", "life_and_death", "kill", "ps"},
    {"k2_bent_kill", "life_and_death", "kill", "qr"},
    {"k2_bent_live", "life_and_death", "live", "cb"},
    {"k2_bent_white_lives", "life_and_death", "live", "cr"},
    {"k2_bent_white_kills", "life_and_death", "kill", "qb"},
    {"k3_side_kill", "life_and_death", "kill", "bj"},
    {"k3_side_live", "life_and_death", "live", "ri"},
    {"k3_top_white_lives", "life_and_death", "live", "kb"},
    {"k4_pyramid_kill", "life_and_death", "kill", "pa"},
    {"k4_pyramid_live", "life_and_death", "live", "ds"},
    {"k4_pyramid_white_kills", "life_and_death", "kill", "ps"},
    {"k4_pyramid_white_lives", "life_and_death", "live", "da"},
    // Answers inside the eye space but on no liberty, gaps in the wall, stones elsewhere on the board.
    {"k5_bulky_kill", "life_and_death", "kill", "ds"},
    {"k6_loose_wall_kill", "life_and_death", "kill", "da"},
    {"k7_loose_wall_white_lives", "life_and_death", "live", "ps"},
    {"r1_race", "Semeai", "win_capturing_race", "db"},
    {"r2_race_white", "Semeai", "win_capturing_race", "pb"},
    {"r3_race_transposed", "Semeai", "win_capturing_race", "bp"},
    {"r4_race_outside_liberty", "Semeai", "win_capturing_race", "pr"},
    {"r5_race_capture", "Semeai", "win_capturing_race", "dr"},
};

QString file_text(const char *name) {
    QFile f(QStringLiteral(EKLO_SOLVER_TEST_DATA "/answered_problems/%1.sgf").arg(QString::fromUtf8(name)));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

// The question as the problem database takes it: the comment where the problem starts, else the root's.
QString question_of(const QString &sgf) {
    const auto parsed = eklo::shared::SGFParser().parse(sgf);
    for (const eklo::shared::SgfNodeView *node = parsed.root.get(); node;
         node = node->child_count() == 1 ? &node->child_view(0) : nullptr) {
        if (const QStringList *c = node->node_properties().find(u"C"); c && !c->isEmpty()) return c->front();
        if (node->node_properties().contains(u"AB") || node->node_properties().contains(u"AW")) break;
    }
    return {};
}

// The chain named by `target` holds the stone `expected` (an SGF point).
bool same_chain(const QString &sgf, const QPoint &target, const char *expected) {
    const auto chain = read_problem(sgf).board.chain({target.x() + 1, target.y() + 1});
    const eklo::go::Point want{expected[0] - 'a' + 1, expected[1] - 'a' + 1};
    return std::find(chain.begin(), chain.end(), want) != chain.end();
}

TEST(AnsweredProblems, TypeGoalAndTargetFollowTheAnswersAndTheSideToPlay) {
    const TsumegoSolver solver;
    int right = 0, targets = 0, life_and_death = 0;
    for (const Answered &c : ANSWERED) {
        SCOPED_TRACE(c.file);
        const QString sgf = file_text(c.file);
        ASSERT_FALSE(sgf.isEmpty());
        CatalogOptions o;
        o.question = question_of(sgf);
        o.region_kind = QString::fromUtf8(c.file).contains(u"side") ? QStringLiteral("side") : QStringLiteral("corner");
        const CatalogDetection d = detect_catalog_type(sgf, o, solver);
        const bool typed = d.code == c.code && d.goal == std::optional<QString>(c.goal);
        EXPECT_TRUE(typed) << d.code.toStdString() << "/" << d.goal.value_or("-").toStdString() << " ("
                           << d.reason.toStdString() << ")";
        right += typed;
        if (QString::fromUtf8(c.code) != u"life_and_death") continue;
        ++life_and_death;
        const bool named = d.target && same_chain(sgf, *d.target, c.target);
        EXPECT_TRUE(named) << "target " << (d.target ? d.target->x() : -1) << "," << (d.target ? d.target->y() : -1);
        targets += named;
    }
    std::printf("answered problems: type and goal right %d of %zu, target %d of %d\n", right, std::size(ANSWERED),
                targets, life_and_death);
}

} // namespace
