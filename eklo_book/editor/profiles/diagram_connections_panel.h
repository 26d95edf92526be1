#pragma once
// The connection map of the open book as a tree of groups and frames, with the map's actions: go to
// a frame's page, change its variant, save a hand-made group or the proposed ones, and preview and
// apply the automatic merge. It fills the "Карта связей диаграмм" tab of the Book Statistics window.
#include "eklo_book/editor/dgr/planning/diagram_connections.h"
#include "eklo_core/toolkit/top_window.h"

#include <QFrame>
#include <QMap>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace eklo::book::editor::diagram_connections {

// What the panel does to the map; the defaults work on the viewer's book.
struct ConnectionsService {
    std::function<Connections()> load;
    std::function<void(const FrameRow &, int)> change_variant;
    std::function<int(const QList<GroupMember> &, qint64 root)> save_manual;
    std::function<int(const QList<ConnectionGroup> &)> save_proposed;
    std::function<MergePlan(const QList<ConnectionGroup> &)> prepare;
    std::function<AppliedMerge(const MergePlan &)> apply;
    static ConnectionsService of(const ConnectionsViewer &viewer);
};

struct PanelHost {
    ConnectionsService service;
    std::function<int()> current_page;        // 1-based page shown in the book view
    std::function<void(int page)> go_to_page; // turns the book view
};

class DiagramConnectionsPanel : public QFrame {
    Q_OBJECT
public:
    // Schedules one refresh for when the window is idle.
    DiagramConnectionsPanel(QWidget *parent, PanelHost host);

    void refresh();
    void go_page(QTreeWidgetItem *item);
    QList<FrameRow> selected_members() const;
    void change_var();
    void create_group();
    void save_groups();
    void preview();

    const QList<ConnectionGroup> &groups() const { return groups_; }
    QString status_text() const;
    QTreeWidget *tree() const { return tree_; }
    QCheckBox *selected_only = nullptr;

private:
    QList<ConnectionGroup> chosen_groups() const;

    PanelHost host_;
    QList<ConnectionGroup> groups_;
    QMap<QString, FrameRow> rows_; // "link:<id>" → member
    QStringList issues_;
    QTreeWidget *tree_ = nullptr;
    QLabel *status_ = nullptr;
};

// "Ручная группа диаграмм": the base of a hand-made group.
class ManualGroupWindow : public toolkit::TopWindow {
    Q_OBJECT
public:
    ManualGroupWindow(QWidget *parent, QList<GroupMember> members,
                      std::function<int(const QList<GroupMember> &, qint64)> save, std::function<void()> saved);
    void save();
    QComboBox *base_choice = nullptr;

private:
    QList<GroupMember> members_;
    std::function<int(const QList<GroupMember> &, qint64)> save_;
    std::function<void()> saved_;
};

// "Карта связей — объединение перед записью": the merge plan and its apply.
class MergePreviewWindow : public toolkit::TopWindow {
    Q_OBJECT
public:
    MergePreviewWindow(QWidget *parent, MergePlan plan, std::function<void(const MergePlan &)> apply);
    void apply();
    QString plan_text() const;
    QPushButton *apply_button = nullptr;

private:
    MergePlan plan_;
    std::function<void(const MergePlan &)> apply_;
    QPlainTextEdit *text_ = nullptr;
};

} // namespace eklo::book::editor::diagram_connections
