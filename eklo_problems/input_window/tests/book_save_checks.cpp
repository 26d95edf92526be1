/*
 * Runs real saves against a prepared book database and checks the returned outcome, the questions
 * asked and the rows left behind. Questions are answered from scripted queues, and the saved SGF
 * comes from a stub writer, so each case controls exactly what the save sees. Results are read
 * over separate connections, which therefore show committed work only. Within a check the steps
 * build on each other: links added and records created early are the starting point of later
 * steps, so their order matters.
 */
#include "eklo_problems/input_window/tests/book_save_checks.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/row.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/errors.h"
#include "eklo_problems/input_window/book_save.h"
#include "eklo_problems/input_window/book_save_multiple.h"

#include <gtest/gtest.h>

#include <deque>

namespace eklo::problems::input_window::testing {

namespace {

// A scripted user: each question takes the next answer from its queue. A question without an
// answer left fails the test and is answered with cancel or no, the replies that decline the
// write. Empty queues thus assert that a save asks nothing. For the shared question, true asks for
// a separate record, false updates the shared one and nullopt cancels.
struct Answers : BookSaveQuestions {
    std::deque<std::optional<bool>> shared;
    std::deque<bool> updates;
    QStringList asked;
    std::optional<bool> shared_sgf(const QString &text) override {
        // Recorded before the queue is looked at, so an unexpected question is listed as well.
        asked << text;
        if (shared.empty()) {
            ADD_FAILURE() << "unexpected Shared SGF question: " << text.toStdString();
            return std::nullopt;
        }
        const auto a = shared.front();
        shared.pop_front();
        return a;
    }
    bool update_diagram(const QString &text) override {
        asked << text;
        if (updates.empty()) {
            ADD_FAILURE() << "unexpected update question: " << text.toStdString();
            return false;
        }
        const bool a = updates.front();
        updates.pop_front();
        return a;
    }
};

// A shelf without a schema uses the bare table name, so the same statements serve both kinds of
// shelf.
QString table(const SaveShelf &s, const char *name) {
    return s.schema.isEmpty() ? QString::fromLatin1(name) : book::qualified_table(s.schema, QString::fromLatin1(name));
}

// A diagram of 0 is stored as NULL, which makes a marked slot that shows no diagram yet. The
// commit is needed because the saves under test use connections of their own.
qint64 add_link(const SaveShelf &s, qint64 page, qint64 diagram, int position, int variant) {
    auto c = s.connect();
    const qint64 id = book::testing::insert_returning_key(
        c,
        "INSERT INTO " + table(s, "page_diagram_links") +
            " (page_id, diagram_id, position_on_page, n_var) VALUES (?, ?, ?, ?)",
        {page, diagram ? QVariant(diagram) : QVariant(), position, variant}, "link_id");
    c->commit();
    c->close();
    return id;
}

// Every diagram's SGF and every link, read from a connection of its own.
struct Snapshot {
    QStringList diagrams, links;
    // Compares both lists cell by cell, so a single changed SGF, variant or link makes two
    // snapshots differ.
    bool operator==(const Snapshot &) const = default;
};
QStringList rows_text(const QList<book::Row> &rows) {
    QStringList out;
    for (const book::Row &r : rows) {
        QStringList cells;
        // NULL is spelled out so that it cannot be mistaken for an empty text in a comparison.
        for (const QVariant &v : r.values()) cells << (v.isNull() ? QStringLiteral("NULL") : v.toString());
        out << cells.join(u'|');
    }
    return out;
}
// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of Snapshot. With it, a failed comparison prints the rows instead of raw bytes.
void PrintTo(const Snapshot &s, std::ostream *os) {
    *os << s.diagrams.join(" / ").toStdString() << " // " << s.links.join(" / ").toStdString();
}
// Ordering by key makes two snapshots of unchanged tables equal, whatever order the database would
// return the rows in. Only diagrams and links are covered, so a change to other tables goes
// unnoticed here.
Snapshot snapshot(const SaveShelf &s) {
    auto c = s.connect();
    Snapshot out;
    out.diagrams = rows_text(c->execute("SELECT diagram_id, dia_name, sgf, symmetry, diagram_type FROM " +
                                        table(s, "book_diagrams") + " ORDER BY diagram_id")
                                 .fetchall());
    out.links = rows_text(c->execute("SELECT link_id, page_id, diagram_id, position_on_page, n_var FROM " +
                                     table(s, "page_diagram_links") + " ORDER BY link_id")
                              .fetchall());
    c->commit();
    c->close();
    return out;
}

// A missing diagram reads as an empty text, as does one whose SGF is NULL.
QString stored_sgf(const SaveShelf &s, qint64 diagram) {
    auto c = s.connect();
    const auto row = c->execute("SELECT sgf FROM " + table(s, "book_diagrams") + " WHERE diagram_id = ?", {diagram})
                         .fetchone();
    c->commit();
    c->close();
    return row ? (*row)[0].toString() : QString();
}

struct SlotRead {
    qint64 diagram = 0;
    // A variant of -1 marks a slot without a link, since 0 is a valid variant.
    int variant = -1;
};
SlotRead slot(const SaveShelf &s, qint64 page_id, int position) {
    auto c = s.connect();
    const auto row = c->execute("SELECT diagram_id, n_var FROM " + table(s, "page_diagram_links") +
                                    " WHERE page_id = ? AND position_on_page = ?",
                                {page_id, position})
                         .fetchone();
    c->commit();
    c->close();
    return row ? SlotRead{(*row)[0].toLongLong(), (*row)[1].toInt()} : SlotRead{};
}

// The two branches after the setup stones are two answer variants, so saving variant 2 fits this
// SGF while variant 3 is refused.
const QString EDITED = QStringLiteral("(;FF[4]GM[1]SZ[9]AB[cc][dd]AW[ee](;B[ff])(;B[gg]))");

// Ignores what the save passes in and returns the fixed text, so a stored SGF can be compared with
// it exactly.
BookSgfWriter writer(const QString &sgf = EDITED) {
    return [sgf](int, bool, int) { return sgf; };
}

// Models an editor whose current diagram is still the one it loaded, hence the same id twice.
// Passing 0 does not mean "no diagram": checks that need none reset both ids afterwards.
BookSaveContext opened_on(const SaveShelf &s, int page, int position, qint64 dia, int variant = 0) {
    BookSaveContext c;
    c.book_id = s.ids.book_en;
    c.page_num = page;
    c.dia_position = position;
    c.n_var = variant;
    c.dia_id = dia;
    c.loaded_dia_id = dia;
    c.board_width = c.board_height = 9;
    return c;
}

// Page and position are left at their defaults. Checks set them only to aim the save at a slot
// other than the one that was opened.
BookSaveParameters quick(int variant = 0) {
    BookSaveParameters p;
    p.variant = variant;
    p.board_width = p.board_height = 9;
    return p;
}

// Each save gets a saver and connection of its own, closed before returning, so what the next step
// reads was committed by this one.
BookSaveOutcome save(const SaveShelf &s, const BookSaveContext &context, const BookSaveParameters &parameters,
                     Answers &answers, const BookSgfWriter &make = writer()) {
    BookDiagramSave saver(s.connect(), s.schema, context.book_id);
    EXPECT_TRUE(saver.schema_supported());
    BookSaveOutcome out = saver.write(context, parameters, make, answers);
    saver.close();
    return out;
}

// Returns the message of the refused save. The answers are empty, so a refusal also has to come
// before any question. When the save goes through, the result is a marker that matches none of the
// expected messages, and the comparison fails visibly.
QString refusal(const SaveShelf &s, const BookSaveContext &context, const BookSaveParameters &parameters,
                const BookSgfWriter &make = writer()) {
    Answers none;
    try {
        save(s, context, parameters, none, make);
    } catch (const core::Error &e) {
        return e.message();
    }
    return QStringLiteral("<saved>");
}

} // namespace

// Follows one slot through an update, a declined update and the creation of a record in an empty
// slot.
void check_save_updates_and_creates(const SaveShelf &s) {
    const auto &ids = s.ids;
    // The slot the editor opened, its record shown nowhere else: updated after the question.
    Answers yes;
    yes.updates = {true};
    BookSaveParameters p = quick(2);
    p.symmetry = 0;
    p.board_width = 3; // below the least size: stored as 5
    const BookSaveOutcome updated = save(s, opened_on(s, 1, 2, ids.diagram9), p, yes);
    // Stops the check here when nothing was saved, because the expectations below read fields of a
    // completed save.
    ASSERT_TRUE(updated.saved);
    EXPECT_FALSE(updated.created);
    EXPECT_EQ(updated.dia_id, ids.diagram9);
    EXPECT_EQ(updated.width, 5);
    EXPECT_EQ(yes.asked, QStringList{QStringLiteral("Diagram %1 already exists. Update it?").arg(ids.diagram9)});
    EXPECT_EQ(updated.notice,
              QStringLiteral("Diagram %1 updated in Book DB (page 1, position 2, var 2)").arg(ids.diagram9));
    EXPECT_EQ(stored_sgf(s, ids.diagram9), EDITED);
    EXPECT_EQ(slot(s, ids.page1, 2).variant, 2);

    // No to the update question writes nothing.
    const Snapshot before = snapshot(s);
    Answers no;
    no.updates = {false};
    // The writer returns another SGF than the one just stored, so a write made despite the answer
    // would show in the snapshot.
    EXPECT_FALSE(save(s, opened_on(s, 1, 2, ids.diagram9), quick(), no, writer("(;SZ[9]AB[aa])")).saved);
    EXPECT_EQ(snapshot(s), before);

    // A slot whose link shows no diagram: a new record named by the slot.
    const qint64 empty_link = add_link(s, ids.page3, 0, 4, 0);
    (void)empty_link;
    Answers quiet;
    BookSaveContext fresh = opened_on(s, 3, 4, 0);
    // Both ids are cleared so that the save has no source record to fall back on. The empty answer
    // queues then show that creating a record asks nothing.
    fresh.dia_id.reset();
    fresh.loaded_dia_id.reset();
    fresh.confirm_updates = false;
    const BookSaveOutcome created = save(s, fresh, quick(), quiet);
    ASSERT_TRUE(created.saved);
    EXPECT_TRUE(created.created);
    EXPECT_EQ(slot(s, ids.page3, 4).diagram, created.dia_id);
    EXPECT_EQ(created.notice, QStringLiteral("New diagram saved to Book DB with Dia_ID=%1, variant=0, symmetry=0\n"
                                             "Location: Book %2, Page 3, Position 4")
                                  .arg(created.dia_id)
                                  .arg(ids.book_en));
}

// Every refusal is checked twice: for its exact message and for leaving diagrams and links
// untouched.
void check_save_refusals(const SaveShelf &s) {
    const auto &ids = s.ids;
    const Snapshot before = snapshot(s);
    struct Case {
        const char *name;
        BookSaveContext context;
        BookSaveParameters parameters;
        QString message;
    };
    // Page 3 has no link at position 1, so the place is unmarked although the opened diagram
    // exists.
    BookSaveContext unmarked = opened_on(s, 3, 1, ids.diagram9);
    BookSaveContext two_variants = opened_on(s, 1, 2, ids.diagram9);
    BookSaveContext shared_without_source = opened_on(s, 1, 2, 0);
    shared_without_source.dia_id.reset();
    shared_without_source.loaded_dia_id.reset();
    // Sharing points another slot at the editor's current record. The context next to it has no
    // record, so there is nothing to share.
    BookSaveParameters share = quick();
    share.share = true;
    share.page = 2;
    share.position = 1;
    BookSaveContext replacing_answer = opened_on(s, 2, 1, ids.diagram_no_sgf);
    // The record is complete enough to carry an id and an SGF, so the refusal comes from the slot:
    // its diagram is no generated task.
    replacing_answer.replacement_record = QVariantMap{{"problem_id", 5}, {"canonical_sgf", "(;SZ[19])"}};
    const std::vector<Case> cases{
        {"unmarked slot", unmarked, quick(),
         "Для выбранного места нет ссылки, созданной разметкой: стр.3, поз.1.\nДля этой позиции уже есть варианты: "
         "нет.\n\nСначала исправьте разметку страницы или выберите существующий вариант."},
        {"variant the SGF lacks", two_variants, quick(3),
         "Variant 3 cannot be saved: the edited SGF contains only 2 answer variant(s). Use New Variant before "
         "entering the moves, then save the newly created branch."},
        {"share without a source", shared_without_source, share,
         "The current SGF is not linked to a Book DB diagram. Open the source with File -> Open SGF from DB before "
         "linking it to another place."},
        {"replacement on a diagram that is no task", replacing_answer, quick(),
         "A Problems DB record can replace only the generated task diagram (Var 0)."},
    };
    // One snapshot taken before the loop serves all cases, because none of them may change
    // anything.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(s, c.context, c.parameters), c.message);
        EXPECT_EQ(snapshot(s), before);
    }
    // A slot of two links names the rectangle.
    add_link(s, ids.page2, ids.diagram9, 1, 1);
    EXPECT_TRUE(refusal(s, opened_on(s, 2, 1, ids.diagram9), quick())
                    .startsWith("Multiple links exist for the same markup rectangle"));
}

// Works through what happens to a record shown in several places. After the cancelled save, each
// step starts from the links the previous one left.
void check_shared_records(const SaveShelf &s) {
    const auto &ids = s.ids;
    // Problem 2 is shown at p.1 #2 and at two more slots.
    add_link(s, ids.page2, ids.diagram9, 2, 0);
    add_link(s, ids.page3, ids.diagram9, 1, 1);
    const QString original = stored_sgf(s, ids.diagram9);
    // The question lists the other places only, each with its variant. The slot being saved
    // appears in the explanation of the Yes answer.
    const QString question = QStringLiteral(
                                 "This SGF (Dia_ID %1) is also shown at p. 2 #2 (Var 0), p. 3 #1 (Var 1).\n\n"
                                 "Yes: save a separate SGF for p. 1 #2 only; the other places keep the "
                                 "current SGF.\nNo: update the shared SGF everywhere.")
                                 .arg(ids.diagram9);
    BookSaveContext own = opened_on(s, 1, 2, ids.diagram9);
    // Switches off the update question, so the shared question is the only one that can come up.
    own.confirm_updates = false;

    // Cancel writes nothing.
    const Snapshot before = snapshot(s);
    Answers cancel;
    cancel.shared = {std::nullopt};
    EXPECT_FALSE(save(s, own, quick(), cancel).saved);
    EXPECT_EQ(cancel.asked, QStringList{question});
    EXPECT_EQ(snapshot(s), before);

    // Yes: a record of its own for this slot, the others keep theirs.
    Answers yes;
    yes.shared = {true};
    const BookSaveOutcome separate = save(s, own, quick(), yes);
    ASSERT_TRUE(separate.saved);
    EXPECT_TRUE(separate.created);
    EXPECT_NE(separate.dia_id, ids.diagram9);
    EXPECT_EQ(slot(s, ids.page1, 2).diagram, separate.dia_id);
    EXPECT_EQ(stored_sgf(s, ids.diagram9), original);
    EXPECT_EQ(slot(s, ids.page2, 2).diagram, ids.diagram9);

    // No: from p.2 #2 the shared record itself is updated.
    Answers no;
    // After the previous step the record is still shown at p.2 #2 and p.3 #1, so the question is
    // due again.
    no.shared = {false};
    BookSaveContext second = opened_on(s, 2, 2, ids.diagram9);
    second.confirm_updates = false;
    ASSERT_TRUE(save(s, second, quick(), no).saved);
    EXPECT_EQ(stored_sgf(s, ids.diagram9), EDITED);
    EXPECT_EQ(slot(s, ids.page3, 1).diagram, ids.diagram9);

    // Saving into another slot whose record is shown elsewhere: a new record without asking.
    Answers quiet;
    // The target, p.3 #1, shows a record that p.2 #2 shows too. Overwriting it would change that
    // other place, so the slot gets a record of its own, and the old SGF is checked to be intact.
    BookSaveContext elsewhere = opened_on(s, 1, 2, separate.dia_id);
    elsewhere.confirm_updates = false;
    BookSaveParameters to_p3 = quick(1);
    to_p3.page = 3;
    to_p3.position = 1;
    const BookSaveOutcome detached = save(s, elsewhere, to_p3, quiet, writer("(;SZ[9]AB[aa](;B[bb]))"));
    ASSERT_TRUE(detached.saved);
    EXPECT_TRUE(detached.created);
    EXPECT_EQ(slot(s, ids.page3, 1).diagram, detached.dia_id);
    EXPECT_EQ(stored_sgf(s, ids.diagram9), EDITED);

    // Sharing: p.2 #1 shows the source record the editor opened, which takes the edited SGF.
    BookSaveParameters share = quick(1);
    // The target is p.2 #1 while the source stays the record of p.1 #2, so afterwards one record
    // serves both slots.
    share.page = 2;
    share.position = 1;
    share.share = true;
    BookSaveContext source = opened_on(s, 1, 2, separate.dia_id);
    source.confirm_updates = false;
    ASSERT_TRUE(save(s, source, share, quiet, writer("(;SZ[9]AB[ab](;B[bc]))")).saved);
    EXPECT_EQ(slot(s, ids.page2, 1).diagram, separate.dia_id);
    EXPECT_EQ(slot(s, ids.page2, 1).variant, 1);
    EXPECT_EQ(stored_sgf(s, separate.dia_id), "(;SZ[9]AB[ab](;B[bc]))");

    // A pinned slot is never redirected: neither the page nor the share flag move it.
    BookSaveContext pinned = opened_on(s, 1, 2, separate.dia_id);
    pinned.confirm_updates = false;
    // Three places compete here: the context says p.1 #2, the parameters say p.2 #1 with sharing,
    // and the pin says p.1 #1. The save has to land on the pinned one.
    pinned.recognition_target = QVariantMap{{"page_num", 1}, {"dia_position", 1}, {"n_var", 0}};
    const BookSaveOutcome fixed = save(s, pinned, share, quiet);
    ASSERT_TRUE(fixed.saved);
    EXPECT_EQ(fixed.page, 1);
    EXPECT_EQ(fixed.position, 1);
    EXPECT_EQ(slot(s, ids.page1, 1).diagram, fixed.dia_id);
}

// Stops a save after each of its steps and checks that the database is as it was before.
void check_failed_saves_write_nothing(const SaveShelf &s) {
    const auto &ids = s.ids;
    // First the update of the slot's own record, then (once another slot shows it) a new record.
    for (const bool create : {false, true}) {
        if (create) add_link(s, ids.page3, ids.diagram9, 2, 0);
        for (const char *failing : {"diagram", "link", "family"}) {
            SCOPED_TRACE(std::string(failing) + (create ? " of a new record" : " of an update"));
            BookSaveContext context = opened_on(s, 1, 2, ids.diagram9);
            context.confirm_updates = false;
            // Without these ids the save no longer owns the slot's record, which another slot
            // shows as well, so it takes the path that creates a new one.
            if (create) context.dia_id = context.loaded_dia_id = std::nullopt;
            const Snapshot start = snapshot(s);
            Answers quiet;
            BookDiagramSave saver(s.connect(), s.schema, ids.book_en);
            // The hook runs after the named step has written, so the exception arrives with that
            // write still uncommitted.
            saver.after_step = [failing](const char *step) {
                if (QString::fromLatin1(step) == QString::fromLatin1(failing)) throw core::RuntimeError("disk full");
            };
            EXPECT_THROW(saver.write(context, quick(), writer(), quiet), core::RuntimeError);
            // Comes before the snapshot, so that the comparison sees what is left once the failed
            // transaction has been given up.
            saver.abandon();
            EXPECT_EQ(snapshot(s), start);
        }
    }
    // The link disappears between its read and the write: the new record goes with the rollback.
    Answers quiet;
    BookSaveContext context = opened_on(s, 1, 1, ids.diagram19);
    context.confirm_updates = false;
    const Snapshot start = snapshot(s);
    BookDiagramSave saver(s.connect(), s.schema, ids.book_en);
    saver.after_step = [&](const char *step) {
        if (QString::fromLatin1(step) == QString::fromLatin1("diagram")) {
            // The delete runs on the saver's own connection, inside the same transaction. The
            // rollback therefore restores the link too, and the final snapshot can be compared
            // with the starting one.
            saver.adapter().conn->run("DELETE FROM " + table(s, "page_diagram_links") + " WHERE link_id = ?",
                                      {ids.link_b});
        }
    };
    try {
        saver.write(context, quick(), writer(), quiet);
        ADD_FAILURE() << "saved without its link";
    } catch (const core::Error &e) {
        EXPECT_EQ(e.message(), "Pre-marked page link disappeared before save.");
    }
    saver.abandon();
    EXPECT_EQ(snapshot(s), start);
}

// Verifies that another connection can write to the book while the save is waiting for an answer.
void check_questions_hold_no_write_lock(const SaveShelf &s) {
    const auto &ids = s.ids;
    add_link(s, ids.page2, ids.diagram9, 2, 0);
    struct WritingAnswers : Answers {
        const SaveShelf *shelf = nullptr;
        bool wrote = false;
        std::optional<bool> shared_sgf(const QString &text) override {
            // A second connection updates and commits the row of the very book being saved. If the
            // save held a write lock on it while asking, this update could not get through.
            auto other = shelf->connect();
            other->run("UPDATE " + table(*shelf, "books") + " SET book_name = 'renamed' WHERE book_id = ?",
                       {shelf->ids.book_en});
            other->commit();
            other->close();
            // Set only after the commit, so the final expectation proves both that the question
            // was asked and that the other write completed.
            wrote = true;
            return Answers::shared_sgf(text);
        }
    } answers;
    answers.shelf = &s;
    // The question is answered with cancel, so the save itself ends without writing.
    answers.shared = {std::nullopt};
    BookSaveContext own = opened_on(s, 1, 2, ids.diagram9);
    own.confirm_updates = false;
    EXPECT_FALSE(save(s, own, quick(), answers).saved);
    EXPECT_TRUE(answers.wrote);
}

// Covers the save of one SGF into a list of slots: first refused as a whole, then with a new
// record, then with an existing one.
void check_multiple_save(const SaveShelf &s) {
    const auto &ids = s.ids;
    const auto row = [](int page, int position, int variant) {
        MultipleSaveRow r;
        r.page = page;
        r.position = position;
        r.variant = variant;
        r.board_width = 3; // not clamped here
        r.board_height = 9;
        return r;
    };
    // An unmarked slot refuses before anything is written; a slot's known variants are named.
    const Snapshot before = snapshot(s);
    try {
        auto c = s.connect();
        // The first row is a marked slot and the other two are not. The list is refused as a
        // whole, and the message names both unmarked places, not just the first.
        save_book_diagram_multiple(c, s.schema, ids.book_en, {row(1, 1, 0), row(3, 1, 0), row(4, 2, 1)}, EDITED,
                                   std::nullopt);
        c->close();
        ADD_FAILURE() << "saved into unmarked slots";
    } catch (const core::Error &e) {
        EXPECT_EQ(e.message(), "Нет заранее размеченных ссылок для:\nстр.3, поз.1, вар.0\nстр.4, поз.2, вар.1");
    }
    EXPECT_EQ(snapshot(s), before);

    // Without a record of its own the SGF gets a new one, linked at every listed slot.
    auto c = s.connect();
    const MultipleSaveOutcome created = save_book_diagram_multiple(
        c, s.schema, ids.book_en, {row(1, 1, 0), row(1, 2, 1), row(2, 1, 0)}, EDITED, std::nullopt);
    c->close();
    EXPECT_FALSE(created.updated);
    EXPECT_EQ(created.done_places, (QStringList{"стр.1, поз.1, вар.0", "стр.1, поз.2, вар.1", "стр.2, поз.1, вар.0"}));
    for (const auto &[page, position] : {std::pair{ids.page1, 1}, {ids.page1, 2}, {ids.page2, 1}})
        EXPECT_EQ(slot(s, page, position).diagram, created.dia_id);
    EXPECT_EQ(stored_sgf(s, created.dia_id), EDITED);
    auto check = s.connect();
    const auto size = check
                          ->execute("SELECT dia_name, w FROM " + table(s, "book_diagrams") + " WHERE diagram_id = ?",
                                    {created.dia_id})
                          .fetchone();
    check->commit();
    check->close();
    EXPECT_EQ((*size)[0].toString(), "Diagram_multi_1");
    // The width of 3 arrives in the table unchanged, whereas the single save above stores the same
    // width as 5.
    EXPECT_EQ((*size)[1].toInt(), 3);
    EXPECT_EQ(multiple_save_notice(created),
              QStringLiteral("Диаграмма создана (Dia_ID %1). SGF сохранен в 3 позиций:\n\n• стр.1, поз.1, вар.0\n"
                             "• стр.1, поз.2, вар.1\n• стр.2, поз.1, вар.0")
                  .arg(created.dia_id));

    // The editor's record is rewritten in place and the slots show their new variants.
    auto again = s.connect();
    const MultipleSaveOutcome updated = save_book_diagram_multiple(
        again, s.schema, ids.book_en, {row(1, 1, 2), row(2, 1, 1)}, "(;SZ[9]AB[aa])", ids.diagram19);
    again->close();
    EXPECT_TRUE(updated.updated);
    EXPECT_EQ(updated.dia_id, ids.diagram19);
    EXPECT_EQ(updated.done_places.size(), 2);
    EXPECT_EQ(stored_sgf(s, ids.diagram19), "(;SZ[9]AB[aa])");
    EXPECT_EQ(slot(s, ids.page2, 1).variant, 1);
}

} // namespace eklo::problems::input_window::testing
