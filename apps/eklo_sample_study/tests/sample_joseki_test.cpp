/*
 * Generates the joseki tree and lessons from the real sample sources and checks them through the
 * study's database classes, then feeds in broken sources to check what a failure leaves on disk.
 * Tests call the fixture's write() themselves and then open the finished files. A tenuki appears
 * in two forms here: (0, 0) in tree lookups and (-1, -1) in the moves of a lesson variation, with
 * tree_points converting between them.
 */
#include "apps/eklo_sample_study/sample_joseki.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_study/db/joseki_database_v2.h"
#include "eklo_study/db/lessons_database.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace eklo;
using namespace eklo::study;

namespace {

// Each test gets its own temporary directory. The "out" folder is not created here, so write()
// also shows that the generator makes missing folders.
struct SampleJosekiTest : public ::testing::Test {
    QTemporaryDir dir;
    QString tree_file() const { return dir.filePath("out/eklo_joseki_v2.db"); }
    QString lessons_file() const { return dir.filePath("out/joseki_lessons.db"); }
    sample::SampleJosekiStats write() {
        return sample::write_sample_joseki(EKLO_SAMPLE_STUDY_SOURCES, tree_file(), lessons_file());
    }
};

// Turns a line of moves into the points search_position takes, dropping the colours; an x below 1
// becomes the tenuki (0, 0).
QList<std::pair<int, int>> tree_points(const QList<JosekiEntry> &moves) {
    QList<std::pair<int, int>> points;
    for (const auto &[colour, x, y] : moves) points.append(x < 1 ? std::pair{0, 0} : std::pair{x, y});
    return points;
}

} // namespace

// Parses the source SGF again and walks it beside the stored tree, comparing position, colour and
// comment at each node.
TEST_F(SampleJosekiTest, EveryLineOfTheFileIsALineOfTheTreeWithItsComment) {
    const auto stats = write();
    JosekiDatabaseV2 walker(tree_file());
    EXPECT_EQ(walker.get_next_moves(std::nullopt),
              (QList<JosekiEntry>{{"B", 4, 4}, {"B", 3, 4}, {"B", 5, 3}, {"B", 3, 3}}));
    JosekiSGFParser parser;
    parser.parse(QString::fromUtf8(core::read_file_bytes(QDir(EKLO_SAMPLE_STUDY_SOURCES).filePath("joseki.sgf"))));
    int nodes = 0;
    // Holds the moves from the root to the current node: each child is appended before the visit
    // and removed after it, so siblings start from the same prefix.
    QList<JosekiEntry> line;
    std::function<void(const JosekiNode &)> visit = [&](const JosekiNode &node) {
        for (const auto &child : node.children) {
            ++nodes;
            line.append(*child->move);
            const auto position = walker.search_position(tree_points(line));
            // A fatal assertion leaves just the current call of the lambda, which must return void
            // for it to compile.
            ASSERT_TRUE(position) << nodes;
            EXPECT_EQ(walker.tree->get_move_color(*position), std::get<0>(*child->move)) << nodes;
            EXPECT_EQ(walker.get_move_comment(*position), child->comment) << nodes;
            visit(*child);
            line.removeLast();
        }
    };
    visit(*parser.root);
    // Equal counts show that the tree has no moves beyond those of the file and that none were
    // merged.
    EXPECT_EQ(walker.tree->get_total_moves(), nodes);
    EXPECT_EQ(stats.tree.moves_added, nodes);
}

TEST_F(SampleJosekiTest, TheEnclosureIsReachedByTwoPathsAndNoOtherPositionRepeats) {
    write();
    // Black takes 3-4 and 5-3 in either order with a white tenuki between, so both lines end with
    // the same stones on the board.
    const QList<std::pair<int, int>> from_the_3_4_point{{3, 4}, {0, 0}, {5, 3}};
    const QList<std::pair<int, int>> from_the_3_5_point{{5, 3}, {0, 0}, {3, 4}};
    JosekiDatabaseV2 walker(tree_file());
    EkloJosekiTree &tree = *walker.tree;
    const auto first = walker.search_position(from_the_3_4_point);
    const auto second = walker.search_position(from_the_3_5_point);
    ASSERT_TRUE(first && second);
    const auto a = *tree.get_move(*first);
    const auto b = *tree.get_move(*second);
    // The shared position is stored as two moves with separate ids, linked by an equal hash;
    // get_all_parents on one of them must return the parents of both.
    EXPECT_NE(a.move_id, b.move_id);
    EXPECT_EQ(a.position_hash, b.position_hash);
    EXPECT_EQ(tree.get_all_parents(a.move_id), (QList<qint64>{*a.parent_id, *b.parent_id}));
    // A mirrored sibling would share a hash as well; the file has none.
    QHash<QString, int> per_hash;
    for (const auto &row : tree.conn->execute("SELECT position_hash FROM joseki_moves").fetchall())
        ++per_hash[row[0].toString()];
    QStringList repeated;
    for (auto it = per_hash.cbegin(); it != per_hash.cend(); ++it)
        if (it.value() > 1) repeated.append(it.key());
    // Of all hashes in the table, the enclosure's is the only one used more than once.
    EXPECT_EQ(repeated, QStringList{a.position_hash});
}

TEST_F(SampleJosekiTest, TenukiAnswersTheApproachAndTheTreeGoesOnAfterIt) {
    write();
    JosekiDatabaseV2 walker(tree_file());
    struct Case {
        QList<std::pair<int, int>> line;
        QList<JosekiEntry> next;
    };
    // Each case gives a line and the continuations expected after it, in order. A tenuki uses up a
    // turn: after Black 4-4, White 3-6 and Black's tenuki, the next move is White's at 6-3.
    const Case cases[] = {
        {{{4, 4}, {3, 6}}, {{"B", 6, 3}, {"B", 0, 0}}},
        {{{4, 4}, {3, 6}, {0, 0}}, {{"W", 6, 3}}},
        {{{3, 4}}, {{"W", 5, 3}, {"W", 0, 0}}},
        {{{5, 3}, {0, 0}}, {{"B", 3, 4}}},
    };
    for (const auto &c : cases) {
        const auto position = walker.search_position(c.line);
        ASSERT_TRUE(position);
        EXPECT_EQ(walker.get_next_moves(position), c.next);
    }
    EXPECT_TRUE(walker.tree->is_tenuki(*walker.search_position({{4, 4}, {3, 6}, {0, 0}})));
}

TEST_F(SampleJosekiTest, TwoLessonsFollowLinesOfTheTree) {
    const auto stats = write();
    EXPECT_EQ(stats.lessons, 2);
    LessonsDatabase lessons(lessons_file());
    JosekiDatabaseV2 walker(tree_file());
    const auto all = lessons.get_all_lessons();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].title, "Star point: the low approach");
    EXPECT_EQ(all[1].category, "3-4 Point");
    bool tenuki_seen = false;
    for (const auto &listed : all) {
        const auto lesson = *lessons.get_lesson(listed.id);
        EXPECT_EQ(lesson.creator, "Eklo sample");
        EXPECT_FALSE(lesson.description.isEmpty());
        ASSERT_EQ(lesson.variations.size(), 2);
        for (const auto &variation : lesson.variations) {
            EXPECT_FALSE(variation.comment.isEmpty());
            const auto end = walker.search_position(tree_points(variation.moves));
            ASSERT_TRUE(end) << lesson.title.toStdString();
            // The evaluation saved with the lesson must equal the one the tree gives for the
            // position where the variation ends.
            EXPECT_EQ(variation.position_eval, walker.get_position_eval(*end));
            // Lesson moves are stored unconverted, so the tenuki is looked for as (-1, -1) and not
            // as (0, 0).
            for (const auto &[colour, x, y] : variation.moves) tenuki_seen |= x == -1 && y == -1;
        }
    }
    EXPECT_TRUE(tenuki_seen) << "a lesson plays the tenuki";
}

TEST_F(SampleJosekiTest, AFailureLeavesNeitherFileNorATemporaryOne) {
    // Sources with one broken part each; the tree of a good SGF is built before the lessons fail.
    struct Case {
        const char *name;
        QByteArray sgf;
        QByteArray lessons;
    };
    const QByteArray good_sgf = "(;GM[1](;B[dd];W[cf];B[fc]))";
    const QByteArray good_lessons =
        R"json({"lessons": [{"title": "T", "difficulty": "25-21 kyu", "category": "4-4 Point", "creator": "c",
            "variations": ["(;FF[4]GM[1]SZ[19]SF[joseki];B[dd];W[cf])"]}]})json";
    // In the first two cases the lessons are good, so only the SGF can cause the failure. The
    // damaged lessons fail while being read, and the last two cases fail after the tree has been
    // built. The lesson without a creator has no variations, so the error cannot come from the
    // tree lookup.
    const Case cases[] = {
        {"a node without a move", "(;GM[1](;B[dd];W[cf];B[fc])(;B[cc];W[tt]))", good_lessons},
        {"two black moves", "(;GM[1](;B[dd];B[cf]))", good_lessons},
        {"damaged lessons", good_sgf, R"json({"lessons": [)json"},
        {"a variation off the tree", good_sgf,
         R"json({"lessons": [{"title": "T", "difficulty": "25-21 kyu", "category": "4-4 Point", "creator": "c",
             "variations": ["(;FF[4]GM[1]SZ[19];B[dd];W[cc])"]}]})json"},
        {"a lesson without creator", good_sgf,
         R"json({"lessons": [{"title": "T", "difficulty": "25-21 kyu", "category": "4-4 Point", "variations": []}]})json"},
    };
    for (const auto &c : cases) {
        // The case name with its spaces replaced gives each case its own source and output folder,
        // so leftovers of one cannot hide in another.
        const QString sources = dir.filePath(QString("sources_%1").arg(QString(c.name).replace(' ', '_')));
        core::write_file_atomic(QDir(sources).filePath("joseki.sgf"), c.sgf);
        core::write_file_atomic(QDir(sources).filePath("joseki_lessons.json"), c.lessons);
        const QString out = dir.filePath(QString("out_%1").arg(QString(c.name).replace(' ', '_')));
        EXPECT_THROW(sample::write_sample_joseki(sources, QDir(out).filePath("eklo_joseki_v2.db"),
                                                 QDir(out).filePath("joseki_lessons.db")),
                     core::Error)
            << c.name;
        // A folder that was never made also lists as empty, as when the lessons fail before any
        // output folder is created.
        EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty())
            << c.name << ": " << QDir(out).entryList().join(" ").toStdString();
    }
    // An earlier sample stays as it was.
    write();
    const QByteArray before = core::read_file_bytes(tree_file());
    const QString broken = dir.filePath("sources_broken");
    // White moves first here, which the generator must refuse with a ValueError while a good
    // earlier tree sits at the target.
    core::write_file_atomic(QDir(broken).filePath("joseki.sgf"), "(;GM[1];W[dd])");
    core::write_file_atomic(QDir(broken).filePath("joseki_lessons.json"), good_lessons);
    EXPECT_THROW(sample::write_sample_joseki(broken, tree_file(), lessons_file()), core::ValueError);
    EXPECT_EQ(core::read_file_bytes(tree_file()), before);
    // The exact listing also rules out ".tmp" files and SQLite side files beside the two
    // databases.
    EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files),
              (QStringList{"eklo_joseki_v2.db", "joseki_lessons.db"}));
}
