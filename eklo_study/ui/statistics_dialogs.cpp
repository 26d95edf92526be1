/*
 * Builds and fills two statistics windows, one for spaced-repetition series and one for ordinary
 * study sessions. Each constructor creates its widgets first, then loads the data and shows the
 * window last, so the loaders can rely on the widget pointers being set. The loaders fetch records
 * and hand them to the text functions of statistics_texts, which return a whole page of text or
 * the cells of one row; layout stays here and wording there. Loaders that catch exceptions report
 * them in the page, in a message box or on standard output, so a failed query there does not keep
 * the window from opening.
 */
#include "eklo_study/ui/statistics_dialogs.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_games_db/data/games_database.h"
#include "eklo_study/core/spaced_repetition.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/ui/statistics_texts.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <exception>
#include <iostream>

namespace eklo::study {

namespace {

// The logger is a function-local static: it is fetched on the first call, not during static
// initialisation, and then reused.
const core::Logger &log() {
    static const auto logger = core::get_logger(QStringLiteral("eklo.study.ui.statistics"));
    return logger;
}

// Decodes the message as UTF-8, so that non-ASCII text in an exception survives into the log and
// the page.
QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }

// Sizes are given in average characters and text lines of the chosen font. With a character width
// of 7 and a line spacing of 16, 60 columns by 20 rows start at 420 x 320 pixels and can shrink to
// 210 x 160. Inside a layout the minimum is what keeps holding, since the layout sets the actual
// size.
QTextEdit *text_area(QWidget *parent, int columns, int rows, double points) {
    auto *text = new QTextEdit(parent);
    text->setReadOnly(true);
    text->setLineWrapMode(QTextEdit::WidgetWidth);
    text->setFont(toolkit::font_in_points(QStringLiteral("Arial"), points));
    const QFontMetrics metrics(text->font());
    text->setMinimumSize(metrics.averageCharWidth() * columns / 2, metrics.lineSpacing() * rows / 2);
    text->resize(metrics.averageCharWidth() * columns, metrics.lineSpacing() * rows);
    return text;
}

// Puts `prefix` at the start of a text area, keeping what it held.
void prepend(QTextEdit *text, const QString &prefix) { text->setPlainText(prefix + text->toPlainText()); }

} // namespace

// The order matters: _load_statistics writes to sessions_tree and overall_text, which are null
// until _create_ui has run. Both databases and the manager are held by reference or pointer, so
// they must outlive the window.
SRStatisticsDialog::SRStatisticsDialog(QWidget *parent, StudyDatabase &study_db_, SpacedRepetitionManager &sr_manager_,
                                       games::GamesDatabase *games_db_)
    : toolkit::TopWindow(parent), study_db(study_db_), sr_manager(sr_manager_), games_db(games_db_) {
    setWindowTitle(QStringLiteral("Spaced Repetition Statistics"));
    resize(900, 600);
    _create_ui();
    _load_statistics();
    center_on_owner();
    show_modal();
}

void SRStatisticsDialog::_create_ui() {
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(10, 10, 10, 10);
    auto *heading = new QLabel(QStringLiteral("📊 Spaced Repetition Statistics"), central);
    heading->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 14, true));
    layout->addWidget(heading);
    notebook = new toolkit::Notebook(central);
    // Creating the tabs is what sets sessions_tree and overall_text; dropping either call would
    // leave the loaders with a null pointer.
    notebook->add(_create_sessions_tab(), QStringLiteral("📋 Sessions"));
    notebook->add(_create_overall_tab(), QStringLiteral("📈 Overall"));
    layout->addWidget(notebook, 1);
    auto *close_button = new QPushButton(QStringLiteral("Close"), central);
    connect(close_button, &QPushButton::clicked, this, [this] { destroy_window(); });
    layout->addWidget(close_button, 0, Qt::AlignHCenter);
    setCentralWidget(central);
}

// The six columns serve two kinds of row: sessions at the top level and their slots beneath. A
// column added, removed or moved here needs the same change in both sr_session_row and
// sr_slot_row, which fill the cells by position.
QWidget *SRStatisticsDialog::_create_sessions_tab() {
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    const QList<toolkit::TreeColumn> columns = {
        {QStringLiteral("session"), QStringLiteral("Session #"), 80, 20, false, Qt::AlignHCenter},
        {QStringLiteral("started"), QStringLiteral("Started At"), 150},
        {QStringLiteral("completed"), QStringLiteral("Completed At"), 150},
        {QStringLiteral("duration"), QStringLiteral("Duration"), 80, 20, false, Qt::AlignHCenter},
        {QStringLiteral("games"), QStringLiteral("Games"), 60, 20, false, Qt::AlignHCenter},
        {QStringLiteral("status"), QStringLiteral("Status"), 100, 20, false, Qt::AlignHCenter},
    };
    sessions_tree = new toolkit::TreeTable(columns, true, page);
    sessions_tree->setColumnWidth(0, 20);
    sessions_tree->set_select_mode(toolkit::SelectMode::Browse);
    sessions_tree->on_select(this, [this] { _on_session_select(); });
    layout->addWidget(sessions_tree);
    return page;
}

QWidget *SRStatisticsDialog::_create_overall_tab() {
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    overall_text = text_area(page, 60, 20, 11);
    overall_text->document()->setDocumentMargin(10);
    layout->addWidget(overall_text);
    return page;
}

// Session rows come first and the overall page last. If a session query throws, the rows already
// inserted stay, the overall figures are not loaded, and the error text appears on the Overall
// tab.
void SRStatisticsDialog::_load_statistics() {
    try {
        for (const SrSessionRecord &session : study_db.sr_get_session_history()) {
            // Fetched before the parent row is inserted, because that row shows the number of
            // slots.
            const auto slots_of = study_db.sr_get_session_games(session.sr_session_id);
            // The id returned for the session row is the parent under which its slot rows are
            // inserted.
            const QString iid = sessions_tree->insert(QString(), -1, QString(), QString(),
                                                      sr_session_row(session, static_cast<int>(slots_of.size())));
            for (const SrSlotRecord &slot : slots_of)
                sessions_tree->insert(iid, -1, QString(), QString(), sr_slot_row(slot));
            // Sessions start collapsed; _on_session_select opens them.
            sessions_tree->set_open(iid, false);
        }
        // Catches its own exceptions, so a failure in the overall figures is not reported a second
        // time by the handler below.
        _load_overall_stats();
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Error loading SR statistics: %1").arg(what(e)));
        prepend(overall_text, QStringLiteral("Error loading statistics:\n%1").arg(what(e)));
    }
}

// The list of game ids decides both which games the manager counts and the total that the
// completion rate is measured against.
void SRStatisticsDialog::_load_overall_stats() {
    try {
        QList<qint64> game_ids;
        if (games_db) {
            for (const auto &game : games_db->get_all_games()) game_ids.append(game.game_id);
        } else {
            // Without a games database the ids come from the recorded slots, so the total covers
            // games that appear in a series, not a whole collection.
            game_ids = study_db.sr_get_slot_game_ids();
        }
        overall_text->setPlainText(
            sr_overall_text(sr_manager.get_overall_stats(game_ids), static_cast<int>(game_ids.size())));
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Error loading overall SR stats: %1").arg(what(e)));
        prepend(overall_text, QStringLiteral("Error loading overall stats:\n%1").arg(what(e)));
    }
}

QString SRStatisticsDialog::_format_datetime(const QString &text) { return sr_format_datetime(text); }

QString SRStatisticsDialog::_calculate_duration(const QString &started, const QString &completed) {
    return sr_calculate_duration(started, completed);
}

// Selecting a session row toggles it between open and closed. Slot rows have no children and are
// left alone, as is a session without slots; an empty selection returns before front() is called
// on an empty list.
void SRStatisticsDialog::_on_session_select() {
    const QStringList chosen = sessions_tree->selection();
    if (chosen.isEmpty()) return;
    const QString &iid = chosen.front();
    if (sessions_tree->children(iid).isEmpty()) return;
    sessions_tree->set_open(iid, !sessions_tree->is_open(iid));
}

// Uses show() where the spaced-repetition window uses show_modal(). As there, the widgets must
// exist before the load.
StatisticsWindow::StatisticsWindow(QWidget *parent, StudyDatabase &study_db_)
    : toolkit::TopWindow(parent), study_db(study_db_) {
    setWindowTitle(QStringLiteral("Study Statistics"));
    resize(700, 600);
    _create_ui();
    _load_statistics();
    show();
}

void StatisticsWindow::_create_ui() {
    auto *notebook = new toolkit::Notebook(this);
    notebook->setContentsMargins(10, 10, 10, 10);
    // Adds an empty tab and returns it with its layout, so that the caller can parent widgets to
    // the tab and place them in the layout.
    const auto page = [notebook](const QString &label) {
        auto *tab = new QWidget(notebook);
        auto *layout = new QVBoxLayout(tab);
        layout->setContentsMargins(20, 20, 20, 20);
        notebook->add(tab, label);
        return std::pair{tab, layout};
    };

    const auto overall = page(QStringLiteral("Overall"));
    QWidget *overall_page = overall.first;
    QVBoxLayout *overall_layout = overall.second;
    overall_text = text_area(overall_page, 70, 25, 10);
    overall_layout->addWidget(overall_text);

    const auto daily = page(QStringLiteral("Daily"));
    QWidget *daily_page = daily.first;
    QVBoxLayout *daily_layout = daily.second;
    auto *row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("Select Date:"), daily_page));
    // Starts with today's date, so the first _load_daily_stats, run from the constructor, shows
    // today. The yyyy-MM-dd form must stay the same in _select_today and _select_yesterday, as the
    // text itself is the key passed to the database.
    date_var = new QLineEdit(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), daily_page);
    date_var->setFixedWidth(toolkit::width_in_chars(date_var->font(), 15));
    row->addWidget(date_var);
    const auto button = [&](const QString &label, void (StatisticsWindow::*action)()) {
        auto *b = new QPushButton(label, daily_page);
        // The slot runs long after _create_ui has returned, so it copies the member pointer; only
        // the outer lambda may capture locals by reference.
        connect(b, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        row->addWidget(b);
    };
    button(QStringLiteral("Today"), &StatisticsWindow::_select_today);
    button(QStringLiteral("Yesterday"), &StatisticsWindow::_select_yesterday);
    button(QStringLiteral("Load"), &StatisticsWindow::_load_daily_stats);
    row->addStretch(1);
    daily_layout->addLayout(row);
    daily_text = text_area(daily_page, 70, 20, 10);
    daily_layout->addWidget(daily_text);

    const auto history = page(QStringLiteral("Session History"));
    QWidget *history_page = history.first;
    QVBoxLayout *history_layout = history.second;
    const QList<toolkit::TreeColumn> columns = {
        {QStringLiteral("id"), QStringLiteral("Session ID"), 80},
        {QStringLiteral("date"), QStringLiteral("Date"), 150},
        {QStringLiteral("moves"), QStringLiteral("Moves"), 80},
        {QStringLiteral("completion"), QStringLiteral("Completion %"), 100},
        {QStringLiteral("first_try"), QStringLiteral("First Try"), 80},
        {QStringLiteral("time"), QStringLiteral("Time (min)"), 80},
    };
    // The column order here must match the cells returned by study_history_row.
    history_tree = new toolkit::TreeTable(columns, false, history_page);
    history_tree->setMinimumHeight(history_tree->fontMetrics().lineSpacing() * 15);
    history_layout->addWidget(history_tree);
    setCentralWidget(notebook);
}

void StatisticsWindow::_load_statistics() {
    _load_overall_stats();
    _load_daily_stats();
    _load_session_history();
}

void StatisticsWindow::_load_overall_stats() {
    overall_text->setPlainText(study_overall_text(study_db.get_overall_stats()));
}

// The field is set before loading because _load_daily_stats takes the day from it, not from an
// argument.
void StatisticsWindow::_select_today() {
    date_var->setText(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    _load_daily_stats();
}

void StatisticsWindow::_select_yesterday() {
    // addDays works on the calendar, so on 1 March this gives the last day of February, leap years
    // included.
    date_var->setText(QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd")));
    _load_daily_stats();
}

// Reads the day as typed, without checking its form. On failure a message box appears and
// daily_text keeps what it showed before.
void StatisticsWindow::_load_daily_stats() {
    try {
        // An empty entry would mean today to the database; as typed, it matches no day.
        const QString day = date_var->text();
        const StudyDailyStats daily = day.isEmpty() ? StudyDailyStats{day} : study_db.get_daily_stats(day);
        daily_text->setPlainText(study_daily_text(daily));
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Failed to load daily stats: %1").arg(what(e)));
    }
}

void StatisticsWindow::_load_session_history() {
    // Cleared before the query, so that a repeated load does not duplicate rows; if the query
    // fails, the list stays empty.
    history_tree->clear_rows();
    try {
        for (const StudySessionRecord &session : study_db.get_completed_sessions(100))
            history_tree->insert(QString(), -1, QString(), QString(), study_history_row(session));
    } catch (const std::exception &e) {
        std::cout << "Error loading session history: " << e.what() << std::endl;
    }
}

} // namespace eklo::study
