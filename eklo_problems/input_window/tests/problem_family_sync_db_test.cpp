// A generated problem book on the PostgreSQL test server whose task is replaced, through the book
// save, by a problem picked in the unified problem database: what changes, what every refusal
// leaves untouched (seen from a second connection), the orphaned family and the options written
// only where they change.
#include "eklo_book/problem_book/problem_book_options.h"
#include "eklo_book/problem_book/tests/problem_book_db_fixture.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/input_window/book_save.h"
#include "eklo_problems/input_window/selected_record_repository.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace eklo::problems::input_window;
using eklo::book::problem_book::BookBuildResult;
using eklo::book::problem_book::PROBLEM_BOOK_LOCK_NAMESPACE;

namespace {

// Three answer paths; the second is the commented correct one.
const QString REPLACEMENT_SGF = QStringLiteral(
    "(;SZ[19]AB[cq][dq][eq]AW[cp][dp][ep](;B[bp];W[bo])(;B[bo]C[Correct];W[bp])(;B[ar]))");

// The record as picked in the problem database. The default id 103 is used by neither task of the
// book, whose problems are 101 and 102, so it passes the duplicate check. The id is a QVariant so
// that the refusal cases can hand in unusable values. The texts come in two languages, and the
// book's own language, uk, is the first.
QVariantMap replacement(const QVariant &id = 103) {
    return {{"problem_id", id},
            {"canonical_sgf", REPLACEMENT_SGF},
            {"tree_sha256", QString(64, u'c')},
            {"to_play", "B"},
            {"texts", QVariantList{QVariantMap{{"language_code", "uk"},
                                               {"title", "Нова"},
                                               {"question", "Чорні живуть."},
                                               {"explanation", "Кидок рятує."}},
                                   QVariantMap{{"language_code", "en"},
                                               {"title", "New"},
                                               {"question", "Black lives."},
                                               {"explanation", "The throw-in saves it."}}}}};
}

// Gives fixed answers to the save's questions, so that it runs through without a user.
struct NoQuestions : BookSaveQuestions {
    std::optional<bool> shared_sgf(const QString &) override { return false; }
    bool update_diagram(const QString &) override { return true; }
};

// Holds a generated book with two tasks, problem 101 as task 7 and problem 102 as task 8, each
// with one task diagram and two solution diagrams. A test changes rows with edit(), runs the real
// save with save() or refusal(), and compares what read() returns from outside the save's
// connection.
class FamilyReplacement : public eklo::book::problem_book::testing::ProblemBookDbTest {
protected:
    BookBuildResult book;

    void SetUp() override {
        // A fatal failure in the base SetUp returns only from that function. The macro passes it
        // on, so the next lines do not use a repository that was never set up.
        ASSERT_NO_FATAL_FAILURE(ProblemBookDbTest::SetUp());
        eklo::book::problem_book::ProblemBookOptions o = options();
        book = create_problem_book_in_database(*repo, snapshots({101, 102}), o, pg.schema());
    }
    // Puts in the schema for {b} and the book's id for {id}. Only these two exact marks are
    // replaced, so JSON braces such as {"language": 5} pass through unchanged. The statement is
    // taken by value because replace() works in place.
    QString sql(QString statement) const {
        return statement.replace("{b}", pg.schema()).replace("{id}", QString::number(book.book_id));
    }
    void edit(const QString &statement) {
        // Lets a case without preparation or undo leave its statement empty.
        if (statement.isEmpty()) return;
        auto c = pg.connect();
        c->run(sql(statement));
        // The save uses a connection of its own and would not see an uncommitted change.
        c->commit();
    }
    QStringList read(const QString &statement) { return seen(sql(statement)); }
    // Page, position and diagram of the slot that shows the named diagram.
    std::tuple<int, int, qint64> slot_of(const QString &name) {
        // The columns come back joined by "|", in the order page, position, diagram id. For a name
        // without a row, value() supplies empty text and all three numbers become 0.
        const QStringList row = read("SELECT p.page_number, l.position_on_page, d.diagram_id FROM {b}.book_diagrams d "
                                     "JOIN {b}.page_diagram_links l USING (diagram_id) JOIN {b}.book_pages p USING "
                                     "(page_id) WHERE d.book_id = {id} AND d.dia_name = '" +
                                     name + "'")
                                    .value(0)
                                    .split(u'|');
        return {row.value(0).toInt(), row.value(1).toInt(), row.value(2).toLongLong()};
    }
    // Everything a refused save must leave as it was.
    QStringList book_state() {
        // Lists the book's diagrams, links, texts, problem rows and time stamp as tagged lines, so
        // that two calls can be compared as plain lists. Long contents are reduced to their md5.
        // The coalesce calls matter because joining a NULL with || makes the whole line NULL.
        // UNION ALL promises no order, hence the final ORDER BY.
        return read("SELECT 'diagram ' || d.dia_name || ' ' || md5(coalesce(d.sgf, '')) || ' ' || "
                    "coalesce(d.symmetry, -1) FROM {b}.book_diagrams d WHERE d.book_id = {id} "
                    "UNION ALL SELECT 'link ' || l.link_id || ' ' || l.diagram_id || ' ' || coalesce(l.n_var, -1) "
                    "FROM {b}.page_diagram_links l JOIN {b}.book_pages p USING (page_id) WHERE p.book_id = {id} "
                    "UNION ALL SELECT 'text ' || t.page_id || ' ' || t.language || ' ' || md5(t.content) FROM "
                    "{b}.page_translations t JOIN {b}.book_pages p USING (page_id) WHERE p.book_id = {id} "
                    "UNION ALL SELECT 'row ' || sequence_number || ' ' || problem_id || ' ' || "
                    "md5(problem_snapshot::text) || ' ' || md5(layout_options::text) FROM {b}.book_problem_links "
                    "WHERE book_id = {id} UNION ALL SELECT 'stamp ' || updated_at FROM {b}.books WHERE book_id = {id} "
                    "ORDER BY 1");
    }
    QJsonObject options_of(int sequence) {
        // If the column holds a JSON string instead of an object, or the row is missing, the
        // result is an empty object. A test that finds keys here has therefore also shown that the
        // options are stored as an object.
        return QJsonDocument::fromJson(read("SELECT layout_options::text FROM {b}.book_problem_links WHERE book_id = "
                                            "{id} AND sequence_number = " +
                                            QString::number(sequence))
                                           .value(0)
                                           .toUtf8())
            .object();
    }
    BookSaveOutcome save(const QString &name, const QString &sgf, const std::optional<QVariantMap> &record,
                         std::function<void(const char *)> after_step = {}) {
        // The context is built from what the database holds for the named diagram, so a test
        // states only the name, the SGF and the optional record.
        const auto [page, position, diagram] = slot_of(name);
        // Read afresh for every save, so a test can move a slot to another path with plain SQL and
        // the next save picks it up. A task diagram has variant 0, solution diagrams count from 1.
        const int variant = read("SELECT coalesce(l.n_var, 0) FROM {b}.page_diagram_links l WHERE l.diagram_id = " +
                                 QString::number(diagram))
                                .value(0)
                                .toInt();
        BookSaveContext context;
        context.book_id = book.book_id;
        context.page_num = page;
        context.dia_position = position;
        context.n_var = variant;
        // Both ids are the same: the slot still shows the diagram that was loaded into the editor.
        context.dia_id = context.loaded_dia_id = diagram;
        context.confirm_updates = false;
        context.replacement_record = record;
        BookSaveParameters p;
        p.variant = variant;
        p.board_width = p.board_height = 19;
        BookDiagramSave saver(pg.connect(), pg.schema(), book.book_id);
        // The callback receives the name of each step from inside write(), while the transaction
        // is still open. That is the only moment when a test can observe the locks.
        saver.after_step = std::move(after_step);
        NoQuestions answers;
        // The generator returns the same SGF whatever arguments it is called with, so every
        // diagram the save writes can be compared with one known text.
        const BookSaveOutcome out = saver.write(
            context, p, [&](int, bool, int) { return sgf; }, answers);
        saver.close();
        return out;
    }
    // Turns the outcome into text: the message of the exception, or "saved" if none was thrown. A
    // save that wrongly succeeds then fails the comparison with a readable value.
    QString refusal(const QString &name, const QString &sgf, const std::optional<QVariantMap> &record) {
        try {
            save(name, sgf, record);
        } catch (const eklo::core::Error &e) {
            return e.message();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return "saved";
    }
};

// Builds a tree whose root has count branches of one move each. Column i % 19 and row i / 19 keep
// the points distinct, so no two branches are the same path: i = 20 gives B[bb], and the last one
// for count 51, i = 50, gives B[mc]. The points stay on the board up to a count of 361.
QString many_paths(int count) {
    QString sgf = "(;SZ[19]AB[cq]";
    for (int i = 0; i < count; ++i) sgf += QStringLiteral("(;B[%1%2])").arg(QChar(u'a' + i % 19), QChar(u'a' + i / 19));
    return sgf + ")";
}

} // namespace

// The repository serves a single record and is asked by id like any other. Here the id arrives as
// the text "12" and must still compare as the number 12.
TEST(SelectedRecordRepository, ServesOnlyItsOwnRecordAndRefusesRecordsWithoutAnId) {
    const _SelectedRecordRepository chosen(QVariantMap{{"problem_id", "12"}, {"canonical_sgf", "(;SZ[9])"}});
    EXPECT_EQ(chosen.problem_id(), 12);
    ASSERT_TRUE(chosen.get_problem(12));
    EXPECT_EQ(chosen.get_problem(12)->value("canonical_sgf"), "(;SZ[9])");
    EXPECT_FALSE(chosen.get_problem(13));
    // No value, zero, a negative number, text that is no number, and a fraction. The last matters
    // because QVariant converts 2.5 to an integer without reporting an error, so the fraction has
    // to be refused explicitly.
    for (const QVariant &id : {QVariant(), QVariant(0), QVariant(-4), QVariant("abc"), QVariant(2.5)}) {
        try {
            _SelectedRecordRepository bad(QVariantMap{{"problem_id", id}});
            // Reached only when the constructor accepted the id; it names the value that slipped
            // through.
            ADD_FAILURE() << id.toString().toStdString();
        } catch (const eklo::core::RuntimeError &e) {
            EXPECT_EQ(e.message(), "The selected Problems DB record has no valid problem ID.");
        }
    }
}

// Follows one replacement through everything it touches: the problem row and its snapshot, the
// layout options on both rows, the three diagrams of the family and the page texts in both
// languages. Task 8 shares these pages and serves as the control, of which only the layout options
// may change.
TEST_F(FamilyReplacement, SwapsTheTasksProblemItsAnswersAndTheTextsUnderItsDiagrams) {
    const auto [task_page, task_position, task_diagram] = slot_of("Problem 7");
    const int answer_page = std::get<0>(slot_of("Problem 7 - solution 1"));
    const QStringList texts_before = read("SELECT p.page_number || ' ' || t.language || ' ' || t.content FROM "
                                          "{b}.page_translations t JOIN {b}.book_pages p USING (page_id) WHERE "
                                          "p.book_id = {id} ORDER BY p.page_number, t.language");
    // Set at the end of the callback. Without it, a save that never reported the "family" step
    // would skip the lock checks and the test would still pass.
    bool checked_locks = false;
    const BookSaveOutcome out = save("Problem 7", REPLACEMENT_SGF, replacement(), [&](const char *step) {
        // Comparing through string_view compares the characters; two const char pointers would be
        // compared by address.
        if (std::string_view(step) != "family") return;
        // Inside the save, before its commit: a regeneration of the book would wait.
        auto other = pg.connect();
        // The try variant returns false at once when another transaction holds the lock. A waiting
        // call would hang for ever, because the save that holds the lock runs in this same thread
        // and cannot go on until the callback returns.
        EXPECT_FALSE(other
                         ->run("SELECT pg_try_advisory_xact_lock(?, ?)",
                               {PROBLEM_BOOK_LOCK_NAMESPACE, static_cast<int>(book.book_id)})
                         .rows.value(0)
                         .value(0)
                         .toBool());
        // SKIP LOCKED leaves out a row that another transaction has locked, so an empty result
        // means that the lock is held, again without waiting for it.
        EXPECT_TRUE(other
                        ->run(sql("SELECT 1 FROM {b}.book_problem_links WHERE book_id = {id} AND sequence_number = 7 "
                                  "FOR UPDATE SKIP LOCKED"))
                        .rows.isEmpty())
            << "the family's row is locked";
        // Ends the transaction, and with it any lock the probes did obtain, before the save
        // continues.
        other->rollback();
        other->close();
        checked_locks = true;
    });
    EXPECT_TRUE(checked_locks);
    EXPECT_EQ(out.replacement_problem_id, 103);
    // The task page comes first, then the answer page. The latter appears once although both
    // answer diagrams stand on it.
    EXPECT_EQ(out.replacement_pages, (QList<int>{task_page, answer_page}));

    // The snapshot takes its question from the uk text and its secondary question from the en
    // text. Problem 102 has no secondary question, which explains the two spaces in the expected
    // line for task 8. The ? operator tests for a key: the SGF itself is not kept in the snapshot.
    EXPECT_EQ(read("SELECT sequence_number || ' ' || problem_id || ' ' || trim(source_tree_sha256) || ' ' || "
                   "(problem_snapshot ->> 'question') || ' ' || (problem_snapshot ->> 'secondary_question') || ' ' || "
                   "(problem_snapshot ? 'canonical_sgf') FROM {b}.book_problem_links WHERE book_id = {id} "
                   "ORDER BY sequence_number"),
              (QStringList{"7 103 " + QString(64, u'c') + " Чорні живуть. Black lives. false",
                           "8 102 " + QString::number(102).rightJustified(64, u'0') + " Black to play.  false"}));
    // The commented correct path first, then the others; the old problem's pin is gone.
    for (const int sequence : {7, 8}) {
        // The options belong to the whole book and are repeated on each row, so task 8's row must
        // carry the new selection too. In [2,1] the position in the list is the answer slot and
        // the number is the path: REPLACEMENT_SGF has its "Correct" comment on the second branch,
        // so slot 1 shows path 2, and path 1 follows in slot 2.
        const QJsonObject o = options_of(sequence);
        EXPECT_EQ(QJsonDocument(o.value("selected_solution_variations").toObject()).toJson(QJsonDocument::Compact),
                  R"({"103":[2,1]})")
            << sequence;
        EXPECT_EQ(o.value("solution_policy").toString(), "selected");
        EXPECT_EQ(o.value("language").toString(), "uk") << "the other options stay";
    }
    // All three diagrams store the same complete SGF; n_var alone decides which path each one
    // shows. The links therefore have to follow the selection above: 2 for solution 1 and 1 for
    // solution 2.
    EXPECT_EQ(read("SELECT d.dia_name || ' ' || l.n_var || ' ' || (d.sgf = '" + REPLACEMENT_SGF +
                   "') FROM {b}.book_diagrams d JOIN {b}.page_diagram_links l USING (diagram_id) WHERE d.book_id = "
                   "{id} AND d.dia_name LIKE 'Problem 7%' ORDER BY d.dia_name"),
              (QStringList{"Problem 7 0 true", "Problem 7 - solution 1 2 true", "Problem 7 - solution 2 1 true"}));

    // Under Problem 7's diagrams the new texts in the book's and the second language; Problem 8's
    // stay, and so do the pages without the family.
    const QStringList texts = read("SELECT p.page_number || ' ' || t.language || ' ' || t.content FROM "
                                   "{b}.page_translations t JOIN {b}.book_pages p USING (page_id) WHERE "
                                   "p.book_id = {id} ORDER BY p.page_number, t.language");
    // The first three rows come from pages before the task page, so they have to be identical to
    // the texts read before the save.
    EXPECT_EQ(texts.mid(0, 3), texts_before.mid(0, 3));
    // Only the paragraph below each diagram of the family is exchanged. The headings stay as they
    // were, which is why "Problem title 101" still stands above the new question. Every answer
    // diagram of the family gets the same explanation.
    EXPECT_EQ(texts.mid(3),
              (QStringList{"3 en # Problems\n\n### @DIAGRAM1:Problem 7@\nBlack lives.\n\n### "
                           "@DIAGRAM2:Problem 8@\n",
                           "3 uk # Задачі\n\n### @DIAGRAM1:Задача 7. Problem title 101@\nЧорні живуть.\n\n### "
                           "@DIAGRAM2:Задача 8. Problem title 102@\nBlack to play.\n",
                           "4 en # Solutions\n\n### @DIAGRAM1:Solution 7.1@\nThe throw-in saves it.\n\n### "
                           "@DIAGRAM2:Solution 7.2@\nThe throw-in saves it.\n\n### @DIAGRAM3:Solution 8.1@\n\n### "
                           "@DIAGRAM4:Solution 8.2@\n",
                           "4 uk # Розв’язання\n\n### @DIAGRAM1:Відповідь 7.1. Problem title 101@\nКидок "
                           "рятує.\n\n### @DIAGRAM2:Відповідь 7.2. Problem title 101@\nКидок рятує.\n\n### "
                           "@DIAGRAM3:Відповідь 8.1. Problem title 102@\nThe hane works.\n\n### "
                           "@DIAGRAM4:Відповідь 8.2. Problem title 102@\nThe hane works.\n"}));
    // The diagram is updated in place and keeps its id, so links that refer to it stay valid.
    EXPECT_EQ(task_diagram, std::get<2>(slot_of("Problem 7")));
}

// All cases run on the same book, one after the other, so the order of the list matters. Each
// compares book_state() before and after the refused save, which also catches a partial write or a
// changed time stamp.
TEST_F(FamilyReplacement, EveryRefusalLeavesTheBookAsItWas) {
    struct Case {
        const char *name;
        QString sgf;
        std::optional<QVariantMap> record;
        // Statements that bring the book into the state a case needs and back again. The last case
        // has no undo because it removes every problem row, so no case that needs those rows can
        // follow it.
        QString prepare, undo;
        QString message;
    };
    // Two paths fill the two answer slots exactly. Cases that use this SGF pass the check on the
    // number of paths, so the message they get comes from the rule they are about.
    const QString two_paths = "(;SZ[19]AB[cq](;B[bp])(;B[bo]))";
    // A line without branches counts as one path, one short of the two slots.
    const QString one_path = "(;SZ[19]AB[cq];B[bp])";
    QVariantMap no_id = replacement();
    no_id.remove("problem_id");
    // 51 is the smallest number of paths that is refused. The broken options are a JSON string
    // holding cut-off JSON, so unpacking the string does not yield an object either. For the
    // orphaned tasks, the first lacks a diagram of type 'problem', and the second has no other row
    // left to take the book's options from. Task 7's row stays deleted between these two, which
    // the second allows for by deleting all rows anyway.
    const std::vector<Case> cases{
        {"no problem id", two_paths, no_id, {}, {}, "The selected Problems DB record has no valid problem ID."},
        {"zero id", two_paths, replacement(0), {}, {}, "The selected Problems DB record has no valid problem ID."},
        {"negative id", two_paths, replacement(-3), {}, {}, "The selected Problems DB record has no valid problem ID."},
        {"a problem that is another task",
         two_paths,
         replacement(102),
         {},
         {},
         "Problem #102 is already used as task 8 in this book."},
        {"fewer paths than answer slots",
         one_path,
         replacement(),
         {},
         {},
         "The replacement problem has 1 solution(s), but this book has 2 answer slot(s) for the task."},
        {"more than 50 paths",
         many_paths(51),
         replacement(),
         {},
         {},
         "The replacement problem has more than 50 solution paths."},
        {"options that are no JSON object", two_paths, replacement(),
         "UPDATE {b}.book_problem_links SET layout_options = to_jsonb('{\"language\": '::text) WHERE book_id = {id} "
         "AND sequence_number = 7",
         "UPDATE {b}.book_problem_links SET layout_options = (SELECT layout_options FROM {b}.book_problem_links WHERE "
         "book_id = {id} AND sequence_number = 8) WHERE book_id = {id} AND sequence_number = 7",
         "The layout settings of Problem 7 in this book are not a JSON object."},
        {"an options field of the wrong type", two_paths, replacement(),
         "UPDATE {b}.book_problem_links SET layout_options = layout_options || '{\"language\": 5}' WHERE "
         "book_id = {id} AND sequence_number = 7",
         "UPDATE {b}.book_problem_links SET layout_options = layout_options || '{\"language\": \"uk\"}' WHERE "
         "book_id = {id} AND sequence_number = 7",
         "Stored option 'language' has the wrong type"},
        {"an orphaned task without its task diagram", two_paths, replacement(),
         "DELETE FROM {b}.book_problem_links WHERE book_id = {id} AND sequence_number = 7; UPDATE "
         "{b}.book_diagrams SET diagram_type = 'manual' WHERE book_id = {id} AND dia_name = 'Problem 7'",
         "UPDATE {b}.book_diagrams SET diagram_type = 'problem' WHERE book_id = {id} AND dia_name = 'Problem 7'",
         "The orphaned Problem 7 diagram was not found."},
        {"an orphaned task in a book without rows",
         two_paths,
         replacement(),
         "DELETE FROM {b}.book_problem_links WHERE book_id = {id}",
         {},
         "The generated book definition has no layout settings."},
    };
    for (const Case &c : cases) {
        edit(c.prepare);
        // Taken after the preparation, so that the case's own edit does not count as a change made
        // by the save.
        const QStringList before = book_state();
        EXPECT_EQ(refusal("Problem 7", c.sgf, c.record), c.message) << c.name;
        EXPECT_EQ(book_state(), before) << c.name;
        edit(c.undo);
    }
}

// A family is orphaned when its diagrams and pages exist but its problem row is gone. An ordinary
// save leaves it that way; a replacement brings enough data to create the row again.
TEST_F(FamilyReplacement, AnOrphanedFamilyGetsItsRowBackFromAReplacement) {
    const int task_page = std::get<0>(slot_of("Problem 7"));
    const int answer_page = std::get<0>(slot_of("Problem 7 - solution 1"));
    // Row 8 is still there after the delete below, and its options are the pattern for the row
    // that is created anew.
    const QJsonObject book_options = options_of(8);
    edit("DELETE FROM {b}.book_problem_links WHERE book_id = {id} AND sequence_number = 7");

    // Without a replacement only the saved slot's diagram changes.
    const QString plain = "(;SZ[19]AB[cq](;B[bp])(;B[bo]))";
    const QStringList before = book_state();
    save("Problem 7", plain, std::nullopt);
    QStringList changed;
    for (const QString &row : book_state()) {
        // Keeps the lines that are new or different. The time stamp is left out because a
        // successful save may move it.
        if (!before.contains(row) && !row.startsWith("stamp ")) changed << row;
    }
    // PostgreSQL's md5() returns lower-case hex digits, as toHex() does, so the digest can be
    // compared directly with the line from book_state(). The trailing 0 in the expected line is
    // the stored symmetry; -1 would stand for NULL.
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(plain.toUtf8(), QCryptographicHash::Md5).toHex());
    EXPECT_EQ(changed, QStringList{"diagram Problem 7 " + digest + " 0"});

    const BookSaveOutcome out = save("Problem 7", REPLACEMENT_SGF, replacement());
    EXPECT_EQ(out.replacement_problem_id, 103);
    // The pages of the new row come from where the family's diagrams stand now. Two answer
    // diagrams on the same page give a single entry in the array.
    EXPECT_EQ(read("SELECT problem_id || ' ' || task_page || ' ' || answer_pages::text FROM {b}.book_problem_links "
                   "WHERE book_id = {id} AND sequence_number = 7"),
              QStringList{QStringLiteral("103 %1 {%2}").arg(task_page).arg(answer_page)});
    // The expected options are the book's own with two changes: the entry for problem 103 is added
    // beside whatever selections are already there, and the policy becomes "selected". Both rows
    // must end up with this same object.
    QJsonObject expected = book_options;
    QJsonObject selected = expected.value("selected_solution_variations").toObject();
    selected.insert("103", QJsonArray{2, 1});
    expected.insert("selected_solution_variations", selected);
    expected.insert("solution_policy", "selected");
    EXPECT_EQ(options_of(7), expected) << "the book's options, as the first remaining row holds them";
    EXPECT_EQ(options_of(8), expected);
}

TEST_F(FamilyReplacement, LayoutOptionsAreWrittenOnlyOnRowsWhoseValueChanges) {
    // xmin is the transaction that wrote the current version of a row. Even an UPDATE that sets
    // the same values gives the row a new one, so equal lists prove that no row was written at
    // all.
    const auto versions = [this] {
        return read("SELECT sequence_number || ' ' || xmin FROM {b}.book_problem_links WHERE book_id = {id} "
                    "ORDER BY sequence_number");
    };
    const QString sgf = "(;SZ[19]AB[cq](;B[bp])(;B[bo]))";
    // Task 8's options stored as a JSON text: read as the object they hold.
    edit("UPDATE {b}.book_problem_links SET layout_options = to_jsonb(layout_options::text) WHERE book_id = {id} AND "
         "sequence_number = 8");
    // Saving a solution diagram without a replacement also pins the paths shown in the task's
    // answer slots.
    save("Problem 7 - solution 1", sgf, std::nullopt);
    // Finding keys here shows that the options, stored as a JSON string a moment ago, were written
    // back as an object. Row 7 must hold the same value.
    const QJsonObject pinned = options_of(8);
    EXPECT_EQ(pinned.value("language").toString(), "uk");
    EXPECT_EQ(pinned.value("solution_policy").toString(), "selected");
    EXPECT_EQ(options_of(7), pinned);

    const QStringList after_first = versions();
    // The two slots already show the pinned paths, so saving the second one produces the selection
    // that is stored, and neither row may be touched.
    save("Problem 7 - solution 2", sgf, std::nullopt);
    EXPECT_EQ(versions(), after_first) << "an unchanged selection writes no row";

    // Moves slot 1 to path 2 behind the save's back. save() takes the variant from this link, so
    // the next save has a different selection to store.
    edit("UPDATE {b}.page_diagram_links l SET n_var = 2 FROM {b}.book_diagrams d WHERE d.diagram_id = l.diagram_id "
         "AND d.book_id = {id} AND d.dia_name = 'Problem 7 - solution 1'");
    save("Problem 7 - solution 1", sgf, std::nullopt);
    const QStringList after_change = versions();
    // Both rows must have been rewritten, not just the row of the saved task, because each carries
    // a copy of the book's options.
    for (qsizetype i = 0; i < after_change.size(); ++i) EXPECT_NE(after_change[i], after_first[i]);
    // Both slots now show path 2. The list keeps one number for each slot in slot order, so the
    // repeated path is not merged into one entry.
    EXPECT_EQ(
        QJsonDocument(options_of(8).value("selected_solution_variations").toObject()).toJson(QJsonDocument::Compact),
        R"({"101":[2,2]})");
}
