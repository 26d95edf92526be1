// The workflow mapping window: construction, layout, the list and its selection, the editing
// operations and the mapping file. The page and the source preview are drawn in
// dgr_workflow_mapping_view.cpp.
#include "eklo_book/editor/dgr/mapping/dgr_workflow_mapping.h"

#include "eklo_book/editor/dgr/mapping/dgr_drag_order.h"
#include "eklo_book/editor/dgr/mapping/dgr_mapping_canvas.h"
#include "eklo_book/editor/dgr/workflow/dgr_caption_keys.h"
#include "eklo_book/editor/dgr/workflow/dgr_drag_order.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/var_binders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace eklo::book::editor {

using dgr_workflows::Slot;
using dgr_workflows::WorkflowSource;

namespace {

const QString INITIAL_STATUS = QStringLiteral(
    "Select a DGR, click its PDF rectangle, then Assign. Save mapping before import.");

QString slot_text(Slot slot) { return QStringLiteral("%1 / %2").arg(slot.first).arg(slot.second); }

// Tells the two kinds of list row apart: "frame:12:3" gives {12, 3}, while a source's file name,
// "frame:12" or "frame:a:3" gives nullopt. Callers take nullopt to mean that the row is not an
// empty frame.
std::optional<Slot> frame_of_row(const QString &row) {
    const QStringList parts = row.split(QLatin1Char(':'));
    if (parts.size() != 3 || parts[0] != QLatin1String("frame")) return std::nullopt;
    bool page_ok = false, position_ok = false;
    const Slot slot{parts[1].toInt(&page_ok), parts[2].toInt(&position_ok)};
    if (!page_ok || !position_ok) return std::nullopt;
    return slot;
}

QString error_text(const std::exception &e) { return QString::fromUtf8(e.what()); }

} // namespace

// Builds the row id that frame_of_row parses, so the prefix, the separator and the order of the
// numbers must change in both together.
QString empty_frame_row(Slot slot) { return QStringLiteral("frame:%1:%2").arg(slot.first).arg(slot.second); }

// The tests go from the most specific to the most general: a reference kind wins over a role
// label, and a role label wins over the mode. In tasks mode number 0 is the task itself and other
// numbers are its answers, so group 4 with number 2 reads "Task 4 / answer 2".
QString workflow_role_text(const WorkflowSource &source, const QString &mode) {
    if (source.kind == QLatin1String("reference")) return QStringLiteral("Reference %1").arg(source.number);
    if (!source.role.isEmpty()) return QStringLiteral("%1 / %2").arg(source.role).arg(source.group);
    if (mode == QLatin1String("tasks")) {
        if (source.number == 0) return QStringLiteral("Task %1 / task").arg(source.group);
        return QStringLiteral("Task %1 / answer %2").arg(source.group).arg(source.number);
    }
    return QStringLiteral("Diagram %1").arg(source.number);
}

// The model, the targets and the sources are filled before any widget is built, because build()
// and refresh() read all three. An exception from the model or from the check below therefore
// leaves before there is anything to show.
WorkflowMappingDialog::WorkflowMappingDialog(MappingViewer viewer_, WorkflowMappingArgs args, QWidget *parent)
    : toolkit::TopWindow(parent), viewer(std::move(viewer_)), mode(args.mode), on_saved(std::move(args.on_saved)),
      path(args.mapping_path), workflow_folder_(args.workflow_folder) {
    // The model knows every frame of the book; a range frame the book list lacks is added, so
    // that the range can always be assigned.
    std::map<Slot, BookTarget> book;
    // emplace keeps the entry already present, so for a slot found in both lists the one from
    // all_targets stays. The map also puts the frames in page and position order.
    for (const BookTarget &t : args.all_targets) book.emplace(Slot{t.page, t.position}, t);
    for (const BookTarget &t : args.targets) book.emplace(Slot{t.page, t.position}, t);
    std::vector<BookTarget> frames;
    frames.reserve(book.size());
    for (const auto &entry : book) frames.push_back(entry.second);
    model_.emplace(frames, args.mapping);
    for (const BookTarget &t : args.targets) targets.emplace(Slot{t.page, t.position}, t);
    // The file name is the key that joins a source to its entry in the model and to its row in the
    // list. Sources without a name are skipped, and of several with the same name the first is
    // kept.
    for (const WorkflowSource &s : args.sources) {
        const QString name = s.file_name();
        if (!name.isEmpty() && !sources_.contains(name)) sources_.insert(name, s);
    }
    // The page range label in the top bar dereferences the first and last page, so targets must
    // not be empty past this point.
    if (sources_.isEmpty() || targets.empty())
        throw core::ValueError(QStringLiteral("Select a range containing DGR files and PDF frames."));

    setWindowTitle(QStringLiteral("Visual mapping — ") + (mode == QLatin1String("tasks")
                                                              ? QStringLiteral("Tasks and answers")
                                                              : QStringLiteral("DGR diagrams")));
    resize(1220, 820);
    set_min_size(980, 650);
    status_.set(INITIAL_STATUS);
    build();
    on_close_request([this] { close_window(); });
    refresh();
    // Queued after refresh(), which may already have moved the page box to the first empty frame.
    after_idle([this] { show_page(); });
}

WorkflowMappingDialog::~WorkflowMappingDialog() = default;

QPushButton *WorkflowMappingDialog::add_button(QWidget *parent, const QString &label, const std::function<void()> &fn) {
    auto *b = new QPushButton(label, parent);
    connect(b, &QPushButton::clicked, this, [fn] { fn(); });
    // The label text is the lookup key for button(), so renaming a button changes how callers find
    // it, and a second button with the same label would replace the first in the map.
    buttons_.insert(label, b);
    return b;
}

void WorkflowMappingDialog::build() {
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(build_top_bar());
    auto *split = new QSplitter(Qt::Horizontal, central);
    canvas_ = new MappingCanvas(QColor("#333333"), split);
    canvas_->setMinimumSize(300, 300);
    canvas_->on_click = [this](const QPointF &p, Qt::MouseButton b) {
        if (b == Qt::LeftButton) click_frame(p);
    };
    canvas_->on_resize = [this] { draw_pdf(); };
    split->addWidget(canvas_);
    split->addWidget(build_right_column());
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    // Starts at 720 and 480 pixels, the same 3 to 2 ratio as the stretch factors, which share out
    // the space when the window is resized.
    split->setSizes({3 * 240, 2 * 240});
    layout->addWidget(split, 1);
    auto *status_label = new QLabel(central);
    status_label->setWordWrap(true);
    status_label->setMaximumWidth(1150);
    toolkit::bind(status_, status_label);
    layout->addWidget(status_label);
    setCentralWidget(central);
}

QWidget *WorkflowMappingDialog::build_top_bar() {
    auto *bar = new QWidget(this);
    auto *line = new QHBoxLayout(bar);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new QLabel(QStringLiteral("PDF page"), bar));
    page_box_ = new QComboBox(bar);
    page_box_->setEditable(false);
    // The set drops repeated pages and sorts them; its first and last elements also give the range
    // label below.
    std::set<int> pages;
    for (const auto &entry : targets) pages.insert(entry.first.first);
    // The page number travels as item data, which chosen_page(), page_choices() and
    // set_chosen_page() use instead of the visible text.
    for (int page : pages) page_box_->addItem(QString::number(page), page);
    // activated fires for the user's choice only, not for setCurrentIndex. Code that moves the box
    // through set_chosen_page() must therefore call show_page() itself when the page has to be
    // loaded.
    connect(page_box_, &QComboBox::activated, this, [this](int) { show_page(); });
    line->addWidget(page_box_);
    auto *unmapped = new QCheckBox(QStringLiteral("Unmapped only"), bar);
    toolkit::bind(unmapped_only, unmapped);
    unmapped_only.trace(this, [this](const bool &) { refresh(); });
    line->addWidget(unmapped);
    line->addWidget(add_button(bar, QStringLiteral("Следующая пустая рамка"), [this] { next_empty_frame(); }));
    line->addWidget(new QLabel(QStringLiteral("Page range: %1–%2").arg(*pages.begin()).arg(*pages.rbegin()), bar));
    line->addStretch(1);
    line->addWidget(add_button(bar, QStringLiteral("Save mapping"), [this] { save(); }));
    line->addWidget(add_button(bar, QStringLiteral("Close"), [this] { close_window(); }));
    return bar;
}

QWidget *WorkflowMappingDialog::build_right_column() {
    auto *side = new QWidget(this);
    auto *layout = new QVBoxLayout(side);
    list_ = new toolkit::TreeTable({{"dgr", "DGR", 195}, {"role", "Task / answer", 115}, {"frame", "PDF frame", 100}},
                                   false, side);
    list_->set_select_mode(toolkit::SelectMode::Browse);
    list_->on_select(this, [this] { select_source(); });
    // Both arguments are row ids, so either may name a source or an empty frame; reorder_dgr()
    // sorts out which.
    row_drag_ = new TreeRowDrag(list_, [this](const QString &from, const QString &to) { reorder_dgr(from, to); });
    layout->addWidget(list_, 3);
    auto *actions = new QHBoxLayout;
    actions->addWidget(add_button(side, QStringLiteral("Assign to selected frame"), [this] { assign(); }));
    actions->addWidget(add_button(side, QString::fromUtf8("DGR Quick Viewer\u2026"), [this] {
        dgr_workflows::open_quick_assign(std::make_shared<dgr_workflows::MappingWindowQuickAssign>(*this));
    }));
    actions->addWidget(add_button(side, QStringLiteral("Unassign DGR"), [this] { unassign(); }));
    actions->addStretch(1);
    layout->addLayout(actions);
    preview_image_ = new QLabel(side);
    preview_image_->setAlignment(Qt::AlignCenter);
    preview_image_->setMinimumSize(160, 180);
    layout->addWidget(preview_image_, 2);
    preview_label_ = new QLabel(QStringLiteral("Source DGR"), side);
    preview_label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(preview_label_);
    layout->addWidget(row_drag_->add_buttons(side));
    return side;
}

// Goes through this window's sources and not the model's entries, so an assignment held by a DGR
// outside the range is left out.
QStringList WorkflowMappingDialog::own_owners(Slot slot) const {
    QStringList out;
    for (auto it = sources_.begin(); it != sources_.end(); ++it) {
        const auto found = model_->entries.find(it.key());
        if (found != model_->entries.end() && found->second == slot) out << it.key();
    }
    return out;
}

// Looks through the whole model, since a frame of this range may be held by a DGR that this window
// does not list. assign() needs those holders too, to ask before displacing them.
QStringList WorkflowMappingDialog::model_owners(Slot slot) const {
    QStringList out;
    for (const auto &[name, at] : model_->entries)
        if (at == slot) out << name;
    return out;
}

// Only this window's sources count as occupying a frame, so one held solely by a DGR from
// elsewhere in the mapping is still returned. The result follows the key order of targets, page
// first and then position, and next_empty_frame() depends on that for its binary search.
std::vector<Slot> WorkflowMappingDialog::empty_frames() const {
    std::set<Slot> occupied;
    for (auto it = sources_.begin(); it != sources_.end(); ++it) {
        const auto found = model_->entries.find(it.key());
        if (found != model_->entries.end()) occupied.insert(found->second);
    }
    std::vector<Slot> out;
    for (const auto &entry : targets)
        if (!occupied.count(entry.first)) out.push_back(entry.first);
    return out;
}

int WorkflowMappingDialog::chosen_page() const { return page_box_->currentData().toInt(); }

QList<int> WorkflowMappingDialog::page_choices() const {
    QList<int> out;
    for (int i = 0; i < page_box_->count(); ++i) out << page_box_->itemData(i).toInt();
    return out;
}

void WorkflowMappingDialog::set_chosen_page(int page) {
    const int index = page_box_->findData(page);
    // findData gives -1 for a page outside the range; the box then stays on its current page.
    if (index >= 0) page_box_->setCurrentIndex(index);
}

void WorkflowMappingDialog::choose_page(int page) {
    set_chosen_page(page);
    show_page();
}

// Rebuilds the list from the model and puts the selection back from selected_slot_ and
// selected_name, which outlive the rows. Call it after each change to the assignments. It redraws
// through draw_pdf() and does not call show_page(), so callers that move to another page do that
// themselves.
void WorkflowMappingDialog::refresh() {
    // 1.
    const std::vector<Slot> empty = empty_frames();
    // 2. Sources by the slot of their assignment, then the empty frames; unassigned sources last.
    struct Row {
        std::optional<Slot> slot;
        QString name; // empty for a frame row
    };
    std::vector<Row> rows;
    rows.reserve(size_t(sources_.size()) + empty.size());
    for (auto it = sources_.begin(); it != sources_.end(); ++it) {
        const auto found = model_->entries.find(it.key());
        if (found != model_->entries.end()) {
            // The filter hides assigned sources only; empty frames stay listed as places to assign
            // to.
            if (unmapped_only.get()) continue;
            rows.push_back({found->second, it.key()});
        } else {
            rows.push_back({std::nullopt, it.key()});
        }
    }
    for (const Slot &slot : empty) rows.push_back({slot, QString()});
    // Slots compare by page and then position, so rows run {3, 1}, {3, 2}, {4, 1}, followed by the
    // unassigned sources by name. Comparing has_value() first keeps the order consistent when only
    // one of the two rows has a slot.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        if (a.slot.has_value() != b.slot.has_value()) return a.slot.has_value();
        if (a.slot && *a.slot != *b.slot) return *a.slot < *b.slot;
        return a.name < b.name;
    });
    // 3., 4.
    QList<toolkit::TreeTable::NewRow> made;
    made.reserve(qsizetype(rows.size()));
    for (const Row &row : rows) {
        // An empty name can only mean a frame row, as the constructor drops nameless sources. Such
        // rows are always pushed with a slot, which makes the dereference valid.
        if (row.name.isEmpty()) {
            made.append({empty_frame_row(*row.slot),
                         QString(),
                         {QString::fromUtf8("—"), QStringLiteral("No DGR file"), slot_text(*row.slot)},
                         {}});
        } else {
            made.append({row.name,
                         QString(),
                         {row.name, workflow_role_text(sources_.value(row.name), mode),
                          row.slot ? slot_text(*row.slot) : QStringLiteral("Unmapped")},
                         {}});
        }
    }
    list_->clear_rows();
    list_->insert_rows(QString(), -1, made);
    // 5.
    if (!empty.empty() && !selected_slot_) {
        // With no frame selected, as on the first refresh, the first empty one becomes the target,
        // so a DGR can be picked and assigned without clicking the page.
        selected_slot_ = empty.front();
        set_chosen_page(empty.front().first);
    }
    // A selected empty frame takes precedence over the selected DGR. Once that frame has been
    // filled it is no longer in the list of empty ones, and the selection goes to the DGR's row
    // instead, provided the filter has not hidden it.
    if (selected_slot_ && std::find(empty.begin(), empty.end(), *selected_slot_) != empty.end()) {
        select_frame_row(*selected_slot_);
    } else if (!selected_name.isEmpty() && list_->exists(selected_name)) {
        // Notifying here would run select_source(), which sets the slot, the page and the status
        // text again in the middle of a refresh.
        list_->selection_set({selected_name}, toolkit::Notify::No);
        list_->see(selected_name);
    }
    // The selection above is set silently: the move buttons follow it here.
    row_drag_->update_buttons();
    draw_pdf();
}

void WorkflowMappingDialog::select_frame_row(Slot slot) {
    const QString row = empty_frame_row(slot);
    if (!list_->exists(row)) return;
    list_->selection_set({row}, toolkit::Notify::No);
    list_->see(row);
}

void WorkflowMappingDialog::next_empty_frame() {
    const std::vector<Slot> empty = empty_frames();
    if (empty.empty()) {
        status_.set(QStringLiteral("Все рамки имеют назначенные DGR."));
        return;
    }
    // Falls back to the first empty frame when none follows the selected one. With {2, 1}, {2, 4}
    // and {5, 1} empty, {2, 1} leads to {2, 4}, and {5, 1} wraps round to {2, 1}. The selected
    // slot need not be empty itself, since upper_bound only looks for the next greater one.
    Slot next = empty.front();
    if (selected_slot_) {
        const auto after = std::upper_bound(empty.begin(), empty.end(), *selected_slot_);
        if (after != empty.end()) next = *after;
    }
    selected_slot_ = next;
    set_chosen_page(next.first);
    select_frame_row(next);
    show_page();
}

// A frame row changes the slot and leaves selected_name alone, so a DGR can be chosen first and an
// empty frame second, with Assign to follow. A source row changes the name and also takes over the
// slot of its assignment, or clears the slot if it has none in this range.
void WorkflowMappingDialog::select_source() {
    // value(0) yields an empty string when nothing is selected, and the call then does nothing.
    const QString row = list_->selection().value(0);
    if (row.isEmpty()) return;
    if (const std::optional<Slot> frame = frame_of_row(row)) {
        selected_slot_ = *frame;
        set_chosen_page(frame->first);
        show_page();
        status_.set(QStringLiteral("PDF page %1, frame %2: No DGR file. Selected DGR: %3.")
                        .arg(frame->first)
                        .arg(frame->second)
                        .arg(selected_name.isEmpty() ? QStringLiteral("none") : selected_name));
        return;
    }
    if (!sources_.contains(row)) return;
    selected_name = row;
    const auto found = model_->entries.find(row);
    // The mapping may place a DGR on a frame outside the range. That frame is not among targets,
    // so the DGR is handled as one without a frame here.
    if (found != model_->entries.end() && targets.count(found->second)) {
        selected_slot_ = found->second;
        set_chosen_page(found->second.first);
        show_page();
    } else {
        // Drops the frame left from the previous choice, so that Assign cannot put this DGR there
        // before a frame has been picked for it.
        selected_slot_.reset();
        draw_pdf();
    }
    status_.set(QStringLiteral("%1 — click a PDF frame, then Assign.").arg(row));
    preview_source(row);
}

void WorkflowMappingDialog::click_frame(const QPointF &point) {
    // The first box containing the point wins where boxes overlap. A click outside them all keeps
    // the current selection.
    const auto hit = std::find_if(hit_boxes.begin(), hit_boxes.end(),
                                  [&](const std::pair<QRectF, Slot> &box) { return box.first.contains(point); });
    if (hit == hit_boxes.end()) return;
    const Slot slot = hit->second;
    selected_slot_ = slot;
    draw_pdf();
    // Names only the first holder in mapping order, even if several entries share the slot.
    const QString owner = model_owners(slot).value(0);
    status_.set(QStringLiteral("PDF page %1, frame %2. Assigned: %3. Selected DGR: %4.")
                    .arg(slot.first)
                    .arg(slot.second)
                    .arg(owner.isEmpty() ? QStringLiteral("none") : owner,
                         selected_name.isEmpty() ? QStringLiteral("none") : selected_name));
}

// Needs a DGR of this window and a frame of the range that lies on the page chosen in the box. A
// slot selected on another page is refused, so nothing is assigned to a page other than the chosen
// one. Nothing in the model changes until every check and the question have passed.
void WorkflowMappingDialog::assign() {
    // 1.
    if (selected_name.isEmpty() || !sources_.contains(selected_name) || !selected_slot_ ||
        !targets.count(*selected_slot_) || selected_slot_->first != chosen_page()) {
        status_.set(QStringLiteral("Choose a DGR and click its PDF rectangle first."));
        return;
    }
    const Slot slot = *selected_slot_;
    // 2.
    if (mode == QLatin1String("tasks") && dgr_workflows::reference_number(targets.at(slot).title) &&
        sources_.value(selected_name).kind != QLatin1String("reference")) {
        // Only tasks mode has this rule: a frame whose title yields a reference number accepts
        // nothing but a reference DGR.
        status_.set(QStringLiteral("This is a reference frame. Select a reference DGR."));
        return;
    }
    // 3.
    QStringList holders = model_owners(slot);
    // The DGR may already hold this frame; without its own name in the list, assigning it again
    // raises no question about replacing itself.
    holders.removeAll(selected_name);
    if (!holders.isEmpty() &&
        !toolkit::dialogs().ask_yes_no(this, QStringLiteral("Replace mapping"),
                                       QStringLiteral("This frame is assigned to %1.\nReplace with %2?\nThe previous "
                                                      "DGR will become Unmapped.")
                                           .arg(holders.join(QStringLiteral(", ")), selected_name)))
        return;
    // 4., 5.
    try {
        // The last argument is true only when other holders exist and the user has agreed to
        // displace them.
        model_->assign(selected_name, slot, !holders.isEmpty());
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Mapping"), error_text(e));
        return;
    }
    // Reached only after the model accepted the change, so a refused assignment does not lead to a
    // save question on closing.
    dirty = true;
    refresh();
    status_.set(QStringLiteral("Assigned. Save mapping to use this placement during import."));
}

void WorkflowMappingDialog::unassign() {
    if (selected_name.isEmpty()) return;
    // selected_name and selected_slot_ are kept, so the DGR can be assigned again at once. If its
    // frame lies in the range and no other source here holds it, refresh() then selects the row of
    // the freed frame.
    model_->entries.erase(selected_name);
    dirty = true;
    refresh();
}

// Only a source can be moved. Dropped on an empty frame, it goes to that frame; dropped on another
// DGR, it goes to the slot that DGR holds. An unmapped DGR as the target has no slot to give, so
// the drop is ignored.
void WorkflowMappingDialog::reorder_dgr(const QString &source_row, const QString &target_row) {
    if (frame_of_row(source_row) || !sources_.contains(source_row)) return;
    std::optional<Slot> destination = frame_of_row(target_row);
    if (!destination) {
        const auto found = model_->entries.find(target_row);
        if (found != model_->entries.end()) destination = found->second;
    }
    if (!destination) return;
    // Collected from targets, so the slots handed to move_assignment are those of this range, in
    // book order.
    std::vector<Slot> range;
    range.reserve(targets.size());
    for (const auto &entry : targets) range.push_back(entry.first);
    try {
        // A false result ends the move with the selection and the dirty flag untouched; an
        // exception does the same but shows its text in the status line.
        if (!dgr::move_assignment(*model_, *destination, std::nullopt, source_row, range)) return;
    } catch (const std::exception &e) {
        status_.set(error_text(e));
        return;
    }
    dirty = true;
    // Set before refresh(), which restores the selection and draws from these fields.
    selected_name = source_row;
    selected_slot_ = destination;
    set_chosen_page(destination->first);
    refresh();
    if (list_->exists(source_row)) {
        // refresh() gives an empty selected frame precedence over a DGR, so the moved row is
        // selected explicitly here. The row can be absent while "Unmapped only" is on, hence the
        // check. As the selection is silent, the move buttons are updated by hand again.
        list_->selection_set({source_row}, toolkit::Notify::No);
        list_->see(source_row);
        row_drag_->update_buttons();
    }
    show_page();
    status_.set(QStringLiteral("DGR position changed. Save mapping to keep the new order."));
}

// Returns true only once the file is written and on_saved has returned; a cancelled file dialog
// and an error both give false. close_window() relies on this to stay open when changes were not
// saved.
bool WorkflowMappingDialog::save() {
    QString target = path;
    if (target.isEmpty()) {
        toolkit::FileRequest request;
        request.title = QStringLiteral("Save mapping");
        request.types = {{QStringLiteral("JSON"), QStringLiteral("*.json")}};
        request.initial_dir = workflow_folder_;
        // Book 7 in tasks mode is offered as book_7_tasks_mapping.json.
        request.initial_file = QStringLiteral("book_%1_%2_mapping.json").arg(viewer.book_id).arg(mode);
        request.default_extension = QStringLiteral(".json");
        target = toolkit::dialogs().ask_save_file(this, request);
        if (target.isEmpty()) return false;
        // "a" becomes "a.json", while "a.JSON" is left as typed.
        if (!target.endsWith(QLatin1String(".json"), Qt::CaseInsensitive)) target += QStringLiteral(".json");
    }
    try {
        model_->save(target);
        // Called inside the try block, so an exception from it counts as a failed save: path and
        // dirty keep their old values even though the file has already been written.
        if (on_saved) on_saved(target);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Mapping"), error_text(e));
        return false;
    }
    // Remembered only after success, so later saves go to the same file without asking, while a
    // failed first save asks again.
    path = target;
    dirty = false;
    status_.set(QStringLiteral("Mapping saved: %1. Book database unchanged.").arg(target));
    return true;
}

void WorkflowMappingDialog::close_window() {
    if (dirty) {
        const std::optional<bool> answer = toolkit::dialogs().ask_yes_no_cancel(
            this, QStringLiteral("Mapping"), QStringLiteral("Save mapping changes?"));
        // No value means Cancel, which keeps the window open. No discards the changes, and Yes
        // closes the window only if save() succeeds.
        if (!answer) return;
        if (*answer && !save()) return;
    }
    setWindowModality(Qt::NonModal);
    destroy_window();
}

WorkflowMappingDialog *open_workflow_mapping_window(MappingViewer viewer, WorkflowMappingArgs args, QWidget *parent) {
    // If the constructor throws, new releases the storage and the exception passes on before
    // show_modal() is reached. After close_window() has destroyed the window, the returned pointer
    // must not be used.
    auto *window = new WorkflowMappingDialog(std::move(viewer), std::move(args), parent);
    window->show_modal();
    return window;
}

} // namespace eklo::book::editor
