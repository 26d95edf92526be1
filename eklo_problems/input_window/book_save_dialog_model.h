#pragma once
// What the book save dialogs show and start from, apart from their widgets: the defaults of one
// save and of several, the source and check lines, the connection-map hint and the previews.
#include "eklo_problems/input_window/book_save_multiple.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace eklo::problems::input_window {

// The editor's fields and settings the save dialog starts from.
struct SaveDialogState {
    std::optional<int> n_var, page_num, dia_position;
    std::optional<int> last_variant_choice, last_page_choice, last_position_choice;
    std::optional<int> last_symmetry_choice;
    std::optional<bool> last_normalize_choice;
    std::optional<std::pair<int, int>> last_saved_board_size;
    std::optional<QVariantMap> source_reference; // "dia_id", "page_num", "dia_position", "n_var"
    std::optional<int> shown_variation;          // the current node's displayed variation number
    int board_width = 19, board_height = 19;
    QVariantMap settings;
};

struct SaveDialogDefaults {
    int variant = 0;
    int symmetry = 0;
    bool normalise = true;
    int board_width = 19, board_height = 19;
    int first_move_number = 1;
    int page = 1, position = 1;
    bool share = false;
    bool operator==(const SaveDialogDefaults &) const = default;
};

inline constexpr int SAVE_DIALOG_MAX_VARIANT = 999;
inline constexpr int SAVE_DIALOG_MAX_POSITION = 99;
// The several-slot dialog's rows allow fewer positions than the single save.
inline constexpr int MULTI_SAVE_MAX_POSITION = 50;

SaveDialogDefaults save_dialog_defaults(const SaveDialogState &state);
// The several-slot dialog: the same defaults without the source reference and the displayed
// variation, the board size from the last save else the board's.
SaveDialogDefaults multi_save_dialog_defaults(const SaveDialogState &state);

// A value as a whole number: integers, and texts holding one.
std::optional<int> whole_number(const QVariant &value);

// "Источник SGF: ..." for a source reference.
QString source_reference_line(const QVariantMap &source);
QString loaded_sgf_line(qint64 loaded_dia_id);
inline const QString PINNED_TARGET_LINE = QStringLiteral(
    "Rudizuvodid Ada: сохранение закреплено за исходной диаграммой.");
inline const QString NO_RELATION_HINT = QStringLiteral("Для этого места нет сохранённой структуры ввода текста.");

// The connection map's proposal for the slot as the dialog shows it.
struct SlotProposalView {
    QString mode;
    int base_page = 0, base_position = 0;
    qint64 base_diagram_id = 0;
    int target_page = 0, target_position = 0;
    int variant = 0;
    bool can_share = false;
};
QString relation_hint(const std::optional<SlotProposalView> &proposal);
bool map_button_enabled(const std::optional<SlotProposalView> &proposal, bool target_pinned);

// The values one preview shows.
struct SavePreviewValues {
    int variant = 0, symmetry = 0;
    int width = 19, height = 19;
    int board_width = 19, board_height = 19;
    int first_move_number = 1;
    QString book_id;
    bool normalise = true;
    int page = 1, position = 1;
    bool share = false;
};
QString save_preview_text(const SavePreviewValues &values, const QString &sgf);
QString save_preview_error_text(const QString &error);

// The several-slot dialog's rows.
QStringList multi_save_row_cells(int index, const MultipleSaveRow &row); // index from 0
QString multi_save_preview_text(const QList<MultipleSaveRow> &rows, const QString &book_id);

} // namespace eklo::problems::input_window
