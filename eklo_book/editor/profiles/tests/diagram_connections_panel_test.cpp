/*
 * Drives the diagram connections panel without a database. A fake host supplies a fixed map of two
 * groups and records which pages, saves and previews the panel asks for. The tests then read the
 * tree, the status line and the preview window, or compare the recorded calls. The panel shows its
 * map only after refresh, so each test calls that before it looks at rows.
 */
#include "eklo_book/editor/profiles/diagram_connections_panel.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace dc = eklo::book::editor::diagram_connections;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

QString u8(const char *text) { return QString::fromUtf8(text); }

// An unset diagram stands for a frame that has no diagram yet, which the tree shows as a dash.
dc::FrameRow frame(qint64 link, int page, int position, std::optional<qint64> diagram, int n_var) {
    dc::FrameRow f;
    f.link_id = link;
    f.page = page;
    f.position = position;
    f.diagram_id = diagram;
    f.n_var = n_var;
    return f;
}

// The map a test shows: a hand-made task group of two frames on page 3, one frame on page 7.
struct FakeMap {
    dc::Connections map;
    QList<QList<qint64>> saved; // roots of each save of proposed groups
    QList<int> pages_shown;
    // Roots of the groups handed over for a merge preview, in one flat list.
    QList<qint64> prepared;
    FakeMap() {
        dc::ConnectionGroup tasks;
        tasks.root = 11;
        tasks.mode = u8("Задачи");
        tasks.source = QStringLiteral("manual");
        tasks.state = QString::fromUtf8(dc::MERGEABLE);
        // The answer is listed before the task, against page order. The tree keeps this order and
        // names the group after its first member, 3-2, while a selection comes back sorted.
        tasks.members = {{frame(12, 3, 2, 6, 1), "answer", {}, {}}, {frame(11, 3, 1, 5, 0), "task", {}, {}}};
        dc::ConnectionGroup plain;
        plain.root = 21;
        plain.mode = QString::fromUtf8(dc::BOOK_LINKS);
        plain.state = QString::fromUtf8(dc::SHARED_SGF);
        plain.members = {{frame(21, 7, 1, std::nullopt, 0), "diagram", {}, {}}};
        map.groups = {tasks, plain};
        // Nine issues are one more than the status line shows, so the cut after the eighth can be
        // seen.
        for (int i = 1; i <= 9; ++i) map.issues << QStringLiteral("issue %1").arg(i);
    }
    // The callbacks hold a pointer to this object, so it must outlive the panel; the tests declare
    // it first for that reason.
    dc::PanelHost host() {
        dc::PanelHost h;
        h.service.load = [this] { return map; };
        h.service.save_proposed = [this](const QList<dc::ConnectionGroup> &groups) {
            QList<qint64> roots;
            for (const auto &g : groups) roots << g.root;
            saved << roots;
            return int(groups.size());
        };
        // The plan has a skipped frame and nothing to merge, whichever groups are asked for.
        h.service.prepare = [this](const QList<dc::ConnectionGroup> &groups) {
            dc::MergePlan plan;
            for (const auto &g : groups) prepared << g.root;
            plan.skipped << u8("7-1: нет SGF, рамка остаётся без изменений");
            return plan;
        };
        h.current_page = [] { return 7; };
        h.go_to_page = [this](int page) { pages_shown << page; };
        return h;
    }
};

QTreeWidgetItem *member_row(QTreeWidget *tree, int group, int member) {
    return tree->topLevelItem(group)->child(member);
}

TEST(DiagramConnectionsPanel, TreeRowsAndStatus) {
    FakeMap fake;
    dc::DiagramConnectionsPanel panel(nullptr, fake.host());
    // Before the first refresh the status asks the user to run the analysis, and nothing has been
    // loaded.
    EXPECT_EQ(panel.status_text(),
              u8("Нажмите Анализ: используются сохранённые структуры ввода текста и текущие связи книги."));
    panel.refresh();
    QTreeWidget *tree = panel.tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    const QTreeWidgetItem *group = tree->topLevelItem(0);
    EXPECT_EQ(group->text(0), u8("Группа 3-2"));
    EXPECT_EQ(group->text(5), u8("Задачи — ручная группа"));
    EXPECT_EQ(group->text(6), QString::fromUtf8(dc::MERGEABLE));
    // The task is the second child, since rows follow the member list and not the position on the
    // page.
    const QTreeWidgetItem *task = group->child(1);
    const QStringList cells{task->text(0), task->text(1), task->text(2), task->text(3), task->text(4), task->text(5)};
    EXPECT_EQ(cells, (QStringList{u8("Диаграмма 3-1"), "3-1", "task", "5", "0", u8("Задачи")}));
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(3), u8("—"));
    EXPECT_EQ(tree->headerItem()->text(1), u8("Стр.–диаграмма"));
    const QStringList first_issues{"issue 1", "issue 2", "issue 3", "issue 4",
                                   "issue 5", "issue 6", "issue 7", "issue 8"};
    // Both groups are counted, but just the one in the MERGEABLE state is offered for merging.
    EXPECT_EQ(panel.status_text(), u8("Групп: 2. Для объединения: 1. ") + first_issues.join(u'\n'));
    panel.go_page(member_row(tree, 1, 0));
    panel.go_page(tree->topLevelItem(0)); // a group row has no page of its own
    // The single entry shows that the call with the group row did nothing.
    EXPECT_EQ(fake.pages_shown, QList<int>{7});

    dc::PanelHost failing = fake.host();
    // A failing load must not escape from refresh: the tree stays empty and the status gives the
    // message.
    failing.service.load = []() -> dc::Connections { throw eklo::core::RuntimeError("boom"); };
    dc::DiagramConnectionsPanel broken(nullptr, failing);
    broken.refresh();
    EXPECT_EQ(broken.tree()->topLevelItemCount(), 0);
    EXPECT_EQ(broken.status_text(), u8("Не удалось загрузить карту: boom"));
}

TEST(DiagramConnectionsPanel, SelectionsGroupsAndVar) {
    FakeMap fake;
    dc::DiagramConnectionsPanel panel(nullptr, fake.host());
    panel.refresh();
    QTreeWidget *tree = panel.tree();
    // A member row and its group row count the group's members once, by page and position.
    member_row(tree, 0, 0)->setSelected(true);
    // Now the group row and one of its members are selected, which names link 12 twice and link 11
    // once.
    tree->topLevelItem(0)->setSelected(true);
    QList<qint64> links;
    for (const dc::FrameRow &f : panel.selected_members()) links << f.link_id;
    EXPECT_EQ(links, (QList<qint64>{11, 12}));

    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Info, "Var");
    // Two rows are still selected, so a message asks for a single diagram row and nothing is
    // changed.
    panel.change_var();
    EXPECT_EQ(boxes.calls().back().message, u8("Выберите одну строку диаграммы."));

    // The check box limits saving and the merge preview to the selected groups, if any.
    boxes.allow_messages();
    panel.selected_only->setChecked(true);
    panel.save_groups();
    tree->clearSelection();
    panel.save_groups();
    panel.selected_only->setChecked(false);
    member_row(tree, 1, 0)->setSelected(true);
    panel.save_groups();
    // The first save has group 11 selected and the box checked. The second has the box checked but
    // no selection, which means all groups. The third has a row of group 21 selected, but the box
    // is off and the selection is ignored.
    EXPECT_EQ(fake.saved, (QList<QList<qint64>>{{11}, {11, 21}, {11, 21}}));
}

TEST(DiagramConnectionsPanel, APreviewWithOnlySkippedFramesCannotBeApplied) {
    FakeMap fake;
    dc::DiagramConnectionsPanel panel(nullptr, fake.host());
    panel.refresh();
    panel.selected_only->setChecked(true); // nothing selected: every group
    panel.preview();
    EXPECT_EQ(fake.prepared, (QList<qint64>{11, 21}));
    // The preview window is a child of the panel and stays open after preview returns, so it can
    // be looked up here.
    const auto windows = panel.findChildren<dc::MergePreviewWindow *>();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0]->windowTitle(), u8("Карта связей — объединение перед записью"));
    // With nothing to merge there is nothing to write, so the apply button stays disabled although
    // the plan text is shown.
    EXPECT_FALSE(windows[0]->apply_button->isEnabled());
    EXPECT_EQ(windows[0]->plan_text(), u8("\nПропущено:\n7-1: нет SGF, рамка остаётся без изменений"));
    // Deleting a child widget also removes it from its parent, so the panel's destructor does not
    // free it again.
    delete windows[0];
}

} // namespace
