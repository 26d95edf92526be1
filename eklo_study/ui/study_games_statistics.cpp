/*
 * Opens the statistics views of the games window: two separate windows that work on the study
 * database, and the daily figures, read at the moment of the call and shown as text in an
 * information box.
 */
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/localization/localization.h"
#include "eklo_study/ui/session_statistics_window.h"
#include "eklo_study/ui/statistics_dialogs.h"
#include "eklo_study/ui/statistics_texts.h"
#include "eklo_study/ui/study_games_window.h"

namespace eklo::study {

void StudyGamesMainWindow::_view_session_statistics() {
    // An earlier window is closed first, so calling again replaces it with a newly built one.
    if (session_statistics_window) session_statistics_window->destroy_window();
    session_statistics_window = new SessionStatisticsWindow(this, *study_db);
}

void StudyGamesMainWindow::_view_statistics() { statistics_window = new StatisticsWindow(this, *study_db); }

void StudyGamesMainWindow::_view_daily_stats() {
    toolkit::dialogs().show_info(this, QStringLiteral("Daily Statistics"),
                                 daily_info_text(study_db->get_daily_stats()));
}

} // namespace eklo::study
