/*
 * Checks LessonsDatabase, which stores lessons with their variations, on files in a temporary
 * directory. A variation is written as SGF text and read back into moves and comments, so the
 * tests compare both the returned data and the raw column. Creating and updating touch several
 * tables and must succeed or fail as a whole. The last test opens a file with an earlier table
 * layout and expects it to be converted during that opening.
 */
#include "eklo_study/db/lessons_database.h"

#include "eklo_core/errors.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::study;

namespace {

// Fills the fields that a lesson is created with. creator is optional in the type but not for
// create_lesson, which throws without it.
LessonData lesson(const QString &title, QList<LessonVariation> variations = {}) {
    LessonData data;
    data.title = title;
    data.difficulty = QString("1-3 dan");
    data.category = QString("3-4 Point");
    data.creator = QString("teacher");
    data.variations = std::move(variations);
    return data;
}

class LessonsDatabaseTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The two folders do not exist beforehand, so opening the database has to create them.
    QString path() const { return dir.filePath("deep/folder/joseki_lessons.db"); }
    int count(LessonsDatabase &db, const QString &table) {
        return db.conn->execute("SELECT COUNT(*) FROM " + table).fetchall().front()[0].toInt();
    }
};

} // namespace

TEST_F(LessonsDatabaseTest, NewFileGetsItsTablesAndReopeningChangesNothing) {
    {
        // The inner scope closes the first database before the second opens the same file.
        LessonsDatabase db(path());
        db.create_lesson(lesson("One"));
    }
    LessonsDatabase again(path());
    // Names beginning with "sqlite" are left out because SQLite keeps tables of its own, such as
    // the one for AUTOINCREMENT.
    const auto tables =
        again.conn
            ->execute("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name")
            .fetchall();
    QStringList names;
    for (const auto &row : tables) names.append(row[0].toString());
    EXPECT_EQ(names, (QStringList{"lesson_statistics", "lesson_variations", "lessons", "variation_comments"}));
    EXPECT_EQ(again.get_all_lessons().size(), 1);
}

TEST_F(LessonsDatabaseTest, LessonsRoundTripWithTheirVariations) {
    LessonsDatabase db(path());
    LessonVariation main;
    // (-1, -1) is a pass. The texts hold a closing bracket, a semicolon and parentheses,
    // characters that would break the record if they were written or read as SGF structure.
    main.moves = {{"B", 4, 4}, {"W", 3, 6}, {"B", -1, -1}};
    main.comment = "Main ] line; (really)";
    // The key is the zero-based index of the move, so 1 belongs to W (3, 6).
    main.move_comments = {{1, "Approach ] here;"}};
    main.side_flag = "better_black";
    main.position_eval = "good_black";
    LessonVariation second;
    second.moves = {{"B", 4, 4}};
    second.move_comments = {{0, "only a move comment"}};
    const qint64 id = db.create_lesson(lesson("Star point", {main, second}));

    const auto read = *db.get_lesson(id);
    EXPECT_EQ(read.title, "Star point");
    EXPECT_EQ(read.order_index, 1);
    EXPECT_EQ(read.is_active, 1);
    EXPECT_EQ(read.created_date, read.modified_date);
    ASSERT_EQ(read.variations.size(), 2);
    EXPECT_EQ(read.variations[0].moves, main.moves);
    EXPECT_EQ(read.variations[0].comment, main.comment);
    EXPECT_EQ(read.variations[0].move_comments, main.move_comments);
    EXPECT_EQ(read.variations[0].side_flag, "better_black");
    EXPECT_EQ(read.variations[0].position_eval, "good_black");
    EXPECT_EQ(read.variations[1].comment, "");
    EXPECT_EQ(read.variations[1].move_comments, second.move_comments);
    const auto stored = db.conn->execute("SELECT variation_sgf FROM lesson_variations ORDER BY order_index").fetchall();
    // Only the closing bracket needs a backslash inside a value, and the pass is written as B[__].
    // position_eval does not occur in this text, so its value has to be kept outside the SGF.
    EXPECT_EQ(stored[0][0].toString(), "(;FF[4]GM[1]SZ[19]C[Main \\] line; (really)]SF[better_black];B[dd];W[cf]"
                                       "C[Approach \\] here;];B[__])");
    EXPECT_FALSE(db.get_lesson(id + 100));
}

TEST_F(LessonsDatabaseTest, UpdateReplacesVariationsAndKeepsTheCreator) {
    LessonsDatabase db(path());
    LessonVariation v;
    v.moves = {{"B", 4, 4}};
    const qint64 id = db.create_lesson(lesson("Before", {v, v}));
    LessonData changed = lesson("After", {v});
    // update_lesson ignores this name; the creator set at creation stays.
    changed.creator = QString("someone else");
    changed.tags = "a,b";
    EXPECT_TRUE(db.update_lesson(id, changed));
    const auto read = *db.get_lesson(id);
    EXPECT_EQ(read.title, "After");
    EXPECT_EQ(read.creator, "teacher");
    EXPECT_EQ(read.tags, "a,b");
    EXPECT_EQ(read.variations.size(), 1);
    // Counting the rows shows that the two old variations were deleted and not merely detached
    // from the lesson.
    EXPECT_EQ(count(db, "lesson_variations"), 1);
}

TEST_F(LessonsDatabaseTest, AFailureLeavesNothingOfTheCall) {
    LessonsDatabase db(path());
    LessonVariation v;
    v.moves = {{"B", 4, 4}};
    const qint64 id = db.create_lesson(lesson("Kept", {v}));
    LessonData missing = lesson("No creator", {v});
    missing.creator.reset();
    // The exception must leave no lesson row behind, hence the count of 1 for the lesson made
    // before.
    EXPECT_THROW(db.create_lesson(missing), eklo::core::KeyError);
    EXPECT_EQ(count(db, "lessons"), 1);

    // A variation the file refuses halfway through an update: the old variations stay.
    db.conn->run("CREATE TRIGGER refuse_second BEFORE INSERT ON lesson_variations WHEN NEW.order_index = 1 "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The failing calls below roll back their work. Committing first keeps the trigger itself from
    // being undone with them.
    db.conn->commit();
    // order_index starts at 0, so the trigger lets the first variation in and refuses the second.
    // By then the lesson has been partly rewritten, and its title and old variation must both come
    // back.
    EXPECT_THROW(db.update_lesson(id, lesson("Changed", {v, v})), eklo::core::Error);
    const auto read = *db.get_lesson(id);
    EXPECT_EQ(read.title, "Kept");
    EXPECT_EQ(read.variations.size(), 1);
    EXPECT_THROW(db.create_lesson(lesson("Half", {v, v})), eklo::core::Error);
    EXPECT_EQ(count(db, "lessons"), 1);
    // The one row left belongs to "Kept"; the first variation of "Half" has gone with its lesson.
    EXPECT_EQ(count(db, "lesson_variations"), 1);
}

TEST_F(LessonsDatabaseTest, ListingFilteringSearchAndDeletion) {
    LessonsDatabase db(path());
    const qint64 first = db.create_lesson(lesson("Approach 3-4"));
    // The variation has no moves, yet it is stored and counted.
    LessonData other = lesson("Invasion", {LessonVariation{}});
    other.difficulty = QString("25-21 kyu");
    other.description = "under the 4-4";
    const qint64 second = db.create_lesson(other);
    const qint64 hidden = db.create_lesson(lesson("Hidden approach"));
    // The flag is set by direct SQL on the database's own connection, so the queries that follow
    // see it without a commit.
    db.conn->run("UPDATE lessons SET is_active = 0 WHERE id = ?", {hidden});

    const auto all = db.get_all_lessons();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].id, first);
    EXPECT_EQ(all[1].order_index, 2);
    EXPECT_EQ(all[1].variation_count, 1);
    EXPECT_EQ(db.get_all_lessons("25-21 kyu").size(), 1);
    // The arguments are difficulty, category and creator, in that order.
    EXPECT_EQ(db.get_all_lessons("", "3-4 Point", "nobody").size(), 0);
    // The match ignores case and finds "Approach 3-4"; "Hidden approach" would make it two if
    // inactive lessons were searched.
    EXPECT_EQ(db.search_lessons("APPROACH").size(), 1); // the hidden one is not found
    // "4-4" stands only in the description, so the search must look beyond the title.
    EXPECT_EQ(db.search_lessons("4-4").front().id, second);
    // Inactive lessons are left out of lists and searches but can still be read by id.
    EXPECT_TRUE(db.get_lesson(hidden));

    db.save_lesson_statistics(second, "pupil", 2, 5, 300, 1);
    EXPECT_EQ(count(db, "lesson_statistics"), 1);
    EXPECT_TRUE(db.delete_lesson(second));
    // An id that does not exist also gives true, so the result does not tell whether a lesson was
    // removed.
    EXPECT_TRUE(db.delete_lesson(9999));
    EXPECT_EQ(count(db, "lesson_statistics"), 0);
    EXPECT_EQ(count(db, "lesson_variations"), 0);
}

TEST_F(LessonsDatabaseTest, EarlierLayoutIsMigratedInOneOpen) {
    {
        // The nested folders are cut from the path because this connection is opened directly,
        // without LessonsDatabase to create them first.
        auto conn = eklo::book::Connection::open_sqlite(path().replace("deep/folder/", ""), {5.0, false, true});
        conn->run(
            "CREATE TABLE lessons (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, description TEXT, "
            "difficulty TEXT NOT NULL, category TEXT NOT NULL, creator TEXT NOT NULL, created_date TEXT NOT NULL, "
            "modified_date TEXT, tags TEXT, notes TEXT, is_active INTEGER DEFAULT 1, order_index INTEGER DEFAULT 0)");
        // This layout keeps the moves as JSON and has no columns for the SGF text, the side flag
        // or the evaluation.
        conn->run("CREATE TABLE lesson_variations (id INTEGER PRIMARY KEY AUTOINCREMENT, lesson_id INTEGER NOT NULL, "
                  "variation_moves TEXT NOT NULL, variation_comment TEXT, order_index INTEGER DEFAULT 0)");
        conn->run("INSERT INTO lessons (title, difficulty, category, creator, created_date) "
                  "VALUES ('Old', '1-3 dan', '3-4 Point', 't', '2024-01-01T00:00:00')");
        conn->run("INSERT INTO lesson_variations (lesson_id, variation_moves, variation_comment) "
                  "VALUES (1, '[[\"B\", 4, 4]]', 'x')");
        // These moves cannot be parsed. One bad row must not prevent the good one from being
        // converted or the file from being opened.
        conn->run("INSERT INTO lesson_variations (lesson_id, variation_moves, variation_comment, order_index) "
                  "VALUES (1, 'not json', '', 1)");
        conn->commit();
        conn->close();
    }
    LessonsDatabase db(path().replace("deep/folder/", ""));
    const auto rows = db.conn
                          ->execute("SELECT variation_sgf, side_flag, position_eval FROM lesson_variations ORDER BY id")
                          .fetchall();
    // The JSON move (4, 4) becomes dd and the old comment becomes C[x]. The side flag had no
    // earlier value and is filled in as "joseki".
    EXPECT_EQ(rows[0][0].toString(), "(;FF[4]GM[1]SZ[19]C[x]SF[joseki];B[dd])");
    EXPECT_EQ(rows[0][1].toString(), "joseki");
    EXPECT_EQ(rows[0][2].toString(), "even");
    EXPECT_TRUE(rows[1][0].isNull()); // logged and left as it was
    const auto old = *db.get_lesson(1);
    EXPECT_EQ(old.variations[0].moves, (QList<VariationMove>{{"B", 4, 4}}));
    // A variation that could not be converted is still listed, with no moves, so the lesson stays
    // readable.
    EXPECT_TRUE(old.variations[1].moves.isEmpty());

    // New variations in the old table also fill its moves column, which takes no null.
    LessonVariation v;
    v.moves = {{"B", 4, 4}, {"W", 16, 16}};
    db.create_lesson(lesson("New", {v}));
    // The highest id is the variation just created, which skips the two migrated rows.
    EXPECT_EQ(db.conn->execute("SELECT variation_moves FROM lesson_variations ORDER BY id DESC LIMIT 1")
                  .fetchall()
                  .front()[0]
                  .toString(),
              "[[\"B\", 4, 4], [\"W\", 16, 16]]");
}
