// The mapping window's editing operations: assignments, suggestions, row moves, unassigning,
// exclusion and restoring, and undoing a sequence change.
#include "eklo_book/editor/dgr/mapping/dgr_drag_order.h"
#include "eklo_book/editor/dgr/mapping/dgr_mapping_window.h"
#include "eklo_book/editor/dgr/mapping/dgr_unassign.h"
#include "eklo_book/editor/dgr/mapping/dgr_visual_batch_dialog.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_problems/ingest/dgr/dgr_family.h"
#include "eklo_problems/ingest/dgr/dgr_family_sgf.h"
#include "eklo_problems/ingest/dgr/sequence_tree.h"
#include "eklo_problems/ingest/dgr/sequence_validation.h"
#include "eklo_shared/preview/render_sgf_preview.h"
#include "eklo_shared/sgf/sgf_node.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace eklo::book::editor {

namespace {

// Reads a row id such as "12:3" as page 12, position 3. The split is at the first colon and both
// halves must be whole numbers, so an id without a colon, "12:" and "12:3:4" yield nothing instead
// of a made-up frame.
std::optional<dgr_workflows::Slot> slot_of_row(const QString &row) {
    const qsizetype colon = row.indexOf(QLatin1Char(':'));
    if (colon < 0) return std::nullopt;
    bool page_ok = false, position_ok = false;
    const int page = row.left(colon).toInt(&page_ok);
    const int position = row.mid(colon + 1).toInt(&position_ok);
    if (!page_ok || !position_ok) return std::nullopt;
    return dgr_workflows::Slot{page, position};
}

// Both ends count: with bounds 40 to 60, pages 40 and 60 are inside and 61 is not.
bool within(std::pair<int, int> bounds, int page) { return bounds.first <= page && page <= bounds.second; }

} // namespace

// The suggestions live beside the model, not in it, so they are stored with the mapping. Without
// them an undo would bring back the assignments but leave the suggestions of the later state.
DgrMappingDialog::Snapshot DgrMappingDialog::snapshot() const { return Snapshot{model_->data(), suggestions}; }

void DgrMappingDialog::rebuild_model(const QJsonObject &mapping) {
    model_.emplace(model_->targets(), QJsonValue(mapping));
}

// Places selected_name on selected_slot_. The checks run from the plainest refusal to the one that
// needs a question, and each early return leaves the model, the dirty flag and the undo list as
// they were. accept_suggestion ends here too, so an accepted suggestion passes the same checks as
// a manual choice.
void DgrMappingDialog::assign() {
    // The selected frame can belong to a page other than the one shown. Comparing its page with
    // page() keeps a source from landing on a frame the user is not looking at.
    const bool on_page = selected_slot_ && selected_slot_->first == page();
    if (selected_name.isEmpty() || !files_.contains(selected_name) || !on_page) {
        status_.set(QStringLiteral("Select a DGR and a frame on the current page."));
        return;
    }
    if (is_base(selected_name)) {
        status_.set(QStringLiteral(
            "Diagram 0 is a base position without a frame. Change this in the profile options if needed."));
        return;
    }
    if (model_->excluded.count(selected_name)) {
        status_.set(QStringLiteral("Restore this DGR before assigning a frame."));
        return;
    }
    const Slot slot = *selected_slot_;
    // Looked up before the model is asked, so a frame that holds a Variant 0 item does not reach
    // the replace question below and cannot be overwritten by answering yes to it.
    const bool variant_zero = std::any_of(model_->initial_positions.begin(), model_->initial_positions.end(),
                                          [&](const dgr::InitialPosition &item) {
                                              return Slot{item.page, item.position} == slot;
                                          });
    if (variant_zero) {
        status_.set(QStringLiteral("Remove the Variant 0 assignment using the PDF context menu first."));
        return;
    }
    try {
        model_->assign(selected_name, slot);
    } catch (const core::ValueError &refusal) {
        const QString text = QString::fromUtf8(refusal.what());
        // The occupied-frame refusal is told from the others by the start of its message alone. If
        // the model's wording changes, this literal must change with it, or the replace question
        // is no longer asked and the refusal just appears in the status line.
        if (!text.startsWith(QLatin1String("Frame already assigned: "))) {
            status_.set(text);
            return;
        }
        if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Replace mapping?"),
                                           text + QStringLiteral("\nAssign this frame to the selected DGR?")))
            return;
        // The third argument is what lets the assignment take an occupied frame. It is passed here
        // only, after the user has agreed.
        model_->assign(selected_name, slot, true);
    }
    dirty = true;
    // A stored snapshot holds the whole mapping from before this assignment. Undoing to it later
    // would silently drop the new assignment as well, so a manual assignment ends the undo
    // history.
    sequence_undo.clear();
    refresh_lists();
}

// Turns to the suggested page and selects the suggested frame before calling assign, because
// assign works on selected_slot_ and refuses a frame that is not on the current page. A suggestion
// outside page_bounds is ignored without a message.
void DgrMappingDialog::accept_suggestion() {
    if (selected_name.isEmpty() || !suggestions.contains(selected_name)) return;
    const Slot slot = suggestions.value(selected_name);
    if (!within(page_bounds, slot.first)) return;
    set_page(slot.first);
    selected_slot_ = slot;
    show_page();
    assign();
}

// Walks the groups in ascending key order and keeps the order of the files inside each group. With
// problems_only on, a source stays when it is excluded, has a pending position, has no frame or is
// in conflict. The last two do not count for a base source, which needs no frame: a base source
// without an entry is not a problem, an ordinary one is.
QStringList DgrMappingDialog::visible_names() const {
    // Worked out once before the loops, and only when the filter needs it; otherwise the set stays
    // empty and is not read.
    const std::set<QString> conflicting = problems_only ? model_->conflicts() : std::set<QString>{};
    QStringList out;
    for (auto group = groups_.begin(); group != groups_.end(); ++group) {
        if (!scope_chapters.contains(group.key())) continue;
        for (const auto &[number, file_path] : group.value()) {
            Q_UNUSED(number);
            const QString name = QFileInfo(file_path).fileName();
            if (!in_scope(name)) continue;
            if (problems_only) {
                const bool problem = model_->excluded.count(name) || model_->pending_positions.count(name) ||
                                     (!is_base(name) && (!model_->entries.count(name) || conflicting.count(name)));
                if (!problem) continue;
            }
            out << name;
        }
    }
    return out;
}

void DgrMappingDialog::accept_all_suggestions() {
    int applied = 0;
    // The list of names is complete before the first assignment, so sources that stop being
    // problems during the loop do not disturb it. Because it comes from visible_names, the current
    // chapter and problem filters decide which suggestions are applied.
    for (const QString &name : visible_names()) {
        // A source that already has a frame is left alone, even if its suggestion points
        // elsewhere. This is what the closing message promises.
        if (model_->entries.count(name) || !suggestions.contains(name)) continue;
        const Slot slot = suggestions.value(name);
        if (!within(page_bounds, slot.first)) continue;
        try {
            model_->assign(name, slot);
            ++applied;
        } catch (const core::ValueError &) {
            // an occupied, Variant 0 or missing frame, or an excluded source: that source waits
        }
    }
    // When nothing could be applied the mapping is unchanged, so the dirty flag and the undo
    // history are kept.
    if (applied > 0) {
        dirty = true;
        sequence_undo.clear();
    }
    refresh_lists();
    status_.set(
        QStringLiteral("Applied %1 suggestions. Existing assignments were preserved. Save the mapping.").arg(applied));
}

// Both rows must be frame ids; rows of another form, or a row dropped on itself, end the move
// without a message. A successful move adds one undo step and selects the target frame.
void DgrMappingDialog::reorder_dgr(const QString &source_row, const QString &target_row) {
    const auto from = slot_of_row(source_row);
    const auto to = slot_of_row(target_row);
    if (!from || !to || *from == *to) return;
    // Taken before the move because it serves two ends: rolling back a refused move and, after a
    // successful one, becoming the undo step.
    const Snapshot before = snapshot();
    try {
        if (!dgr::move_assignment(*model_, *to, *from)) return;
    } catch (const core::ValueError &refusal) {
        // The refusal may come after part of the move was made, so the model is rebuilt from the
        // snapshot rather than trusted to be unchanged. No undo step is added in this case.
        rebuild_model(before.mapping);
        status_.set(QString::fromUtf8(refusal.what()));
        return;
    }
    sequence_undo.push_back(before);
    selected_slot_ = *to;
    initial_focus.reset();
    clear_pdf_selection();
    dirty = true;
    // Cached pictures are keyed by source name and frame, not by the sequence they were drawn
    // from. After a reorder a key could still match a picture of the old sequence, so the cache is
    // emptied.
    dgr_cache.clear();
    refresh_lists();
    const QString row = frame_row_id(*to);
    if (book_list_->exists(row)) {
        book_list_->selection_set({row}, toolkit::Notify::No);
        book_list_->see(row);
    }
    status_.set(
        QStringLiteral("DGR position changed. Save mapping to keep the new order. Undo sequence change is available."));
}

// A focused Variant 0 item takes precedence over the selected source and is removed alone. If the
// focused frame holds no such item, control falls through to the ordinary assignment of
// selected_name. Either removal clears the undo history, for the same reason as in assign.
void DgrMappingDialog::unassign() {
    if (initial_focus) {
        const Slot focus = *initial_focus;
        auto &items = model_->initial_positions;
        const auto item = std::find_if(items.begin(), items.end(), [&](const dgr::InitialPosition &i) {
            return Slot{i.page, i.position} == focus;
        });
        if (item != items.end()) {
            items.erase(item);
            clear_pdf_selection();
            initial_focus.reset();
            selected_name.clear();
            book_list_->selection_set({}, toolkit::Notify::No);
            sequence_undo.clear();
            dirty = true;
            refresh_lists();
            return;
        }
    }
    if (selected_name.isEmpty() || !model_->entries.count(selected_name)) return;
    model_->entries.erase(selected_name);
    // The suggestion goes together with the entry; if it stayed, accept_all_suggestions could put
    // the source straight back.
    suggestions.remove(selected_name);
    sequence_undo.clear();
    dirty = true;
    refresh_lists();
}

// Clears the frames of an inclusive page range in one undoable step. Cancelling either number or
// answering no leaves everything as it was, since the snapshot is taken only after the last
// question.
void DgrMappingDialog::unassign_range() {
    const QString title = QStringLiteral("Unassign range");
    // The upper limit is the larger of the page count and the upper page bound, and at least 1.
    // With 120 pages and bounds 40 to 60, the first question offers 40 within 1 to 120.
    const int top = std::max({viewer.page_count, page_bounds.second, 1});
    const auto first = toolkit::dialogs().ask_integer(this, title, QStringLiteral("First PDF page:"),
                                                      std::max(1, page_bounds.first), 1, std::max(top, 1));
    if (!first) return;
    // The last page cannot lie before the first. With bounds 40 to 60, a first page of 45 offers
    // 60, while a first page of 70 offers 70 and accepts nothing lower.
    const auto last = toolkit::dialogs().ask_integer(this, title, QStringLiteral("Last PDF page:"),
                                                     std::max(*first, page_bounds.second), *first,
                                                     std::max(top, *first));
    if (!last) return;
    if (!toolkit::dialogs().ask_yes_no(this, title,
                                       QStringLiteral("Remove all mapping assignments on pages %1–%2?\nBook database "
                                                      "diagrams and DGR files are kept.")
                                           .arg(*first)
                                           .arg(*last)))
        return;
    std::set<Slot> cleared;
    for (const auto &entry : model_->frame_slots)
        if (*first <= entry.first.first && entry.first.first <= *last) cleared.insert(entry.first);
    sequence_undo.push_back(snapshot());
    rebuild_model(dgr::without_slots(model_->data(), cleared));
    // Suggestions that point at a cleared frame go too, otherwise accepting all suggestions could
    // refill the range. erase returns the next element, so the iterator is advanced in one branch
    // or the other, not in both.
    for (auto it = suggestions.begin(); it != suggestions.end();)
        it = cleared.count(it.value()) ? suggestions.erase(it) : std::next(it);
    initial_focus.reset();
    selected_name.clear();
    dirty = true;
    clear_pdf_selection();
    refresh_lists();
}

// Marks the source as excluded and takes it out of every place that could still refer to it:
// entries, pending positions, initial positions, pending initial positions and suggestions. The
// name is checked before the snapshot, so an unknown one throws without leaving an undo step.
void DgrMappingDialog::exclude_tree_source(const QString &name) {
    if (!files_.contains(name)) throw core::ValueError(QStringLiteral("Unknown DGR source"));
    sequence_undo.push_back(snapshot());
    model_->excluded.insert(name);
    model_->entries.erase(name);
    model_->pending_positions.erase(name);
    std::erase_if(model_->initial_positions, [&](const dgr::InitialPosition &i) { return i.source_file == name; });
    std::erase_if(model_->pending_initial_positions,
                  [&](const dgr::PendingInitialPosition &i) { return i.source_file == name; });
    suggestions.remove(name);
    clear_pdf_selection();
    dgr_cache.clear();
    dirty = true;
    refresh_lists();
    status_.set(
        QStringLiteral("%1 excluded from tree generation. File kept. Save mapping before import; Undo is available.")
            .arg(name));
}

// Lifts the exclusion but does not bring back the former frame; that needs an undo or a new
// assignment. The suggestion is dropped as well, so the source returns with no proposed frame.
void DgrMappingDialog::restore_dgr() {
    if (selected_name.isEmpty() || !model_->excluded.count(selected_name)) {
        status_.set(QStringLiteral("Select an excluded DGR to restore."));
        return;
    }
    sequence_undo.push_back(snapshot());
    model_->excluded.erase(selected_name);
    suggestions.remove(selected_name);
    dirty = true;
    refresh_lists();
    status_.set(QStringLiteral("DGR restored without a frame. Use Assign or Shift following right to place it."));
}

// Works on the frame it is given, not on the selected source, and can be undone, whereas unassign
// clears the undo history. build_frame_menu offers it only for a frame whose owner is one of the
// known files.
void DgrMappingDialog::remove_frame_assignment(Slot slot) {
    sequence_undo.push_back(snapshot());
    auto &items = model_->initial_positions;
    const auto item = std::find_if(items.begin(), items.end(), [&](const dgr::InitialPosition &i) {
        return Slot{i.page, i.position} == slot;
    });
    if (item != items.end()) {
        items.erase(item);
    } else {
        // Runs over all entries instead of stopping at the first match, so a frame shared by
        // several sources is left with none of them.
        for (auto it = model_->entries.begin(); it != model_->entries.end();)
            it = it->second == slot ? model_->entries.erase(it) : std::next(it);
    }
    initial_focus.reset();
    clear_pdf_selection();
    dirty = true;
    refresh_lists();
}

// Looks for the frame's owner first among the Variant 0 items, then among the ordinary entries,
// which matches the order in which remove_frame_assignment removes them. The menu is returned
// unopened and belongs to the caller.
std::unique_ptr<QMenu> DgrMappingDialog::build_frame_menu(Slot slot) {
    auto menu = std::make_unique<QMenu>(this);
    menu->setTearOffEnabled(false);
    QString owner;
    QString title = QStringLiteral("Unassigned frame");
    for (const dgr::InitialPosition &item : model_->initial_positions)
        if (Slot{item.page, item.position} == slot) {
            owner = item.source_file;
            title = QStringLiteral("%1 — Variant 0 (initial)").arg(owner);
            break;
        }
    if (owner.isEmpty())
        for (const auto &[name, at] : model_->entries)
            if (at == slot) {
                owner = title = name;
                break;
            }
    // A disabled action serves as the heading: it names the owner but cannot be chosen.
    menu->addAction(title)->setEnabled(false);
    if (!owner.isEmpty() && files_.contains(owner)) {
        // The frame is captured by value, so these two actions keep to the frame the menu was
        // built for.
        menu->addAction(QStringLiteral("Show assigned diagram"), this, [this, slot] { select_frame_assignment(slot); });
        menu->addAction(QStringLiteral("Remove assignment"), this, [this, slot] { remove_frame_assignment(slot); });
    }
    // The two assignment dialogs take no frame from the menu; they read selected_slot_. A caller
    // that opens this menu must therefore select the frame first, as frame_menu does.
    menu->addAction(QStringLiteral("Assign next task initial position (0)…"), this, [this] { assign_initial(); });
    menu->addAction(QStringLiteral("Assign tree variant…"), this, [this] { assign_variant_dialog(); });
    return menu;
}

void DgrMappingDialog::frame_menu(const QPointF &point) {
    const auto slot = frame_at(point);
    if (!slot) return;
    // The clicked frame becomes the selected one before the menu opens, because the assignment
    // actions act on selected_slot_. The redraw shows the user which frame the menu belongs to.
    selected_slot_ = *slot;
    draw();
    const std::unique_ptr<QMenu> menu = build_frame_menu(*slot);
    menu->exec(QCursor::pos());
}

// Restores the latest snapshot and drops it; the state being left is not stored, so an undo cannot
// itself be undone. The mapping counts as changed afterwards, even if it happens to equal the
// saved one.
void DgrMappingDialog::undo_sequence() {
    if (sequence_undo.empty()) {
        status_.set(QStringLiteral("No sequence change to undo."));
        return;
    }
    const Snapshot top = sequence_undo.back();
    sequence_undo.pop_back();
    rebuild_model(top.mapping);
    suggestions = top.suggestions;
    initial_focus.reset();
    clear_pdf_selection();
    dgr_cache.clear();
    dirty = true;
    refresh_lists();
    status_.set(QStringLiteral("Sequence change undone. Save mapping to keep this state."));
}

namespace {

// The label of a tree node: its source file, a static position, or its moves.
QString tree_node_label(const shared::SGFNode &node, const QStringList &files, QString *endpoint) {
    // EKFR holds a 1-based index into the tree's file list: the value 3 names files[2]. A value
    // that is no number or is outside 1 to the list size is not used, and the label falls back to
    // the cases below. Only this branch fills endpoint.
    if (node.properties.contains(u"EKFR")) {
        bool ok = false;
        const int k = node.properties.first(u"EKFR").toInt(&ok);
        if (ok && k >= 1 && k <= files.size()) {
            *endpoint = QFileInfo(files[k - 1]).fileName();
            return *endpoint;
        }
    }
    if (node.properties.contains(u"EKST")) return QStringLiteral("Static position");
    QStringList parts;
    for (const QString &name : node.properties.names())
        if (name == QLatin1String("B") || name == QLatin1String("W") || name == QLatin1String("MN"))
            parts << name + QLatin1Char(' ') + node.properties.first(name);
    return parts.isEmpty() ? QStringLiteral("Initial position") : parts.join(QLatin1Char(' '));
}

// Adds the node and then its children beneath it, so the widget mirrors the SGF tree. The file
// name is stored apart from the label; it stays empty for nodes that are no source, which is how
// the handlers in show_tree recognise a row they cannot act on.
void add_tree_nodes(QTreeWidgetItem *parent, const shared::SGFNode &node, const QStringList &files) {
    QString endpoint;
    auto *item = new QTreeWidgetItem(parent, {tree_node_label(node, files, &endpoint)});
    item->setData(0, Qt::UserRole, endpoint);
    for (const auto &child : node.children) add_tree_nodes(item, *child, files);
}

} // namespace

// Builds, validates and parses the tree before any window is created, so a failure ends in an
// error box and no half-filled window. The window is not modal: choosing a row in it drives the
// selection in the mapping window.
void DgrMappingDialog::show_tree() {
    if (selected_name.isEmpty()) return;
    if (model_->excluded.count(selected_name)) {
        status_.set(QStringLiteral("This DGR is excluded from tree generation. Restore it to include it again."));
        return;
    }
    std::unique_ptr<shared::SGFNode> root;
    QStringList files;
    int tree_chapter = 0;
    try {
        const auto tree = source_tree(selected_name);
        if (!tree) throw core::ValueError(QStringLiteral("No tree holds %1").arg(selected_name));
        problems::dgr::validate_sequence_sgf(tree->sgf(), tree->files);
        root = shared::SGFParser(QStringLiteral("en")).parse_tree(tree->sgf());
        if (!root) throw core::ValueError(QStringLiteral("Invalid SGF"));
        files = tree->files;
        // The first element of a file record is its chapter. It is kept for the selection handler,
        // which filters the lists to that chapter.
        tree_chapter = std::get<0>(files_.value(selected_name));
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Tree"), QString::fromUtf8(e.what()));
        return;
    }
    auto *window = new QDialog(this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Tree — validated DGR positions"));
    window->resize(720, 620);
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(
        new QLabel(QStringLiteral("Select a DGR row to display its source diagram in the mapping editor."), window));
    auto *view = new QTreeWidget(window);
    view->setHeaderHidden(true);
    add_tree_nodes(view->invisibleRootItem(), *root, files);
    view->expandAll();
    layout->addWidget(view, 1);
    auto *exclude = new QPushButton(QStringLiteral("Exclude selected DGR from tree"), window);
    layout->addWidget(exclude);
    const auto endpoint = [view] {
        const QList<QTreeWidgetItem *> chosen = view->selectedItems();
        return chosen.isEmpty() ? QString() : chosen.first()->data(0, Qt::UserRole).toString();
    };
    connect(view, &QTreeWidget::itemSelectionChanged, window, [this, endpoint, tree_chapter] {
        const QString name = endpoint();
        if (name.isEmpty()) return;
        // The filters are changed before the row is selected: with the problem filter on, or
        // another chapter showing, the chosen source might have no row to select.
        problems_only = false;
        chapter = QString::number(tree_chapter);
        refresh_lists();
        select_source_row(name);
    });
    connect(exclude, &QPushButton::clicked, window, [this, window, endpoint] {
        const QString name = endpoint();
        if (name.isEmpty()) {
            toolkit::dialogs().show_info(window, QStringLiteral("Exclude DGR"),
                                         QStringLiteral("Select a DGR endpoint row first."));
            return;
        }
        if (!toolkit::dialogs().ask_yes_no(window, QStringLiteral("Exclude DGR from tree?"),
                                           QStringLiteral("Exclude %1 from tree generation and remove its book "
                                                          "assignments?\nThe file will be kept. Undo and Restore DGR "
                                                          "are available.")
                                               .arg(name)))
            return;
        guard(QStringLiteral("Exclude DGR"), [&] { exclude_tree_source(name); });
        // The tree on display was built with the excluded source still in it, so the window closes
        // instead of showing an outdated sequence.
        window->close();
    });
    window->show();
}
// Finds the nearest placed source before the frame, sets aside its whole tree, and returns the
// first source after the frame that is not in that tree. For frame (12, 3) with a at (12, 1), b at
// (12, 2), c at (12, 4) and d at (13, 1), where b's tree holds a, b and c, the answer is d: c
// still belongs to the task already running. Nothing is returned when no such source follows.
std::optional<QString> DgrMappingDialog::initial_source_for_slot(Slot frame) const {
    std::vector<std::pair<Slot, QString>> placed;
    for (const auto &[name, at] : model_->entries)
        if (files_.contains(name) && !model_->excluded.count(name)) placed.emplace_back(at, name);
    // Sorts by page, then position, then name. Both searches below rely on this order: the
    // backward one for the nearest source before the frame, the forward one for the first after
    // it.
    std::sort(placed.begin(), placed.end());
    QSet<QString> set_aside;
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
        // Skips sources on the frame itself as well as those after it; only a strictly earlier one
        // can mark the running task.
        if (!(it->first < frame)) continue;
        if (const auto tree = source_tree(it->second))
            for (const QString &file : tree->files) set_aside.insert(QFileInfo(file).fileName());
        // Added on its own too, so the preceding source is set aside even when no tree is found
        // for it.
        set_aside.insert(it->second);
        break;
    }
    for (const auto &[at, name] : placed)
        if (frame < at && !set_aside.contains(name)) return name;
    return std::nullopt;
}

// Finds the source, validates its tree and renders the picture first; a failure there goes to the
// status line and no dialog opens. The model changes only when the dialog's button is pressed.
void DgrMappingDialog::assign_initial() {
    if (!selected_slot_ || selected_slot_->first != page()) {
        status_.set(QStringLiteral("Select an unassigned PDF frame before the required task."));
        return;
    }
    const Slot frame = *selected_slot_;
    QString source;
    QImage picture;
    try {
        const auto found = initial_source_for_slot(frame);
        if (!found) {
            status_.set(
                QStringLiteral("No following task found. Use Assign tree variant to choose a source explicitly."));
            return;
        }
        source = *found;
        const auto tree = source_tree(source);
        if (!tree) throw core::ValueError(QStringLiteral("No tree holds %1").arg(source));
        problems::dgr::validate_sequence_sgf(tree->sgf(), tree->files);
        picture = shared::render_sgf_preview(root_only_sgf(tree->sgf()), 480);
    } catch (const std::exception &e) {
        status_.set(QString::fromUtf8(e.what()));
        return;
    }
    auto *dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Assign initial position — Variant 0"));
    auto *layout = new QVBoxLayout(dialog);
    for (const QString &line :
         {source, QStringLiteral("Page %1, frame %2 — Variant 0").arg(frame.first).arg(frame.second),
          QStringLiteral("Initial position of the entire tree (before numbered moves).")})
        layout->addWidget(new QLabel(line, dialog));
    auto *image = new QLabel(dialog);
    image->setPixmap(QPixmap::fromImage(picture));
    layout->addWidget(image);
    auto *button = new QPushButton(QStringLiteral("Assign Variant 0"), dialog);
    layout->addWidget(button);
    // The dialog is not modal, so the selection may move on while it is open. Source and frame are
    // captured by value, which ties the button to what the dialog shows.
    connect(button, &QPushButton::clicked, dialog, [this, dialog, source, frame] {
        // Taken at the click, not when the dialog opened, so it includes edits made in between. It
        // joins the undo list only after the model has accepted the assignment.
        const Snapshot before = snapshot();
        try {
            model_->assign_initial(source, frame);
        } catch (const core::ValueError &refusal) {
            toolkit::dialogs().show_error(dialog, QStringLiteral("Assign initial position"),
                                          QString::fromUtf8(refusal.what()));
            return;
        }
        sequence_undo.push_back(before);
        clear_pdf_selection();
        initial_focus = frame;
        preview_initial = true;
        dirty = true;
        refresh_lists();
        dialog->close();
    });
    dialog->show();
}
// Lets the user choose a tree by one of its sources and then a row of it. Row 0 is the initial
// position and row k is the k-th file of the tree, files[k - 1]; the preview and the button both
// use this numbering. fill loads the rows, and selecting a row runs show_row.
void DgrMappingDialog::assign_variant_dialog() {
    if (!selected_slot_ || selected_slot_->first != page()) {
        status_.set(QStringLiteral("Select a PDF frame first."));
        return;
    }
    const Slot frame = *selected_slot_;
    QStringList choice;
    for (auto group = groups_.begin(); group != groups_.end(); ++group)
        for (const auto &entry : group.value()) {
            const QString name = QFileInfo(entry.second).fileName();
            if (!model_->excluded.count(name)) choice << name;
        }
    if (choice.isEmpty()) return;
    std::optional<std::pair<Slot, QString>> latest;
    // Picks the last source placed at or before the frame, the greater name winning on a shared
    // frame. For frame (8, 2), with sources at (7, 4), (8, 2) and (8, 3), it is the one at (8, 2).
    for (const auto &[name, at] : model_->entries)
        if (!(frame < at) && (!latest || std::make_pair(at, name) > *latest)) latest = std::make_pair(at, name);
    // Preselects that source, since the frame probably continues its tree. If it is not among the
    // choices the selected source is tried, then the first one, which exists because an empty list
    // has already returned.
    const QString preset = latest && choice.contains(latest->second) ? latest->second
                           : choice.contains(selected_name)          ? selected_name
                                                                     : choice.first();

    // picked records that the user changed the source by hand, which stops the automatic jump in
    // show_row. filling mutes show_row while the rows and files are being replaced and do not yet
    // match.
    struct State {
        QStringList files;
        bool picked = false;
        bool filling = false;
    };
    // The handlers run after this method has returned, so the state is shared with them rather
    // than kept as a local variable.
    auto state = std::make_shared<State>();
    auto *dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(
        QStringLiteral("Assign tree variant — page %1, frame %2").arg(frame.first).arg(frame.second));
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(QStringLiteral("Select any source DGR from the required tree:"), dialog));
    auto *sources = new QComboBox(dialog);
    sources->addItems(choice);
    sources->setMinimumContentsLength(64);
    layout->addWidget(sources);
    auto *rows = new QTreeWidget(dialog);
    rows->setHeaderLabels(
        {QStringLiteral("Variant"), QStringLiteral("Source DGR"), QStringLiteral("Current PDF frame")});
    rows->setColumnWidth(0, 65);
    rows->setColumnWidth(1, 240);
    rows->setColumnWidth(2, 145);
    rows->setRootIsDecorated(false);
    rows->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(rows);
    auto *preview = new QLabel(dialog);
    layout->addWidget(preview);
    auto *status = new QLabel(dialog);
    status->setWordWrap(true);
    status->setFixedWidth(520);
    layout->addWidget(status);
    auto *button = new QPushButton(QStringLiteral("Assign selected variant"), dialog);
    layout->addWidget(button);

    const auto fill = [this, state, rows, status, sources](bool initial_row) {
        state->filling = true;
        rows->clear();
        state->files.clear();
        try {
            const auto tree = source_tree(sources->currentText());
            if (!tree) throw core::ValueError(QStringLiteral("No tree holds %1").arg(sources->currentText()));
            problems::dgr::validate_sequence_sgf(tree->sgf(), tree->files);
            state->files = tree->files;
            new QTreeWidgetItem(rows, {QStringLiteral("0"), QStringLiteral("Initial position"), QString()});
            for (qsizetype k = 0; k < tree->files.size(); ++k) {
                const QString name = QFileInfo(tree->files[k]).fileName();
                const auto at = model_->entries.find(name);
                new QTreeWidgetItem(rows,
                                    {QString::number(k + 1), name,
                                     at == model_->entries.end()
                                         ? QStringLiteral("Unmapped")
                                         : QStringLiteral("%1 / %2").arg(at->second.first).arg(at->second.second)});
            }
        } catch (const std::exception &e) {
            // A failed tree leaves neither rows nor files. The empty file list is also what makes
            // the assign button do nothing.
            rows->clear();
            state->files.clear();
            status->setText(QString::fromUtf8(e.what()));
            state->filling = false;
            return;
        }
        // Lowered before the current row is set, because that selection is meant to reach show_row
        // and draw the first preview.
        state->filling = false;
        // Starts on the first source of the tree unless the initial position was asked for or is
        // the only row.
        const int row = initial_row || rows->topLevelItemCount() < 2 ? 0 : 1;
        rows->setCurrentItem(rows->topLevelItem(row));
    };
    const auto show_row = [this, state, rows, preview, status, sources, fill, frame] {
        if (state->filling || !rows->currentItem()) return;
        const int k = rows->indexOfTopLevelItem(rows->currentItem());
        // While the user has not picked a source, choosing row 0 means the next task's initial
        // position rather than that of the preselected tree. If the next task lies in another
        // tree, the source box switches to it.
        if (k == 0 && !state->picked) {
            const auto next = initial_source_for_slot(frame);
            QStringList shown;
            for (const QString &file : state->files) shown << QFileInfo(file).fileName();
            if (next && !shown.contains(*next) && sources->findText(*next) >= 0) {
                // Without the blocker the text change would count as the user's own pick and
                // refill the rows with row 1 selected. fill(true) does the refill instead and runs
                // show_row again through its selection, hence the return.
                const QSignalBlocker quiet(sources);
                sources->setCurrentText(*next);
                fill(true);
                return;
            }
        }
        try {
            // Row 0 draws the root of the whole tree, before any numbered move. A source row is
            // drawn from its own file alone, as a family of one.
            const QString sgf = k == 0 ? root_only_sgf(source_tree(sources->currentText())->sgf())
                                       : problems::dgr::dgr_family_to_sgf(
                                             problems::dgr::DgrFamily{state->files[k - 1], {state->files[k - 1]}, {}});
            preview->setPixmap(QPixmap::fromImage(shared::render_sgf_preview(sgf, 340)));
        } catch (const std::exception &e) {
            status->setText(QString::fromUtf8(e.what()));
            return;
        }
        status->setText(k == 0
                            ? QStringLiteral("Assign the initial position before all moves.")
                            : QStringLiteral("Assign Variant %1 to page %2, frame %3. Existing placement of this DGR "
                                             "will be moved here.")
                                  .arg(k)
                                  .arg(frame.first)
                                  .arg(frame.second));
    };
    connect(rows, &QTreeWidget::currentItemChanged, dialog, [show_row] { show_row(); });
    connect(sources, &QComboBox::currentTextChanged, dialog, [state, fill] {
        state->picked = true;
        fill(false);
    });
    connect(button, &QPushButton::clicked, dialog, [this, dialog, state, rows, status, sources, frame] {
        if (!rows->currentItem() || state->files.isEmpty()) return;
        const int k = rows->indexOfTopLevelItem(rows->currentItem());
        const QString source = k == 0 ? sources->currentText() : QFileInfo(state->files[k - 1]).fileName();
        // A base source can supply an initial position but takes no frame as a variant, so it is
        // turned away before the user is asked about replacing anything.
        if (k >= 1 && is_base(source)) {
            status->setText(
                QStringLiteral("This is a base-only DGR. Choose Variant 0 to assign the initial position."));
            return;
        }
        const Snapshot before = snapshot();
        // The occupants are removed and the new assignment tried on a copy. If the model refuses,
        // the real mapping still has its old occupants and needs no rollback.
        dgr::MappingState copy = *model_;
        QStringList occupants;
        // A source already on this frame is no occupant when it is itself being assigned as a
        // variant, so repeating an assignment asks nothing. For Variant 0 it does count, because
        // its ordinary entry has to leave the frame.
        for (const auto &[name, at] : copy.entries)
            if (at == frame && !(k >= 1 && name == source)) occupants << name;
        const bool has_initial = std::any_of(copy.initial_positions.begin(), copy.initial_positions.end(),
                                             [&](const dgr::InitialPosition &i) {
                                                 return Slot{i.page, i.position} == frame;
                                             });
        if ((!occupants.isEmpty() || has_initial) &&
            !toolkit::dialogs().ask_yes_no(dialog, QStringLiteral("Replace frame assignment?"),
                                           QStringLiteral("Page %1, frame %2 is already assigned. Replace it with "
                                                          "Variant %3?")
                                               .arg(frame.first)
                                               .arg(frame.second)
                                               .arg(k)))
            return;
        for (const QString &name : occupants) copy.entries.erase(name);
        // Any Variant 0 item on the frame is removed whichever row was chosen, so a frame does not
        // end up with both an initial position and a variant.
        std::erase_if(copy.initial_positions, [&](const dgr::InitialPosition &i) {
            return Slot{i.page, i.position} == frame;
        });
        try {
            if (k == 0) copy.assign_initial(source, frame);
            else copy.assign(source, frame);
        } catch (const core::ValueError &refusal) {
            status->setText(QString::fromUtf8(refusal.what()));
            return;
        }
        sequence_undo.push_back(before);
        *model_ = copy;
        // The suggestions are reset to the current placements. Earlier proposals for unplaced
        // sources are dropped, while an undo brings them back from the snapshot.
        suggestions.clear();
        for (const auto &[name, at] : model_->entries) suggestions.insert(name, at);
        dirty = true;
        clear_pdf_selection();
        refresh_lists();
        select_frame_assignment(frame);
        dialog->close();
    });
    {
        // Setting the preset must not look like a choice by the user, or picked would be true from
        // the start. The blocked signal also means the rows are not loaded, so fill is called by
        // hand below.
        const QSignalBlocker quiet(sources);
        sources->setCurrentText(preset);
    }
    fill(false);
    dialog->show();
}
// Lists the model's frames with their options, showing D3 and Dynamic where none are stored. Does
// nothing without a callback, since the callback is the one that receives the changes;
// frame_options is not written here.
void DgrMappingDialog::frame_options_dialog() {
    if (!on_frame_options) return;
    auto *dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Frame styles and import types"));
    dialog->resize(620, 500);
    auto *layout = new QVBoxLayout(dialog);
    auto *list = new QListWidget(dialog);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const Slot &slot : model_->frames()) {
        const QVariantMap options = frame_options.value(frame_row_id(slot));
        auto *item = new QListWidgetItem(
            QStringLiteral("p%1 / #%2 — %3 — %4")
                .arg(slot.first)
                .arg(slot.second)
                .arg(options.value(QStringLiteral("style"), QStringLiteral("D3")).toString(),
                     options.value(QStringLiteral("import_type"), QStringLiteral("Dynamic")).toString()),
            list);
        // A QPoint carries the frame through the item data, x as page and y as position. The
        // button handler reads it back in the same order.
        item->setData(Qt::UserRole, QVariant::fromValue(QPoint(slot.first, slot.second)));
        if (selected_slot_ == slot) {
            item->setSelected(true);
            list->scrollToItem(item);
        }
    }
    layout->addWidget(list, 1);
    auto *style = new QComboBox(dialog);
    style->addItems({QStringLiteral("Keep"), QStringLiteral("D0"), QStringLiteral("D1"), QStringLiteral("D2"),
                     QStringLiteral("D3")});
    auto *type = new QComboBox(dialog);
    type->addItems({QStringLiteral("Keep"), QStringLiteral("Dynamic"), QStringLiteral("Static")});
    auto *row = new QHBoxLayout;
    row->addWidget(style);
    row->addWidget(type);
    auto *apply = new QPushButton(QStringLiteral("Apply to selected frames"), dialog);
    row->addWidget(apply);
    layout->addLayout(row);
    connect(apply, &QPushButton::clicked, dialog, [this, dialog, list, style, type] {
        QList<Slot> chosen;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->isSelected()) {
                const QPoint at = list->item(i)->data(Qt::UserRole).toPoint();
                chosen << Slot{at.x(), at.y()};
            }
        if (chosen.isEmpty()) return;
        QVariantMap changes;
        // Keep leaves the key out of the changes, so the callback can tell an untouched option
        // from a chosen one. The manual mark goes with the style only; changing just the import
        // type does not add it.
        if (style->currentText() != QLatin1String("Keep")) {
            changes.insert(QStringLiteral("style"), style->currentText());
            changes.insert(QStringLiteral("style_source"), QStringLiteral("manual"));
        }
        if (type->currentText() != QLatin1String("Keep"))
            changes.insert(QStringLiteral("import_type"), type->currentText());
        on_frame_options(chosen, changes);
        refresh_lists();
        dialog->close();
    });
    dialog->show();
}
void DgrMappingDialog::show_ignored() {
    auto *window = new QDialog(this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Files outside template"));
    window->resize(620, 480);
    auto *layout = new QVBoxLayout(window);
    auto *text = new QLabel(QStringLiteral("These files are excluded from this profile. Importing them requires a "
                                           "matching filename template."),
                            window);
    text->setWordWrap(true);
    text->setMaximumWidth(590);
    layout->addWidget(text);
    auto *list = new QListWidget(window);
    list->addItems(ignored);
    layout->addWidget(list, 1);
    // The list window is passed as owner, so previews opened from it are its children and are
    // destroyed with it when it closes.
    connect(list, &QListWidget::itemDoubleClicked, window,
            [this, window](QListWidgetItem *item) { show_outside_file(window, item->text()); });
    window->show();
}

// Treats the file as a family of one, with no other files of a sequence. The picture is rendered
// before the window is created, so an unreadable file gives the error box and no empty preview.
void DgrMappingDialog::show_outside_file(QWidget *owner, const QString &name) {
    QImage picture;
    try {
        const QString path = dgr::child(folder, name);
        picture = shared::render_sgf_preview(
            problems::dgr::dgr_family_to_sgf(problems::dgr::DgrFamily{path, {path}, {}}), 500);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(owner, QStringLiteral("DGR"), QString::fromUtf8(e.what()));
        return;
    }
    auto *preview = new QDialog(owner);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setWindowTitle(QStringLiteral("%1 — outside template").arg(name));
    auto *layout = new QVBoxLayout(preview);
    auto *image = new QLabel(preview);
    image->setPixmap(QPixmap::fromImage(picture));
    layout->addWidget(image);
    preview->show();
}
void DgrMappingDialog::visual_match_batch() {
    auto *batch = new VisualBatchDialog(*this);
    batch->show_modal();
}

} // namespace eklo::book::editor
