#pragma once
// The local games window: one local games file browsed with filters and sorting, the selected
// game's details, statistics and deletion, the board viewer, and the imports, export, edit dialog
// and full-record view (games_db_imports.cpp, game_record_dialogs.cpp). Everything runs on the
// window's thread.
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_games_db/data/games_database.h"

#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace eklo::games {

class DuplicateGameDialog;
class GameEditDialog;
class GameRecordView;

class GamesDBWindow : public toolkit::TopWindow {
    Q_OBJECT
public:
    static const QStringList SORT_COLUMNS;
    // Without a path: "games.db" in ~/.eklo (made when missing).
    explicit GamesDBWindow(std::optional<QString> db_path = std::nullopt);
    ~GamesDBWindow() override;
    static QString default_db_path();
    // The window over the file at `db_path` (the default file without one). A file that cannot be
    // opened as a games database (damaged, not a database) is named in an error box, and the user
    // may choose another, until one opens; nullptr when the user gives up.
    static GamesDBWindow *open(std::optional<QString> db_path = std::nullopt);

    // Runs the event loop until the window is closed or Exit is chosen.
    int run();

    void apply_filters();
    void reset_filters();
    void refresh_games_list() { apply_filters(); }
    void on_game_selected();
    void delete_game();
    void show_statistics();
    void show_about();
    void add_game_dialog();
    void open_game_viewer();

    void import_sgf();
    void import_folder();
    void import_zip();
    void export_game();
    GameEditDialog *edit_game_dialog();
    GameRecordView *view_full_record();

    GamesDatabase &db() { return *db_; }
    toolkit::TreeTable *games_tree = nullptr;
    QTextEdit *details_text = nullptr;
    QLabel *status_bar = nullptr;
    QLineEdit *filter_black = nullptr, *filter_white = nullptr, *filter_any_player = nullptr;
    QLineEdit *filter_event = nullptr, *filter_date_from = nullptr, *filter_date_to = nullptr;
    QComboBox *sort_by = nullptr;
    QRadioButton *sort_desc = nullptr, *sort_asc = nullptr;
    QAction *open_game_action = nullptr;
    QPushButton *open_game_button = nullptr;

private:
    friend class GamesDBWindowTestPeer;
    void build_menus();
    void build_toolbar();
    QWidget *build_filters(QWidget *parent);
    // The first selected row's game id; a warning box with `warning` when nothing is selected.
    std::optional<qint64> selected_game_id(const QString &warning);
    std::optional<LocalGame> selected_game(const QString &warning);
    DuplicateGameDialog *_handle_duplicate(const QString &file_path, qint64 duplicate_id);

    std::unique_ptr<GamesDatabase> db_;
};

} // namespace eklo::games
