// JosekiMode: the settings dialog and the first-move colour dialog.
#include "eklo_study/modes/joseki_mode.h"

#include "eklo_core/toolkit/var_binders.h"
#include "eklo_study/modes/joseki_settings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace eklo::study {

namespace {

// The font is built from scratch rather than taken from the parent, so headings look the same on
// each tab and in the first-move dialog. The parent owns the label, so callers need not keep the
// returned pointer once it is in a layout.
QLabel *heading(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    QFont font(QStringLiteral("Arial"), 10);
    font.setBold(true);
    label->setFont(font);
    return label;
}

QFrame *separator(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The variable comes in by value, as it does in the other two binding helpers. This works only
// because copies of a toolkit variable refer to one shared value: the box changes what the
// caller's copy reads later.
QCheckBox *check(const QString &text, toolkit::BoolVar var, QWidget *parent) {
    auto *box = new QCheckBox(text, parent);
    toolkit::bind(var, box);
    return box;
}

// Adds one set of radio buttons to the layout, in the order of the choices. Each pair is the
// visible label first, then the key stored in the settings. Labels can be reworded freely, but
// changing a key would leave values already saved without a matching button.
void radios(QVBoxLayout *layout, QWidget *parent, toolkit::StringVar var,
            const QList<std::pair<QString, QString>> &choices) {
    // Each call needs a group of its own. Qt makes radio buttons with the same parent exclude each
    // other by default, and the Replay Joseki tab puts three sets and the period set on one page.
    // Without the groups, picking a corner there would clear the choice under Play As.
    auto *group = new QButtonGroup(parent);
    for (const auto &[label, value] : choices) {
        auto *radio = new QRadioButton(label, parent);
        group->addButton(radio);
        toolkit::bind_radio(var, radio, value);
        layout->addWidget(radio);
    }
}

// The range is set before the binding, so whatever the binding writes into the box is already held
// between 1 and 10; Qt would otherwise allow 0 to 99. The width is a minimum in pixels: with
// digits 7 pixels wide, width_chars of 10 gives 7 * 10 + 24 = 94.
QSpinBox *spin(toolkit::IntVar var, int width_chars, QWidget *parent) {
    auto *box = new QSpinBox(parent);
    box->setRange(1, 10);
    box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QLatin1Char('0')) * width_chars + 24);
    toolkit::bind(var, box);
    return box;
}

} // namespace

void JosekiMode::_show_settings_dialog() {
    // At most one settings dialog stays open. The old one is closed before the member is pointed
    // at the new one, and WA_DeleteOnClose then frees it, along with any edits that were not
    // confirmed.
    if (settings_dialog) settings_dialog->close();
    auto *dialog = new QDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Joseki Mode Settings"));
    dialog->resize(550, 550);
    dialog->setModal(true);
    settings_dialog = dialog;

    // One value per setting: the two controls of a shared setting show the same value.
    toolkit::BoolVar guess_mode(flag(QStringLiteral("guess_mode")));
    // These locals are working values filled from the stored settings. The controls change only
    // them, and nothing reaches the settings until OK copies them back, so a new setting needs
    // three things: a variable here, a bound control and a set_setting call in the OK handler.
    toolkit::StringVar guess_play_as(text(QStringLiteral("guess_play_as")));
    toolkit::BoolVar guess_hint_region(flag(QStringLiteral("guess_hint_region")));
    toolkit::BoolVar replay_mode(flag(QStringLiteral("replay_mode")));
    toolkit::StringVar replay_play_as(text(QStringLiteral("replay_play_as")));
    toolkit::StringVar replay_corner(text(QStringLiteral("replay_corner")));
    toolkit::BoolVar replay_hint_region(flag(QStringLiteral("replay_hint_region")));
    toolkit::IntVar replay_max_attempts(setting_number(joseki_settings, QStringLiteral("replay_max_attempts"), 3));
    toolkit::BoolVar replay_show_wrong_click(flag(QStringLiteral("replay_show_wrong_click")));
    toolkit::StringVar replay_period(text(QStringLiteral("replay_period")));

    auto *layout = new QVBoxLayout(dialog);
    auto *tabs = new QTabWidget(dialog);
    layout->addWidget(tabs);
    // Builds an empty page and hands back both the page, which is the parent for its controls, and
    // the layout that places them. It captures by reference, which is fine because it is called
    // only while this function runs.
    auto new_tab = [&](const QString &label) {
        auto *page = new QWidget(tabs);
        auto *page_layout = new QVBoxLayout(page);
        tabs->addTab(page, label);
        return std::pair{page, page_layout};
    };

    {
        auto [page, l] = new_tab(QStringLiteral("General"));
        l->addWidget(heading(QStringLiteral("Display Settings"), page));
        // coords_var, last_move_var and label_style_var are not among the locals above. They
        // belong to the mode itself, so these controls work directly on its display state, and the
        // OK handler reads the same variables when it saves.
        l->addWidget(check(QStringLiteral("Show Coordinates"), coords_var, page));
        l->addWidget(check(QStringLiteral("Show Last Move Marker"), last_move_var, page));
        l->addWidget(separator(page));
        l->addWidget(heading(QStringLiteral("Move Labels"), page));
        radios(l, page, label_style_var,
               {{QStringLiteral("Show Letters (A, B, C...)"), QStringLiteral("letters")},
                {QStringLiteral("Show Dots (●)"), QStringLiteral("dots")}});
        l->addStretch(1);
    }
    {
        auto [page, l] = new_tab(QStringLiteral("Hints"));
        l->addWidget(heading(QStringLiteral("Region Hints"), page));
        auto *note = new QLabel(
            QStringLiteral("Show region hints in training modes (Guess Next Move and Replay Joseki)"), page);
        note->setFont(QFont(QStringLiteral("Arial"), 9));
        note->setWordWrap(true);
        note->setMaximumWidth(450);
        l->addWidget(note);
        l->addWidget(check(QStringLiteral("Show region hint in Guess Next Move mode"), guess_hint_region, page));
        l->addWidget(check(QStringLiteral("Show region hint in Replay Joseki mode"), replay_hint_region, page));
        l->addWidget(separator(page));
        l->addWidget(heading(QStringLiteral("Wrong Click Indicators"), page));
        l->addWidget(
            check(QStringLiteral("Show red circle on wrong click (Replay Joseki)"), replay_show_wrong_click, page));
        l->addWidget(separator(page));
        l->addWidget(heading(QStringLiteral("Replay Joseki - Attempts"), page));
        l->addWidget(new QLabel(QStringLiteral("Maximum attempts before showing exact position hint:"), page));
        auto *row = new QHBoxLayout();
        // This box and the one on the Replay Joseki tab share replay_max_attempts. Both come from
        // spin() and so have the same 1 to 10 range; if the ranges differed, one box could refuse
        // a number the other accepts.
        row->addWidget(spin(replay_max_attempts, 10, page));
        row->addWidget(new QLabel(QStringLiteral("attempts"), page));
        row->addStretch(1);
        l->addLayout(row);
        l->addStretch(1);
    }
    {
        auto [page, l] = new_tab(QStringLiteral("Guess Next Move"));
        l->addWidget(heading(QStringLiteral("Training Mode"), page));
        l->addWidget(check(QStringLiteral("Enable Guess Next Move Mode"), guess_mode, page));
        l->addWidget(separator(page));
        l->addWidget(heading(QStringLiteral("Play As"), page));
        radios(l, page, guess_play_as,
               {{QStringLiteral("Black only"), QStringLiteral("black")},
                {QStringLiteral("White only"), QStringLiteral("white")},
                {QStringLiteral("Both (alternate)"), QStringLiteral("both")}});
        l->addStretch(1);
    }
    {
        auto [page, l] = new_tab(QStringLiteral("Replay Joseki"));
        l->addWidget(heading(QStringLiteral("Replay Mode"), page));
        l->addWidget(check(QStringLiteral("Enable Replay Joseki Mode"), replay_mode, page));
        l->addWidget(separator(page));
        l->addWidget(heading(QStringLiteral("Play As"), page));
        // Unlike the Guess Next Move tab, this set also offers "random", so code reading
        // replay_play_as has four keys to handle and code reading guess_play_as has three.
        radios(l, page, replay_play_as,
               {{QStringLiteral("Black only"), QStringLiteral("black")},
                {QStringLiteral("White only"), QStringLiteral("white")},
                {QStringLiteral("Both colors"), QStringLiteral("both")},
                {QStringLiteral("Random"), QStringLiteral("random")}});
        l->addWidget(separator(page));
        l->addWidget(heading(QStringLiteral("Corner"), page));
        radios(l, page, replay_corner,
               {{QStringLiteral("Random"), QStringLiteral("random")},
                {QStringLiteral("Top Left"), QStringLiteral("top-left")},
                {QStringLiteral("Top Right"), QStringLiteral("top-right")},
                {QStringLiteral("Bottom Left"), QStringLiteral("bottom-left")},
                {QStringLiteral("Bottom Right"), QStringLiteral("bottom-right")}});
        l->addWidget(separator(page));
        l->addWidget(heading(QStringLiteral("Hints & Attempts"), page));
        l->addWidget(check(QStringLiteral("Show region hint for first move"), replay_hint_region, page));
        l->addWidget(check(QStringLiteral("Show red circle on wrong click"), replay_show_wrong_click, page));
        auto *row = new QHBoxLayout();
        row->addWidget(new QLabel(QStringLiteral("Max attempts before showing exact position:"), page));
        row->addWidget(spin(replay_max_attempts, 5, page));
        row->addStretch(1);
        l->addLayout(row);
        l->addWidget(separator(page));
        l->addWidget(heading(QStringLiteral("Replay Period"), page));
        radios(l, page, replay_period,
               {{QStringLiteral("Current session"), QStringLiteral("session")},
                {QStringLiteral("Last week"), QStringLiteral("week")},
                {QStringLiteral("Last month"), QStringLiteral("month")}});
        l->addStretch(1);
    }

    auto *buttons = new QDialogButtonBox(dialog);
    auto *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    auto *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    // Object names give the buttons a fixed handle for findChild, whatever their visible text
    // says.
    ok->setObjectName(QStringLiteral("ok"));
    cancel->setObjectName(QStringLiteral("cancel"));
    layout->addWidget(buttons);
    // Cancel only closes the dialog, and WA_DeleteOnClose then deletes it. The local variables are
    // dropped without being written.
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::close);
    // The variables are captured by copy because show() does not block: this function has
    // returned, and its locals are gone, long before OK is clicked. With the mode as context
    // object, Qt drops the connection if the mode is destroyed first.
    connect(ok, &QPushButton::clicked, this, [=, this] {
        set_setting(QStringLiteral("show_coordinates"), coords_var.get());
        set_setting(QStringLiteral("show_last_move"), last_move_var.get());
        set_setting(QStringLiteral("label_style"), label_style_var.get());
        set_setting(QStringLiteral("guess_mode"), guess_mode.get());
        set_setting(QStringLiteral("guess_play_as"), guess_play_as.get());
        set_setting(QStringLiteral("guess_hint_region"), guess_hint_region.get());
        set_setting(QStringLiteral("replay_mode"), replay_mode.get());
        set_setting(QStringLiteral("replay_play_as"), replay_play_as.get());
        set_setting(QStringLiteral("replay_corner"), replay_corner.get());
        set_setting(QStringLiteral("replay_hint_region"), replay_hint_region.get());
        set_setting(QStringLiteral("replay_show_wrong_click"), replay_show_wrong_click.get());
        set_setting(QStringLiteral("replay_max_attempts"), replay_max_attempts.get());
        set_setting(QStringLiteral("replay_period"), replay_period.get());
        // Saving comes once, after all the set_setting calls, so one write covers the whole
        // dialog. The calls that follow run with the new settings already in place.
        _save_settings();
        // These three run on each OK, even when nothing was changed, so they have to apply the
        // chosen state and not flip the present one.
        _toggle_coordinates();
        _toggle_label_style();
        _toggle_last_move();
        // One branch runs on each OK, so the disable call can also reach a mode that is already
        // off. Guess is handled before replay; when both are ticked, both enable calls run and
        // replay comes last.
        if (guess_mode.get()) _enable_guess_mode();
        else _disable_guess_mode();
        if (replay_mode.get()) _enable_replay_mode();
        else _disable_replay_mode();
        dialog->close();
    });

    // The dialog is shown before it is positioned, because its layout may make it larger than the
    // requested 550 by 550 and the real size is needed below.
    dialog->show();
    if (const QScreen *screen = dialog->screen()) {
        const QRect area = screen->geometry();
        dialog->move(area.width() / 2 - dialog->width() / 2, area.height() / 2 - dialog->height() / 2);
    }
}

// Follows the same pattern as the settings dialog, but has no Cancel button: closing the window by
// its frame leaves the stored colour as it was, since only OK writes it.
void JosekiMode::_show_first_move_dialog() {
    if (first_move_dialog) first_move_dialog->close();
    auto *dialog = new QDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("First Move Color"));
    dialog->resize(300, 150);
    dialog->setModal(true);
    first_move_dialog = dialog;
    toolkit::StringVar color(text(QStringLiteral("first_move_color")));
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(heading(QStringLiteral("Select first move color:"), dialog));
    radios(layout, dialog, color,
           {{QStringLiteral("Black"), QStringLiteral("black")}, {QStringLiteral("White"), QStringLiteral("white")}});
    auto *ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("ok"));
    layout->addWidget(ok);
    connect(ok, &QPushButton::clicked, this, [=, this] {
        set_setting(QStringLiteral("first_move_color"), color.get());
        _save_settings();
        dialog->close();
        // The redraw comes after the new colour is stored, so it can take it into account. With no
        // current pattern there is nothing to redraw, and the setting simply waits for later use.
        if (current_pattern) _refresh_board();
    });
    // This returns at once, before the user has chosen. Code that needs the new colour belongs in
    // the OK handler, not after a call to this method.
    dialog->show();
}

} // namespace eklo::study
