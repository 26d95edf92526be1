/*
 * Shows one node of a fuseki tree at a time, as a list of continuations, a board and a list of
 * games, where node 0 is the root. _load_position reads the path to the node and refreshes the
 * panels from it, using the window thread's own connection through browser_. Longer reads, such as
 * statistics, filtered counts and game lists, run on detached threads with connections of their
 * own and post their results back through qApp. Results can arrive late, so generation_ marks the
 * base and games_request_ the game list they were asked for, and outdated ones are dropped. The
 * destructor waits for the threads.
 */
#include "eklo_study/modes/fuseki_viewer.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/menu_builder.h"
#include "eklo_core/toolkit/var_binders.h"
#include "eklo_games_db/core/games_base.h"
#include "eklo_games_db/ui/universal_game_viewer.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <thread>

namespace eklo::study {

namespace {

constexpr int CELL_SIZE = 24;

// The logger is made at first use. C++ makes that initialisation run once even when worker threads
// get here together, and workers do log through this function.
const core::Logger &fuseki_log() {
    static const core::Logger log = core::get_logger(QStringLiteral("eklo.study.fuseki"));
    return log;
}

// Sizes are often computed from the cell size and may truncate to 0, which Qt refuses as a point
// size; the lower bound of 1 prevents that.
QFont arial(int size, bool bold = false) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(std::max(1, size));
    font.setBold(bold);
    return font;
}

// Creating the layout with the box as parent installs it. Callers get it back with layout() and
// cast it to QVBoxLayout, so the layout type here must stay as it is.
QGroupBox *group(const QString &title, QWidget *parent) {
    auto *box = new QGroupBox(title, parent);
    new QVBoxLayout(box);
    return box;
}

} // namespace

FusekiViewer::FusekiViewer(QMainWindow *parent, QVariantMap params, const QString &subbase, bool auto_load)
    : QWidget(parent), conn_params(std::move(params)), subbase_id(subbase.isEmpty() ? QStringLiteral("main") : subbase),
      current_db_name(QStringLiteral("Main Database")), window_(parent) {
    if (subbase_id != QStringLiteral("main")) {
        // An id without a record keeps the main base's tables and name.
        if (const games::SubBaseConfig *record = subbase_manager.get_by_id(subbase_id)) {
            current_db_name = record->name;
            table_prefix = record->table_prefix;
        }
    }
    // The radio choice is set before the menus bind to it, and the widgets exist before the base
    // is opened and loaded, because loading writes into them.
    base_choice_.set(subbase_id);
    build_menus(parent);
    build_layout();
    _connect_database();
    if (auto_load) _load_root();
    if (window_) window_->setWindowTitle(QStringLiteral("Fuseki Viewer - %1").arg(current_db_name));
}

// The order matters: first nothing new may start, then the running threads are waited for, and
// only then do the browser and its connection go. Workers post without waiting for an answer, so
// blocking this thread cannot deadlock with them; their queued calls run later and find the
// QPointer empty.
FusekiViewer::~FusekiViewer() {
    if (run_interrupt_) run_interrupt_->store(true); // a run stops at its next game
    _stop_auto_play();
    toolkit::scheduler().cancel_all(this);
    ++games_request_;
    wait_for_workers();
    browser_.reset();
    if (connection_) connection_->close();
}

QString FusekiViewer::_get_table_name(const QString &base_table) const {
    return fuseki_table_name(table_prefix, base_table);
}

// Without a main window there is no place for a menu bar, and the viewer works without menus. The
// handlers use the board and renderer, which build_layout creates afterwards; that is fine because
// they run only when an entry is chosen.
void FusekiViewer::build_menus(QMainWindow *window) {
    if (!window) return;
    auto *bar = new QMenuBar(window);
    window->setMenuBar(bar);
    auto import = toolkit::MenuBuilder::add_to(bar, QStringLiteral("Import"));
    import_actions_ << import.command(QStringLiteral("Import Game..."), [this] { _show_update_tree_dialog(); });
    import_actions_ << import.command(QStringLiteral("Import N Games..."), [this] { _import_n_games(); });
    import.separator();
    import_actions_ << import.command(QStringLiteral("Import All Games"), [this] { _import_all_games(); });
    import.separator();
    import_actions_ << import.command(QStringLiteral("Recreate Tree (Drop All)"), [this] { _recreate_tree(); });
    auto database = toolkit::MenuBuilder::add_to(bar, QStringLiteral("Database"));
    database.command(QStringLiteral("📊 Database Statistics"), [this] { _show_database_stats(); });
    database.separator();
    database.radio(QStringLiteral("Main Database"), base_choice_, QStringLiteral("main"),
                   [this] { _switch_database(QStringLiteral("main")); });
    const QList<games::SubBaseConfig> subbases = _tree_subbases();
    if (!subbases.isEmpty()) {
        database.separator();
        auto cascade = database.submenu(QStringLiteral("SubBases"));
        for (const games::SubBaseConfig &record : subbases) {
            // The handler keeps its own copy of the id, since the list of records is local to this
            // function and gone by the time of the click.
            const QString id = record.id;
            cascade.radio(record.name, base_choice_, id, [this, id] { _switch_database(id); });
        }
    }
    auto settings = toolkit::MenuBuilder::add_to(bar, QStringLiteral("Settings"));
    settings.check(QStringLiteral("Show Move Numbers"), show_move_numbers, [this] {
        // Only the continuation labels are redrawn here. The numbers on the stones follow at the
        // next _update_board, which reads the setting.
        board_canvas->delete_items(QStringLiteral("move_label"));
        _draw_available_moves();
    });
    settings.check(QStringLiteral("Show Coordinates"), show_coords_var, [this] {
        (*render_settings_)[QStringLiteral("show_coordinates")] = show_coords_var.get();
        // The renderer has a field of its own besides the shared settings map, so both are set.
        // The move list does not depend on coordinates and is left alone.
        renderer->show_coordinates = show_coords_var.get();
        redraw_settings(false);
    });
    settings.separator();
    // Sorting and the top 10 or top 20 limits change which move stands at which place, so these
    // entries rebuild the list together with the board labels.
    settings.check(QStringLiteral("Sort by Win Rate (else by N_Games)"), sort_by_winrate,
                   [this] { redraw_settings(true); });
    settings.separator();
    settings.radio(QStringLiteral("Show All Moves"), filter_mode, QStringLiteral("all"),
                   [this] { redraw_settings(true); });
    settings.radio(QStringLiteral("Show Top 10 Only"), filter_mode, QStringLiteral("top10"),
                   [this] { redraw_settings(true); });
    settings.radio(QStringLiteral("Show Top 20 Only"), filter_mode, QStringLiteral("top20"),
                   [this] { redraw_settings(true); });
}

void FusekiViewer::build_layout() {
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    auto *panes = new QSplitter(Qt::Horizontal, this);
    outer->addWidget(panes);

    auto *left = new QWidget(panes);
    auto *left_layout = new QVBoxLayout(left);
    auto *stats_box = group(QStringLiteral("📊 Fuseki Database"), left);
    stats_label = new QLabel(QStringLiteral("Loading..."), stats_box);
    stats_box->layout()->addWidget(stats_label);
    auto *position_box = group(QStringLiteral("📍 Current Position"), left);
    position_label = new QLabel(QStringLiteral("Root position"), position_box);
    position_label->setWordWrap(true);
    position_box->layout()->addWidget(position_label);
    auto *moves_box = group(QStringLiteral("🔀 Available Moves"), left);
    auto *filter_row = new QHBoxLayout();
    filter_row->addWidget(new QLabel(QStringLiteral("Games:"), moves_box));
    for (const auto &[label, value] : {std::pair{QStringLiteral("All"), QStringLiteral("all")},
                                       std::pair{QStringLiteral("Pro"), QStringLiteral("pro")},
                                       std::pair{QStringLiteral("AI"), QStringLiteral("ai")}}) {
        auto *radio = new QRadioButton(label, moves_box);
        toolkit::bind_radio(game_type_filter, radio, value);
        filter_row->addWidget(radio);
    }
    static_cast<QVBoxLayout *>(moves_box->layout())->addLayout(filter_row);
    moves_list = new QListWidget(moves_box);
    moves_list->setFont(QFont(QStringLiteral("Consolas"), 11));
    moves_box->layout()->addWidget(moves_list);
    left_layout->addWidget(stats_box);
    left_layout->addWidget(position_box);
    left_layout->addWidget(moves_box, 1);
    // From here on a change of the filter reloads the panels. The radio buttons were bound before,
    // so binding them cannot trigger a reload while the layout is half built.
    game_type_filter.trace(this, [this](const QString &) { game_type_changed(); });
    connect(moves_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { _navigate_to_child(moves_list->row(item)); });

    auto *centre = new QWidget(panes);
    auto *centre_layout = new QVBoxLayout(centre);
    auto *board_box = group(QStringLiteral("🎯 Fuseki Position"), centre);
    board_canvas = new toolkit::TagCanvas(board_box);
    // The size goes with CELL_SIZE: the 18 gaps between 19 lines take 18 × 24 = 432 pixels, which
    // leaves 48 for the borders.
    board_canvas->setFixedSize(480, 480);
    board_canvas->setBackgroundBrush(QColor(QStringLiteral("#DEB887")));
    board_box->layout()->addWidget(board_canvas);
    move_counter = new QLabel(QStringLiteral("Move: 0"), board_box);
    move_counter->setFont(arial(12, true));
    board_box->layout()->addWidget(move_counter);
    auto *nav_box = group(QStringLiteral("⏭ Navigation"), centre);
    auto *nav_row = new QHBoxLayout();
    const QList<std::pair<QString, std::function<void()>>> buttons = {
        {QStringLiteral("🏠 Root"), [this] { _go_to_root(); }},
        {QStringLiteral("◄◄ -10"), [this] { _go_back_n(10); }},
        {QStringLiteral("◄ -1"), [this] { _go_back_n(1); }},
        {QStringLiteral("+1 ►"), [this] { _go_forward_n(1); }},
        {QStringLiteral("+10 ►►"), [this] { _go_forward_n(10); }},
        {QStringLiteral("⏩ End"), [this] { _go_to_end(); }},
        {QStringLiteral("▶ Auto Play"), [this] { _toggle_auto_play(); }},
    };
    for (const auto &[label, action] : buttons) {
        auto *button = new QPushButton(label, nav_box);
        connect(button, &QPushButton::clicked, this, action);
        nav_row->addWidget(button);
        // The button is recognised by its text, so the label in the table above and the one here
        // have to be changed together.
        if (label == QStringLiteral("▶ Auto Play")) auto_play_button = button;
    }
    static_cast<QVBoxLayout *>(nav_box->layout())->addLayout(nav_row);
    centre_layout->addWidget(board_box);
    centre_layout->addWidget(nav_box);

    auto *right = new QWidget(panes);
    auto *right_layout = new QVBoxLayout(right);
    auto *games_box = group(QStringLiteral("🎮 Games"), right);
    games_list = new QListWidget(games_box);
    games_list->setFont(arial(10));
    games_box->layout()->addWidget(games_list);
    auto *view_button = new QPushButton(QStringLiteral("📖 View Selected Game"), games_box);
    games_box->layout()->addWidget(view_button);
    right_layout->addWidget(games_box);
    connect(games_list, &QListWidget::itemActivated, this, [this] { _view_selected_game(); });
    connect(view_button, &QPushButton::clicked, this, [this] { _view_selected_game(); });
    panes->addWidget(left);
    panes->addWidget(centre);
    panes->addWidget(right);
    panes->setSizes({280, 500, 380});
    panes->setStretchFactor(0, 1);
    panes->setStretchFactor(1, 1);
    panes->setStretchFactor(2, 2);

    // The map is shared with the renderer, so a later change by the settings menu is visible to
    // both. The scene is created before the renderer, which gets plain pointers to it and to the
    // board member; both must live as long as the renderer is used.
    render_settings_ = std::make_shared<QVariantMap>(
        QVariantMap{{QStringLiteral("board_type"), QStringLiteral("Full Board")},
                    {QStringLiteral("cell_size"), CELL_SIZE},
                    {QStringLiteral("show_coordinates"), true}});
    scene = std::make_unique<shared::SceneBoardCanvas>(*board_canvas);
    renderer = std::make_unique<shared::GoBoardRenderer>(scene.get(), &board, render_settings_, CELL_SIZE);
    renderer->draw_board();
}

void FusekiViewer::log_error(const QString &text) { fuseki_log().error(text); }

// A failed attempt leaves both the connection and the browser null and the viewer open. Later
// reads then fail in checked() with an ordinary exception that each panel handles for itself.
// table_prefix has to be set before the call, because the browser is built with it.
void FusekiViewer::_connect_database() {
    try {
        connection_ = games::open_games_connection(conn_params);
        browser_ = std::make_unique<FusekiBrowser>(connection_, table_prefix);
        fuseki_log().info(QStringLiteral("✓ Connected to Fuseki database"));
    } catch (const std::exception &e) {
        connection_.reset();
        browser_.reset();
        const QString message = QString::fromUtf8(e.what());
        log_error(QStringLiteral("Failed to connect to database: %1").arg(message));
        toolkit::dialogs().show_message(this, toolkit::MessageKind::Error, QStringLiteral("Database Error"),
                                        QStringLiteral("Failed to connect to database:\n%1").arg(message));
    }
}

namespace {
// Turns a missing browser into an exception, so the loaders need one catch for both a lost query
// and a base that was never opened.
FusekiBrowser &checked(const std::unique_ptr<FusekiBrowser> &browser) {
    if (!browser) throw core::RuntimeError(QStringLiteral("not connected to the database"));
    return *browser;
}
} // namespace

// Runs work on a detached thread and counts it for wait_for_workers. The work must catch its own
// exceptions, since one that leaves a thread ends the process.
void FusekiViewer::run_worker(std::function<void()> work) {
    {
        // Counted before the thread starts; otherwise a wait could see 0 and return while the
        // thread is still about to run.
        std::lock_guard lock(workers_->mutex);
        ++workers_->running;
    }
    // The thread holds a share of the counter state, so its last lock and notification do not
    // depend on the viewer still being there.
    std::thread([state = workers_, work = std::move(work)] {
        work();
        std::lock_guard lock(state->mutex);
        --state->running;
        state->done.notify_all();
    }).detach();
}

// Blocks the window thread until the count is 0. Calls that workers have queued for this thread
// stay in the queue meanwhile.
void FusekiViewer::wait_for_workers() {
    std::unique_lock lock(workers_->mutex);
    workers_->done.wait(lock, [this] { return workers_->running == 0; });
}

void FusekiViewer::_update_stats() {
    QPointer<FusekiViewer> self(this);
    // The worker gets copies taken on the window thread, because switching the base changes these
    // members while it runs.
    const QVariantMap params = conn_params;
    const QString prefix = table_prefix;
    const int generation = generation_;
    run_worker([self, params, prefix, generation] {
        QString text;
        try {
            text = fuseki_stats_panel_text(read_fuseki_tree_figures(params, prefix));
        } catch (const std::exception &e) {
            fuseki_log().error(QStringLiteral("Failed to load stats: %1").arg(QString::fromUtf8(e.what())));
            text = QStringLiteral("Error loading stats");
        }
        // The viewer is looked at only on the window thread, which is also where it is destroyed.
        // If the base was switched in between, generation_ has moved on, say from 0 to 1, and the
        // text asked for under 0 is dropped.
        QMetaObject::invokeMethod(qApp, [self, text, generation] {
            FusekiViewer *viewer = self.data();
            if (viewer != nullptr && viewer->generation_ == generation) viewer->stats_label->setText(text);
        });
    });
}

void FusekiViewer::_load_root() {
    // The figures are requested from a worker, so the position appears without waiting for them.
    _update_stats();
    _load_position(0);
}

// The node id and its path have to be in place before the panels are refreshed, because the
// loaders read current_move_id and position_moves instead of taking arguments.
void FusekiViewer::_load_position(qint64 move_id) {
    current_move_id = move_id;
    try {
        position_moves = _load_position_path(move_id);
    } catch (const std::exception &e) {
        // After a failed read the path is emptied, so the board shows no stones instead of those
        // of the previous node. The panels are still refreshed and report their own errors.
        position_moves.clear();
        log_error(QStringLiteral("Failed to load position %1: %2").arg(move_id).arg(QString::fromUtf8(e.what())));
        toolkit::dialogs().show_message(
            this, toolkit::MessageKind::Error, QStringLiteral("Error"),
            QStringLiteral("Failed to load position:\n%1").arg(QString::fromUtf8(e.what())));
    }
    _load_children();
    _update_board();
    _load_games();
    _update_position_info();
}

// The root has an empty path and needs no query. So after a failed connection, loading the root
// does not raise a second error box.
QStringList FusekiViewer::_load_position_path(qint64 move_id) {
    return move_id == 0 ? QStringList() : checked(browser_).path(move_id);
}

// Only bases whose type promises a fuseki tree are offered in the menu; the order of the manager's
// list is kept.
QList<games::SubBaseConfig> FusekiViewer::_tree_subbases() const {
    static const QStringList tree_types{QStringLiteral("fuseki"), QStringLiteral("full"),
                                        QStringLiteral("games_trees")};
    QList<games::SubBaseConfig> out;
    for (const games::SubBaseConfig &record : subbase_manager.subbases) {
        if (tree_types.contains(record.db_type)) out << record;
    }
    return out;
}

void FusekiViewer::_switch_database(const QString &db_id) {
    // Choosing the base already in use changes nothing. The second test covers a viewer opened
    // with an id that has no record: its id is not "main", but its empty prefix means that it
    // already reads the main tables. The radio choice is put back because the click has moved it.
    if (db_id == subbase_id || (db_id == QStringLiteral("main") && table_prefix.isEmpty())) {
        base_choice_.set(subbase_id);
        return;
    }
    QString name = QStringLiteral("Main Database");
    QString prefix;
    // The record is looked up before anything is closed, so an unknown id leaves the current base
    // fully usable.
    if (db_id != QStringLiteral("main")) {
        const games::SubBaseConfig *record = subbase_manager.get_by_id(db_id);
        if (!record) {
            base_choice_.set(subbase_id); // the menu keeps showing the base still in use
            toolkit::dialogs().show_message(this, toolkit::MessageKind::Error, QStringLiteral("Error"),
                                            QStringLiteral("SubBase '%1' not found").arg(db_id));
            return;
        }
        name = record->name;
        prefix = record->table_prefix;
    }
    // Auto play stops first, so that no step is taken on a base being closed. The browser goes
    // before the connection it was built on.
    _stop_auto_play();
    browser_.reset();
    if (connection_) connection_->close();
    connection_.reset();
    ++generation_; // figures read for the base left behind are dropped
    filtered_counts_.clear();
    subbase_id = db_id;
    current_db_name = name;
    table_prefix = prefix;
    base_choice_.set(subbase_id);
    // All that was shown or remembered for the old base is cleared, since its move ids mean
    // nothing in the new one. The history starts again with the root, 0.
    board_canvas->delete_items(QStringLiteral("all"));
    moves_list->clear();
    games_list->clear();
    games_data.clear();
    position_label->setText(QStringLiteral("Loading..."));
    current_move_id = 0;
    position_moves.clear();
    move_history = {0};
    last_child_index = 0;
    board.clear_board();
    _connect_database();
    if (window_) window_->setWindowTitle(QStringLiteral("Fuseki Viewer - %1").arg(current_db_name));
    request_filtered_counts(); // the counts of the base left behind were dropped
    _load_root();
    fuseki_log().info(
        QStringLiteral("Switched to database: %1 (ID: %2, prefix: %3)").arg(current_db_name, db_id, table_prefix));
}

// A failed query counts as having no children, and quietly: the answer serves to decide how things
// are shown.
bool FusekiViewer::_has_children() {
    try {
        return checked(browser_).first_child(current_move_id).has_value();
    } catch (const std::exception &) {
        return false;
    }
}

// The move list and the board labels both take their entries from here, which keeps place 0, 1, 2
// and so on the same move in both. Filter, order and limit are read from the menus at each call.
QList<FusekiContinuation> FusekiViewer::continuations() {
    const QString type = game_type_filter.get();
    const auto found = filtered_counts_.constFind(type);
    // A null pointer tells the browser that there are no counts in memory for this type, either
    // because none were requested or because the worker has not delivered them yet. Otherwise the
    // pointer leads into the cache and is meant for this call alone.
    return checked(browser_).continuations(current_move_id, type, sort_by_winrate.get(), filter_mode.get(),
                                           found == filtered_counts_.constEnd() ? nullptr : &found.value());
}

void FusekiViewer::_load_children() {
    moves_list->clear();
    try {
        // This tells a node without any children apart from one whose children are all left out by
        // the filter; the latter leaves the list empty without a text.
        if (!checked(browser_).first_child(current_move_id)) {
            moves_list->addItem(QStringLiteral("No moves available"));
            return;
        }
        const auto entries = continuations();
        for (int i = 0; i < entries.size(); ++i) {
            // An item created with the list as its parent adds itself at the end, so no addItem is
            // needed.
            auto *item = new QListWidgetItem(fuseki_continuation_line(fuseki_place_label(i), entries[i]), moves_list);
            item->setForeground(QColor(QStringLiteral("#000000")));
        }
    } catch (const std::exception &e) {
        log_error(QStringLiteral("Failed to load children: %1").arg(QString::fromUtf8(e.what())));
        // Rows added before the error are removed, so the message stands alone.
        moves_list->clear();
        moves_list->addItem(QStringLiteral("Error loading moves"));
    }
}

// Rebuilds the position by replaying position_moves from an empty board. Black plays the first
// move and the colours alternate. Coordinates from fuseki_point start at 0 and the board's at 1,
// hence the + 1 on both throughout this file.
void FusekiViewer::_update_board() {
    board = shared::GoBoard(19, 19);
    QString colour = shared::BLACK_STONE;
    for (const QString &move : position_moves) {
        // A pass ("00") takes its turn like a stone.
        if (const auto point = fuseki_point(move)) board.set_stone(point->first + 1, point->second + 1, colour);
        colour = shared::GoBoard::other_color(colour);
    }
    renderer->board = &board;
    renderer->draw_board();
    int counter = 1;
    for (const QString &move : position_moves) {
        const auto point = fuseki_point(move);
        if (!point) {
            ++counter; // a pass keeps its number
            continue;
        }
        const QString stone = board.get_stone(point->first + 1, point->second + 1);
        if (shared::GoBoard::is_free_stone(stone)) continue;
        const auto at = renderer->get_canvas_coordinates(point->first + 1, point->second + 1);
        if (!at) continue;
        renderer->draw_stone(at->x(), at->y(), stone);
        if (show_move_numbers.get()) {
            toolkit::ItemStyle style;
            style.fill = stone == shared::BLACK_STONE ? QColor(Qt::white) : QColor(Qt::black);
            style.font = arial(int(0.4 * renderer->cell_size));
            style.tags = {QStringLiteral("move_number")};
            board_canvas->create_text(*at, QString::number(counter), style);
        }
        ++counter;
    }
    // Marker and labels come last because they are written over the stones and the lines, and
    // because the marker takes its colours from the board filled above.
    _draw_last_move_marker();
    _draw_available_moves();
    // The path length counts passes as well: two stones and one pass give "Move: 3".
    move_counter->setText(QStringLiteral("Move: %1").arg(position_moves.size()));
}

// Marks how the current position came about. If other moves also lead here as the previous move,
// the one on the path gets "a" and the others "b" onwards; otherwise the last stone gets a small
// square. With move numbers shown there is no marker, as both would be written on the same stone.
void FusekiViewer::_draw_last_move_marker() {
    board_canvas->delete_items(QStringLiteral("last_move_marker"));
    if (current_move_id == 0 || show_move_numbers.get() || position_moves.isEmpty()) return;
    try {
        // The limit of 25 matches the letters left after "a", from "b" to "z".
        const QStringList alternatives = checked(browser_).alternative_parent_moves(current_move_id, 25);
        toolkit::ItemStyle style;
        style.font = arial(int(0.5 * renderer->cell_size), true);
        style.tags = {QStringLiteral("last_move_marker")};
        auto write = [&](const QString &coord, const QString &letter, const QColor &colour) {
            const auto point = fuseki_point(coord);
            if (!point) return;
            const auto at = renderer->get_canvas_coordinates(point->first + 1, point->second + 1);
            if (!at) return;
            style.fill = colour;
            board_canvas->create_text(*at, letter, style);
        };
        if (!alternatives.isEmpty() && position_moves.size() >= 2) {
            // This is the number of the move before the last, counted from 1. With five moves it
            // is 4, found at index 3 and played by White, so the letter is red; an odd number
            // means a black stone and a white letter.
            const qsizetype number = position_moves.size() - 1;
            write(position_moves[number - 1], QStringLiteral("a"), number % 2 ? QColor(Qt::white) : QColor(Qt::red));
            for (int i = 0; i < alternatives.size(); ++i) {
                const auto point = fuseki_point(alternatives[i]);
                // The colour comes from the board and not from the move number, as the alternative
                // may lie anywhere; an empty point gets red like a white stone.
                const bool black = point && board.get_stone(point->first + 1, point->second + 1) == shared::BLACK_STONE;
                write(alternatives[i], QString(QChar(u'b' + i)), black ? QColor(Qt::white) : QColor(Qt::red));
            }
            return;
        }
        // A pass as the last move has no point, so nothing is marked.
        const auto point = fuseki_point(position_moves.last());
        if (!point) return;
        const auto at = renderer->get_canvas_coordinates(point->first + 1, point->second + 1);
        if (!at) return;
        // Half the side of the square: with 24 pixels per cell it is 4.8, giving a square of 9.6
        // pixels inside the stone.
        const double half = 0.2 * renderer->cell_size;
        toolkit::ItemStyle square;
        square.outline = QColor(Qt::red);
        square.width = 2;
        square.tags = {QStringLiteral("last_move_marker")};
        board_canvas->create_rectangle(at->x() - half, at->y() - half, at->x() + half, at->y() + half, square);
    } catch (const std::exception &e) {
        log_error(QStringLiteral("Failed to draw last move marker: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Writes the label of each continuation on its point and makes it clickable. The old labels go
// first, found by the tag they share, so the method can be called again without a full redraw.
void FusekiViewer::_draw_available_moves() {
    board_canvas->delete_items(QStringLiteral("move_label"));
    try {
        const auto entries = continuations();
        // Black moves after an even number of moves, passes included: after 0 or 2 it is Black's
        // turn, after 3 White's. The labels take the colour of the side to move and an outline in
        // the other.
        const bool black_to_move = position_moves.size() % 2 == 0;
        const QColor text_colour(black_to_move ? QStringLiteral("#000000") : QStringLiteral("#FFFFFF"));
        const QColor outline_colour(black_to_move ? QStringLiteral("#FFFFFF") : QStringLiteral("#000000"));
        const FusekiLabelFonts fonts = fuseki_label_fonts(int(renderer->cell_size));
        for (int place = 0; place < entries.size(); ++place) {
            const auto point = fuseki_point(entries[place].coord);
            // A pass gets no label, but its place stays used. If entry 1 is a pass, the next move
            // is still entry 2, as in the list.
            if (!point) continue;
            const auto at = renderer->get_canvas_coordinates(point->first + 1, point->second + 1);
            if (!at) continue;
            const QString tag = QStringLiteral("move_label_%1").arg(place);
            // The outline is the same text written four times, one pixel off towards each corner,
            // and the real text goes over it, so it has to be drawn last. All five carry the tag
            // of the place, which makes each of them react to a click.
            auto draw = [&](const QPointF &centre, const QString &text, const QFont &font) {
                toolkit::ItemStyle style;
                style.font = font;
                style.tags = {QStringLiteral("move_label"), tag};
                style.fill = outline_colour;
                for (const QPointF offset : {QPointF(-1, -1), QPointF(-1, 1), QPointF(1, -1), QPointF(1, 1)}) {
                    board_canvas->create_text(centre + offset, text, style);
                }
                style.fill = text_colour;
                style.tags << QStringLiteral("move_label_text");
                board_canvas->create_text(centre, text, style);
            };
            const QString label = fuseki_place_label(place);
            if (label.size() == 1) {
                draw(*at, label, arial(fonts.single));
            } else {
                // Longer labels are drawn as a bold letter and a smaller number around the point.
                // With a letter size of 10 the letter moves 2.5 pixels to the left, and the number
                // 3.5 to the right and 1.5 down.
                const double l = fonts.letter;
                draw(*at + QPointF(-0.25 * l, 0), label.left(1), arial(fonts.letter, true));
                draw(*at + QPointF(0.35 * l, 0.15 * l), label.mid(1), arial(fonts.number));
            }
            // The handler keeps the place, not a move id. So the labels have to be redrawn
            // whenever order, filter or node change, or a click would lead to another move than
            // the one shown.
            board_canvas->tag_bind(tag, toolkit::CanvasEvent::Press, [this, place](const toolkit::CanvasHit &hit) {
                if (hit.button == Qt::LeftButton || hit.button == Qt::NoButton) _navigate_to_child(place);
            });
        }
    } catch (const std::exception &e) {
        log_error(QStringLiteral("Failed to draw available moves: %1").arg(QString::fromUtf8(e.what())));
    }
}

void FusekiViewer::_load_games() {
    games_list->clear();
    games_data.clear();
    // The number goes up before the test for the root, so that going back to the root also
    // discards a list still being read. The root itself shows no games.
    const int request = ++games_request_;
    if (current_move_id == 0) return;
    // Even the cheaper plan reads for a while in a large tree: the list runs on a worker, and a list
    // that arrives after another node was shown is dropped.
    QPointer<FusekiViewer> self(this);
    const QVariantMap params = conn_params;
    const QString prefix = table_prefix;
    const qint64 node = current_move_id;
    const QString type = game_type_filter.get();
    run_worker([self, params, prefix, node, type, request] {
        QList<FusekiGame> games;
        QString error;
        try {
            // The worker opens its own connection because the window thread goes on using
            // connection_ in the meantime.
            auto connection = games::open_games_connection(params);
            games = FusekiBrowser(connection, prefix).games(node, type);
            connection->close();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
            // show_games takes an empty error text as success, so an exception without a message
            // must be given one.
            if (error.isEmpty()) error = QStringLiteral("unknown error");
        }
        QMetaObject::invokeMethod(qApp, [self, request, games, error] {
            FusekiViewer *viewer = self.data();
            if (viewer != nullptr && viewer->games_request_ == request) viewer->show_games(games, error);
        });
    });
}

// Fills the list so that row n is games_data[n], which _view_selected_game relies on. After an
// error games_data stays empty, so the message row cannot be opened as a game.
void FusekiViewer::show_games(const QList<FusekiGame> &games, const QString &error) {
    games_list->clear();
    games_data.clear();
    if (!error.isEmpty()) {
        fuseki_log().error(QStringLiteral("Failed to load games: %1").arg(error));
        games_list->addItem(QStringLiteral("Error loading games"));
        return;
    }
    games_data = games;
    for (const FusekiGame &game : games_data) games_list->addItem(fuseki_game_line(game));
    // At the end of a line the first game is selected and coloured, so it can be opened at once.
    // The query for children runs only when there are games to select.
    if (!games_data.isEmpty() && !_has_children()) {
        games_list->setCurrentRow(0);
        games_list->item(0)->setBackground(QColor(QStringLiteral("#FFE4B5")));
        games_list->scrollToItem(games_list->item(0));
    }
}

void FusekiViewer::_update_position_info() {
    // The root is shown with zero counts and without a query, so this works without a connection
    // too.
    if (current_move_id == 0) {
        position_label->setText(fuseki_position_text({}, 0, 0));
        return;
    }
    try {
        // These figures are read without the game type filter, so they stay the same when it
        // changes, which is why game_type_changed does not refresh them.
        const FusekiCount stored = checked(browser_).stored_counts(current_move_id);
        position_label->setText(fuseki_position_text(position_moves, stored.games, stored.black_wins));
    } catch (const std::exception &e) {
        log_error(QStringLiteral("Failed to update position info: %1").arg(QString::fromUtf8(e.what())));
        position_label->setText(QStringLiteral("Error loading info"));
    }
}

// Redraws the board after a change of settings, without reading the path again. Pass with_list
// when the choice or order of continuations changes, because rows and labels have to agree on the
// places.
void FusekiViewer::redraw_settings(bool with_list) {
    // Stones without numbers or marker; these come back at the next board update.
    renderer->draw_board();
    _draw_available_moves();
    if (with_list) _load_children();
}

void FusekiViewer::request_filtered_counts() {
    const QString type = game_type_filter.get();
    // Types without a rank condition need no counts of their own, and a type already counted for
    // this base is taken from the cache. _switch_database empties that cache.
    if (fuseki_rank_condition(type, QStringLiteral("g")).isEmpty() || filtered_counts_.contains(type)) return;
    QPointer<FusekiViewer> self(this);
    const QVariantMap params = conn_params;
    const QString prefix = table_prefix;
    const int generation = generation_;
    run_worker([self, params, prefix, type, generation] {
        QHash<qint64, FusekiCount> counts;
        try {
            counts = read_fuseki_filtered_counts(params, prefix, type);
        } catch (const std::exception &e) {
            fuseki_log().error(QStringLiteral("Failed to count %1 games: %2").arg(type, QString::fromUtf8(e.what())));
            // Nothing is stored after a failure, so choosing the type again repeats the attempt.
            return;
        }
        QMetaObject::invokeMethod(qApp, [self, type, generation, counts = std::move(counts)] {
            FusekiViewer *viewer = self.data();
            if (viewer == nullptr || viewer->generation_ != generation) return;
            viewer->filtered_counts_.insert(type, counts);
            // The counts are kept even if the user has moved on to another type, but the list and
            // the board are redrawn only if this type is still the chosen one.
            if (viewer->game_type_filter.get() == type) {
                viewer->_load_children();
                viewer->_update_board();
            }
        });
    });
}

// The request returns at once, so the list and the board are first drawn with what is there. If
// the counts were missing, both are drawn a second time when they arrive.
void FusekiViewer::game_type_changed() {
    request_filtered_counts();
    _load_children();
    _load_games();
    _update_board();
}

void FusekiViewer::_view_selected_game() {
    const int row = games_list->currentRow();
    // Qt keeps the current row apart from the selection, so a row can be current without being
    // selected; both are required. The comparison with games_data excludes the row of an error
    // message.
    if (row < 0 || row >= games_data.size() || !games_list->currentItem() || !games_list->currentItem()->isSelected()) {
        toolkit::dialogs().show_message(this, toolkit::MessageKind::Info, QStringLiteral("No Selection"),
                                        QStringLiteral("Please select a game to view"));
        return;
    }
    _show_game(games_data[row].game_id);
}

void FusekiViewer::_show_game(qint64 game_id) {
    // The window belongs to the viewer as its Qt parent and is deleted with it at the latest.
    // show() returns immediately, so the calling handler ends while the game is still open.
    auto *replay = new games::UniversalGameViewer(this, conn_params, game_id, {},
                                                  QStringLiteral("Fuseki Game #%1").arg(game_id));
    replay->setWindowModality(Qt::WindowModal); // modal over the viewer until closed
    replay->show();
}

// Collects the figures on a worker, since counting the games may read the whole table, and shows
// them in a message box on the window thread. The two reads have separate error handling, so one
// that fails still leaves the other's figure.
void FusekiViewer::_show_database_stats() {
    QPointer<FusekiViewer> self(this);
    const QVariantMap params = conn_params;
    const QString prefix = table_prefix;
    // The name is copied together with the prefix, so the title names the base that was counted
    // even if another one is open by the time the box appears.
    const QString name = current_db_name;
    run_worker([self, params, prefix, name] {
        FusekiTreeFigures figures;
        qint64 games = 0;
        try {
            figures = read_fuseki_tree_figures(params, prefix);
        } catch (const std::exception &e) {
            fuseki_log().error(QStringLiteral("Error getting stats: %1").arg(QString::fromUtf8(e.what())));
            figures.nodes = -1;
        }
        try {
            auto c = games::open_games_connection(params);
            games = c->run(QStringLiteral("SELECT COUNT(*) FROM %1")
                               .arg(fuseki_table_name(prefix, QStringLiteral("gogames"))))
                        .rows.value(0)
                        .value(0)
                        .toLongLong();
            c->close();
        } catch (const std::exception &) {
        }
        const qint64 positions = figures.nodes + 1; // the root row too; 0 when the tree was not read
        const QString text = QStringLiteral("Total positions: %1\nTotal games: %2\nMax depth: %3")
                                 .arg(fuseki_grouped(positions), fuseki_grouped(games))
                                 .arg(figures.max_depth);
        QMetaObject::invokeMethod(qApp, [self, text, name] {
            if (!self) return;
            toolkit::dialogs().show_message(self, toolkit::MessageKind::Info,
                                            QStringLiteral("Database Statistics - %1").arg(name), text);
        });
    });
}

} // namespace eklo::study
