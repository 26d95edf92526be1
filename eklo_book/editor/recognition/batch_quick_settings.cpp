/*
 * Lets the operator edit one diagram's settings map in a window and reports how the window was
 * left. The constructor builds the widgets and refresh_fields fills them from the map;
 * choose_profile merges a saved profile into the map and fills them again. Values edited by hand
 * reach the map only in recognize. All ways out go through finish, which keeps the first answer.
 * show_profile_settings_for_item creates the window, waits for that answer and destroys the
 * window.
 */
#include "eklo_book/editor/recognition/batch_quick_settings.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_recognition/recognition_settings.h"
#include "eklo_recognition/template_sets.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace eklo::book {

namespace {

// The entry that stands for no saved profile. choose_profile and recognize compare against it, so
// it is never loaded or stored as a profile name.
const QString CUSTOM = QStringLiteral("Custom preferences");

// Going through text accepts numbers and numeric strings alike: 13 and " 13.0 " both give 13,
// while 13.5, "abc" and an empty value give the fallback.
int whole(const QVariant &v, int fallback) {
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(d) && d == std::floor(d) ? int(d) : fallback;
}

QComboBox *choice(QWidget *parent, const QStringList &values) {
    auto *box = new QComboBox(parent);
    box->addItems(values);
    return box;
}

void set_choice(QComboBox *box, const QString &value) {
    // A list that cannot be typed into ignores setCurrentText for an unknown text. Adding the
    // value first keeps a stored setting that is not among the built-in choices, and recognize
    // then writes it back unchanged.
    if (box->findText(value) < 0) box->addItem(value);
    box->setCurrentText(value);
}

QButtonGroup *radios(QWidget *parent, QHBoxLayout *row, const QList<QPair<QString, QString>> &options) {
    // Radio buttons with the same parent exclude one another by default. A group for each row
    // keeps the digits, exact and max choices independent, though they share one box.
    auto *group = new QButtonGroup(parent);
    for (const auto &[label, value] : options) {
        auto *button = new QRadioButton(label, parent);
        // The settings value travels with the button, so the label can change without touching
        // what is stored.
        button->setProperty("value", value);
        group->addButton(button);
        row->addWidget(button);
    }
    return group;
}

void set_radio(QButtonGroup *group, const QString &value) {
    // A value that matches no button leaves the current selection as it was.
    for (QAbstractButton *b : group->buttons())
        if (b->property("value").toString() == value) b->setChecked(true);
}

QString radio_value(QButtonGroup *group) {
    return group->checkedButton() ? group->checkedButton()->property("value").toString() : QString();
}

} // namespace

BatchQuickSettingsWindow::BatchQuickSettingsWindow(QVariantMap &settings, const QString &name, const QString &data_dir,
                                                   QWidget *owner)
    : TopWindow(owner), settings_(settings), data_dir_(data_dir) {
    const QString shown = name.isEmpty() ? QStringLiteral("diagram") : name;
    setWindowTitle(QStringLiteral("Batch Quick Settings - %1").arg(shown));
    resize(560, 520);
    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    auto *scroll = new QScrollArea(central);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *layout = new QVBoxLayout(content);
    auto *title = new QLabel(shown, content);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);

    const recognition::RecognitionSettings store(data_dir_);
    // This entry remains when listing the sets throws; a successful listing replaces the whole
    // list.
    QStringList template_sets{QStringLiteral("default")};
    try {
        template_sets = recognition::TemplateSetManager(store.templates_dir()).list_sets();
    } catch (const std::exception &) {
    }
    // The custom entry comes first and stays the only one when the profiles cannot be listed.
    QStringList profiles{CUSTOM};
    try {
        profiles += store.list_profiles();
    } catch (const std::exception &) {
        core::get_logger(QStringLiteral("eklo.book.editor.batch_quick_settings"))
            .debug(QStringLiteral("[BATCH_RECOGNITION] Could not list recognition profiles"));
    }

    auto *mode = new QGroupBox(QStringLiteral("Recognition Mode"), content);
    auto *mode_form = new QFormLayout(mode);
    content_ = choice(mode, {"auto", "stones_only", "numbered", "marked", "full"});
    diagram_type_ = choice(mode, {"computer", "book_digital", "scanned"});
    template_set_ = choice(mode, template_sets);
    profile_ = choice(mode, profiles);
    mode_form->addRow(QStringLiteral("Content:"), content_);
    mode_form->addRow(QStringLiteral("Diagram type:"), diagram_type_);
    mode_form->addRow(QStringLiteral("Template set:"), template_set_);
    mode_form->addRow(QStringLiteral("Profile:"), profile_);
    layout->addWidget(mode);

    auto *board = new QGroupBox(QStringLiteral("Board Fragment"), content);
    auto *board_form = new QFormLayout(board);
    board_type_ = choice(board, {"auto", "full", "corner", "side"});
    corner_ = choice(board, {"top-left", "top-right", "bottom-left", "bottom-right"});
    width_ = new QSpinBox(board);
    // setValue clamps to this range, so a stored width of 25 is shown as 19, and recognize writes
    // 19 back.
    width_->setRange(3, 19);
    height_ = new QSpinBox(board);
    height_->setRange(3, 19);
    board_form->addRow(QStringLiteral("Type:"), board_type_);
    board_form->addRow(QStringLiteral("Corner:"), corner_);
    board_form->addRow(QStringLiteral("Width:"), width_);
    board_form->addRow(QStringLiteral("Height:"), height_);
    layout->addWidget(board);

    auto *moves = new QGroupBox(QStringLiteral("Move Numbers"), content);
    auto *moves_form = new QFormLayout(moves);
    auto *digits_row = new QHBoxLayout();
    digits_ = radios(moves, digits_row, {{"1-digit", "1"}, {"1-2 digits", "1-2"}});
    auto *exact_row = new QHBoxLayout();
    exact_mode_ = radios(moves, exact_row, {{"Auto", "auto"}, {"Number", "fixed"}});
    exact_value_ = new QSpinBox(moves);
    exact_value_->setRange(0, 99);
    exact_row->addWidget(exact_value_);
    auto *max_row = new QHBoxLayout();
    max_mode_ = radios(moves, max_row, {{"Auto", "auto"}, {"Number", "fixed"}});
    max_value_ = new QSpinBox(moves);
    max_value_->setRange(1, 99);
    max_row->addWidget(max_value_);
    moves_form->addRow(QStringLiteral("Width:"), digits_row);
    moves_form->addRow(QStringLiteral("Exact:"), exact_row);
    moves_form->addRow(QStringLiteral("Max:"), max_row);
    layout->addWidget(moves);
    layout->addStretch();
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout();
    auto *stop_button = new QPushButton(QStringLiteral("Stop Batch"), central);
    auto *skip_button = new QPushButton(QStringLiteral("Skip Diagram"), central);
    auto *recognize_button = new QPushButton(QStringLiteral("Recognize"), central);
    buttons->addWidget(stop_button);
    buttons->addWidget(skip_button);
    buttons->addStretch();
    buttons->addWidget(recognize_button);
    outer->addLayout(buttons);
    setCentralWidget(central);

    connect(stop_button, &QPushButton::clicked, this, [this] { stop(); });
    connect(skip_button, &QPushButton::clicked, this, [this] { skip(); });
    connect(recognize_button, &QPushButton::clicked, this, [this] { recognize(); });
    // textActivated is sent for a choice by the user, not for setCurrentText, so filling the
    // fields does not load a profile.
    connect(profile_, &QComboBox::textActivated, this, [this](const QString &p) { choose_profile(p); });
    on_close_request([this] { finish(QStringLiteral("cancel")); });
    // Must come after all the widgets exist, since it writes to each of them.
    refresh_fields();
}

void BatchQuickSettingsWindow::refresh_fields() {
    // While this is set, choose_profile returns at once, so filling the widgets cannot start
    // another load.
    refreshing_ = true;
    const QVariantMap &s = settings_;
    set_choice(content_, s.value("content_type", "auto").toString());
    set_choice(diagram_type_, s.value("diagram_type", "book_digital").toString());
    set_choice(template_set_, s.value("template_set", "default").toString());
    QString profile = s.value("current_profile").toString();
    if (profile.isEmpty()) profile = s.value("_profile_name").toString();
    // Unlike set_choice, an unknown profile name is not added to the list but shown as the custom
    // entry, since there would be no listed profile behind it.
    profile_->setCurrentText(profile_->findText(profile) >= 0 ? profile : CUSTOM);
    set_choice(board_type_, s.value("board_type", "corner").toString());
    set_choice(corner_, s.value("corner_position", "bottom-left").toString());
    // The region size wins over the board size: region_width 9 with board_width 19 shows 9. With
    // neither key, or a value that is not whole, the field shows 13.
    width_->setValue(whole(s.contains("region_width") ? s.value("region_width") : s.value("board_width", 13), 13));
    height_->setValue(whole(s.contains("region_height") ? s.value("region_height") : s.value("board_height", 8), 8));
    QString digits = s.value("move_number_digits").toString();
    // Without a digits setting the choice follows the yes/no key: false selects "1", true or a
    // missing key selects "1-2".
    if (digits.isEmpty()) digits = s.value("allow_two_digit_moves", true).toBool() ? "1-2" : "1";
    set_radio(digits_, digits);
    set_radio(exact_mode_, s.value("exact_move_number_mode", "auto").toString());
    exact_value_->setValue(whole(s.value("exact_move_number_value", 0), 0));
    set_radio(max_mode_, s.value("max_move_number_mode", "auto").toString());
    max_value_->setValue(whole(s.value("max_move_number_value", 99), 99));
    refreshing_ = false;
}

// Failures to open, parse or find an object are gathered in `error`. The map is changed only once
// that is empty, so a bad profile file leaves the settings as they were.
void BatchQuickSettingsWindow::choose_profile(const QString &name) {
    if (refreshing_ || name.isEmpty() || name == CUSTOM) return;
    QString error;
    QJsonObject profile;
    try {
        const recognition::RecognitionSettings store(data_dir_);
        QFile f(store.profile_path(name));
        if (!f.open(QIODevice::ReadOnly)) {
            error = f.errorString();
        } else {
            QJsonParseError parse{};
            const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parse);
            if (parse.error != QJsonParseError::NoError) error = parse.errorString();
            else if (!doc.isObject()) error = QStringLiteral("not a JSON object");
            else profile = doc.object();
        }
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!error.isEmpty()) {
        toolkit::dialogs().show_error(this, QStringLiteral("Profile"),
                                      QStringLiteral("Could not load profile '%1':\n%2").arg(name, error));
        // The list already shows the profile that failed; refilling from the unchanged map puts
        // the earlier choice back. Edits not yet stored by recognize are replaced too.
        refresh_fields();
        return;
    }
    // This is a merge: keys in the profile overwrite the diagram's values, and keys it lacks keep
    // theirs.
    for (auto it = profile.begin(); it != profile.end(); ++it) settings_.insert(it.key(), it.value().toVariant());
    // Set after the merge, so a "current_profile" key inside the file cannot replace the name that
    // was picked.
    settings_.insert("current_profile", name);
    settings_.insert("_profile_name", profile.value("_profile_name").toString().isEmpty()
                                          ? name
                                          : profile.value("_profile_name").toString());
    refresh_fields();
}

void BatchQuickSettingsWindow::recognize() {
    QVariantMap &s = settings_;
    s.insert("content_type", content_->currentText());
    s.insert("diagram_type", diagram_type_->currentText());
    s.insert("template_set", template_set_->currentText());
    s.insert("board_type", board_type_->currentText());
    s.insert("corner_position", corner_->currentText());
    s.insert("board_size", "arbitrary");
    // Both key pairs get the same size. refresh_fields prefers the region keys, so writing only
    // the board keys would bring an old size back.
    s.insert("board_width", width_->value());
    s.insert("region_width", width_->value());
    s.insert("board_height", height_->value());
    s.insert("region_height", height_->value());
    const QString digits = radio_value(digits_);
    s.insert("move_number_digits", digits);
    // Kept in step with the digits text: "1-2" stores true, "1" or no selection stores false.
    s.insert("allow_two_digit_moves", digits == u"1-2");
    s.insert("exact_move_number_mode", radio_value(exact_mode_));
    s.insert("exact_move_number_value", exact_value_->value());
    s.insert("max_move_number_mode", radio_value(max_mode_));
    s.insert("max_move_number_value", max_value_->value());
    if (profile_->currentText() != CUSTOM) {
        s.insert("current_profile", profile_->currentText());
        s.insert("_profile_name", profile_->currentText());
    }
    finish(QStringLiteral("recognize"));
}

void BatchQuickSettingsWindow::skip() { finish(QStringLiteral("skip")); }
// Gives the same answer as closing the window, so the caller cannot tell the two apart.
void BatchQuickSettingsWindow::stop() { finish(QStringLiteral("cancel")); }

void BatchQuickSettingsWindow::finish(const QString &answer) {
    // The first answer stands; a close request that follows a button press changes nothing and
    // sends no second signal.
    if (!answer_.isEmpty()) return;
    // Stored before the signal, so whoever reacts to closed() can already read the answer.
    answer_ = answer;
    hide();
    emit closed();
}

QString show_profile_settings_for_item(bool interactive, QVariantMap &settings, const QString &name,
                                       const QString &data_dir, QWidget *owner) {
    // The settings map stays untouched here and no window is created.
    if (!interactive) return QStringLiteral("recognize");
    auto *window = new BatchQuickSettingsWindow(settings, name, data_dir, owner);
    window->show_modal();
    // An answer may already be there when show_modal returns, and then there is nothing left to
    // wait for.
    if (window->answer().isEmpty()) window->wait_closed();
    // Copied before the window is destroyed, because answer() returns a reference to the window's
    // own member. No answer counts as "cancel".
    const QString answer = window->answer().isEmpty() ? QStringLiteral("cancel") : window->answer();
    window->destroy_window();
    return answer;
}

} // namespace eklo::book
