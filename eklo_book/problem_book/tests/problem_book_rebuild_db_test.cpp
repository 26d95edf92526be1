/*
 * Edits the rows of a stored two-problem book with SQL, reads the book back as problems and
 * options or rebuilds it, and compares rows, PDF names and error kinds. SetUp creates the book
 * anew for each test. Rebuilds without threads run on conn, while edits and threads use
 * connections of their own, so results are judged by what was committed. The concurrent tests hold
 * a rebuild at a known point with a database lock or a waiting callback, and confirm that a
 * backend is blocked before letting it go on.
 */
#include "eklo_book/problem_book/problem_book_rebuild.h"
#include "eklo_book/problem_book/tests/problem_book_db_fixture.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace eklo::book::problem_book;
using eklo::book::ConnectionPtr;

namespace {

// Problem 101 appears in the book as "Problem 7" and 102 as "Problem 8", each with two answers.
// The tests look diagrams up by those names but key options by the problem ids.
class ProblemBookRebuild : public eklo::book::problem_book::testing::ProblemBookDbTest {
protected:
    BookBuildResult book;
    ConnectionPtr conn;

    void SetUp() override {
        // A fatal failure in the base SetUp would otherwise only leave that function, and the book
        // would be built on a half-prepared fixture. conn then stays null, which is why TearDown
        // tests it.
        ASSERT_NO_FATAL_FAILURE(ProblemBookDbTest::SetUp());
        ProblemBookOptions o = options();
        book = create_problem_book_in_database(*repo, snapshots({101, 102}), o, pg.schema());
        conn = pg.connect();
    }
    void TearDown() override {
        if (conn) conn->close(); // its reads would hold off the tables' removal
        ProblemBookDbTest::TearDown();
    }
    // The statement is taken by value because replace changes it in place. Only the schema and
    // book id are put in as text; other values go through "?" parameters, so page text holding
    // braces is not altered.
    QString sql(QString statement) const {
        return statement.replace("{b}", pg.schema()).replace("{id}", QString::number(book.book_id));
    }
    // Runs and commits on a connection of its own.
    void edit(const QString &statement, const QVariantList &params = {}) {
        auto c = pg.connect();
        c->run(sql(statement), params);
        c->commit();
    }
    // The stored rows a rebuild replaces, as a second connection sees them.
    QStringList stored_rows() {
        // Each row becomes one tagged string and the whole list is sorted, so two snapshots can be
        // compared directly. Row ids are included, so pages deleted and inserted again with the
        // same content still count as a change. The "stamp" row carries updated_at and therefore
        // changes with any save that touches it.
        return seen(sql("SELECT 'page ' || page_id || ' ' || page_number FROM {b}.book_pages WHERE book_id = {id} "
                        "UNION ALL SELECT 'link ' || l.link_id || ' ' || l.diagram_id FROM {b}.page_diagram_links l "
                        "JOIN {b}.book_pages p USING (page_id) WHERE p.book_id = {id} "
                        "UNION ALL SELECT 'text ' || t.page_id || ' ' || t.language || ' ' || md5(t.content) "
                        "FROM {b}.page_translations t JOIN {b}.book_pages p USING (page_id) WHERE p.book_id = {id} "
                        "UNION ALL SELECT 'diagram ' || diagram_id || ' ' || dia_name FROM {b}.book_diagrams "
                        "WHERE book_id = {id} UNION ALL SELECT 'artifact ' || artifact_id || ' ' || storage_path || "
                        "' ' || is_current FROM {b}.book_artifacts WHERE book_id = {id} "
                        "UNION ALL SELECT 'stamp ' || updated_at || ' ' || pdf_path FROM {b}.books "
                        "WHERE book_id = {id} ORDER BY 1"));
    }
    QStringList pdf_files() const { return QDir(out.path()).entryList({"*.pdf"}, QDir::Files, QDir::Name); }
    // The page and slot of a stored diagram.
    std::pair<int, int> place_of(const QString &name) {
        const auto row = conn->run(sql("SELECT p.page_number, l.position_on_page FROM {b}.book_diagrams d JOIN "
                                       "{b}.page_diagram_links l USING (diagram_id) JOIN {b}.book_pages p USING "
                                       "(page_id) WHERE d.book_id = {id} AND d.dia_name = ?"),
                                   {name})
                             .rows.first();
        // Ends the transaction opened by the read, so that its table locks do not stay on conn
        // while another connection edits or a rebuild runs.
        conn->rollback();
        return {row.value(0).toInt(), row.value(1).toInt()};
    }
    void set_page_text(int page, const QString &language, const QString &content) {
        edit("UPDATE {b}.page_translations SET content = ? WHERE language = ? AND page_id = "
             "(SELECT page_id FROM {b}.book_pages WHERE book_id = {id} AND page_number = ?)",
             {content, language, page});
    }
    // Reads the options from the book as it stands now, so a test must make its edits before
    // calling this. The rollback leaves conn outside a transaction for the rebuild that follows.
    ProblemBookOptions rebuild_options() {
        ProblemBookOptions o = load_problem_book_definition(*conn, book.book_id, pg.schema()).second;
        conn->rollback();
        return o;
    }
};

TEST_F(ProblemBookRebuild, TheDefinitionCarriesTheEditsMadeInTheBook) {
    const auto [task_page, task_slot] = place_of("Problem 7");
    // The marker names both slot and diagram, so the slot is looked up first. The number "**7.**"
    // belongs to the page layout and is not part of the question read back below.
    set_page_text(task_page, "uk", QStringLiteral("### @DIAGRAM%1:Problem 7@\n**7.** Чорні живуть\n").arg(task_slot));
    edit("UPDATE {b}.book_diagrams SET sgf = '(;SZ[19]AB[aa])' WHERE book_id = {id} AND dia_name = 'Problem 8'");
    const auto [answer_page, answer_slot] = place_of("Problem 8 - solution 2");
    // The new name turns answer 2 into answer 5, so place_of had to run before it. The other
    // values test the reading of odd sizes: 'half' comes back as the area "side", and the NULL
    // width and zero height come back as 8 by 8.
    edit("UPDATE {b}.book_diagrams SET dia_name = 'Problem 8 - solution 5', w = NULL, h = 0, board_part = 'half' "
         "WHERE book_id = {id} AND dia_name = 'Problem 8 - solution 2'");
    // With n_var at 0, the number 5 can come only from the diagram's name.
    edit("UPDATE {b}.page_diagram_links SET n_var = 0 WHERE diagram_id = (SELECT diagram_id FROM {b}.book_diagrams "
         "WHERE book_id = {id} AND dia_name = 'Problem 8 - solution 5')");
    set_page_text(answer_page, "uk",
                  QStringLiteral("### @DIAGRAM%1:Problem 8@\nЗахоплення\n❷ at ❶\n").arg(answer_slot));
    // Both translations are changed to show which one feeds which option: the Ukrainian row gives
    // title and author, while the English row gives only the secondary title, so 'Ann' does not
    // appear.
    edit("UPDATE {b}.book_translations SET title = 'Ko and life', author = 'Ann' WHERE book_id = {id} AND "
         "language = 'en'");
    edit("UPDATE {b}.book_translations SET title = 'Ко і життя', author = 'Олена' WHERE book_id = {id} AND "
         "language = 'uk'");

    const auto [problems, o] = load_problem_book_definition(*conn, book.book_id, pg.schema());
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].problem_id, 101);
    EXPECT_EQ(problems[0].question, "Чорні живуть");
    EXPECT_EQ(problems[0].title, "Problem title 101"); // the snapshot's other fields as stored
    EXPECT_EQ(problems[1].canonical_sgf, "(;SZ[19]AB[aa])");
    EXPECT_EQ(o.title, "Ко і життя");
    EXPECT_EQ(o.author, "Олена");
    EXPECT_EQ(o.secondary_title, "Ko and life");
    EXPECT_EQ(o.page_format, "A5");
    EXPECT_EQ(o.output_dir, out.path());
    EXPECT_EQ(o.selected_solution_variations.value("101"), (QList<int>{1, 2}));
    EXPECT_EQ(o.selected_solution_variations.value("102"), (QList<int>{1, 5}));
    // Window overrides are keyed by problem id and variation number, and text overrides add the
    // language. All of them move to the new number 5 together with the renamed answer.
    const ViewportOverride v = o.solution_viewport_overrides.value("102:5");
    EXPECT_EQ(v.area, "side");
    EXPECT_EQ(v.width, 8);
    EXPECT_EQ(v.height, 8);
    EXPECT_EQ(o.solution_text_overrides.value("102:5:uk"), "Захоплення"); // the replay note goes
    EXPECT_TRUE(o.solution_text_overrides.contains("102:5:en"));
}

TEST_F(ProblemBookRebuild, FixedCountsArePaddedAndPendingAnswersTakePrecedence) {
    // The jsonb "||" replaces the named keys and keeps the other stored options. Valid pending
    // entries are mixed with ones of the wrong type to show that a bad entry is skipped without
    // failing the load.
    edit("UPDATE {b}.book_problem_links SET layout_options = layout_options || jsonb_build_object("
         "'fixed_solutions', 3, 'pending_selected_solution_variations', "
         "'{\"101\": [2], \"102\": [\"x\"], \"103\": 4}'::jsonb, 'pending_solution_viewport_overrides', "
         "'{\"101:2\": {\"area\": \"full_board\", \"width\": 19, \"height\": 19}, \"101:1\": 5}'::jsonb) "
         "WHERE book_id = {id}");
    const ProblemBookOptions o = rebuild_options();
    // The pending list [2] is taken as it is and not padded to 3. For 102 the entry "x" is
    // unusable, so its stored answers 1 and 2 are used and the last is repeated: {1, 2, 2}.
    EXPECT_EQ(o.selected_solution_variations.value("101"), QList<int>{2});
    EXPECT_EQ(o.selected_solution_variations.value("102"), (QList<int>{1, 2, 2}));
    EXPECT_FALSE(o.selected_solution_variations.contains("103"));
    EXPECT_EQ(o.solution_viewport_overrides.value("101:2").area, "full_board");
    EXPECT_EQ(o.solution_viewport_overrides.value("101:2").width, 19);
    EXPECT_EQ(o.solution_viewport_overrides.value("101:1").area, "corner"); // read from the page
}

TEST_F(ProblemBookRebuild, ABookThatCannotBeReadBackSaysWhy) {
    struct Case {
        const char *edit;
        const char *kind;
        QString message;
    };
    // Each case breaks one thing. In the first, a trailing space in the name is enough for the
    // exact lookup to find no diagram.
    const std::vector<Case> cases{
        {"UPDATE {b}.book_diagrams SET dia_name = 'Problem 7 ' WHERE book_id = {id} AND dia_name = 'Problem 7'",
         "KeyError", "Problem diagram 7 is missing from the book."},
        {"UPDATE {b}.book_problem_links SET layout_options = '{\"fixed_solutions\": [1]}' WHERE book_id = {id}",
         "ValueError", "Stored option 'fixed_solutions' has the wrong type"},
        {"UPDATE {b}.book_problem_links SET layout_options = '{\"page_format\": \"B9\"}' WHERE book_id = {id}",
         "ValueError", "Unsupported page format: B9"},
        {"UPDATE {b}.book_problem_links SET problem_snapshot = '{\"rating\": \"high\"}' WHERE book_id = {id}",
         "ValueError", "invalid literal for int() with base 10: 'high'"},
        {"DELETE FROM {b}.book_problem_links WHERE book_id = {id}", "ValueError",
         "This book is not a generated Problem Book."},
    };
    for (const Case &c : cases) {
        // The load runs on the same connection as the edit, so it sees the uncommitted change. The
        // rollback at the end of the loop undoes it, and each case starts from the intact book.
        auto editing = pg.connect();
        editing->run(sql(c.edit));
        try {
            load_problem_book_definition(*editing, book.book_id, pg.schema());
            ADD_FAILURE() << c.edit;
        } catch (const eklo::core::Error &e) {
            EXPECT_STREQ(e.kind(), c.kind) << c.edit;
            EXPECT_EQ(QString::fromUtf8(e.what()), c.message) << c.edit;
        }
        editing->rollback();
    }
}

TEST_F(ProblemBookRebuild, EveryTaskAndAnswerKeepsItsOwnDiagramRow) {
    // Name and id are paired, since a count or a list of ids alone would not notice two diagrams
    // that had exchanged their rows.
    const QString rows = "SELECT dia_name || ' ' || diagram_id FROM {b}.book_diagrams WHERE book_id = {id} "
                         "ORDER BY dia_name, diagram_id";
    const QStringList before = seen(sql(rows));
    regenerate_problem_book_in_database(*conn, book.book_id, rebuild_options(), pg.schema());
    EXPECT_EQ(seen(sql(rows)), before);
}

TEST_F(ProblemBookRebuild, ARebuildReplacesThePagesAndKeepsTheDiagramRows) {
    // The ids are joined in sorted order, so the comparison after the rebuild does not depend on
    // the order in which rows are returned.
    const QString before_task_ids =
        seen(sql("SELECT string_agg(diagram_id::text, ',' ORDER BY diagram_id) FROM {b}.book_diagrams "
                 "WHERE book_id = {id} AND diagram_type = 'problem'"))
            .join("");
    const QStringList old_pages = seen(sql("SELECT page_id FROM {b}.book_pages WHERE book_id = {id}"));
    const QStringList old_links = seen(sql("SELECT link_id FROM {b}.page_diagram_links l JOIN {b}.book_pages p "
                                           "USING (page_id) WHERE p.book_id = {id}"));
    const auto [task_page, task_slot] = place_of("Problem 8");
    // The edit is committed before rebuild_options reads the book, and its text must turn up on a
    // newly made page at the end of the test.
    set_page_text(task_page, "uk", QStringLiteral("### @DIAGRAM%1:Problem 8@\nБілі починають\n").arg(task_slot));

    const BookBuildResult r = regenerate_problem_book_in_database(*conn, book.book_id, rebuild_options(), pg.schema());
    EXPECT_EQ(r.book_id, book.book_id);
    EXPECT_FALSE(conn->in_transaction());
    EXPECT_TRUE(
        QFileInfo(r.pdf.path)
            .fileName()
            .contains(QRegularExpression(QStringLiteral("^Ko_Life_%1_A5_\\d{8}_\\d{6}\\.pdf$").arg(book.book_id))))
        << r.pdf.path.toStdString();
    // The earlier PDF stays on disk beside the new one; only the artifact marked current and the
    // book's pdf_path move to the new file.
    EXPECT_EQ(pdf_files().size(), 2);
    EXPECT_EQ(seen(sql("SELECT string_agg(diagram_id::text, ',' ORDER BY diagram_id) FROM {b}.book_diagrams "
                       "WHERE book_id = {id} AND diagram_type = 'problem'"))
                  .join(""),
              before_task_ids);
    for (const QString &page : seen(sql("SELECT page_id FROM {b}.book_pages WHERE book_id = {id}")))
        EXPECT_FALSE(old_pages.contains(page));
    for (const QString &link : seen(sql("SELECT link_id FROM {b}.page_diagram_links l JOIN {b}.book_pages p "
                                        "USING (page_id) WHERE p.book_id = {id}")))
        EXPECT_FALSE(old_links.contains(link));
    // Two tasks plus two answers for each make 6, so the rebuild added no second set of diagrams.
    EXPECT_EQ(seen(sql("SELECT count(*) FROM {b}.book_diagrams WHERE book_id = {id}")), QStringList{"6"});
    EXPECT_EQ(seen(sql("SELECT storage_path FROM {b}.book_artifacts WHERE book_id = {id} AND is_current")),
              QStringList{r.pdf.path});
    EXPECT_EQ(seen(sql("SELECT pdf_path FROM {b}.books WHERE book_id = {id}")), QStringList{r.pdf.path});
    // The edited question is the new page's text.
    EXPECT_EQ(seen(sql("SELECT count(*) FROM {b}.page_translations t JOIN {b}.book_pages p USING (page_id) "
                       "WHERE p.book_id = {id} AND t.content LIKE '%Білі починають%'")),
              QStringList{"1"});
}

TEST_F(ProblemBookRebuild, AnAbandonedRebuildLeavesNoFileAndNoChange) {
    const QStringList before = stored_rows();
    struct Case {
        const char *name;
        ShouldStore should_store;
        const char *kind;
    };
    // The callback can stop a rebuild in two ways: returning false gives the superseded error, and
    // an error thrown inside it reaches the caller with its own kind.
    const std::vector<Case> cases{
        {"not wanted any more", [] { return false; }, "ProblemBookRebuildSuperseded"},
        {"failing under the lock", []() -> bool { throw eklo::core::RuntimeError("disk full"); }, "RuntimeError"},
    };
    for (const Case &c : cases) {
        try {
            regenerate_problem_book_in_database(*conn, book.book_id, rebuild_options(), pg.schema(), c.should_store);
            ADD_FAILURE() << c.name;
        } catch (const eklo::core::Error &e) {
            EXPECT_STREQ(e.kind(), c.kind) << c.name;
        }
        // After either outcome just the original PDF is left and the rows match the first
        // snapshot, including the stamp. conn must be out of its transaction too, because the next
        // case uses it again.
        EXPECT_EQ(pdf_files(), QStringList{QFileInfo(book.pdf.path).fileName()}) << c.name;
        EXPECT_EQ(stored_rows(), before) << c.name;
        EXPECT_FALSE(conn->in_transaction()) << c.name;
    }
    ProblemBookOptions bad = rebuild_options();
    bad.page_format = "B9";
    EXPECT_THROW(regenerate_problem_book_in_database(*conn, book.book_id, bad, pg.schema()), eklo::core::ValueError);
    EXPECT_EQ(pdf_files().size(), 1);
}

TEST_F(ProblemBookRebuild, NamesAreClaimedOnceEachWithinASecond) {
    ProblemBookOptions o = rebuild_options();
    o.output_dir = out.path() + "/new";
    // A fixed time makes the claims compete for the same name, which the real clock would do only
    // by chance.
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QString stem = QStringLiteral("%1/new/Ko_Life_%2_A5_20260304_050607").arg(out.path()).arg(book.book_id);
    EXPECT_EQ(claim_rebuild_pdf_path(o, book.book_id, at), stem + ".pdf");
    QFile first(stem + ".pdf");
    // QFile does not create directories, so this open also shows that the claim has made "new".
    ASSERT_TRUE(first.open(QIODevice::WriteOnly));
    first.write("kept");
    first.close();
    EXPECT_EQ(claim_rebuild_pdf_path(o, book.book_id, at), stem + "_2.pdf");
    // Nothing here writes the "_2" file, yet the next claim gives "_3": claiming a name is enough
    // to take it, before any PDF is written. The last check shows that later claims leave the
    // content of the first file alone.
    EXPECT_EQ(claim_rebuild_pdf_path(o, book.book_id, at), stem + "_3.pdf");
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), "kept");
}

// A rebuild on a thread and connection of its own; its error kind, or "" when it stored.
struct RebuildThread {
    std::promise<int> pid;
    std::string kind;
    BookBuildResult result;
    std::thread thread;

    // The thread keeps references to this object and to pg, so both must outlive it and the object
    // must not move. The caller has to join the thread before the object is destroyed, and may
    // read kind and result only after that. should_store is copied, so a temporary is fine.
    RebuildThread(const eklo::book::testing::PgTestSchema &pg, qint64 book_id, const ShouldStore &should_store = {}) {
        thread = std::thread([this, &pg, book_id, should_store] {
            try {
                ConnectionPtr own = pg.connect();
                const int backend = eklo::book::testing::backend_pid(*own);
                own->rollback();
                // The pid is handed over before any work on the book, so the test can watch this
                // backend while it is blocked.
                pid.set_value(backend);
                ProblemBookOptions o = load_problem_book_definition(*own, book_id, pg.schema()).second;
                own->rollback();
                result = regenerate_problem_book_in_database(*own, book_id, o, pg.schema(), should_store);
            } catch (const eklo::core::Error &e) {
                kind = e.kind();
            } catch (const std::exception &e) {
                kind = e.what();
            }
        });
    }
};

TEST_F(ProblemBookRebuild, AnEditCommittedWhileTheRebuildRendersSupersedesIt) {
    const QStringList before = stored_rows();
    // The other window's save, holding the book's lock until it commits.
    auto window = pg.connect();
    // The lock is keyed by the book id and lasts until the transaction ends. The commit below
    // therefore releases it and makes the new updated_at visible in one step.
    window->run("SELECT pg_advisory_xact_lock(42817, ?)", {book.book_id});
    window->run(sql("UPDATE {b}.books SET updated_at = clock_timestamp() WHERE book_id = {id}"));
    RebuildThread rebuild(pg, book.book_id);
    auto watch = pg.connect();
    // Waiting for the block fixes the order: the rebuild has started from the old stamp before the
    // edit is committed. Without it the commit might come first, and the rebuild would simply take
    // the edit in.
    EXPECT_TRUE(eklo::book::testing::wait_until_blocked(*watch, rebuild.pid.get_future().get()));
    window->commit();
    rebuild.thread.join();
    EXPECT_EQ(rebuild.kind, "ProblemBookRebuildSuperseded");
    EXPECT_EQ(pdf_files().size(), 1);
    QStringList after = stored_rows(), expected = before;
    // The window's own save changed updated_at, so the stamp rows are left out; everything else
    // must be as before.
    after.removeIf([](const QString &row) { return row.startsWith("stamp"); });
    expected.removeIf([](const QString &row) { return row.startsWith("stamp"); });
    EXPECT_EQ(after, expected);
}

TEST_F(ProblemBookRebuild, AnEditCommittedWhileTheDefinitionIsReadCountsAsNewer) {
    // The edit holds the translations table, so the rebuild waits in the middle of its reading.
    auto window = pg.connect();
    // ACCESS EXCLUSIVE stops even a plain SELECT, so the rebuild halts when it reaches the
    // translations. The new stamp is written in the same transaction and appears when the table is
    // released.
    window->run(sql("LOCK TABLE {b}.book_translations IN ACCESS EXCLUSIVE MODE"));
    window->run(sql("UPDATE {b}.books SET updated_at = clock_timestamp() WHERE book_id = {id}"));
    std::promise<int> pid;
    std::string kind;
    std::thread rebuild([&] {
        try {
            ConnectionPtr own = pg.connect();
            pid.set_value(eklo::book::testing::backend_pid(*own));
            own->rollback();
            // The options come from the fixture, because loading them from the book would already
            // wait on the locked table, before the rebuild had begun.
            ProblemBookOptions o = options();
            o.output_dir = out.path();
            regenerate_problem_book_in_database(*own, book.book_id, o, pg.schema());
        } catch (const eklo::core::Error &e) {
            kind = e.kind();
        }
    });
    auto watch = pg.connect();
    EXPECT_TRUE(eklo::book::testing::wait_until_blocked(*watch, pid.get_future().get()));
    window->commit();
    rebuild.join();
    // The rest of the definition is read after the commit, yet the rebuild is still superseded.
    // The stamp it compares with must therefore be taken before that reading, not after it.
    EXPECT_EQ(kind, "ProblemBookRebuildSuperseded");
    EXPECT_EQ(pdf_files().size(), 1);
}

TEST_F(ProblemBookRebuild, OfTwoRebuildsAndATextSaveTheFirstRebuildAndTheSaveStay) {
    std::promise<void> first_holds_lock, release_first;
    std::shared_future<void> released = release_first.get_future().share();
    // The callback runs while the rebuild holds the book's lock, so waiting in it keeps the other
    // two out. set_value throws if called twice, so this also relies on the callback running once.
    // The promise and future are captured by reference and must live until the thread is joined.
    RebuildThread first(pg, book.book_id, [&] {
        first_holds_lock.set_value();
        released.wait();
        return true;
    });
    first_holds_lock.get_future().wait();
    RebuildThread second(pg, book.book_id);
    std::promise<int> save_pid;
    std::thread save([&] {
        auto own = pg.connect();
        save_pid.set_value(eklo::book::testing::backend_pid(*own));
        own->run("SELECT pg_advisory_xact_lock(42817, ?)", {book.book_id});
        // The page is found by its number after the lock is granted, because the first rebuild has
        // by then replaced the pages and their old ids are gone.
        own->run(sql("UPDATE {b}.page_translations SET content = 'saved text' WHERE language = 'uk' AND page_id = "
                     "(SELECT page_id FROM {b}.book_pages WHERE book_id = {id} AND page_number = 1)"));
        own->run(sql("UPDATE {b}.books SET updated_at = clock_timestamp() WHERE book_id = {id}"));
        own->commit();
    });
    auto watch = pg.connect();
    // Both must be queued before the first rebuild is released. The second has then started from
    // the old stamp and is superseded whether it or the save gets the lock next.
    EXPECT_TRUE(eklo::book::testing::wait_until_blocked(*watch, second.pid.get_future().get()));
    EXPECT_TRUE(eklo::book::testing::wait_until_blocked(*watch, save_pid.get_future().get()));
    release_first.set_value();
    first.thread.join();
    second.thread.join();
    save.join();
    EXPECT_EQ(first.kind, "");
    EXPECT_EQ(second.kind, "ProblemBookRebuildSuperseded");
    EXPECT_TRUE(QFileInfo::exists(first.result.pdf.path));
    // The expected order relies on pdf_files sorting by name, with the original first. The second
    // rebuild leaves no third file.
    EXPECT_EQ(pdf_files(),
              (QStringList{QFileInfo(book.pdf.path).fileName(), QFileInfo(first.result.pdf.path).fileName()}));
    EXPECT_EQ(seen(sql("SELECT storage_path FROM {b}.book_artifacts WHERE book_id = {id} AND is_current")),
              QStringList{first.result.pdf.path});
    // The text is read from the pages made by the first rebuild, so it shows that the save landed
    // on them and that the second rebuild did not replace them.
    EXPECT_EQ(seen(sql("SELECT t.content FROM {b}.page_translations t JOIN {b}.book_pages p USING (page_id) "
                       "WHERE p.book_id = {id} AND p.page_number = 1 AND t.language = 'uk'")),
              QStringList{"saved text"});
}

} // namespace
