// SGF in and out of the problem editor: the import into the tree, SGF generation, the unsaved
// changes guard, open, the folder's previous and next file, save, save as and export.
#include "eklo_core/error_text.h"
#include "eklo_problems/input_problems/problem_editor.h"

#include "eklo_core/errors.h"
#include "eklo_problems/domain/problem_sgf.h"
#include "eklo_problems/input_problems/node_properties.h"
#include "eklo_problems/input_problems/problem_sgf_import.h"
#include "eklo_problems/input_problems/sgf_files.h"
#include "eklo_problems/input_problems/tree_edits.h"

#include <QFileInfo>

namespace eklo::problems::input {

namespace {

using core::error_text;

QString file_name_of(const QString &path) { return QFileInfo(path).fileName(); }

} // namespace

// Takes ownership of the new tree and makes its root the current node. Assigning root_node
// destroys the previous tree, so the raw node pointers are nulled first; one left set would point
// at a freed node. The board object is replaced only when the size differs.
void ProblemEditor::install_tree(std::unique_ptr<ProblemNode> root, int width, int height) {
    if (width != go_board.num_x || height != go_board.num_y) go_board = shared::GoBoard(width, height);
    pending_variant_parent = requested_tenuki_node = last_tenuki_prompt_node = nullptr;
    current_node = nullptr;
    root_node = std::move(root);
    current_node = root_node.get();
    // The cached numbering holds pointers to nodes of the tree just destroyed, so it must go
    // together with that tree.
    numbering_.reset();
    active_variation_number = 0;
}

// Order matters here: parse, take over the start number and board settings, install the tree, then
// show the root. Callers that load from a file set the path and the clean snapshot afterwards,
// since this method drops the snapshot and marks the content as not coming from a file.
void ProblemEditor::import_sgf_full(const QString &text) {
    // The text is read before anything of the window changes: a text without a game tree leaves
    // the editor as it was.
    ImportedProblem imported = import_problem_sgf(text, [this](const QString &l) { log(l); });
    status_file_source = false;
    last_clean_sgf_snapshot.reset();
    log(QStringLiteral("[IMPORT_SGF] text: %1").arg(text));
    const int start = imported.start_number;
    // The start number lives in three places: the settings, the document's own value and the
    // renderer's map. All three are written together so that numbering and drawing agree.
    settings["move_sequence_start_number"] = start;
    document_move_sequence_start_number = start;
    (*render_settings)["move_sequence_start_number"] = start;
    log(QStringLiteral("[IMPORT_SGF] Loaded %1")
            .arg(imported.explicit_start ? QStringLiteral("MN[%1]").arg(start)
                                         : QStringLiteral("import/default MN[%1]").arg(start)));
    // With full_board_forced set, the board type is left as it is in both maps; otherwise an
    // import switches back to the full board.
    if (!full_board_forced) {
        settings["board_type"] = shared::FULL_BOARD;
        (*render_settings)["board_type"] = shared::FULL_BOARD;
    }
    (*render_settings)["board_size"] = QVariantList{imported.width, imported.height};
    install_tree(std::move(imported.root), imported.width, imported.height);
    host_->content_imported();
    // The baseline is copied from the root before build_tree and load_node work on the new tree.
    initial_root_state = root_node->board_state;
    build_tree();
    load_node(root_node.get());
    set_mode("view");
    activate_diagram_tool();
    if (setting_bool(settings, "auto_label_reset_on_new", true)) root_label_counter = var_label_counter = 0;
    host_->redraw_board();
    // Cleared last, so that nothing done while building and showing the tree leaves a freshly
    // imported document marked as changed.
    diagram_modified = structure_modified = false;
    texts_modified.clear();
}

// Empty text is logged and ignored, whereas import_sgf_full throws on text without a tree. A
// symmetry of 0 passes the text through untouched; another value rewrites the SGF text before it
// is parsed, so the tree is built already transformed.
void ProblemEditor::import_sgf_content(const QString &text, int symmetry) {
    if (text.isEmpty()) {
        log(QStringLiteral("[IMPORT_SGF_CONTENT] Empty SGF content"));
        return;
    }
    const QString transformed = symmetry != 0
                                    ? apply_symmetry_to_sgf(text, symmetry, [this](const QString &l) { log(l); })
                                    : text;
    import_sgf_full(transformed);
    // The flag is up only while update_board runs, so that the imported board size survives the
    // board_size setting. The modified flags are cleared again afterwards because the board update
    // follows the import's own clearing.
    preserve_document_board_size = true;
    update_board();
    preserve_document_board_size = false;
    diagram_modified = structure_modified = false;
    texts_modified.clear();
}

// Not a pure read: empty nodes of the live tree are turned into tenuki moves first, and the
// numbering is taken after that. Callers that need clean modified flags clear them after this
// call.
QString ProblemEditor::generate_sgf(std::optional<int> symmetry_value, const QString &language,
                                    std::optional<std::pair<int, int>> size) {
    replace_empty_tree_nodes_with_tenuki();
    ProblemSgfOptions options;
    options.settings = settings;
    options.symmetry_value = symmetry_value;
    options.language = language.toLower();
    // The root's board: the board shown is the current tree's, which in a collection can be another.
    const int shown_w = root_node ? root_node->board_state.width() : go_board.num_x;
    const int shown_h = root_node ? root_node->board_state.height() : go_board.num_y;
    // Width and height are chosen separately: the given size first, then the root's board, then
    // 19. For example, a 13x13 root without a size argument is written as 13x13, and a root
    // reporting 0 as 19x19.
    const int w = size ? size->first : shown_w > 0 ? shown_w : 19;
    const int h = size ? size->second : shown_h > 0 ? shown_h : 19;
    const VariationNumbering &n = numbering();
    if (!n.framed) return generate_problem_sgf(root_node.get(), w, h, options);
    // A framed tree needs its variation numbers written into the SGF. They go into a clone, so the
    // live tree gains no properties; the map leads from each original node to its copy, because
    // the numbering's endpoints point into the original tree.
    std::unordered_map<const ProblemNode *, ProblemNode *> map;
    auto copy = clone_tree(*root_node, &map);
    for (const auto &[number, endpoint] : n.endpoints) {
        ProblemNode *target = map.at(endpoint);
        // An endpoint that already carries an EKFR number keeps it; the others get their variation
        // number.
        if (!node_property_int(*target, "EKFR")) set_node_property(*target, "EKFR", {QString::number(number)});
    }
    return generate_problem_sgf(copy.get(), w, h, options);
}

QString ProblemEditor::normalized(const QString &text) const { return normalized_sgf_snapshot(text); }

// The flags are asked first since they cost nothing. The snapshot comparison then catches
// differences that no flag recorded, but it generates the whole SGF. Without a snapshot the flags
// alone decide, and a failed generation is logged and counts as no change.
bool ProblemEditor::has_unsaved_file_changes() {
    if (diagram_modified || structure_modified) return true;
    for (auto it = texts_modified.begin(); it != texts_modified.end(); ++it) {
        // An entry may be present with the value false, so the values are checked and not just
        // whether the map is empty.
        if (it.value()) return true;
    }
    if (last_clean_sgf_snapshot) {
        try {
            return normalized(generate_sgf()) != *last_clean_sgf_snapshot;
        } catch (const std::exception &) {
            log(QStringLiteral("[INPUT] Could not compare current SGF to clean snapshot"));
        }
    }
    return false;
}

// True means the caller may replace the document: nothing was changed, the user declined to save,
// or the save succeeded. Cancelling the question, or a save that fails or is cancelled, gives
// false.
bool ProblemEditor::confirm_save_before_file_change() {
    if (!has_unsaved_file_changes()) return true;
    const auto answer = host_->ask_yes_no_cancel(QStringLiteral("Unsaved changes"),
                                                 QStringLiteral("Diagram has been modified. Save changes?"));
    if (!answer) return false;
    // Auto-open is turned off for this save, because the caller is about to load a file of its own
    // choice.
    if (*answer) return save_sgf(false, false);
    return true;
}

// A missing setting counts as on, so the question is asked unless it was switched off explicitly.
bool ProblemEditor::confirm_game_save(const QString &destination) {
    if (!setting_bool(settings, "confirm_game_save", true)) return true;
    return host_->ask_yes_no(QStringLiteral("Подтверждение записи"),
                             QStringLiteral("Записать партию в ") + destination + QStringLiteral("?"));
}

// Exceptions pass through to the caller. The path and folder are recorded only after a successful
// import, so a failed load leaves last_sgf_path on the earlier file.
void ProblemEditor::load_sgf_file(const QString &path, const QString &title, bool notify) {
    import_sgf_full(read_sgf_file_text(path));
    finish_sgf_file_load(path, title, notify);
}

void ProblemEditor::finish_sgf_file_load(const QString &path, const QString &title, bool notify) {
    // Set here because import_sgf_full has just reset it to false.
    status_file_source = true;
    last_sgf_path = path;
    settings["last_sgf_path"] = path;
    settings["last_sgf_folder"] = QFileInfo(path).absolutePath();
    const int start = coerce_start_number(settings.value("move_sequence_start_number"), 1);
    if (setting_bool(settings, "auto_label_reset_on_new", true)) root_label_counter = var_label_counter = 0;
    diagram_modified = structure_modified = false;
    texts_modified.clear();
    try {
        // The snapshot is made from the regenerated SGF, not from the file's text, so later
        // comparisons set generator output against generator output and differences in the file's
        // formatting don't count as edits.
        last_clean_sgf_snapshot = normalized(generate_sgf());
    } catch (const std::exception &) {
        last_clean_sgf_snapshot.reset();
    }
    // Cleared a second time because generate_sgf can edit the tree while the snapshot is made.
    diagram_modified = structure_modified = false;
    update_status();
    if (notify) {
        // A start number of 5 gives "loaded from move 5."; a start of 1 gives the plain text.
        host_->notice(title, start > 1 ? QStringLiteral("%1 loaded from move %2.").arg(file_name_of(path)).arg(start)
                                       : QStringLiteral("%1 loaded.").arg(file_name_of(path)));
    }
}

void ProblemEditor::open_sgf() {
    if (!confirm_save_before_file_change()) return;
    // The folder of the current file wins; the remembered folder from the settings is used only
    // while no file path is held.
    const QString folder = !last_sgf_path.isEmpty() ? QFileInfo(last_sgf_path).absolutePath()
                                                    : settings.value("last_sgf_folder").toString();
    const QString path = host_->ask_open_sgf_path(QStringLiteral("Open SGF"), folder);
    if (path.isEmpty()) return;
    try {
        load_sgf_file(path, QStringLiteral("Open SGF"));
    } catch (const std::exception &e) {
        host_->error(QStringLiteral("Open SGF"), QStringLiteral("Error: ") + error_text(e));
    }
}

void ProblemEditor::open_previous_sgf() { open_adjacent_sgf(-1); }
void ProblemEditor::open_next_sgf() { open_adjacent_sgf(+1); }

// The current path comes from the editor, else from the settings. All checks that end in a notice
// run before the question about unsaved changes, so the user isn't asked to save when there is no
// file to go to.
void ProblemEditor::open_adjacent_sgf(int direction) {
    const QString title = direction < 0 ? QStringLiteral("Open Previous SGF") : QStringLiteral("Open Next SGF");
    const QString current = !last_sgf_path.isEmpty() ? last_sgf_path : settings.value("last_sgf_path").toString();
    if (current.isEmpty()) {
        host_->notice(title, QStringLiteral("Open an SGF first."));
        return;
    }
    const QString folder = QFileInfo(current).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        host_->notice(title, QStringLiteral("Current SGF folder is not available."));
        return;
    }
    const QStringList files = sgf_files_in_folder(folder, true);
    if (files.isEmpty()) {
        host_->notice(title, QStringLiteral("No SGF files in folder."));
        return;
    }
    const qsizetype at = files.indexOf(QFileInfo(current).absoluteFilePath());
    // With three files and the current one at index 1, next gives 2 and previous gives 0. A
    // current file that isn't in the list has index -1, so next leads to the first file and
    // previous to the "No previous" notice.
    const qsizetype target = at + direction;
    if (target >= files.size()) {
        host_->notice(title, QStringLiteral("No next SGF in this folder."));
        return;
    }
    if (target < 0) {
        host_->notice(title, QStringLiteral("No previous SGF in this folder."));
        return;
    }
    if (!confirm_save_before_file_change()) return;
    try {
        // The load's own notice is turned off, since the one below also tells the position in the
        // folder.
        load_sgf_file(files[target], title, false);
        host_->notice(title,
                      QStringLiteral("%1/%2: %3").arg(target + 1).arg(files.size()).arg(file_name_of(files[target])));
    } catch (const std::exception &e) {
        host_->error(title, QStringLiteral("Error: ") + error_text(e));
    }
}

// The clean state is updated only after the write succeeded; on failure the error is shown and the
// document stays marked as changed.
bool ProblemEditor::write_sgf_file(const QString &path, const QString &text, const QString &error_title) {
    try {
        write_sgf_file_text(path, text);
    } catch (const std::exception &e) {
        host_->error(error_title, QStringLiteral("Error: ") + error_text(e));
        return false;
    }
    last_clean_sgf_snapshot = normalized(text);
    diagram_modified = structure_modified = false;
    texts_modified.clear();
    update_status(QStringLiteral("File saved: ") + file_name_of(path));
    return true;
}

// Without a current path this becomes an export with its file dialog, even when silent is set.
// Silent skips the confirmation and the log of the text, while errors are still shown.
bool ProblemEditor::save_sgf(bool silent, bool allow_auto_open_next) {
    if (last_sgf_path.isEmpty()) return export_sgf();
    if (!silent && !confirm_game_save(last_sgf_path)) return false;
    QString text;
    try {
        text = generate_sgf();
    } catch (const std::exception &e) {
        host_->error(QStringLiteral("Save SGF"), QStringLiteral("Error: ") + error_text(e));
        return false;
    }
    if (!silent) log(QStringLiteral("[FILE_SAVE] %1").arg(text));
    if (!write_sgf_file(last_sgf_path, text, QStringLiteral("Save SGF"))) return false;
    // Runs only after a successful write. What happens while opening the next file doesn't alter
    // the result: the save still returns true.
    if (allow_auto_open_next && setting_bool(settings, "auto_open_next_after_save", false))
        open_next_sgf_in_directory();
    return true;
}

// Nothing is generated until a path is chosen and confirmed. The chosen file becomes the current
// one only once it is written, and the status line is then refreshed with the new path in place.
bool ProblemEditor::export_sgf(const QString &title, const QString &error_title) {
    const QString path = host_->ask_save_sgf_path(title);
    if (path.isEmpty() || !confirm_game_save(path)) return false;
    QString text;
    try {
        text = generate_sgf();
    } catch (const std::exception &e) {
        host_->error(error_title, QStringLiteral("Error: ") + error_text(e));
        return false;
    }
    log(QStringLiteral("[EXPORT_SGF] Generated SGF for export:\n") + text);
    if (!write_sgf_file(path, text, error_title)) return false;
    last_sgf_path = path;
    update_status();
    return true;
}

// Asks nothing about unsaved changes: save_sgf calls it right after a write that cleared them.
void ProblemEditor::open_next_sgf_in_directory() {
    const QString title = QStringLiteral("Auto Open");
    if (last_sgf_path.isEmpty()) {
        host_->notice(title, QStringLiteral("No current file to find next from"));
        return;
    }
    const QStringList files = sgf_files_in_folder(QFileInfo(last_sgf_path).absolutePath(), false);
    const qsizetype at = files.indexOf(QFileInfo(last_sgf_path).absoluteFilePath());
    if (files.isEmpty()) {
        host_->notice(title, QStringLiteral("No SGF files in directory"));
        return;
    }
    if (at < 0) {
        host_->notice(title, QStringLiteral("Current file not found in list"));
        return;
    }
    if (at + 1 >= files.size()) {
        host_->notice(title, QStringLiteral("This is the last file in directory"));
        return;
    }
    try {
        import_sgf_full(read_sgf_file_text(files[at + 1]));
        last_sgf_path = files[at + 1];
        if (setting_bool(settings, "auto_label_reset_on_new", true)) root_label_counter = var_label_counter = 0;
        diagram_modified = structure_modified = false;
        texts_modified.clear();
        update_status();
        // The position shown counts from 1: with the saved file at index 0 of 5, index 1 is opened
        // and shown as "2/5".
        host_->notice(title,
                      QStringLiteral("%1/%2: %3").arg(at + 2).arg(files.size()).arg(file_name_of(files[at + 1])));
    } catch (const std::exception &e) {
        log(QStringLiteral("[AUTO_OPEN] %1").arg(error_text(e)));
        host_->error(title, QStringLiteral("Error: ") + error_text(e));
    }
}

// Asks for a path each time, even when a current file is known; save_sgf is the one that writes
// back to it.
void ProblemEditor::smart_save() { export_sgf(); }

void ProblemEditor::import_simple_sgf(const QString &text) {
    try {
        import_sgf_full(text);
        // The import has just stored the document's own start number, so 1 is written over it in
        // the same three places, and the move sequence is rebuilt to match.
        settings["move_sequence_start_number"] = 1;
        document_move_sequence_start_number = 1;
        (*render_settings)["move_sequence_start_number"] = 1;
        rebuild_move_sequence();
    } catch (const std::exception &e) {
        log(QStringLiteral("[EDIT_IMPORT] Error: ") + error_text(e));
        // Logged here and passed on, so the caller still has to handle the failure.
        throw;
    }
}

bool ProblemEditor::save_sgf_as() { return export_sgf(QStringLiteral("Save SGF As"), QStringLiteral("Save SGF As")); }

} // namespace eklo::problems::input
