#pragma once
// Four small modal windows the markup tools ask through: the place to insert the next box at, two
// frame numbers to exchange, a box's coordinates, and a new frame with its place. Each keeps the
// input grab while open, checks its fields on acceptance (a refusal keeps it open) and sets
// `result` before it closes; Cancel, Escape and the window's close button leave it empty.
#include "eklo_core/toolkit/top_window.h"

#include <QRectF>

#include <optional>

class QLineEdit;

namespace eklo::book {

// Where the next drawn box goes: a whole number from 1 (values beyond the count are accepted).
class InsertPositionDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    InsertPositionDialog(QWidget *parent, int max_position);
    // Shows the dialog and returns its result once it is closed.
    static std::optional<int> ask(QWidget *parent, int max_position);

    void ok();
    void cancel();
    std::optional<int> result;
    QLineEdit *position = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// Two different frame numbers 1..max.
class SwapDiagramsDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    SwapDiagramsDialog(QWidget *parent, int max_diagram_num);
    static std::optional<std::pair<int, int>> ask(QWidget *parent, int max_diagram_num);

    void swap();
    void cancel();
    std::optional<std::pair<int, int>> result;
    QLineEdit *first = nullptr;
    QLineEdit *second = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    int max_ = 1;
};

// A box's x, y, width and height (width and height above 0; x and y free).
class EditCoordinatesDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    EditCoordinatesDialog(QWidget *parent, double x, double y, double w, double h);
    static std::optional<QRectF> ask(QWidget *parent, const QRectF &frame);

    void ok();
    void cancel();
    std::optional<QRectF> result;
    QLineEdit *x = nullptr;
    QLineEdit *y = nullptr;
    QLineEdit *width = nullptr;
    QLineEdit *height = nullptr;
};

struct InsertedDiagram {
    int position = 1; // 1..count + 1
    QRectF frame;
};

// A new frame and its number, 1..count + 1 where count is the frames the caller holds.
class InsertDiagramDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    InsertDiagramDialog(QWidget *parent, int count);
    static std::optional<InsertedDiagram> ask(QWidget *parent, int count);

    void insert();
    void cancel();
    std::optional<InsertedDiagram> result;
    QLineEdit *position = nullptr;
    QLineEdit *x = nullptr;
    QLineEdit *y = nullptr;
    QLineEdit *width = nullptr;
    QLineEdit *height = nullptr;

private:
    int count_ = 0;
};

} // namespace eklo::book
