/*
 * Shows study sessions in two tables with filters, and rebuilds their contents through
 * _load_sessions whenever the period, mode or sort order changes. The handlers set the filter or
 * sort fields and then trigger that load, which reads the history from the database again and
 * applies period filter, attempt figures, mode filter and sort in that order. Row ids carry the
 * link back: a summary row is named by its mode or as the total, a session row by its Session_ID.
 * When the parent is the games window, a chosen session is passed to it, and each load or close
 * clears that choice.
 */
#include "eklo_study/ui/session_statistics_window.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_study/core/spaced_repetition.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/localization/localization.h"
#include "eklo_study/ui/session_statistics.h"
#include "eklo_study/ui/statistics_dialogs.h"
#include "eklo_study/ui/statistics_texts.h"
#include "eklo_study/ui/study_games_window.h"

#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <exception>

namespace eklo::study {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger(QStringLiteral("eklo.study.ui.session_statistics"));
    return logger;
}

struct Column {
    const char *id, *key;
    int width;
};

} // namespace

// The widgets must exist before the first load, which clears both tables and sets the label. The
// database is held by reference, so it has to outlive the window.
SessionStatisticsWindow::SessionStatisticsWindow(QWidget *parent, StudyDatabase &db)
    : toolkit::TopWindow(parent), study_db(db) {
    setWindowTitle(study::tr(QStringLiteral("session_statistics_title")));
    resize(1180, 720);
    set_min_size(900, 480);
    _create_ui();
    _load_sessions();
    on_close_request([this] { _on_close(); });
    show();
}

// Null when the window was opened from another parent or none; callers check for that and go
// without the games window.
StudyGamesMainWindow *SessionStatisticsWindow::games_window() const {
    return dynamic_cast<StudyGamesMainWindow *>(parentWidget());
}

void SessionStatisticsWindow::_create_ui() {
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(10, 10, 10, 10);
    auto *top = new QHBoxLayout();
    summary_label = new QLabel(central);
    summary_label->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 10, true));
    // A long line gives way to the choices at the window's least width.
    summary_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(summary_label, 1);
    top->addWidget(new QLabel(study::tr(QStringLiteral("mode")) + QStringLiteral(":"), central));
    mode_filter_var = new QComboBox(central);
    mode_filter_var->addItems(_mode_filter_values());
    mode_filter_var->setMinimumWidth(toolkit::width_in_chars(mode_filter_var->font(), 24));
    // The activated signal comes only from a choice by the user, so the setCurrentText call in
    // _set_mode_filter_var doesn't start another load.
    connect(mode_filter_var, &QComboBox::activated, this,
            [this](int index) { _on_mode_filter_selected(mode_filter_var->itemText(index)); });
    top->addWidget(mode_filter_var);
    // The buttons share one parent, so Qt keeps just one of them checked. The lambda may hold the
    // bare pointer after the loop because it points to a string literal.
    for (const char *period : {"all", "month", "week", "day"}) {
        auto *choice = new QRadioButton(study::tr(QString::fromLatin1(period)), central);
        choice->setObjectName(QStringLiteral("period_") + QLatin1String(period));
        choice->setChecked(period_filter == QLatin1String(period));
        connect(choice, &QRadioButton::clicked, this, [this, period] {
            period_filter = QString::fromLatin1(period);
            _load_sessions();
        });
        top->addWidget(choice);
    }
    auto *refresh = new QPushButton(study::tr(QStringLiteral("refresh")), central);
    connect(refresh, &QPushButton::clicked, this, [this] { _load_sessions(); });
    top->addWidget(refresh);
    layout->addLayout(top);

    auto *group = new QGroupBox(study::tr(QStringLiteral("overall_stats_by_game_type")), central);
    auto *group_layout = new QVBoxLayout(group);
    group_layout->setContentsMargins(6, 6, 6, 6);
    // These columns line up by position with the values of summary_row_values, so both must change
    // together.
    const QList<Column> summary_columns = {
        {"game_type", "game_type", 180},      {"sessions", "sessions", 80},       {"moves", "moves", 120},
        {"completion", "completion", 95},     {"first", "first_try_short", 60},   {"second", "second_try_short", 60},
        {"third", "third_plus_short", 65},    {"wrong_moves", "wrong_moves", 90}, {"wrong_clicks", "wrong_clicks", 90},
        {"avg_attempts", "avg_attempts", 80}, {"duration", "duration", 90},       {"avg_duration", "avg_duration", 90}};
    QList<toolkit::TreeColumn> columns;
    for (const Column &c : summary_columns)
        columns.append({QString::fromLatin1(c.id), study::tr(QString::fromLatin1(c.key)), c.width, 20, false,
                        columns.isEmpty() ? Qt::AlignLeft : Qt::AlignHCenter});
    summary_tree = new toolkit::TreeTable(columns, false, group);
    summary_tree->setFixedHeight(summary_tree->fontMetrics().lineSpacing() * 8);
    summary_tree->on_select(this, [this] {
        const QStringList chosen = summary_tree->selection();
        if (!chosen.isEmpty()) _on_summary_selected(chosen.front());
    });
    group_layout->addWidget(summary_tree);
    layout->addWidget(group);

    // The ids are the column names sort_sessions compares against; an id it doesn't know would
    // leave the rows in the order they were read. The sequence is that of session_row_values.
    const QList<Column> session_columns = {{"started", "started", 135},
                                           {"ended", "end_session", 135},
                                           {"game_type", "game_type", 145},
                                           {"db_game_id", "db_game_id", 80},
                                           {"moves", "moves", 95},
                                           {"continuations", "continues", 80},
                                           {"completion", "completion", 90},
                                           {"first_try", "first_try_short", 55},
                                           {"second_try", "second_try_short", 55},
                                           {"third_plus", "third_plus_short", 60},
                                           {"wrong_moves", "wrong_moves", 90},
                                           {"wrong_clicks", "wrong_clicks", 90},
                                           {"avg_attempts", "avg_attempts", 75},
                                           {"duration", "duration", 80}};
    columns.clear();
    for (const Column &c : session_columns)
        columns.append({QString::fromLatin1(c.id), study::tr(QString::fromLatin1(c.key)), c.width, 20, false,
                        QLatin1String(c.id) == QLatin1String("game_type") ? Qt::AlignLeft : Qt::AlignHCenter});
    sessions_tree = new toolkit::TreeTable(columns, false, central);
    sessions_tree->on_heading_click(this, [this](const QString &column) { _sort_sessions_by(column); });
    sessions_tree->on_select(this, [this] {
        const QStringList chosen = sessions_tree->selection();
        if (!chosen.isEmpty()) _on_session_selected(chosen.front());
    });
    layout->addWidget(sessions_tree, 1);
    setCentralWidget(central);
}

// The first entry stands for no filter. The texts are translated labels, so a choice has to be
// turned back into a mode by comparing labels.
QStringList SessionStatisticsWindow::_mode_filter_values() const {
    QStringList values{study::tr(QStringLiteral("total"))};
    for (const auto &entry : session_game_modes()) values << session_mode_label(QString::fromLatin1(entry.mode));
    return values;
}

void SessionStatisticsWindow::_set_mode_filter_var() {
    mode_filter_var->setCurrentText(mode_filter ? session_mode_label(*mode_filter)
                                                : study::tr(QStringLiteral("total")));
}

// The current time is read at each load, so the day, week and month limits move along with the
// clock.
QList<QVariantMap> SessionStatisticsWindow::_filter_by_period(const QList<QVariantMap> &all) const {
    return filter_sessions_by_period(all, period_filter, QDateTime::currentDateTime());
}

QList<QVariantMap> SessionStatisticsWindow::_filter_by_mode(const QList<QVariantMap> &period_sessions) const {
    QList<QVariantMap> visible;
    for (const QVariantMap &session : period_sessions) {
        if (!mode_filter || session_mode(session) == *mode_filter) visible.append(session);
    }
    return visible;
}

// Makes one database call per session, so running it after the period filter spares the calls for
// sessions outside the period. A session without a breakdown gets zeros.
void SessionStatisticsWindow::_attach_attempt_breakdowns(QList<QVariantMap> &period_sessions) {
    for (QVariantMap &session : period_sessions)
        attach_attempt_figures(
            session, study_db.get_session_attempt_breakdown(session.value(QStringLiteral("Session_ID")).toLongLong())
                         .value_or(AttemptBreakdown{}));
}

void SessionStatisticsWindow::_sort_session_rows(QList<QVariantMap> &visible) const {
    sort_sessions(visible, sort_column, sort_reverse);
}

std::optional<QDateTime> SessionStatisticsWindow::_parse_datetime(const QString &text) {
    return parse_study_time(text);
}

QStringList SessionStatisticsWindow::_summary_values(const QString &label, const QList<QVariantMap> &of) {
    return summary_row_values(label, aggregate_sessions(of));
}

QStringList SessionStatisticsWindow::_session_values(const QVariantMap &session) { return session_row_values(session); }

QString SessionStatisticsWindow::_format_duration(double seconds) { return session_duration_text(seconds); }

QString SessionStatisticsWindow::_mode_label(const QString &mode) { return session_mode_label(mode); }

void SessionStatisticsWindow::_load_sessions() {
    // A session handed over earlier is dropped, since the rows it was chosen from are about to go.
    if (auto *games = games_window()) games->selected_stats_session.reset();
    summary_tree->clear_rows();
    sessions_tree->clear_rows();
    QList<QVariantMap> history;
    for (const SessionHistoryRecord &record : study_db.get_session_history_details()) history << record.to_map();
    // The member holds the whole period, before the mode filter. With 10 sessions of which 4 are
    // view_game and that filter set, the summary line counts 4, while the total row still counts
    // 10 and the other modes keep their figures.
    sessions = _filter_by_period(history);
    // The figures must be in place before the sort and the totals, which read Second_Try_Success
    // and the other added fields.
    _attach_attempt_breakdowns(sessions);
    QList<QVariantMap> visible = _filter_by_mode(sessions);
    _sort_session_rows(visible);
    _set_mode_filter_var();
    summary_label->setText(session_summary_line(period_filter, mode_filter, aggregate_sessions(visible)));
    summary_tree->insert(QString(), -1, QStringLiteral("total"), QString(),
                         _summary_values(study::tr(QStringLiteral("total")), sessions));
    // A mode without sessions still gets a row, with zeros. A session whose mode isn't in the list
    // counts in the total row but has no row of its own.
    for (const auto &entry : session_game_modes()) {
        const QString mode = QString::fromLatin1(entry.mode);
        QList<QVariantMap> of_mode;
        for (const QVariantMap &session : sessions) {
            if (session_mode(session) == mode) of_mode.append(session);
        }
        summary_tree->insert(QString(), -1, mode, QString(), _summary_values(_mode_label(mode), of_mode));
    }
    for (const QVariantMap &session : visible)
        sessions_tree->insert(QString(), -1, session.value(QStringLiteral("Session_ID")).toString(), QString(),
                              _session_values(session));
}

// Takes the first mode whose label equals the text. If none matches, the filter stays off, as it
// does for the total.
void SessionStatisticsWindow::_on_mode_filter_selected(const QString &text) {
    mode_filter.reset();
    if (text != study::tr(QStringLiteral("total"))) {
        for (const auto &entry : session_game_modes()) {
            if (session_mode_label(QString::fromLatin1(entry.mode)) == text) {
                mode_filter = QString::fromLatin1(entry.mode);
                break;
            }
        }
    }
    _load_sessions();
}

// A second click on the same heading turns the order round. A new column starts ascending, except
// for the two times, which start with the latest.
void SessionStatisticsWindow::_sort_sessions_by(const QString &column) {
    if (column == sort_column) {
        sort_reverse = !sort_reverse;
    } else {
        sort_column = column;
        sort_reverse = column == QLatin1String("started") || column == QLatin1String("ended");
    }
    _load_sessions();
}

// The row id is either total or a mode, so it can serve as the filter directly. The combo box is
// set at once, ahead of the delayed load.
void SessionStatisticsWindow::_on_summary_selected(const QString &row) {
    if (row == QLatin1String("total")) mode_filter.reset();
    else mode_filter = row;
    _set_mode_filter_var();
    // The reload empties the table this selection came from: it runs once the selection is done.
    after_idle([this, row] {
        _load_sessions();
        if (row == QLatin1String("spaced_repetition")) _open_spaced_repetition_details();
    });
}

void SessionStatisticsWindow::_open_spaced_repetition_details() {
    try {
        auto *games = games_window();
        // The games window's manager is used if it has one. Otherwise this window makes its own
        // and keeps it in a member, so that it outlasts this call.
        SpacedRepetitionManager *manager = games ? games->sr_manager.get() : nullptr;
        if (!manager) {
            owned_sr_manager_ = std::make_unique<SpacedRepetitionManager>(study_db);
            manager = owned_sr_manager_.get();
        }
        // sr_details is a QPointer, so it turns null by itself once the dialog is destroyed.
        // Without a games window the dialog gets a null games database.
        sr_details = new SRStatisticsDialog(this, study_db, *manager, games ? games->games_db.get() : nullptr);
    } catch (const std::exception &e) {
        // A std::exception ends here with a log entry and a message, so it doesn't escape from the
        // handler into the Qt event loop.
        log().error(QStringLiteral("Failed to open SR statistics: %1").arg(QString::fromUtf8(e.what())));
        toolkit::dialogs().show_error(
            this, study::tr(QStringLiteral("error"), QStringLiteral("Error")),
            QStringLiteral("Failed to open Spaced Repetition statistics:\n%1").arg(QString::fromUtf8(e.what())));
    }
}

// Looks the id up in the list for the whole period, of which the visible rows are a subset.
// Nothing happens if the id is unknown or there is no games window.
void SessionStatisticsWindow::_on_session_selected(const QString &session_id) {
    const auto found = std::find_if(sessions.begin(), sessions.end(), [&](const QVariantMap &s) {
        return s.value(QStringLiteral("Session_ID")).toString() == session_id;
    });
    if (found == sessions.end()) return;
    auto *games = games_window();
    if (!games) return;
    // This comes before the check of the game id, so a session without a game is still handed
    // over; only showing and selecting the game is skipped.
    games->selected_stats_session = StudySessionRecord::from_json(*found);
    const QString game = found->value(QStringLiteral("Game_ID")).toString();
    if (game.isEmpty()) return;
    games->_show_games_panel();
    games->_select_game_by_id(game.toLongLong());
    games->raise();
    games->activateWindow();
}

// Clears the handed-over session first, so the games window isn't left with a choice made in a
// window that is gone.
void SessionStatisticsWindow::_on_close() {
    if (auto *games = games_window()) games->selected_stats_session.reset();
    destroy_window();
}

} // namespace eklo::study
