/*
 * Fills the games tree from an in-memory copy of the database's games, and filters, sorts and
 * selects in it. _load_game_list reads that copy into all_games; _apply_filter then rebuilds the
 * rows from it when the filter or sort changes, without a new query. Row ids come from insert on
 * each rebuild, so a game is found again by the value of its id column.
 */
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_games_db/data/games_database.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/ui/games_list.h"
#include "eklo_study/ui/study_games_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

namespace eklo::study {

void StudyGamesMainWindow::_load_game_list() {
    all_games.clear();
    all_games = games_db->get_all_games();
    _apply_filter();
    const QString last = study_db->get_setting(QStringLiteral("last_game_id"), QString());
    if (!last.isEmpty()) _select_game_by_id(last.toLongLong());
}

void StudyGamesMainWindow::_apply_filter() {
    if (all_games.isEmpty()) return;
    const QStringList selected = games_tree->selection();
    // The selection is remembered as a game id, because the rows themselves go with clear_rows.
    const QString keep = selected.isEmpty() ? QString() : games_tree->value(selected.front(), QStringLiteral("id"));
    games_tree->clear_rows();
    const auto rows = filter_and_sort_games(all_games, filter_var->text(), sort_column, desc_check->isChecked());
    for (const auto &game : rows) {
        const QStringList values = game_row_values(game);
        const QString iid = games_tree->insert(QString(), -1, QString(), QString(), values);
        // This match needs game_row_values to put the game id first. The row is reselected without
        // a notification, since the user has not chosen anything new.
        if (!keep.isEmpty() && values.front() == keep) games_tree->selection_set({iid}, toolkit::Notify::No);
    }
}

void StudyGamesMainWindow::_sort_games_by(const QString &column) {
    if (column == sort_column) {
        // Signals are blocked so that the check box's own handlers stay quiet and the single
        // _apply_filter below does the refresh.
        desc_check->blockSignals(true);
        desc_check->setChecked(!desc_check->isChecked());
        desc_check->blockSignals(false);
    } else {
        sort_column = column;
        sort_combo->setCurrentText(column);
        desc_check->blockSignals(true);
        desc_check->setChecked(false);
        desc_check->blockSignals(false);
    }
    _apply_filter();
}

void StudyGamesMainWindow::_clear_filter() {
    filter_var->clear();
    _apply_filter();
}

// Searches the listed rows only, so a game hidden by the filter gives false.
bool StudyGamesMainWindow::_select_game_by_id(qint64 game_id) {
    const QString wanted = QString::number(game_id);
    for (const QString &iid : games_tree->children()) {
        if (games_tree->value(iid, QStringLiteral("id")) != wanted) continue;
        games_tree->selection_set({iid});
        games_tree->setFocus();
        games_tree->see(iid);
        return true;
    }
    return false;
}

void StudyGamesMainWindow::open_context_menu(const QString &iid, const QPoint &global) {
    if (iid.isEmpty()) return;
    games_tree->selection_set({iid});
    QMenu menu(this);
    menu.addAction(QStringLiteral("📚 Start Study Session"), this, [this] {
        close_active_run();
        _start_study();
    });
    menu.addAction(QStringLiteral("👁 View Game"), this, [this] { _view_game(); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Cancel"));
    menu.exec(global);
}

} // namespace eklo::study
