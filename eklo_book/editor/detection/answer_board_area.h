#pragma once
// The variation and board area of one answer link: what the answer board area dialog computes
// from its fields (the viewport of the area, the size the variation needs, whether it fits), and
// the dialog itself. Areas are the bottom-left windows of the problem book: "corner", "side",
// "full_board".
#include "eklo_book/problem_book/problem_book_plan.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QSpinBox;
class QTimer;

namespace eklo::book {

struct AnswerAreaValues {
    int number = 1; // 1-based variation, clamped to the paths
    QString area;
    int width = 2, height = 2;
    problem_book::VariationPath path;
    QString board_sgf; // the SGF moved to the lower-left 19 x 19 board for a corner, else as stored
    std::optional<problem_book::Viewport> viewport;
    int required_width = 2, required_height = 2;
    bool overflow = false; // a point of the variation lies outside the viewport
};

// ValueError "Invalid SGF" for a tree the parser cannot read.
AnswerAreaValues answer_area_values(const QString &sgf, int number, const QString &area, int width, int height);
// "Answer Var {n}. Required: {w}×{h}. " and whether it fits.
QString answer_area_status(const AnswerAreaValues &values);
// At most 51 root-to-leaf paths.
QList<problem_book::VariationPath> answer_variation_paths(const QString &sgf);

struct AnswerAreaChoice {
    int variation = 1;
    QString area;
    int width = 0, height = 0;
    bool operator==(const AnswerAreaChoice &) const = default;
};

// "Answer / Board Area": the variation ("SGF answer:"), the area, W and H, the problem and the
// selected answer previewed, "Expand to fit", "Save" and "Cancel" ("InputDiagrams" too when an
// open-editor callback is given). `result` holds the choice after "Save".
class AnswerBoardAreaDialog : public QDialog {
    Q_OBJECT
    friend class AnswerBoardAreaDialogTestPeer;

public:
    AnswerBoardAreaDialog(QWidget *parent, const QString &sgf, int n_var, const QString &board_part, int width,
                          int height, std::function<void(int variation)> on_open_editor = {});

    std::optional<AnswerAreaChoice> result;
    QSpinBox *variation_field = nullptr, *width_field = nullptr, *height_field = nullptr;
    QComboBox *area_field = nullptr;
    QLabel *problem_preview = nullptr, *answer_preview = nullptr, *status_line = nullptr;

private:
    AnswerAreaValues _values() const;
    void _refresh();
    void _schedule_refresh(); // 120 ms after the last change
    void _expand();
    void _save();
    void _open_editor();

    QString sgf_;
    int paths_ = 1;
    std::function<void(int)> on_open_editor_;
    QTimer *refresh_timer_ = nullptr;
};

} // namespace eklo::book
