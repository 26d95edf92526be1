/*
 * Stands in for the real window behind the DgrWorkflowHost interface, with its state held in
 * public fields. A test sets the fields, hands the host to the code it checks, then reads the
 * fields and counters back. Many accessors return references to these fields, so changes made
 * through the interface show up at once. The commands count their calls instead of doing the real
 * work, though analyze and refresh also redraw the list through fill.
 */
#pragma once
// A small DGR workflow window for tests of its method groups: the list, the status line, the
// saved workflows and counters of the commands the groups call.
#include "eklo_book/editor/dgr/workflow/dgr_workflow_host.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QVBoxLayout>
#include <QWidget>

namespace eklo::book::editor::dgr_workflows::testing {

class TestWorkflowHost : public QWidget, public DgrWorkflowHost {
public:
    // The table is a child of this widget, so Qt deletes it and the raw pointer needs no cleanup.
    // The settings start with an entry for the initial workflow; a test that changes the workflow
    // field must add its own entry.
    TestWorkflowHost()
        : table(
              new toolkit::TreeTable({{"source", "Source DGR / SGF", 200}, {"frame", "PDF frame", 100}}, false, this)) {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(table);
        table->set_select_mode(toolkit::SelectMode::Extended);
        settings[workflow] = QJsonObject{{"folder", ""}};
        resize(600, 400);
    }

    // One row per source (its index) and one per frame of the range without a source.
    void fill() {
        // With frames (3, 1) and (3, 2) and one source mapped to (3, 1), the rows are "0" and
        // "frame:3:2". Source row ids are indexes into range_sources, so they go stale when that
        // list changes, until the next fill.
        table->clear_rows();
        QSet<std::pair<int, int>> used;
        for (qsizetype i = 0; i < range_sources.size(); ++i) {
            const auto slot = assignment(map, range_sources[i].file_name());
            // Taken slots are gathered while the source rows are written, so this loop must finish
            // before the frame loop tests them.
            if (slot) used.insert(*slot);
            table->insert("", -1, QString::number(i), range_sources[i].file_name(),
                          {slot ? QStringLiteral("%1 / %2").arg(slot->first).arg(slot->second) : QString()});
        }
        for (const BookTarget &t : frames)
            if (!used.contains({t.page, t.position}))
                table->insert("", -1, QStringLiteral("frame:%1:%2").arg(t.page).arg(t.position), "—",
                              {QStringLiteral("%1 / %2").arg(t.page).arg(t.position)});
    }

    QWidget *window() override { return this; }
    qint64 book_id() const override { return book; }
    QJsonObject &saved() override { return settings; }
    QString active() const override { return workflow; }
    QString mode() const override { return mode_label; }
    QList<WorkflowSource> &sources() override { return range_sources; }
    QList<BookTarget> &targets() override { return frames; }
    QList<BookTarget> &all_targets() override { return book_frames; }
    SourceMapping &mapping() override { return map; }
    ChapterStarts &starts() override { return chapter_starts; }
    toolkit::TreeTable &list() override { return *table; }
    toolkit::StringVar &status() override { return status_line; }
    std::optional<ImportPlan> &plan() override { return cached_plan; }
    std::optional<dgr_structure_rules::RuleAnalysis> &structure_analysis() override { return analysis; }
    std::optional<QVariantMap> diagram_profile() override { return profile; }
    std::shared_ptr<diagram_placement_store::PlacementRepository> placement_repository() override {
        // Calling an empty std::function would throw std::bad_function_call, which guard does not
        // catch; this check gives a readable error instead. Tests that need a repository set
        // make_repository, which is called again on each request.
        if (!make_repository) throw core::RuntimeError(QStringLiteral("No books database in this test"));
        return make_repository();
    }
    void reload_book_text() override { ++reloaded; }
    bool use_d_styles() const override { return d_styles; }
    QMap<QString, QString> values() const override { return form; }
    // Runs fn at once and turns a core::Error into a message box. Other exceptions pass through to
    // the test.
    void guard(const std::function<void()> &fn) override {
        try {
            fn();
        } catch (const core::Error &error) {
            toolkit::dialogs().show_message(this, toolkit::MessageKind::Error, QStringLiteral("DGR workflow"),
                                            error.message());
        }
    }
    void ensure_current(bool) override { ++ensured; }
    // Computes nothing: the mapping, frames and cached plan stay as the test left them, and only
    // the rows are rebuilt from them.
    void analyze(bool) override {
        ++analyzed;
        fill();
    }
    void remember() override { ++remembered; }
    void refresh() override {
        ++refreshed;
        fill();
    }
    void invalidate_visual_checks() override { ++invalidated; }
    bool visual_check_running() const override { return checking; }
    // A refused save is counted too, so saves tells how often saving was tried, not how often it
    // succeeded.
    bool save_settings() override {
        ++saves;
        return !refuse_save;
    }
    void reopen_active_workflow() override { ++reopened; }

    toolkit::TreeTable *table;
    qint64 book = 7;
    QJsonObject settings;
    // The workflow name, which keys the settings, and the mode label are separate fields; changing
    // one leaves the other as it was.
    QString workflow = QStringLiteral("Tasks");
    QString mode_label = QStringLiteral("Tasks and answers");
    QList<WorkflowSource> range_sources;
    // The frames of the current range, then those of the whole book. Nothing here derives one from
    // the other, so a test fills both when it needs both.
    QList<BookTarget> frames, book_frames;
    SourceMapping map;
    ChapterStarts chapter_starts;
    toolkit::StringVar status_line;
    std::optional<ImportPlan> cached_plan;
    std::optional<dgr_structure_rules::RuleAnalysis> analysis;
    std::optional<QVariantMap> profile;
    std::function<std::shared_ptr<diagram_placement_store::PlacementRepository>()> make_repository;
    bool d_styles = false;
    QMap<QString, QString> form;
    bool checking = false, refuse_save = false;
    int ensured = 0, analyzed = 0, remembered = 0, refreshed = 0, invalidated = 0, reloaded = 0, saves = 0,
        reopened = 0;
};

} // namespace eklo::book::editor::dgr_workflows::testing
