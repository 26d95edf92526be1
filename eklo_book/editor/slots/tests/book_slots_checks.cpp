/*
 * Checks how diagram slots in book text are tied to diagram rows, on a shelf whose connections the
 * caller supplies, so the same checks serve SQLite and PostgreSQL. fill_slot_shelf must come
 * first: it creates the schema and commits two books whose captions and links the expected values
 * are built on. The checks then call the slot and task-answer functions and read the results back,
 * often over a second connection, which shows committed rows alone. Some checks change links, and
 * one leaves a trigger behind, so a check that expects the filled state needs a fresh shelf.
 */
#include "eklo_book/editor/slots/tests/book_slots_checks.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_book/editor/slots/task_answer_links.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace eklo::book::testing {

namespace {

// Names go through here to fit the configured database, since on PostgreSQL the tables live in the
// schema named by the config. The trigger function further down gets its name the same way.
QString T(const SlotShelf &s, const QString &name) { return _dgr_table_name(s.config, name); }

// Runs an INSERT and gives the id of the new row. PostgreSQL returns it through a RETURNING clause
// and SQLite through the cursor's last row id, so key must name the table's id column.
qint64 insert(const ConnectionPtr &c, const QString &sql, const QVariantList &values, const QString &key) {
    if (c->is_postgresql()) return c->execute(sql + " RETURNING " + key, values).fetchone().value()[0].toLongLong();
    return c->execute(sql, values).lastrowid().toLongLong();
}

// Stores primary as given, without trimming or changing case, which leaves that work to the
// functions under test.
qint64 add_book(const SlotShelf &s, const ConnectionPtr &c, const QString &primary) {
    return insert(c, "INSERT INTO " + T(s, "books") + " (book_name, primary_language) VALUES (?, ?)",
                  {QStringLiteral("Book"), primary}, "book_id");
}

// Adds one translation row per pair; an empty list makes a page without text. Like the other add
// helpers it leaves the commit to the caller.
qint64 add_page(const SlotShelf &s, const ConnectionPtr &c, qint64 book, int number,
                const QList<std::pair<QString, QString>> &texts) {
    const qint64 page = insert(c, "INSERT INTO " + T(s, "book_pages") + " (book_id, page_number) VALUES (?, ?)",
                               {book, number}, "page_id");
    for (const auto &[language, content] : texts)
        c->execute("INSERT INTO " + T(s, "page_translations") + " (page_id, language, content) VALUES (?, ?, ?)",
                   {page, language, content});
    return page;
}

// The fixed values stand out after an update: the name old, the null board_part, w 0, h 13 and
// symmetry 3 show which columns were rewritten and which were kept.
qint64 add_diagram(const SlotShelf &s, const ConnectionPtr &c, qint64 book, const QString &sgf) {
    return insert(c,
                  "INSERT INTO " + T(s, "book_diagrams") +
                      " (book_id, sgf, base_language, dia_name, board_part, symmetry, w, h, diagram_type) "
                      "VALUES (?, ?, '', 'old', NULL, 3, 0, 13, 'markup_placeholder')",
                  {book, sgf}, "diagram_id");
}

// The same page and position may be given twice, and the checks rely on such double links.
qint64 add_link(const SlotShelf &s, const ConnectionPtr &c, qint64 page, int position, qint64 diagram) {
    return insert(c,
                  "INSERT INTO " + T(s, "page_diagram_links") +
                      " (page_id, position_on_page, diagram_id, n_var) VALUES (?, ?, ?, 0)",
                  {page, position, diagram}, "link_id");
}

// Reads the first column of the first row over a connection of its own, so uncommitted changes
// made on another connection stay invisible. No row gives an invalid QVariant.
QVariant value(const SlotShelf &s, const QString &sql, const QVariantList &values) {
    ConnectionPtr c = s.connect();
    const auto row = c->execute(sql, values).fetchone();
    c->close();
    return row ? (*row)[0] : QVariant();
}

// Gives f a cursor on a connection that is closed when f returns or throws. The result of f is
// computed before the closing, so f may return values but nothing that still reads from the
// cursor.
template <class F>
auto with_cursor(const SlotShelf &s, F &&f) {
    ConnectionPtr c = s.connect();
    Cursor cursor = c->cursor();
    struct Closer {
        ConnectionPtr c;
        ~Closer() { c->close(); }
    } closer{c};
    return f(cursor);
}

// Pages of book 1: lesson 1 on page 1, lesson 2 on pages 2 and 3, lesson 3 from page 4 on.
const QList<std::pair<int, QString>> PAGES = {
    {1, "# Урок 1\nвступ @DIAGRAM1:Задача 1@"},
    {2, "  #  урок 2\n@DIAGRAM1:Задача 5@ текст @diagram2: Діаграма 3 @\n# Урок 3"},
    {3, "@DIAGRAM1:Відповідь 5@ @DIAGRAM2:Відповідь 5-б@ @DIAGRAM3:Діаграма 4, задача 6@"
        " @DIAGRAM4:Задача 6@ @DIAGRAM5:Ответ 6@ @DIAGRAM6:Рисунок@"},
    {4, "## Урок 9\n# урока №3\n@DIAGRAM1:Задача 7@ @DIAGRAM2:Answer 7-a@ @DIAGRAM3:answer 7@"},
    {5, "@DIAGRAM1:Відповідь 8@ @DIAGRAM2:Відповідь 8@"},
};

} // namespace

// Commits the rows that the checks count on. The order of the links matters: slot 1 of page 3 gets
// two of them, and the lookups expect the first one added to win.
void fill_slot_shelf(SlotShelf &s) {
    ConnectionPtr c = s.connect();
    create_bookshelf_schema(
        c, {.schema = s.config && s.config->db_type == DatabaseType::POSTGRESQL ? s.config->pg_schema : QString()});
    // The spaces and capitals around this language code must not keep the uk texts from being
    // found.
    s.book_id = add_book(s, c, " UK ");
    s.other_book_id = add_book(s, c, "en");
    QMap<int, qint64> pages;
    for (const auto &[number, text] : PAGES) {
        QList<std::pair<QString, QString>> texts{{"uk", text}};
        // A decoy in another language: it puts lesson 2 on page 1, so reading it would break the
        // expected range of pages 2 to 3.
        if (number == 1) texts.append({QStringLiteral("en"), QStringLiteral("# Урок 2\n@DIAGRAM1:Problem 2@")});
        pages[number] = add_page(s, c, s.book_id, number, texts);
    }
    // Task 5 and its answers share one diagram row; page 3's other slots have their own.
    const qint64 shared = add_diagram(s, c, s.book_id, "(;SZ[19]AB[dd])");
    add_link(s, c, pages[2], 1, shared);
    add_link(s, c, pages[3], 1, shared);
    add_link(s, c, pages[3], 2, shared);
    add_link(s, c, pages[3], 1, add_diagram(s, c, s.book_id, "(;SZ[19])")); // a later link of the same slot
    // A row used by a single link, the case in which detaching must not make a copy.
    add_link(s, c, pages[3], 4, add_diagram(s, c, s.book_id, "(;SZ[19]AW[aa])"));
    // A diagram of the other book that two slots of this book point at.
    const qint64 foreign = add_diagram(s, c, s.other_book_id, "(;SZ[9])");
    // Both slots of page 5 share a row that belongs to the other book, so changing or copying it
    // on behalf of this book must be refused.
    add_link(s, c, pages[5], 1, foreign);
    add_link(s, c, pages[5], 2, foreign);
    c->commit();
    c->close();
}

void check_lessons_and_targets(const SlotShelf &s) {
    with_cursor(s, [&](Cursor &cur) {
        EXPECT_EQ(_dgr_chapter_page_range(cur, s.config, s.book_id, 1), std::pair(1, 1));
        // Lesson 3 begins on page 4, so lesson 2 ends at 4 - 1 = 3. The heading of lesson 2 is
        // found despite its extra spaces and small letters.
        EXPECT_EQ(_dgr_chapter_page_range(cur, s.config, s.book_id, 2), std::pair(2, 3));
        // Only a page's first heading counts; "##" is no lesson heading; the last lesson runs on.
        EXPECT_EQ(_dgr_chapter_page_range(cur, s.config, s.book_id, 3), std::pair(4, 1000000000));
        // 9 stands in the text, but under ##, and 4 is no lesson at all. Both raise the same
        // error, which names the language that was read.
        for (const int missing : {9, 4}) {
            try {
                _dgr_chapter_page_range(cur, s.config, s.book_id, missing);
                ADD_FAILURE() << missing;
            } catch (const core::RuntimeError &e) {
                EXPECT_EQ(QString::fromUtf8(e.what()),
                          QStringLiteral("Lesson %1 was not found in uk book text.").arg(missing));
            }
        }
        // Page 3 has no heading of its own and belongs to the last lesson begun before it.
        EXPECT_EQ(_dgr_chapter_for_page(cur, s.config, s.book_id, 3), 2);
        EXPECT_EQ(_dgr_chapter_for_page(cur, s.config, s.book_id, 5), 3);

        // Captions are grouped by kind and number, with tasks and their answers under p and
        // diagrams under d. The entries keep the order in which the numbers first appear.
        const ChapterTargets two = _dgr_targets_for_chapter(cur, s.config, s.book_id, 2);
        using Entry = std::pair<SlotReference, QList<SlotTarget>>;
        // The n_var of an answer is its place among the answers with that number, so 5 gets 1 and
        // 5-б gets 2; the suffix is not part of the number. Діаграма 4, задача 6 is filed under
        // diagram 4, which leaves position 4 as task 6. Рисунок at position 6 carries no number
        // and is left out.
        const QList<Entry> expected_two{
            {{"p", 5}, {{2, 1, "Задача 5", 0}, {3, 1, "Відповідь 5", 1}, {3, 2, "Відповідь 5-б", 2}}},
            {{"d", 3}, {{2, 2, "Діаграма 3", 0}}},
            {{"d", 4}, {{3, 3, "Діаграма 4, задача 6", 0}}},
            {{"p", 6}, {{3, 4, "Задача 6", 0}, {3, 5, "Ответ 6", 1}}},
        };
        EXPECT_EQ(two.entries, expected_two);
        const ChapterTargets three = _dgr_targets_for_chapter(cur, s.config, s.book_id, 3);
        // Number 8 has answers but no task. Its answers still count from 1, as 0 marks the task
        // itself.
        const QList<Entry> expected_three{
            {{"p", 7}, {{4, 1, "Задача 7", 0}, {4, 2, "Answer 7-a", 1}, {4, 3, "answer 7", 2}}},
            {{"p", 8}, {{5, 1, "Відповідь 8", 1}, {5, 2, "Відповідь 8", 2}}},
        };
        EXPECT_EQ(three.entries, expected_three);

        struct Case {
            int page, position;
            std::optional<int> n_var;
        };
        // Slot 6 of page 3 has a caption without a number, and page 9 does not exist. Both give no
        // value, which is not the same as the 0 of a task.
        for (const Case &c :
             {Case{3, 2, 2}, Case{3, 5, 1}, Case{1, 1, 0}, Case{3, 6, std::nullopt}, Case{9, 1, std::nullopt}})
            EXPECT_EQ(_dgr_expected_n_var_for_slot(cur, s.config, s.book_id, c.page, c.position), c.n_var)
                << c.page << "/" << c.position;
    });
}

void check_links_and_answer_tasks(const SlotShelf &s) {
    with_cursor(s, [&](Cursor &cur) {
        // Both answers on page 3 lead back to a task on page 2, so the search covers the lesson
        // and not just the page of the answer.
        const SlotTarget task5{2, 1, "Задача 5", 0};
        EXPECT_EQ(_dgr_task_target_for_answer(cur, s.config, s.book_id, 3, 1), task5);
        EXPECT_EQ(_dgr_task_target_for_answer(cur, s.config, s.book_id, 3, 2), task5);
        // Position 4 is the task here and not position 3, because this lookup files Діаграма 4,
        // задача 6 under its diagram number. The plan of task and answer links picks position 3
        // instead.
        EXPECT_EQ(_dgr_task_target_for_answer(cur, s.config, s.book_id, 3, 5), (SlotTarget{3, 4, "Задача 6", 0}));
        // Nothing comes back for a slot that is itself a task, for an answer to number 8, which
        // has no task, for a slot that is not in the text and for a missing page.
        for (const auto &[page, position] : {std::pair(2, 1), std::pair(5, 1), std::pair(3, 9), std::pair(8, 1)})
            EXPECT_EQ(_dgr_task_target_for_answer(cur, s.config, s.book_id, page, position), std::nullopt)
                << page << "/" << position;

        const auto first = _dgr_existing_link(cur, s.config, s.book_id, 3, 1);
        // A failed ASSERT leaves the lambda alone, which is enough here since nothing follows
        // with_cursor.
        ASSERT_TRUE(first);
        const auto task = _dgr_existing_link(cur, s.config, s.book_id, 2, 1);
        ASSERT_TRUE(task);
        EXPECT_EQ(first->diagram_id, task->diagram_id); // the shared row, not the later link's own
        EXPECT_FALSE(_dgr_existing_link(cur, s.config, s.book_id, 3, 3));
        // The same page and position under the other book's id finds nothing, so the lookup is
        // bound to the book.
        EXPECT_FALSE(_dgr_existing_link(cur, s.config, s.other_book_id, 3, 1));
    });
}

// Follows an answer that shares its diagram row with a task: it must get a row of its own before
// its content changes, or the new SGF would show at the task as well.
void check_row_updates_and_detaching(const SlotShelf &s) {
    ConnectionPtr c = s.connect();
    Cursor cur = c->cursor();
    const SlotLink task = _dgr_existing_link(cur, s.config, s.book_id, 2, 1).value();
    const SlotLink answer = _dgr_existing_link(cur, s.config, s.book_id, 3, 1).value();
    const SlotLink own = _dgr_existing_link(cur, s.config, s.book_id, 3, 4).value();
    const qint64 shared = *task.diagram_id;
    c->commit(); // PostgreSQL opened a transaction for the reads
    {
        // Leaving the block normally commits, and an exception that leaves it rolls back. The
        // reads over other connections below depend on this.
        Transaction tx(c, TransactionLock::Immediate);
        // One link uses this row, so its own id comes back and no copy is reported.
        EXPECT_EQ(_dgr_detach_shared_link(cur, s.config, s.book_id, own.link_id, *own.diagram_id),
                  std::pair(*own.diagram_id, false));
        // Slots 2/1, 3/1 and 3/2 use the shared row, so a copy is made and its id returned. The
        // two updates after this must be given copy; with shared they would change the SGF for the
        // other slots too.
        const auto [copy, copied] = _dgr_detach_shared_link(cur, s.config, s.book_id, answer.link_id, shared);
        EXPECT_TRUE(copied);
        EXPECT_NE(copy, shared);
        _dgr_update_diagram_row(cur, s.config, s.book_id, copy, "5-1", "(;SZ[19]AB[dd];B[ee])", "recognized_sgf");
        _dgr_update_link(cur, s.config, answer.link_id, copy, 1);
    }
    const QString diagrams = T(s, "book_diagrams"), links = T(s, "page_diagram_links");
    // The id is read back from the committed link, which shows that the link moved to the copy and
    // not merely that a new row exists.
    const qint64 copy = value(s, "SELECT diagram_id FROM " + links + " WHERE link_id = ?", {answer.link_id})
                            .toLongLong();
    EXPECT_EQ(value(s, "SELECT n_var FROM " + links + " WHERE link_id = ?", {answer.link_id}).toInt(), 1);
    const QStringList columns{"sgf", "base_language", "dia_name", "board_part", "symmetry", "w",
                              "h",   "diagram_type",  "book_id"};
    // Set against the values of add_diagram, w 0 and h 13 have become 19, in line with SZ[19], the
    // blank language is en and the null board_part is arbitrary, while symmetry 3 and the book are
    // kept.
    const QVariantList expected{"(;SZ[19]AB[dd];B[ee])", "en",     "5-1", "arbitrary", 3, 19, 19,
                                "recognized_sgf",        s.book_id};
    // Comparing as text evens out the column types, so 19 matches whether the database returns a
    // number or a string.
    for (qsizetype i = 0; i < columns.size(); ++i)
        EXPECT_EQ(value(s, "SELECT " + columns[i] + " FROM " + diagrams + " WHERE diagram_id = ?", {copy}).toString(),
                  expected[i].toString())
            << columns[i].toStdString();
    // The other slots keep the shared row as it was.
    EXPECT_EQ(value(s, "SELECT diagram_id FROM " + links + " WHERE link_id = ?", {task.link_id}).toLongLong(), shared);
    EXPECT_EQ(value(s, "SELECT sgf FROM " + diagrams + " WHERE diagram_id = ?", {shared}).toString(),
              "(;SZ[19]AB[dd])");

    // Rows of another book are refused, and the caller's transaction takes back what it began.
    const SlotLink foreign = _dgr_existing_link(cur, s.config, s.book_id, 5, 1).value();
    // Ends the transaction that the lookup may have opened, before refused starts its own on the
    // same connection.
    c->commit();
    // First makes a change that succeeds, moving the task's link to another row, and then runs the
    // work that must throw. The link must be back at the shared row afterwards, so the error
    // undoes the whole transaction and not just the failed step. Work that returns normally is
    // recorded as a failure.
    const auto refused = [&](auto &&work, const QString &message) {
        try {
            Transaction tx(c, TransactionLock::Immediate);
            _dgr_update_link(cur, s.config, task.link_id, *own.diagram_id, 4);
            work();
            ADD_FAILURE() << message.toStdString();
        } catch (const core::RuntimeError &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), message);
        }
        EXPECT_EQ(value(s, "SELECT diagram_id FROM " + links + " WHERE link_id = ?", {task.link_id}).toLongLong(),
                  shared);
    };
    refused([&] { _dgr_update_diagram_row(cur, s.config, s.book_id, *foreign.diagram_id, "x", "(;)"); },
            QStringLiteral("Existing diagram %1 was not found in this book.").arg(*foreign.diagram_id));
    refused([&] { _dgr_detach_shared_link(cur, s.config, s.book_id, foreign.link_id, *foreign.diagram_id); },
            QStringLiteral("Shared diagram %1 was not found in this book.").arg(*foreign.diagram_id));
    // The refused update of this row left the other book's diagram as it was.
    EXPECT_EQ(value(s, "SELECT sgf FROM " + diagrams + " WHERE diagram_id = ?", {*foreign.diagram_id}).toString(),
              "(;SZ[9])");
    c->close();
}

// The books are added and read on one connection without a commit, and the rollback at the end
// takes them back, so the shelf stays as it was.
void check_text_language(const SlotShelf &s) {
    ConnectionPtr c = s.connect();
    struct Case {
        QString primary;
        QList<QList<QString>> page_languages;
        QString expected;
    };
    const QList<Case> cases{
        {"ru", {{"en"}, {"en", " RU"}}, "ru"},        // primary language with texts
        {"de", {{"en"}, {"en", "ru"}, {"ru"}}, "en"}, // no primary texts: most texts, ties to the smaller code
        {"de", {{"en", "ru"}, {"ru"}}, "ru"},
        {"en", {{}}, "uk"}, // no page text at all
    };
    // In the first book one RU text beats two en texts, because ru is the primary language. In the
    // second, en and ru have two texts each and en sorts first; in the third, ru leads by 2 to 1.
    // The last has a page without text, so even its primary en is passed over for uk.
    for (const Case &k : cases) {
        const qint64 book = add_book(s, c, k.primary);
        int number = 1;
        for (const auto &languages : k.page_languages) {
            QList<std::pair<QString, QString>> texts;
            for (const QString &language : languages) texts.append({language, "text"});
            add_page(s, c, book, number++, texts);
        }
        Cursor cur = c->cursor();
        EXPECT_EQ(_book_page_text_language(cur, s.config, book), k.expected) << k.primary.toStdString();
    }
    c->rollback();
    c->close();
}

} // namespace eklo::book::testing

namespace eklo::book::testing {

namespace {

// Tasks are listed by lesson, and a task without answers, such as number 1, keeps an empty list.
// Number 8 is absent because it has answers but no task, and diagram 3 because it names no task.
// Task 6 is the caption at position 3, Діаграма 4, задача 6; the later Задача 6 at position 4 is
// not listed. The book id replaces %1.
const char *PLAN_GOLDEN = R"({
  "format": "eklo_task_answer_links_v1",
  "created_at": "2024-05-01T09:30:00",
  "book_id": %1,
  "tasks": [
    {
      "lesson": 1,
      "task_number": 1,
      "task": {
        "page": 1,
        "position": 1,
        "title": "Задача 1"
      },
      "answers": []
    },
    {
      "lesson": 2,
      "task_number": 5,
      "task": {
        "page": 2,
        "position": 1,
        "title": "Задача 5"
      },
      "answers": [
        {
          "page": 3,
          "position": 1,
          "title": "Відповідь 5",
          "n_var": 1
        },
        {
          "page": 3,
          "position": 2,
          "title": "Відповідь 5-б",
          "n_var": 2
        }
      ]
    },
    {
      "lesson": 2,
      "task_number": 6,
      "task": {
        "page": 3,
        "position": 3,
        "title": "Діаграма 4, задача 6"
      },
      "answers": [
        {
          "page": 3,
          "position": 5,
          "title": "Ответ 6",
          "n_var": 1
        }
      ]
    },
    {
      "lesson": 3,
      "task_number": 7,
      "task": {
        "page": 4,
        "position": 1,
        "title": "Задача 7"
      },
      "answers": [
        {
          "page": 4,
          "position": 2,
          "title": "Answer 7-a",
          "n_var": 1
        },
        {
          "page": 4,
          "position": 3,
          "title": "answer 7",
          "n_var": 2
        }
      ]
    }
  ]
})";

// A file that cannot be opened reads as empty text, so the comparison with the expected report is
// what fails.
QString read_text(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

// Truncates, because the same plan file is written again with other content. A failed open ends
// this helper and not the check that called it.
void write_text(const QString &path, const QByteArray &text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// The diagram a link points at and its variation, compared as one value to tell whether the link
// was touched.
struct LinkState {
    QVariant diagram_id;
    int n_var = 0;
    bool operator==(const LinkState &) const = default;
};

// Sorted by link_id so that two snapshots can be compared as lists. The separate connection makes
// them show what was committed.
QList<LinkState> all_links(const SlotShelf &s) {
    ConnectionPtr c = s.connect();
    QList<LinkState> links;
    for (const Row &r :
         c->execute("SELECT diagram_id, n_var FROM " + T(s, "page_diagram_links") + " ORDER BY link_id").fetchall())
        links.append({r[0], r[1].toInt()});
    c->close();
    return links;
}

LinkState link_state(const SlotShelf &s, qint64 link_id) {
    ConnectionPtr c = s.connect();
    const Row r = c->execute("SELECT diagram_id, n_var FROM " + T(s, "page_diagram_links") + " WHERE link_id = ?",
                             {link_id})
                      .fetchone()
                      .value();
    c->close();
    return {r[0], r[1].toInt()};
}

// Makes every link update to variation 7 fail.
void refuse_variation_seven(const SlotShelf &s) {
    ConnectionPtr c = s.connect();
    if (c->is_postgresql()) {
        // The function must return NEW for other variations, as a BEFORE trigger that returns null
        // would silently drop those updates.
        c->run("CREATE FUNCTION " + T(s, "refuse_seven") +
               "() RETURNS trigger AS $$ BEGIN IF NEW.n_var = 7 THEN RAISE EXCEPTION 'refused'; END IF; "
               "RETURN NEW; END $$ LANGUAGE plpgsql");
        c->run("CREATE TRIGGER refuse_seven BEFORE UPDATE ON " + T(s, "page_diagram_links") +
               " FOR EACH ROW EXECUTE FUNCTION " + T(s, "refuse_seven") + "()");
    } else {
        // SQLite needs no function: the WHEN clause picks the rows. RAISE(ABORT) fails the
        // statement but leaves the surrounding transaction open, so the rollback is still up to
        // the code under test.
        c->run("CREATE TRIGGER refuse_seven BEFORE UPDATE ON page_diagram_links WHEN NEW.n_var = 7 "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    // Once committed, the trigger also holds for the connection under test, and it stays in the
    // shelf.
    c->commit();
    c->close();
}

// Sorted names, so that listings taken before and after a call show whether a report was added.
QStringList files_in(const QString &folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

} // namespace

void check_task_answer_targets_and_plan(const SlotShelf &s) {
    with_cursor(s, [&](Cursor &cur) {
        const QList<TaskAnswerTarget> targets = _book_task_answer_targets(cur, s.config, s.book_id);
        // The creation time is passed in, which lets the JSON be compared in full.
        EXPECT_EQ(
            QString::fromUtf8(task_answer_links_json(s.book_id, targets, QDateTime(QDate(2024, 5, 1), QTime(9, 30)))),
            QString::fromUtf8(PLAN_GOLDEN).arg(s.book_id));
        // Task captions before the first lesson heading are not read; a book without texts has no targets.
        EXPECT_TRUE(_book_task_answer_targets(cur, s.config, s.other_book_id).isEmpty());
    });
}

// Goes through plans that must be refused without a trace, then a plan that mixes good and bad
// records, and last a plan that fails half-way.
void check_applying_a_plan(const SlotShelf &s, const QString &folder) {
    ConnectionPtr c = s.connect();
    Cursor cur = c->cursor();
    const SlotLink answer = _dgr_existing_link(cur, s.config, s.book_id, 3, 1).value();
    const SlotLink task = _dgr_existing_link(cur, s.config, s.book_id, 3, 4).value();
    const SlotLink second = _dgr_existing_link(cur, s.config, s.book_id, 3, 2).value();
    // Ends the transaction opened by the reads, since applying a plan runs a transaction of its
    // own on this connection.
    c->commit();

    const QList<LinkState> before = all_links(s);
    const QString refused_path = QDir(folder).filePath("refused.json");
    struct Refusal {
        QByteArray text;
        QString message;
    };
    // Apart from its book id this plan could be applied, and it would set slot 3/1 to variation 3.
    // If the book were not checked, the comparison of links below would notice it too.
    const QByteArray other = QStringLiteral(R"({"format": "eklo_task_answer_links_v1", "book_id": %1, "tasks": [)"
                                            R"({"task_number": 6, "task": {"page": 3, "position": 4},)"
                                            R"( "answers": [{"page": 3, "position": 1, "n_var": 3}]}]})")
                                 .arg(s.other_book_id)
                                 .toUtf8();
    // A missing book_id counts as a different book, and a JSON array is treated like a wrong
    // format. For broken JSON the message is left open, but the error type must still match.
    for (const Refusal &r : QList<Refusal>{
             {other, "The JSON was created for a different book."},
             {R"({"format": "eklo_task_answer_links_v1", "tasks": []})", "The JSON was created for a different book."},
             {R"({"format": "v0", "book_id": 1})", "This is not a task / answer links JSON file."},
             {R"([1, 2])", "This is not a task / answer links JSON file."},
             {R"({"format": )", ""}}) {
        write_text(refused_path, r.text);
        try {
            _apply_task_answer_links_json(c, s.config, s.book_id, refused_path);
            ADD_FAILURE() << r.text.toStdString();
        } catch (const core::ValueError &e) {
            if (!r.message.isEmpty()) {
                EXPECT_EQ(QString::fromUtf8(e.what()), r.message);
            }
        }
    }
    // A refused plan changes no link and leaves no report next to the plan.
    EXPECT_EQ(all_links(s), before);
    EXPECT_EQ(files_in(folder), QStringList{"refused.json"});

    const QString plan_path = QDir(folder).filePath("plan.json");
    // One answer is good. Position 9 has no link, a page given as the string "3" is not taken as a
    // number, task 9 has no usable page, "junk" is not an object, and slot 1 of page 1 has no
    // diagram. These are skipped with a text, while the good answer is still written.
    write_text(plan_path, QStringLiteral(R"({"format": "eklo_task_answer_links_v1", "book_id": %1, "tasks": [
        {"task_number": 6, "task": {"page": 3, "position": 4}, "answers": [
            {"page": 3, "position": 1, "n_var": 3}, {"page": 3, "position": 9, "n_var": 1},
            {"page": "3", "position": 1, "n_var": 1}]},
        {"task_number": 9, "task": {"page": "x"}}, "junk",
        {"task_number": 5, "task": {"page": 1, "position": 1}, "answers": []}]})")
                              .arg(s.book_id)
                              .toUtf8());
    for (int round = 0; round < 2; ++round) { // a second application writes the same values again
        const TaskAnswerApplyResult result = _apply_task_answer_links_json(c, s.config, s.book_id, plan_path);
        EXPECT_EQ(result.tasks_linked, 1);
        EXPECT_EQ(result.answers_linked, 1);
        // The entries follow the order of the plan. A broken record is quoted as compact JSON with
        // its keys sorted, which is why n_var comes before page.
        const QStringList skipped{"Task 6: no markup link at page 3, position 9",
                                  R"(Task 6: invalid answer record {"n_var":1,"page":"3","position":1})",
                                  R"(Invalid task record: {"task":{"page":"x"},"task_number":9})",
                                  R"(Invalid task record: "junk")", "Task 5: no recognized SGF at page 1, position 1"};
        EXPECT_EQ(result.skipped, skipped);
        // The answer now points at the task's row. Its variation is the 3 of the plan and not the
        // 1 that its place in the text would give.
        EXPECT_EQ(link_state(s, answer.link_id), (LinkState{QVariant(*task.diagram_id), 3}));
        EXPECT_TRUE(QFileInfo(result.report_path).fileName().startsWith("plan_applied_"));
        EXPECT_EQ(read_text(result.report_path),
                  "Task / answer links applied\n===========================\nBook ID: " + QString::number(s.book_id) +
                      "\nTasks linked: 1\nAnswer slots updated: 1\n\nSkipped:\n- " + skipped.join("\n- ") + "\n");
    }

    // A failure half-way takes back the links already changed, and no report is written.
    refuse_variation_seven(s);
    const QList<LinkState> linked = all_links(s);
    const QStringList reports = files_in(folder);
    // The answer at position 2 is valid and comes first; the second one asks for variation 7 and
    // runs into the trigger.
    write_text(plan_path, QStringLiteral(R"({"format": "eklo_task_answer_links_v1", "book_id": %1, "tasks": [
        {"task_number": 6, "task": {"page": 3, "position": 4}, "answers": [
            {"page": 3, "position": 2, "n_var": 1}, {"page": 3, "position": 1, "n_var": 7}]}]})")
                              .arg(s.book_id)
                              .toUtf8());
    EXPECT_ANY_THROW(_apply_task_answer_links_json(c, s.config, s.book_id, plan_path));
    EXPECT_EQ(all_links(s), linked);
    // Slot 2 was due before the failing answer, so it would keep the task's row if the rollback
    // were missing.
    EXPECT_NE(link_state(s, second.link_id).diagram_id, QVariant(*task.diagram_id));
    EXPECT_EQ(files_in(folder), reports);
    // No transaction is left open after the error, so the connection can go on being used.
    EXPECT_FALSE(c->in_transaction());
    c->close();
}

// An odd page is paired with the even page after it, and slots are matched by position. Captions
// play no part: pages 11 and 12 are added without text.
void check_odd_even_linking(const SlotShelf &s, const QString &folder) {
    ConnectionPtr c = s.connect();
    const qint64 task_page = add_page(s, c, s.book_id, 11, {});
    const qint64 answer_page = add_page(s, c, s.book_id, 12, {});
    // Spaces before the SGF do not keep it from counting as recognized, while the empty text of
    // the next row does.
    const qint64 one = add_diagram(s, c, s.book_id, "  (;SZ[19]AB[aa])");
    const qint64 unrecognized = add_diagram(s, c, s.book_id, "");
    const qint64 three = add_diagram(s, c, s.book_id, "(;GM[1]FF[4]SZ[19])"); // a placeholder counts
    add_link(s, c, task_page, 1, one);
    add_link(s, c, task_page, 2, unrecognized);
    add_link(s, c, task_page, 3, three);
    // Two links for one answer slot. Here the later one gets updated and this one stays, unlike in
    // _dgr_existing_link, which returns the earlier.
    const qint64 stale = add_link(s, c, answer_page, 1, unrecognized);
    const qint64 counted = add_link(s, c, answer_page, 1, unrecognized);
    const qint64 answer_two = add_link(s, c, answer_page, 2, unrecognized);
    add_link(s, c, answer_page, 4, unrecognized);
    c->commit();

    // Page 11 is the only odd page from 10 to 12, so there is one task page, with 12 as its answer
    // page.
    const SimpleAnswerLinkResult result = _link_simple_answer_pages_to_recognized_tasks(c, s.config, s.book_id, 10, 12,
                                                                                        folder);
    EXPECT_EQ(result.task_pages, 1);
    EXPECT_EQ(result.answers_linked, 1);
    // Positions are taken from both pages together: 1 is linked, 2 has a task with empty SGF, 3
    // exists on the task page alone and 4 on the answer page alone.
    const QStringList skipped{"pages 11/12, position 2: task has no recognized SGF",
                              "pages 11/12, position 3: answer slot is missing",
                              "pages 11/12, position 4: task slot is missing"};
    EXPECT_EQ(result.skipped, skipped);
    EXPECT_EQ(link_state(s, counted), (LinkState{QVariant(one), 1}));
    EXPECT_EQ(link_state(s, stale), (LinkState{QVariant(unrecognized), 0}));
    EXPECT_EQ(link_state(s, answer_two), (LinkState{QVariant(unrecognized), 0}));
    EXPECT_EQ(QFileInfo(result.report_path).dir().absolutePath(), QDir(folder).absolutePath());
    EXPECT_TRUE(QFileInfo(result.report_path)
                    .fileName()
                    .startsWith(QStringLiteral("simple_answer_links_book_%1_").arg(s.book_id)));
    EXPECT_EQ(read_text(result.report_path),
              "Simple task / answer links applied\n==================================\nBook ID: " +
                  QString::number(s.book_id) +
                  "\nTask pages: 11-11 (odd pages)\nTask pages processed: 1\nAnswer slots linked (Var 1): 1\n\n"
                  "Skipped:\n- " +
                  skipped.join("\n- ") + "\n");

    // The odd pages are 5, 7 and 9. Page 5 has slots but page 6 does not exist, and the message
    // names that answer page; 7 and 9 fail as task pages. Though nothing is linked, a report is
    // still written, in a subfolder that the check does not create itself.
    const SimpleAnswerLinkResult range = _link_simple_answer_pages_to_recognized_tasks(c, s.config, s.book_id, 4, 9,
                                                                                       QDir(folder).filePath("sub"));
    EXPECT_EQ(range.task_pages, 0);
    EXPECT_EQ(range.skipped, (QStringList{"Page 6: no answer markup slots", "Page 7: no task markup slots",
                                          "Page 9: no task markup slots"}));
    EXPECT_TRUE(QFileInfo::exists(range.report_path));
    try {
        // From 10 to 10 there is no odd page, which is an error, whereas a range whose pages
        // merely lack slots gives a result with skipped entries.
        _link_simple_answer_pages_to_recognized_tasks(c, s.config, s.book_id, 10, 10, folder);
        ADD_FAILURE();
    } catch (const core::ValueError &e) {
        EXPECT_STREQ(e.what(), "Select at least one odd-numbered task page.");
    }
    c->close();
}

} // namespace eklo::book::testing
