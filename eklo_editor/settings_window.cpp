/*
 * Fills a form from the settings map, with a default for each missing key, and writes the fields
 * back when OK is pressed. Until then edits live only in the widgets. The map is held by
 * reference, so it must outlive the window.
 */
#include "eklo_editor/settings_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

namespace eklo::editor {

namespace {

QSpinBox *spin(int min, int max, int value) {
    // Made without a parent; once the form joins the dialog's layout, the dialog owns the box and
    // deletes it.
    auto *box = new QSpinBox;
    // The range comes first because a new spin box stops at 99: a first move number of 150 set
    // before it would be cut to 99. A value outside the range is moved to the nearer end, so a
    // stored width of 60 shows as 52.
    box->setRange(min, max);
    box->setValue(value);
    return box;
}

QComboBox *choice(const QStringList &items, const QString &current) {
    auto *box = new QComboBox;
    box->addItems(items);
    const int at = box->findText(current);
    // findText() gives -1 for a text that is not among the items. The first item is then chosen,
    // and OK stores it in place of the unknown text.
    box->setCurrentIndex(at < 0 ? 0 : at);
    return box;
}

// A missing key arrives as an invalid QVariant, whose list is empty, so it takes the fallback, as
// does a list of any other length than two. An element that is not a number reads as 0, which the
// spin boxes then raise to their minimum.
std::pair<int, int> pair_of(const QVariant &value, std::pair<int, int> fallback) {
    const QVariantList list = value.toList();
    if (list.size() != 2) return fallback;
    return {list[0].toInt(), list[1].toInt()};
}

} // namespace

SettingsWindow::SettingsWindow(QWidget *parent, QVariantMap &settings) : QDialog(parent), settings_(settings) {
    setWindowTitle(QStringLiteral("Board settings"));
    setModal(true);
    const auto size = pair_of(settings.value("board_size"), {19, 19});
    board_type_ = choice({"Full Board", "Corner", "Side", "Center"},
                         settings.value("board_type", "Full Board").toString());
    board_part_ = choice({"Top Left", "Top Right", "Bottom Left", "Bottom Right", "Top", "Bottom", "Left", "Right"},
                         settings.value("board_part", "Top Left").toString());
    width_ = spin(2, 52, size.first);
    height_ = spin(2, 52, size.second);
    cell_size_ = spin(10, 80, settings.value("cell_size", 30).toInt());
    // One box stands for both numbers of the pair: the first is shown, and apply() writes it
    // twice, so a stored 10, 12 becomes 10, 10.
    corner_size_ = spin(2, 52, pair_of(settings.value("corner_size"), {12, 12}).first);
    side_width_ = spin(2, 52, settings.value("side_width", 11).toInt());
    center_size_ = spin(2, 52, settings.value("center_size", 9).toInt());
    coordinates_mode_ = choice({"2 side", "4 side", "none"}, settings.value("coordinates_mode", "2 side").toString());
    show_coordinates_ = new QCheckBox(QStringLiteral("Show coordinates"));
    show_coordinates_->setChecked(settings.value("show_coordinates", true).toBool());
    show_move_numbers_ = new QCheckBox(QStringLiteral("Show move numbers"));
    show_move_numbers_->setChecked(settings.value("show_move_numbers", false).toBool());
    first_color_ = choice({"Black", "White"}, settings.value("first_stone_color", "Black").toString());
    start_move_number_ = spin(1, 9999, settings.value("start_move_number", 1).toInt());

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Board type:"), board_type_);
    form->addRow(QStringLiteral("Board part:"), board_part_);
    form->addRow(QStringLiteral("Width:"), width_);
    form->addRow(QStringLiteral("Height:"), height_);
    form->addRow(QStringLiteral("Cell size:"), cell_size_);
    form->addRow(QStringLiteral("Corner size:"), corner_size_);
    form->addRow(QStringLiteral("Side width:"), side_width_);
    form->addRow(QStringLiteral("Center size:"), center_size_);
    form->addRow(QStringLiteral("Coordinates:"), coordinates_mode_);
    form->addRow(show_coordinates_);
    form->addRow(show_move_numbers_);
    form->addRow(QStringLiteral("First stone:"), first_color_);
    form->addRow(QStringLiteral("First move number:"), start_move_number_);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // The map is written before accept(), so whatever reacts to the dialog's accepted signal
        // already finds the new values there.
        apply();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void SettingsWindow::apply() {
    // A missing key reads as an invalid QVariant, which differs from every field value. OK
    // therefore also stores the defaults the user never touched, such as a cell size of 30.
    auto set_if_changed = [this](const QString &key, const QVariant &value) {
        if (settings_.value(key) != value) settings_.insert(key, value);
    };
    set_if_changed("board_type", board_type_->currentText());
    set_if_changed("board_part", board_part_->currentText());
    const QVariantList size{width_->value(), height_->value()};
    // Compared as a pair of ints, with the same 19 by 19 fallback as the constructor. A map
    // without this key thus stays without it while both boxes show 19, unlike the keys that go
    // through set_if_changed.
    if (pair_of(settings_.value("board_size"), {19, 19}) != std::make_pair(width_->value(), height_->value())) {
        settings_.insert("board_size", size);
    }
    set_if_changed("cell_size", cell_size_->value());
    // Written on every call, even when the number is the same.
    settings_.insert("corner_size", QVariantList{corner_size_->value(), corner_size_->value()});
    set_if_changed("side_width", side_width_->value());
    set_if_changed("center_size", center_size_->value());
    set_if_changed("coordinates_mode", coordinates_mode_->currentText());
    set_if_changed("show_coordinates", show_coordinates_->isChecked());
    set_if_changed("show_move_numbers", show_move_numbers_->isChecked());
    set_if_changed("first_stone_color", first_color_->currentText());
    set_if_changed("start_move_number", start_move_number_->value());
}

} // namespace eklo::editor
