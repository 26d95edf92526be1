/*
 * Tests the caption, heading and token parsers on plain strings, and runs the shared shelf checks
 * on a SQLite file. Parser tests go through tables of input and expected result and need no
 * database. The shelf tests make a new fixture each, so rows changed by one check can't reach the
 * next.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_book/editor/slots/task_answer_links.h"
#include "eklo_book/editor/slots/tests/book_slots_checks.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// Members are initialised in this order: `path` needs `home`, and the lambda below reads `path`
// through `this`, so the fixture must stay where it was built.
struct SqliteSlots {
    fx::TemporaryDataHome home;
    QString path = home.path("shelf.sqlite");
    fx::SlotShelf shelf;
    SqliteSlots() {
        // Makes the file and lets go of it at once; the shelf's own connections then open it by
        // path.
        Connection::open_sqlite(path, {.create = true})->close();
        shelf.connect = [this] { return Connection::open_sqlite(path); };
        shelf.config = DatabaseConfig::create_sqlite(path);
        fx::fill_slot_shelf(shelf);
    }
};

} // namespace

TEST(BookSlots, CaptionsAreClassifiedDiagramThenTaskThenAnswer) {
    struct Case {
        QString caption;
        std::optional<QString> kind;
        int number = 0;
        bool answer = false;
        std::optional<QChar> suffix{};
    };
    // An empty kind means the caption must be refused. Letters are compared after lower-casing, so
    // "5 – А" gives а. In "Answer 5-c" the letter is dropped but the answer to task 5 still
    // counts.
    const QList<Case> cases{
        {"Задача 5", "p", 5},
        {"задачі12", "p", 12},
        {"Problem 3", "p", 3},
        {"Діаграма 3", "d", 3},
        {"диа. 7", "d", 7},
        {"DIAGRAM 2, problem 9", "d", 2}, // the diagram word wins
        {"Відповідь 5-б", "p", 5, true, QChar(u'б')},
        {"відповіді 5 – А", "p", 5, true, QChar(u'а')},
        {"Ответ 6", "p", 6, true},
        {"Answer 5-B", "p", 5, true, QChar(u'b')},
        {"Answer 5-c", "p", 5, true},
        {"Підзадача 5", std::nullopt}, // no word start
        {"Задача 5а", std::nullopt},   // the number ends at a word end
        {"Рисунок 1", std::nullopt},
        {"Задача", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto got = classify_slot_caption(c.caption);
        // ASSERT leaves the test on a mismatch, so past the `continue` both optionals hold a value
        // and can be read.
        ASSERT_EQ(got.has_value(), c.kind.has_value()) << c.caption.toStdString();
        if (!got) continue;
        EXPECT_EQ(got->reference, (SlotReference{*c.kind, c.number})) << c.caption.toStdString();
        EXPECT_EQ(got->answer, c.answer) << c.caption.toStdString();
        EXPECT_EQ(got->suffix, c.suffix) << c.caption.toStdString();
    }
}

TEST(BookSlots, LessonHeadingsAndTokensOfAPageText) {
    struct Case {
        QString text;
        std::optional<int> lesson;
    };
    // The first heading that fits wins: the second text gives 4, not 5. Leading spaces are
    // allowed, but other text before the # or a second # is not.
    for (const Case &c : QList<Case>{{"# Урок 3", 3},
                                     {"вступ\n  #урок№4\n# Урок 5", 4},
                                     {"# УРОКУ No. 6", 6},
                                     {"# урок n7", 7},
                                     {"## Урок 2", std::nullopt},
                                     {"текст # Урок 2", std::nullopt},
                                     {"# Уроки 2", std::nullopt},
                                     {"# Урок 2б", std::nullopt},
                                     {"# Lesson 2", std::nullopt}})
        EXPECT_EQ(first_lesson_heading(c.text), c.lesson) << c.text.toStdString();

    // The position is the number inside the token, not its order, so the second result has 4.
    // Token 3 drops out for its empty caption, and 99999999999 because it doesn't fit an int.
    const auto tokens = diagram_tokens("@diagram2:  Задача 1 @ x @DIAGRAM3:@ @DIAGRAM99999999999:a@ @DIAGRAM4:b@");
    ASSERT_EQ(tokens.size(), 2);
    EXPECT_EQ(tokens[0].position, 2);
    EXPECT_EQ(tokens[0].caption, "Задача 1");
    EXPECT_EQ(tokens[1].position, 4);
}

TEST(BookSlots, TableNamesAndMarkersPerBackEnd) {
    DatabaseConfig pg = DatabaseConfig::create_postgresql("h", "d", "u", "p");
    pg.pg_schema = "shelf";
    EXPECT_EQ(_dgr_table_name(pg, "book_pages"), "shelf.book_pages");
    EXPECT_EQ(_dgr_placeholder(pg), "%s");
    pg.pg_schema.clear();
    EXPECT_EQ(_dgr_table_name(pg, "books"), "books_schema.books");
    EXPECT_EQ(_dgr_table_name(std::nullopt, "books"), "books");
    EXPECT_EQ(_dgr_placeholder(DatabaseConfig::create_sqlite("x.db")), "?");
    // Table and schema names become part of the SQL text and can't be bound as values, so anything
    // but a plain name must throw.
    pg.pg_schema = "books; DROP TABLE books";
    EXPECT_THROW(_dgr_table_name(pg, "books"), eklo::core::ValueError);
    EXPECT_THROW(_dgr_table_name(std::nullopt, "books b"), eklo::core::ValueError);
}

TEST(BookSlots, LessonsAndTargetsOnSqlite) {
    SqliteSlots s;
    fx::check_lessons_and_targets(s.shelf);
}

TEST(BookSlots, LinksAndAnswerTasksOnSqlite) {
    SqliteSlots s;
    fx::check_links_and_answer_tasks(s.shelf);
}

TEST(BookSlots, RowUpdatesAndDetachingOnSqlite) {
    SqliteSlots s;
    fx::check_row_updates_and_detaching(s.shelf);
}

TEST(BookSlots, TextLanguageOnSqlite) {
    SqliteSlots s;
    fx::check_text_language(s.shelf);
}

TEST(TaskAnswerLinks, TargetsAndThePlanOnSqlite) {
    SqliteSlots s;
    fx::check_task_answer_targets_and_plan(s.shelf);
}

TEST(TaskAnswerLinks, ApplyingAPlanOnSqlite) {
    SqliteSlots s;
    QDir(s.home.path("plans")).mkpath(".");
    fx::check_applying_a_plan(s.shelf, s.home.path("plans"));
}

TEST(TaskAnswerLinks, OddEvenLinkingOnSqlite) {
    SqliteSlots s;
    fx::check_odd_even_linking(s.shelf, s.home.path("reports"));
}

TEST(TaskAnswerLinks, CaptionsOfTasksAndAnswers) {
    struct Case {
        QString caption;
        std::optional<int> number;
        bool answer = false;
        std::optional<QChar> suffix{};
    };
    // Unlike classify_slot_caption, this one refuses diagrams. A letter needs a dash before it: "3
    // – b" passes and "3a" doesn't.
    for (const Case &c : QList<Case>{{"Answer 3a", std::nullopt},
                                     {"Answer 3 – b", 3, true, QChar(u'b')},
                                     {"Відповідь до задачі 4", 4}, // both: a task
                                     {"Діаграма 2", std::nullopt},
                                     {"ОТВЕТЫ 9—А", 9, true, QChar(u'а')}}) {
        const auto got = classify_task_answer_caption(c.caption);
        ASSERT_EQ(got.has_value(), c.number.has_value()) << c.caption.toStdString();
        if (!got) continue;
        EXPECT_EQ(got->reference.number, *c.number) << c.caption.toStdString();
        EXPECT_EQ(got->answer, c.answer) << c.caption.toStdString();
        EXPECT_EQ(got->suffix, c.suffix) << c.caption.toStdString();
    }
    // The second argument lets the English word through; without it "# Lesson 2" is refused above.
    EXPECT_EQ(first_lesson_heading("# Lesson 4", true), 4);
    // Letters fix their number (а is 1, b is 2), while the two unlettered answers get 1 and 2, so
    // numbers may repeat in the result.
    EXPECT_EQ(answer_variation_numbers({std::nullopt, QChar(u'а'), std::nullopt, QChar(u'b')}),
              (QList<int>{1, 1, 2, 2}));
}
