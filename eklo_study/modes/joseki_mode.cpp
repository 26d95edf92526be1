// JosekiMode: construction, layout, menus, settings toggles and the way back to the start window.
#include "eklo_study/modes/joseki_mode.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/menu_builder.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_study/localization/localization.h"
#include "eklo_study/modes/joseki_settings.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>

namespace eklo::study {

namespace {
// The logger is fetched on the first call and kept in a function-local static, so the returned
// reference stays valid for later callers.
const core::Logger &logger() {
    static const auto log = core::get_logger(QStringLiteral("eklo.study.joseki_mode"));
    return log;
}
} // namespace

// The order of the steps matters: joseki_settings is loaded before flag() and text() read it, the
// menu variables get their values before build_menu ties entries to them, and the databases are
// opened before build_layout loads the first moves. A null settings pointer is replaced by an
// empty map, so later code can write to it without a check.
JosekiMode::JosekiMode(QWidget *parent, std::shared_ptr<QVariantMap> settings_, bool admin_mode_,
                       ModeHost *study_window, JosekiModeOptions options)
    : QWidget(parent), settings(settings_ ? std::move(settings_) : std::make_shared<QVariantMap>()),
      admin_mode(admin_mode_), random_engine(std::random_device{}()), options_(std::move(options)) {
    if (study_window) {
        // host_ is a plain pointer and cannot tell when its object is gone. The widget is
        // therefore kept beside it in a QPointer, and _back_to_main uses the host only while that
        // widget still exists.
        host_ = study_window;
        host_widget_ = study_window->host_widget();
    }
    if (parent) {
        // A parent without a layout gets one first, because the next two lines use the layout
        // without a check.
        if (!parent->layout()) new QVBoxLayout(parent);
        parent->layout()->setContentsMargins(0, 0, 0, 0);
        parent->layout()->addWidget(this);
    }
    // Resolved once and stored back, so that _save_settings later writes to the same file that is
    // read here.
    if (options_.settings_path.isEmpty()) options_.settings_path = joseki_settings_path();
    joseki_settings = load_joseki_settings(options_.settings_path);
    if (!admin_mode) {
        try {
            db = std::make_unique<JosekiDatabaseV2>(
                options_.joseki_db_path.isEmpty() ? std::nullopt : std::optional<QString>(options_.joseki_db_path));
            logger().info(
                QStringLiteral("Loaded joseki database: %1 patterns").arg(db->get_database_info().total_moves));
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("Failed to load joseki database: %1").arg(QString::fromUtf8(e.what())));
            // The info query above can throw after db has been assigned. The reset makes that case
            // look the same as a failed opening: db is null and the mode still opens.
            db.reset();
        }
    }
    // Lessons are opened in admin mode too. A failure is logged and leaves lessons_db null, so
    // code that uses it has to allow for that.
    try {
        lessons_db = std::make_unique<LessonsDatabase>(
            options_.lessons_db_path.isEmpty() ? std::nullopt : std::optional<QString>(options_.lessons_db_path));
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Failed to open the lessons database: %1").arg(QString::fromUtf8(e.what())));
    }
    label_style_var.set(text(QStringLiteral("label_style")));
    coords_var.set(flag(QStringLiteral("show_coordinates")));
    last_move_var.set(flag(QStringLiteral("show_last_move")));
    // Replay is tested first, so it wins if both flags are stored as on. In admin mode both tests
    // are false and the result is "view".
    mode_var.set(replaying()  ? QStringLiteral("replay")
                 : guessing() ? QStringLiteral("guess")
                              : QStringLiteral("view"));
    if (!admin_mode) build_menu();
    build_layout();
    if (auto *top = dynamic_cast<toolkit::TopWindow *>(window()); top && !admin_mode)
        top->on_close_request([this] { _back_to_main(); });
    // A host can set admin_editor only on a finished object, so it is still null here; the first
    // sync of the panel waits 100 ms for it.
    if (admin_mode) toolkit::scheduler().after(this, 100, [this] { _sync_admin_panel_fields(); });
    logger().info(QStringLiteral("JosekiMode initialized"));
}

// Scheduled callbacks capture this, so those still pending are cancelled before the members they
// would use are destroyed.
JosekiMode::~JosekiMode() { toolkit::scheduler().cancel_all(this); }

bool JosekiMode::flag(const QString &key) const { return setting_flag(joseki_settings, key); }
bool JosekiMode::replaying() const { return !admin_mode && flag(QStringLiteral("replay_mode")); }
bool JosekiMode::guessing() const { return !admin_mode && flag(QStringLiteral("guess_mode")); }
QString JosekiMode::text(const QString &key) const { return setting_text(joseki_settings, key); }
// Changes the settings in memory only; a caller that wants them kept follows with _save_settings,
// as the toggles below do.
void JosekiMode::set_setting(const QString &key, core::OrderedJson value) {
    joseki_settings.set(key, std::move(value));
}

void JosekiMode::_save_settings() { save_joseki_settings(joseki_settings, options_.settings_path); }

// Needs a QMainWindow around the mode. In another kind of window it returns early and menu_bar
// stays null.
void JosekiMode::build_menu() {
    auto *main_window = qobject_cast<QMainWindow *>(window());
    if (!main_window) return;
    menu_bar = new QMenuBar(main_window);
    main_window->setMenuBar(menu_bar); // replaces (and deletes) the window's previous menu bar
    auto mode_menu = toolkit::MenuBuilder::add_to(menu_bar, study::tr(QStringLiteral("study_mode")));
    // The three radio entries share mode_var, so choosing one unmarks the others. Their value
    // strings are the same ones the constructor sets and _switch_mode compares, and have to be
    // changed together.
    mode_menu.radio(study::tr(QStringLiteral("view_game")), mode_var, QStringLiteral("view"),
                    [this] { _switch_mode(QStringLiteral("view")); });
    mode_menu.radio(study::tr(QStringLiteral("guess_next")), mode_var, QStringLiteral("guess"),
                    [this] { _switch_mode(QStringLiteral("guess")); });
    mode_menu.radio(study::tr(QStringLiteral("practice")), mode_var, QStringLiteral("replay"),
                    [this] { _switch_mode(QStringLiteral("replay")); });
    mode_menu.separator();
    mode_menu.command(study::tr(QStringLiteral("back_to_menu")), [this] { _back_to_main(); });

    auto settings_menu = toolkit::MenuBuilder::add_to(menu_bar, study::tr(QStringLiteral("settings")));
    settings_menu.command(study::tr(QStringLiteral("settings")) + QStringLiteral("..."),
                          [this] { _show_settings_dialog(); });
    settings_menu.separator();
    settings_menu.command(study::tr(QStringLiteral("first_move")) + QStringLiteral("..."),
                          [this] { _show_first_move_dialog(); });
    // Both entries call the same handler, which learns the choice from label_style_var; the
    // strings "letters" and "dots" are what goes into the settings.
    settings_menu.radio(study::tr(QStringLiteral("show_letters")), label_style_var, QStringLiteral("letters"),
                        [this] { _toggle_label_style(); });
    settings_menu.radio(study::tr(QStringLiteral("show_dots")), label_style_var, QStringLiteral("dots"),
                        [this] { _toggle_label_style(); });
    settings_menu.check(study::tr(QStringLiteral("show_coords")), coords_var, [this] { _toggle_coordinates(); });
    settings_menu.check(QStringLiteral("Show Last Move Marker"), last_move_var, [this] { _toggle_last_move(); });
    settings_menu.separator();
    settings_menu.command(QStringLiteral("Reset to Defaults"), [this] { _reset_settings(); });

    auto lessons_menu = toolkit::MenuBuilder::add_to(menu_bar, QStringLiteral("Lessons"));
    lessons_menu.command(QStringLiteral("📋 List Lessons"), [this] { _show_lessons_list(); });
    lessons_menu.separator();
    lessons_menu.command(QStringLiteral("✏️ Lessons Editor (Teacher)"), [this] { _open_lessons_editor(); });
}

// Builds the widgets first and fills them last, because the closing calls start the clock, draw
// the board and load the first moves into what was created above.
void JosekiMode::build_layout() {
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(5, 5, 5, 5);

    auto *board_frame = new QGroupBox(QStringLiteral("Joseki Board"), this);
    auto *board_layout = new QVBoxLayout(board_frame);
    board_layout->setContentsMargins(5, 5, 5, 5);
    board_canvas = new toolkit::TagCanvas(board_frame);
    board_canvas->setFixedSize(550, 550);
    board_canvas->set_background(QColor(QStringLiteral("#DEB887")));
    board_canvas->bind(toolkit::CanvasEvent::Press,
                       [this](const toolkit::CanvasHit &hit) { _on_board_click(hit.pos.x(), hit.pos.y()); });
    board_layout->addWidget(board_canvas, 0, Qt::AlignHCenter);
    // The scene wraps the canvas and the renderer draws through the scene, so they can only be
    // created in this order. The renderer is also handed the board and the shared settings map.
    scene_ = std::make_unique<shared::SceneBoardCanvas>(*board_canvas);
    board_renderer = std::make_unique<shared::GoBoardRenderer>(scene_.get(), &board, settings, 27, 35);

    auto *buttons = new QHBoxLayout();
    const QFontMetrics metrics(font());
    auto make_button = [&](const QString &label, auto fn) {
        auto *button = new QPushButton(label, board_frame);
        // Gives the buttons a common least width, measured in the mode's font: with a zero 8
        // pixels wide it is 8 * 12 + 12 = 108 pixels. A longer label can still make its button
        // wider.
        button->setMinimumWidth(metrics.horizontalAdvance(QLatin1Char('0')) * 12 + 12);
        connect(button, &QPushButton::clicked, this, fn);
        buttons->addWidget(button);
        return button;
    };
    start_button = make_button(QStringLiteral("⏮ Start"), [this] { _go_to_start(); });
    prev_button = make_button(QStringLiteral("◀ Prev"), [this] { _prev_move(); });
    next_button = make_button(QStringLiteral("Next ▶"), [this] { _next_move(); });
    tenuki_button = make_button(QStringLiteral("Tenuki ⏭"), [this] { _tenuki(); });
    board_layout->addLayout(buttons);
    outer->addWidget(board_frame, 1);

    // One shortcut per key on the mode's window: each press steps exactly once.
    auto *left = new QShortcut(QKeySequence(Qt::Key_Left), this, [this] { _prev_move(); });
    auto *right = new QShortcut(QKeySequence(Qt::Key_Right), this, [this] { _next_move(); });
    // Window context lets the arrow keys step through the moves while the focus is on another
    // widget of the same window, such as a button.
    left->setContext(Qt::WindowShortcut);
    right->setContext(Qt::WindowShortcut);
    board_canvas->setFocus();

    // In admin mode this panel is not built, so timer_label, stats_label, mode_line and
    // comment_text stay null. Code that writes to them has to check first.
    if (!admin_mode) {
        auto *panel = new QWidget(this);
        panel->setFixedWidth(280);
        auto *panel_layout = new QVBoxLayout(panel);
        panel_layout->setContentsMargins(0, 0, 0, 0);
        auto *stats_frame = new QGroupBox(QStringLiteral("Statistics"), panel);
        auto *stats_layout = new QVBoxLayout(stats_frame);
        stats_layout->setContentsMargins(5, 5, 5, 5);
        timer_label = new QLabel(QStringLiteral("Time: 00:00"), stats_frame);
        QFont timer_font(QStringLiteral("Arial"), 10);
        timer_font.setBold(true);
        timer_label->setFont(timer_font);
        stats_label = new QLabel(QStringLiteral("Variations: 0\nMoves: 0"), stats_frame);
        stats_label->setFont(QFont(QStringLiteral("Arial"), 9));
        stats_label->setAlignment(Qt::AlignLeft);
        mode_line = new QLabel(stats_frame);
        mode_line->setFont(QFont(QStringLiteral("Arial"), 9));
        mode_line->setWordWrap(true);
        stats_layout->addWidget(timer_label);
        stats_layout->addWidget(stats_label);
        stats_layout->addWidget(mode_line);
        panel_layout->addWidget(stats_frame);
        auto *comment_frame = new QGroupBox(QStringLiteral("Comment"), panel);
        auto *comment_layout = new QVBoxLayout(comment_frame);
        comment_layout->setContentsMargins(5, 5, 5, 5);
        comment_text = new QTextEdit(comment_frame);
        comment_text->setReadOnly(true);
        comment_text->setFont(QFont(QStringLiteral("Arial"), 9));
        comment_text->setWordWrapMode(QTextOption::WordWrap);
        comment_layout->addWidget(comment_text);
        panel_layout->addWidget(comment_frame, 1);
        outer->addWidget(panel);
    }

    _start_timer();
    _refresh_board();
    logger().info(QStringLiteral("Loading first moves from joseki tree..."));
    _load_next_layer();
    // The first refresh drew the board before the tree was read; this one is needed to show the
    // continuations that _load_next_layer has just fetched.
    _refresh_board();
    // A replay mode saved on chooses no sequence at opening; the mode line says how to get one.
    update_mode_line();
}

// The radio entry has already changed label_style_var when this runs, so the handler copies the
// value into the settings, saves them and redraws.
void JosekiMode::_toggle_label_style() {
    set_setting(QStringLiteral("label_style"), label_style_var.get());
    _save_settings();
    _refresh_board();
}

void JosekiMode::_toggle_coordinates() {
    set_setting(QStringLiteral("show_coordinates"), coords_var.get());
    // The renderer was given this shared map and not joseki_settings, so the value goes into both.
    // Only joseki_settings is written to the file.
    settings->insert(QStringLiteral("show_coordinates"), coords_var.get());
    _save_settings();
    _refresh_board();
}

void JosekiMode::_toggle_last_move() {
    set_setting(QStringLiteral("show_last_move"), last_move_var.get());
    _save_settings();
    _refresh_board();
}

void JosekiMode::_reset_settings() {
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Reset Settings"),
                                       QStringLiteral("Reset all Joseki settings to defaults?")))
        return;
    joseki_settings = default_joseki_settings();
    // The menu marks follow these variables and not joseki_settings, so replacing the settings
    // would leave old marks standing without these three lines.
    label_style_var.set(text(QStringLiteral("label_style")));
    coords_var.set(flag(QStringLiteral("show_coordinates")));
    last_move_var.set(flag(QStringLiteral("show_last_move")));
    _save_settings();
    _refresh_board();
}

// Turns the other training mode off before the chosen one is turned on, so guess and replay do not
// run together. Any string other than "guess" and "replay" means plain viewing and turns both off.
void JosekiMode::_switch_mode(const QString &mode) {
    mode_var.set(mode);
    if (mode == QLatin1String("guess")) {
        _disable_replay_mode();
        _enable_guess_mode();
    } else if (mode == QLatin1String("replay")) {
        _disable_guess_mode();
        _enable_replay_mode();
    } else {
        _disable_guess_mode();
        _disable_replay_mode();
    }
}

// Looks for a host in three places, and the first one found ends the search: the one saved at
// construction, a direct child of the window, then the window itself. If none is found the window
// is closed and the application quits.
void JosekiMode::_back_to_main() {
    try {
        if (host_ && host_widget_) {
            logger().info(QStringLiteral("Returning to mode selector via saved reference"));
            host_widget_->window()->resize(850, 780);
            host_->_show_mode_selector();
            return;
        }
        // Without a parent the mode is its own window and has no host around it, so the function
        // ends here and closes nothing.
        if (!parentWidget()) return;
        for (QObject *child : window()->children()) {
            if (auto *host = dynamic_cast<ModeHost *>(child)) {
                logger().info(QStringLiteral("Returning to mode selector"));
                host->host_widget()->resize(850, 780);
                host->_show_mode_selector();
                // Leaves the loop at once, since showing the selector may change the list of
                // children being walked.
                return;
            }
        }
        if (auto *host = dynamic_cast<ModeHost *>(window())) {
            logger().info(QStringLiteral("Returning to mode selector"));
            host->host_widget()->resize(850, 780);
            host->_show_mode_selector();
            return;
        }
        logger().info(QStringLiteral("StudyMainWindow not found, closing application from Joseki Mode"));
        QWidget *top = window();
        // The constructor tied a TopWindow's close request to this very function, so the window is
        // ended through destroy_window instead. For other windows deleteLater waits for the event
        // loop, which lets this method finish on a living object.
        if (auto *tw = dynamic_cast<toolkit::TopWindow *>(top)) tw->destroy_window();
        else top->deleteLater();
        QApplication::quit();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error returning to main: %1").arg(QString::fromUtf8(e.what())));
        // An error while returning also ends the application, so the user is not left in a mode
        // that has no way out.
        QApplication::quit();
    }
}

} // namespace eklo::study
