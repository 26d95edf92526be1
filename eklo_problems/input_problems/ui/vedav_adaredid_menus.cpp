// The problem editor's menu bar: File, Edit, Settings, Tools and Navigation, rebuilt when the book
// or outside-problem context changes; the three book entries are enabled only in a book context.
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/host_hooks.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_problems/input_problems/ui/problems_db_browser.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <map>

namespace eklo::problems::input {

namespace {

// The menu bar is built in one pass into a fresh QMenuBar, which replaces the old one only when it
// is complete; the positions of the three book entries are noted on the way.
// refresh_book_menu_items then enables or disables those entries by position. A context change
// clears _menu_built and builds again, because some File entries are chosen from the editor's
// settings at build time. The submenu for the current variant is refilled whenever it is about to
// open.
const core::Logger &logger() {
    static const core::Logger l = core::get_logger("eklo.problems.input");
    return l;
}

// Accelerators are shown as text only: the window's own key handling binds the keys.
QAction *entry(QMenu *menu, const QString &label, std::function<void()> fn, const QString &accelerator = {}) {
    // Qt shows what follows the tab in the shortcut column, and menu_entry_label cuts it off again
    // to get the plain label.
    QAction *a = menu->addAction(accelerator.isEmpty() ? label : label + u'\t' + accelerator);
    // The menu is the connection's context, so the handler goes away with the menu when the bar is
    // replaced.
    QObject::connect(a, &QAction::triggered, menu, [fn = std::move(fn)] { fn(); });
    return a;
}

// The transform kind of a Rotate / Mirror entry.
QString transform_kind_of(const QString &label) {
    // Two spellings lead to each of most kinds, the words of the Tools menu and the arrows of the
    // Navigation menu: "Rotate Left" and "Rotate ↺" both give rot_ccw. A label changed in a menu
    // must be changed here too, or the lookup yields an empty kind.
    static const std::map<QString, QString> kinds{{"Rotate Left", "rot_ccw"}, {"Rotate ↺", "rot_ccw"},
                                                  {"Rotate Right", "rot_cw"}, {"Rotate ↻", "rot_cw"},
                                                  {"Rotate 180", "rot_180"},  {"Mirror Left/Right", "flip_h"},
                                                  {"Flip ↔", "flip_h"},       {"Mirror Top/Bottom", "flip_v"},
                                                  {"Flip ↕", "flip_v"},       {"Mirror Main Diagonal", "diag_main"},
                                                  {"Diag ╲", "diag_main"},    {"Mirror Anti Diagonal", "diag_anti"},
                                                  {"Diag ╱", "diag_anti"}};
    const auto it = kinds.find(label);
    return it == kinds.end() ? QString() : it->second;
}

} // namespace

// Gives the label without its accelerator: "Save to Book DB\tF10" becomes "Save to Book DB".
QString VedavAdaredidWindow::menu_entry_label(const QAction *action) { return action->text().section(u'\t', 0, 0); }

void VedavAdaredidWindow::_build_menu() {
    // An existing menu is kept unless the caller has cleared _menu_built first, as
    // ensure_book_file_menu and clear_external_problem_context do.
    if (_menu_built && !_menu_recovering) return;
    _menu_recovering = true;
    try {
        auto *bar = new QMenuBar;
        // Many entries capture this reference and not the editor_ pointer, so editor_ must go on
        // holding the same object for as long as the bar exists.
        ProblemEditor &e = *editor_;

        QMenu *file = bar->addMenu(QStringLiteral("File"));
        entry(file, "New", [this] { new_problem(); });
        entry(file, "Open SGF…", [&e] { e.open_sgf(); });
        // The size before an entry is added is the index that entry will get; New and Open SGF
        // come first, so this is 2. Separators count as actions too. Insert entries freely above,
        // but keep this line directly before its entry.
        const int open_book = static_cast<int>(file->actions().size());
        entry(file, "Open SGF from DB...", [this] { open_sgf_from_book_db(); });
        toolkit::mark_host_hook(entry(file, "Open from Problems DB...", [this] { open_from_problems_db(); }),
                                QStringLiteral("Open from Problems DB..."), [] {
                                    // The condition holds only when the browser service supplies
                                    // all three of its functions.
                                    const ProblemsBrowserService &browser = problems_browser_service();
                                    return browser.open && browser.is_browser && browser.take_request;
                                });
        entry(
            file, "Open Previous SGF", [&e] { e.open_previous_sgf(); }, "F6");
        entry(
            file, "Open Next SGF", [&e] { e.open_next_sgf(); }, "F7");
        entry(file, "Open DGR…", [this] { open_dgr(); });
        entry(file, "Open DGR (dynamic)…", [this] { open_dgr_dynamic(); });
        entry(file, "Open DGR tree…", [this] { open_dgr_tree(); });
        file->addSeparator();
        entry(file, "Save SGF", [&e] { e.save_sgf(); });
        entry(file, "Save SGF As…", [&e] { e.save_sgf_as(); });
        entry(file, "Export SGF…", [&e] { e.export_sgf(); });
        entry(file, "Export SGF by Language…", [this] { export_sgf_by_language(); });
        entry(file, "Save to Problem DB…", [this] { save_db(); });
        file->addSeparator();
        // F10 triggers whatever action stands at this index, so it must be taken directly before
        // the Save to Book DB entry. With the entries above it is 16, and the next one is 17.
        const int save_book = static_cast<int>(file->actions().size());
        entry(
            file, "Save to Book DB", [this] { save_to_book_db(); }, "F10");
        const int save_multiple = static_cast<int>(file->actions().size());
        entry(file, "Save multiple variations…", [this] { save_to_book_db_multiple(); });
        // This entry and the next two depend on the state at build time, so a change shows only
        // after a rebuild. They stand below the book entries and therefore do not shift the
        // recorded positions. Ctrl+S tests the same weiqi101_problem_id key.
        if (e.settings.contains("weiqi101_problem_id"))
            entry(file, "Save to 101weiqi DB", [this] { _save_to_weiqi101(); });
        if (e.settings.contains("goproblems_source_id"))
            entry(file, "Save to goproblems DB", [this] { _save_to_goproblems(); });
        if (_problem_db_save_callback) {
            entry(
                file, "Save to Unified Problem DB", [this] { save_to_unified_problem_db(); }, "Ctrl+Shift+S");
        }
        file->addSeparator();
        entry(file, "Close", [this] { _on_close(); });

        QMenu *edit = bar->addMenu(QStringLiteral("Edit"));
        entry(
            edit, "Undo", [&e] { e.undo_action(); }, "Ctrl+Z");
        entry(
            edit, "Redo", [&e] { e.redo_action(); }, "Ctrl+Y");
        edit->addSeparator();
        entry(edit, "Clear All", [&e] { e.clear_all(); });
        entry(edit, "Clear Marks", [&e] { e.clear_marks(); });
        entry(edit, "Normalize corner", [&e] { e.normalize_corner_position(); });
        entry(edit, "Check duplicates", [this] { auto_check_duplicates(); });

        QMenu *settings = bar->addMenu(QStringLiteral("Settings"));
        entry(settings, "Board settings…", [this] { open_settings(); });
        entry(settings, "Engine settings…", [this] { _menu_engine_settings(); });
        entry(settings, "Tools settings…", [this] { _menu_tools_settings(); });
        entry(settings, "Save/export settings…", [this] { _menu_save_export_settings(); });
        settings->addSeparator();
        _auto_close_after_book_save_var = settings->addAction(
            QStringLiteral("Automatically close editor after saving"));
        _auto_close_after_book_save_var->setCheckable(true);
        // Checked before toggled is connected, so showing the stored value does not write the
        // settings again. The tenuki entry below keeps the same order.
        _auto_close_after_book_save_var->setChecked(_auto_close_after_book_save_enabled());
        connect(_auto_close_after_book_save_var, &QAction::toggled, this,
                [this](bool on) { _toggle_auto_close_after_book_save(on); });
        _ask_tenuki_move_var = settings->addAction(QStringLiteral("При тэнуки запрашивать ход"));
        _ask_tenuki_move_var->setCheckable(true);
        _ask_tenuki_move_var->setChecked(setting_bool(e.settings, "ask_tenuki_move", false));
        connect(_ask_tenuki_move_var, &QAction::toggled, this, [this](bool on) {
            editor_->toggle_ask_tenuki_move(on);
            _persist_input_settings();
        });
        settings->addSeparator();
        entry(
            settings, "Cycle Language", [this] { _cycle_language(); }, "Ctrl+L");
        entry(settings, "Language settings…", [this] { open_language_settings(); });
        entry(settings, "Lizzie integration…", [this] { open_lizzie_integration_settings(); });

        QMenu *tools = bar->addMenu(QStringLiteral("Tools"));
        // The inner handler copies name, since it runs long after this helper and its arguments
        // are gone. Label and tool name may differ, as in the B/W entry; the loops use one string
        // for both.
        const auto tool = [&](const QString &label, const QString &name) {
            entry(tools, label, [this, name] { editor_->set_tool(name); });
        };
        tool("Black & White (B/W)", "B/W");
        for (const char *name : {"Black Stone", "White Stone", "Remove Stone"}) tool(name, name);
        tools->addSeparator();
        for (const char *name : {"Triangle", "Square", "Circle", "Cross"}) tool(name, name);
        tools->addSeparator();
        for (const char *name : {"Label", "Auto Label"}) tool(name, name);
        tools->addSeparator();
        for (const char *name : {"Move", "Insert Move"}) tool(name, name);
        entry(tools, "Tenuki / Pass", [&e] { e.play_tenuki_move(); });
        entry(tools, "Вставить тэнуки следующим ходом", [&e] { e.insert_tenuki_next(); });
        tool("Delete", "Delete");
        tools->addSeparator();
        _variant_tools_menu = tools->addMenu(QStringLiteral("Текущий вариант"));
        connect(_variant_tools_menu, &QMenu::aboutToShow, this,
                [this] { _populate_variant_menu(_variant_tools_menu); });
        // Filled now so that the submenu has entries before its first opening. Each opening fills
        // it again, because which entries are enabled depends on the node that is current then.
        _populate_variant_menu(_variant_tools_menu);
        tools->addSeparator();
        entry(tools, "Convert to Static", [this] { convert_first_variant_to_static(); });
        entry(tools, "Bake Current Position to Setup", [&e] { e.bake_current_position_to_setup(); });
        entry(tools, "Delete From Current Move", [&e] { e.delete_from_current_move(); });
        entry(tools, "Merge SGF Files...", [this] { merge_sgf_files_dialog(); });
        tools->addSeparator();
        entry(tools, "Shift Position...", [this] { _shift_position_dialog(); });
        entry(tools, "Reverse Colors", [&e] { e.reverse_colors(); });
        tools->addSeparator();
        QMenu *rotate = tools->addMenu(QStringLiteral("Rotate / Mirror"));
        for (const char *label : {"Rotate Left", "Rotate Right", "Rotate 180", "", "Mirror Left/Right",
                                  "Mirror Top/Bottom", "Mirror Main Diagonal", "Mirror Anti Diagonal"}) {
            // The empty string in the list stands for a separator between the rotations and the
            // mirrors.
            if (!*label) rotate->addSeparator();
            else entry(rotate, label, [&e, kind = transform_kind_of(label)] { e.apply_transform(kind); });
        }

        QMenu *navigation = bar->addMenu(QStringLiteral("Navigation"));
        entry(
            navigation, "Go to Start", [&e] { e.goto_start(); }, "Home");
        entry(
            navigation, "Step Back", [&e] { e.step_back(); }, "Left");
        entry(
            navigation, "Step Forward", [&e] { e.step_forward(); }, "Right");
        entry(
            navigation, "Go to End", [&e] { e.goto_end(); }, "End");
        navigation->addSeparator();
        entry(navigation, "New Variant", [&e] { e.new_variant_from_current(); });
        entry(navigation, "New Position Variant", [&e] { e.new_position_variant(); });
        entry(navigation, "Rename Variant", [&e] { e.rename_variant(); });
        entry(navigation, "End Variant / Position...", [&e] { e.end_variant_as_position(); });
        entry(navigation, "Delete Variant", [&e] { e.delete_variant(); });
        entry(
            navigation, "Previous Variant", [&e] { e.prev_variant(); }, "Up");
        entry(
            navigation, "Next Variant", [&e] { e.next_variant(); }, "Down");
        navigation->addSeparator();
        entry(navigation, "Engine Move", [this] { editor_engine_move(); });
        entry(navigation, "Open in Tsumego Solver…", [this] { open_in_tsumego_solver(); });
        entry(navigation, "Auto-play Variants...", [this] { auto_play_variants(); });
        entry(navigation, "Generate KataGo Tree Now", [this] { generate_katago_tree_now(); });
        entry(navigation, "KataGo Debug…", [this] { open_katago_debug(); });
        entry(navigation, "Open Current Position in Lizzie", [this] { open_current_position_in_lizzie(); });
        for (const QStringList &group : {QStringList{"Rotate ↺", "Rotate ↻", "Rotate 180"},
                                         QStringList{"Flip ↔", "Flip ↕"}, QStringList{"Diag ╲", "Diag ╱"}}) {
            // Each group starts with its own separator, which also sets the first one off from the
            // Lizzie entry.
            navigation->addSeparator();
            for (const QString &label : group)
                entry(navigation, label, [&e, kind = transform_kind_of(label)] { e.apply_transform(kind); });
        }

        // setMenuBar gives up the old bar with its menus, so the pointers and indexes below must
        // be replaced together right after it. They are set this late so that an exception during
        // the build leaves _file_menu and the indexes describing the bar still in place.
        setMenuBar(bar); // the previous bar, if any, goes with it
        menu_bar = bar;
        _file_menu = file;
        _menu_index_open_book = open_book;
        _menu_index_save_book = save_book;
        _menu_index_save_multiple = save_multiple;
        _menu_built = true;
    } catch (const std::exception &ex) {
        logger().error(QStringLiteral("[INPUT_PROBLEMS] Menu build failed: %1").arg(QString::fromUtf8(ex.what())));
    }
    // Reached after success and failure alike. After a failure _menu_built has not been set here,
    // so the next call can try again, and the refresh works on the earlier File menu or returns if
    // there is none.
    _menu_recovering = false;
    refresh_book_menu_items();
}

void VedavAdaredidWindow::refresh_book_menu_items() {
    // Comes first because the enabled states set below read has_book_context.
    _sync_book_context_flag();
    if (!_file_menu) return;
    try {
        const QList<QAction *> actions = _file_menu->actions();
        std::optional<int> found;
        // The open entry is looked up by its label, so its index is right even if the File menu
        // has changed since the build; the two save entries rely on the indexes from the build.
        for (int i = 0; i < actions.size(); ++i) {
            if (!actions[i]->isSeparator() && !actions[i]->menu() &&
                menu_entry_label(actions[i]) == QLatin1String("Open SGF from DB...")) {
                found = i;
                break;
            }
        }
        // A File menu without the entry gets it appended. The new action is the last one, so its
        // index is the new size minus one: 26 actions become 27 and the index is 26.
        if (!found) {
            QAction *a = _file_menu->addAction(QStringLiteral("Open SGF from DB..."));
            connect(a, &QAction::triggered, this, [this] { open_sgf_from_book_db(); });
            found = static_cast<int>(_file_menu->actions().size()) - 1;
        }
        _menu_index_open_book = found;
    } catch (const std::exception &) {
        logger().debug(QStringLiteral("[INPUT_PROBLEMS] Unable to inspect File menu"));
    }
    // Read again, because the list taken above lacks an entry appended since.
    const QList<QAction *> actions = _file_menu->actions();
    const auto set_state = [&](const std::optional<int> &index, const char *failure) {
        // An unset or outdated index only produces a debug line, and the other entries are still
        // updated.
        if (index && *index >= 0 && *index < actions.size()) actions[*index]->setEnabled(has_book_context);
        else logger().debug(QString::fromUtf8(failure));
    };
    set_state(_menu_index_open_book, "[INPUT_PROBLEMS] Unable to update Open SGF from DB menu state");
    set_state(_menu_index_save_book, "[INPUT_PROBLEMS] Unable to update Save to Book DB menu state");
    set_state(_menu_index_save_multiple, "[INPUT_PROBLEMS] Unable to update Save multiple variations menu state");
}

void VedavAdaredidWindow::ensure_book_file_menu() {
    _sync_book_context_flag();
    // Without this the guard in _build_menu would return and leave the old entries.
    _menu_built = false;
    _build_menu();
    // _build_menu has refreshed the entries already; this second pass runs once the event loop is
    // idle and takes in a book context that changed in the meantime.
    after_idle([this] { refresh_book_menu_items(); });
}

void VedavAdaredidWindow::_populate_variant_menu(QMenu *menu) {
    if (!menu) return;
    // The menu owns the actions it created, so clearing deletes them and repeated openings do not
    // pile them up.
    menu->clear();
    ProblemEditor &e = *editor_;
    // No current node counts as the root. There the entries added with true are greyed out, such
    // as Delete Variant, while New Variant and Rename Variant stay available.
    const bool at_root = !e.current_node || e.current_node == e.root_node.get();
    const auto add = [&](const QString &label, std::function<void()> fn, bool root_disabled) {
        QAction *a = entry(menu, label, std::move(fn));
        if (root_disabled && at_root) a->setEnabled(false);
    };
    add(
        "New Variant", [&e] { e.new_variant_from_current(); }, false);
    add(
        "New Position Variant", [&e] { e.new_position_variant(); }, false);
    add(
        "Rename Variant", [&e] { e.rename_variant(); }, false);
    menu->addSeparator();
    add(
        "End Variant / Position...", [&e] { e.end_variant_as_position(); }, true);
    add(
        "New Static Continuation Here...", [&e] { e.new_static_continuation_here(false); }, false);
    add(
        "Set Display Frame (EKFR)...", [&e] { e.set_display_frame_tag(); }, true);
    add(
        "End Variant / Continue Existing Moves...", [&e] { e.set_static_prefix_tag(); }, true);
    add(
        "Clear EKFR/EKST", [&e] { e.clear_storyboard_tags(); }, true);
    menu->addSeparator();
    add(
        "Delete Variant", [&e] { e.delete_variant(); }, true);
}

bool VedavAdaredidWindow::_auto_close_after_book_save_enabled() const {
    // Closing after a save is on unless the setting says otherwise: true is the fallback when the
    // key is absent.
    return setting_bool(editor_->settings, "auto_close_editor_after_book_save", true);
}

void VedavAdaredidWindow::_toggle_auto_close_after_book_save(bool on) {
    editor_->settings["auto_close_editor_after_book_save"] = on;
    _persist_input_settings();
}

void VedavAdaredidWindow::clear_external_problem_context() {
    // The editor goes first, since the rebuild reads its settings to decide which save entries to
    // add. If no menu has been built yet there is nothing to replace, and the first build will see
    // the new state.
    editor_->clear_external_problem_context();
    if (_menu_built) {
        _menu_built = false;
        _build_menu();
    }
}

} // namespace eklo::problems::input
