// The series' own small windows of the games window: the start choice with the series summary and
// its details, the starting game of a sequential series and the choice of a hand-picked game.
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_study/core/spaced_repetition.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/ui/session_texts.h"
#include "eklo_study/ui/study_games_window.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QVBoxLayout>

namespace eklo::study {

namespace {

// Keeps the first 16 characters, so YYYY-MM-DDTHH:MM:SS becomes YYYY-MM-DD HH:MM. A shorter text
// passes through whole and an empty one stays empty.
QString minute_text(const QString &time) { return time.left(16).replace(QLatin1Char('T'), QLatin1Char(' ')); }

QPushButton *add_button(QHBoxLayout *row, QWidget *parent, const QString &text) {
    auto *b = new QPushButton(text, parent);
    row->addWidget(b);
    return b;
}

} // namespace

// Builds the single table row for _ask_sr_start_choice. Scheme, mode and status come from the
// newest session, while the session, slot and game counts run over the whole history. With no
// history the list is empty.
QStringList StudyGamesMainWindow::_get_sr_series_summary() {
    const QList<SrSessionRecord> sessions = study_db->sr_get_session_history(); // newest first
    if (sessions.isEmpty()) return {};
    const SrSessionRecord &newest = sessions.front();
    int done_sessions = 0, slots_all = 0, slots_done = 0;
    QSet<qint64> games;
    for (const SrSessionRecord &session : sessions) {
        if (session.is_completed) ++done_sessions;
        for (const SrSlotRecord &slot : study_db->sr_get_session_games(session.sr_session_id)) {
            ++slots_all;
            if (slot.is_completed) ++slots_done;
            // A slot with game id 0 has no game to count. The set keeps a game that comes back in
            // several repetitions or sessions from being counted twice.
            if (slot.game_id) games.insert(slot.game_id);
        }
    }
    // An empty stored selection mode is shown as sequential; _format_sr_series_details applies the
    // same fallback, so both views must change together.
    QString selection = newest.game_selection_mode;
    if (selection.isEmpty()) selection = QStringLiteral("sequential");
    // The seven cells must stay in the order of the headings in _ask_sr_start_choice. Three games
    // per session with two repetitions each read 3×2, and four completed sessions out of five read
    // 4/5.
    return {QStringLiteral("#1"),
            QStringLiteral("%1×%2").arg(newest.games_per_session).arg(newest.repetitions_per_game),
            QStringLiteral("%1 / %2").arg(selection, _sr_study_mode_label(newest.sr_study_mode)),
            QStringLiteral("%1/%2").arg(done_sessions).arg(sessions.size()),
            QStringLiteral("%1/%2").arg(slots_done).arg(slots_all),
            QString::number(games.size()),
            QStringLiteral("%1, last #%2")
                .arg(newest.is_completed ? QStringLiteral("completed") : QStringLiteral("active"))
                .arg(newest.session_number)};
}

// Renders the history as plain text: a series header, then one block per session with a table of
// its slots. The columns line up only in a fixed-width font without wrapping, which
// _show_sr_series_details_window sets.
QString StudyGamesMainWindow::_format_sr_series_details() {
    QList<SrSessionRecord> sessions = study_db->sr_get_session_history();
    if (sessions.isEmpty()) return QStringLiteral("No Spaced Repetition sessions yet.");
    // Taken as a copy, not a reference, because the reversal below puts the oldest session at the
    // front of the list.
    const SrSessionRecord newest = sessions.front();
    std::reverse(sessions.begin(), sessions.end()); // rising session number
    int completed = 0;
    for (const SrSessionRecord &s : sessions) completed += s.is_completed ? 1 : 0;
    QString selection = newest.game_selection_mode;
    if (selection.isEmpty()) selection = QStringLiteral("sequential");
    // Active is whatever is not completed: five sessions with four completed give one active. The
    // empty last entry separates this header from the first session block.
    QStringList lines = {QStringLiteral("Sessions: %1 total, %2 completed, %3 active")
                             .arg(sessions.size())
                             .arg(completed)
                             .arg(sessions.size() - completed),
                         QStringLiteral("Selection mode: %1").arg(selection),
                         QStringLiteral("Study mode: %1").arg(_sr_study_mode_label(newest.sr_study_mode)), QString()};
    for (const SrSessionRecord &s : sessions) {
        const bool done = s.is_completed;
        QString head = QStringLiteral("Session #%1 [%2] started %3")
                           .arg(s.session_number)
                           .arg(done ? QStringLiteral("completed") : QStringLiteral("active"),
                                minute_text(s.started_at));
        const QString &ended = s.completed_at;
        // Depends on the stored end time alone, not on the completed flag.
        if (!ended.isEmpty()) head += QStringLiteral(", ended %1").arg(minute_text(ended));
        // The position matters only while a session is still open. The slot index is stored from
        // zero and shown from one, so index 2 reads as slot 3; the move index is shown as stored.
        if (!done)
            head +=
                QStringLiteral(", current slot %1, move %2").arg(s.current_slot_index + 1).arg(s.current_move_index);
        lines << head << QStringLiteral("  Slot | Game # | Rep | Status    | Moves       | Accuracy | Attempts")
              << QStringLiteral("  -----+--------+-----+-----------+-------------+----------+---------");
        for (const SrSlotRecord &slot : study_db->sr_get_session_games(s.sr_session_id)) {
            const int correct = slot.moves_correct;
            const int attempted = slot.moves_attempted;
            // The check avoids a division by zero for a slot without attempts, which shows 0.
            // Seven correct out of eight give 87.5, and the 100.0 forces floating-point
            // arithmetic.
            const double accuracy = attempted > 0 ? 100.0 * correct / attempted : 0.0;
            // Field widths mirror the heading line above, so change both together. Positive widths
            // align right and negative ones left, which makes the correct and attempted counts
            // meet at the slash: 5 + 1 + 5 characters fill the 11 of the Moves column. Longer
            // values are not cut; they push the rest of the row to the right.
            lines << QStringLiteral("  %1 | %2 | %3 | %4 | %5/%6 | %7% | %8")
                         .arg(slot.slot_index + 1, 4)
                         .arg(slot.game_id, 6)
                         .arg(slot.repetition_number, 3)
                         .arg(slot.is_completed ? QStringLiteral("done") : QStringLiteral("pending"), -9)
                         .arg(correct, 5)
                         .arg(QString::number(attempted), -5)
                         .arg(one_decimal(accuracy), 7)
                         .arg(slot.total_attempts, 8);
        }
        lines << QString();
    }
    return lines.join(QLatin1Char('\n'));
}

// The text is built once on opening and does not follow later changes. The owner is passed in so
// that the window can stand over the start choice dialog rather than the main window.
void StudyGamesMainWindow::_show_sr_series_details_window(QWidget *over) {
    auto *window = new toolkit::TopWindow(over);
    window->setWindowTitle(QStringLiteral("Spaced Repetition Series Details"));
    window->resize(820, 520);
    auto *central = new QWidget(window);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(10, 10, 10, 10);
    auto *text = new QPlainTextEdit(_format_sr_series_details(), central);
    text->setReadOnly(true);
    // A wrapped row would break the table columns, so long lines scroll sideways instead.
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(toolkit::font_in_points(QStringLiteral("Consolas"), 9));
    layout->addWidget(text, 1);
    auto *close_button = new QPushButton(QStringLiteral("Close"), central);
    connect(close_button, &QPushButton::clicked, window, [window] { window->destroy_window(); });
    layout->addWidget(close_button, 0, Qt::AlignHCenter);
    window->setCentralWidget(central);
    window->center_on_owner();
    window->show_modal();
    window->wait_closed();
}

// Blocks until the dialog closes and returns "continue", "new" or "cancel"; callers compare
// against these exact strings.
QString StudyGamesMainWindow::_ask_sr_start_choice(const SrSessionRecord &) {
    auto *dialog = new toolkit::TopWindow(this);
    dialog->setWindowTitle(QStringLiteral("Spaced Repetition"));
    auto *central = new QWidget(dialog);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(14, 14, 14, 14);
    auto *text = new QLabel(QStringLiteral("A Spaced Repetition series already exists.\n\n"
                                           "Choose whether to continue it or start a new one."),
                            central);
    text->setWordWrap(true);
    text->setMaximumWidth(680);
    layout->addWidget(text);
    // Each pair is a heading and its column width. The lowercased heading also serves as the
    // column's identifier.
    const QList<std::pair<const char *, int>> heads = {{"Series", 70},    {"Scheme", 70}, {"Mode", 90},
                                                       {"Sessions", 110}, {"Slots", 110}, {"Games", 90},
                                                       {"Status", 120}};
    QList<toolkit::TreeColumn> columns;
    for (const auto &[heading, width] : heads)
        columns.append(
            {QString::fromLatin1(heading).toLower(), QString::fromLatin1(heading), width, 20, false, Qt::AlignHCenter});
    auto *table = new toolkit::TreeTable(columns, false, central);
    table->insert(QString(), -1, QStringLiteral("series"), QString(), _get_sr_series_summary());
    // The table holds a single row, so its height is capped at four text lines to keep it from
    // taking up the dialog.
    table->setMaximumHeight(table->fontMetrics().lineSpacing() * 4);
    layout->addWidget(table);
    auto *row = new QHBoxLayout();
    // Preset so that closing the window without pressing a button counts as cancelling.
    QString answer = QStringLiteral("cancel");
    // Stores the answer before closing, because closing ends the wait below. The reference to the
    // local answer stays valid since this method does not return before the dialog is closed; the
    // button handlers hold copies of this lambda that refer to the same variable.
    const auto answer_with = [dialog, &answer](const QString &choice) {
        answer = choice;
        dialog->destroy_window();
    };
    connect(add_button(row, central, QStringLiteral("Continue Series")), &QPushButton::clicked, dialog,
            [answer_with] { answer_with(QStringLiteral("continue")); });
    connect(add_button(row, central, QStringLiteral("New Series")), &QPushButton::clicked, dialog,
            [answer_with] { answer_with(QStringLiteral("new")); });
    // Does not go through answer_with, so the choice stays open and can still be made after the
    // details are closed.
    connect(add_button(row, central, QStringLiteral("Details...")), &QPushButton::clicked, dialog,
            [this, dialog] { _show_sr_series_details_window(dialog); });
    row->addStretch(1);
    connect(add_button(row, central, QStringLiteral("Cancel")), &QPushButton::clicked, dialog,
            [answer_with] { answer_with(QStringLiteral("cancel")); });
    layout->addLayout(row);
    dialog->setCentralWidget(central);
    dialog->center_on_owner();
    dialog->show_modal();
    dialog->wait_closed();
    return answer;
}

// Returns a game number counted from one, or no value if the dialog closes without OK.
std::optional<int> StudyGamesMainWindow::_ask_starting_game_number(int count) {
    auto *dialog = new toolkit::TopWindow(this);
    dialog->setWindowTitle(QStringLiteral("Select Starting Game"));
    dialog->resize(350, 150);
    // Centres on the main window using the same 350 by 150 as the resize above, so keep them
    // equal. A main window at x 100 with width 1050 puts the dialog at x 450.
    dialog->move(x() + (width() - 350) / 2, y() + (height() - 150) / 2);
    auto *central = new QWidget(dialog);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(20, 20, 20, 20);
    auto *heading = new QLabel(QStringLiteral("Sequential Mode - Starting Game"), central);
    heading->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 11, true));
    layout->addWidget(heading);
    auto *label = new QLabel(QStringLiteral("Start from game # (1-%1):").arg(count), central);
    label->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 10));
    layout->addWidget(label);
    auto *spin = new QSpinBox(central);
    // The lower bound on the maximum keeps the range valid when count is zero or negative; the box
    // then offers just 1.
    spin->setRange(1, std::max(1, count));
    spin->setValue(1);
    spin->setMinimumWidth(toolkit::width_in_chars(spin->font(), 10));
    layout->addWidget(spin);
    auto *row = new QHBoxLayout();
    std::optional<int> answer;
    connect(add_button(row, central, QStringLiteral("OK")), &QPushButton::clicked, dialog, [&answer, spin, dialog] {
        // The spin box belongs to the dialog, so its value is read before the dialog is destroyed.
        answer = spin->value();
        dialog->destroy_window();
    });
    connect(add_button(row, central, QStringLiteral("Cancel")), &QPushButton::clicked, dialog,
            [dialog] { dialog->destroy_window(); });
    layout->addLayout(row);
    dialog->setCentralWidget(central);
    dialog->show_modal();
    dialog->wait_closed();
    return answer;
}

// Lets the user pick in the main game list while a small window waits beside it. Returns the id of
// the chosen game, or no value when the window is closed without a choice.
std::optional<qint64> StudyGamesMainWindow::_choose_game_for_sr(int repetition, std::optional<qint64> present) {
    // The list must be visible and in front before the user is asked to pick from it. A game
    // passed in as present is then selected as the starting point.
    _show_games_panel();
    raise();
    activateWindow();
    if (present) _select_game_by_id(*present);
    auto *window = new toolkit::TopWindow(this);
    window->setWindowTitle(QStringLiteral("Choose Game (Repetition #%1)").arg(repetition));
    auto *central = new QWidget(window);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(14, 14, 14, 14);
    auto *text = new QLabel(QStringLiteral("Select a game for repetition #%1 in the main game list.").arg(repetition),
                            central);
    auto *hint = new QLabel(
        QStringLiteral("You can use the main list filters and sorting, then double-click a row or press Select."),
        central);
    hint->setStyleSheet(QStringLiteral("color: grey"));
    for (auto *label : {text, hint}) {
        label->setWordWrap(true);
        label->setMaximumWidth(420);
        layout->addWidget(label);
    }
    auto *row = new QHBoxLayout();
    std::optional<qint64> answer;
    // Shared by the button and by a double-click in the list. Without a selection it warns and
    // leaves the window open for another try; with several selected rows only the first counts.
    const auto select = [this, &answer, window] {
        const QStringList chosen = games_tree->selection();
        if (chosen.isEmpty()) {
            toolkit::dialogs().show_warning(window, QStringLiteral("Warning"), QStringLiteral("Please select a game"));
            return;
        }
        answer = games_tree->value(chosen.front(), QStringLiteral("id")).toLongLong();
        window->destroy_window();
    };
    connect(add_button(row, central, QStringLiteral("Select Game")), &QPushButton::clicked, window, select);
    row->addStretch(1);
    connect(add_button(row, central, QStringLiteral("Cancel")), &QPushButton::clicked, window,
            [window] { window->destroy_window(); });
    layout->addLayout(row);
    window->setCentralWidget(central);
    window->set_resizable(false, false);
    // The width comes from the size hint, so this has to follow the setting of the central widget.
    // The window sits centred horizontally, 80 pixels below the main window's top.
    window->move(x() + (width() - window->sizeHint().width()) / 2, y() + 80);
    feedback_label->setText(QStringLiteral("Select a game for SR repetition #%1").arg(repetition));
    feedback_label->setStyleSheet(QStringLiteral("color: blue"));
    // Reroutes double-clicks in the list to this choice while the window is open. The handler
    // refers to the local answer and to the window, so it must not outlive this call.
    list_double_click_override = select;
    // Shown without show_modal, unlike the other dialogs here, because the main list has to keep
    // taking clicks, filters and sorting.
    window->show();
    games_tree->setFocus();
    window->wait_closed();
    // Cleared as soon as the wait ends, whether a game was chosen or not; a later double-click
    // would otherwise write into a variable that no longer exists.
    list_double_click_override = {};
    return answer;
}

} // namespace eklo::study
