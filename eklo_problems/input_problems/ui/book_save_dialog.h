#pragma once
// The save dialog of one book save: variant, symmetry, normalisation, board size and first move
// number, the target page and position, the shared-SGF choice, the connection map's proposal and
// a preview of the record. It reads nothing but the next-free count and writes nothing.
#include "eklo_problems/input_window/book_save.h"
#include "eklo_problems/input_window/book_save_dialog_model.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace eklo::problems::input {

struct BookSaveDialogContext {
    input_window::SaveDialogDefaults defaults;
    std::optional<qint64> book_id;
    std::optional<int> page_num; // for the page hint
    int board_width = 19, board_height = 19;
    std::optional<QVariantMap> source_reference;
    std::optional<qint64> loaded_dia_id;
    bool target_pinned = false;
    // The map's proposal for a slot (none: no group holds it).
    std::function<std::optional<input_window::SlotProposalView>(int page, int position)> proposal;
    // The page's next free position; none when the bookshelf cannot be asked; errors rise.
    std::function<std::optional<int>(int page)> next_free_position;
    // The SGF the save would write.
    std::function<QString(int symmetry, bool normalise, int first_move_number)> preview_sgf;
    // Remembers the share box (not called while a target is pinned).
    std::function<void(bool)> remember_share;
};

class BookSaveDialog : public QDialog {
    Q_OBJECT

public:
    BookSaveDialog(QWidget *parent, BookSaveDialogContext context);

    // The values of the fields; none while one holds no whole number.
    std::optional<input_window::BookSaveParameters> values() const;

    void refresh_preview();
    void refresh_relation_hint();
    void fill_next_free_position();
    void apply_proposal();

    QSpinBox *variant = nullptr, *symmetry = nullptr, *width = nullptr, *height = nullptr, *first_move = nullptr;
    QSpinBox *page = nullptr, *position = nullptr;
    QCheckBox *normalise = nullptr, *share = nullptr;
    QPushButton *next_free_button = nullptr, *map_button = nullptr, *save_button = nullptr, *cancel_button = nullptr;
    QLabel *relation_label = nullptr;
    QPlainTextEdit *preview = nullptr;

private:
    BookSaveDialogContext context_;
    std::optional<input_window::SlotProposalView> proposal_;
};

// Runs the dialog: the nine save values, or none when it was cancelled or closed.
std::optional<input_window::BookSaveParameters> run_book_save_dialog(QWidget *parent, BookSaveDialogContext context);

} // namespace eklo::problems::input
