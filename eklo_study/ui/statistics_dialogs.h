#pragma once
// The two read-only statistics windows of the games study window: the spaced-repetition series
// (its sessions with their slots, and the overall figures) and the ordinary study sessions
// (overall, one day, the last completed sessions). Both read the study database as they open.
#include "eklo_core/toolkit/top_window.h"

class QLineEdit;
class QTextEdit;

namespace eklo::games {
class GamesDatabase;
}
namespace eklo::toolkit {
class Notebook;
class TreeTable;
} // namespace eklo::toolkit

namespace eklo::study {

class SpacedRepetitionManager;
class StudyDatabase;

class SRStatisticsDialog : public toolkit::TopWindow {
public:
    SRStatisticsDialog(QWidget *parent, StudyDatabase &study_db, SpacedRepetitionManager &sr_manager,
                       games::GamesDatabase *games_db = nullptr);

    StudyDatabase &study_db;
    SpacedRepetitionManager &sr_manager;
    games::GamesDatabase *games_db;
    toolkit::Notebook *notebook = nullptr;
    toolkit::TreeTable *sessions_tree = nullptr;
    QTextEdit *overall_text = nullptr;

private:
    void _load_statistics();
    void _load_overall_stats();
    void _on_session_select();
    static QString _format_datetime(const QString &text);
    static QString _calculate_duration(const QString &started, const QString &completed);

    void _create_ui();
    QWidget *_create_sessions_tab();
    QWidget *_create_overall_tab();
};

class StatisticsWindow : public toolkit::TopWindow {
    friend class StatisticsWindowTestPeer;

public:
    StatisticsWindow(QWidget *parent, StudyDatabase &study_db);

    StudyDatabase &study_db;
    QTextEdit *overall_text = nullptr;
    QLineEdit *date_var = nullptr;
    QTextEdit *daily_text = nullptr;
    toolkit::TreeTable *history_tree = nullptr;

private:
    void _load_statistics();
    void _load_overall_stats();
    void _select_today();
    void _select_yesterday();
    void _load_daily_stats();
    void _load_session_history();

    void _create_ui();
};

} // namespace eklo::study
