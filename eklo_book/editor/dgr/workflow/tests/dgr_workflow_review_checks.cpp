/*
 * Drives the DGR workflow window over a prepared book and checks that neither the database nor the
 * source folder changes. Text snapshots of both are taken before the window exists and compared
 * again at the end; analysis, planning, previews, a hand mapping and an expected error all happen
 * in between. The caller supplies the connection factory and the schema name, so one sequence
 * serves both back ends. The steps share one window, so the mapping, scope and range left by one
 * step are where the next begins.
 */
#include "eklo_book/editor/dgr/workflow/tests/dgr_workflow_review_checks.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/editor/dgr/mapping/dgr_workflow_mapping.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_dialog.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

namespace eklo::book::testing {

using namespace eklo::book::editor;
using namespace eklo::book::editor::dgr_workflows;

namespace {

// Every row of every table of the book database, as text.
QStringList database_state(const std::function<ConnectionPtr()> &connect, const QString &schema) {
    ConnectionPtr c = connect();
    QStringList tables;
    // An empty schema name means SQLite, which lists its tables in sqlite_master; otherwise the
    // names come from information_schema and are qualified before use.
    const QString list = schema.isEmpty()
                             ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")
                             : QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                                              "'%1' ORDER BY table_name")
                                   .arg(schema);
    for (const Row &row : c->execute(list).fetchall()) tables << row[0].toString();
    QStringList out;
    for (const QString &table : tables) {
        const QString name = schema.isEmpty() ? table : qualified_table(schema, table);
        QStringList rows;
        for (const Row &row : c->execute(QStringLiteral("SELECT * FROM %1").arg(name)).fetchall()) {
            QStringList cells;
            for (qsizetype i = 0; i < row.size(); ++i) cells << row[i].toString();
            rows << cells.join(u'|');
        }
        // A SELECT without ORDER BY promises no row order, so the rows are sorted to keep two
        // equal states from comparing as different.
        rows.sort();
        // The count line goes in even for an empty table, so a table that is created or dropped
        // changes the snapshot too.
        out << table + QStringLiteral(": ") + QString::number(rows.size());
        out << rows;
    }
    // Ends any transaction the reads opened, so the snapshot's connection holds no locks while the
    // window works.
    c->rollback();
    return out;
}

// One entry per direct child as name:size:time. The time in milliseconds reveals a file rewritten
// with the same bytes, and hidden entries are included so that a stray temporary file shows up.
QStringList folder_state(const QString &folder) {
    QStringList out;
    for (const QFileInfo &info :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        out << info.fileName() + ":" + QString::number(info.size()) + ":" +
                   QString::number(info.lastModified().toMSecsSinceEpoch());
    return out;
}

QList<Frame> frames_of(const QList<BookTarget> &targets) {
    QList<Frame> out;
    for (const BookTarget &t : targets) out << Frame{t.page, t.position};
    return out;
}

} // namespace

void check_review_writes_nothing(const std::function<ConnectionPtr()> &connect, const QString &schema,
                                 const QString &home) {
    const QString folder = QDir(home).filePath("DGR");
    QDir().mkpath(folder);
    const QStringList points{"cc", "dd", "ee"};
    for (int i = 0; i < 3; ++i) {
        problems::dgr::testing::DgrBuilder board(19, 19);
        board.corners(19, 19).stone(points[i], 'B');
        problems::dgr::testing::write_bytes(folder, QStringLiteral("%1.dgr").arg(i + 1), board.bytes());
    }
    BookEditorSettings settings(QDir(home).filePath("editor/book_editor_config.json"));
    // Taken after the three source files are written and before the window is built, so the
    // fixture counts as the unchanged state.
    const QStringList before = database_state(connect, schema);
    const QStringList files_before = folder_state(folder);

    WorkflowViewer viewer;
    viewer.book_id = 5;
    viewer.settings_manager = &settings;
    DgrWorkflowDialog window(viewer);
    // Stays in place to the error check below, where exactly one recorded call is allowed; an
    // unexpected box recorded here earlier would break that count.
    toolkit::testing::ScriptedDialogs boxes;
    window.switch_workflow("Independent diagrams");
    window.vars.at("folder").set(folder);
    window.vars.at("scope").set("H1");
    window.vars.at("first").set("1");
    window.vars.at("last").set("1");
    window.analyze();
    // The first H1 section spans pages 3 and 7. The order of the frames is compared as well as
    // their values.
    EXPECT_EQ(frames_of(window.targets()), (QList<Frame>{{3, 1}, {3, 2}, {7, 1}}));
    EXPECT_EQ(window.status().get().left(42), QStringLiteral("3 DGR / 3 PDF frames. Outside filename exp"));
    window.mapping()["1.dgr"] = QVariantMap{{"page", 3}, {"position", 1}};
    window.refresh();
    // The selection is made without notifying, so the preview is asked for directly on the next
    // line.
    window.list().selection_set({"0"}, toolkit::Notify::No);
    window.show_source();
    window.preview();
    EXPECT_TRUE(window.plan());

    // The workflow mapping window places a file by hand and saves its mapping file.
    window.mapping() = {{"1.dgr", QVariantMap{{"page", 3}, {"position", 1}}}};
    window.visual_mapping();
    auto *mapping_window = window.findChild<WorkflowMappingDialog *>();
    ASSERT_NE(mapping_window, nullptr);
    mapping_window->list().selection_set({"2.dgr"});
    mapping_window->list().selection_set({"frame:3:2"});
    mapping_window->assign();
    {
        // This script answers the save box alone and ends with the block. The file goes to the
        // home folder beside DGR, not into it, so the folder snapshot is unaffected.
        toolkit::testing::ScriptedDialogs file_box;
        file_box.expect(toolkit::testing::DialogCall::SaveFile, "Save mapping")
            .answer_with(QDir(home).filePath("book_5_independent_mapping.json"));
        EXPECT_TRUE(mapping_window->save());
    }
    // The hand assignment is read back from the workflow window, not from the mapping window that
    // made it.
    EXPECT_EQ(window.mapping().value("2.dgr").toMap(), (QVariantMap{{"page", 3}, {"position", 2}}));
    mapping_window->close_window();

    window.vars.at("scope").set("H2");
    window.analyze();
    EXPECT_EQ(frames_of(window.targets()), (QList<Frame>{{7, 1}}));
    window.vars.at("first").set("2");
    window.vars.at("last").set("2");
    boxes.expect(toolkit::testing::DialogCall::Error, "DGR workflow");
    // The second H2 section has no frames, so the analysis fails, and guard turns that failure
    // into the error box expected above.
    window.guard([&] { window.analyze(); });
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].message,
              QStringLiteral("No frames in the selected H section. Check prepared text/TOC or select PDF pages."));

    // A chapters workflow over an H2 range is analysed by one section rule.
    window.switch_workflow(DEFAULT_WORKFLOW);
    window.vars.at("folder").set(folder);
    window.vars.at("template").set("{*}.dgr");
    window.vars.at("scope").set("H2");
    window.vars.at("first").set("1");
    window.vars.at("last").set("1");
    window.analyze();
    EXPECT_TRUE(window.structure_analysis());
    EXPECT_EQ(frames_of(window.targets()), (QList<Frame>{{7, 1}}));
    window.list().selection_set({window.list().children().value(0)}, toolkit::Notify::No);
    window.show_source();
    // The source picture is drawn on another thread, so events are processed until it is finished;
    // the closing snapshots must not be taken while work is still running.
    while (window.previews_pending()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    // Other windows opened along the way are closed first, so anything they do on closing falls
    // before the final comparison.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top != &window && top->isVisible()) top->close();

    EXPECT_EQ(database_state(connect, schema), before);
    EXPECT_EQ(folder_state(folder), files_before);
}

} // namespace eklo::book::testing
