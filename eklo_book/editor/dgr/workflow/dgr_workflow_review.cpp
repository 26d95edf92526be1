// Analysis of the workflow form into sources, frames and proposals, and the review list built
// from them. Nothing here writes to the book or to source files.
#include "eklo_book/editor/dgr/mapping/dgr_drag_order.h"
#include "eklo_book/editor/dgr/mapping/dgr_workflow_visual.h"
#include "eklo_book/editor/dgr/planning/dgr_filename_templates.h"
#include "eklo_book/editor/dgr/planning/dgr_sequence_import.h"
#include "eklo_book/editor/dgr/workflow/dgr_caption_keys.h"
#include "eklo_book/editor/dgr/workflow/dgr_drag_order.h"
#include "eklo_book/editor/dgr/workflow/dgr_quick_assign.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_context.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_dialog.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_scope.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/var_binders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace eklo::book::editor::dgr_workflows {
namespace {

QString frame_text(const Frame &frame) { return QStringLiteral("p%1 / #%2").arg(frame.first).arg(frame.second); }

// Row id of a frame that no listed source holds, for example "frame:12:3". Source rows use a bare
// index, so toInt fails on this form, and the methods that need a source rely on that to reject
// such rows.
QString frame_row(const Frame &frame) { return QStringLiteral("frame:%1:%2").arg(frame.first).arg(frame.second); }

// A value that is absent or not an array gives an empty list.
QStringList string_list(const QJsonValue &value) {
    QStringList out;
    for (const QJsonValue &item : value.toArray()) out << item.toString();
    return out;
}

} // namespace

// Rebuilds the whole review list from sources_, mapping_ and targets_: one row for each source
// that passes the filter, then one for each target frame that no listed source occupies. The
// selection is saved before the rows are cleared and put back at the end.
void DgrWorkflowDialog::refresh() {
    const WorkflowSettings record = active_settings();
    if (sequence_label_)
        sequence_label_->setText(record.value("saved_sequence").toBool()
                                     ? QString::fromUtf8("Saved sequence \u2014 gaps preserved")
                                     : QString());
    const QStringList selection = list_->selection();
    list_->clear_rows();
    // Strict lists are sorted by frame and ignore the "Needs review only" filter, so the sequence
    // is shown whole.
    const bool strict = record.value("saved_sequence").toBool() || (mode_kind(active_) == QLatin1String("chapters") &&
                                                                    uses_file_order(values().value("template")));
    const QVariantList initial_records = mapping_.value("_initial_positions").toList();
    // Finds the frame a file holds as an initial position. Names are compared without regard to
    // case, and the first record with the name decides, even if it yields no frame.
    const auto initial_frame = [&](const QString &name) -> std::optional<Frame> {
        for (const QVariant &item : initial_records) {
            const QVariantMap r = item.toMap();
            if (r.value("source_file").toString().compare(name, Qt::CaseInsensitive) == 0) return frame_of(r);
        }
        return std::nullopt;
    };
    const QSet<QString> excluded = [&] {
        const QStringList names = mapping_.value("_excluded").toStringList();
        return QSet<QString>(names.begin(), names.end());
    }();
    const QVariantMap pending = mapping_.value("_pending_positions").toMap();

    struct Row {
        QString iid;
        QStringList values;
        QString tag;
        std::optional<Frame> frame;
    };
    QList<Row> rows;
    QSet<QString> selected_names;
    QSet<Frame> occupied;
    for (qsizetype i = 0; i < sources_.size(); ++i) {
        const WorkflowSource &s = sources_[i];
        const QString name = s.file_name();
        selected_names.insert(name);
        const std::optional<Frame> entry = mapping_.value(name).typeId() == QMetaType::QVariantMap
                                               ? frame_of(mapping_.value(name))
                                               : std::nullopt;
        // A mapping entry takes precedence; the initial position is consulted only when the source
        // has none.
        const std::optional<Frame> initial = entry ? std::nullopt : initial_frame(name);
        const std::optional<Frame> frame = entry ? entry : initial;
        // An excluded source keeps its frame in its own row but does not occupy it, so the frame
        // can also appear below as a row of its own.
        if (frame && !excluded.contains(name)) occupied.insert(*frame);
        const std::optional<QVariantMap> result = frame ? visual_result(name, *frame) : std::nullopt;
        const QString error = result ? result->value("error").toString() : QString();
        // A result without a score counts as 100 in the threshold test, while its similarity
        // column still shows a dash.
        const double score = result && result->contains("score") ? result->value("score").toDouble() : 100.0;
        const bool needs_review = result && (!error.isEmpty() || score < dgr::REVIEW_THRESHOLD);
        const QString game = game_state(name);
        // Hides sources that have a frame and nothing to check; those without a frame stay
        // visible. The frame was marked occupied above, so hiding the row does not make the frame
        // reappear as one without a file.
        if (unresolved_only.get() && !strict && frame && !needs_review && !game.startsWith(QLatin1String("No unique")))
            continue;
        QString state;
        // The first condition that holds names the state. A comparison error therefore hides every
        // other state, and an excluded source reads as excluded even if it is also pending.
        if (!error.isEmpty()) state = QStringLiteral("Check: ") + error;
        else if (initial) state = QStringLiteral("Initial position / Var 0");
        else if (excluded.contains(name)) state = QString::fromUtf8("Excluded \u2014 restore in Visual Mapping");
        else if (pending.contains(name)) state = QString::fromUtf8("Outside frame range \u2014 needs mapping");
        else if (!game.isEmpty()) state = game;
        else if (frame) state = QStringLiteral("Assigned");
        else state = QStringLiteral("Needs mapping");
        QString similarity = QString::fromUtf8("\u2014");
        if (result)
            similarity = !error.isEmpty()            ? QStringLiteral("Error")
                         : result->contains("score") ? QString::number(score, 'f', 1)
                                                     : similarity;
        QString style, type;
        if (frame)
            for (const BookTarget &t : targets_)
                if (t.page == frame->first && t.position == frame->second) std::tie(style, type) = option_columns(t);
        // The id is the source's index in sources_. selected_source, reorder_dgr and show_source
        // convert it back, so the rows are valid only for the sources_ they were built from.
        rows << Row{QString::number(i),
                    {name, QStringLiteral("%1 / %2").arg(s.group).arg(s.number), frame ? frame_text(*frame) : QString(),
                     state, similarity, style, type},
                    needs_review ? QStringLiteral("visual_review")
                    : frame      ? QStringLiteral("mapped")
                                 : QStringLiteral("unmapped"),
                    frame};
    }
    // Frames held by files that are not among the listed sources. Keys starting with an underscore
    // are the mapping's own records, not file names.
    QMap<Frame, QString> elsewhere;
    for (auto it = mapping_.begin(); it != mapping_.end(); ++it) {
        if (it.key().startsWith(QLatin1Char('_')) || selected_names.contains(it.key()) || excluded.contains(it.key()))
            continue;
        if (const auto frame = assignment(mapping_, it.key())) elsewhere.insert(*frame, it.key());
    }
    for (const QVariant &item : initial_records) {
        const QVariantMap r = item.toMap();
        const QString name = r.value("source_file").toString();
        const auto frame = frame_of(r);
        if (!frame) continue;
        // An initial position of an unlisted file is noted only where no mapping entry has claimed
        // the frame already.
        if (selected_names.contains(name)) occupied.insert(*frame);
        else if (!elsewhere.contains(*frame)) elsewhere.insert(*frame, name);
    }
    for (const BookTarget &t : targets_) {
        const Frame frame{t.page, t.position};
        if (occupied.contains(frame)) continue;
        const QString other = elsewhere.value(frame);
        const auto [style, type] = option_columns(t);
        rows << Row{
            frame_row(frame),
            {other.isEmpty() ? QString::fromUtf8("\u2014") : other, QString(), frame_text(frame),
             other.isEmpty() ? QStringLiteral("No DGR file") : QStringLiteral("Assigned file not in selected sources"),
             QString::fromUtf8("\u2014"), style, type},
            QStringLiteral("unmapped"),
            frame};
    }
    if (strict)
        std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
            if (a.frame && b.frame) return *a.frame < *b.frame;
            return a.frame.has_value() && !b.frame.has_value();
        });
    for (const Row &row : rows) list_->insert("", -1, row.iid, QString(), row.values, {row.tag});
    apply_visual_sort();
    // A selected row may have been filtered out, or its frame may now be occupied, so only ids
    // that still exist are selected again.
    QStringList again;
    for (const QString &iid : selection)
        if (list_->exists(iid)) again << iid;
    if (!again.isEmpty()) list_->selection_set(again, toolkit::Notify::No);
    if (row_drag_) row_drag_->update_buttons();
}

// Returns the source of the first selected row. It throws when nothing is selected or when the row
// stands for a frame without a listed file, so callers need no check of their own.
WorkflowSource DgrWorkflowDialog::selected_source() const {
    const QStringList rows = list_->selection();
    if (rows.isEmpty()) throw core::ValueError(QStringLiteral("Select a source DGR."));
    bool ok = false;
    const int index = rows.front().toInt(&ok);
    if (!ok || index < 0 || index >= sources_.size())
        throw core::ValueError(QStringLiteral("This frame has no DGR file in the selected folder."));
    return sources_[index];
}

// Moves a source to the frame of the row it was dropped on. The mapping, settings and list change
// only after move_assignment has accepted the move.
void DgrWorkflowDialog::reorder_dgr(const QString &source_row, const QString &target_row) {
    // The rows reflect the form values of the last analysis. If the form has changed since, their
    // frames may not be those of the current range, so the drag is refused.
    if (!snapshot_ || *snapshot_ != values())
        throw core::ValueError(QStringLiteral("Analyze the current range before dragging DGR files."));
    bool ok = false;
    const int index = source_row.toInt(&ok);
    if (!ok || index < 0 || index >= sources_.size())
        throw core::ValueError(QStringLiteral("Select a row containing a DGR file."));
    // Dropping on a frame row gives that frame, and dropping on a source row gives the frame
    // mapped to that source. A source without a mapping offers no destination, and the drop does
    // nothing.
    std::optional<Frame> destination = row_frame(target_row);
    if (!destination) {
        const int target_index = target_row.toInt(&ok);
        if (ok && target_index >= 0 && target_index < sources_.size())
            destination = assignment(mapping_, sources_[target_index].file_name());
    }
    if (!destination) return;
    const QString name = sources_[index].file_name();
    std::vector<dgr::MappingTarget> frames(targets_.begin(), targets_.end());
    std::vector<dgr::Slot> scope_slots;
    for (const BookTarget &t : targets_) scope_slots.emplace_back(t.page, t.position);
    dgr::MappingState model(frames, QJsonObject::fromVariantMap(mapping_));
    // The model works on its own copy of the data, so a move it refuses leaves mapping_ as it was.
    if (!dgr::move_assignment(model, *destination, assignment(mapping_, name), name, scope_slots)) return;
    mapping_ = model.data().toVariantMap();
    WorkflowSettings record = active_settings();
    record.insert("authoritative_map", true);
    // This also makes the list strict, so refresh below shows the rows in frame order.
    record.insert("saved_sequence", true);
    // A move can shift other files as well, so every file with an assignment afterwards is
    // recorded as manual, not just the dragged one. The set removes duplicates and sorts the
    // names.
    std::set<QString> manual;
    for (const QString &n : string_list(record.value("manual_sources"))) manual.insert(n);
    for (auto it = mapping_.begin(); it != mapping_.end(); ++it)
        if (!it.key().startsWith(QLatin1Char('_')) && assignment(mapping_, it.key())) manual.insert(it.key());
    record.insert("manual_sources", QJsonArray::fromStringList(QStringList(manual.begin(), manual.end())));
    set_active_settings(record);
    // The plan was made from the previous mapping and must not outlive it.
    plan_.reset();
    drop_visual_sort();
    drop_visual_results();
    remember();
    refresh();
    // sources_ has not changed, so the old row id still names the moved file. The selection is set
    // without notification, which is why show_source is called directly afterwards.
    list_->selection_set({source_row}, toolkit::Notify::No);
    list_->see(source_row);
    show_source();
    status_.set(
        QStringLiteral("DGR position changed. Intermediate assignments shifted; preview the import to review."));
}

void DgrWorkflowDialog::build_review_tools(QWidget *left, QVBoxLayout *column) {
    // The order must match the values refresh puts in each row, because a clicked header section
    // is turned into a column id by its index.
    column_ids_ = {"source", "group", "target", "state", "similarity", "style", "import_type"};
    connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int index) {
        if (index >= 0 && index < column_ids_.size()) sort_visual_rows(column_ids_[index]);
    });
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint &point) {
        const QString row = list_->identify_row(point.y());
        if (row.isEmpty()) return;
        // The row under the pointer is selected before its menu is built, so the selection and the
        // menu concern the same row.
        list_->selection_set({row});
        if (QMenu *menu = visual_context_menu(row, this)) menu->popup(list_->viewport()->mapToGlobal(point));
    });
    list_->on_select(this, [this] { schedule_source_preview(); });

    auto *choice = new QHBoxLayout;
    frame_chooser_ = new QComboBox(left);
    frame_chooser_->setEditable(false);
    frame_chooser_->setMinimumContentsLength(43);
    frame_chooser_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Qt emits activated only for a choice made by the user. Setting the index from code, as
    // choose_frame does, does not come back through here.
    connect(frame_chooser_, &QComboBox::activated, this, [this] { show_target(true); });
    choice->addWidget(frame_chooser_);
    auto *assign_button = new QPushButton(QStringLiteral("Assign"), left);
    // assign reports a refused request by throwing, so it runs inside guard, as does reorder_dgr
    // below.
    connect(assign_button, &QPushButton::clicked, this, [this] { guard([this] { assign(); }); });
    buttons.insert(assign_button->text(), assign_button);
    choice->addWidget(assign_button);
    choice->addStretch(1);
    column->addLayout(choice);

    auto *tools = new QHBoxLayout;
    row_drag_ = new TreeRowDrag(
        list_, [this](const QString &source, const QString &target) { guard([&] { reorder_dgr(source, target); }); });
    QWidget *moves = row_drag_->add_buttons(left);
    tools->addWidget(moves);
    auto *quick = new QPushButton(QString::fromUtf8("DGR Quick Viewer\u2026"), left);
    connect(quick, &QPushButton::clicked, this, [this] { open_quick_assign(static_cast<DgrWorkflowHost &>(*this)); });
    buttons.insert(quick->text(), quick);
    tools->addWidget(quick);
    tools->addStretch(1);
    auto *unresolved = new QCheckBox(QStringLiteral("Needs review only"), left);
    // refresh reads unresolved_only, not the box itself. Qt runs slots in the order they were
    // connected, so the binding comes before the refresh connection.
    toolkit::bind(unresolved_only, unresolved);
    connect(unresolved, &QCheckBox::toggled, this, [this] { refresh(); });
    tools->addWidget(unresolved);
    column->addLayout(tools);
}

// Replaces the chooser's entries. Each one carries "page:position" as its data, which chosen_frame
// and choose_frame use in place of the label text.
void DgrWorkflowDialog::set_target_choices(const QStringList &choices) {
    target_choices.clear();
    const QSignalBlocker block(frame_chooser_);
    frame_chooser_->clear();
    for (const QString &label : choices) {
        // For "p12 / #3  Title" the part before the double space splits into "p12", "/" and "#3",
        // and dropping the first character of the outer two gives 12 and 3.
        const QStringList parts = label.section(QStringLiteral("  "), 0, 0).split(QLatin1Char(' '));
        // "p<page> / #<position>  <title>"
        const int page = parts.value(0).mid(1).toInt(), position = parts.value(2).mid(1).toInt();
        // Before there are targets for a range, the labels are matched against all_targets_. A
        // label without a match still enters the chooser but gets no entry in target_choices.
        for (const BookTarget &t : targets_.isEmpty() ? all_targets_ : targets_)
            if (t.page == page && t.position == position) target_choices.insert(label, t);
        frame_chooser_->addItem(label, QStringLiteral("%1:%2").arg(page).arg(position));
    }
    // A combo box selects its first item by itself when filled. Clearing that keeps chosen_frame
    // empty until a frame is really chosen.
    frame_chooser_->setCurrentIndex(-1);
}

// Reads the frame back from the entry's data: "12:3" becomes page 12, position 3. No choice gives
// an empty result.
std::optional<Frame> DgrWorkflowDialog::chosen_frame() const {
    if (!frame_chooser_ || frame_chooser_->currentIndex() < 0) return std::nullopt;
    const QStringList slot = frame_chooser_->currentData().toString().split(QLatin1Char(':'));
    if (slot.size() != 2) return std::nullopt;
    return Frame{slot[0].toInt(), slot[1].toInt()};
}

// Sets the chooser without emitting signals. findData returns -1 for a frame that is not listed,
// which clears the choice just as an empty argument does.
void DgrWorkflowDialog::choose_frame(const std::optional<Frame> &frame) {
    const QSignalBlocker block(frame_chooser_);
    int index = -1;
    if (frame) index = frame_chooser_->findData(QStringLiteral("%1:%2").arg(frame->first).arg(frame->second));
    frame_chooser_->setCurrentIndex(index);
}

// Shows the frame's style and import type in the two combo boxes. Their signals are blocked so
// that displaying values is not taken for a change by the user.
void DgrWorkflowDialog::show_frame_options(const BookTarget &frame) {
    const auto [style, type] = option_columns(frame);
    for (const auto &[combo, text] : {std::pair{style_choice(), style}, std::pair{type_choice(), type}}) {
        if (!combo) continue;
        const QSignalBlocker block(combo);
        combo->setCurrentText(text);
    }
}

// Gives the chosen frame to the selected source. Each check throws or returns before mapping_ is
// touched, so a refused or declined request leaves the mapping as it was.
void DgrWorkflowDialog::assign() {
    ensure_current();
    const WorkflowSource source = selected_source();
    const std::optional<Frame> frame = chosen_frame();
    if (!frame) throw core::ValueError(QStringLiteral("Choose a PDF frame."));
    const QString name = source.file_name();
    // In task mode a reference frame accepts only a reference source. The opposite case, a
    // reference source on an ordinary frame, is not stopped here.
    if (mode_kind(active_) == QLatin1String("tasks") && source.kind != QLatin1String("reference"))
        for (const BookTarget &t : targets_)
            if (t.page == frame->first && t.position == frame->second && is_reference_target(t))
                throw core::ValueError(QStringLiteral("This is a reference frame. Select a reference DGR."));
    // Collects the names that hold this frame, first from the mapping entries and then from the
    // initial positions, which are stored apart. The user is asked only if there is one.
    QStringList owners;
    for (auto it = mapping_.begin(); it != mapping_.end(); ++it)
        if (!it.key().startsWith(QLatin1Char('_')) && it.key() != name && assignment(mapping_, it.key()) == frame)
            owners << it.key();
    for (const QVariant &item : mapping_.value("_initial_positions").toList()) {
        const QVariantMap r = item.toMap();
        if (frame_of(r) == frame && !owners.contains(r.value("source_file").toString()))
            owners << r.value("source_file").toString();
    }
    if (!owners.isEmpty() &&
        !toolkit::dialogs().ask_yes_no(this, QStringLiteral("Replace mapping"),
                                       QStringLiteral("This frame is assigned to %1.\nReplace with %2?\nThe previous "
                                                      "DGR will become Unmapped.")
                                           .arg(owners.join(QStringLiteral(", ")), name)))
        return;
    // The model gets the frames of the whole list plus those of the current range that it lacks,
    // compared by page and position, so the chosen frame is known whichever list it came from.
    std::vector<dgr::MappingTarget> frames(all_targets_.begin(), all_targets_.end());
    for (const BookTarget &t : targets_)
        if (std::none_of(frames.begin(), frames.end(),
                         [&](const BookTarget &f) { return f.page == t.page && f.position == t.position; }))
            frames.push_back(t);
    dgr::MappingState model(frames, QJsonObject::fromVariantMap(mapping_));
    // Initial positions are a separate list in the model, so one that sits on this frame is
    // removed here before the frame gets its new file.
    std::erase_if(model.initial_positions,
                  [&](const dgr::InitialPosition &p) { return p.page == frame->first && p.position == frame->second; });
    // An assignment also ends an earlier exclusion. Otherwise refresh would still treat the source
    // as excluded and list its frame as unoccupied.
    model.excluded.erase(name);
    model.assign(name, *frame, true);
    mapping_ = model.data().toVariantMap();
    WorkflowSettings record = active_settings();
    record.insert("authoritative_map", true);
    // Here only chapter mode becomes a saved sequence, whereas reorder_dgr sets this in any mode.
    if (mode_kind(active_) == QLatin1String("chapters")) record.insert("saved_sequence", true);
    std::set<QString> manual;
    for (const QString &n : string_list(record.value("manual_sources"))) manual.insert(n);
    manual.insert(name);
    // The previous holders are recorded by name too, since a file that has lost its frame could
    // not be found through its assignment.
    for (const QString &owner : owners) manual.insert(owner);
    record.insert("manual_sources", QJsonArray::fromStringList(QStringList(manual.begin(), manual.end())));
    // Stored before refresh, which reads the active settings to decide whether the list is strict.
    set_active_settings(record);
    plan_.reset();
    remember();
    refresh();
}

} // namespace eklo::book::editor::dgr_workflows
