#pragma once
// The history of study sessions in every game mode: a summary line and a table by mode for a
// chosen period, and the sortable table of the sessions. Choosing a session hands it to the games
// window (its Continue Session takes it up); the spaced-repetition row opens the series statistics.
#include "eklo_core/toolkit/top_window.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;

namespace eklo::toolkit {
class TreeTable;
}

namespace eklo::study {

class SpacedRepetitionManager;
class StudyDatabase;
class StudyGamesMainWindow;

class SessionStatisticsWindow : public toolkit::TopWindow {
    friend class SessionStatisticsWindowTestPeer;

public:
    SessionStatisticsWindow(QWidget *parent, StudyDatabase &study_db);

    StudyDatabase &study_db;
    std::optional<QString> mode_filter;
    QString period_filter = QStringLiteral("all");
    QComboBox *mode_filter_var = nullptr;
    QString sort_column = QStringLiteral("started");
    bool sort_reverse = true;
    QList<QVariantMap> sessions;
    QLabel *summary_label = nullptr;
    toolkit::TreeTable *summary_tree = nullptr;
    toolkit::TreeTable *sessions_tree = nullptr;
    QPointer<toolkit::TopWindow> sr_details;

private:
    void _load_sessions();
    QStringList _mode_filter_values() const;
    void _set_mode_filter_var();
    void _on_mode_filter_selected(const QString &text);
    void _sort_sessions_by(const QString &column);
    void _on_summary_selected(const QString &row);
    void _open_spaced_repetition_details();
    void _on_session_selected(const QString &session_id);
    void _on_close();

    QList<QVariantMap> _filter_by_period(const QList<QVariantMap> &all) const;
    QList<QVariantMap> _filter_by_mode(const QList<QVariantMap> &period_sessions) const;
    void _attach_attempt_breakdowns(QList<QVariantMap> &period_sessions);
    void _sort_session_rows(QList<QVariantMap> &visible) const;
    static std::optional<QDateTime> _parse_datetime(const QString &text);
    static QStringList _summary_values(const QString &label, const QList<QVariantMap> &of);
    static QStringList _session_values(const QVariantMap &session);
    static QString _format_duration(double seconds);
    static QString _mode_label(const QString &mode);

    void _create_ui();
    StudyGamesMainWindow *games_window() const;
    std::unique_ptr<SpacedRepetitionManager> owned_sr_manager_;
};

} // namespace eklo::study
