#pragma once
// The board settings window: a modal dialog over the caller's live settings map. `exec()` waits
// until it closes; OK (or `apply()`) writes the fields into the map, Cancel leaves it unchanged.
#include <QDialog>
#include <QVariantMap>

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace eklo::editor {

class SettingsWindow : public QDialog {
public:
    SettingsWindow(QWidget *parent, QVariantMap &settings);

    // The fields into the map (what OK does).
    void apply();

    QComboBox *board_type_box() const { return board_type_; }
    QSpinBox *width_box() const { return width_; }
    QSpinBox *height_box() const { return height_; }

private:
    QVariantMap &settings_;
    QComboBox *board_type_;
    QComboBox *board_part_;
    QSpinBox *width_;
    QSpinBox *height_;
    QSpinBox *cell_size_;
    QSpinBox *corner_size_;
    QSpinBox *side_width_;
    QSpinBox *center_size_;
    QComboBox *coordinates_mode_;
    QCheckBox *show_coordinates_;
    QCheckBox *show_move_numbers_;
    QComboBox *first_color_;
    QSpinBox *start_move_number_;
};

} // namespace eklo::editor
