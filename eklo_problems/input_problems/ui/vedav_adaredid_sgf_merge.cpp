// Tools ▸ "Merge SGF Files...": the choice dialog and its four flows over the window-free merge
// (sgf_merge.h). The chosen files are read by the problem reader alone, so the editor's tree,
// view, file tie and flags are never touched by a merge.
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_problems/input_problems/sgf_files.h"
#include "eklo_problems/input_problems/sgf_merge.h"
#include "eklo_problems/input_problems/tree_edits.h"
#include "eklo_problems/input_problems/ui/sgf_merge_dialog.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QDir>
#include <QFileInfo>

namespace eklo::problems::input {

namespace {

const QString TITLE = QStringLiteral("Merge SGF Files");

using core::error_text;

// Shared by the open and the save requests of the merge, so they offer the same filters.
toolkit::FileTypes sgf_types() {
    return {{QStringLiteral("SGF files"), QStringLiteral("*.sgf")},
            {QStringLiteral("All files"), QStringLiteral("*.*")}};
}

} // namespace

// The dialog answers with a word that selects one of the four flows; an answer outside these four,
// such as that of a dismissed dialog, does nothing.
void VedavAdaredidWindow::merge_sgf_files_dialog() {
    const QString current = editor_->last_sgf_path.isEmpty() ? QStringLiteral("current editor state")
                                                             : QFileInfo(editor_->last_sgf_path).fileName();
    auto *dialog = new MergeSgfDialog(this, current);
    dialog->center_on_owner();
    const QString choice = toolkit::ask_modal(dialog);
    // The modal dialog runs its own event loop, in which this window can be closed; after that
    // neither the editor nor a further dialog may be used.
    if (destroyed_) return;
    // "select" and "auto" merge into the tree in the editor, with files picked by hand or found in
    // its folder. "manual" and "base_folder" leave the editor's tree out and work from files
    // alone.
    if (choice == "select") _merge_current_sgf_with_selected_files();
    else if (choice == "auto") _merge_current_sgf_auto();
    else if (choice == "manual") _merge_sgf_files_manual();
    else if (choice == "base_folder") _merge_sgf_files_auto();
}

// The folder of the open SGF comes first, then the last SGF folder, then the folder of the last
// merge. With none of them known the result is empty and the request goes out without a starting
// folder.
QString VedavAdaredidWindow::_merge_sgf_initial_dir() const {
    if (!editor_->last_sgf_path.isEmpty()) return QFileInfo(editor_->last_sgf_path).absolutePath();
    for (const char *key : {"last_sgf_folder", "last_sgf_merge_folder"}) {
        const QString folder = editor_->settings.value(key).toString();
        if (!folder.isEmpty()) return folder;
    }
    return {};
}

// An empty optional means that the user has already seen the reason, an unreadable folder or no
// candidates, so callers simply stop. A returned list has at least one path.
std::optional<QStringList> VedavAdaredidWindow::_merge_sgf_candidates(const QString &base_path, const QString &folder) {
    SgfMergeCandidates candidates;
    try {
        candidates = sgf_merge_candidates(base_path, folder);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, TITLE, "Error reading folder: " + error_text(e));
        return std::nullopt;
    }
    if (candidates.paths.isEmpty()) {
        toolkit::dialogs().show_info(this, TITLE, no_sgf_merge_candidates_text(candidates));
        return std::nullopt;
    }
    return candidates.paths;
}

// One picked file is enough here, since the editor's own tree is the other side of the merge.
void VedavAdaredidWindow::_merge_current_sgf_with_selected_files() {
    toolkit::FileRequest request;
    request.title = QStringLiteral("Select SGF file(s) to merge with current");
    request.initial_dir = _merge_sgf_initial_dir();
    request.types = sgf_types();
    const QStringList paths = toolkit::dialogs().ask_open_files(this, request);
    if (paths.isEmpty()) return;
    _merge_sgf_files_with_current(paths, false);
}

// Needs a file path and not just a tree: the folder to search and the name the candidates are
// compared with both come from last_sgf_path.
void VedavAdaredidWindow::_merge_current_sgf_auto() {
    const QString base = editor_->last_sgf_path;
    if (base.isEmpty()) {
        toolkit::dialogs().show_info(
            this, TITLE, QStringLiteral("Open or save an SGF first, so the folder and file number are known."));
        return;
    }
    const QString folder = QFileInfo(base).absolutePath();
    // The folder can have gone since the file was opened, for instance with a removed drive, and
    // that gets a message of its own.
    if (!QDir(folder).exists()) {
        toolkit::dialogs().show_info(this, TITLE, QStringLiteral("Current SGF folder is not available."));
        return;
    }
    const std::optional<QStringList> candidates = _merge_sgf_candidates(base, folder);
    if (candidates) _merge_sgf_files_with_current(*candidates, true);
}

void VedavAdaredidWindow::_merge_sgf_files_manual() {
    toolkit::FileRequest request;
    request.title = QStringLiteral("Select SGF files to merge");
    request.initial_dir = _merge_sgf_initial_dir();
    request.types = sgf_types();
    const QStringList paths = toolkit::dialogs().ask_open_files(this, request);
    if (paths.isEmpty()) return;
    // Without the editor's tree a single file has nothing to be merged with.
    if (paths.size() < 2) {
        toolkit::dialogs().show_info(this, TITLE, QStringLiteral("Select at least two SGF files."));
        return;
    }
    _merge_sgf_files(paths, false);
}

// Asks for the position file first and then for the folder, which starts at the position file's
// own; cancelling either question ends the flow.
void VedavAdaredidWindow::_merge_sgf_files_auto() {
    toolkit::FileRequest request;
    request.title = QStringLiteral("Select position SGF");
    request.initial_dir = _merge_sgf_initial_dir();
    request.types = sgf_types();
    const QString base = toolkit::dialogs().ask_open_file(this, request);
    if (base.isEmpty()) return;
    const QString folder = toolkit::dialogs().ask_directory(
        this, QStringLiteral("Select folder with candidate SGF files"), QFileInfo(base).absolutePath());
    if (folder.isEmpty()) return;
    const std::optional<QStringList> candidates = _merge_sgf_candidates(base, folder);
    // The position file has to come first in the list, because automatic matching takes item 0 as
    // the base.
    if (candidates) _merge_sgf_files(QStringList{base} + *candidates, true);
}

// Makes a merge item of the editor's state as if it had been read from a file. The root is
// dereferenced without a test, so the caller must have checked that there is one.
SgfMergeItem VedavAdaredidWindow::_merge_current_sgf_item() {
    ProblemEditor &e = *editor_;
    // Runs before the clone, so whatever it brings up to date in the tree is part of the copy.
    e.sync_current_node_state();
    SgfMergeItem item;
    item.path = e.last_sgf_path.isEmpty() ? QStringLiteral("current_editor.sgf") : e.last_sgf_path;
    item.display_name = e.last_sgf_path.isEmpty() ? QStringLiteral("current editor state")
                                                  : QFileInfo(e.last_sgf_path).fileName();
    // The merge gets a tree of its own and shares no nodes with the editor.
    item.root = clone_tree(*e.root_node);
    item.size_x = e.board_width() > 0 ? e.board_width() : 19;
    item.size_y = e.board_height() > 0 ? e.board_height() : 19;
    bool ok = false;
    // Read as text and then as a number: "37" gives 37, "0" and "-5" are raised to 1, and an empty
    // or non-numeric value falls back to 1.
    const int start = e.settings.value("move_sequence_start_number").toString().toInt(&ok);
    item.move_start = ok ? std::max(1, start) : 1;
    return item;
}

// Puts the editor's state at index 0 and names that index as the base, so the files are compared
// with the editor's position and the user is not asked for a base.
void VedavAdaredidWindow::_merge_sgf_files_with_current(const QStringList &paths, bool auto_match) {
    if (!editor_->root_node) {
        toolkit::dialogs().show_info(this, TITLE, QStringLiteral("No SGF is currently open in the editor."));
        return;
    }
    std::vector<SgfMergeItem> items;
    items.push_back(_merge_current_sgf_item());
    // Each path yields one item, which may carry an error in place of a tree; sorting those out is
    // left to _merge_sgf_items.
    for (const QString &path : paths) items.push_back(parse_sgf_file_for_merge(path));
    _merge_sgf_items(items, 0, auto_match);
}

// No base is named here: _merge_sgf_items takes the first item when matching is automatic and
// otherwise has one chosen from the items.
void VedavAdaredidWindow::_merge_sgf_files(const QStringList &paths, bool auto_match) {
    std::vector<SgfMergeItem> items;
    for (const QString &path : paths) items.push_back(parse_sgf_file_for_merge(path));
    _merge_sgf_items(items, std::nullopt, auto_match);
}

QString VedavAdaredidWindow::_ask_merged_sgf_output_path(const QString &base_path) {
    const QFileInfo base(base_path);
    toolkit::FileRequest request;
    request.title = QStringLiteral("Save Merged SGF");
    request.default_extension = QStringLiteral(".sgf");
    request.types = sgf_types();
    // An editor state without a file travels under the bare name "current_editor.sgf", which has
    // no folder, so the usual starting folder is used for it.
    request.initial_dir = base_path.contains('/') ? base.absolutePath() : _merge_sgf_initial_dir();
    // Only the last extension is dropped: "a.b.sgf" proposes "a.b_merged.sgf".
    request.initial_file = base.completeBaseName() + QStringLiteral("_merged.sgf");
    return toolkit::dialogs().ask_save_file(this, request);
}

// The common end of all four flows: settle the base, keep the items that share its position, merge
// them, write the result and offer to open it. Each return before the write leaves the disk as it
// was.
void VedavAdaredidWindow::_merge_sgf_items(std::vector<SgfMergeItem> &items, std::optional<size_t> base,
                                           bool auto_match) {
    if (items.empty()) {
        toolkit::dialogs().show_info(this, TITLE, QStringLiteral("No SGF files were read."));
        return;
    }
    const bool any_readable = std::any_of(items.begin(), items.end(),
                                          [](const SgfMergeItem &i) { return i.root && !i.error; });
    if (!any_readable) {
        toolkit::dialogs().show_error(this, TITLE, QStringLiteral("None of the selected SGF files could be read."));
        return;
    }
    // A base given by the caller stands. The choice is made only after the check above, so there
    // is at least one readable item to choose.
    if (!base) base = auto_match ? std::optional<size_t>(0) : choose_manual_merge_base(items);
    SgfMergeItem &base_item = items[*base];
    // Other items may be readable, but without the base's tree there is no position to compare
    // them with.
    if (base_item.error || !base_item.root) {
        toolkit::dialogs().show_error(this, TITLE,
                                      "Could not read base SGF:\n" + sgf_merge_display_name(base_item) + "\n\n" +
                                          base_item.error.value_or(QString()));
        return;
    }
    const SgfMergeMatch match = match_sgf_merge_items(items, *base);
    // The base is among its own matches, so a count of one means that no other file fits. The
    // manual flow also lists why files were skipped, since the user picked them one by one.
    if (match.matching.size() == 1) {
        if (auto_match) {
            toolkit::dialogs().show_info(this, TITLE,
                                         QStringLiteral("No matching SGF files found for the current position."));
        } else {
            QString text = QStringLiteral("Selected SGF files do not share the same static position.");
            const QString detail = format_sgf_merge_skip_summary(base_item, match.skipped, match.errors);
            if (!detail.isEmpty()) text += "\n\n" + detail;
            toolkit::dialogs().show_info(this, TITLE, text);
        }
        return;
    }
    const MergedTree merged = build_merged_sgf_root(match.matching);
    const QString output = _ask_merged_sgf_output_path(base_item.path);
    // Cancelling the file dialog drops the merged tree; nothing has been written yet.
    if (output.isEmpty()) return;
    try {
        write_sgf_file_text(output, merged_sgf_text(merged, base_item, editor_->settings));
        // Remembered only once the file is written; _merge_sgf_initial_dir falls back on it later.
        editor_->settings["last_sgf_merge_folder"] = QFileInfo(output).absolutePath();
        save_settings_to_file();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, TITLE, "Error writing merged SGF: " + error_text(e));
        return;
    }
    // Declining leaves the merged file on disk and the editor as it is.
    if (!toolkit::dialogs().ask_yes_no(this, TITLE, sgf_merge_summary_text(match, output, merged.dropped_off_board)))
        return;
    // Opening the result replaces the editor's content, so unsaved work is asked about here and
    // not before the merge, which does not endanger it.
    if (!editor_->confirm_save_before_file_change()) return;
    try {
        editor_->load_sgf_file(output, TITLE);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, TITLE, "Error opening merged SGF: " + error_text(e));
    }
    update_status_widgets();
}

} // namespace eklo::problems::input
