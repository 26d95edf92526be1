/*
 * Runs the imports from the books schema and from external mirror databases through the editor's
 * actions, and checks the summaries and the stored problems. The fixture points the data home at a
 * temporary folder, and helpers fill the books tables or create a separate mirror database with
 * its settings file. Each test queues a callback for the modal import dialog and the expected
 * message boxes before it runs the action. Whatever the import reads must be committed or written
 * to disk by then.
 */
#include "eklo_problems/unified_editor/store_import_actions.h"
#include "eklo_problems/unified_editor/store_import_dialogs.h"
#include "eklo_problems/unified_editor/unified_problems_editor.h"
#include "eklo_problems/unified_editor/weiqi101_config.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/goproblems_problems/goproblems_config.h"
#include "eklo_problems/ingest/tests/problem_rows_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

using namespace eklo::problems;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

const QString LIVE = QStringLiteral("(;SZ[19]AB[cs][br]AW[cq];B[cr])");
const QString KILL = QStringLiteral("(;SZ[19]AB[dd][dc]AW[cc];B[cd])");
const QString GP_LIVE = QStringLiteral("(;GM[1]FF[4]SZ[19]AB[pa][pb][qc][rc][sc]AW[ob][oc][pc][pd][qd][rd][sd]"
                                       "C[Black to live](;B[rb];W[qb];B[sb]C[RIGHT])(;B[sb];W[rb]))");

// Extends the row fixture with a private data home and, for the tests that need one, a mirror
// database of their own.
class StoreImports : public eklo::problems::testing::ProblemRowsTest {
protected:
    eklo::toolkit::VirtualScheduler clock;
    ScriptedDialogs boxes;
    QTemporaryDir home;
    // Read when the fixture is constructed, before SetUp replaces the variable.
    QByteArray old_home = qgetenv("EKLO_DATA_HOME");
    UnifiedProblemsEditor *w = nullptr;
    // Stays empty in tests without a mirror; TearDown drops a database only when a name is set.
    QString mirror_db;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(eklo::problems::testing::ProblemRowsTest::SetUp());
        // Set before the window opens, so that the window and the actions run from it see the
        // temporary folder for the whole test.
        qputenv("EKLO_DATA_HOME", home.path().toUtf8());
        w = UnifiedProblemsEditor::open(nullptr, params(), {}, schemas);
        ASSERT_TRUE(w);
    }
    void TearDown() override {
        delete w;
        qputenv("EKLO_DATA_HOME", old_home);
        eklo::problems::testing::ProblemRowsTest::TearDown();
        if (!mirror_db.isEmpty()) {
            // FORCE ends sessions that are still connected to the mirror, which would otherwise
            // make the drop fail.
            admin([&](eklo::book::Connection &c) { c.run("DROP DATABASE IF EXISTS " + mirror_db + " WITH (FORCE)"); });
        }
    }
    // Queue this before run_action: the timer fires in the event loop of the modal dialog.
    // Callbacks may capture a test's locals by reference, because they run inside run_action while
    // those locals are still alive.
    template <class D>
    void answer(std::function<void(D *)> fn) {
        QTimer::singleShot(0, [fn] {
            auto *d = qobject_cast<D *>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            fn(d);
        });
    }
    void admin(const std::function<void(eklo::book::Connection &)> &fn) {
        auto c = pg.connect();
        // PostgreSQL refuses CREATE DATABASE and DROP DATABASE inside a transaction block, so this
        // connection must commit each statement by itself.
        c->set_autocommit(true);
        fn(*c);
        c->close();
    }
    // The tables have no foreign keys between them, so a test can drop books alone and leave the
    // rest in place.
    void books_tables() {
        exec("CREATE TABLE {books}.books (book_id BIGSERIAL PRIMARY KEY, primary_language TEXT)");
        exec("CREATE TABLE {books}.book_translations (book_id BIGINT, language TEXT, title TEXT, author TEXT)");
        exec("CREATE TABLE {books}.book_diagrams (diagram_id BIGSERIAL PRIMARY KEY, book_id BIGINT, dia_name TEXT, "
             "sgf TEXT, board_part TEXT, base_language TEXT, diagram_type TEXT)");
        exec("CREATE TABLE {books}.book_pages (page_id BIGSERIAL PRIMARY KEY, book_id BIGINT, page_number INTEGER)");
        exec("CREATE TABLE {books}.page_translations (page_id BIGINT, language TEXT, content TEXT)");
        exec("CREATE TABLE {books}.page_diagram_links (link_id BIGSERIAL PRIMARY KEY, page_id BIGINT, "
             "diagram_id BIGINT, position_on_page INTEGER, n_var INTEGER DEFAULT 0)");
    }
    // A book whose first page labels its diagrams as problems, the first with a question.
    qint64 add_book(const QString &title, const QStringList &sgfs) {
        const qint64 book = scalar("INSERT INTO {books}.books (primary_language) VALUES ('en') RETURNING book_id")
                                .toLongLong();
        exec("INSERT INTO {books}.book_translations VALUES (?, 'en', ?, NULL)", {book, title});
        const qint64 page = scalar(
                                "INSERT INTO {books}.book_pages (book_id, page_number) VALUES (?, 1) RETURNING page_id",
                                {book})
                                .toLongLong();
        QString text;
        for (int i = 0; i < sgfs.size(); ++i) {
            const qint64 d = scalar("INSERT INTO {books}.book_diagrams (book_id, dia_name, sgf, board_part, "
                                    "diagram_type) VALUES (?, 'dia', ?, 'upper right corner', 'problem') "
                                    "RETURNING diagram_id",
                                    {book, sgfs[i]})
                                 .toLongLong();
            exec("INSERT INTO {books}.page_diagram_links (page_id, diagram_id, position_on_page) VALUES (?, ?, ?)",
                 {page, d, i + 1});
            // The label number equals position_on_page. Two SGFs give "@DIAGRAM1:Problem 1@ Black
            // to live." and "@DIAGRAM2:Problem 2@", so only the first diagram comes with a
            // question.
            text += QStringLiteral("@DIAGRAM%1:Problem %1@%2\n").arg(i + 1).arg(i == 0 ? " Black to live." : "");
        }
        exec("INSERT INTO {books}.page_translations VALUES (?, 'en', ?)", {page, text});
        return book;
    }
    // A GoProblems mirror database with the given SGFs, and its settings file where the import reads it.
    void goproblems_mirror(const QStringList &sgfs) {
        // Twelve random hex digits keep runs on the same server apart. The name is stored before
        // the database is created, so TearDown cleans up even if a later step fails.
        mirror_db = "eklo_mirror_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
        admin([&](eklo::book::Connection &c) { c.run("CREATE DATABASE " + mirror_db); });
        // Same server and login as the test database; only the database name differs.
        eklo::book::PostgresParams m = params();
        m.database = mirror_db;
        auto c = eklo::book::open_postgresql(m);
        c->run("CREATE TABLE goproblems_problems (source_id INTEGER PRIMARY KEY, sgf TEXT, difficulty TEXT, "
               "title TEXT, firstmove TEXT, status TEXT, is_deleted BOOLEAN)");
        for (int i = 0; i < sgfs.size(); ++i) {
            // Each record gets the same first move in its own column, even one whose SGF has no
            // move at all.
            c->run("INSERT INTO goproblems_problems VALUES (?, ?, '5 kyu', 'P', 'B[rb]', 'published', false)",
                   {i + 1, sgfs[i]});
        }
        // The import reads through another connection, which would not see uncommitted rows.
        c->commit();
        c->close();
        const auto cfg = pg.config();
        write_settings(goproblems::db_config_path(), cfg.pg_password);
    }
    // Uses the mirror_db of the moment, so set that first. The password is a parameter so that a
    // test can write one the server should refuse.
    void write_settings(const QString &path, const QString &password) {
        const auto cfg = pg.config();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"postgresql", QJsonObject{{"host", cfg.pg_host},
                                                                        {"port", cfg.pg_port},
                                                                        {"database", mirror_db},
                                                                        {"user", cfg.pg_user},
                                                                        {"password", password}}}})
                       .toJson());
    }
    QString last_message() const { return boxes.calls().back().message; }
};

TEST_F(StoreImports, ChosenBooksAreImportedWithTheDialogsClassification) {
    books_tables();
    add_book("First", {LIVE});
    // Only this book gets selected. Its two diagrams account for "Processed: 2"; the one in the
    // first book must not be counted.
    const qint64 second = add_book("Second", {KILL, LIVE});
    answer<BooksImportDialog>([&](BooksImportDialog *d) {
        EXPECT_EQ(d->windowTitle(), "Import Problems from Books Database");
        EXPECT_EQ(d->table()->shown_count(), 2);
        EXPECT_TRUE(d->table()->selection().isEmpty());
        EXPECT_EQ(d->fields().region->currentText(), "auto");
        EXPECT_EQ(d->fields().rank->currentText(), "10k");
        EXPECT_EQ(d->fields().type->currentText(), "Unspecified");
        // Table rows are selected by book_id.
        d->table()->selection_set({second});
        d->fields().rank->setCurrentText("9k");
        d->fields().region->setCurrentText("side");
        d->accept();
    });
    boxes.expect(DialogCall::Info, "Import from Books");
    w->run_action("import_books", "");
    // One problem needs its question reviewed: the second diagram, whose label has no text after
    // it.
    EXPECT_EQ(last_message(), "Processed: 2\nNew problems: 2\nLinked to duplicates: 0\nSkipped unchanged: 0\n"
                              "Rejected: 0\nRemoved stale source rows: 0\nNon-problem diagrams ignored: 0\n"
                              "Problems requiring question review: 1\nMoved orphan problems to Trash: 0");
    // DISTINCT yields a single row only if both problems took the dialog's values. The rank 9k is
    // stored as rating 2150.
    EXPECT_EQ(rows("SELECT DISTINCT region_kind, rating FROM {problems}.problem"), QStringList{"side|2150"});
    EXPECT_EQ(w->total(), 2);
}

TEST_F(StoreImports, ImportWithoutAChosenBookOnlyWarnsAndAnUnreadableBooksSchemaStopsAtOnce) {
    books_tables();
    answer<BooksImportDialog>([&](BooksImportDialog *d) {
        // The tables exist but hold no book, so accepting can only warn, and the dialog has to
        // stay visible.
        EXPECT_EQ(d->table()->shown_count(), 0);
        d->accept();
        EXPECT_TRUE(d->isVisible());
        d->close(); // the title bar's close counts as Cancel
    });
    boxes.expect(DialogCall::Warning, "Import");
    w->run_action("import_books", "");
    EXPECT_EQ(last_message(), "Select at least one book.");
    // Only the warning was recorded, so closing the dialog brought up no further message.
    EXPECT_EQ(boxes.calls().size(), 1u);

    // With the table gone the action must fail before it opens its dialog, which is why no
    // callback is queued for the second run.
    exec("DROP TABLE {books}.books");
    boxes.expect(DialogCall::Error, "Books Database");
    w->run_action("import_books", "");
    EXPECT_TRUE(last_message().startsWith("Could not read books_schema:\n")) << last_message().toStdString();
}

TEST_F(StoreImports, AMirrorImportedTwiceSkipsTheUnchangedRecords) {
    goproblems_mirror({GP_LIVE, "(;SZ[19]AB[aa])"});
    // The first pass creates both records and skips none; the second finds them unchanged, so the
    // numbers swap.
    for (const auto &[created, skipped] : {std::pair{"2", "0"}, std::pair{"0", "2"}}) {
        answer<ExternalImportDialog>([](ExternalImportDialog *d) {
            EXPECT_EQ(d->windowTitle(), "Import GoProblems");
            d->accept();
        });
        boxes.expect(DialogCall::Info, "GoProblems");
        w->run_action("import_goproblems", "");
        EXPECT_EQ(last_message(), QString("SGF records scanned: 2\nWith answers: 2\nNew problems: %1\nLinked to "
                                          "duplicates: 0\nSkipped unchanged: %2\nSkipped without answers: 0\n"
                                          "Same-position records for review: 0\nRejected: 0\nRemoved stale source "
                                          "rows: 0\nMoved orphan problems to Trash: 0")
                                      .arg(created, skipped));
    }
    EXPECT_EQ(w->total(), 2);

    // Closing the dialog cancels the import: the call count stays at the two summaries from the
    // loop.
    answer<ExternalImportDialog>([](ExternalImportDialog *d) { d->close(); });
    w->run_action("import_goproblems", "");
    EXPECT_EQ(boxes.calls().size(), 2u);
}

TEST_F(StoreImports, MirrorSettingsThatAreMissingOrRefusedStopTheImport) {
    // Accepts the import dialog, expects an error box with the given title and returns its text.
    const auto run = [&](const char *action, const char *title) {
        answer<ExternalImportDialog>([](ExternalImportDialog *d) { d->accept(); });
        boxes.expect(DialogCall::Error, title);
        w->run_action(action, "");
        return last_message();
    };
    // No settings file has been written yet, so the message names the path where one was looked
    // for.
    EXPECT_EQ(run("import_101weiqi", "101weiqi"),
              "Import stopped:\n101weiqi mirror settings not found: " + weiqi101::db_config_path());

    mirror_db = "eklo_no_such_mirror";
    // Both the database name and the password are wrong. The server's own wording can vary, so
    // only the prefix is compared.
    write_settings(weiqi101::db_config_path(), "wrong");
    EXPECT_TRUE(run("import_101weiqi", "101weiqi").startsWith("Import stopped:\n"));
    QFile broken(weiqi101::db_config_path());
    // Opening for writing truncates the settings written above. The new content is valid JSON, but
    // an array where an object is needed.
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("[1]");
    // Closing flushes the text; the import would otherwise find an empty file.
    broken.close();
    EXPECT_TRUE(run("import_101weiqi", "101weiqi")
                    .startsWith("Import stopped:\nInvalid 101weiqi database settings " + weiqi101::db_config_path()));
    // No database of this name was created here, so TearDown is left with nothing to drop.
    mirror_db.clear();
}

} // namespace
