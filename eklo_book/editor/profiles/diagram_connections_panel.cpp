/*
 * Shows the book's diagram groups in a tree and runs the actions on them through a set of
 * callbacks, so the widgets reach the book's data only through that set. A refresh reloads the map
 * and rebuilds the tree, the frame lookup and the group list together, because tree rows carry
 * text ids that lead back into those stores. Actions copy the selected frames or groups, call the
 * service and refresh again. Two separate windows handle the manual group and the merge preview
 * and hand their result back through callbacks. Service failures arrive as exceptions and end in a
 * status text or a dialog.
 */
#include "eklo_book/editor/profiles/diagram_connections_panel.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/scheduler.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace eklo::book::editor::diagram_connections {

namespace {

QString u8(const char *text) { return QString::fromUtf8(text); }
// Page and position joined by a hyphen: page 12, position 3 reads "12-3".
QString place(int page, int position) { return QStringLiteral("%1-%2").arg(page).arg(position); }
QString place(const FrameRow &f) { return place(f.page, f.position); }
QString error_text(const std::exception &e) { return QString::fromUtf8(e.what()); }

// The parent widget owns the button; the row only lays it out.
QPushButton *button(QWidget *parent, QHBoxLayout *row, const char *text) {
    auto *b = new QPushButton(u8(text), parent);
    row->addWidget(b);
    return b;
}

} // namespace

// Each closure that needs the viewer holds its own copy, so the service can outlive the argument
// passed here. Planning a merge takes the groups alone and needs no viewer.
ConnectionsService ConnectionsService::of(const ConnectionsViewer &viewer) {
    ConnectionsService s;
    s.load = [viewer] { return load_connections(viewer); };
    s.change_variant = [viewer](const FrameRow &row, int number) {
        // The namespace has to be written out: inside this class the plain name would find the
        // std::function member instead of the free function.
        diagram_connections::change_variant(viewer, row, number);
    };
    s.save_manual = [viewer](const QList<GroupMember> &members, qint64 root) {
        return save_manual_group(viewer, members, root);
    };
    s.save_proposed = [viewer](const QList<ConnectionGroup> &groups) { return save_proposed_groups(viewer, groups); };
    s.prepare = [](const QList<ConnectionGroup> &groups) { return prepare_merge(groups); };
    s.apply = [viewer](const MergePlan &plan) { return apply_merge(viewer, plan); };
    return s;
}

// Builds the two button rows, the hint, the tree and the status line, then connects them. The tree
// stays empty until the idle refresh has run, so groups() and the selection have nothing to give
// right after construction.
DiagramConnectionsPanel::DiagramConnectionsPanel(QWidget *parent, PanelHost host)
    : QFrame(parent), host_(std::move(host)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    auto *first = new QHBoxLayout;
    auto *refresh_button = button(this, first, "Анализ / обновить");
    auto *preview_button = button(this, first, "Автоматическое объединение — просмотр…");
    first->addStretch(1);
    layout->addLayout(first);
    auto *second = new QHBoxLayout;
    auto *var_button = button(this, second, "Изменить Var…");
    auto *group_button = button(this, second, "Объединить выбранные в группу…");
    auto *save_button = button(this, second, "Сохранить предложенные группы");
    selected_only = new QCheckBox(u8("Только выбранные группы"), this);
    second->addWidget(selected_only);
    second->addStretch(1);
    layout->addLayout(second);
    auto *hint = new QLabel(u8("Клик — перейти на страницу. Ctrl/Shift — выбрать диаграммы для ручной группы. "
                               "Автоматический просмотр проверяет всю книгу; ограничение выбора — флажком."),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    tree_ = new QTreeWidget(this);
    tree_->setHeaderLabels({u8("Группа / диаграмма"), u8("Стр.–диаграмма"), u8("Роль"), u8("SGF ID"), u8("Var"),
                            u8("Источник структуры"), u8("Состояние")});
    // One width for each of the seven header labels above; the loop bound below has to change with
    // them.
    const int widths[] = {185, 100, 90, 80, 55, 255, 160};
    for (int i = 0; i < 7; ++i) tree_->setColumnWidth(i, widths[i]);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(tree_, 1);
    status_ = new QLabel(u8("Нажмите Анализ: используются сохранённые структуры ввода текста и текущие связи книги."),
                         this);
    status_->setWordWrap(true);
    status_->setMaximumWidth(1000);
    layout->addWidget(status_);
    connect(refresh_button, &QPushButton::clicked, this, [this] { refresh(); });
    connect(preview_button, &QPushButton::clicked, this, [this] { preview(); });
    connect(var_button, &QPushButton::clicked, this, [this] { change_var(); });
    connect(group_button, &QPushButton::clicked, this, [this] { create_group(); });
    connect(save_button, &QPushButton::clicked, this, [this] { save_groups(); });
    // A plain click turns the book to the frame's page. With Ctrl or Shift held the click only
    // extends the selection, so picking several frames does not move the book view each time.
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        if (!(QApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) go_page(item);
    });
    toolkit::scheduler().after_idle(this, [this] { refresh(); });
}

QString DiagramConnectionsPanel::status_text() const { return status_->text(); }

// The old tree, lookup and groups go first, so a failed load leaves an empty map with the error in
// the status line, not rows whose ids point at groups that are gone. QTreeWidgetItem pointers from
// before the call are invalid afterwards, because clear() deletes the items.
void DiagramConnectionsPanel::refresh() {
    tree_->clear();
    rows_.clear();
    groups_.clear();
    issues_.clear();
    try {
        const Connections map = host_.service.load();
        groups_ = map.groups;
        issues_ = map.issues;
    } catch (const std::exception &e) {
        static const auto log = core::get_logger(QStringLiteral("eklo.book.diagram_connections"));
        log.error(QStringLiteral("[DIAGRAM_CONNECTIONS] Could not load relationship map: ") + error_text(e));
        status_->setText(u8("Не удалось загрузить карту: ") + error_text(e));
        return;
    }
    // Without a page callback this is 0, which matches no frame since shown pages count from 1,
    // and the tree is then not scrolled.
    const int shown_page = host_.current_page ? host_.current_page() : 0;
    QTreeWidgetItem *scroll_to = nullptr;
    int mergeable = 0;
    for (qsizetype g = 0; g < groups_.size(); ++g) {
        const ConnectionGroup &group = groups_[g];
        // The state is compared by its beginning, so a group still counts when more text follows
        // the mergeable mark.
        if (group.state.startsWith(QString::fromUtf8(MERGEABLE))) ++mergeable;
        QString source = group.mode;
        if (group.source == QLatin1String("manual")) source += u8(" — ручная группа");
        else if (group.source == QLatin1String("saved_text")) source += u8(" — по тексту");
        // A group without members is named after a default frame, because first() must not be
        // called on an empty list.
        const FrameRow first = group.members.isEmpty() ? FrameRow{} : group.members.first().frame;
        auto *item = new QTreeWidgetItem(tree_, {u8("Группа %1").arg(place(first)), QString(), QString(), QString(),
                                                 QString(), source, group.state});
        // The id holds the index in groups_, so it is good only until the next refresh. Selection
        // code cuts off the six characters of "group:" to get the number back: "group:4" gives 4.
        item->setData(0, Qt::UserRole, QStringLiteral("group:%1").arg(g));
        item->setExpanded(true);
        for (const GroupMember &member : group.members) {
            const FrameRow &f = member.frame;
            const QString id = QStringLiteral("link:%1").arg(f.link_id);
            auto *row = new QTreeWidgetItem(item, {u8("Диаграмма %1").arg(place(f)), place(f), member.role,
                                                   f.diagram_id ? QString::number(*f.diagram_id) : u8("—"),
                                                   QString::number(f.n_var), group.mode, group.state});
            row->setData(0, Qt::UserRole, id);
            // Frame rows are looked up by link id. If the same link sits in two groups, both rows
            // share this one entry and the later insert wins.
            rows_.insert(id, f);
            // Only the first frame found on the shown page is kept, so the view lands on the
            // earliest matching row.
            if (!scroll_to && f.page == shown_page) scroll_to = row;
        }
        item->setExpanded(true);
    }
    if (scroll_to) tree_->scrollToItem(scroll_to);
    // At most eight issues are printed, to keep the status label short; issues_ keeps the whole
    // list.
    status_->setText(u8("Групп: %1. Для объединения: %2. ").arg(groups_.size()).arg(mergeable) +
                     issues_.mid(0, 8).join(u'\n'));
}

// Group rows carry a "group:" id that is not in rows_, so clicking one leaves the page alone. The
// same lookup covers a missing page callback and a null item.
void DiagramConnectionsPanel::go_page(QTreeWidgetItem *item) {
    if (!item) return;
    const auto row = rows_.find(item->data(0, Qt::UserRole).toString());
    if (row != rows_.end() && host_.go_to_page) host_.go_to_page(row->page);
}

// Gathers the selected frames, where a selected group row stands for all its members. The map is
// keyed by link id, so selecting a group together with one of its own frames yields that frame
// once. The result is then put in book order, since link ids need not follow the pages.
QList<FrameRow> DiagramConnectionsPanel::selected_members() const {
    std::map<qint64, FrameRow> members;
    for (QTreeWidgetItem *item : tree_->selectedItems()) {
        const QString id = item->data(0, Qt::UserRole).toString();
        if (const auto row = rows_.find(id); row != rows_.end()) members[row->link_id] = *row;
        if (id.startsWith(QStringLiteral("group:")))
            for (const GroupMember &m : groups_.value(id.mid(6).toInt()).members) members[m.frame.link_id] = m.frame;
    }
    QList<FrameRow> out;
    for (const auto &[link, row] : members) out << row;
    // Pairs compare page first, then position: 3-9 comes before 4-1.
    std::sort(out.begin(), out.end(), [](const FrameRow &a, const FrameRow &b) {
        return std::pair(a.page, a.position) < std::pair(b.page, b.position);
    });
    return out;
}

// Works on exactly one frame. A selected group row passes too when the group has a single member,
// because the count is taken after groups are expanded.
void DiagramConnectionsPanel::change_var() {
    const QList<FrameRow> members = selected_members();
    if (members.size() != 1) {
        toolkit::dialogs().show_info(this, QStringLiteral("Var"), u8("Выберите одну строку диаграммы."));
        return;
    }
    // The reference points into the local list, not into rows_, so it stays valid when the refresh
    // below clears the lookup.
    const FrameRow &row = members.first();
    const std::optional<int> number = toolkit::dialogs().ask_integer(
        this, QStringLiteral("Var"), u8("%1: номер кадра SGF (0 = исходная позиция)").arg(place(row)), row.n_var, 0,
        999);
    // No number means the dialog was left without an answer, and nothing is written.
    if (!number) return;
    try {
        // The reload follows only a successful change; if the service throws, the tree keeps
        // showing what it showed before.
        host_.service.change_variant(row, *number);
        refresh();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Var"), error_text(e));
    }
}

// Needs at least two distinct frames and opens a window to choose the base. Nothing is saved here;
// the window calls the service itself and then refreshes this panel.
void DiagramConnectionsPanel::create_group() {
    const QList<FrameRow> rows = selected_members();
    if (rows.size() < 2) {
        toolkit::dialogs().show_info(this, u8("Группа"), u8("Выберите несколько диаграмм или групп через Ctrl/Shift."));
        return;
    }
    QList<GroupMember> members;
    for (const FrameRow &row : rows) {
        // A plain "diagram" member is the fallback. When a loaded group already holds this link,
        // its full member record replaces the fallback, so the known role and the other fields are
        // carried over.
        GroupMember member{row, QStringLiteral("diagram"), {}, {}};
        for (const ConnectionGroup &g : groups_)
            for (const GroupMember &m : g.members)
                if (m.frame.link_id == row.link_id) member = m;
        members << member;
    }
    auto *window = new ManualGroupWindow(this, members, host_.service.save_manual, [this] { refresh(); });
    window->show();
}

// The groups that saving and previewing work on. With the box unchecked, or checked with nothing
// selected, that is the whole book. Otherwise a selected frame row stands for its group.
QList<ConnectionGroup> DiagramConnectionsPanel::chosen_groups() const {
    if (!selected_only->isChecked() || tree_->selectedItems().isEmpty()) return groups_;
    std::set<int> chosen;
    for (QTreeWidgetItem *item : tree_->selectedItems()) {
        QTreeWidgetItem *group = item->parent() ? item->parent() : item;
        // The set removes repeats and restores map order: two frames of group 2 and the header of
        // group 0 give 0, 2.
        chosen.insert(group->data(0, Qt::UserRole).toString().mid(6).toInt());
    }
    QList<ConnectionGroup> out;
    for (const int g : chosen) out << groups_.value(g);
    return out;
}

// Saves the chosen groups to the map and merges no SGF. The refresh runs before the message, so
// the tree is already up to date behind the dialog.
void DiagramConnectionsPanel::save_groups() {
    try {
        const int saved = host_.service.save_proposed(chosen_groups());
        refresh();
        toolkit::dialogs().show_info(
            this, u8("Карта связей"),
            u8("Сохранено групп в карте: %1. Импорт диаграмм будет использовать эти связи.").arg(saved));
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, u8("Карта связей"), error_text(e));
    }
}

// Prepares the plan first and opens the window only if that succeeds. The book is not changed
// until the user confirms there and the callback below runs.
void DiagramConnectionsPanel::preview() {
    const QList<ConnectionGroup> groups = chosen_groups();
    MergePlan plan;
    try {
        plan = host_.service.prepare(groups);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, u8("Карта связей"), error_text(e));
        return;
    }
    // The groups are captured by value: groups_ may be rebuilt by a refresh while the window is
    // open, and the callback must work with the groups the plan was made from.
    auto *window = new MergePreviewWindow(this, plan, [this, groups](const MergePlan &p) {
        const AppliedMerge applied = host_.service.apply(p);
        // Only groups whose root appears in the plan's records are saved to the map; the ones the
        // plan skipped stay out. This comes after apply(), so a merge that throws saves no group.
        QList<ConnectionGroup> merged;
        for (const MergePlanRecord &record : p.records)
            for (const ConnectionGroup &g : groups)
                if (g.root == record.root) merged << g;
        host_.service.save_proposed(merged);
        refresh();
        toolkit::dialogs().show_info(this, u8("Карта связей"),
                                     u8("Объединено групп: %1; обновлено рамок: %2. Резервная копия: %3")
                                         .arg(applied.groups)
                                         .arg(applied.frames)
                                         .arg(applied.backup_path));
    });
    window->show();
}

// Takes its own copies of the members and callbacks. The combo box is filled in member order, so
// its index is also the index into members_, which save() relies on.
ManualGroupWindow::ManualGroupWindow(QWidget *parent, QList<GroupMember> members,
                                     std::function<int(const QList<GroupMember> &, qint64)> save_group,
                                     std::function<void()> saved)
    : toolkit::TopWindow(parent), members_(std::move(members)), save_(std::move(save_group)), saved_(std::move(saved)) {
    setWindowTitle(u8("Ручная группа диаграмм"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(
        new QLabel(u8("Выбрано диаграмм: %1. Выберите базовую диаграмму.").arg(members_.size()), central));
    base_choice = new QComboBox(central);
    base_choice->setMinimumContentsLength(55);
    int preselect = 0;
    for (qsizetype i = 0; i < members_.size(); ++i) {
        const FrameRow &f = members_[i].frame;
        base_choice->addItem(u8("%1 (SGF %2, Var %3)")
                                 .arg(place(f), f.diagram_id ? QString::number(*f.diagram_id) : u8("—"))
                                 .arg(f.n_var));
        // Preselects the first member with Var 0, the starting position. With Vars 3, 0, 0 the
        // second entry is chosen, and the third no longer passes because preselect is already 1.
        // If the first member has Var 0, or none has, the first entry stays.
        if (f.n_var == 0 && preselect == 0 && members_[0].frame.n_var != 0) preselect = int(i);
    }
    base_choice->setCurrentIndex(preselect);
    layout->addWidget(base_choice);
    layout->addWidget(
        new QLabel(u8("Сохраняется группа в карте. Объединение SGF выполняется отдельно через просмотр."), central));
    auto *save_button = new QPushButton(u8("Сохранить группу"), central);
    layout->addWidget(save_button, 0, Qt::AlignRight);
    setCentralWidget(central);
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
}

// Passes the link id of the chosen base as the group's root. The saved callback runs before the
// window closes; an exception skips the closing, so the choice is still there for another try.
void ManualGroupWindow::save() {
    try {
        save_(members_, members_.value(base_choice->currentIndex()).frame.link_id);
        if (saved_) saved_();
        destroy_window();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, u8("Группа"), error_text(e));
    }
}

// Writes the plan out as text, one heading per group with a line for each frame, and counts the
// frames for the summary. The window keeps its own copy of the plan, so what is applied is what
// was shown.
MergePreviewWindow::MergePreviewWindow(QWidget *parent, MergePlan plan,
                                       std::function<void(const MergePlan &)> apply_plan)
    : toolkit::TopWindow(parent), plan_(std::move(plan)), apply_(std::move(apply_plan)) {
    setWindowTitle(u8("Карта связей — объединение перед записью"));
    resize(930, 650);
    int links = 0;
    QStringList lines;
    for (const MergePlanRecord &record : plan_.records) {
        QStringList frames, details;
        for (const QJsonObject &link : record.merge.links) {
            const QString where = place(link.value("page").toInt(), link.value("position").toInt());
            frames << where;
            // The SGF id goes through a double because toInt() would give 0 for a value beyond the
            // int range; a double holds whole numbers exactly up to 2^53.
            details << u8("  %1: SGF %2, Var %3 → общий SGF, Var %4")
                           .arg(where)
                           .arg(qint64(link.value("diagram_id").toDouble()))
                           .arg(link.value("n_var").toInt())
                           .arg(link.value("new_n_var").toInt());
        }
        links += int(record.merge.links.size());
        lines << u8("Группа: ") + frames.join(QStringLiteral(", ")) << details;
    }
    if (!plan_.skipped.isEmpty()) lines << QString() << u8("Пропущено:") << plan_.skipped;
    // Reached when the plan has neither records nor skipped entries, so the text box is not left
    // blank.
    if (lines.isEmpty()) lines << u8("Нет раздельных групп, которые можно объединить.");
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *summary = new QLabel(u8("Групп для объединения: %1; рамок: %2.\nПеред записью создаётся резервная копия. "
                                  "Изображения каждого кадра проверены.")
                                   .arg(plan_.records.size())
                                   .arg(links),
                               central);
    summary->setWordWrap(true);
    summary->setMaximumWidth(880);
    layout->addWidget(summary);
    text_ = new QPlainTextEdit(lines.join(u'\n'), central);
    text_->setReadOnly(true);
    layout->addWidget(text_, 1);
    apply_button = new QPushButton(u8("Объединить и записать в книгу"), central);
    // A plan with only skipped groups can be read but not applied.
    apply_button->setEnabled(!plan_.records.isEmpty());
    layout->addWidget(apply_button, 0, Qt::AlignRight);
    setCentralWidget(central);
    connect(apply_button, &QPushButton::clicked, this, [this] { apply(); });
}

QString MergePreviewWindow::plan_text() const { return text_->toPlainText(); }

// The window closes only after the callback returns. If it throws, the error is shown and the plan
// stays open.
void MergePreviewWindow::apply() {
    try {
        apply_(plan_);
        destroy_window();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, u8("Объединение диаграмм"), error_text(e));
    }
}

} // namespace eklo::book::editor::diagram_connections
