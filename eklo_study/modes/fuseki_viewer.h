#pragma once
// The fuseki viewer: a frame that browses a base's fuseki tree on PostgreSQL (board with the path's
// stones, letters on the continuations, the list of moves, the games through the position) and
// walks it step by step, to the end of the main line, or by itself. Its menus go on its top-level
// window. The window thread alone uses the browsing connection; whole-tree figures and the
// filtered counts are read on workers with connections of their own.
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/variable.h"
#include "eklo_games_db/core/subbase_manager.h"
#include "eklo_shared/board/go_board.h"
#include "eklo_shared/render/go_board_renderer.h"
#include "eklo_shared/render/scene_board_canvas.h"
#include "eklo_study/modes/fuseki_browser.h"
#include "eklo_study/modes/fuseki_maintenance.h"

#include <QHash>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <condition_variable>
#include <memory>
#include <mutex>

class QLabel;
class QListWidget;
class QAction;
class QMainWindow;
class QPushButton;

namespace eklo::study {

class FusekiRunWindow;
class FusekiUpdateTreeDialog;

class FusekiViewer : public QWidget {
    Q_OBJECT
    friend class FusekiViewerTestPeer;

public:
    FusekiViewer(QMainWindow *parent, QVariantMap conn_params, const QString &subbase_id = {}, bool auto_load = true);
    ~FusekiViewer() override;

    QVariantMap conn_params;
    QString subbase_id;
    QString current_db_name;
    QString table_prefix;
    games::SubBaseManager subbase_manager; // sub-base records, read once at construction
    qint64 current_move_id = 0;
    QList<qint64> move_history{0};
    QStringList position_moves;
    int last_child_index = 0;
    QList<FusekiGame> games_data;
    toolkit::BoolVar show_move_numbers{true};
    toolkit::BoolVar show_coords_var{true};
    toolkit::BoolVar sort_by_winrate{false};
    toolkit::StringVar filter_mode{QStringLiteral("all")};
    toolkit::StringVar game_type_filter{QStringLiteral("all")};
    bool auto_play_active = false;
    int auto_play_delay = 1000;
    toolkit::TimerId auto_play_timer = 0; // the pending auto-play step, 0 for none

    // The continuation list of the node shown with the filters in force.
    QList<FusekiContinuation> continuations();
    // Waits for the workers started so far (their results arrive on the next event-loop turn).
    void wait_for_workers();

    toolkit::TagCanvas *board_canvas = nullptr;
    QLabel *stats_label = nullptr;
    QLabel *position_label = nullptr;
    QLabel *move_counter = nullptr;
    QListWidget *moves_list = nullptr;
    QListWidget *games_list = nullptr;
    QPushButton *auto_play_button = nullptr;
    shared::GoBoard board;
    std::unique_ptr<shared::SceneBoardCanvas> scene;
    std::unique_ptr<shared::GoBoardRenderer> renderer;

private:
    void _load_root();
    void _load_position(qint64 move_id);
    bool _has_children();
    void _view_selected_game();
    void _show_game(qint64 game_id);
    void _show_database_stats();
    QString _get_table_name(const QString &base_table) const;
    // The sub-bases the Database menu offers: those of a type that keeps a fuseki tree, in file order.
    QList<games::SubBaseConfig> _tree_subbases() const;
    void _switch_database(const QString &db_id);
    QStringList _load_position_path(qint64 move_id);

    // Navigation.
    void _navigate_to_child(int index);
    void _go_back();
    void _go_back_n(int n);
    void _go_to_root();
    void _go_forward_n(int n);
    void _go_forward_variant_a();
    void _select_variant_by_letter(const QString &letter);
    void _go_to_end();
    QList<FusekiContinuation> _get_variants();
    void _toggle_auto_play();
    void _start_auto_play();
    void _stop_auto_play();
    void _auto_play_step();

    // Tree maintenance (the Import menu).
    void _show_update_tree_dialog();
    void _start_update_tree(FusekiUpdateTreeDialog *dialog, const QString &mode, const QString &from_id,
                            const QString &count, bool only_missing);
    void _import_one_game();
    void _import_n_games();
    void _import_all_games();
    void _recreate_tree();
    // Runs one maintenance action on a worker; the Import entries stay disabled until it ends.
    void start_run(FusekiRunWindow *window, std::function<FusekiRunOutcome(const FusekiRunContext &)> run);
    void run_ended(FusekiRunWindow *window, FusekiRunEnd end);
    void set_maintenance_running(bool running);

    void build_menus(QMainWindow *window);
    void build_layout();
    void _connect_database();
    void _update_stats();
    void _update_board();
    void _draw_last_move_marker();
    void _draw_available_moves();
    void _load_children();
    void _load_games();
    void show_games(const QList<FusekiGame> &games, const QString &error);
    void _update_position_info();
    void redraw_settings(bool with_list);
    void game_type_changed();
    void request_filtered_counts();
    void log_error(const QString &text);
    void run_worker(std::function<void()> work);
    void show_variant_end();

    QPointer<QMainWindow> window_;
    QList<QAction *> import_actions_;
    bool maintenance_running_ = false;
    FusekiAdderFactory adder_factory_ = fuseki_tree_builder_factory();
    std::shared_ptr<std::atomic<bool>> run_interrupt_;       // the run working, if any
    toolkit::StringVar base_choice_{QStringLiteral("main")}; // the Database menu's radio entries
    std::unique_ptr<FusekiBrowser> browser_;
    book::ConnectionPtr connection_;
    std::shared_ptr<QVariantMap> render_settings_;
    // Counts per game-type filter, read on a worker; the generation drops a result read for a base
    // no longer shown.
    QHash<QString, QHash<qint64, FusekiCount>> filtered_counts_;
    int generation_ = 0;
    int games_request_ = 0; // the games list shown is that of the last request
    struct Workers {
        std::mutex mutex;
        std::condition_variable done;
        int running = 0;
    };
    std::shared_ptr<Workers> workers_ = std::make_shared<Workers>();
};

} // namespace eklo::study
