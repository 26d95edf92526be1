/*
 * Runs BookLayoutProjectRepository against a real PostgreSQL schema that the fixture sets up anew
 * for each test. The repository works inside the open transaction of conn, so reads through repo
 * see changes at once, while seen() reads over a second connection and needs a commit on conn
 * first. The concurrent tests go through race(), where a thread with its own connection has to
 * block behind conn until conn commits. Expected revision numbers and statuses follow from the
 * order of the saves and publications in each test.
 */
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/layouts/pg/layout_project_repository.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace eklo::book::layouts;
using eklo::book::ConnectionPtr;

namespace {

// The title goes into the JSON text unescaped, so it must hold no quote or backslash; unparsable
// text would give an empty object. Different titles give plans that compare unequal, and the
// non-Latin chapter and section titles serve the check of stored characters.
BookPlan plan(const QString &title = QStringLiteral("Tesuji")) {
    return BookPlan::from_mapping(QJsonDocument::fromJson(QStringLiteral(R"({"id": "b1", "title": "%1",
        "layout_id": "classic_go_book", "chapters": [{"id": "c1", "title": "Глава 1 · 第一章",
        "sections": [{"id": "s1", "title": "Задачі", "units": [{"id": "u1", "kind": "problems",
        "source": {"type": "inline", "items": [1, 2]}}]}]}]})")
                                                              .arg(title)
                                                              .toUtf8())
                                      .object());
}

class LayoutProjects : public ::testing::Test {
protected:
    // Declared first and so destroyed last, after repo and conn are gone.
    eklo::book::testing::PgTestSchema pg;
    ConnectionPtr conn;
    std::unique_ptr<BookLayoutProjectRepository> repo;
    qint64 book = 0;

    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with a
        // null conn or repo.
        ASSERT_TRUE(pg.ok());
        eklo::book::BookshelfSchemaOptions o;
        o.schema = pg.schema();
        o.library_catalogue = false;
        // The bookshelf tables come first because new_book() inserts into the books table of this
        // schema.
        eklo::book::create_bookshelf_schema(pg.connect(), o);
        conn = pg.connect();
        repo = std::make_unique<BookLayoutProjectRepository>(conn, pg.schema());
        repo->ensure_tables();
        book = new_book();
        // Makes the tables and the book visible to second connections and keeps them when a test
        // rolls conn back.
        conn->commit();
    }
    // The row belongs to the open transaction of conn, so another connection sees the book only
    // after a commit.
    qint64 new_book() {
        return conn
            ->run(QStringLiteral("INSERT INTO %1.books (primary_language) VALUES ('en') RETURNING book_id")
                      .arg(pg.schema()))
            .rows.first()
            .value(0)
            .toLongLong();
    }
    // Committed rows as a second connection sees them, one "a|b" text per row.
    QStringList seen(const QString &statement, const QVariantList &params = {}) const {
        auto other = pg.connect();
        QStringList out;
        // A schema name cannot be a bound parameter, so it replaces {s} in the text, while values
        // go through the ? marks.
        for (const QVariantList &row : other->run(QString(statement).replace("{s}", pg.schema()), params).rows) {
            QStringList cells;
            for (const QVariant &v : row) cells << (v.isNull() ? QStringLiteral("null") : v.toString());
            out << cells.join(u'|');
        }
        other->rollback();
        return out;
    }
    // Reads through repo, so uncommitted changes count too. The list comes with the highest
    // revision first, as in "4:published", "3:archived", "2:draft".
    QStringList statuses() {
        QStringList out;
        for (const auto &r : repo->list_for_book(book)) out << QStringLiteral("%1:%2").arg(r.revision).arg(r.status);
        return out;
    }
};

// SetUp has already run ensure_tables() once, so the call here is the second one on existing
// tables.
TEST_F(LayoutProjects, TablesAndIndexesHaveTheirNamesAndASecondRunChangesNothing) {
    repo->ensure_tables();
    conn->commit();
    EXPECT_EQ(seen("SELECT indexname FROM pg_indexes WHERE schemaname = ? AND tablename LIKE 'book_layout_%' "
                   "AND indexname NOT LIKE '%pkey' ORDER BY indexname",
                   {pg.schema()}),
              (QStringList{"book_layout_projects_book_id_revision_key", "idx_book_layout_builds_project",
                           "idx_book_layout_projects_book_status", "uq_book_layout_projects_published"}));
    // The default of a serial column names its sequence, which can carry the schema name of this
    // test run, so it is reduced to 'serial' before the comparison.
    EXPECT_EQ(seen("SELECT column_name || ':' || data_type || ':' || is_nullable || ':' || "
                   "CASE WHEN column_default LIKE 'nextval%' THEN 'serial' ELSE coalesce(column_default, '') END FROM "
                   "information_schema.columns WHERE table_schema = ? AND "
                   "table_name = 'book_layout_builds' ORDER BY ordinal_position",
                   {pg.schema()}),
              (QStringList{"build_id:bigint:NO:serial", "project_id:bigint:NO:", "book_id:bigint:NO:",
                           "output_path:text:NO:", "page_count:integer:NO:", "diagnostics:jsonb:NO:'[]'::jsonb",
                           "created_at:timestamp with time zone:NO:now()"}));
}

// The next number is one above the highest stored for the same book, neither a row count nor a
// sequence. With 1, 2 and 5 left, a count would give 4, but 6 is expected; once 6 is deleted, a
// sequence would go on to 7, but 6 comes again. The second book starts at 1 because books are
// numbered apart.
TEST_F(LayoutProjects, RevisionsAreNumberedAfterTheHighestStoredOne) {
    EXPECT_EQ(repo->save_revision(book, plan()).revision, 1);
    for (int k = 2; k <= 5; ++k) repo->save_revision(book, plan());
    conn->run(QStringLiteral("DELETE FROM %1.book_layout_projects WHERE revision IN (3, 4)").arg(pg.schema()));
    EXPECT_EQ(repo->save_revision(book, plan()).revision, 6); // 1, 2 and 5 stored
    conn->run(QStringLiteral("DELETE FROM %1.book_layout_projects WHERE revision = 6").arg(pg.schema()));
    EXPECT_EQ(repo->save_revision(book, plan()).revision, 6); // a deleted highest one is reused
    const qint64 other = new_book();
    EXPECT_EQ(repo->save_revision(other, plan()).revision, 1);
}

TEST_F(LayoutProjects, ARevisionReadsBackAsSavedWithItsCharactersUnescaped) {
    const BookPlan p = plan(QStringLiteral("Життя і смерть 死活"));
    const LayoutProjectRecord saved = repo->save_revision(book, p);
    EXPECT_EQ(saved.plan, p);
    EXPECT_EQ(saved.status, "draft");
    EXPECT_EQ(saved.schema_version, 1);
    EXPECT_EQ(saved.layout_definition_id, "classic_go_book");
    EXPECT_EQ(saved.note, "");
    EXPECT_TRUE(saved.created_at && saved.updated_at);
    const LayoutProjectRecord read = repo->get(saved.project_id);
    EXPECT_EQ(read.plan, p);
    EXPECT_EQ(read.book_id, book);
    conn->commit();
    // An empty note is stored as NULL and read back as an empty string. The LIKE patterns look for
    // the characters themselves in the stored plan, not for escape sequences.
    EXPECT_EQ(seen("SELECT note IS NULL, plan::text LIKE '%Життя і смерть 死活%', plan::text LIKE '%Глава 1 · 第一章%' "
                   "FROM {s}.book_layout_projects"),
              QStringList{"true|true|true"});
}

TEST_F(LayoutProjects, PublishingKeepsOnePublishedRevisionPerBook) {
    for (int k = 1; k <= 3; ++k) repo->save_revision(book, plan());
    repo->publish(repo->latest(book)->project_id);
    // Saving with status "published" has to archive the published revision as publish() does: 3
    // was published just before and becomes archived, while 1 and 2 were never published and stay
    // drafts.
    const LayoutProjectRecord fourth = repo->save_revision(book, plan(), "published", "print run");
    EXPECT_EQ(fourth.status, "published");
    EXPECT_EQ(fourth.note, "print run");
    EXPECT_EQ(statuses(), (QStringList{"4:published", "3:archived", "2:draft", "1:draft"}));

    repo->save_revision(book, plan());
    // The list is newest first, so with five revisions stored index 3 is revision 2 and index 2 is
    // revision 3.
    const qint64 second = repo->list_for_book(book)[3].project_id;
    // Publishing 3 archives 4, then publishing 2 archives 3. Both an archived revision and a draft
    // can therefore be published.
    repo->publish(repo->list_for_book(book)[2].project_id); // 3, archived
    EXPECT_EQ(repo->publish(second).status, "published");   // 2, a draft
    EXPECT_EQ(statuses(), (QStringList{"5:draft", "4:archived", "3:archived", "2:published", "1:draft"}));
    const auto before = repo->get(second).updated_at;
    // PostgreSQL's now() stands still within a transaction. The commit lets the republication run
    // in a new one, so that its stamp can be later than the one read before.
    conn->commit();
    EXPECT_EQ(repo->publish(second).status, "published"); // republishing refreshes the stamp only
    EXPECT_GT(*repo->get(second).updated_at, *before);
    // With a status, latest() gives the highest revision having it, here 2 although 5 is newer;
    // without one it gives the highest of all.
    EXPECT_EQ(repo->latest(book, "published")->revision, 2);
    EXPECT_EQ(repo->latest(book, "draft")->revision, 5);
    EXPECT_EQ(repo->latest(book)->revision, 5);
}

TEST_F(LayoutProjects, RestoringMakesANewDraftOfTheSamePlan) {
    repo->save_revision(book, plan("one"));
    const LayoutProjectRecord two = repo->save_revision(book, plan("two"), "published");
    repo->save_revision(book, plan("three"));
    // Three revisions are stored, so the copy becomes 4. Revision 2 itself is left alone and stays
    // published, as the last check shows.
    const LayoutProjectRecord restored = repo->restore_as_draft(two.project_id);
    EXPECT_EQ(restored.revision, 4);
    EXPECT_EQ(restored.status, "draft");
    EXPECT_EQ(restored.note, "Restored from revision 2");
    EXPECT_EQ(restored.plan, two.plan);
    // A note given by the caller replaces the default one that names the source revision.
    EXPECT_EQ(repo->restore_as_draft(two.project_id, "again").note, "again");
    EXPECT_EQ(repo->get(two.project_id).status, "published");
}

TEST_F(LayoutProjects, BuildsListTheStatusTheirRevisionHasNow) {
    const LayoutProjectRecord one = repo->save_revision(book, plan(), "published");
    const QJsonArray issues{QJsonObject{{"code", "overflow"}, {"message", "Сторінка 3 переповнена"}}};
    const qint64 first = repo->record_build(one.project_id, "/tmp/одна.pdf", 12, issues);
    // Archives revision 1 after its build was recorded. The list below must then show "archived"
    // for that build, so the status is the one the revision has now and not the one it had at
    // build time.
    const LayoutProjectRecord two = repo->save_revision(book, plan(), "published");
    const qint64 second = repo->record_build(two.project_id, "/tmp/two.pdf", 14);
    const auto builds = repo->list_builds_for_book(book);
    ASSERT_EQ(builds.size(), 2u);
    // One transaction: both rows have the same created_at, so the later build_id comes first.
    EXPECT_EQ(builds[0].build_id, second);
    EXPECT_EQ(builds[0].project_status, "published");
    EXPECT_EQ(builds[0].diagnostics, QJsonArray());
    EXPECT_EQ(builds[1].build_id, first);
    EXPECT_EQ(builds[1].project_revision, 1);
    EXPECT_EQ(builds[1].project_status, "archived");
    EXPECT_EQ(builds[1].output_path, "/tmp/одна.pdf");
    EXPECT_EQ(builds[1].page_count, 12);
    EXPECT_EQ(builds[1].diagnostics, issues);
    // A book without builds, even one that does not exist, gives an empty list and no error.
    EXPECT_TRUE(repo->list_builds_for_book(book + 1000).empty());
}

TEST_F(LayoutProjects, TheBookPointsAtItsPdf) {
    repo->set_book_pdf(book, "/srv/books/b.pdf");
    conn->commit();
    EXPECT_EQ(seen("SELECT pdf_path FROM {s}.books WHERE book_id = ?", {book}), QStringList{"/srv/books/b.pdf"});
}

TEST_F(LayoutProjects, WrongInputGivesItsErrorKindAndMessage) {
    // The only project in this schema, so project + 99 is an id that does not exist; the same
    // holds for book + 99.
    const qint64 project = repo->save_revision(book, plan()).project_id;
    struct Case {
        const char *name;
        std::function<void()> call;
        const char *kind;
        QString message;
    };
    // Status names are case-sensitive: "Draft" is refused although "draft" is valid. The expected
    // messages carry the refused value or id.
    const std::vector<Case> cases{
        {"latest of an unknown status", [&] { repo->latest(book, "final"); }, "ValueError",
         "Unknown layout project status: final"},
        {"save with an unknown status", [&] { repo->save_revision(book, plan(), "Draft"); }, "ValueError",
         "Unknown layout project status: Draft"},
        {"get", [&] { repo->get(project + 99); }, "KeyError",
         QStringLiteral("Unknown layout project: %1").arg(project + 99)},
        {"publish", [&] { repo->publish(project + 99); }, "KeyError",
         QStringLiteral("Unknown layout project: %1").arg(project + 99)},
        {"restore", [&] { repo->restore_as_draft(project + 99); }, "KeyError",
         QStringLiteral("Unknown layout project: %1").arg(project + 99)},
        {"record a build", [&] { repo->record_build(project + 99, "/x.pdf", 1); }, "KeyError",
         QStringLiteral("Unknown layout project: %1").arg(project + 99)},
        {"set the pdf of a missing book", [&] { repo->set_book_pdf(book + 99, "/x.pdf"); }, "KeyError",
         QStringLiteral("Unknown book: %1").arg(book + 99)},
    };
    for (const Case &c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const eklo::core::Error &e) {
            EXPECT_STREQ(e.kind(), c.kind) << c.name;
            EXPECT_EQ(QString::fromUtf8(e.what()), c.message) << c.name;
        }
    }
    // No match for a known status gives nullopt, not an error. The two reads run in the same
    // transaction as the refused calls, so they also show that it still works.
    EXPECT_EQ(repo->latest(book, "published"), std::nullopt);
    EXPECT_EQ(repo->list_for_book(book).size(), 1u); // the refusals stored nothing
}

TEST_F(LayoutProjects, SchemaNamesAreCheckedBeforeAnyStatement) {
    // The refused names have a hyphen, a leading digit, a semicolon, no characters at all, or a
    // space.
    for (const QString &bad : {"books-schema", "1books", "books;drop", "", "books schema"}) {
        try {
            BookLayoutProjectRepository(conn, bad);
            ADD_FAILURE() << bad.toStdString();
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Invalid PostgreSQL schema name: '%1'").arg(bad));
        }
    }
    // A leading underscore, capitals and digits after the first character are accepted, and the
    // case is kept.
    EXPECT_EQ(BookLayoutProjectRepository(conn, "_Books2").schema(), "_Books2");
}

TEST_F(LayoutProjects, TheCallerOwnsTheTransaction) {
    const qint64 project = repo->save_revision(book, plan()).project_id;
    repo->record_build(project, "/a.pdf", 3);
    EXPECT_TRUE(conn->in_transaction());
    // The second connection sees no project because nothing is committed yet, although conn
    // already holds one with a build.
    EXPECT_EQ(seen("SELECT count(*) FROM {s}.book_layout_projects"), QStringList{"0"});
    conn->rollback();
    EXPECT_EQ(seen("SELECT count(*) FROM {s}.book_layout_builds"), QStringList{"0"});
    EXPECT_TRUE(repo->list_for_book(book).empty());
    // A failed statement is undone alone: the caller's transaction stays usable.
    repo->save_revision(book, plan());
    // Revision 1 of this book already exists in the transaction, so the insert breaks the unique
    // key on book and revision.
    EXPECT_THROW(conn->run(QStringLiteral("INSERT INTO %1.book_layout_projects (book_id, revision, "
                                          "layout_definition_id, plan) VALUES (?, 1, 'x', '{}')")
                               .arg(pg.schema()),
                           {book}),
                 eklo::core::IntegrityError);
    // The rollback also removes the revision saved above, so numbering starts at 1 again.
    conn->rollback();
    EXPECT_EQ(repo->save_revision(book, plan()).revision, 1);
}

// The second writer is held until the first commits; only then does it go on.
template <typename Second>
std::string race(const eklo::book::testing::PgTestSchema &pg, ConnectionPtr &first, Second second) {
    // Carries the backend id of the second connection to the main thread, which needs it to know
    // whose wait to watch for.
    std::promise<int> pid;
    std::string error;
    std::thread other([&] {
        try {
            ConnectionPtr own = pg.connect();
            pid.set_value(eklo::book::testing::backend_pid(*own));
            second(own);
            own->commit();
        } catch (const std::exception &e) {
            // An exception leaving the thread function would end the process, so its text is kept
            // and returned; an empty result means that the second writer committed.
            error = e.what();
        }
    });
    // A third connection does the watching, since the first holds the open transaction and the
    // second is blocked. Committing only after the wait is seen ensures that the two writers
    // really overlap.
    auto watch = pg.connect();
    EXPECT_TRUE(eklo::book::testing::wait_until_blocked(*watch, pid.get_future().get()));
    first->commit();
    // The join must come before error is read, because the thread may still be writing it.
    other.join();
    return error;
}

TEST_F(LayoutProjects, TwoSavesAtOnceGetRevisionsOneAndTwo) {
    EXPECT_EQ(repo->save_revision(book, plan()).revision, 1);
    int second_revision = 0;
    // Revision 1 is still uncommitted when the second save starts. That save has to wait and then
    // count from the committed 1; had it picked its number earlier, it would also have got 1 and
    // broken the unique key.
    const std::string error = race(pg, conn, [&](ConnectionPtr own) {
        second_revision = BookLayoutProjectRepository(own, pg.schema()).save_revision(book, plan()).revision;
    });
    EXPECT_EQ(error, "");
    EXPECT_EQ(second_revision, 2);
    EXPECT_EQ(seen("SELECT revision FROM {s}.book_layout_projects ORDER BY revision"), (QStringList{"1", "2"}));
}

TEST_F(LayoutProjects, OfTwoPublicationsOfOneBookOneCommits) {
    const qint64 one = repo->save_revision(book, plan()).project_id;
    const qint64 two = repo->save_revision(book, plan()).project_id;
    repo->save_revision(book, plan(), "published");
    // The thread's connection can find the three revisions only once they are committed.
    conn->commit();
    repo->publish(one);
    const std::string error = race(
        pg, conn, [&](ConnectionPtr own) { BookLayoutProjectRepository(own, pg.schema()).publish(two); });
    // The loser gets an error instead of silently replacing the winner. Revision 1 stays
    // published, 2 remains a draft, and 3, published before the race, is archived by the winner.
    EXPECT_NE(error, "");
    EXPECT_EQ(seen("SELECT revision || ':' || status FROM {s}.book_layout_projects ORDER BY revision"),
              (QStringList{"1:published", "2:draft", "3:archived"}));
}

TEST_F(LayoutProjects, TwoFirstOpeningsCreateTheTablesOnce) {
    const QString fresh = pg.schema() + "_fresh";
    eklo::book::BookshelfSchemaOptions o;
    o.schema = fresh;
    o.library_catalogue = false;
    eklo::book::create_bookshelf_schema(pg.connect(), o);
    // Creates the tables but leaves them uncommitted, so the second ensure_tables() has to wait
    // for this transaction and then accept the tables it finds.
    BookLayoutProjectRepository(conn, fresh).ensure_tables();
    const std::string error = race(pg, conn,
                                   [&](ConnectionPtr own) { BookLayoutProjectRepository(own, fresh).ensure_tables(); });
    EXPECT_EQ(error, "");
    EXPECT_EQ(seen("SELECT count(*) FROM pg_tables WHERE schemaname = ? AND tablename LIKE 'book_layout_%'", {fresh}),
              QStringList{"2"});
    // DROP SCHEMA CASCADE reports the dropped objects in notices; this level keeps them out of the
    // test output.
    conn->run(QStringLiteral("SET client_min_messages = warning"));
    // This schema is separate from the one the fixture works in, so the test drops it itself.
    conn->run(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(fresh));
    conn->commit();
}

} // namespace
