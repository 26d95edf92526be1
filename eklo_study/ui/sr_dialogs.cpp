/*
 * Provides two modal windows for spaced repetition: one chooses the scheme, shows its schedule and
 * starts the study, the other edits the hints of each repetition. Both build their controls first,
 * fill them and only then show themselves. Neither returns a result; the choice reaches the caller
 * through a callback, on_confirm or on_apply, and Cancel closes the window without calling it. The
 * first window may run without a study database and then uses default values, while the games
 * database is read again for each preview and confirmation.
 */
#include "eklo_study/ui/sr_dialogs.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_games_db/data/games_database.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/ui/sr_dialog_texts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

#include <exception>

namespace eklo::study {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger(QStringLiteral("eklo.study.ui.sr_dialogs"));
    return logger;
}

QLabel *note(const QString &text, QWidget *parent, double points) {
    auto *label = new QLabel(text, parent);
    label->setFont(toolkit::font_in_points(QStringLiteral("Arial"), points));
    label->setStyleSheet(QStringLiteral("color: grey;"));
    return label;
}

// The width is a minimum measured in characters of the button's own font, so a longer text can
// still widen the button.
QPushButton *button(const QString &text, QWidget *parent, int chars) {
    auto *b = new QPushButton(text, parent);
    b->setMinimumWidth(toolkit::width_in_chars(b->font(), chars));
    return b;
}

// A radio choice per (text, key); the group's checked button carries its key as a property.
QButtonGroup *choices(QWidget *parent, QHBoxLayout *row, const QList<std::pair<QString, QString>> &entries) {
    // Both sets of radio buttons in the scheme box have the same parent, so the separate groups
    // are what keeps a click on a study mode from clearing the game selection.
    auto *group = new QButtonGroup(parent);
    for (const auto &entry : entries) {
        auto *radio = new QRadioButton(entry.first, parent);
        radio->setProperty("key", entry.second);
        group->addButton(radio);
        row->addWidget(radio);
    }
    return group;
}

// Gives an empty text when no button is checked, which happens when the stored key matched none of
// the entries.
QString checked_key(const QButtonGroup *group) {
    const QAbstractButton *checked = group->checkedButton();
    return checked ? checked->property("key").toString() : QString();
}

// A key without a button changes nothing. On a new group this leaves all buttons unchecked, and
// the user has to pick one for checked_key to return a key.
void check_key(QButtonGroup *group, const QString &key) {
    for (QAbstractButton *b : group->buttons()) {
        if (b->property("key").toString() == key) b->setChecked(true);
    }
}

// Falls back to 5 without a database or when the stored text is not a number. The fraction is cut
// off, so 7.9 gives 7. The range is left to the spin box, which turns a stored 12 into its maximum
// of 10.
int setting_number(StudyDatabase *db, const char *key) {
    if (!db) return 5;
    bool ok = false;
    // Stored as decimal text ("5" or "5.0").
    const double value = db->get_setting(QString::fromLatin1(key), QStringLiteral("5")).toDouble(&ok);
    return ok ? static_cast<int>(value) : 5;
}

} // namespace

// The values are set before the signals are connected, so filling the controls does not rebuild
// the preview each time; one explicit call does it at the end. The window is shown last, when its
// content is complete. games_db is kept by reference and study_db by pointer, so both have to
// outlive the dialog.
SpacedRepetitionConfigDialog::SpacedRepetitionConfigDialog(QWidget *parent, games::GamesDatabase &games_db_,
                                                           OnConfirm on_confirm_, StudyDatabase *study_db_)
    : toolkit::TopWindow(parent), games_db(games_db_), study_db(study_db_), on_confirm(std::move(on_confirm_)) {
    setWindowTitle(QStringLiteral("Spaced Repetition Study - Configuration"));
    resize(700, 700);
    _create_ui();
    games_per_session_var->setValue(setting_number(study_db, "sr_games_per_session"));
    repetitions_per_game_var->setValue(setting_number(study_db, "sr_repetitions_per_game"));
    set_game_selection(
        study_db ? study_db->get_setting(QStringLiteral("sr_game_selection_mode"), QStringLiteral("sequential"))
                 : QStringLiteral("sequential"));
    set_study_mode(study_db ? study_db->get_setting(QStringLiteral("sr_study_mode"), QStringLiteral("full_study"))
                            : QStringLiteral("full_study"));
    // The refreshes from here on follow the spin boxes and the study-mode choice.
    connect(games_per_session_var, &QSpinBox::valueChanged, this, [this] { _update_preview(); });
    connect(repetitions_per_game_var, &QSpinBox::valueChanged, this, [this] { _update_preview(); });
    // The game selection has no connection here because the preview does not depend on it.
    // buttonClicked reports only clicks by the user, not the checks made by set_study_mode.
    connect(sr_study_mode_var, &QButtonGroup::buttonClicked, this, [this] { _update_preview(); });
    _update_preview();
    center_on_owner();
    show_modal();
}

void SpacedRepetitionConfigDialog::_create_ui() {
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(20, 20, 20, 20);
    auto *title = new QLabel(QStringLiteral("🎓 Spaced Repetition Study"), central);
    title->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 14, true));
    layout->addWidget(title);
    auto *intro = note(QStringLiteral("Study games using proven spaced repetition technique.\n"
                                      "Each game is reviewed multiple times across sessions for better retention."),
                       central, 10);
    intro->setAlignment(Qt::AlignHCenter);
    layout->addWidget(intro);

    auto *scheme = new QGroupBox(QStringLiteral("Study Scheme"), central);
    auto *grid = new QGridLayout(scheme);
    grid->setContentsMargins(15, 15, 15, 15);
    // Adds one row of label, number and hint to the grid and returns the spin box, so that M and N
    // share the same limits and width.
    const auto spin_row = [&](int row, const QString &label, const QString &hint) {
        grid->addWidget(new QLabel(label, scheme), row, 0);
        auto *spin = new QSpinBox(scheme);
        // The lower limit of 1 means that the schedule is never built with zero games or zero
        // repetitions from this dialog.
        spin->setRange(1, 10);
        spin->setMinimumWidth(toolkit::width_in_chars(spin->font(), 8));
        grid->addWidget(spin, row, 1);
        grid->addWidget(note(hint, scheme, 9), row, 2);
        return spin;
    };
    games_per_session_var = spin_row(0, QStringLiteral("Games per session (M):"),
                                     QStringLiteral("(how many games in each session)"));
    repetitions_per_game_var = spin_row(1, QStringLiteral("Repetitions per game (N):"),
                                        QStringLiteral("(times each game is studied)"));
    grid->addWidget(new QLabel(QStringLiteral("Game selection:"), scheme), 2, 0);
    auto *selection_row = new QHBoxLayout();
    game_selection_var = choices(scheme, selection_row,
                                 {{QStringLiteral("Sequential (1, 2, 3...)"), QStringLiteral("sequential")},
                                  {QStringLiteral("Random (shuffled)"), QStringLiteral("random")},
                                  {QStringLiteral("Choose manually"), QStringLiteral("choose")}});
    // Spans columns 1 and 2, since the radio buttons need the room that the number rows use for
    // the spin box and its hint.
    grid->addLayout(selection_row, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Study mode:"), scheme), 3, 0);
    auto *mode_row = new QHBoxLayout();
    sr_study_mode_var = choices(scheme, mode_row,
                                {{QStringLiteral("Full Study"), QStringLiteral("full_study")},
                                 {QStringLiteral("Sequential"), QStringLiteral("sequential_memorization")}});
    grid->addLayout(mode_row, 3, 1, 1, 2);
    auto *update = new QPushButton(QStringLiteral("🔄 Update Preview"), scheme);
    // The preview already follows the numbers and the study mode. This button serves changes from
    // outside the dialog, such as games added to the database since the last refresh.
    connect(update, &QPushButton::clicked, this, [this] { _update_preview(); });
    grid->addWidget(update, 4, 0, 1, 3, Qt::AlignLeft);
    layout->addWidget(scheme);

    auto *preview = new QGroupBox(QStringLiteral("Schedule Preview"), central);
    auto *preview_layout = new QVBoxLayout(preview);
    preview_layout->setContentsMargins(15, 15, 15, 15);
    preview_text = new QTextEdit(preview);
    preview_text->setReadOnly(true);
    preview_text->setLineWrapMode(QTextEdit::WidgetWidth);
    preview_text->setFont(toolkit::font_in_points(QStringLiteral("Consolas"), 9));
    preview_layout->addWidget(preview_text, 1);
    info_label = new QLabel(preview);
    info_label->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 9));
    info_label->setStyleSheet(QStringLiteral("color: blue;"));
    preview_layout->addWidget(info_label);
    // The stretch factor lets the preview take the extra height when the window grows.
    layout->addWidget(preview, 1);

    auto *buttons = new QHBoxLayout();
    auto *start = button(QStringLiteral("✓ Start Study"), central, 15);
    auto *cancel = button(QStringLiteral("Cancel"), central, 15);
    connect(start, &QPushButton::clicked, this, [this] { _confirm(); });
    connect(cancel, &QPushButton::clicked, this, [this] { destroy_window(); });
    buttons->addStretch(1);
    buttons->addWidget(start);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    auto *reset_row = new QHBoxLayout();
    auto *reset = button(QStringLiteral("🔄 Reset All SR Progress"), central, 25);
    connect(reset, &QPushButton::clicked, this, [this] { _reset_progress(); });
    reset_row->addWidget(reset);
    reset_row->addWidget(note(QStringLiteral("(Start over from scratch - deletes all SR history)"), central, 8));
    reset_row->addStretch(1);
    layout->addLayout(reset_row);
    setCentralWidget(central);
}

// These four map between the radio buttons and the keys that are read from the settings and passed
// to on_confirm. The getters return an empty text when nothing is checked.
QString SpacedRepetitionConfigDialog::game_selection() const { return checked_key(game_selection_var); }
QString SpacedRepetitionConfigDialog::study_mode() const { return checked_key(sr_study_mode_var); }
void SpacedRepetitionConfigDialog::set_game_selection(const QString &mode) { check_key(game_selection_var, mode); }
void SpacedRepetitionConfigDialog::set_study_mode(const QString &mode) { check_key(sr_study_mode_var, mode); }

// Reads the database on each call and keeps its order, which is the order in which the preview
// assigns games to sessions.
QList<qint64> SpacedRepetitionConfigDialog::game_ids() const {
    QList<qint64> ids;
    for (const auto &game : games_db.get_all_games()) ids.append(game.game_id);
    return ids;
}

// Collects the current numbers, games and progress and rebuilds both texts from them. The list of
// games is read once per refresh, so the preview and the line below it speak of the same games.
void SpacedRepetitionConfigDialog::_update_preview() {
    const int m = games_per_session_var->value();
    const int n = repetitions_per_game_var->value();
    const QList<qint64> ids = game_ids();
    StudyDatabase::SrOverallStats stats;
    if (study_db && !ids.isEmpty()) stats = study_db->sr_get_overall_stats(ids);
    else stats.games_remaining = static_cast<int>(ids.size());
    preview_text->setPlainText(sr_preview_text(m, n, ids, stats));
    info_label->setText(sr_preview_info(m, n, static_cast<int>(ids.size()), study_mode()));
}

// Checks that there are games, asks for confirmation and then passes the scheme on. An empty
// database or a No leaves the dialog open with its values unchanged.
void SpacedRepetitionConfigDialog::_confirm() {
    const int m = games_per_session_var->value();
    const int n = repetitions_per_game_var->value();
    const QString selection = game_selection();
    const QString mode = study_mode();
    // Counts the games again at the moment of the click, as the preview may be older than the
    // database.
    const int games = static_cast<int>(game_ids().size());
    if (games == 0) {
        toolkit::dialogs().show_error(
            this, QStringLiteral("Error"),
            QStringLiteral("No games in database!\n\nPlease import games before starting study."));
        return;
    }
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Confirm Study Scheme"),
                                       sr_confirm_text(m, n, selection, mode, games)))
        return;
    // The callback is copied and the values are already locals, because closing the window can end
    // the life of the dialog and its members. After destroy_window nothing here may touch a
    // member. Closing first also means that the modal window is gone when the callback opens the
    // study.
    const OnConfirm callback = on_confirm;
    destroy_window();
    if (callback) callback(m, n, selection, mode);
}

// Asks twice before deleting, and a No to either question returns with the progress untouched.
void SpacedRepetitionConfigDialog::_reset_progress() {
    auto &boxes = toolkit::dialogs();
    if (!boxes.ask_yes_no(this, QStringLiteral("Reset SR Progress?"),
                          QStringLiteral("⚠️ WARNING: This will delete ALL Spaced Repetition progress!\n\n"
                                         "All completed sessions, statistics, and history will be lost.\n"
                                         "You will start from Session 1 again.\n\nAre you sure you want to reset?")))
        return;
    if (!boxes.ask_yes_no(this, QStringLiteral("Final Confirmation"),
                          QStringLiteral("This action CANNOT be undone!\n\nReset all SR progress and start fresh?")))
        return;
    // The error is handled here because this runs from a button click, and Qt does not support
    // exceptions that leave a slot. The dialog stays open after a failure.
    try {
        if (study_db) study_db->sr_reset_all_progress();
        boxes.show_info(this, QStringLiteral("Progress Reset"),
                        QStringLiteral("✓ All Spaced Repetition progress has been reset.\n\n"
                                       "You can now start fresh from Session 1."));
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Failed to reset SR progress: %1").arg(QString::fromUtf8(e.what())));
        boxes.show_error(this, QStringLiteral("Error"),
                         QStringLiteral("Failed to reset progress:\n%1").arg(QString::fromUtf8(e.what())));
    }
}

// Keeps a pointer to the caller's plan, not a copy, so the plan has to outlive the dialog. Editing
// changes only the controls; the plan is read while the rows are built and written in _save.
SRHintsEditorDialog::SRHintsEditorDialog(QWidget *parent, SRHintConfig &plan, OnApply on_apply_)
    : toolkit::TopWindow(parent), hint_config(&plan), on_apply(std::move(on_apply_)) {
    setWindowTitle(QStringLiteral("SR Hints Configuration"));
    resize(550, 450);
    _create_ui();
    center_on_owner();
    show_modal();
}

void SRHintsEditorDialog::_create_ui() {
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(20, 20, 20, 20);
    auto *title = new QLabel(QStringLiteral("🎯 Hint Settings per Repetition"), central);
    title->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 12, true));
    layout->addWidget(title);
    auto *intro = note(QStringLiteral("Configure hint size and number visibility for each repetition.\n"
                                      "Changes take effect immediately."),
                       central, 10);
    intro->setAlignment(Qt::AlignHCenter);
    layout->addWidget(intro);

    auto *group = new QGroupBox(QStringLiteral("Repetition Settings"), central);
    auto *group_layout = new QVBoxLayout(group);
    group_layout->setContentsMargins(15, 15, 15, 15);
    auto *headings = new QHBoxLayout();
    for (const auto &[text, chars] :
         {std::pair{QStringLiteral("Rep"), 5}, std::pair{QStringLiteral("Hint Region Size"), 15},
          std::pair{QStringLiteral("Hide Numbers"), 15}}) {
        auto *heading = new QLabel(text, group);
        heading->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 9, true));
        heading->setMinimumWidth(toolkit::width_in_chars(heading->font(), chars));
        headings->addWidget(heading);
    }
    headings->addStretch(1);
    group_layout->addLayout(headings);
    auto *line = new QFrame(group);
    line->setFrameShape(QFrame::HLine);
    group_layout->addWidget(line);
    auto *scroll = new QScrollArea(group);
    scroll->setFixedHeight(200);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *area = new QWidget(scroll);
    // A layout created with a widget as its parent installs itself there. _create_setting_row gets
    // it back through area->layout(), and its cast relies on this being a QGridLayout.
    new QGridLayout(area);
    // Repetitions are numbered from 1, so the loop includes the size itself: a plan with 5 hints
    // gives the rows 1 to 5. The area of fixed height scrolls when there are more rows than fit.
    for (int r = 1; r <= hint_config->hints.size(); ++r) _create_setting_row(area, r);
    // Comes after the rows, as Qt wants the widget's layout in place before the widget is handed
    // to the scroll area. The scroll area owns the widget from here on.
    scroll->setWidget(area);
    group_layout->addWidget(scroll);
    layout->addWidget(group, 1);

    auto *buttons = new QHBoxLayout();
    auto *save = button(QStringLiteral("✓ Save & Apply"), central, 15);
    auto *defaults = button(QStringLiteral("Reset to Defaults"), central, 15);
    auto *cancel = button(QStringLiteral("Cancel"), central, 15);
    connect(save, &QPushButton::clicked, this, [this] { _save(); });
    connect(defaults, &QPushButton::clicked, this, [this] { _reset_defaults(); });
    connect(cancel, &QPushButton::clicked, this, [this] { destroy_window(); });
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(defaults);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    setCentralWidget(central);
}

// Adds the controls of one repetition, filled from the plan. The repetition number starts at 1,
// while grid rows and list indexes start at 0: repetition 3 sits in grid row 2 and its controls
// are at index 2 of both lists.
void SRHintsEditorDialog::_create_setting_row(QWidget *area, int row) {
    auto *grid = static_cast<QGridLayout *>(area->layout());
    const auto [size, hide] = hint_config->get_hint_for_repetition(row);
    auto *number = new QLabel(QStringLiteral("#%1").arg(row), area);
    number->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 10, true));
    number->setMinimumWidth(toolkit::width_in_chars(number->font(), 5));
    grid->addWidget(number, row - 1, 0);
    auto *spin = new QSpinBox(area);
    spin->setRange(0, 10);
    // The range is set before the value, because the spin box limits a value to its current range.
    // A size above 10 in the plan is shown as 10, and Save then writes 10.
    spin->setValue(size);
    spin->setMinimumWidth(toolkit::width_in_chars(spin->font(), 10));
    grid->addWidget(spin, row - 1, 1);
    grid->addWidget(note(QStringLiteral("(0=none, 10=max)"), area, 8), row - 1, 2);
    auto *check = new QCheckBox(QStringLiteral("Hide after placing"), area);
    check->setChecked(hide);
    grid->addWidget(check, row - 1, 3);
    // Both lists grow together and in row order. _save and _reset_defaults find the repetition
    // from the index alone, so the rows must be created in ascending order without gaps.
    hint_size_vars.append(spin);
    hide_numbers_vars.append(check);
}

// Writes all rows into the plan that hint_config points to and then reports it. Index 0 belongs to
// repetition 1, hence the shift by one.
void SRHintsEditorDialog::_save() {
    for (int r = 0; r < hint_size_vars.size(); ++r)
        hint_config->update_hint(r + 1, hint_size_vars[r]->value(), hide_numbers_vars[r]->isChecked());
    // Called before the window closes, because after a reset the plan passed here is
    // default_plan_, which belongs to the dialog. The caller's own plan object is not written in
    // that case, so the callback is the only way the new values reach the caller.
    if (on_apply) on_apply(*hint_config);
    destroy_window();
}

void SRHintsEditorDialog::_reset_defaults() {
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Reset to Defaults?"), sr_hints_reset_question())) return;
    // A fresh plan of the dialog's own: the caller's plan changes only through Save & Apply.
    default_plan_.emplace(static_cast<int>(hint_config->hints.size()));
    // From here on _save works on the dialog's plan. Cancel after a reset therefore leaves the
    // caller's plan as it was.
    hint_config = &*default_plan_;
    // The new plan is built for as many repetitions as there are rows, so the existing controls
    // are refilled and no row has to be added or removed.
    for (int r = 0; r < hint_size_vars.size(); ++r) {
        const auto [size, hide] = hint_config->get_hint_for_repetition(r + 1);
        hint_size_vars[r]->setValue(size);
        hide_numbers_vars[r]->setChecked(hide);
    }
}

} // namespace eklo::study
