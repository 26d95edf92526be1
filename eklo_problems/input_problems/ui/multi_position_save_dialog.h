#pragma once
// The dialog of a save into several book slots at once: the common board size and first move
// number, the list of target slots (each with its variant, symmetry, page, position and
// normalisation) and what the save will write. It touches no database.
#include "eklo_problems/input_window/book_save_dialog_model.h"
#include "eklo_problems/input_window/book_save_multiple.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <optional>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace eklo::problems::input {

// One slot's own values as the add dialog asks them.
struct SlotChoice {
    int variant = 0, symmetry = 0;
    bool normalise = true;
    int page = 1, position = 1;
};

// "Добавить позицию": a slot's variant, symmetry, normalisation, page and position, starting from
// the defaults.
class AddPositionDialog : public QDialog {
    Q_OBJECT

public:
    AddPositionDialog(QWidget *parent, const input_window::SaveDialogDefaults &defaults);
    SlotChoice choice() const;

    QSpinBox *variant = nullptr, *symmetry = nullptr, *page = nullptr, *position = nullptr;
    QCheckBox *normalise = nullptr;
    QPushButton *ok_button = nullptr, *cancel_button = nullptr;
};

class MultiPositionSaveDialog : public QDialog {
    Q_OBJECT

public:
    MultiPositionSaveDialog(QWidget *parent, const input_window::SaveDialogDefaults &defaults,
                            std::optional<qint64> book_id);

    const QList<input_window::MultipleSaveRow> &rows() const { return rows_; }
    void add_position();
    void remove_selected();
    void edit_selected();
    void save_all();

    // Asks one slot's values; the add dialog unless a test puts its own answer here.
    std::function<std::optional<SlotChoice>()> ask_slot;

    QSpinBox *width = nullptr, *height = nullptr, *first_move = nullptr;
    QTreeWidget *table = nullptr;
    QPlainTextEdit *preview = nullptr;
    QPushButton *add_button = nullptr, *remove_button = nullptr, *edit_button = nullptr;
    QPushButton *save_button = nullptr, *cancel_button = nullptr;

private:
    input_window::MultipleSaveRow row_of(const SlotChoice &choice) const;
    int selected_row() const;
    void rows_changed();

    input_window::SaveDialogDefaults defaults_;
    std::optional<qint64> book_id_;
    QList<input_window::MultipleSaveRow> rows_;
};

// Runs the dialog: the rows, or none when it was cancelled or closed.
std::optional<QList<input_window::MultipleSaveRow>>
run_multi_position_save_dialog(QWidget *parent, const input_window::SaveDialogDefaults &defaults,
                               std::optional<qint64> book_id);

} // namespace eklo::problems::input
