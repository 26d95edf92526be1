/*
 * Takes a text snapshot of the book tables, runs the frame-style commands and the finishing of a
 * plan on a test workflow host, then takes the snapshot again and expects no difference. The
 * snapshots go through the connection factory, while the host reads through a repository built
 * from the config file. Both must lead to the same database and schema, or the comparison proves
 * nothing.
 */
#include "eklo_book/editor/dgr/workflow/tests/frame_styles_checks.h"

#include "dgr_workflow_test_host.h"
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/editor/dgr/workflow/dgr_frame_options_actions.h"

#include <gtest/gtest.h>

namespace eklo::book::testing {

using namespace eklo::book::editor;
using namespace eklo::book::editor::dgr_workflows;

namespace {

QString table(const QString &schema, const char *name) { return qualified_table(schema, QString::fromLatin1(name)); }

// The book tables planning could touch, as text.
QStringList book_state(const std::function<ConnectionPtr()> &connect, const QString &schema) {
    ConnectionPtr c = connect();
    QStringList out;
    // The table's presence is a line of its own, so a command that merely created the placements
    // table would already change the snapshot.
    out << (!resolve_table_name(c, "book_diagram_placements", schema).isEmpty() ? "placements table"
                                                                                : "no placements table");
    for (const char *sql : {"SELECT page_id, language, content FROM %1 ORDER BY page_id, language",
                            "SELECT link_id, page_id, position_on_page, diagram_id, n_var FROM %1 ORDER BY link_id"}) {
        // The column list picks the table: "content" occurs in the translations query and not in
        // the links query.
        const char *name = QByteArray(sql).contains("content") ? "page_translations" : "page_diagram_links";
        for (const Row &row : c->execute(QString::fromLatin1(sql).arg(table(schema, name))).fetchall()) {
            QStringList cells;
            for (qsizetype i = 0; i < row.size(); ++i) cells << row[i].toString();
            out << cells.join(u'|');
        }
    }
    c->rollback();
    return out;
}

BookTarget frame(int page, int position, qint64 link, const QString &title = {}) {
    BookTarget t;
    t.page = page;
    t.position = position;
    t.link_id = link;
    t.title = title;
    return t;
}

} // namespace

void check_frame_planning_writes_nothing(const std::function<ConnectionPtr()> &connect, const QString &schema,
                                         const QString &config_file) {
    const QStringList before = book_state(connect, schema);
    dgr_workflows::testing::TestWorkflowHost host;
    host.book = 5;
    host.make_repository = [config_file] {
        return std::make_shared<diagram_placement_store::PlacementRepository>(translator::TranslationViewer{5},
                                                                              config_file);
    };
    host.frames = host.book_frames = {frame(3, 1, 501, "Атака"), frame(3, 2, 502), frame(7, 1, 503)};
    host.fill();
    WorkflowFrameOptions actions(host);
    actions.initialize_frame_styles();
    actions.copy_text_styles();
    ASSERT_TRUE(actions.review_window());
    actions.review_window()->destroy_window();
    ImportPlan plan;
    PlanRecord record;
    // Link 501 is the first frame above, so finishing should yield exactly one placement record.
    record.targets = {QVariantMap{{"link_id", 501}, {"source_file", "1.dgr"}, {"n_var", 1}}};
    plan.records = {record};
    const ImportPlan finished = actions.finalize_frame_plan(plan);
    ASSERT_TRUE(finished.placement_records);
    EXPECT_EQ(finished.placement_records->size(), 1);
    ASSERT_TRUE(finished.placement_text_changes);
    // The plan must have something to write, otherwise an unchanged book would say nothing about
    // planning.
    EXPECT_FALSE(finished.placement_text_changes->isEmpty());
    EXPECT_EQ(book_state(connect, schema), before);
}

} // namespace eklo::book::testing
