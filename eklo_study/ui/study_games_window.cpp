/*
 * Builds the study window and keeps its menu, labels and size in step with the login, the language
 * and the screen. The constructor opens the databases, reads the settings and only then makes the
 * widgets, since these take their sizes and texts from what was loaded. The games panel and the
 * study panel share one container and take turns being visible; their buttons and the menu entries
 * hand over to the methods that run a session. A language change throws the container away and
 * builds it again, so widget pointers hold only until the next rebuild. Closing detaches the
 * diagram window and stops the clock before the databases are closed.
 */
#include "eklo_study/ui/study_games_window.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/keys.h"
#include "eklo_core/toolkit/menu_builder.h"
#include "eklo_core/toolkit/screen_fit.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_games_db/data/games_database.h"
#include "eklo_study/auth/auth_manager.h"
#include "eklo_study/core/spaced_repetition.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/localization/localization.h"
#include "eklo_study/ui/board2_manager.h"
#include "eklo_study/ui/diagram_window.h"
#include "eklo_study/ui/games_list.h"
#include "eklo_study/ui/login_dialog.h"
#include "eklo_study/ui/session_texts.h"
#include "eklo_study/utils/study_home.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include <exception>

namespace eklo::study {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger(QStringLiteral("eklo.study.ui.games"));
    return logger;
}

QLabel *label_in(QWidget *parent, const QString &text, double points, bool bold = false) {
    auto *label = new QLabel(text, parent);
    label->setFont(toolkit::font_in_points(QStringLiteral("Arial"), points, bold));
    return label;
}

// Board 2 is never drawn smaller than this to make room for the rows around it.
constexpr int MIN_BOARD2_SIDE = 300;

// The width is a minimum counted in characters of the button's own font, so a longer translated
// text can still widen the button.
QPushButton *button_in(QWidget *parent, const QString &text, int chars) {
    auto *button = new QPushButton(text, parent);
    button->setMinimumWidth(toolkit::width_in_chars(button->font(), chars));
    return button;
}

} // namespace

StudyGamesMainWindow::StudyGamesMainWindow(QWidget *parent, AuthManager *manager, StudyGamesWindowOptions options)
    : TopWindow(parent), options_(std::move(options)) {
    setWindowTitle(study::tr(QStringLiteral("study_games_window_title")));
    resize(700, 820);
    setMinimumSize(600, 600);
    // Reads options_, not the parameter, which has been moved from by now. An empty games_file
    // means that the file is picked from the installed resource folder.
    const QString path = options_.games_file.isEmpty() ? choose_games_file(installed_resource_folder())
                                                       : options_.games_file;
    // Both databases open the same path, so the games and the study records live in one file.
    games_db = std::make_unique<games::GamesDatabase>(path);
    study_db = std::make_unique<StudyDatabase>(path);
    // A manager passed in stays the caller's and must outlive this window. Without one the window
    // makes its own, held by owned_auth_. The rest of the code goes through the plain auth_manager
    // pointer and needn't know which case applies.
    if (manager) {
        auth_manager = manager;
    } else {
        owned_auth_ = std::make_unique<AuthManager>();
        auth_manager = owned_auth_.get();
    }
    // The order matters from here on: the settings need study_db, the widgets need the settings
    // (the board takes its side from board2_size) and the menu reads sr_manager. The game list
    // comes after _create_ui() because that makes the table.
    _load_settings();
    _load_active_sr_session();
    _create_ui();
    _load_game_list();
    _update_window_title();
    _bind_navigation_keys();
    on_close_request([this] { _on_close(); });
}

// The keys are bound to the window itself and not to a panel, so they last through the rebuild in
// _set_language() and the constructor binds them just once.
void StudyGamesMainWindow::_bind_navigation_keys() {
    // The keys of the help's shortcuts act as the navigation buttons do, while those are enabled
    // (the buttons are made anew with the panels, so each press looks up the current one).
    const std::pair<Qt::Key, QPushButton * StudyGamesMainWindow::*> keys[] = {
        {Qt::Key_Right, &StudyGamesMainWindow::nav_forward_btn},
        {Qt::Key_Left, &StudyGamesMainWindow::nav_back_btn},
        {Qt::Key_Home, &StudyGamesMainWindow::nav_start_btn},
        {Qt::Key_End, &StudyGamesMainWindow::nav_end_btn},
        {Qt::Key_PageUp, &StudyGamesMainWindow::nav_back10_btn},
        {Qt::Key_PageDown, &StudyGamesMainWindow::nav_forward10_btn}};
    for (const auto &[key, button] : keys)
        toolkit::bind_key(this, QKeySequence(key), [this, button] {
            if (QPushButton *target = this->*button; target && target->isEnabled()) target->click();
        });
}

// _on_close() has already destroyed the diagram window and cleared the pointer if the window was
// closed the usual way. This covers a window deleted without that.
StudyGamesMainWindow::~StudyGamesMainWindow() {
    if (current_study_window) current_study_window->destroy_window();
}

// The values are gathered in a fresh GamesWindowSettings and assigned in one go at the end. A key
// that isn't stored therefore gets the built-in default, not the value in use before the call.
void StudyGamesMainWindow::_load_settings() {
    const QVariantMap stored = study_db->get_all_settings();
    // Tests for the key and not for an empty value, so a text stored as empty stays empty instead
    // of turning into the fallback.
    const auto text = [&](const char *key, const QString &fallback) {
        return stored.contains(QLatin1String(key)) ? stored.value(QLatin1String(key)).toString() : fallback;
    };
    // Text that isn't a whole number, such as "abc" or "12.5", gives the fallback. There is no
    // range check: a stored -5 is returned as -5, so code using these numbers has to handle zero
    // and negatives itself, as _view_game() does with its limit.
    const auto number = [&](const char *key, int fallback) {
        bool ok = false;
        const int value = text(key, QString::number(fallback)).toInt(&ok);
        return ok ? value : fallback;
    };
    // Only the exact text "true" counts as set. A stored "True" or "1" reads as false even where
    // the fallback is true; the fallback is for a missing key alone.
    const auto flag = [&](const char *key, bool fallback) {
        return text(key, fallback ? QStringLiteral("true") : QStringLiteral("false")) == QLatin1String("true");
    };
    GamesWindowSettings s;
    s.diagram_mode = text("diagram_mode", s.diagram_mode);
    s.diagram_moves_count = number("diagram_moves_count", s.diagram_moves_count);
    s.board1_size = number("board1_size", s.board1_size);
    s.board2_size = number("board2_size", s.board2_size);
    s.hint_size = number("hint_size", s.hint_size);
    s.max_attempts = number("max_attempts", s.max_attempts);
    s.hide_move_numbers = flag("hide_move_numbers", s.hide_move_numbers);
    s.hint_board1_enabled = flag("hint_board1_enabled", s.hint_board1_enabled);
    s.hint_board1_size = number("hint_board1_size", s.hint_board1_size);
    s.hint_board2_enabled = flag("hint_board2_enabled", s.hint_board2_enabled);
    s.hint_board2_size = number("hint_board2_size", s.hint_board2_size);
    s.hint_board2_after = number("hint_board2_after", s.hint_board2_after);
    s.hint_board2_reduce_per_attempt = number("hint_board2_reduce_per_attempt", s.hint_board2_reduce_per_attempt);
    s.show_wrong_click_hint = flag("show_wrong_click_hint", s.show_wrong_click_hint);
    s.wrong_click_keep_all = flag("wrong_click_keep_all", s.wrong_click_keep_all);
    s.game_mode = text("game_mode", s.game_mode);
    s.play_as_color = text("play_as_color", s.play_as_color);
    s.sequential_chunk_size = number("sequential_chunk_size", s.sequential_chunk_size);
    s.diagram_continue_numbering = flag("diagram_continue_numbering", s.diagram_continue_numbering);
    s.diagram_smart_digits = flag("diagram_smart_digits", s.diagram_smart_digits);
    s.guess_initial_hint_size = number("guess_initial_hint_size", s.guess_initial_hint_size);
    s.guess_hint_reduce_per_attempt = number("guess_hint_reduce_per_attempt", s.guess_hint_reduce_per_attempt);
    s.guess_auto_place_after = number("guess_auto_place_after", s.guess_auto_place_after);
    s.view_moves_limit = number("view_moves_limit", s.view_moves_limit);
    s.view_auto_delay = number("view_auto_delay", s.view_auto_delay);
    settings = s;
}

// Runs at start and again on a language change. Both panels are children of container_, so
// deleting that one widget removes everything made here except the menu, which belongs to the
// window's menu bar. The user and statistics labels are filled last, once they exist.
void StudyGamesMainWindow::_create_ui() {
    _create_menu();
    container_ = new QWidget(this);
    auto *layout = new QVBoxLayout(container_);
    layout->setContentsMargins(0, 0, 0, 0);
    build_games_panel(container_);
    build_study_panel(container_);
    layout->addWidget(games_panel);
    layout->addWidget(study_panel);
    setCentralWidget(container_);
    _show_games_panel();
    _update_user_info();
    _update_statistics_summary();
}

void StudyGamesMainWindow::build_games_panel(QWidget *container) {
    games_panel = new QWidget(container);
    auto *layout = new QVBoxLayout(games_panel);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(label_in(games_panel, study::tr(QStringLiteral("study_games_title")), 24, true));
    user_info_label = label_in(games_panel, QString(), 10);
    layout->addWidget(user_info_label);

    auto *select = new QGroupBox(study::tr(QStringLiteral("select_game")), games_panel);
    auto *select_layout = new QVBoxLayout(select);
    select_layout->setContentsMargins(15, 15, 15, 15);
    auto *filter_row = new QHBoxLayout;
    filter_row->addWidget(new QLabel(study::tr(QStringLiteral("filter")) + QStringLiteral(":"), select));
    filter_var = new QLineEdit(select);
    filter_var->setMinimumWidth(toolkit::width_in_chars(filter_var->font(), 30));
    // textEdited is sent for the user's typing but not for setText(), so code that changes the
    // filter text has to apply the filter itself.
    connect(filter_var, &QLineEdit::textEdited, this, [this] { _apply_filter(); });
    filter_row->addWidget(filter_var);
    auto *clear = new QPushButton(study::tr(QStringLiteral("clear")), select);
    connect(clear, &QPushButton::clicked, this, [this] { _clear_filter(); });
    filter_row->addWidget(clear);
    filter_row->addWidget(new QLabel(study::tr(QStringLiteral("sort_by")) + QStringLiteral(":"), select));
    sort_combo = new QComboBox(select);
    sort_combo->addItems(GAME_LIST_COLUMNS);
    // activated is sent only when the user picks an entry, so code can set the combo without
    // sorting again. The entry's text is used directly as sort_column, so the entries have to be
    // column ids and not translated names.
    connect(sort_combo, &QComboBox::activated, this, [this] {
        sort_column = sort_combo->currentText();
        _apply_filter();
    });
    filter_row->addWidget(sort_combo);
    desc_check = new QCheckBox(study::tr(QStringLiteral("desc")), select);
    // Unlike the two signals above, toggled is also sent when code changes the box, so
    // setChecked() with a new value applies the filter as well.
    connect(desc_check, &QCheckBox::toggled, this, [this] { _apply_filter(); });
    filter_row->addWidget(desc_check);
    select_layout->addLayout(filter_row);

    const QList<toolkit::TreeColumn> columns = {
        {"id", study::tr("id"), 40, 20, false, Qt::AlignCenter},
        {"black", study::tr("black"), 105},
        {"white", study::tr("white"), 105},
        {"result", study::tr("result"), 50, 20, false, Qt::AlignCenter},
        {"date", study::tr("date"), 75, 20, false, Qt::AlignCenter},
        {"event", study::tr("event"), 170},
        {"moves", study::tr("moves"), 75, 20, false, Qt::AlignCenter},
    };
    games_tree = new toolkit::TreeTable(columns, false, select);
    games_tree->set_select_mode(toolkit::SelectMode::Browse);
    games_tree->on_heading_click(this, [this](const QString &column) { _sort_games_by(column); });
    // A double click that hits no row comes with an empty id and does nothing. If an override is
    // set it replaces the normal action completely: the running session isn't closed and no study
    // is started from here.
    games_tree->on_double_click(this, [this](const QString &iid, const QString &) {
        if (!iid.isEmpty() && list_double_click_override) {
            list_double_click_override();
        } else if (!iid.isEmpty()) {
            close_active_run();
            _start_study();
        }
    });
    games_tree->on_right_click(this,
                               [this](const QString &iid, const QPoint &global) { open_context_menu(iid, global); });
    select_layout->addWidget(games_tree, 1);
    layout->addWidget(select, 1);

    // One button of the rows below; the width is in characters, as button_in() expects.
    struct QuickButton {
        QString text;
        int width;
        std::function<void()> action;
    };
    const QList<QList<QuickButton>> rows = {
        {{QStringLiteral("📚 ") + study::tr("full_study_short"), 20, [this] { _quick_start_mode("full_study"); }},
         {QStringLiteral("🎯 ") + study::tr("guess_next_move"), 20, [this] { _quick_start_mode("guess_next_move"); }},
         {QStringLiteral("🧠 ") + study::tr("sequential_short"), 18,
          [this] { _quick_start_mode("sequential_memorization"); }}},
        {{QStringLiteral("🎓 ") + study::tr("spaced_repetition"), 20, [this] { _start_spaced_repetition(); }},
         {QStringLiteral("👁 ") + study::tr("view_game"), 20, [this] { _view_game(); }},
         {QStringLiteral("🎲 ") + study::tr("random_game"), 18, [this] { _select_random_game(); }}},
        {{QStringLiteral("▶ ") + study::tr("continue_session"), 20, [this] { _continue_session(); }}},
    };
    // The panel can be built more than once, and after a rebuild the old entries would point to
    // deleted buttons.
    quick_buttons.clear();
    for (const auto &row : rows) {
        auto *line = new QHBoxLayout;
        for (const auto &spec : row) {
            auto *button = button_in(games_panel, spec.text, spec.width);
            // The connection keeps its own copy of the action, so the button still works after the
            // local table is gone.
            connect(button, &QPushButton::clicked, this, spec.action);
            quick_buttons.append(button);
            line->addWidget(button);
        }
        line->addStretch(1);
        layout->addLayout(line);
    }
    auto *summary = new QGroupBox(study::tr(QStringLiteral("statistics_summary")), games_panel);
    auto *summary_layout = new QVBoxLayout(summary);
    summary_layout->setContentsMargins(10, 10, 10, 10);
    // A placeholder: _update_statistics_summary() replaces it at the end of _create_ui().
    info_label = new QLabel(study::tr(QStringLiteral("no_statistics_yet")), summary);
    info_label->setAlignment(Qt::AlignLeft);
    summary_layout->addWidget(info_label);
    layout->addWidget(summary);
}

// Builds the panel in its idle state, with the navigation, view and session buttons disabled. A
// run enables what it needs, and the labels start with neutral texts until then.
void StudyGamesMainWindow::build_study_panel(QWidget *container) {
    study_panel = new QWidget(container);
    auto *layout = new QVBoxLayout(study_panel);
    layout->setContentsMargins(5, 5, 5, 5);
    game_info_label = label_in(study_panel, QString(), 10, true);
    game_info_label->setStyleSheet(QStringLiteral("color: blue"));
    layout->addWidget(game_info_label);
    board2_canvas = new toolkit::TagCanvas(study_panel);
    board2_canvas->set_background(QColor(QStringLiteral("#DCB35C")));
    // The configured side is only the starting size; _size_board2_for_screen() may shrink it later
    // to fit the screen.
    board2_canvas->setFixedSize(settings.board2_size, settings.board2_size);
    layout->addWidget(board2_canvas, 0, Qt::AlignHCenter);
    auto *nav_row = new QHBoxLayout;
    nav_buttons.clear();
    // Pairs the address of each button member with its sign, so one loop fills the members and
    // nav_buttons with the same pointers. No click handler is attached here: for a replay
    // _view_game() connects them to _view_nav().
    for (auto [slot, text] :
         {std::pair{&nav_start_btn, u"⏮"}, std::pair{&nav_back10_btn, u"◀◀"}, std::pair{&nav_back_btn, u"◀"},
          std::pair{&nav_forward_btn, u"▶"}, std::pair{&nav_forward10_btn, u"▶▶"}, std::pair{&nav_end_btn, u"⏭"}}) {
        *slot = button_in(study_panel, QString::fromUtf16(text), 4);
        (*slot)->setEnabled(false);
        nav_buttons.append(*slot);
        nav_row->addWidget(*slot);
    }
    layout->addLayout(nav_row);
    auto *view_row = new QHBoxLayout;
    // These two also stay without a handler until _view_game() connects them.
    view_auto_btn = button_in(study_panel, QStringLiteral("▶ Auto"), 10);
    view_back_btn = button_in(study_panel, QStringLiteral("◀ Back"), 10);
    for (auto *button : {view_auto_btn, view_back_btn}) {
        button->setEnabled(false);
        view_row->addWidget(button);
    }
    layout->addLayout(view_row);
    auto *session = new QGroupBox(study::tr(QStringLiteral("session")), study_panel);
    auto *session_layout = new QVBoxLayout(session);
    session_layout->setContentsMargins(5, 5, 5, 5);
    auto *clock_row = new QHBoxLayout;
    timer_label = label_in(session, study::tr(QStringLiteral("time_zero")), 11, true);
    timer_label->setStyleSheet(QStringLiteral("color: blue"));
    attempt_stats_label = label_in(session, study::tr(QStringLiteral("attempt_stats_initial")), 9);
    clock_row->addWidget(timer_label);
    clock_row->addWidget(attempt_stats_label, 1);
    session_layout->addLayout(clock_row);
    button_frame = new QWidget(session);
    auto *buttons = new QHBoxLayout(button_frame);
    buttons->setContentsMargins(0, 0, 0, 0);
    pause_button = button_in(button_frame, QStringLiteral("⏸ ") + study::tr(QStringLiteral("pause")), 15);
    finish_button = button_in(button_frame, QStringLiteral("✓ ") + study::tr(QStringLiteral("finish_session")), 15);
    for (auto *button : {pause_button, finish_button}) {
        button->setEnabled(false);
        buttons->addWidget(button);
    }
    // Pause and finish are connected once, here, and not anew for each replay. Which action fits
    // is decided at the time of the click.
    connect(pause_button, &QPushButton::clicked, this, [this] { _toggle_pause(); });
    // During a series' game the finish button pauses the series.
    connect(finish_button, &QPushButton::clicked, this, [this] {
        // With no session mode set the comparison is false, so the click goes to
        // _finish_session().
        if (session_game_mode == QLatin1String("spaced_repetition")) _pause_sr_session();
        else _finish_session(false);
    });
    session_layout->addWidget(button_frame);
    feedback_label = label_in(session, study::tr(QStringLiteral("select_game_to_start")), 9);
    feedback_label->setStyleSheet(QStringLiteral("color: grey"));
    session_layout->addWidget(feedback_label);
    layout->addWidget(session);
    layout->addStretch(1);
}

// One panel is hidden before the other is shown, so the layout never has to make room for both.
// is_studying is set together with the visible panel, so panels should be switched only through
// this method and its counterpart.
void StudyGamesMainWindow::_show_games_panel() {
    study_panel->hide();
    games_panel->show();
    is_studying = false;
}

void StudyGamesMainWindow::_show_study_panel() {
    games_panel->hide();
    study_panel->show();
    is_studying = true;
}

// Builds the whole menu from nothing. The translated texts, the signed-in line and the state of
// the logout entry are fixed at that moment, which is why login, logout and a language change all
// call this again. Entries looked up before a call belong to the old menu.
void StudyGamesMainWindow::_create_menu() {
    QMenuBar *bar = menuBar();
    bar->clear();
    auto file = toolkit::MenuBuilder::add_to(bar, study::tr(QStringLiteral("file")));
    file.command(study::tr("import_sgf_file"), [this] { _import_sgf(); });
    file.command(study::tr("import_folder"), [this] { _import_folder(); });
    file.separator();
    if (const auto user = auth_manager->get_current_user()) file.label(QStringLiteral("Signed in: ") + *user);
    else file.label(QStringLiteral("Not signed in"));
    file.command(
        QStringLiteral("Login / Register..."), [this] { _show_login_dialog(); }, QStringLiteral("Ctrl+L"));
    // The login state is read once, while the entry is made; it doesn't follow a later login by
    // itself.
    file.command(
        study::tr("logout"), [this] { _logout(); }, QString(), auth_manager->is_logged_in());
    file.separator();
    file.command(study::tr("exit"), [this] { close(); });

    auto game = toolkit::MenuBuilder::add_to(bar, study::tr(QStringLiteral("game")));
    game_menu = game.menu();
    game.command(QStringLiteral("📚 ") + study::tr("full_study"), [this] { _quick_start_mode("full_study"); });
    game.command(QStringLiteral("🎯 ") + study::tr("guess_next_move"), [this] { _quick_start_mode("guess_next_move"); });
    game.command(QStringLiteral("  ⚙ ") + study::tr("configure_guess_next"), [this] { _configure_guess_next_move(); });
    game.separator();
    game.command(QStringLiteral("🧠 ") + study::tr("sequential_mem"),
                 [this] { _quick_start_mode("sequential_memorization"); });
    game.command(QStringLiteral("  ⚙ ") + study::tr("configure_sequential"), [this] { _configure_sequential(); });
    game.separator();
    // The new entries replace the ones from the previous menu, and their state has to be set again
    // right away: whether sr_manager exists decides it.
    sr_menu_actions = {
        game.command(QStringLiteral("🎓 ") + study::tr("spaced_repetition_study"),
                     [this] { _start_spaced_repetition(); }),
        game.command(QStringLiteral("▶️ ") + study::tr("continue_study"), [this] { _continue_sr_study(); }),
        game.command(QStringLiteral("⏹ ") + study::tr("stop_study"), [this] { _stop_sr_study(); }),
        game.command(QStringLiteral("📊 ") + study::tr("study_statistics"), [this] { _show_sr_statistics(); })};
    _update_sr_menu_state(sr_manager != nullptr);
    game.separator();
    game.command(study::tr("random_game"), [this] { _select_random_game(); });
    game.command(QStringLiteral("👁 ") + study::tr("view_game"), [this] { _view_game(); });
    game.separator();
    game.command(QStringLiteral("⚙ ") + study::tr("settings") + QStringLiteral("..."), [this] { _open_settings(); });

    auto stats = toolkit::MenuBuilder::add_to(bar, study::tr(QStringLiteral("statistics")));
    stats.command(study::tr("session_statistics"), [this] { _view_session_statistics(); });
    auto language = toolkit::MenuBuilder::add_to(bar, study::tr(QStringLiteral("language_menu")));
    language.command(study::tr("english"), [this] { _set_language("en"); });
    language.command(study::tr("ukrainian"), [this] { _set_language("uk"); });
    auto help = toolkit::MenuBuilder::add_to(bar, study::tr(QStringLiteral("help")));
    help.command(study::tr("how_to_use"), [this] { _show_help(); });
    help.command(study::tr("about"), [this] { _show_about(); });
}

// Finds an entry by its visible texts, so the caller has to pass them in the current language and
// with their leading signs and spaces. It returns null if nothing matches, and goes on searching
// if a menu with the right title lacks the entry.
QAction *StudyGamesMainWindow::menu_entry(const QString &menu, const QString &label) const {
    for (QAction *top : menuBar()->actions()) {
        if (top->text() != menu || !top->menu()) continue;
        for (QAction *action : top->menu()->actions())
            if (action->text() == label) return action;
    }
    return nullptr;
}

void StudyGamesMainWindow::_set_language(const QString &code) {
    Localization::set_language(code);
    // During a run only the menu changes language. Rebuilding the panels would delete the board
    // being played on, so they keep their old texts until they are next built.
    if (run_active()) {
        _create_menu();
        return;
    }
    _create_menu();
    board2_manager.reset(); // its canvas goes with the panels
    game_controller.reset();
    sort_column = QStringLiteral("id");
    // Deleted at once and not later. Until _create_ui() has run, the panel, label and button
    // members still point to deleted widgets, so nothing that uses them may be put in between.
    delete container_;
    container_ = nullptr;
    _create_ui();
    _load_game_list();
    _update_window_title();
}

// Works out how large board 2 can be without pushing the window off the screen. If the room is
// unknown or the panel isn't built yet, the configured size is used as it is.
int StudyGamesMainWindow::_board2_side_on_screen() const {
    const QSize room = toolkit::room_on_screen(this);
    if (room.isEmpty() || !study_panel || !board2_canvas) return settings.board2_size;
    // The study panel's rows above and below the board (its title, the navigation, the session box)
    // and the menu bar take their own least height; the board has what is left.
    const int around = study_panel->minimumSizeHint().height() - board2_canvas->minimumHeight() +
                       menuBar()->sizeHint().height();
    // With 375 around it and 800 of room, a configured 600 becomes 425; with 600 of room the
    // result would be 225 and is raised to 300. The inner minimum keeps the lower bound from
    // passing the upper one, which std::clamp requires: a configured 250 stays 250.
    return std::clamp(room.height() - around, std::min(settings.board2_size, MIN_BOARD2_SIDE), settings.board2_size);
}

void StudyGamesMainWindow::_size_board2_for_screen() {
    const int side = _board2_side_on_screen();
    board2_canvas->setFixedSize(side, side);
    // The canvas can be resized before a run has made the manager; if there is one, it has to
    // learn the new side as well.
    if (board2_manager) board2_manager->set_board_size(side);
}

// Sizes the main window around the board and centers it, or centers it together with the diagram
// window as one pair. It reads the canvas's actual width, so _size_board2_for_screen() has to come
// first if the board should fit the screen.
void StudyGamesMainWindow::_position_windows() {
    // Lets pending layout and show events run before sizes are read. Other queued handlers can run
    // here too.
    QApplication::processEvents();
    const int side = board2_canvas->width();
    const int main_width = side + 100;
    const int main_height = side + 300;
    // Qt won't go below this minimum: a board of 300 asks for 400 by 600 and gets a window 600
    // wide.
    setMinimumSize(600, 600);
    resize(main_width, main_height);
    const QRect screen = (this->screen() ? this->screen() : QApplication::primaryScreen())->availableGeometry();
    if (current_study_window) {
        // Beside the main window, as large as the screen leaves room for.
        const QSize room = toolkit::room_on_screen(current_study_window);
        // For a board1_size of 600 the window wants 640. Beside a main window of 700, with room of
        // 1280 by 760, the width leaves 1280 - 700 - 20 = 560, so 560 is used. The lower limit of
        // 260 wins even where the room is smaller.
        int diagram_side = settings.board1_size + 40;
        if (!room.isEmpty())
            diagram_side = std::max(260, std::min({diagram_side, room.height(), room.width() - main_width - 20}));
        current_study_window->resize(diagram_side, diagram_side);
        const int total = main_width + diagram_side + 20;
        // The diagram stands on the left and the main window 20 pixels to its right. If the pair
        // is wider than the screen, the difference is negative and the maximum keeps the left edge
        // at 0.
        const int x = std::max(0, (screen.width() - total) / 2);
        const int y = std::max(0, (screen.height() - std::max(main_height, diagram_side)) / 2);
        current_study_window->move(x, y);
        move(x + diagram_side + 20, y);
        return;
    }
    move(std::max(0, (screen.width() - main_width) / 2), std::max(0, (screen.height() - main_height) / 2));
}

void StudyGamesMainWindow::_update_statistics_summary() {
    if (info_label) info_label->setText(statistics_summary_text(study_db->get_overall_stats()));
}

void StudyGamesMainWindow::_update_user_info() {
    if (!user_info_label) return;
    if (const auto user = auth_manager->get_current_user()) {
        user_info_label->setText(QStringLiteral("👤 ") + *user);
        user_info_label->setStyleSheet(QStringLiteral("color: green"));
    } else {
        user_info_label->setText(QStringLiteral("👤 ") + study::tr(QStringLiteral("not_logged_in")));
        user_info_label->setStyleSheet(QStringLiteral("color: red"));
    }
}

// The offline mark appears only behind a user's name; without a user the plain title is set and
// the offline state isn't asked for.
void StudyGamesMainWindow::_update_window_title() {
    const auto user = auth_manager->get_current_user();
    if (!user) {
        setWindowTitle(study::tr(QStringLiteral("study_games_window_title")));
        return;
    }
    QString title = study::tr(QStringLiteral("study_games_title")) + QStringLiteral(" - ") + *user;
    if (auth_manager->is_offline_mode()) title += QStringLiteral(" (Offline)");
    setWindowTitle(title);
}

void StudyGamesMainWindow::_show_login_dialog() {
    // Handed to the dialog to be called on its own terms. It captures this window, which therefore
    // has to exist whenever the dialog calls it.
    const auto refresh = [this] {
        _update_window_title();
        _update_user_info();
        _load_game_list();
        _create_menu();
    };
    LoginDialog::open(this, *auth_manager, refresh);
    // Done after open() returns whether or not a login took place; the labels and the list are
    // refreshed only for a user who is logged in.
    _create_menu();
    if (auth_manager->is_logged_in()) {
        _update_user_info();
        _update_window_title();
        _load_game_list();
    }
}

// Nothing changes unless the user confirms. The title, label, menu and list are refreshed only
// after the manager has logged out, because they read their state from it.
void StudyGamesMainWindow::_logout() {
    if (!toolkit::dialogs().ask_yes_no(this, study::tr(QStringLiteral("logout")),
                                       QStringLiteral("Are you sure you want to logout?")))
        return;
    auth_manager->logout();
    _update_window_title();
    _update_user_info();
    _create_menu();
    _load_game_list();
}

void StudyGamesMainWindow::_on_close() {
    try {
        if (current_study_window) {
            // The handler is emptied first, so that destroying the diagram window doesn't call
            // back into this window while it is closing. Clearing the pointer afterwards keeps the
            // destructor from destroying it a second time.
            current_study_window->on_close = {};
            current_study_window->destroy_window();
            current_study_window = nullptr;
        }
        // The clock job is cancelled before the databases close, so it can't run against closed
        // ones.
        if (timer_job) toolkit::scheduler().cancel(*timer_job);
        timer_job.reset();
        games_db->close();
        study_db->close();
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Error during close: %1").arg(QString::fromUtf8(e.what())));
    }
    // Stands outside the try block, so an error while closing is logged and the window still goes
    // away.
    destroy_window();
}

} // namespace eklo::study
