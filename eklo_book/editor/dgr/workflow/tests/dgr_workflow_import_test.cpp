// Import from the DGR workflow window into a real book database (a SQLite file and a PostgreSQL
// schema): what a second connection changes while the import question is open is refused with
// nothing changed, a failure in the middle rolls every row back, the backup is written before
// and the report only after the commit, and importing again updates the same rows.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/dgr/planning/tests/dgr_test_game.h"
#include "eklo_book/editor/dgr/workflow/dgr_import_dialog.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_dialog.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_book/editor/slots/tests/book_sgf_import_checks.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::book::editor::dgr_workflows {
namespace {

namespace fx = eklo::book::testing;
using problems::dgr::testing::DgrBuilder;
using toolkit::testing::DialogCall;
using toolkit::testing::ScriptedDialogs;

// Runs a step of the test while the import question is open, then answers it.
class ChangingDialogs : public ScriptedDialogs {
public:
    // May stay empty; then the question is answered at once, as when import_while is given {}.
    std::function<void()> while_asking;
    bool ask_yes_no(QWidget *parent, const QString &title, const QString &message,
                    toolkit::DefaultAnswer default_answer) override {
        // The step runs before the scripted answer is returned, so what it commits is already in
        // the database when the import goes on after the yes.
        if (while_asking) while_asking();
        return ScriptedDialogs::ask_yes_no(parent, title, message, default_answer);
    }
};

using eklo::book::testing::dgr_game::game_sgf;
using eklo::book::testing::dgr_game::move_color;
using eklo::book::testing::dgr_game::move_point;

// One book database for a test, in SQLite or in a PostgreSQL schema, filled with the same rows.
// The connect functions capture this, so a Shelf must stay where it was built; the fixture
// therefore constructs it in place with emplace.
struct Shelf {
    fx::TemporaryDataHome home;
    std::optional<fx::PgTestSchema> pg;
    QString sqlite_path;
    fx::ImportShelf shelf;
    qint64 game = 0;

    explicit Shelf(bool postgresql) {
        if (postgresql) {
            pg.emplace();
            // Leaves connect unset and the tables unfilled, so ok() has to be checked before any
            // other member is used.
            if (!pg->ok()) return;
            shelf.connect = [this] { return pg->connect(); };
            shelf.config = pg->config();
        } else {
            sqlite_path = home.path("shelf.sqlite");
            // The file is created once here; later connections open it without the create option.
            Connection::open_sqlite(sqlite_path, {.create = true})->close();
            shelf.connect = [this] { return Connection::open_sqlite(sqlite_path); };
            shelf.config = DatabaseConfig::create_sqlite(sqlite_path);
        }
        shelf.folder = home.path("files");
        fx::fill_import_shelf(shelf);
        ConnectionPtr c = shelf.connect();
        // One link per slot, or the book's frames do not load.
        c->execute("DELETE FROM " + table("page_diagram_links") + " WHERE page_id = ? AND x0 = 6", {shelf.page3});
        c->execute("DELETE FROM " + table("page_diagram_links") + " WHERE page_id = ? AND n_var = 1", {shelf.page1});
        // A game of 30 moves printed on page 4.
        const QString insert = "INSERT INTO " + table("book_diagrams") +
                               " (book_id, sgf, base_language, dia_name, board_part, w, h, diagram_type)"
                               " VALUES (?, ?, 'en', 'Game', 'arbitrary', 19, 19, 'merged_sgf')";
        // The new id comes back in two ways: PostgreSQL returns it as a row through RETURNING,
        // SQLite through lastrowid.
        game = c->is_postgresql() ? c->execute(insert + " RETURNING diagram_id", {shelf.book_id, game_sgf(30)})
                                        .fetchone()
                                        .value()[0]
                                        .toLongLong()
                                  : c->execute(insert, {shelf.book_id, game_sgf(30)}).lastrowid().toLongLong();
        const qint64 page4 = c->execute("SELECT page_id FROM " + table("book_pages") +
                                            " WHERE book_id = ? AND page_number = 4",
                                        {shelf.book_id})
                                 .fetchone()
                                 .value()[0]
                                 .toLongLong();
        c->execute("INSERT INTO " + table("page_diagram_links") +
                       " (page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1)"
                       " VALUES (?, ?, 1, 0, 10, 10, 200, 200)",
                   {page4, game});
        // Without the commit the other connections, including those the window opens, would not
        // see the game and its link.
        c->commit();
        c->close();
    }
    // For SQLite pg is empty, so the answer is true; only a PostgreSQL schema can be missing.
    bool ok() const { return !pg || pg->ok(); }
    QString table(const char *name) const { return _dgr_table_name(shelf.config, QString::fromLatin1(name)); }
    // Each call opens a new connection, so the window under test and the helpers run() and rows()
    // do not share a transaction.
    BooksConnection open() const { return BooksConnection{shelf.connect(), nullptr, shelf.config}; }

    // Commits before it returns, which makes it stand for a second user whose change is finished
    // while the window still waits.
    void run(const QString &sql, const QVariantList &values = {}) const {
        ConnectionPtr c = shelf.connect();
        c->execute(sql, values);
        c->commit();
        c->close();
    }
    // Takes the page number as counted in the book, not page_id. If several links share a
    // position, the one with the lowest id wins; the link has to exist, as the row is read without
    // a check.
    qint64 link_at(int page, int position) const {
        ConnectionPtr c = shelf.connect();
        const qint64 id = c->execute("SELECT l.link_id FROM " + table("page_diagram_links") + " l JOIN " +
                                         table("book_pages") +
                                         " p ON p.page_id = l.page_id WHERE p.page_number = ? AND "
                                         "l.position_on_page = ? ORDER BY l.link_id",
                                     {page, position})
                              .fetchone()
                              .value()[0]
                              .toLongLong();
        c->close();
        return id;
    }
    // Every link and every diagram row as text, in id order.
    QStringList rows() const {
        ConnectionPtr c = shelf.connect();
        QStringList out;
        // Comparing two of these lists shows a repointed link, a changed variant, or an added or
        // edited diagram. The size is links plus diagrams, so an import that only repoints links
        // grows it by the number of new diagrams.
        for (const Row &r : c->execute("SELECT link_id, page_id, diagram_id, position_on_page, n_var FROM " +
                                       table("page_diagram_links") + " ORDER BY link_id")
                                .fetchall())
            out << QStringLiteral("link %1 page %2 diagram %3 #%4 var %5")
                       .arg(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString());
        for (const Row &r :
             c->execute("SELECT diagram_id, dia_name, sgf FROM " + table("book_diagrams") + " ORDER BY diagram_id")
                 .fetchall())
            out << QStringLiteral("diagram %1 %2 %3").arg(r[0].toString(), r[1].toString(), r[2].toString());
        c->close();
        return out;
    }
    // The diagram and the variant number a link shows now, which are the two values an import is
    // checked by.
    std::pair<qint64, int> link_state(qint64 link) const {
        ConnectionPtr c = shelf.connect();
        const Row r = c->execute("SELECT diagram_id, n_var FROM " + table("page_diagram_links") + " WHERE link_id = ?",
                                 {link})
                          .fetchone()
                          .value();
        c->close();
        return {r[0].toLongLong(), r[1].toInt()};
    }
};

// Draws unnumbered black stones only and returns the path of the file. Writing the same name again
// replaces the board, which the test of a rewritten file relies on.
QString write_dgr(const QString &folder, const QString &name, const QStringList &black) {
    DgrBuilder b(19, 19);
    b.corners(19, 19);
    for (const QString &point : black) b.stone(point, 'B');
    return problems::dgr::testing::write_bytes(folder, name, b.bytes());
}

// The position after 12 moves of the game, with the next two moves numbered.
QString write_game_dgr(const QString &folder) {
    DgrBuilder b(19, 19);
    b.corners(19, 19);
    // Moves with index 0 to 11 are plain stones, without their order in the game.
    for (int i = 0; i < 12; ++i) b.stone(move_point(i), move_color(i));
    // Indexes 12 and 13 get the labels 1 and 2: k = 0 gives move_point(12) labelled 1, k = 1 gives
    // move_point(13) labelled 2. The numbering starts again at 1 and does not follow the game.
    for (int k = 0; k < 2; ++k) b.stone(move_point(12 + k), move_color(12 + k), k + 1);
    return problems::dgr::testing::write_bytes(folder, "game-1.dgr", b.bytes());
}

// A folder that does not exist gives an empty list, so checking for no reports also holds when the
// output folder was never made.
QStringList reports(const QString &folder, const QString &prefix) {
    return QDir(folder).entryList({prefix + "*.json"}, QDir::Files);
}

// Runs each test against both databases; the parameter is true for PostgreSQL and false for
// SQLite.
class WorkflowImport : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // The folders first: a body run without a server still writes only into the test's folder.
        folder = dir.filePath("DGR");
        output = dir.filePath("out");
        QDir().mkpath(folder);
        // Replaces a shelf left by an earlier call, so a test can call SetUp() again to get a
        // newly filled book.
        shelf.emplace(GetParam());
        // As part of the normal set-up this skips the whole test. Called from a test body it only
        // leaves SetUp(), so the body has to look at ok() itself.
        if (!shelf->ok()) GTEST_SKIP() << "no PostgreSQL test server";
        settings = std::make_unique<BookEditorSettings>(dir.filePath("editor.json"));
    }

    DgrWorkflowDialog *open(const QString &workflow) {
        WorkflowViewer viewer;
        viewer.book_id = shelf->shelf.book_id;
        viewer.settings_manager = settings.get();
        window = std::make_unique<DgrWorkflowDialog>(viewer);
        // The shelf is looked up when a connection is opened, not when the window is built, so the
        // window uses the shelf the fixture holds at that moment.
        window->open_connection = [this] { return shelf->open(); };
        window->switch_workflow(workflow);
        window->vars.at("folder").set(folder);
        window->vars.at("output").set(output);
        // With this scope the first and last fields are page numbers; the status line then reads
        // "Range: pages 2–2." for 2 and 2.
        window->vars.at("scope").set("pages");
        return window.get();
    }
    // Two files for the frames p1 #1 and p2 #1, analysed and assigned.
    DgrWorkflowDialog *open_independent() {
        // The files have to be on disk before analyze() reads the folder. Their paths are kept in
        // a and b because the refusal message names the full path.
        a = write_dgr(folder, "1.dgr", {"cc", "dd"});
        b = write_dgr(folder, "2.dgr", {"ee"});
        DgrWorkflowDialog *w = open("Independent diagrams");
        w->vars.at("first").set("1");
        w->vars.at("last").set("2");
        w->analyze();
        // Replaces the whole mapping, so these two files are the only ones assigned, whatever else
        // lies in the folder.
        w->mapping() = {{"1.dgr", QVariantMap{{"page", 1}, {"position", 1}}},
                        {"2.dgr", QVariantMap{{"page", 2}, {"position", 1}}}};
        return w;
    }
    // The range to import is page 2, while the printed game stands on page 4 and is given by its
    // own pair of page fields. The file shows a position from that game, to be linked to frame p2
    // #1.
    DgrWorkflowDialog *open_games() {
        write_game_dgr(folder);
        DgrWorkflowDialog *w = open("Link to existing games");
        w->vars.at("first").set("2");
        w->vars.at("last").set("2");
        w->vars.at("game_first").set("4");
        w->vars.at("game_last").set("4");
        w->analyze();
        w->mapping() = {{"game-1.dgr", QVariantMap{{"page", 2}, {"position", 1}}}};
        return w;
    }
    // The import of the window with `change` run while the question is open; the error box's text.
    QString import_while(DgrWorkflowDialog *w, const std::function<void()> &change) {
        ChangingDialogs boxes;
        boxes.while_asking = change;
        // The order matters: the question is answered with yes first, and only then may the error
        // box come.
        boxes.expect(DialogCall::YesNo, "Import selected range").answer_with(true);
        boxes.expect(DialogCall::Error, "DGR workflow");
        w->guard([w] { w->import_selected(); });
        close_plan_windows();
        // Guards the index below: with fewer than two boxes there is no error text to read. The
        // marker makes the caller's comparison fail with a readable value.
        if (boxes.remaining() != 0 || boxes.calls().size() != 2) return QStringLiteral("<no error>");
        return boxes.calls()[1].message;
    }
    // The plain import that has to succeed. It is called without guard, so an exception leaving
    // import_selected() fails the test instead of becoming an error box.
    void import(DgrWorkflowDialog *w) {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::YesNo, "Import selected range").answer_with(true);
        w->import_selected();
        close_plan_windows();
        // Nothing left over means that the question really was asked.
        EXPECT_EQ(boxes.remaining(), 0);
    }
    // The preview windows are separate top-level windows and are found by title. They are closed
    // after each step so that a later check for a visible preview cannot find an old one.
    static void close_plan_windows() {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->windowTitle() == QStringLiteral("Structured DGR Mapping Preview")) top->close();
    }

    // The order of these members counts, as they are destroyed from the last to the first: the
    // window goes before the settings and the shelf it works with, and the temporary folder goes
    // last.
    QTemporaryDir dir;
    std::optional<Shelf> shelf;
    std::unique_ptr<BookEditorSettings> settings;
    std::unique_ptr<DgrWorkflowDialog> window;
    QString folder, output, a, b;
};

TEST_P(WorkflowImport, ChangesMadeWhileAskingAreRefusedAndChangeNothing) {
    // The expected message is a function because it contains link ids or paths that are known only
    // once the book and the files of that case exist.
    struct Case {
        const char *what;
        bool games;
        std::function<void(Shelf &, const QString &dgr)> change;
        std::function<QString(Shelf &, const QString &dgr)> message;
    };
    // Both link cases change only p1 #1, so the refusal has to name that link, although p2 #1 is
    // in the plan too.
    const auto link_changed = [](Shelf &s, const QString &) {
        return QStringLiteral("Book link %1 changed after preview; rebuild the plan").arg(s.link_at(1, 1));
    };
    const std::vector<Case> cases = {
        {"another diagram on a link", false,
         [](Shelf &s, const QString &) {
             s.run("UPDATE " + s.table("page_diagram_links") + " SET diagram_id = ? WHERE link_id = ?",
                   {s.shelf.real_diagram, s.link_at(1, 1)});
         },
         link_changed},
        {"another variant", false,
         [](Shelf &s, const QString &) {
             s.run("UPDATE " + s.table("page_diagram_links") + " SET n_var = 4 WHERE link_id = ?", {s.link_at(1, 1)});
         },
         link_changed},
        {"a DGR file rewritten", false,
         [](Shelf &, const QString &dgr) {
             // Same name, one stone more: cc and dd become cc, dd and qq. The database is not
             // touched, so only the file itself can give the change away.
             write_dgr(QFileInfo(dgr).absolutePath(), "1.dgr", {"cc", "dd", "qq"});
         },
         [](Shelf &, const QString &dgr) { return "DGR changed since preview: " + dgr; }},
        {"the game edited", true,
         [](Shelf &s, const QString &) {
             // The same diagram row gets a game of 31 moves in place of 30; its id and the links
             // to it stay as they were.
             s.run("UPDATE " + s.table("book_diagrams") + " SET sgf = ? WHERE diagram_id = ?", {game_sgf(31), s.game});
         },
         [](Shelf &, const QString &) { return QStringLiteral("The game changed after preview; rebuild the plan."); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp(); // a fresh book and folder for each case
        // Without a server the second SetUp() call has only returned early, and there is no book
        // to open.
        if (!shelf->ok()) return;
        DgrWorkflowDialog *w = c.games ? open_games() : open_independent();
        const QString dgr = c.games ? QDir(folder).filePath("game-1.dgr") : a;
        QStringList changed;
        const QString message = import_while(w, [&] {
            c.change(*shelf, dgr);
            // Taken after the other connection's commit but before the answer, so it holds that
            // change and nothing of the import.
            changed = shelf->rows();
        });
        EXPECT_EQ(message, c.message(*shelf, dgr));
        EXPECT_EQ(shelf->rows(), changed); // the book as the other connection left it
        EXPECT_TRUE(reports(output, "chapter_positions_").isEmpty());
        EXPECT_TRUE(w->snapshot().has_value()); // a refused import keeps the analysis
    }
}

TEST_P(WorkflowImport, SavedRelationsReachTheLoadedTargets) {
    DgrWorkflowDialog *w = open("Independent diagrams");
    const LoadedTargets before = w->load_all_targets();
    ASSERT_FALSE(before.targets.isEmpty());
    const BookTarget &frame = before.targets.first();
    // Nothing has been saved for this book yet, so the relation must be missing here; otherwise
    // the check after the reload would prove nothing.
    EXPECT_FALSE(frame.extra.value("structured_relation").toBool());
    // An answer whose task frame is outside the targets, saved by the structure review.
    QVariantMap record = frame.to_map();
    // Merges into the target's own map and overwrites keys of the same name, so the record keeps
    // the frame's link id and can be matched to it again.
    record.insert({{"role", "answer"}, {"task", 3}, {"n_var", 1}, {"task_link_id", 987654}});
    settings->set(QStringLiteral("wud_structured_plan_%1_1_9").arg(shelf->shelf.book_id),
                  QJsonObject{{"mode", QString::fromUtf8("Задачи — Ответы по очереди")},
                              {"link_by_number", true},
                              {"records", QJsonArray{QJsonObject::fromVariantMap(record)}}});
    const LoadedTargets after = w->load_all_targets();
    ASSERT_EQ(after.targets.size(), before.targets.size());
    const BookTarget &restored = after.targets.first();
    EXPECT_EQ(restored.link_id, frame.link_id);
    EXPECT_TRUE(restored.extra.value("structured_relation").toBool());
    EXPECT_EQ(restored.extra.value("task").toInt(), 3);
    EXPECT_EQ(restored.extra.value("task_link_id").toLongLong(), 987654);
    EXPECT_EQ(restored.extra.value("style").toString(), "D2");
}

TEST_P(WorkflowImport, AFailureInTheMiddleRollsEveryRowBack) {
    DgrWorkflowDialog *w = open_independent();
    const qint64 second = shelf->link_at(2, 1);
    if (shelf->pg) {
        // In PostgreSQL a trigger needs a function of its own. It is created in the test's schema,
        // next to the table it guards.
        const QString schema = shelf->pg->schema();
        shelf->run("CREATE FUNCTION " + schema +
                   ".refuse_link() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'link refused'; END $$ "
                   "LANGUAGE plpgsql");
        // The WHEN condition lets the first link's update pass and stops the second, so the
        // failure comes when part of the work is already done.
        shelf->run("CREATE TRIGGER refuse BEFORE UPDATE ON " + shelf->table("page_diagram_links") +
                   " FOR EACH ROW WHEN (OLD.link_id = " + QString::number(second) + ") EXECUTE FUNCTION " + schema +
                   ".refuse_link()");
    } else {
        // ABORT in SQLite undoes only the failing statement and leaves the transaction open. The
        // first record's rows therefore disappear only if the import itself rolls back.
        shelf->run("CREATE TRIGGER refuse BEFORE UPDATE ON page_diagram_links WHEN OLD.link_id = " +
                   QString::number(second) + " BEGIN SELECT RAISE(ABORT, 'link refused'); END");
    }
    const QStringList before = shelf->rows();
    const QString message = import_while(w, {});
    // Looks for a part of the text only, as a database may wrap the trigger's message in words of
    // its own.
    EXPECT_TRUE(message.contains("link refused")) << message.toStdString();
    EXPECT_EQ(shelf->rows(), before); // the first record's diagram and link are gone again
    // The backup of the links was written before the transaction, the report never.
    EXPECT_EQ(reports(output, "links_before_").size(), 1);
    EXPECT_TRUE(reports(output, "chapter_positions_").isEmpty());
}

TEST_P(WorkflowImport, ImportsTheRangeAndImportingAgainUpdatesTheSameRows) {
    DgrWorkflowDialog *w = open_independent();
    // Read before the import, so that the same two link rows can be followed through both runs.
    const qint64 first = shelf->link_at(1, 1), second = shelf->link_at(2, 1);
    // Page 3 lies outside the range 1 to 2 and serves as the control: its link must not move.
    const std::pair<qint64, int> untouched = shelf->link_state(shelf->link_at(3, 1));
    const int rows_before = int(shelf->rows().size());
    import(w);
    EXPECT_TRUE(w->status().get().startsWith("Imported 2 links. Recovery report: ")) << w->status().get().toStdString();
    EXPECT_FALSE(w->snapshot().has_value()); // the next action analyses the changed book
    const QStringList written = reports(output, "chapter_positions_");
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(w->status().get().endsWith(QDir(output).filePath(written[0])));
    EXPECT_EQ(reports(output, "links_before_").size(), 1);
    const auto one = shelf->link_state(first), two = shelf->link_state(second);
    // Each file gets its own diagram; two links to one diagram would mean that a record had
    // overwritten the other.
    EXPECT_NE(one.first, two.first);
    EXPECT_EQ(shelf->link_state(shelf->link_at(3, 1)), untouched);
    EXPECT_EQ(int(shelf->rows().size()), rows_before + 2); // two diagram rows more, none deleted

    w->analyze(); // the frames now show the imported diagrams
    import(w);
    // The whole pair is compared: the link must show the same diagram id as after the first run,
    // not a new copy, and the same variant.
    EXPECT_EQ(shelf->link_state(first), one);
    EXPECT_EQ(shelf->link_state(second), two);
    EXPECT_EQ(int(shelf->rows().size()), rows_before + 2);
}

TEST_P(WorkflowImport, TheStructuredImportWindowWritesIntoTheDgrFolderWhenNoOutputIsGiven) {
    write_dgr(folder, "1.dgr", {"cc", "dd"});
    write_dgr(folder, "2.dgr", {"ee"});
    const QString mapping_file = dir.filePath("map.json");
    QFile file(mapping_file);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"1.dgr": {"page": 1, "position": 1}, "2.dgr": {"page": 2, "position": 1}})");
    // Closing writes out the buffered text, so the window finds the complete mapping when it reads
    // the file.
    file.close();
    const qint64 first = shelf->link_at(1, 1), second = shelf->link_at(2, 1);
    const std::pair<qint64, int> untouched = shelf->link_state(shelf->link_at(3, 1));
    WorkflowViewer viewer;
    viewer.book_id = shelf->shelf.book_id;
    viewer.settings_manager = settings.get();
    StructuredDgrImportWindow w(viewer);
    w.open_connection = [this] { return shelf->open(); };
    w.folder->setText(folder);
    // The template has the extension in capitals while the files end in .dgr; both must still be
    // found, as the question counts 2 SGFs.
    w.template_box->setCurrentText("{*}.DGR");
    w.mapping->setText(mapping_file);
    w.pages->setChecked(true);
    w.first->setText("1");
    w.last->setText("2");
    {
        ScriptedDialogs declined;
        declined.expect(DialogCall::YesNo, "Import DGR").answer_with(false);
        // click() runs the button's handler before it returns, so the boxes can be checked on the
        // next line.
        w.buttons.value("Import")->click();
        ASSERT_EQ(declined.calls().size(), 1u);
        EXPECT_EQ(declined.calls()[0].message, QStringLiteral("Write 2 SGFs and update 2 book links?"));
    }
    const QStringList before = shelf->rows();
    EXPECT_FALSE(QDir(folder).exists("SGF_Chapters")); // declined: nothing written
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::YesNo, "Import DGR").answer_with(true);
    boxes.expect(DialogCall::Info, "Import complete");
    w.buttons.value("Import")->click();
    // Checked before the second call is read. If the import failed, the last box's text is printed
    // and tells why.
    ASSERT_EQ(boxes.calls().size(), 2u) << boxes.calls().back().message.toStdString();
    const QString out = QDir(folder).filePath("SGF_Chapters");
    const QStringList written = reports(out, "chapter_positions_");
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(boxes.calls()[1].message, "Links updated: 2\nReport: " + QDir(out).filePath(written[0]));
    EXPECT_NE(shelf->link_state(first).first, shelf->link_state(second).first);
    EXPECT_EQ(shelf->link_state(shelf->link_at(3, 1)), untouched);
    EXPECT_EQ(shelf->rows().size(), before.size() + 2);
    // The choices of this window are stored per book, with the book id in the key.
    const QJsonObject saved = settings->get(QStringLiteral("structured_dgr_profiles_%1").arg(viewer.book_id))
                                  .toObject();
    EXPECT_EQ(saved.value("scope").toString(), QStringLiteral("pages"));
}

TEST_P(WorkflowImport, AGamePositionIsLinkedToTheExtendedGame) {
    DgrWorkflowDialog *w = open_games();
    const QStringList rows = shelf->rows();
    const QStringList files = QDir(folder).entryList(QDir::Files);
    // No box is expected here, so the preview must neither ask nor report anything.
    ScriptedDialogs boxes;
    w->preview();
    close_plan_windows();
    EXPECT_EQ(shelf->rows(), rows); // planning and its preview write nothing
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), files);
    // open() only sets the path; the folder must not appear before something is really imported.
    EXPECT_FALSE(QDir(output).exists());
    EXPECT_EQ(w->game_state("game-1.dgr"), QStringLiteral("Game p4 / frame 2"));
    // One tree serves two links: the printed game on p4 and the position on p2. That is why a
    // range of a single page counts 2 links.
    EXPECT_EQ(w->status().get(), QString::fromUtf8("1 SGFs; 2 links; 0 errors. Range: pages 2\u20132."));
    import(w);
    const auto frame = shelf->link_state(shelf->link_at(2, 1));
    const auto printed = shelf->link_state(shelf->link_at(4, 1));
    EXPECT_EQ(frame.first, printed.first); // both frames show one tree
    // The position is frame 2 of the shared tree, while the printed game keeps frame 0, the value
    // it was inserted with.
    EXPECT_EQ(frame.second, 2);
    EXPECT_EQ(printed.second, 0);
}

TEST_P(WorkflowImport, APlanWithErrorsAndNoValidRecordImportsNothingWithoutAsking) {
    // The game's tree also holds its printed frame on p4, outside the range: with an error in the plan
    // its record is not valid, and no other record is left.
    problems::dgr::testing::write_bytes(folder, "broken-3.dgr", QByteArray("not a board"));
    DgrWorkflowDialog *w = open_games();
    // Added after open_games(), which replaces the whole mapping. Both files now point to p2 #1,
    // yet the only error expected is the one about the unreadable file.
    w->mapping()["broken-3.dgr"] = QVariantMap{{"page", 2}, {"position", 1}};
    const QStringList rows = shelf->rows();
    ScriptedDialogs boxes; // a question would be an unexpected box
    w->import_selected();
    EXPECT_EQ(boxes.calls().size(), 0u);
    ASSERT_TRUE(w->plan());
    EXPECT_EQ(w->plan()->errors, QStringList{"broken-3.dgr: DGR file is too short: broken-3.dgr"});
    bool shown = false;
    // Has to run before close_plan_windows(), as the preview is what shows the user the errors in
    // place of a box.
    for (QWidget *top : QApplication::topLevelWidgets())
        shown = shown || (top->windowTitle() == QStringLiteral("Structured DGR Mapping Preview") && top->isVisible());
    EXPECT_TRUE(shown);
    close_plan_windows();
    EXPECT_EQ(w->status().get(), QStringLiteral("No valid diagrams to import. Check the error report."));
    EXPECT_EQ(shelf->rows(), rows);
    // Even the backup of the links is not written when there is nothing to import.
    EXPECT_FALSE(QDir(output).exists());
    // The analysis survives, unlike after a finished import, so the mapping can be corrected and
    // tried again.
    EXPECT_TRUE(w->snapshot().has_value());
}

TEST_P(WorkflowImport, GameReferencesOfTheRangesPages) {
    // Page 1 is inside the range and its text has three spaces before "No."; the window must show
    // them as one. Page 3 is outside, so "Game 5" must not be listed.
    shelf->run("INSERT INTO " + shelf->table("page_translations") +
                   " (page_id, language, content) VALUES (?, 'en', ?), (?, 'en', ?)",
               {shelf->shelf.page1, "Compare Game   No. 12 with the opening.", shelf->shelf.page3, "Game 5"});
    DgrWorkflowDialog *w = open_independent();
    w->find_references();
    ASSERT_TRUE(w->references_window());
    EXPECT_EQ(w->references_window()->windowTitle(), QStringLiteral("Game references in selected section"));
    auto *text = w->references_window()->findChild<QPlainTextEdit *>();
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->toPlainText(), QString::fromUtf8("p1 \u2014 Game 12\nCompare Game No. 12 with the opening."));
    const QString pictures = qEnvironmentVariable("EKLO_SCREENSHOT_DIR");
    // A picture is saved only when the variable names a folder, and only in the SQLite run, so the
    // PostgreSQL run does not write the same file again.
    if (!pictures.isEmpty() && !GetParam()) {
        w->references_window()->show();
        // Lets the window handle its pending show and layout events before it is drawn into the
        // picture.
        QApplication::processEvents();
        w->references_window()->grab().save(QDir(pictures).filePath("dgr_game_references.png"));
    }
}

INSTANTIATE_TEST_SUITE_P(BothBooks, WorkflowImport, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             // Names the runs in the test output. GoogleTest accepts only letters,
                             // digits and underscores here.
                             return info.param ? std::string("PostgreSQL") : std::string("SQLite");
                         });

} // namespace
} // namespace eklo::book::editor::dgr_workflows
