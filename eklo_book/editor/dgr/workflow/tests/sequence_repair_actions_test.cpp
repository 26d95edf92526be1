// "Repair sequence…" and "Undo sequence repair" over the small test window: their refusals, a new
// run or the resumed one handed to the automatic sequence window, and the two kinds of undo.
#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence.h"
#include "eklo_book/editor/dgr/mapping/dgr_json.h"
#include "eklo_book/editor/dgr/mapping/dgr_single_shift.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_checks.h"
#include "eklo_book/editor/dgr/workflow/tests/dgr_workflow_test_host.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::book::editor::dgr_workflows {
namespace {

using toolkit::testing::DialogCall;
using toolkit::testing::ScriptedDialogs;

BookTarget frame(int page, int position) {
    BookTarget t;
    t.page = page;
    t.position = position;
    return t;
}

std::map<QString, QByteArray> folder_bytes(const QString &folder) {
    std::map<QString, QByteArray> out;
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        QFile f(QDir(folder).filePath(name));
        if (f.open(QIODevice::ReadOnly)) out[name] = f.readAll();
    }
    return out;
}

// A chapters workflow in filename order over `files` DGR files on frames (1, 1), (2, 1), ...,
// the first `assigned` of them assigned in order.
struct Repair {
    QTemporaryDir dir;
    QString folder = dir.filePath("DGR");
    testing::TestWorkflowHost host;
    SequenceRepairActions actions{host};
    std::vector<std::pair<dgr::WorkingSequence, bool>> opened;
    ScriptedDialogs boxes;

    explicit Repair(int files = 4, int assigned = 0) {
        QDir().mkpath(folder);
        host.mode_label = SEQUENTIAL_FRAMES;
        host.workflow = SEQUENTIAL_FRAMES;
        host.form = {{"folder", folder}, {"template", "{*}.DGR"}};
        host.settings = QJsonObject{{host.workflow, QJsonObject{{"folder", folder}}}};
        for (int i = 1; i <= files; ++i) {
            const QString path = QDir(folder).filePath(QStringLiteral("%1.DGR").arg(QChar('A' + i - 1)));
            core::write_file_atomic(path, QByteArray("diagram ") + QByteArray::number(i));
            WorkflowSource s;
            s.path = path;
            host.range_sources.append(s);
            host.frames.append(frame(i, 1));
            if (i <= assigned) host.map.insert(s.file_name(), QVariantMap{{"page", i}, {"position", 1}});
        }
        actions.open_sequence_window = [this](dgr::WorkingSequence sequence, bool auto_link) -> QWidget * {
            opened.emplace_back(std::move(sequence), auto_link);
            return nullptr;
        };
        boxes.allow_messages();
    }
    QString last_error() const {
        for (auto it = boxes.calls().rbegin(); it != boxes.calls().rend(); ++it)
            if (it->title == QLatin1String("DGR workflow")) return it->message;
        return QString();
    }
    void set_record(const QJsonObject &record) { host.settings[host.workflow] = record; }
};

TEST(SequenceRepairActions, RepairIsRefusedOutsideChapterWorkflowsInFileOrderAndDuringAVisualCheck) {
    const struct {
        const char *what;
        std::function<void(Repair &)> set;
        const char *message;
    } cases[] = {
        {"a tasks workflow", [](Repair &r) { r.host.mode_label = QStringLiteral("Tasks and answers"); },
         "Sequence repair is available for chapter workflows in filename-order mode."},
        {"a numbered template", [](Repair &r) { r.host.form["template"] = QStringLiteral("bk-{number}.dgr"); },
         "Sequence repair is available for chapter workflows in filename-order mode."},
        {"a visual check running", [](Repair &r) { r.host.checking = true; },
         "Wait for the visual check to finish or stop it first."},
    };
    for (const auto &c : cases) {
        Repair r;
        c.set(r);
        const auto before = folder_bytes(r.folder);
        r.actions.repair_sequence();
        EXPECT_EQ(r.last_error(), c.message) << c.what;
        EXPECT_TRUE(r.opened.empty()) << c.what;
        EXPECT_EQ(r.host.remembered, 0) << c.what;
        EXPECT_FALSE(QFileInfo::exists(QDir(r.folder).filePath("_sequence_review"))) << c.what;
        EXPECT_EQ(folder_bytes(r.folder), before) << c.what;
    }
}

TEST(SequenceRepairActions, ANewRunStartsInTheWorkflowFolderWithTheSavedGaps) {
    Repair r(4, 2);
    r.set_record(QJsonObject{{"folder", r.folder}, {"sequence_gaps", QJsonArray{QJsonArray{3, 1}}}});
    const auto before = folder_bytes(r.folder);
    r.actions.repair_sequence();
    ASSERT_EQ(r.opened.size(), 1u) << r.last_error().toStdString();
    const dgr::WorkingSequence &s = r.opened[0].first;
    EXPECT_FALSE(r.opened[0].second); // repair mode
    EXPECT_EQ(s.folder, dgr::resolved_path(r.folder));
    EXPECT_EQ(s.context.frames.size(), 4u);
    EXPECT_EQ(s.context.gaps, (std::vector<dgr::Slot>{{3, 1}}));
    EXPECT_EQ(r.host.remembered, 1);
    EXPECT_EQ(folder_bytes(r.folder), before); // the user's files stay as they are
}

// A run whose cursor reached the end: with a file left and a gap behind it, a repair reopens the
// gap pass; with every frame linked there is nothing left to check.
TEST(SequenceRepairActions, AFinishedRunReopensItsGapPassOnceElseSaysItIsDone) {
    for (const bool with_gap : {true, false}) {
        Repair r(3);
        std::vector<dgr::SequenceSource> sources;
        for (const WorkflowSource &s : r.host.range_sources) sources.push_back({s.path, {}});
        dgr::WorkingSequence run(r.folder, dgr::linking_context(sources, {{1, 1}, {2, 1}, {3, 1}}, {}), {});
        const auto step = [&](const char *action, const QString &name) {
            dgr::Decision d;
            d.action = action;
            d.name = name;
            d.score = 95;
            run.step(d);
        };
        step("match", run.pending.value(0));
        if (with_gap) {
            step("gap", QString());
        } else {
            step("match", run.pending.value(0));
        }
        step("match", run.pending.value(0));
        ASSERT_EQ(run.cursor, 3);
        run.gap_review_done = true; // its gap pass has run

        run.persist(QStringLiteral("working"));
        r.host.form["folder"] = run.work;
        r.host.map = run.mapping().toVariantMap();
        r.set_record(QJsonObject{{"folder", run.work}, {"auto_sequence_run", run.run}});

        r.actions.repair_sequence();
        if (with_gap) {
            ASSERT_EQ(r.opened.size(), 1u) << r.last_error().toStdString();
            EXPECT_EQ(r.opened[0].first.run, run.run);
            EXPECT_TRUE(r.opened[0].first.gap_review);
            EXPECT_EQ(r.opened[0].first.cursor, 1); // the gap frame (2, 1)
        } else {
            EXPECT_TRUE(r.opened.empty());
            EXPECT_EQ(r.last_error(), "The saved repair session has already checked all PDF frames.");
        }
    }
}

TEST(SequenceRepairActions, UndoWithoutARunSaysSoAndAskingNoChangesNothing) {
    Repair r;
    r.actions.undo_sequence_repair();
    EXPECT_EQ(r.last_error(), "No sequence repair to undo in this profile.");

    r.set_record(QJsonObject{{"folder", r.folder}, {"sequence_undo", r.dir.filePath("run")}});
    r.boxes.expect(DialogCall::YesNo, "Undo sequence repair").answer_with(false);
    const QJsonObject before = r.host.settings;
    r.actions.undo_sequence_repair();
    EXPECT_EQ(r.boxes.remaining(), 0);
    EXPECT_EQ(r.host.settings, before);
    EXPECT_EQ(r.host.analyzed, 0);
}

// An applied single-shift repair undone: the extra file back, the mapping and the record from
// before, the folder as it was. A workflow that also names an automatic run undoes only that.
TEST(SequenceRepairActions, UndoRestoresTheSingleShiftRepairUnlessAnAutomaticRunIsNamed) {
    Repair r(5, 5);
    const std::map<QString, QByteArray> original = folder_bytes(r.folder);
    QStringList paths;
    for (const WorkflowSource &s : r.host.range_sources) paths << s.path;
    std::vector<BookTarget> targets(r.host.frames.begin(), r.host.frames.end());
    QHash<QString, dgr::VisualResult> results;
    dgr::VisualResult good;
    good.key = *dgr::assignment_key(paths[0], dgr::FrameEntry{1, 1});
    good.score = 95;
    results.insert("A.DGR", good);
    dgr::VisualResult poor;
    poor.key = *dgr::assignment_key(paths[1], dgr::FrameEntry{2, 1});
    poor.score = 40;
    results.insert("B.DGR", poor);
    const dgr::RepairContext context = dgr::repair_context(paths, targets, r.host.map, results);
    const QJsonObject profile{{"folder", r.folder}, {"marker", "before repair"}};
    const QString run = dgr::snapshot(r.folder, context, profile);
    const dgr::RepairChange change = dgr::proposal(context, "extra");
    dgr::apply_files(r.folder, run, change, r.host.map);
    const SourceMapping before_mapping = r.host.map;
    r.host.map = change.mapping;
    ASSERT_FALSE(QFileInfo::exists(QDir(r.folder).filePath("B.DGR")));

    // an automatic run named as well: that one is asked about, and "no" leaves everything
    r.set_record(QJsonObject{{"folder", r.folder}, {"sequence_undo", run}, {"auto_sequence_run", r.dir.filePath("x")}});
    r.boxes.expect(DialogCall::YesNo, "Undo automatic repair").answer_with(false);
    r.actions.undo_sequence_repair();
    EXPECT_EQ(r.boxes.remaining(), 0);
    EXPECT_FALSE(QFileInfo::exists(QDir(r.folder).filePath("B.DGR")));

    r.set_record(QJsonObject{{"folder", r.folder}, {"sequence_undo", run}});
    r.boxes.expect(DialogCall::YesNo, "Undo sequence repair").answer_with(true);
    r.actions.undo_sequence_repair();
    EXPECT_EQ(r.last_error(), QString());
    std::map<QString, QByteArray> now = folder_bytes(r.folder);
    EXPECT_EQ(now, original);
    EXPECT_EQ(r.host.map, before_mapping);
    EXPECT_EQ(r.host.active_settings().value("marker").toString(), "before repair");
    EXPECT_EQ(r.host.status_line.get(), "Previous DGR files and assignments restored.");
    EXPECT_GE(r.host.saves, 1);
    EXPECT_EQ(r.host.analyzed, 1);
}

} // namespace
} // namespace eklo::book::editor::dgr_workflows
