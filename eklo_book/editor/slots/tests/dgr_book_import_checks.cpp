/*
 * Checks the two tools that take a folder of DGR files to a book: one writes SGF files and a
 * report beside the sources, the other puts the merged SGF into the book's rows. A check fills the
 * shelf, writes tiny boards into a temporary folder, runs the tool through a request and compares
 * files, messages and rows. Row snapshots taken before and after show that preparation, refused
 * requests and failed imports change nothing. The shelf's `connect` and `config` must be set
 * before a check is called, as filling and opening rely on them.
 */
#include "eklo_book/editor/slots/tests/dgr_book_import_checks.h"

#include "eklo_book/editor/slots/dgr_book_import.h"
#include "eklo_book/generator/pipeline/dgr_converter.h"
#include "eklo_core/errors.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace eklo::book::testing {

namespace {

using problems::dgr::testing::DgrBuilder;
using problems::dgr::testing::write_bytes;

// Turns a refusal into its text, so a table of bad requests can be compared by message. The marker
// at the end makes a call that wrongly succeeds fail the comparison; exceptions outside
// core::Error go on to the test runner.
QString message_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const core::Error &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// A file that can't be opened reads as empty text, so a missing output shows up as a failed
// comparison with the expected text.
QString read_text(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Every row of the three tables the tools touch, as text: what "nothing changed" compares.
QStringList snapshot(const SlotShelf &s) {
    // A connection of its own sees what was committed, not what a tool left pending. The ORDER BY
    // on the ids keeps two snapshots comparable line by line.
    ConnectionPtr c = s.connect();
    QStringList rows;
    // PostgreSQL tables need the schema and a dot in front; on SQLite, or with no config, %1
    // becomes nothing.
    const QString schema = s.config && s.config->db_type == DatabaseType::POSTGRESQL ? s.config->pg_schema + "." : "";
    for (const char *q : {"SELECT diagram_id, sgf, dia_name, diagram_type FROM %1book_diagrams ORDER BY diagram_id",
                          "SELECT link_id, page_id, position_on_page, diagram_id, n_var FROM %1page_diagram_links "
                          "ORDER BY link_id"})
        for (const Row &r : c->execute(QString::fromLatin1(q).arg(schema)).fetchall()) {
            QStringList cells;
            // A NULL and an empty text both turn into an empty cell, so a change from one to the
            // other would not show here.
            for (const QVariant &v : r.values()) cells << v.toString();
            rows << cells.join('|');
        }
    c->close();
    return rows;
}

// Requests hold this as a callback, so a tool gets a new connection when it asks for one and no
// transaction is shared with the test.
BooksConnection opener(const SlotShelf &s) {
    BooksConnection books;
    books.connection = s.connect();
    books.config = s.config;
    return books;
}

// One stone on an otherwise empty 19 by 19 board. Different points or colours give the files
// different content, so a mix-up of sources can be seen in the SGF.
QByteArray board(const char *point, char color) { return DgrBuilder(19, 19).stone(point, color).bytes(); }

// A fixed clock makes the stamp in report names predictable: 20261231_234005.
const QDateTime NOW(QDate(2026, 12, 31), QTime(23, 40, 5));

} // namespace

// Runs one folder through both modes, separate and then merged, and ends with refused requests.
// The order matters: the merged run expects the first run's report to be there, and the refusals
// start from the merged request and use its output folder.
void check_dgr_preparation(SlotShelf &s) {
    fill_slot_shelf(s);
    QTemporaryDir dir;
    const QString folder = dir.filePath("Glava7"); // the lesson comes from the request, not the names
    QDir().mkpath(folder);
    // Task 5 is complete with two answers and task 6 has one answer more than the book has slots
    // for. Task 9 has no slot, task 4 has an answer without a base, d3a is a variant of a diagram,
    // and notes.dgr doesn't follow the naming pattern.
    for (const auto &[name, bytes] : QList<std::pair<const char *, QByteArray>>{
             {"drl2-gl7-p5.dgr", board("cc", 'B')},
             {"drl2-gl7-p5-1.dgr", DgrBuilder(19, 19).stone("dd", 'W', 1).bytes()},
             {"drl2-gl7-p5-2.dgr", DgrBuilder(19, 19).stone("ee", 'W', 1).bytes()},
             {"drl2-gl7-d3.dgr", board("aa", 'W')},
             {"drl2-gl7-d3a.dgr", board("ab", 'W')},
             {"drl2-gl7-p6.dgr", board("qq", 'B')},
             {"drl2-gl7-p6-1.dgr", DgrBuilder(19, 19).stone("pp", 'W', 1).bytes()},
             {"drl2-gl7-p6-2.dgr", DgrBuilder(19, 19).stone("oo", 'W', 1).bytes()},
             {"drl2-gl7-p9.dgr", board("jj", 'B')},
             {"drl2-gl7-p4-1.dgr", board("kk", 'B')},
             {"notes.dgr", board("aa", 'B')}})
        write_bytes(folder, QString::fromLatin1(name), bytes);
    // Taken after filling and before the first run, so the comparison further down covers both
    // modes.
    const QStringList before = snapshot(s);

    DgrPrepareRequest request;
    request.book_id = s.book_id;
    request.dgr_folder = folder;
    request.chapter_number = 2;
    request.mode = "separate";
    request.open_connection = [&s] { return opener(s); };
    request.now = NOW;
    const DgrPrepareResult separate = _prepare_dgr_sgf_files(request);
    const QString out = QDir(folder).filePath("SGF_Prepared");
    // Builds the expected path with the tool's own naming function, so these checks are about
    // which page and position a file lands on, not about how the name is spelled.
    const auto name = [&](int page, int position, bool merged = false) {
        return QDir(out).filePath(_dgr_book_sgf_name(s.book_id, page, position, merged));
    };
    // Of the 11 files three are skipped with a reason, and d3a and notes.dgr are passed over
    // without one. That leaves 6: p5 with its two answers, d3, p6 and p6-1.
    EXPECT_EQ(separate.separate_count, 6);
    EXPECT_EQ(separate.skipped, QStringList({"drl2-gl7-p4-1.dgr: no page/position link for task 4, Var 1",
                                             "drl2-gl7-p6-2.dgr: no page/position link for task 6, Var 2",
                                             "drl2-gl7-p9.dgr: no page/position link for task 9, Var 0"}));
    // The false flag converts a file by itself; the merged run below expects the text made with
    // true, which takes in the answer files.
    const DGRBatchConverter converter;
    EXPECT_EQ(read_text(name(2, 1)), converter.convert_dgr_tree_to_sgf(folder + "/drl2-gl7-p5.dgr", false));
    EXPECT_EQ(read_text(name(3, 2)), converter.convert_dgr_tree_to_sgf(folder + "/drl2-gl7-p5-2.dgr", false));
    EXPECT_TRUE(QFile::exists(name(2, 2))) << "the lesson diagram at its slot, its variant passed over";
    EXPECT_TRUE(separate.json_path.isEmpty());
    EXPECT_EQ(QFileInfo(separate.report_path).fileName(),
              QStringLiteral("dgr_prepare_book_%1_20261231_234005.txt").arg(s.book_id));
    EXPECT_TRUE(read_text(separate.report_path).contains("JSON links: not written\n\nSkipped:\n- drl2-gl7-p4-1.dgr"));

    // The rest of the request stays, with the same folder and the same time, which is what makes
    // the two report names collide.
    request.mode = "merged";
    const DgrPrepareResult merged = _prepare_dgr_sgf_files(request);
    // Here a group counts once, whatever its number of answers. Task 6 is still merged although
    // its second answer has no link and is reported as skipped.
    EXPECT_EQ(merged.merged_count, 3); // d3, p5, p6
    EXPECT_EQ(merged.skipped,
              QStringList({"p4: base DGR file is missing", "drl2-gl7-p6-2.dgr: no answer markup link for task 6, Var 2",
                           "drl2-gl7-p9.dgr: no markup link for base diagram"}));
    EXPECT_EQ(read_text(name(2, 1, true)), converter.convert_dgr_tree_to_sgf(folder + "/drl2-gl7-p5.dgr", true));
    EXPECT_EQ(QFileInfo(merged.report_path).fileName(),
              QStringLiteral("dgr_prepare_book_%1_20261231_234005_2.txt").arg(s.book_id))
        << "a second report in the same second keeps the first";
    // Checked as raw text because QJsonObject sorts its keys: once parsed, it could no longer show
    // that created_at comes before book_id.
    const QByteArray json = read_text(merged.json_path).toUtf8();
    EXPECT_TRUE(json.startsWith("{\n  \"created_at\": \"2026-12-31T23:40:05\",\n  \"book_id\": "))
        << json.left(80).toStdString();
    const QJsonObject links = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(links.value("source").toString(), "DGR preparation");
    const QJsonArray merges = links.value("merges").toArray();
    ASSERT_EQ(merges.size(), 3);
    // Merges follow the order d3, p5, p6, so index 1 is task 5.
    const QJsonObject task5 = merges[1].toObject();
    EXPECT_EQ(task5.value("merged_sgf").toString(), name(2, 1, true));
    QStringList places;
    // Flattens a link to "page/position var number file", so one list comparison covers the slots,
    // their order and the source files.
    for (const QJsonValue &l : task5.value("links").toArray())
        places << QStringLiteral("%1/%2 var %3 %4")
                      .arg(l["page"].toInt())
                      .arg(l["position"].toInt())
                      .arg(l["n_var"].toInt())
                      .arg(QFileInfo(l["source_file"].toString()).fileName());
    EXPECT_EQ(places,
              QStringList({"2/1 var 0 drl2-gl7-p5.dgr", "3/1 var 1 drl2-gl7-p5-1.dgr", "3/2 var 2 drl2-gl7-p5-2.dgr"}));
    // Two sources against three links: the base file has a link too.
    EXPECT_EQ(task5.value("sources").toArray().size(), 2);
    EXPECT_EQ(snapshot(s), before) << "the preparation writes nothing to the book";

    // A case spoils a fresh copy of the good request, so its message can come from that change
    // alone. `out` exists but holds no DGR files, and so gets past the folder check and fails on
    // the names.
    for (const auto &[change, message] : QList<std::pair<std::function<void(DgrPrepareRequest &)>, QString>>{
             {[](DgrPrepareRequest &r) { r.book_id.reset(); }, "No current book is selected."},
             {[&](DgrPrepareRequest &r) { r.dgr_folder = dir.filePath("nowhere"); }, "Select a DGR chapter folder."},
             {[](DgrPrepareRequest &r) { r.chapter_number = 0; }, "Lesson / chapter number must be positive."},
             {[](DgrPrepareRequest &r) { r.mode = "both"; }, "Unknown DGR preparation mode."},
             {[&](DgrPrepareRequest &r) { r.dgr_folder = out; },
              "No named DGR files matching *-glN-dN / *-glN-pN were found."},
             {[](DgrPrepareRequest &r) { r.chapter_number = 9; }, "Lesson 9 was not found in uk book text."}}) {
        DgrPrepareRequest wrong = request;
        change(wrong);
        EXPECT_EQ(message_of([&] { _prepare_dgr_sgf_files(wrong); }), message);
    }
}

// Imports lesson 2 from a root folder with several lesson folders, first with link writes refused
// and then for real. The same request serves both runs, so the second also shows that the failed
// one left nothing in its way.
void check_dgr_direct_import(SlotShelf &s) {
    fill_slot_shelf(s);
    QTemporaryDir dir;
    const QString root = dir.path();
    // Glava10 stays empty: the import has to pick the folder by lesson number 2, not take the
    // first one by name.
    for (const char *lesson : {"Glava10", "Glava2"}) QDir(root).mkpath(lesson);
    const QString folder = QDir(root).filePath("Glava2");
    write_bytes(folder, "drl2-gl2-p5.dgr", board("cc", 'B'));
    write_bytes(folder, "drl2-gl2-p5-1.dgr", DgrBuilder(19, 19).stone("dd", 'W', 1).bytes());
    // An underscore before the answer number must work like the hyphen; this file fills Var 2
    // below.
    write_bytes(folder, "drl2-gl2-p5_2.dgr", DgrBuilder(19, 19).stone("ee", 'W', 1).bytes());
    write_bytes(folder, "drl2-gl2-d3.dgr", board("aa", 'W'));
    write_bytes(folder, "drl2-gl2-p9.dgr", board("jj", 'B'));

    DgrImportRequest request;
    request.book_id = s.book_id;
    request.dgr_folder = root;
    request.chapter_number = 2;
    request.open_connection = [&s] { return opener(s); };
    request.now = NOW;

    // A refused write anywhere leaves the whole book as it was.
    if (!s.config || s.config->db_type != DatabaseType::POSTGRESQL) {
        ConnectionPtr c = s.connect();
        c->execute("CREATE TRIGGER refuse BEFORE UPDATE ON page_diagram_links BEGIN SELECT RAISE(ABORT, "
                   "'link writes refused'); END");
        // Committed and closed before the import, which opens its own connection and has to see
        // the trigger without meeting a lock.
        c->commit();
        c->close();
        const QStringList before = snapshot(s);
        // The error must reach the caller with the trigger's text, and diagram rows written in the
        // same run must be rolled back, or the snapshots would differ.
        EXPECT_TRUE(message_of([&] { _import_dgr_diagrams_into_book(request); }).contains("link writes refused"));
        EXPECT_EQ(snapshot(s), before);
        // Must go before the real import, which updates the same links.
        c = s.connect();
        c->execute("DROP TRIGGER refuse");
        c->commit();
        c->close();
    }

    // One tree made of three files gives one diagram, and that diagram is set on three links: the
    // task and its two answers.
    const DgrImportResult r = _import_dgr_diagrams_into_book(request);
    EXPECT_EQ(r.converted, 1);
    EXPECT_EQ(r.diagrams_updated, 1);
    EXPECT_EQ(r.links_updated, 3);
    // Works from the book's side: task 6 has a slot there but no file in the folder. `skipped` is
    // the other direction, files that found no link.
    EXPECT_EQ(r.missing_tasks, QStringList({"Task 6: DGR tree is missing (page 3, position 4)"}));
    EXPECT_EQ(r.skipped, QStringList({"drl2-gl2-d3.dgr: page 2, position 2 has no markup link",
                                      "drl2-gl2-p9.dgr: no matching text/markup link"}));
    EXPECT_EQ(r.imported, QStringList({"drl2-gl2-p5.dgr -> page 2, position 1, Var 0",
                                       "drl2-gl2-p5.dgr -> page 3, position 1, Var 1",
                                       "drl2-gl2-p5.dgr -> page 3, position 2, Var 2"}));
    const QString sgf = DGRBatchConverter().convert_dgr_tree_to_sgf(folder + "/drl2-gl2-p5.dgr", true);
    EXPECT_EQ(read_text(folder + "/SGF/drl2-gl2-p5.sgf"), sgf);
    ConnectionPtr c = s.connect();
    const QString schema = s.config && s.config->db_type == DatabaseType::POSTGRESQL ? s.config->pg_schema + "." : "";
    // Sorting by n_var lets the loop below expect row i to carry variation i.
    const auto rows = c->execute(QStringLiteral("SELECT p.page_number, l.position_on_page, l.n_var, d.sgf, d.dia_name, "
                                                "d.diagram_type FROM %1page_diagram_links l JOIN %1book_pages p ON "
                                                "p.page_id = l.page_id JOIN %1book_diagrams d ON d.diagram_id = "
                                                "l.diagram_id WHERE d.dia_name = 'drl2-gl2-p5' ORDER BY l.n_var")
                                     .arg(schema))
                          .fetchall();
    c->close();
    // Stops here on a wrong count, since the loop reads three rows by index.
    ASSERT_EQ(rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i][2].toInt(), i);
        // The task and both answers show the same merged tree, equal to the SGF file written
        // beside the sources; n_var tells them apart.
        EXPECT_EQ(rows[i][3].toString(), sgf);
        EXPECT_EQ(rows[i][5].toString(), "dgr_sgf");
    }
    EXPECT_TRUE(
        read_text(r.report_path).contains("Missing tasks:\n- Task 6: DGR tree is missing (page 3, position 4)\n"));
}

// Covers the "one" and "page" scopes and then the refusals. The folder is named "Chapter 2" and is
// itself the chapter folder, so no Glava2 below it is needed.
void check_dgr_import_scopes(SlotShelf &s) {
    fill_slot_shelf(s);
    QTemporaryDir dir;
    const QString folder = dir.filePath("Chapter 2");
    QDir().mkpath(folder);
    write_bytes(folder, "drl2-gl2-p5.dgr", board("cc", 'B'));
    write_bytes(folder, "drl2-gl2-p5-1.dgr", DgrBuilder(19, 19).stone("dd", 'W', 1).bytes());
    write_bytes(folder, "drl2-gl2-d3.dgr", board("aa", 'W'));
    write_bytes(folder, "notes.dgr", board("aa", 'B'));
    DgrImportRequest request;
    request.book_id = s.book_id;
    request.open_connection = [&s] { return opener(s); };
    request.now = NOW;

    // A variant file chosen alone imports its base; only one answer file: the Var 2 slot stays as it was.
    request.scope = "one";
    // The test sets no folder or chapter for this scope, so the chosen file has to lead to its
    // base and its lesson.
    request.selected_dgr = folder + "/drl2-gl2-p5-1.dgr";
    const DgrImportResult one = _import_dgr_diagrams_into_book(request);
    EXPECT_EQ(one.imported, QStringList({"drl2-gl2-p5.dgr -> page 2, position 1, Var 0",
                                         "drl2-gl2-p5.dgr -> page 3, position 1, Var 1"}));
    // Task 6 has no file here either, but importing one chosen file doesn't report on other tasks.
    EXPECT_TRUE(one.missing_tasks.isEmpty());

    request.scope = "page";
    request.selected_dgr.reset();
    request.dgr_folder = folder;
    request.chapter_number = 2;
    request.page_number = 3; // the task's answers stand here: the task goes in
    const DgrImportResult page = _import_dgr_diagrams_into_book(request);
    // Var 0 stands on page 2 and is still imported: a page picks whole tasks, not single slots.
    EXPECT_EQ(page.imported.size(), 2);
    EXPECT_EQ(page.missing_tasks, QStringList({"Task 6: DGR tree is missing (page 3, position 4)"}));

    // Taken after the two good imports, so it holds their rows and the refusals are measured
    // against them.
    const QStringList before = snapshot(s);
    // The cases start from the page request. In the last one both the chapter and the folder are
    // wrong, and the folder message is expected, so the folder is checked before the lesson is
    // looked up.
    for (const auto &[change, message] : QList<std::pair<std::function<void(DgrImportRequest &)>, QString>>{
             {[](DgrImportRequest &r) { r.page_number = 5; },
              "No DGR diagrams from chapter 2 are linked to PDF page 5."},
             {[&](DgrImportRequest &r) { r.scope = "one", r.selected_dgr = folder + "/notes.dgr"; },
              "Choose a base DGR file named *-glN-dN or *-glN-pN."},
             {[&](DgrImportRequest &r) { r.scope = "one", r.selected_dgr = folder + "/gone.dgr"; },
              "Select an existing base DGR file."},
             {[](DgrImportRequest &r) { r.chapter_number = 0; }, "Chapter number must be positive."},
             {[](DgrImportRequest &r) { r.chapter_number = 4; }, "Chapter folder Glava4 was not found in: " + folder},
             {[](DgrImportRequest &r) { r.book_id.reset(); }, "No current book is selected."},
             {[](DgrImportRequest &r) { r.chapter_number = 9, r.dgr_folder = QString(); },
              "Select a chapter folder with DGR files."}}) {
        DgrImportRequest wrong = request;
        change(wrong);
        EXPECT_EQ(message_of([&] { _import_dgr_diagrams_into_book(wrong); }), message);
    }
    EXPECT_EQ(snapshot(s), before);
}

} // namespace eklo::book::testing
