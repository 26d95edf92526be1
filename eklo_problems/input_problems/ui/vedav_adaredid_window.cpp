/*
 * Builds the problem editor's window and acts as the host of a ProblemEditor, which holds the tree
 * of moves, the settings and the mode. Clicks, keys and buttons become calls on the editor, and
 * the host methods below show its state or put its questions to the user. The board is drawn by
 * redraw_board; build_tree makes the variant rows anew, while refresh_tree_state only moves the
 * marks to the current node. Closing goes through _on_close, where the user can still cancel, to
 * destroy, which stops timers and engines before the widgets go.
 */
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_problems/input_problems/ui/engine_tree_dialogs.h"

#include "eklo_problems/input_problems/language_texts.h"

#include "eklo_problems/input_problems/engine/engine_settings.h"
#include "eklo_problems/input_problems/ui/continuation_number_dialog.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/flow_row.h"
#include "eklo_core/toolkit/keys.h"
#include "eklo_core/toolkit/labels.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/split_pane.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_editor/settings_window.h"
#include "eklo_problems/input_problems/node_properties.h"
#include "eklo_shared/render/go_board_renderer.h"
#include "eklo_shared/render/scene_board_canvas.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <unordered_set>

namespace eklo::problems::input {

namespace {

const core::Logger &logger() {
    static const core::Logger l = core::get_logger("eklo.problems.input");
    return l;
}

// "Segoe UI" where it is installed, else the system's sans font.
QFont tree_font(bool bold = false) {
    QFont f(QFontDatabase::families().contains("Segoe UI")
                ? QStringLiteral("Segoe UI")
                : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    f.setPointSize(9);
    f.setBold(bold);
    return f;
}

// The height holds for the strip without its scroll bar, and fill_path_strip centres its buttons
// in it.
constexpr int PATH_STRIP_HEIGHT = 30;
constexpr int PATH_BUTTON_SPACING = 2;

// The fixed width is that of the given number of zeros plus 14 pixels, whatever the caption says:
// at 7 pixels a digit, three characters give 35.
QPushButton *small_button(const QString &text, int chars, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(QString(chars, u'0')) + 14);
    return b;
}

} // namespace

// Settings come first, then the editor that takes them over, then the widgets, then the renderer
// that draws on them; most of these steps use the one before. The location chosen here is also the
// one that save_settings_to_file writes to.
VedavAdaredidWindow::VedavAdaredidWindow(QWidget *master, std::optional<QVariantMap> settings,
                                         std::optional<SettingsLocation> where, BookSlot slot)
    : toolkit::TopWindow(master), where_(where.value_or(default_settings_location())) {
    QString load_error;
    // The stored settings and the opener's are merged into one map. A settings file that cannot be
    // read is only logged, and the window opens all the same.
    QVariantMap merged = merge_opener_settings(load_settings_file(where_, &load_error), settings);
    if (!load_error.isEmpty()) logger().debug(QStringLiteral("Failed to load persisted settings: %1").arg(load_error));
    const auto book_id = read_identifier(slot.book_id);
    // A book diagram must not carry on the context of an outside problem left over in the stored
    // settings.
    if (book_id) {
        for (const QString &key : EXTERNAL_CONTEXT_KEYS) merged.remove(key);
    }
    dia_id = read_identifier(slot.dia_id);
    n_var = read_identifier(slot.n_var);
    const auto page_num = read_identifier(slot.page_num);
    const auto dia_position = read_identifier(slot.dia_position);
    // Taken before the editor fills in the defaults (disable_export_normalization among them).
    const BookSaveChoices choices = remembered_book_save_choices(merged, n_var, page_num, dia_position);
    _last_saved_board_size = choices.board_size;
    _last_variant_choice = choices.variant;
    _last_symmetry_choice = choices.symmetry;
    _last_normalize_choice = choices.normalize;
    _last_page_choice = choices.page;
    _last_position_choice = choices.position;
    // The map is moved into the editor, so from here on the settings are reached only through
    // editor_->settings.
    editor_ = std::make_unique<ProblemEditor>(std::move(merged), static_cast<EditorHost *>(this));
    editor_->book_id = book_id;
    editor_->page_num = page_num;
    editor_->dia_position = dia_position;
    _sync_book_context_flag();
    {
        QStringList dropped;
        enabled_languages = enabled_languages_setting(editor_->settings.value("enabled_languages"), &dropped);
        if (!dropped.isEmpty())
            logger().warning(QStringLiteral("Unknown enabled languages left out: %1").arg(dropped.join(", ")));
        editor_->current_language = current_language_setting(editor_->settings.value("current_language"));
    }
    // Both sizes start out equal, and on_canvas_resize keeps the cell between them, so resizing
    // the canvas alone does not change the cell at first.
    _base_cell_size = _preferred_cell_size = initial_cell_size(editor_->settings);
    engine_settings = build_engine_settings(editor_->settings);
    make_engine_assist({});
    if (const QVariant cap = editor_->settings.value("input_width_cap"); cap.isValid()) _update_width_cap(cap);
    setWindowTitle(QStringLiteral("Go Problems - Input / Editor"));
    const QString geometry = saved_geometry(editor_->settings);
    // When the stored geometry still fits, it is kept: automatic resizing is off for the first
    // second, while the layout settles, and the initial width is not forced further down.
    _skip_initial_trim = restored_geometry_fits(editor_->settings);
    if (_skip_initial_trim) {
        _suppress_auto_resize = true;
        after(1000, [this] { _enable_auto_resize(); });
    }
    // No stored geometry and one that cannot be applied end the same way, with a window of 980 by
    // 680 at 80, 40.
    if (geometry.isEmpty() || !set_geometry_string(geometry)) set_geometry_string("980x680+80+40");
    set_min_size(MIN_WINDOW_WIDTH, MIN_WINDOW_HEIGHT);
    on_close_request([this] { _on_close(); });
    track_geometry([this](const QString &) { _save_geometry_debounced(); }, 500);
    _build_menu();
    _build_ui();
    // The canvas exists only once _build_ui has run, and the renderer draws through the wrapper
    // made here. Until the renderer is set, redraw_board returns without doing anything.
    scene_canvas_ = std::make_unique<shared::SceneBoardCanvas>(*canvas);
    renderer_ = std::make_unique<shared::GoBoardRenderer>(
        scene_canvas_.get(), &editor_->go_board, editor_->render_settings, initial_cell_size(editor_->settings), 20);
    build_tree();
    redraw_board();
    update_status_widgets();
    _configure_canvas_dimensions();
    _right_min_width = RIGHT_PANE_MIN_WIDTH;
    _apply_pane_width_constraints();
    // A geometry restored for this cell size and board type is kept as the user left it.
    if (!_skip_initial_trim) _force_initial_width();
    // These steps wait for the event loop, since sizes and focus are settled only after the window
    // has been shown.
    after(240, [this] { _capture_initial_width(); });
    bind_events();
    after(150, [this] { _ensure_initial_focus(); });
    // Loads the diagram only if the slot names one and asks for it; the delay lets the window
    // appear first.
    if (dia_id && slot.autoload_book_diagram) after(500, [this] { _delayed_book_load(); });
}

// Asks again every 100 ms until the window is visible, then loads. dia_id must be set, which the
// constructor checks before scheduling this; a missing variant number means 0.
void VedavAdaredidWindow::_delayed_book_load() {
    if (!isVisible()) {
        after(100, [this] { _delayed_book_load(); });
        return;
    }
    load_from_book_db(*dia_id, n_var.value_or(0));
}

// Rows taken out of the tree by refresh_tree_state belong to this map and no longer to the view,
// so they have to be deleted here.
void VedavAdaredidWindow::_discard_folded_move_rows() {
    for (auto &[chain, rows] : folded_move_rows_) qDeleteAll(rows.items);
    folded_move_rows_.clear();
}

VedavAdaredidWindow::~VedavAdaredidWindow() {
    // The entries' focus-out while the base widget hides them must not reach this window's parts.
    if (title_entry) title_entry->disconnect(this);
    // The box may still send signals while the base class takes the widgets down, when this
    // class's members are already gone.
    if (comment_box) comment_box->disconnect(this);
    _discard_folded_move_rows();
    _close_lizzie_bridge(); // before the window's parts go: the bridge's thread calls into them
    _close_engine();
    // From here on the editor has no host to call back into, as this one is being taken apart.
    editor_->set_host(nullptr);
    // The renderer goes while the scene canvas and the board it points to still exist.
    renderer_.reset();
}

// Safe to call again: only the first call does the work. The flag is set before everything else,
// because code that comes back from a modal dialog tests it before touching the window.
void VedavAdaredidWindow::destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    // An Auto Points wait ends as Cancel.
    if (_auto_points_dialog) _auto_points_dialog->finish(false);
    // The scheduled callbacks hold a plain pointer to this window, so none may fire after this
    // point.
    _cancel_pending_widget_callbacks();
    try {
        // Keeps the last text of the comment box; an exception is swallowed so that it cannot stop
        // the window from closing.
        if (comment_box) editor_->save_comment_draft(comment_box->toPlainText());
    } catch (...) {
    }
    _close_lizzie_bridge();
    _close_engine();
    // The owner's pointer is cleared only if it still names this window; one that has since been
    // set to another window is left in place.
    if (QWidget *owner = parentWidget()) {
        if (owner->property("current_input_problems_window").value<QObject *>() == this) {
            owner->setProperty("current_input_problems_window", QVariant::fromValue<QObject *>(nullptr));
        }
    }
    destroy_window();
}

// --- widget tree ------------------------------------------------------------------------------

void VedavAdaredidWindow::_build_ui() {
    // Lays the mode row, the tool row, the two panes and the status row under one another. The
    // extra height goes to the panes, the only part added with a stretch.
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(build_mode_row());
    column->addWidget(build_tool_row());
    _paned = new toolkit::SplitPane(Qt::Horizontal, central);
    _left_pane = new QWidget(_paned);
    auto *left = new QVBoxLayout(_left_pane);
    left->setContentsMargins(2, 2, 2, 2);
    canvas = new toolkit::TagCanvas(_left_pane);
    canvas->setBackgroundBrush(QColor("#DDBA74"));
    canvas->setFrameShape(QFrame::NoFrame);
    // The board stays at the top centre, and the stretch below takes the spare height. The canvas
    // gets its size from redraw_board and does not grow with the pane.
    left->addWidget(canvas, 0, Qt::AlignTop | Qt::AlignHCenter);
    left->addStretch(1);
    _right_pane = build_right_pane();
    _paned->add(_left_pane, 3);
    _paned->add(_right_pane, 1, 260);
    column->addWidget(_paned, 1);
    column->addWidget(build_status_row());
    setCentralWidget(central);
    _paned->installEventFilter(this);
    // The divider is placed a little later, when the panes have been laid out and have a real
    // width.
    after(200, [this] { _set_initial_sash(); });
}

// Builds the row with the mode, engine and control widgets. The mode buttons are kept in
// _mode_buttons, from which update_status_widgets marks the active one.
QWidget *VedavAdaredidWindow::build_mode_row() {
    auto *row = new QWidget(this);
    // Wraps in groups, like the tool row, in a window narrower than the whole row.
    auto *flow = new toolkit::FlowRow(row, 10);
    flow->setContentsMargins(8, 6, 8, 6);
    // Each group is a box of its own, which the flow row moves to the next line as a whole.
    const auto group = [&] {
        auto *box = new QWidget(row);
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        flow->addWidget(box);
        return std::pair{box, h};
    };
    const auto separator = [](QWidget *parent, QHBoxLayout *h) {
        auto *sep = new QFrame(parent);
        sep->setFrameShape(QFrame::VLine);
        h->addWidget(sep);
        h->addSpacing(2);
    };
    mode_label = new QLabel(QStringLiteral("Mode: setup"), row);
    // Wide enough for every mode, so switching modes never rewraps the row.
    mode_label->setMinimumWidth(mode_label->fontMetrics().horizontalAdvance(QStringLiteral("Mode: variations")));
    flow->addWidget(mode_label);
    auto [modes_box, modes_row] = group();
    for (const auto &[text, mode] :
         {std::pair<QString, QString>{"Setup", "setup"}, {"Variations", "variations"}, {"View", "view"}}) {
        auto *b = new QPushButton(text, modes_box);
        b->setCheckable(true);
        // A click toggles a checkable button by itself, so clicking the active mode would leave it
        // unmarked. The status update sets all the marks again from the editor's mode.
        connect(b, &QPushButton::clicked, this, [this, mode] {
            editor_->set_mode(mode);
            update_status_widgets();
        });
        _mode_buttons[mode] = b;
        modes_row->addWidget(b);
    }
    auto [engine_box, engine_row] = group();
    separator(engine_box, engine_row);
    engine_move_button = new QPushButton(QStringLiteral("Engine move"), engine_box);
    connect(engine_move_button, &QPushButton::clicked, this, [this] { editor_engine_move(); });
    engine_row->addWidget(engine_move_button);
    solver_button = new QPushButton(QStringLiteral("Solver"), engine_box);
    connect(solver_button, &QPushButton::clicked, this, [this] { open_in_tsumego_solver(); });
    engine_row->addWidget(solver_button);
    auto [control_group, control_row] = group();
    control_row->addWidget(new QLabel(QStringLiteral("Control:"), control_group));
    control_box = new QComboBox(control_group);
    control_box->addItems({"disabled", "black", "white", "one-shot"});
    // The stored value is compared in lower case, so "White" finds "white"; one that is not in the
    // list selects index 1, "black".
    const int chosen = control_box->findText(engine_settings.value("control_mode").toString().toLower());
    control_box->setCurrentIndex(chosen >= 0 ? chosen : 1);
    // Connected after the stored choice has been set, so restoring it does not write the settings
    // again.
    connect(control_box, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        engine_settings["control_mode"] = text;
        editor_->settings["editor_engine_control"] = text;
        _persist_input_settings();
    });
    control_row->addWidget(control_box);
    if (editor_->book_id) {
        auto [book_box, book_row] = group();
        separator(book_box, book_row);
        QStringList parts{QStringLiteral("Book #%1").arg(*editor_->book_id)};
        if (editor_->page_num) parts << QStringLiteral("Page %1").arg(*editor_->page_num);
        if (dia_id) parts << QStringLiteral("Dia %1").arg(*dia_id);
        book_row->addWidget(new QLabel(parts.join(" | "), book_box));
    }
    return row;
}

QWidget *VedavAdaredidWindow::build_tool_row() {
    auto *row = new QWidget(this);
    // The row wraps in groups when the window is narrower than the whole row.
    auto *flow = new toolkit::FlowRow(row, 8);
    flow->setContentsMargins(8, 0, 8, 6);
    const auto group = [&](int spacing = 2) {
        auto *box = new QWidget(row);
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(spacing);
        flow->addWidget(box);
        return std::pair{box, h};
    };
    // A null tool marks the button that plays a tenuki at once instead of selecting a tool;
    // ends_group starts a new wrapping group after the button.
    struct Tool {
        const char *text;
        const char *tool;
        bool ends_group;
    };
    const Tool tools[] = {{"BW", "B/W", false},        {"●", "Black Stone", false}, {"○", "White Stone", false},
                          {"–", "Remove Stone", true}, {"Mov", "Move", false},      {"Ins", "Insert Move", false},
                          {"Ten", nullptr, false},     {"Del", "Delete", true},     {"△", "Triangle", false},
                          {"□", "Square", false},      {"◯", "Circle", false},      {"✕", "Cross", true},
                          {"Lbl", "Label", false},     {"A+", "Auto Label", true}};
    auto [tools_box, tools_row] = group();
    for (const Tool &t : tools) {
        auto *b = small_button(QString::fromUtf8(t.text), 3, tools_box);
        if (t.tool) {
            // Copied into a string that the click handler keeps, because the table is local to
            // this method and gone when a click comes.
            const QString tool = QString::fromUtf8(t.tool);
            connect(b, &QPushButton::clicked, this, [this, tool] { editor_->set_tool(tool); });
        } else {
            connect(b, &QPushButton::clicked, this, [this] { editor_->play_tenuki_move(); });
        }
        tools_row->addWidget(b);
        // No group is opened after the last tool, as it would leave an empty box in the row.
        if (t.ends_group && &t != &tools[std::size(tools) - 1]) std::tie(tools_box, tools_row) = group();
    }
    auto [numbers_box, numbers_row] = group(4);
    v_show_numbers = new QCheckBox(QStringLiteral("123"), numbers_box);
    v_show_numbers->setChecked(setting_bool(editor_->settings, "show_move_numbers", false));
    // The switch is written to the editor's settings and to the render settings, which are
    // separate maps, before the sequence is rebuilt from them.
    connect(v_show_numbers, &QCheckBox::toggled, this, [this](bool on) {
        editor_->settings["show_move_numbers"] = on;
        (*editor_->render_settings)["show_move_numbers"] = on;
        editor_->rebuild_move_sequence();
    });
    numbers_row->addWidget(v_show_numbers);
    numbers_row->addSpacing(4);
    numbers_row->addWidget(new QLabel(QStringLiteral("MN:"), numbers_box));
    move_start_spin = new QSpinBox(numbers_box);
    move_start_spin->setRange(1, 9999);
    connect(move_start_spin, &QSpinBox::valueChanged, this, [this](int value) {
        if (writing_start_spin_) return;
        const int n = std::max(1, value);
        if (n != move_start_spin->value()) {
            writing_start_spin_ = true;
            move_start_spin->setValue(n);
            writing_start_spin_ = false;
            return;
        }
        // The document's first move number, as the MN of a file would give it.
        editor_->settings["move_sequence_start_number"] = n;
        // The number is kept in the settings, the document's own field and the render settings;
        // leaving one out would make numbers disagree between tree, export and board.
        editor_->document_move_sequence_start_number = n;
        (*editor_->render_settings)["move_sequence_start_number"] = n;
        editor_->rebuild_move_sequence();
    });
    numbers_row->addWidget(move_start_spin);
    auto [first_box, first_row] = group(4);
    first_row->addWidget(new QLabel(QStringLiteral("First:"), first_box));
    first_color_box = new QComboBox(first_box);
    first_color_box->addItems({"Black", "White"});
    first_color_box->setCurrentText(editor_->settings.value("first_stone_color", "Black").toString());
    connect(first_color_box, &QComboBox::currentTextChanged, this, [this](const QString &chosen) {
        const QString color = chosen == "White" ? QStringLiteral("White") : QStringLiteral("Black");
        editor_->settings["first_stone_color"] = color;
        // Only at the root does the choice decide the colour to play next; further down the line
        // the running colour stays.
        if (editor_->current_node == editor_->root_node.get()) editor_->current_stone_color = color;
        _persist_input_settings();
        update_status_widgets();
    });
    first_row->addWidget(first_color_box);
    // A null function stands for deleting: delete_variant takes a node as its argument, so it does
    // not fit the pointer type of the other steps.
    struct Nav {
        const char *text;
        int chars;
        void (ProblemEditor::*fn)();
        bool ends_group;
    };
    const Nav navs[] = {{"<<", 3, &ProblemEditor::goto_start, false},
                        {"<", 3, &ProblemEditor::step_back, false},
                        {">", 3, &ProblemEditor::step_forward, false},
                        {">>", 3, &ProblemEditor::goto_end, true},
                        {"+Var", 5, &ProblemEditor::new_variant_from_current, false},
                        {"Ren", 4, &ProblemEditor::rename_variant, false},
                        {"Del", 4, nullptr, false},
                        {"<V", 3, &ProblemEditor::prev_variant, false},
                        {"V>", 3, &ProblemEditor::next_variant, false}};
    auto [nav_box, nav_row] = group();
    for (const Nav &n : navs) {
        auto *b = small_button(QString::fromUtf8(n.text), n.chars, nav_box);
        // The member pointer is copied, so the handler does not refer to the local table after
        // this method has returned.
        auto fn = n.fn;
        connect(b, &QPushButton::clicked, this, [this, fn] {
            if (fn) (editor_.get()->*fn)();
            else editor_->delete_variant();
        });
        nav_row->addWidget(b);
        if (n.ends_group) std::tie(nav_box, nav_row) = group();
    }
    return row;
}

QWidget *VedavAdaredidWindow::build_status_row() {
    auto *row = new QWidget(this);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(8, 0, 8, 6);
    status_tool_label = new QLabel(row);
    h->addWidget(status_tool_label);
    h->addSpacing(12);
    status_line = new QLabel(QStringLiteral("Ready"), row);
    status_line->setMinimumWidth(1);
    // A long status text must not widen the window: the label gives up its size hint and takes
    // whatever width is left.
    status_line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(status_line, 1);
    auto_dup_var = new QCheckBox(QStringLiteral("Auto duplicate check"), row);
    auto_dup_var->setChecked(setting_bool(editor_->settings, "auto_check_duplicates", false));
    connect(auto_dup_var, &QCheckBox::toggled, this, [this](bool on) {
        editor_->settings["auto_check_duplicates"] = on;
        // Switching the check on runs it at once, and switching it off empties the label so that
        // no old verdict stays.
        if (on) auto_check_duplicates();
        else update_dup_label(std::nullopt);
    });
    h->addWidget(auto_dup_var);
    dup_status_label = new QLabel(row);
    dup_status_label->setObjectName(QStringLiteral("dup_status_label"));
    dup_status_label->setStyleSheet("color: red");
    h->addWidget(dup_status_label);
    // The box was set before its handler was connected, so a check that is already on needs a
    // start of its own, after the constructor has finished.
    if (auto_dup_var->isChecked()) toolkit::scheduler().after(this, 250, [this] { auto_check_duplicates(); });
    return row;
}

// Builds the variants tree with its path strip, the language and title rows, and the comment box.
// Edits made in these go straight to the editor, while the rows and strip are filled by build_tree
// and the methods it calls.
QWidget *VedavAdaredidWindow::build_right_pane() {
    auto *pane = new QWidget(this);
    auto *v = new QVBoxLayout(pane);
    v->setContentsMargins(0, 0, 0, 0);
    auto *variants = new QGroupBox(QStringLiteral("Variants"), pane);
    auto *vv = new QVBoxLayout(variants);
    tree = new toolkit::TreeTable({{"moves", "Moves", 185, 110}, {"name", "Name", 145, 80}}, true, variants);
    tree->set_heading("#0", "Var");
    tree->setColumnWidth(0, 72);
    tree->set_row_height(18);
    tree->setFont(tree_font());
    tree->setIndentation(15);
    tree->setMinimumHeight(160);
    // refresh_tree_state gives "current_segment" to the chain and the move being shown, and
    // "current_path" to the chains that lead there.
    tree->tag_configure("current_path", {std::nullopt, QColor("#e8f3ff"), std::nullopt});
    tree->tag_configure("current_segment", {std::nullopt, QColor("#9dcbff"), tree_font(true)});
    tree->on_select(this, [this] { on_tree_select(); });
    // Returning true marks the key as handled, and other keys pass on to the tree. The row is
    // looked up with count first, because the index operator would add an empty entry for an
    // unknown one.
    toolkit::on_key(tree, [this](QKeyEvent &e) {
        if (e.key() != Qt::Key_Delete) return false;
        const QStringList sel = tree->selection();
        editor_->delete_variant(sel.isEmpty() || !iid_to_node_.count(sel.front()) ? nullptr
                                                                                  : iid_to_node_[sel.front()]);
        return true;
    });
    tree->on_right_click(this,
                         [this](const QString &iid, const QPoint &global) { _show_variant_context_menu(iid, global); });
    tree->on_double_click(this, [this](const QString &iid, const QString &) {
        if (auto it = iid_to_node_.find(iid); it != iid_to_node_.end()) editor_->load_node(it->second);
    });
    vv->addWidget(tree, 1);
    variant_path_status = new QLabel(QStringLiteral("Position"), variants);
    vv->addWidget(variant_path_status);
    path_scroll_ = new QScrollArea(variants);
    // The scroll bar's height is added, so the bar does not cover the buttons when it appears.
    path_scroll_->setFixedHeight(PATH_STRIP_HEIGHT + path_scroll_->horizontalScrollBar()->sizeHint().height());
    path_scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip's buttons are placed by hand, left to right: a box layout would place all of them
    // again for every button added at the end of a line of 10^4 moves.
    path_inner_ = new QWidget;
    path_inner_->resize(1, PATH_STRIP_HEIGHT);
    path_scroll_->setWidget(path_inner_);
    // The strip's width is set by fill_path_strip; a resizable widget would be stretched to the
    // view instead.
    path_scroll_->setWidgetResizable(false);
    vv->addWidget(path_scroll_);
    auto *buttons = new QHBoxLayout;
    for (const auto &[text, fn] :
         {std::pair<QString, void (ProblemEditor::*)()>{"New", &ProblemEditor::new_variant_from_current},
          {"Rename", &ProblemEditor::rename_variant}}) {
        auto *b = new QPushButton(text, variants);
        connect(b, &QPushButton::clicked, this, [this, fn] { (editor_.get()->*fn)(); });
        buttons->addWidget(b);
    }
    auto *del = new QPushButton(QStringLiteral("Delete"), variants);
    connect(del, &QPushButton::clicked, this, [this] {
        const QStringList sel = tree->selection();
        ProblemNode *node = sel.isEmpty() || !iid_to_node_.count(sel.front()) ? nullptr : iid_to_node_[sel.front()];
        editor_->delete_variant(node);
    });
    buttons->addWidget(del);
    vv->addLayout(buttons);
    auto *end = new QPushButton(QStringLiteral("End Variant / Position..."), variants);
    connect(end, &QPushButton::clicked, this, [this] { editor_->new_static_continuation_here(true); });
    vv->addWidget(end);
    v->addWidget(variants, 3);

    auto *lang = new QGroupBox(toolkit::verbatim_label(QStringLiteral("Language & Title")), pane);
    auto *lang_rows = new QVBoxLayout(lang);
    auto *language_row = new QHBoxLayout;
    build_language_row(lang, language_row);
    lang_rows->addLayout(language_row);
    auto *lv = new QHBoxLayout;
    lv->addWidget(new QLabel(QStringLiteral("Title:"), lang));
    title_entry = new QLineEdit(lang);
    title_entry->setMinimumWidth(title_entry->fontMetrics().horizontalAdvance(QString(25, u'0')));
    // Stored under the current language as it is typed; the tree's row names follow when done.
    connect(title_entry, &QLineEdit::textChanged, this, [this] { save_current_title(); });
    // Rebuilding the tree waits until the title is finished, as doing it at each key press would
    // reset all the rows while the user types.
    connect(title_entry, &QLineEdit::editingFinished, this, [this] {
        // Not while the window closes: the entry loses its focus then too.
        if (!_title_tree_stale || destroyed_ || !isVisible()) return;
        _title_tree_stale = false;
        build_tree();
    });
    lv->addWidget(title_entry, 1);
    lang_rows->addLayout(lv);
    v->addWidget(lang);
    auto *source = new QLabel(pane);
    source->setStyleSheet("color: #444");
    v->addWidget(source);
    auto *comment = new QGroupBox(QStringLiteral("Comment"), pane);
    auto *cv = new QVBoxLayout(comment);
    comment_box = new QPlainTextEdit(comment);
    comment_box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Twelve lines when the window has the room; the variants tree comes first.
    const int line = comment_box->fontMetrics().lineSpacing();
    comment_box->setMinimumHeight(line * 4);
    // With lines of 15 pixels and a frame of 1, the box may grow to 180 + 2 + 8 = 190 pixels and
    // shrink to 60.
    comment_box->setMaximumHeight(line * 12 + 2 * comment_box->frameWidth() + 8);
    connect(comment_box, &QPlainTextEdit::textChanged, this, [this] {
        // The flag is set while show_comment fills the box, so showing a node's text is not stored
        // as if the user had typed it.
        if (!suppress_comment_) editor_->save_comment_draft(comment_box->toPlainText());
    });
    cv->addWidget(comment_box);
    v->addWidget(comment, 1);
    return pane;
}

// --- board ------------------------------------------------------------------------------------

void VedavAdaredidWindow::redraw_board() {
    if (!renderer_) return;
    renderer_->draw_board();
    const QSizeF size = renderer_->drawing_size();
    // The canvas is fixed to the drawing's size plus two pixels, so a changed cell size also
    // changes the space the board takes in its pane.
    canvas->setFixedSize(size.toSize() + QSize(2, 2));
    canvas->setSceneRect(QRectF(QPointF(0, 0), size));
    // The overlays are drawn after the board, so that they lie on top of it and are renewed with
    // each redraw.
    _draw_engine_region_overlay();
    if (editor_->mode == "view") draw_view_overlays();
    if (_move_region_edit_active && _move_region_points_override)
        _draw_move_region_points_overlay(*_move_region_points_override);
}

// Marks the last move with a red ring and the possible next moves with grey dots, each under a
// switch of its own in the editor.
void VedavAdaredidWindow::draw_view_overlays() {
    if (!renderer_ || !editor_->current_node) return;
    const ProblemNode *node = editor_->current_node;
    const double cell = renderer_->cell_size;
    // With move numbers on, the last move can be told by its number and needs no ring; the root
    // has no move to mark.
    if (editor_->show_last_circle && !setting_bool(editor_->settings, "show_move_numbers", false) &&
        node != editor_->root_node.get() && has_board_move(*node)) {
        // SGF coordinates are letters counted from "a", while the renderer counts from 1: "dp"
        // becomes 4, 16.
        const int x = node->move_pt->at(0).unicode() - u'a' + 1;
        const int y = node->move_pt->at(1).unicode() - u'a' + 1;
        if (const auto c = renderer_->get_canvas_coordinates(x, y)) {
            toolkit::ItemStyle style;
            style.outline = QColor("red");
            style.width = 2;
            style.tags = {"overlay"};
            const double r = 0.35 * cell;
            canvas->create_oval(c->x() - r, c->y() - r, c->x() + r, c->y() + r, style);
        }
    }
    if (!editor_->show_next_letters) return;
    // Variants can begin on the same point; the set gives that point one dot only.
    std::set<go::Point> marked;
    for (const auto &child : node->children) {
        const ProblemNode *source = child.get();
        // A child without a move of its own, such as a node that only holds setup, is represented
        // by the first of its children that has one. The search goes no deeper than that level.
        if (!source->move_pt || source->move_pt->isEmpty()) {
            source = nullptr;
            for (const auto &g : child->children) {
                if (g->move_pt && !g->move_pt->isEmpty()) {
                    source = g.get();
                    break;
                }
            }
        }
        // Only a two-letter point can be drawn, so a move recorded in another form is passed over.
        if (!source || source->move_pt->size() != 2) continue;
        const go::Point p{source->move_pt->at(0).unicode() - u'a' + 1, source->move_pt->at(1).unicode() - u'a' + 1};
        if (!marked.insert(p).second) continue;
        if (const auto c = renderer_->get_canvas_coordinates(p.x, p.y)) {
            toolkit::ItemStyle style;
            style.fill = QColor("gray");
            style.outline = QColor("gray");
            style.tags = {"overlay"};
            const double r = 0.2 * cell;
            canvas->create_oval(c->x() - r, c->y() - r, c->x() + r, c->y() + r, style);
        }
    }
}

// Gives points counted from 1 and nothing for a place off the board. The limits are those of the
// editor's board, so callers need not check the range again.
std::optional<go::Point> VedavAdaredidWindow::canvas_to_board_coords(double cx, double cy) const {
    if (!renderer_) return std::nullopt;
    const auto p = renderer_->get_board_coordinates(cx, cy);
    if (!p || p->x() < 1 || p->y() < 1 || p->x() > editor_->board_width() || p->y() > editor_->board_height()) {
        return std::nullopt;
    }
    return go::Point{p->x(), p->y()};
}

void VedavAdaredidWindow::on_mouse_click(double x, double y) {
    const auto p = canvas_to_board_coords(x, y);
    if (!p) return;
    // While the region is being edited, a click toggles a point of it and never reaches the tree.
    if (_move_region_edit_active) {
        _toggle_move_region_point(p->x, p->y);
        return;
    }
    // The node before and after the click shows what the click did. The engine is asked to reply
    // only if the editor has stepped into a direct child that holds a move; a click that leaves
    // the node unchanged gets no reply.
    const ProblemNode *before = editor_->current_node;
    editor_->on_board_click(p->x, p->y);
    const ProblemNode *now = editor_->current_node;
    if (now && now != before && now->parent == before && now->move_color) schedule_engine_reply();
}

void VedavAdaredidWindow::on_mouse_move() { update_status_widgets(); }

void VedavAdaredidWindow::on_canvas_resize(const QSize &size) {
    if (!renderer_) return;
    try {
        const double margin = renderer_->margin;
        // Small canvases count as 10 pixels, so the division gives no negative cell. A width of
        // 400 with margin 20 and 19 columns gives 360 / 18 = 20.
        const double usable_w = std::max(10.0, size.width() - 2 * margin);
        const double usable_h = std::max(10.0, size.height() - 2 * margin);
        int fitted = std::max(10, static_cast<int>(std::min(usable_w / std::max(1, renderer_->num_x - 1),
                                                            usable_h / std::max(1, renderer_->num_y - 1))));
        // The preferred size wins: the board neither shrinks nor grows with the canvas.
        _base_cell_size = std::max(_base_cell_size, _preferred_cell_size);
        // The fit is raised to the preferred size and then limited by the base: with preferred 30
        // and base 36, a fit of 20 becomes 30 and one of 40 becomes 36.
        fitted = std::min(std::max(fitted, _preferred_cell_size), _base_cell_size);
        if (std::abs(fitted - renderer_->cell_size) >= 1) {
            renderer_->cell_size = fitted;
            // The width cap belonged to the old cell size, so it is dropped here and in the
            // settings before the window is trimmed again.
            _width_cap.reset();
            editor_->settings.remove("input_width_cap");
            _schedule_geometry_trim();
        }
        redraw_board();
    } catch (const std::exception &) {
        renderer_->draw_board();
    }
}

// --- variants tree ----------------------------------------------------------------------------

void VedavAdaredidWindow::build_tree() {
    if (!tree) return;
    rows_ = build_variant_rows(editor_->root_node.get(), editor_->numbering(),
                               coerce_start_number(editor_->settings.value("move_sequence_start_number"), 1));
    tree->clear_rows();
    // The folded rows and the lookups below hold node pointers and row ids of the former tree, so
    // they have to go together with its rows.
    _discard_folded_move_rows();
    iid_to_node_.clear();
    // With no chain noted as expanded, refresh_tree_state treats the active one as new and inserts
    // its move rows again.
    expanded_chain_.clear();
    move_row_iids_.clear();
    move_row_of_.clear();
    tagged_move_row_.clear();
    for (const VariantRow &row : rows_.rows) {
        tree->insert(row.parent, -1, row.iid, row.text, {row.moves, row.name});
        tree->set_open(row.iid, true);
        iid_to_node_[row.iid] = row.node;
    }
    refresh_tree_state();
}

// Brings the expanded chain, the tags, the selection and the path strip in line with the current
// node, without rebuilding the variant rows. It relies on rows_ from the last build_tree matching
// the editor's tree.
void VedavAdaredidWindow::refresh_tree_state() {
    if (!tree || !editor_->current_node) return;
    ProblemNode *current = editor_->current_node;
    const VariantRow *active = active_chain_row(rows_, current);
    const QString active_iid = active ? active->iid : QString();
    // Steps within one chain skip this block; move rows go in or out only when another chain
    // becomes active.
    if (active_iid != expanded_chain_) {
        // Rows go in and out under a collapsed parent with updates off: the view relays out once,
        // not once per row of a line of 10^4 moves.
        tree->setUpdatesEnabled(false);
        // Removing the selected move row changes the selection: that is no user's choice.
        const bool was_suppressed = suppress_tree_select_;
        suppress_tree_select_ = true;
        // A folded chain keeps its move rows out of the view until the next rebuild: walking back
        // into it (a step back from the end of a line of 10^4 moves) puts them back in one step.
        if (!move_row_iids_.empty()) {
            const QString folded = tree->parent_of(move_row_iids_.front());
            // The tag is removed before the rows are put away, so they do not come back later with
            // an outdated mark.
            if (!tagged_move_row_.isEmpty() && tree->exists(tagged_move_row_)) tree->set_row_tags(tagged_move_row_, {});
            if (tree->exists(folded)) tree->set_open(folded, false);
            FoldedMoveRows kept;
            // The rows leave the view without being deleted, and the map entry owns them until
            // they are put back or discarded.
            kept.items = tree->take_rows(QStringList(move_row_iids_.begin(), move_row_iids_.end()));
            if (tree->exists(folded)) tree->set_open(folded, true);
            kept.iids = std::move(move_row_iids_);
            kept.row_of = std::move(move_row_of_);
            folded_move_rows_[expanded_chain_] = std::move(kept);
        }
        // The containers were moved from and may hold anything, so they are emptied before being
        // filled again.
        move_row_iids_.clear();
        move_row_of_.clear();
        tagged_move_row_.clear();
        expanded_chain_ = active_iid;
        if (active) {
            tree->set_open(active->iid, false);
            if (auto it = folded_move_rows_.find(active->iid); it != folded_move_rows_.end()) {
                // The view owns the rows again, and the map entry is erased so that
                // _discard_folded_move_rows does not delete them as well.
                tree->put_rows(active->iid, 0, it->second.items);
                move_row_iids_ = std::move(it->second.iids);
                move_row_of_ = std::move(it->second.row_of);
                folded_move_rows_.erase(it);
            } else {
                QList<toolkit::TreeTable::NewRow> moves;
                for (const MoveRow &m : move_rows_of(rows_, *active)) {
                    // The move's position in the chain makes the id unique: the rows under a chain
                    // X are X.m0, X.m1 and so on. The ids stay in iid_to_node_ while a chain is
                    // folded, so its rows still find their nodes when they return.
                    QString iid = active->iid + QStringLiteral(".m") + QString::number(moves.size());
                    iid_to_node_[iid] = m.node;
                    move_row_of_[m.node] = iid;
                    move_row_iids_.push_back(iid);
                    moves.append({std::move(iid), m.text, {m.moves, m.name}, {}});
                }
                tree->insert_rows(active->iid, 0, moves);
            }
            tree->set_open(active->iid, true);
        }
        suppress_tree_select_ = was_suppressed;
        tree->setUpdatesEnabled(true);
    }
    // A chain lies on the path when its first node does (chains run down from their first node).
    std::unordered_set<const ProblemNode *> on_path;
    // The ancestors are gathered once, so each row below needs only one lookup instead of a walk
    // up the tree.
    for (ProblemNode *n = current; n; n = n->parent) on_path.insert(n);
    const QString chain_iid = rows_.node_to_iid.count(current) ? rows_.node_to_iid.at(current) : QString();
    QString current_row = chain_iid;
    for (const VariantRow &row : rows_.rows) {
        QStringList tags;
        // The chain that holds the current node gets the stronger mark alone, although it lies on
        // the path too.
        if (row.iid == chain_iid) tags << "current_segment";
        else if (on_path.count(row.chain.front())) tags << "current_path";
        if (tree->row_tags(row.iid) != tags) tree->set_row_tags(row.iid, tags);
    }
    // Only the move rows whose tag changes are touched: a step in a line of 10^4 moves retags two.
    QString now_tagged;
    if (const auto it = move_row_of_.find(current); it != move_row_of_.end()) now_tagged = it->second;
    if (tagged_move_row_ != now_tagged) {
        if (!tagged_move_row_.isEmpty() && tree->exists(tagged_move_row_)) tree->set_row_tags(tagged_move_row_, {});
        if (!now_tagged.isEmpty()) tree->set_row_tags(now_tagged, {"current_segment"});
        tagged_move_row_ = now_tagged;
    }
    if (!now_tagged.isEmpty()) current_row = now_tagged;
    if (!current_row.isEmpty() && tree->exists(current_row)) {
        // Selecting the row here only follows the editor. Without the flag, on_tree_select could
        // take it for a user's choice and load a node again.
        suppress_tree_select_ = true;
        if (tree->selection() != QStringList{current_row}) tree->selection_set({current_row}, toolkit::Notify::No);
        tree->see(current_row);
        suppress_tree_select_ = false;
    }
    // The qualified name reaches the free function, since inside the class the bare name is the
    // label.
    variant_path_status->setText(input::variant_path_status(rows_, editor_->numbering(), editor_->root_node.get(),
                                                            current, editor_->active_variation_number));
    fill_path_strip();
}

// Shows the way from the start to the current node as buttons: "Position" for the root, then one
// for each node that has a move colour.
void VedavAdaredidWindow::fill_path_strip() {
    // The buttons of the path's shared prefix stay: a step at depth 10^4 changes one button.
    std::vector<ProblemNode *> nodes{editor_->root_node.get()};
    std::vector<ProblemNode *> moves;
    for (ProblemNode *n = editor_->current_node; n && n->parent; n = n->parent) {
        if (has_move_color(*n)) moves.push_back(n);
    }
    // The nodes were collected from the current one upwards and have to be turned round, so that
    // the strip reads from the start and its beginning can be compared with the old one.
    std::reverse(moves.begin(), moves.end());
    nodes.insert(nodes.end(), moves.begin(), moves.end());
    size_t keep = 0;
    while (keep < path_nodes_.size() && keep < nodes.size() && path_nodes_[keep] == nodes[keep]) ++keep;
    path_nodes_.resize(keep);
    for (size_t k = keep; k < path_buttons.size(); ++k) {
        // Deleted later and not at once, because a click on one of these very buttons can be what
        // led here.
        path_buttons[k]->hide();
        path_buttons[k]->deleteLater();
    }
    path_buttons.resize(keep);
    // Holds one entry more than there are buttons: the last is the left edge for the next one. A
    // first button 70 wide gives 0 and 72, and a second one 42 wide adds 116.
    path_button_x_.resize(keep + 1);
    for (size_t k = keep; k < nodes.size(); ++k) {
        ProblemNode *n = nodes[k];
        const QString text = k == 0 ? QStringLiteral("Position")
                                    : variation_move_token(*n,
                                                           rows_.move_numbers.count(n)
                                                               ? std::optional<int>(rows_.move_numbers.at(n))
                                                               : std::nullopt,
                                                           false);
        auto *b = small_button(text, k == 0 ? 8 : 4, path_inner_);
        b->setProperty("node", QVariant::fromValue(static_cast<void *>(n)));
        connect(b, &QPushButton::clicked, this, [this, n] { editor_->load_node(n); });
        const int h = std::min(PATH_STRIP_HEIGHT, b->sizeHint().height());
        b->setGeometry(path_button_x_[k], (PATH_STRIP_HEIGHT - h) / 2, b->width(), h);
        path_button_x_.push_back(path_button_x_[k] + b->width() + PATH_BUTTON_SPACING);
        b->show();
        path_buttons.push_back(b);
        path_nodes_.push_back(n);
    }
    path_inner_->resize(std::max(1, path_button_x_.back()), PATH_STRIP_HEIGHT);
    // Only the current node's button is disabled; the one disabled before is enabled again.
    if (disabled_path_button_ &&
        std::find(path_buttons.begin(), path_buttons.end(), disabled_path_button_) != path_buttons.end()) {
        disabled_path_button_->setEnabled(true);
    }
    disabled_path_button_ = nullptr;
    // Searched from the end, where the current node normally is. A current node without a move has
    // no button, and then none is disabled.
    for (size_t k = path_nodes_.size(); k-- > 0;) {
        if (path_nodes_[k] == editor_->current_node) {
            path_buttons[k]->setEnabled(false);
            disabled_path_button_ = path_buttons[k];
            break;
        }
    }
    // Left until the event loop is idle, because the scroll bar learns its new maximum only when
    // the strip's new width has been taken in.
    after_idle(
        [this] { path_scroll_->horizontalScrollBar()->setValue(path_scroll_->horizontalScrollBar()->maximum()); });
}

void VedavAdaredidWindow::_show_variant_context_menu(const QString &iid, const QPoint &global) {
    // The row under the pointer becomes current first, so the menu's entries follow its node.
    if (const auto it = iid_to_node_.find(iid); it != iid_to_node_.end()) {
        if (it->second != editor_->current_node) editor_->load_node(it->second);
        else if (tree->selection() != QStringList{iid}) tree->selection_set({iid}, toolkit::Notify::No);
    }
    QMenu menu(this);
    _populate_variant_menu(&menu);
    menu.exec(global);
}

void VedavAdaredidWindow::on_tree_select() {
    // Selections set by refresh_tree_state are passed over, as is a row whose node is already
    // shown; otherwise loading a node and selecting its row could set each other off.
    if (suppress_tree_select_) return;
    const QStringList sel = tree->selection();
    if (sel.isEmpty()) return;
    const auto it = iid_to_node_.find(sel.front());
    if (it == iid_to_node_.end() || it->second == editor_->current_node) return;
    editor_->load_node(it->second);
}

// --- status -----------------------------------------------------------------------------------

void VedavAdaredidWindow::update_status_widgets() {
    if (status_tool_label) status_tool_label->setText(editor_->tool_label_text());
    if (status_line && editor_->current_node) status_line->setText(editor_->status_line_text());
    if (mode_label) mode_label->setText(QStringLiteral("Mode: ") + editor_->mode);
    for (auto &[mode, button] : _mode_buttons) button->setChecked(mode == editor_->mode);
    if (v_show_numbers) {
        // Without the blocker, setting the box would run its handler, which writes the settings
        // and rebuilds the move sequence. The number field below is guarded for the same reason.
        const QSignalBlocker block(v_show_numbers);
        v_show_numbers->setChecked(setting_bool(editor_->settings, "show_move_numbers", false));
    }
    if (move_start_spin) {
        const QSignalBlocker block(move_start_spin);
        move_start_spin->setValue(coerce_start_number(editor_->settings.value("move_sequence_start_number"), 1));
    }
    // While the title has the focus the user may be typing in it, so it is not reloaded then.
    if (title_entry && editor_->current_node && !title_entry->hasFocus()) load_current_title();
}

void VedavAdaredidWindow::status_changed() { update_status_widgets(); }

void VedavAdaredidWindow::settings_changed() { save_settings_to_file(); }

// Saves the file first and then offers the same values to the owning window. Only an owner whose
// "settings" property is a map is touched.
void VedavAdaredidWindow::_persist_input_settings() {
    save_settings_to_file();
    // An owning window that keeps settings of its own gets the editor's (its save is its own).
    if (QWidget *owner = parentWidget()) {
        const QVariant own = owner->property("settings");
        if (own.canConvert<QVariantMap>()) {
            QVariantMap merged = own.toMap();
            const QVariantMap mine = persistable_settings(editor_->settings);
            // The editor's values replace those under the same key; the owner's other keys stay as
            // they are.
            for (auto it = mine.begin(); it != mine.end(); ++it) merged.insert(it.key(), it.value());
            owner->setProperty("settings", merged);
            QMetaObject::invokeMethod(owner, "save_settings", Qt::DirectConnection);
        }
    }
}

// The dialog counts in whole seconds, so the delay is rounded up and is never below one: 1500 ms
// gives 2 and 0 ms gives 1.
void VedavAdaredidWindow::show_auto_close_info(const QString &title, const QString &message, int delay_ms) {
    toolkit::dialogs().show_auto_close(this, toolkit::MessageKind::Info, title, message,
                                       std::max(1, (delay_ms + 999) / 1000));
}

void VedavAdaredidWindow::_cancel_pending_widget_callbacks() { toolkit::scheduler().cancel_all(this); }

// A failed write is logged and returned as false, without a dialog, since this also runs on small
// changes such as a new choice in a box.
bool VedavAdaredidWindow::save_settings_to_file() {
    QString error;
    if (save_settings_file(where_, editor_->settings, &error)) return true;
    logger().error(QStringLiteral("Could not write %1: %2").arg(where_.path(), error));
    return false;
}

void VedavAdaredidWindow::log(const QString &line) { logger().info(line); }

void VedavAdaredidWindow::show_comment(const QString &text) {
    if (!comment_box) return;
    // Filling the box sends the same signal as typing, and the flag keeps that from being saved as
    // a draft.
    suppress_comment_ = true;
    comment_box->setPlainText(text);
    suppress_comment_ = false;
}

// --- settings and closing ---------------------------------------------------------------------

void VedavAdaredidWindow::open_settings() {
    // The settings window works on the editor's own map. If it cannot be opened the user is told
    // and nothing is applied, whereas a failure to redraw afterwards is only logged.
    try {
        editor::SettingsWindow window(this, editor_->settings);
        window.exec();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, "Settings", QString::fromUtf8(e.what()));
        return;
    }
    try {
        editor_->update_board();
        redraw_board();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Apply settings error: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Asks about unsaved work, stores the window's state and only then destroys it. A return before
// the settings are written leaves the window open and usable.
void VedavAdaredidWindow::_on_close() {
    const bool changed = editor_->diagram_modified || editor_->structure_modified;
    if (_problem_db_problem_id) {
        // The draft goes into the tree before the question, so that the comparison with the saved
        // state includes the last words typed.
        if (comment_box) editor_->save_comment_draft(comment_box->toPlainText());
        if (editor_->has_unsaved_file_changes()) {
            const auto answer = toolkit::dialogs().ask_yes_no_cancel(
                this, QStringLiteral("Save Changes"),
                QStringLiteral("Save changes to unified problem #%1?").arg(*_problem_db_problem_id));
            // No answer means Cancel and keeps the window; "no" goes on without saving; "yes"
            // closes it only if the save succeeds.
            if (!answer) return;
            if (*answer && !save_to_unified_problem_db()) return;
        }
    } else if (editor_->settings.contains("goproblems_source_id") && changed) {
        const auto answer = toolkit::dialogs().ask_yes_no_cancel(
            this, QStringLiteral("Save Changes"),
            QStringLiteral("Save changes to goproblems problem %1?")
                .arg(editor_->settings.value("goproblems_source_id").toString()));
        if (!answer) return;
        if (*answer && !_save_to_goproblems()) return;
    } else if (editor_->settings.contains("weiqi101_problem_id") && changed) {
        const auto answer = toolkit::dialogs().ask_yes_no_cancel(
            this, QStringLiteral("Save Changes"),
            QStringLiteral("Save changes to 101weiqi problem #%1?")
                .arg(editor_->settings.value("weiqi101_problem_id").toString()));
        if (!answer) return;
        if (*answer && !_save_to_weiqi101()) return;
    }
    const QString type = editor_->settings.value("board_type", shared::FULL_BOARD).toString();
    const QString geometry = geometry_string();
    // Stored under a key for the board type and under a common one. The cell size and board type
    // are kept beside them, so the next start can tell whether the geometry still fits.
    editor_->settings[geometry_key_for(type)] = geometry;
    editor_->settings["input_geometry"] = geometry;
    if (renderer_) {
        editor_->settings["geometry_cell_size"] = renderer_->cell_size;
        editor_->settings["geometry_board_type"] = type;
    }
    // The forced full board is a passing state; writing its values would replace the view the user
    // had chosen.
    if (!editor_->full_board_forced && renderer_) {
        for (const char *key : {"board_type", "board_part", "corner_size", "side_width", "center_size"}) {
            if (renderer_->settings->contains(key)) editor_->settings[key] = renderer_->settings->value(key);
        }
        editor_->settings["cell_size"] = static_cast<int>(renderer_->cell_size);
    }
    if (_width_cap) editor_->settings["input_width_cap"] = *_width_cap;
    _persist_input_settings();
    // The callback and the owner are taken out of the window before it is destroyed, as neither
    // may be read from it afterwards.
    auto after_close = std::move(_problem_db_after_close);
    _problem_db_after_close = nullptr;
    QWidget *owner = parentWidget();
    destroy();
    if (after_close) {
        // Scheduled on the owner, because this window's own callbacks have been cancelled; without
        // an owner it is called at once.
        if (owner) toolkit::scheduler().after_idle(owner, after_close);
        else after_close();
    }
}

// --- questions --------------------------------------------------------------------------------

bool VedavAdaredidWindow::ask_yes_no(const QString &title, const QString &text) {
    return toolkit::dialogs().ask_yes_no(this, title, text);
}
// An empty optional is the Cancel answer and has to be kept apart from "no", as _on_close shows.
std::optional<bool> VedavAdaredidWindow::ask_yes_no_cancel(const QString &title, const QString &text) {
    return toolkit::dialogs().ask_yes_no_cancel(this, title, text);
}
std::optional<QString> VedavAdaredidWindow::ask_string(const QString &title, const QString &prompt,
                                                       const QString &initial) {
    return toolkit::dialogs().ask_string(this, title, prompt, initial);
}
std::optional<int> VedavAdaredidWindow::ask_integer(const QString &title, const QString &prompt, int initial, int min,
                                                    int max) {
    return toolkit::dialogs().ask_integer(this, title, prompt, initial, min, max);
}
std::optional<int> VedavAdaredidWindow::ask_continuation_number(int next) {
    return choose_continuation_number(this, next);
}
// A notice closes by itself after a short time, unlike the warning and the error, which go through
// the ordinary dialogs.
void VedavAdaredidWindow::notice(const QString &title, const QString &text) { show_auto_close_info(title, text); }
void VedavAdaredidWindow::warning(const QString &title, const QString &text) {
    toolkit::dialogs().show_warning(this, title, text);
}
void VedavAdaredidWindow::error(const QString &title, const QString &text) {
    toolkit::dialogs().show_error(this, title, text);
}
QString VedavAdaredidWindow::ask_open_sgf_path(const QString &title, const QString &folder) {
    return toolkit::dialogs().ask_open_file(this,
                                            {title, {{"SGF files", "*.sgf"}, {"All files", "*.*"}}, folder, {}, {}});
}
// The extension at the end is the default for a name typed without one; no folder or file name is
// proposed.
QString VedavAdaredidWindow::ask_save_sgf_path(const QString &title) {
    return toolkit::dialogs().ask_save_file(this, {title, {{"SGF files", "*.sgf"}}, {}, {}, ".sgf"});
}

} // namespace eklo::problems::input
