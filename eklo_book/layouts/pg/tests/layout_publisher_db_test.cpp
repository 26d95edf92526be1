/*
 * Publishes stored layout revisions with BookLayoutPublisher and compares the PDF files in a
 * temporary directory with the rows in PostgreSQL. A test saves a revision, commits it, calls
 * publish() and then commits or rolls back conn itself, because publication runs in the caller's
 * transaction. Rows are checked through seen() on a second connection, so they count only once
 * committed. The games database is stood in for by a connector function that counts its openings.
 * The last test needs no database and checks how issues become JSON diagnostics.
 */
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/layouts/pg/layout_publisher.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book::layouts;
using eklo::book::ConnectionPtr;

namespace {

// Text that does not parse gives an empty object, not an error.
QJsonObject json(const QString &text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

// A book of one section whose units are given as JSON.
BookPlan plan(const QString &units, const QString &title = QStringLiteral("Tesuji")) {
    // The units are the inside of a JSON array, so several are separated by commas. Passing both
    // values to one arg() call fills them in a single pass, so a "%1" inside the title or units
    // would stay as it is.
    return BookPlan::from_mapping(json(QStringLiteral(R"({"id": "b1", "title": "%1", "layout_id": "classic_go_book",
        "chapters": [{"id": "c1", "title": "Chapter", "sections": [{"id": "s1", "title": "Problems",
        "units": [%2]}]}]})")
                                           .arg(title, units)));
}

// The content stands in the plan itself, so publishing it needs no books or games connection.
const QString INLINE_UNIT = QStringLiteral(
    R"({"id": "u1", "kind": "text", "source": {"type": "inline", "items": ["First text.", "Second text."]}})");

// Joins kind and message, as in "ConnectionError: no games database here", so one comparison
// covers both. Exceptions of other types pass through and fail the test.
template <typename F>
QString failure(F &&f) {
    try {
        f();
    } catch (const eklo::core::Error &e) {
        return QString::fromLatin1(e.kind()) + ": " + e.message();
    }
    return "no failure";
}

QByteArray contents(const QString &path) {
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class LayoutPublishing : public ::testing::Test {
protected:
    eklo::book::testing::PgTestSchema pg;
    ConnectionPtr conn;
    // Shared because each publisher is given the same repository that the test goes on using, and
    // so works on conn and its transaction.
    std::shared_ptr<BookLayoutProjectRepository> repo;
    QTemporaryDir dir;
    qint64 book = 0;
    int games_openings = 0;

    void SetUp() override {
        ASSERT_TRUE(pg.ok());
        ASSERT_TRUE(dir.isValid());
        eklo::book::BookshelfSchemaOptions o;
        o.schema = pg.schema();
        o.library_catalogue = false;
        eklo::book::create_bookshelf_schema(pg.connect(), o);
        conn = pg.connect();
        repo = std::make_shared<BookLayoutProjectRepository>(conn, pg.schema());
        repo->ensure_tables();
        book = conn->run(QStringLiteral("INSERT INTO %1.books (primary_language) VALUES ('en') RETURNING book_id")
                             .arg(pg.schema()))
                   .rows.first()
                   .value(0)
                   .toLongLong();
        // Keeps the tables and the book when a test rolls back after a failed publication.
        conn->commit();
    }
    BookLayoutPublisher publisher(BookLayoutPublisher::GamesConnector games = {}) {
        if (!games) {
            // The default connector makes an unexpected opening visible twice, in the counter and
            // as an error. The return type must be written out: the body only throws, so the
            // lambda would otherwise return void and not fit the connector type.
            games = [this]() -> GamesConnectionScope {
                ++games_openings;
                throw eklo::core::ConnectionError(QStringLiteral("no games database here"));
            };
        }
        return BookLayoutPublisher(repo, nullptr, std::nullopt, nullptr, std::move(games));
    }
    QStringList seen(const QString &statement) const {
        auto other = pg.connect();
        QStringList out;
        for (const QVariantList &row : other->run(QString(statement).replace("{s}", pg.schema())).rows) {
            QStringList cells;
            for (const QVariant &v : row) cells << (v.isNull() ? QStringLiteral("null") : v.toString());
            out << cells.join(u'|');
        }
        other->rollback();
        return out;
    }
    // Files of the output folder, hidden ones too.
    QStringList files() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

} // namespace

TEST_F(LayoutPublishing, PublishingARevisionArchivesTheOldOneAndRecordsTheBuildAndTheBook) {
    // Revision 1 starts as published and 2 and 3 as drafts, so publishing 3 must archive 1.
    const qint64 first = repo->save_revision(book, plan(INLINE_UNIT), "published").project_id;
    repo->save_revision(book, plan(INLINE_UNIT));
    const qint64 third = repo->save_revision(book, plan(INLINE_UNIT, "Third")).project_id;
    conn->commit();

    const QString target = QDir(dir.path()).filePath("book.pdf");
    const LayoutPublicationResult result = publisher().publish(third, target);
    conn->commit();

    EXPECT_EQ(result.project.project_id, third);
    EXPECT_EQ(result.project.revision, 3);
    EXPECT_EQ(result.project.status, "published");
    EXPECT_EQ(repo->get(first).status, "archived");
    EXPECT_GE(result.pdf.page_count, 1);
    // Must come after publish(), since canonicalFilePath() gives an empty string for a file that
    // does not exist. It also resolves links in the temporary directory's own path.
    const QString absolute = QFileInfo(target).canonicalFilePath();
    EXPECT_EQ(result.pdf.path, absolute);
    EXPECT_EQ(
        seen("SELECT build_id, project_id, output_path, page_count FROM {s}.book_layout_builds"),
        QStringList{
            QStringLiteral("%1|%2|%3|%4").arg(result.build_id).arg(third).arg(absolute).arg(result.pdf.page_count)});
    EXPECT_EQ(seen(QStringLiteral("SELECT pdf_path FROM {s}.books WHERE book_id = %1").arg(book)),
              QStringList{absolute});
    EXPECT_TRUE(contents(absolute).startsWith("%PDF"));
    EXPECT_EQ(files(), QStringList{"book.pdf"}); // no temporary file left beside it
    EXPECT_EQ(games_openings, 0);                // no games unit: the games database is never opened
}

TEST_F(LayoutPublishing, RelativeAndLinkedOutputPathsAreRecordedAbsolute) {
    const qint64 project = repo->save_revision(book, plan(INLINE_UNIT)).project_id;
    conn->commit();
    QDir(dir.path()).mkdir("real");
    ASSERT_TRUE(QFile::link(QDir(dir.path()).filePath("real"), QDir(dir.path()).filePath("linked")));
    const QString previous = QDir::currentPath();
    // The relative path is resolved against the current directory, which belongs to the whole
    // process, so it is set back right after the call.
    QDir::setCurrent(QDir(dir.path()).filePath("linked"));
    const LayoutPublicationResult result = publisher().publish(project, "out/relative.pdf");
    QDir::setCurrent(previous);
    conn->commit();
    // From "linked", "out/relative.pdf" has to become "real/out/relative.pdf" under the temporary
    // directory, with the link resolved. The test never makes "out", so publication creates the
    // missing folder.
    const QString expected = QDir(QDir(dir.path()).canonicalPath()).filePath("real/out/relative.pdf");
    EXPECT_EQ(result.pdf.path, expected);
    EXPECT_EQ(seen("SELECT output_path FROM {s}.book_layout_builds"), QStringList{expected});
    EXPECT_EQ(seen("SELECT pdf_path FROM {s}.books"), QStringList{expected});
    EXPECT_TRUE(QFile::exists(expected));
}

TEST_F(LayoutPublishing, PlanningErrorsStopPublicationBeforeAnythingIsDrawnOrStored) {
    struct Case {
        QString units;
        // With two faulty units the messages come in unit order, joined by "; ", so planning does
        // not stop at the first error.
        QString error;
    } cases[] = {
        {R"({"id": "u1", "kind": "text", "source": {"type": "nowhere"}})",
         "ValueError: Cannot publish this layout: No adapter is registered for content source 'nowhere'"},
        {R"({"id": "u1", "kind": "text", "source": {"type": "nowhere"}},
            {"id": "u2", "kind": "text", "source": {"type": "elsewhere"}})",
         "ValueError: Cannot publish this layout: No adapter is registered for content source 'nowhere'; "
         "No adapter is registered for content source 'elsewhere'"},
    };
    const QString target = QDir(dir.path()).filePath("book.pdf");
    for (const Case &c : cases) {
        const qint64 project = repo->save_revision(book, plan(c.units)).project_id;
        conn->commit();
        EXPECT_EQ(failure([&] { publisher().publish(project, target); }), c.error);
        conn->rollback();
        // No file, no build row, no published revision and a null pdf_path show that the refusal
        // came before drawing and storing.
        EXPECT_EQ(files(), QStringList{});
        EXPECT_EQ(seen("SELECT count(*) FROM {s}.book_layout_builds"), QStringList{"0"});
        EXPECT_EQ(seen("SELECT count(*) FROM {s}.book_layout_projects WHERE status = 'published'"), QStringList{"0"});
        EXPECT_EQ(seen("SELECT pdf_path FROM {s}.books"), QStringList{"null"});
    }
}

TEST_F(LayoutPublishing, AFailureAfterDrawingKeepsTheBooksCurrentPdfAndLeavesNoTemporaryFile) {
    const QString target = QDir(dir.path()).filePath("book.pdf");
    {
        // The inner block closes the file, so its bytes are on disk before publication starts.
        QFile current(target);
        ASSERT_TRUE(current.open(QIODevice::WriteOnly));
        current.write("%PDF current book");
    }
    const qint64 project = repo->save_revision(book, plan(INLINE_UNIT)).project_id;
    // The trigger refuses an UPDATE that sets pdf_path, which makes publication fail at a database
    // step after the pages are drawn.
    conn->run(QStringLiteral("CREATE FUNCTION %1.refuse_pdf() RETURNS trigger LANGUAGE plpgsql AS "
                             "$$ BEGIN RAISE EXCEPTION 'pdf path is locked'; END $$")
                  .arg(pg.schema()));
    conn->run(QStringLiteral("CREATE TRIGGER refuse_pdf BEFORE UPDATE OF pdf_path ON %1.books "
                             "FOR EACH ROW EXECUTE FUNCTION %1.refuse_pdf()")
                  .arg(pg.schema()));
    conn->commit();

    EXPECT_TRUE(failure([&] { publisher().publish(project, target); }).contains("pdf path is locked"));
    conn->rollback();
    // The old bytes must still be there, so the new PDF may take the target's place only after the
    // database steps have succeeded.
    EXPECT_EQ(contents(target), "%PDF current book");
    EXPECT_EQ(files(), QStringList{"book.pdf"});
    EXPECT_EQ(seen("SELECT count(*) FROM {s}.book_layout_builds"), QStringList{"0"});
    // The rollback above has also undone any change of status made by the failed publication.
    EXPECT_EQ(repo->get(project).status, "draft");
}

TEST_F(LayoutPublishing, AGamesUnitOpensTheGamesDatabaseOnlyWithoutAConnectionInTheContext) {
    const QString games_unit = R"({"id": "g1", "kind": "text", "source": {"type": "games_pg", "game_ids": [1]}})";
    const qint64 project = repo->save_revision(book, plan(games_unit)).project_id;
    conn->commit();
    const QString target = QDir(dir.path()).filePath("games.pdf");
    // The opening's failure reaches the caller as it is.
    EXPECT_EQ(failure([&] { publisher().publish(project, target); }), "ConnectionError: no games database here");
    EXPECT_EQ(games_openings, 1);
    conn->rollback();

    // An opened connection is rolled back and closed once the pages are drawn, also on failure.
    ConnectionPtr opened;
    auto open = [&]() {
        ++games_openings;
        // The test keeps its own handle, so it can still ask whether the connection is closed
        // after the scope has ended.
        opened = pg.connect();
        opened->set_autocommit(false);
        return GamesConnectionScope(opened);
    };
    // The outcome of the publication is ignored here and below; only the handling of the
    // connection counts.
    failure([&] { publisher(open).publish(project, target); });
    EXPECT_EQ(games_openings, 2);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->closed());
    conn->rollback();

    // A connection in the context is used and left open.
    ConnectionPtr given = pg.connect();
    // Uses the default connector again, which would raise the counter to 3 if called. It stays at
    // 2 because the context already supplies "games_connection".
    failure([&] { publisher().publish(project, target, {{"games_connection", QVariant::fromValue(given)}}); });
    EXPECT_EQ(games_openings, 2);
    EXPECT_FALSE(given->closed());
    conn->rollback();
}

TEST(LayoutPublicationDiagnostics, PlanIssuesThenGeometryIssuesWithTheirBlocks) {
    LayoutPlan plan;
    plan.issues = {LayoutIssue{IssueLevel::Info, "automatic_template_selected", "Chosen", "c1", "s1", "u1", 2},
                   LayoutIssue{IssueLevel::Warning, "empty_content_unit", "Empty", "", "", "u2", std::nullopt}};
    // Geometry issues carry blocks but no chapter, section or unit, so these become empty strings
    // and block_ids is added. An unset page number becomes null instead of being left out.
    const QJsonArray d = publication_diagnostics(
        plan, {GeometryIssue{"warning", "text_clipped", "Clipped", 3, {"title", "body"}}});
    // QJsonObject writes its keys in sorted order, so the compact text can be compared as a whole.
    EXPECT_EQ(QString::fromUtf8(QJsonDocument(d).toJson(QJsonDocument::Compact)),
              R"([{"chapter_id":"c1","code":"automatic_template_selected","level":"info","message":"Chosen",)"
              R"("page_number":2,"section_id":"s1","unit_id":"u1"},)"
              R"({"chapter_id":"","code":"empty_content_unit","level":"warning","message":"Empty",)"
              R"("page_number":null,"section_id":"","unit_id":"u2"},)"
              R"({"block_ids":["title","body"],"chapter_id":"","code":"text_clipped","level":"warning",)"
              R"("message":"Clipped","page_number":3,"section_id":"","unit_id":""}])");
}
