// The automatic move points on problems as problem editors write them: the region the engine may
// play in holds the answer's first move.
#include "eklo_problems/input_problems/engine/move_region.h"

#include "eklo_shared/sgf/problem_start.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_points.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>

namespace eklo::problems::input {
namespace {

// The position a problem starts from and the first move of its first variation. first_move stays
// empty when the file cannot be opened, when nothing follows the start, or when neither colour
// gives a readable point.
struct Answer {
    BoardStones start;
    std::optional<go::Point> first_move;
};

Answer read_answer(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const shared::SgfParseResult parsed = shared::SGFParser().parse(QString::fromUtf8(f.readAll()));
    const go::BoardSize size(parsed.size, parsed.size);
    const shared::ProblemStart start = shared::find_problem_start(*parsed.root, size);
    Answer out{BoardStones(parsed.size, parsed.size), std::nullopt};
    for (int y = 1; y <= parsed.size; ++y)
        for (int x = 1; x <= parsed.size; ++x) out.start.set(x, y, start.position.color_at({x, y}));
    if (start.node->child_count() == 0) return out;
    // Only the first variation counts. White is looked at last, so its point would win if a node
    // held both colours.
    for (const char16_t *colour : {u"B", u"W"}) {
        if (const QStringList *v = start.node->child_view(0).node_properties().find(colour); v && !v->isEmpty()) {
            // sgf::point counts from 0 and go::Point from 1: the letters "cd" are (2, 3) there and
            // (3, 4) here.
            if (const auto p = shared::sgf::point(v->front(), parsed.size, parsed.size))
                out.first_move = go::Point{p->x() + 1, p->y() + 1};
        }
    }
    return out;
}

TEST(AutoPointsOnAnsweredProblems, TheRegionHoldsTheFirstMoveOfTheAnswer) {
    const QDir dir(QStringLiteral(EKLO_ANSWERED_PROBLEMS));
    const QStringList files = dir.entryList({QStringLiteral("*.sgf")}, QDir::Files, QDir::Name);
    // Without this floor an empty or wrong folder would pass, since the loop would check nothing.
    ASSERT_GE(files.size(), 20);
    int held = 0;
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        const Answer a = read_answer(dir.filePath(file));
        // Ends the whole test at the first file without an answer, because first_move is
        // dereferenced below.
        ASSERT_TRUE(a.first_move);
        const AutoPoints points = compute_move_region_auto_points(a.start, {});
        const bool holds = points.points.count(*a.first_move) > 0;
        // EXPECT and not ASSERT, so that one miss does not stop the count for the remaining
        // problems.
        EXPECT_TRUE(holds) << "answer " << a.first_move->x << "," << a.first_move->y << " outside "
                           << points.points.size() << " points";
        held += holds;
    }
    std::printf("automatic move points hold the answer in %d of %lld problems\n", held,
                static_cast<long long>(files.size()));
}

} // namespace
} // namespace eklo::problems::input
