/*
 * Shows the study settings as four tabs of controls and saves them as texts by key. The field
 * table from study_setting_fields drives loading, showing, saving and resetting, while the tab
 * methods build the controls and register them by key in spins_, checks_ and choice_groups_. The
 * constructor loads the values first, builds the tabs next and fills the controls last, because
 * filling looks each control up by its key. Values that no control can show stay in choice_values_
 * and hidden_values_ and are saved again. The hint fields of the two boards influence each other,
 * except while applying_values_ is set.
 */
#include "eklo_study/ui/settings_dialog.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/free_spin.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/localization/localization.h"
#include "eklo_study/ui/study_settings_fields.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace eklo::study {

namespace {

// The logger is fetched on the first call and kept for the life of the program; later calls return
// the same object.
const core::Logger &log() {
    static const auto logger = core::get_logger(QStringLiteral("eklo.study.ui.settings"));
    return logger;
}

QLabel *heading(QVBoxLayout *layout, QWidget *parent, const QString &text, double points = 10) {
    auto *label = new QLabel(text, parent);
    label->setFont(toolkit::font_in_points(QStringLiteral("Arial"), points, true));
    layout->addWidget(label);
    return label;
}

// The left margin of 20 matches the indent that the hints tab gives its number fields, so a note
// lines up with the fields it explains.
void note(QVBoxLayout *layout, QWidget *parent, const QString &text) {
    auto *label = new QLabel(text, parent);
    label->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 9, false, true));
    label->setWordWrap(true);
    label->setContentsMargins(20, 0, 0, 0);
    layout->addWidget(label);
}

void separator(QVBoxLayout *layout, QWidget *parent) {
    layout->addSpacing(10);
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    layout->addSpacing(10);
}

// A tab's rows scroll when the window is smaller than they are.
QWidget *scrolled(QWidget *tab) {
    // The scroll area takes ownership of the tab. With a resizable widget the tab follows the
    // width of the area, and scroll bars appear only once the area is smaller than the tab's
    // minimum size.
    auto *area = new QScrollArea();
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(tab);
    return area;
}

QVBoxLayout *tab_layout(QWidget *tab) {
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(4);
    return layout;
}

} // namespace

// The dialog keeps a reference to the database and writes through it on Save, so the database has
// to outlive the window.
StudySettingsDialog::StudySettingsDialog(QWidget *parent, StudyDatabase &study_db_)
    : toolkit::TopWindow(parent), study_db(study_db_) {
    _load_settings();
    _create_ui();
}

// Fills loaded_ with one text per field and damaged_keys_ with the fields whose stored text was
// rejected. It has to run before _create_ui, which reads both. Nothing is written here, so a
// damaged value stays in the database until the user saves.
void StudySettingsDialog::_load_settings() {
    const QVariantMap stored = study_db.get_all_settings();
    loaded_.clear();
    damaged_keys_.clear();
    for (const auto &field : study_setting_fields()) {
        const LoadedSetting setting = loaded_setting(field, stored);
        loaded_.insert(field.key, setting.text);
        if (setting.damaged) {
            damaged_keys_.append(field.key);
            // The three texts go in with one arg call, so a percent marker inside the stored value
            // is printed as it stands and not replaced by the next argument.
            log().warning(QStringLiteral("Stored setting %1 is not a whole number (%2); showing %3")
                              .arg(field.key, stored.value(field.key).toString(), field.fallback));
        }
    }
}

// Builds the whole window once. Controls are created empty and get their values at the end from
// show_values, the same path that a reset takes.
void StudySettingsDialog::_create_ui() {
    setWindowTitle(study::tr(QStringLiteral("study_settings")));
    resize(500, 750);
    set_min_size(450, 600);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(10, 10, 10, 10);
    heading(layout, central, study::tr(QStringLiteral("study_settings")), 14);
    // The label is created even when no value is damaged and is then hidden, which takes it out of
    // the layout, so no gap is left above the tabs.
    damaged_note_ = new QLabel(central);
    damaged_note_->setObjectName(QStringLiteral("damaged_settings"));
    damaged_note_->setWordWrap(true);
    damaged_note_->setStyleSheet(QStringLiteral("color: #B00000"));
    layout->addWidget(damaged_note_);
    if (damaged_keys_.isEmpty()) {
        damaged_note_->hide();
    } else {
        damaged_note_->setText(QStringLiteral("Stored values that are not whole numbers, shown with their defaults: %1")
                                   .arg(damaged_keys_.join(QStringLiteral(", "))));
    }

    auto *notebook = new toolkit::Notebook(central);
    notebook->add(scrolled(diagram_board_tab()), study::tr(QStringLiteral("diagram_board")));
    notebook->add(scrolled(hints_tab()), study::tr(QStringLiteral("hints")));
    notebook->add(scrolled(game_tab()), study::tr(QStringLiteral("game")));
    notebook->add(scrolled(schedule_tab()), study::tr(QStringLiteral("schedule")));
    // The stretch factor of 1 gives spare height to the tabs, while the heading and the button row
    // keep their own size.
    layout->addWidget(notebook, 1);

    auto *buttons = new QHBoxLayout();
    const auto button = [&](const char *key, const char *name) {
        auto *b = new QPushButton(study::tr(QString::fromLatin1(key)), central);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumWidth(toolkit::width_in_chars(b->font(), 12));
        return b;
    };
    auto *save = button("save", "save_button");
    auto *cancel = button("cancel", "cancel_button");
    auto *reset = button("reset", "reset_button");
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(reset);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, [this] { _save_settings(); });
    // Cancel only closes the window. Edits live in the controls and in choice_values_ until Save,
    // so there is nothing to undo in the database.
    connect(cancel, &QPushButton::clicked, this, [this] { destroy_window(); });
    connect(reset, &QPushButton::clicked, this, [this] { _reset_to_defaults(); });
    setCentralWidget(central);

    // show_values uses the control of each Spin, Check and Choice field directly, so all four tabs
    // must exist by now. A new field of one of these kinds needs a matching add_spin, add_check or
    // add_choices call in a tab.
    show_values(loaded_);
}

QWidget *StudySettingsDialog::diagram_board_tab() {
    auto *tab = new QWidget();
    auto *layout = tab_layout(tab);
    heading(layout, tab, study::tr(QStringLiteral("diagram_mode")));
    // The labels are matched to the field's choices by position: the first label stands for
    // choices[0], the fifth for choices[4]. Reordering the labels without the table would store a
    // different value than the one the user reads.
    add_choices(layout, tab, QStringLiteral("diagram_mode"),
                {study::tr(QStringLiteral("all_moves")), study::tr(QStringLiteral("two_diagrams")),
                 study::tr(QStringLiteral("three_diagrams")), study::tr(QStringLiteral("four_diagrams")),
                 study::tr(QStringLiteral("custom"))});
    add_spin(layout, tab, QStringLiteral("diagram_moves_count"), study::tr(QStringLiteral("moves_per_diagram")),
             study::tr(QStringLiteral("for_custom")));
    separator(layout, tab);
    heading(layout, tab, study::tr(QStringLiteral("move_numbering")));
    add_check(layout, tab, QStringLiteral("diagram_continue_numbering"),
              study::tr(QStringLiteral("continue_numbering_next_diagram")));
    note(layout, tab, study::tr(QStringLiteral("start_from_1_each_diagram")));
    add_check(layout, tab, QStringLiteral("diagram_smart_digits"), study::tr(QStringLiteral("smart_digit_display")));
    note(layout, tab, study::tr(QStringLiteral("smart_digit_help")));
    separator(layout, tab);
    heading(layout, tab, study::tr(QStringLiteral("board_sizes")));
    add_spin(layout, tab, QStringLiteral("board1_size"), study::tr(QStringLiteral("board1_diagram")),
             QStringLiteral("px"));
    add_spin(layout, tab, QStringLiteral("board2_size"), study::tr(QStringLiteral("board2_replay")),
             QStringLiteral("px"));
    separator(layout, tab);
    heading(layout, tab, study::tr(QStringLiteral("display_options")));
    add_check(layout, tab, QStringLiteral("show_coordinates"), study::tr(QStringLiteral("show_coordinates")));
    auto *style_row = new QHBoxLayout();
    style_row->addWidget(new QLabel(study::tr(QStringLiteral("coordinate_style")), tab));
    auto *style_box = new QVBoxLayout();
    // These labels are the coordinate characters themselves and are therefore not translated. Both
    // are 19 characters long, and the second leaves out the letter I.
    add_choices(style_box, tab, QStringLiteral("coordinate_style"),
                {QStringLiteral("123456789ABCDEFGHIJ"), QStringLiteral("ABCDEFGHJKLMNOPQRST")}, true);
    style_row->addLayout(style_box);
    style_row->addStretch(1);
    layout->addLayout(style_row);
    auto *marker_row = new QHBoxLayout();
    marker_row->addWidget(new QLabel(study::tr(QStringLiteral("last_move_marker")), tab));
    auto *marker_box = new QVBoxLayout();
    add_choices(marker_box, tab, QStringLiteral("last_move_marker"),
                {study::tr(QStringLiteral("marker_circle")), study::tr(QStringLiteral("marker_cross"))}, true);
    marker_row->addLayout(marker_box);
    marker_row->addStretch(1);
    layout->addLayout(marker_row);
    layout->addStretch(1);
    return tab;
}

QWidget *StudySettingsDialog::hints_tab() {
    auto *tab = new QWidget();
    auto *layout = tab_layout(tab);
    heading(layout, tab, study::tr(QStringLiteral("board1_hints")));
    auto *board1 = add_check(layout, tab, QStringLiteral("hint_board1_enabled"),
                             study::tr(QStringLiteral("enable_board1_hints")));
    // Uses clicked, which Qt emits for the user's action but not for setChecked. The check mark
    // that on_show_after_changed sets therefore does not lead back into on_board1_hints_clicked.
    connect(board1, &QCheckBox::clicked, this, [this](bool on) { on_board1_hints_clicked(on); });
    add_spin(layout, tab, QStringLiteral("hint_board1_size"), study::tr(QStringLiteral("size")),
             study::tr(QStringLiteral("hint_size_help")), 20);
    note(layout, tab, study::tr(QStringLiteral("always_shown_before_move")));
    separator(layout, tab);
    heading(layout, tab, study::tr(QStringLiteral("board2_hints")));
    add_check(layout, tab, QStringLiteral("hint_board2_enabled"), study::tr(QStringLiteral("enable_board2_hints")));
    add_spin(layout, tab, QStringLiteral("hint_board2_size"), study::tr(QStringLiteral("size")),
             study::tr(QStringLiteral("hint_size_help")), 20);
    auto *after = add_spin(layout, tab, QStringLiteral("hint_board2_after"), study::tr(QStringLiteral("show_after")),
                           study::tr(QStringLiteral("attempts_before_first")), 20);
    // Qt emits textChanged for text set by the program as well as for typing, so the handler
    // depends on applying_values_ to ignore the values that show_values fills in.
    connect(after->line_edit(), &QLineEdit::textChanged, this, [this] { on_show_after_changed(); });
    add_spin(layout, tab, QStringLiteral("hint_board2_reduce_per_attempt"),
             study::tr(QStringLiteral("reduce_after_each_miss")), study::tr(QStringLiteral("points_keep_size")), 20);
    separator(layout, tab);
    heading(layout, tab, study::tr(QStringLiteral("wrong_click_hint")));
    add_check(layout, tab, QStringLiteral("show_wrong_click_hint"),
              study::tr(QStringLiteral("show_wrong_click_circle")));
    add_check(layout, tab, QStringLiteral("wrong_click_keep_all"),
              study::tr(QStringLiteral("keep_wrong_click_circles")));
    note(layout, tab, study::tr(QStringLiteral("circles_clear_hint")));
    layout->addStretch(1);
    return tab;
}

QWidget *StudySettingsDialog::game_tab() {
    auto *tab = new QWidget();
    auto *layout = tab_layout(tab);
    heading(layout, tab, study::tr(QStringLiteral("study_mode")));
    add_choices(layout, tab, QStringLiteral("game_mode"),
                {study::tr(QStringLiteral("full_study_long")), study::tr(QStringLiteral("guess_next_long")),
                 study::tr(QStringLiteral("sequential_long"))});
    separator(layout, tab);
    heading(layout, tab, study::tr(QStringLiteral("play_as_guess")));
    add_choices(layout, tab, QStringLiteral("play_as_color"),
                {study::tr(QStringLiteral("black_only")), study::tr(QStringLiteral("white_only")),
                 study::tr(QStringLiteral("both_players"))});
    separator(layout, tab);
    heading(layout, tab, study::tr(QStringLiteral("sequential_memorization")));
    add_spin(layout, tab, QStringLiteral("sequential_chunk_size"), study::tr(QStringLiteral("chunk_size")),
             study::tr(QStringLiteral("moves_per_chunk")));
    separator(layout, tab);
    add_spin(layout, tab, QStringLiteral("max_attempts"), study::tr(QStringLiteral("max_attempts")),
             study::tr(QStringLiteral("per_move")));
    separator(layout, tab);
    heading(layout, tab, study::tr(QStringLiteral("view_game_mode")));
    add_spin(layout, tab, QStringLiteral("view_moves_limit"), study::tr(QStringLiteral("moves_to_view")),
             study::tr(QStringLiteral("all_moves_hint")));
    add_spin(layout, tab, QStringLiteral("view_auto_delay"), study::tr(QStringLiteral("auto_delay_ms")),
             study::tr(QStringLiteral("delay_between_moves")));
    separator(layout, tab);
    add_check(layout, tab, QStringLiteral("auto_next_move"), study::tr(QStringLiteral("auto_advance_after_correct")));
    add_check(layout, tab, QStringLiteral("hide_move_numbers"),
              study::tr(QStringLiteral("hide_move_numbers_after_guess")));
    layout->addStretch(1);
    return tab;
}

QWidget *StudySettingsDialog::schedule_tab() {
    auto *tab = new QWidget();
    auto *layout = tab_layout(tab);
    heading(layout, tab, study::tr(QStringLiteral("future_feature")), 12);
    // The empty help text makes add_spin leave out the label after the field.
    add_spin(layout, tab, QStringLiteral("sessions_per_game"), study::tr(QStringLiteral("sessions_per_game")), {});
    add_spin(layout, tab, QStringLiteral("games_per_day"), study::tr(QStringLiteral("games_per_day")), {});
    layout->addStretch(1);
    return tab;
}

// Creates one radio button per label and ties it to the choice with the same index, so the field
// must have at least as many choices as there are labels. The button id in the group is that index
// too, which lets show_values find the button for a stored text.
void StudySettingsDialog::add_choices(QVBoxLayout *layout, QWidget *parent, const QString &key,
                                      const QList<QString> &labels, bool side_by_side) {
    const StudySettingField &field = study_setting_field(key);
    // Several choice fields can share one tab as their parent, and Qt makes radio buttons with a
    // common parent exclusive among themselves. A group per field keeps, for example, the
    // coordinate style from clearing the diagram mode.
    auto *group = new QButtonGroup(this);
    QHBoxLayout *row = side_by_side ? new QHBoxLayout() : nullptr;
    for (int i = 0; i < labels.size(); ++i) {
        auto *button = new QRadioButton(labels[i], parent);
        button->setObjectName(key + QLatin1Char('_') + field.choices[i]);
        group->addButton(button, i);
        if (row) row->addWidget(button);
        else layout->addWidget(button);
        const QString value = field.choices[i];
        // A change of selection toggles two buttons, the old one off and the new one on. Only the
        // new one records its value, so the order of the two signals does not matter.
        connect(button, &QRadioButton::toggled, this, [this, key, value](bool on) {
            if (on) choice_values_.insert(key, value);
        });
    }
    if (row) {
        row->addStretch(1);
        layout->addLayout(row);
    }
    choice_groups_.insert(key, group);
}

// Range and step come from the field table, while label and help come from the tab. The control is
// registered under the key, and its object name is the same key. The text is read back through
// value_text and may be something other than a number while the user types.
toolkit::FreeSpin *StudySettingsDialog::add_spin(QVBoxLayout *layout, QWidget *parent, const QString &key,
                                                 const QString &label, const QString &help, int indent) {
    const StudySettingField &field = study_setting_field(key);
    auto *row = new QHBoxLayout();
    row->setContentsMargins(indent, 0, 0, 0);
    row->addWidget(new QLabel(label, parent));
    auto *spin = new toolkit::FreeSpin(parent, field.minimum, field.maximum, field.step, 0);
    spin->setObjectName(key);
    spin->setFixedWidth(toolkit::width_in_chars(spin->font(), 8) + 24);
    row->addWidget(spin);
    if (!help.isEmpty()) row->addWidget(new QLabel(help, parent));
    row->addStretch(1);
    layout->addLayout(row);
    spins_.insert(key, spin);
    return spin;
}

QCheckBox *StudySettingsDialog::add_check(QVBoxLayout *layout, QWidget *parent, const QString &key,
                                          const QString &label) {
    auto *box = new QCheckBox(label, parent);
    box->setObjectName(key);
    layout->addWidget(box);
    checks_.insert(key, box);
    return box;
}

// Puts a complete set of values into the controls, for loading as well as for resetting. A key
// that is absent from the set is shown with the field's fallback.
void StudySettingsDialog::show_values(const QHash<QString, QString> &values) {
    // Without this flag the hint rules would run on the values being filled in. With a stored
    // hint_board1_enabled of true and a hint_board2_after of 3, setting the number could clear the
    // check box and change a setting the user never touched.
    applying_values_ = true;
    for (const auto &field : study_setting_fields()) {
        const QString text = values.value(field.key, field.fallback);
        switch (field.control) {
        case SettingControl::Spin: spins_.value(field.key)->set_value_text(text); break;
        // The comparison is exact: true checks the box, while any other text, such as True or 1,
        // shows it unchecked, and a save then stores false.
        case SettingControl::Check: checks_.value(field.key)->setChecked(text == QLatin1String("true")); break;
        case SettingControl::Hidden: hidden_values_.insert(field.key, text); break;
        case SettingControl::Choice: {
            QButtonGroup *group = choice_groups_.value(field.key);
            const int index = field.choices.indexOf(text);
            if (index >= 0) {
                group->button(index)->setChecked(true);
            } else {
                // Qt does not let the checked button of an exclusive group be unchecked, so
                // exclusivity is lifted while the buttons are cleared. The group then shows no
                // selection, which is how a value without a button appears.
                group->setExclusive(false);
                for (auto *button : group->buttons()) button->setChecked(false);
                group->setExclusive(true);
            }
            // Keeps the text even when no button stands for it. Save then writes the same text
            // back unless the user picks a button, whose toggled handler replaces it.
            choice_values_.insert(field.key, text);
            break;
        }
        }
    }
    applying_values_ = false;
}

// When the user turns the hints of board 1 on, the attempts before the hints of board 2 drop to 0.
// Turning them off changes nothing else.
void StudySettingsDialog::on_board1_hints_clicked(bool on) {
    if (applying_values_ || !on) return;
    spins_.value(QStringLiteral("hint_board2_after"))->set_value_text(QStringLiteral("0"));
}

// The opposite direction: 0 attempts checks the board 1 hints, and any other whole number unchecks
// them. Setting the number to 0 from on_board1_hints_clicked also arrives here and finds the box
// already checked, so the two rules settle at once.
void StudySettingsDialog::on_show_after_changed() {
    if (applying_values_) return;
    bool ok = false;
    const int after = spins_.value(QStringLiteral("hint_board2_after"))->value_text().trimmed().toInt(&ok);
    // Half-typed text leaves the check box alone. An empty field or 2.5 is not a whole number and
    // is ignored, while a 3 with spaces around it counts as 3.
    if (!ok) return;
    checks_.value(QStringLiteral("hint_board1_enabled"))->setChecked(after == 0);
}

// Turns every control back into text in the order of the field table and hands the list over in
// one call. If reading or writing throws, the error is logged and shown and the dialog stays open
// with the user's entries, so they can be corrected and saved again.
void StudySettingsDialog::_save_settings() {
    try {
        QList<std::pair<QString, QString>> values;
        for (const auto &field : study_setting_fields()) {
            QString text;
            switch (field.control) {
            case SettingControl::Spin:
                // The parsed number is stored, not the typed text, so spaces or other forms that
                // the reader accepts do not reach the database.
                text = QString::number(read_setting_number(field.key, spins_.value(field.key)->value_text()));
                break;
            case SettingControl::Check:
                text = checks_.value(field.key)->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
                break;
            // Hidden fields have no control, so the text last given to show_values is written: the
            // loaded one, or the fallback after a reset.
            case SettingControl::Hidden: text = hidden_values_.value(field.key); break;
            case SettingControl::Choice: text = choice_values_.value(field.key); break;
            }
            values.append({field.key, text});
        }
        study_db.set_settings(values);
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        log().error(QStringLiteral("Failed to save settings: %1").arg(message));
        toolkit::dialogs().show_error(this, study::tr(QStringLiteral("error")),
                                      QStringLiteral("Failed to save settings: %1").arg(message));
        return;
    }
    destroy_window();
}

// Changes only what the dialog shows, hidden values included. The database keeps its settings
// until Save, and Cancel still discards the reset.
void StudySettingsDialog::_reset_to_defaults() {
    QHash<QString, QString> defaults;
    for (const auto &field : study_setting_fields()) defaults.insert(field.key, field.fallback);
    show_values(defaults);
}

} // namespace eklo::study
