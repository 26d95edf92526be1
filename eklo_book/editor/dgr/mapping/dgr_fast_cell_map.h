#pragma once
// The fast cell map: the coarse cell classes the coarse index saw in a frame, one coloured square
// per cell, each click naming the cell in board coordinates with its confidence and number signal.
#include "eklo_core/toolkit/top_window.h"
#include "eklo_recognition/dgr_visual_match.h"

#include <QColor>
#include <QJsonObject>
#include <QMap>

#include <array>

class QLabel;

namespace eklo::book::editor {

struct CellStyle {
    QString label;
    QColor fill;
    QColor text;
};
// How each cell class is drawn, by class code; the class names are the recognition package's
// class list (`recognition::feature_classes()`).
extern const std::array<CellStyle, 6> CLASSES;
// The style of a class code; an unknown code is drawn as an empty point.
const CellStyle &cell_style(int code);
// The name of a class code in the recognition package's class list; the number for an unknown code.
QString cell_class_name(int code);
// Class name -> number of cells.
QMap<QString, int> cell_summary(const QJsonObject &features);
// "Cell {column}, {row}: {class}; confidence {c}%; number signal {s}%." for the cell in column i
// from the left and row j from the top; columns and rows of the board (rows from the bottom).
QString cell_description(const QJsonObject &features, const recognition::BoardRanges &ranges, int i, int j);

class FastCellMap : public toolkit::TopWindow {
public:
    static constexpr int CELL = 26;
    static constexpr int MARGIN = 30;

    FastCellMap(QWidget *owner, const QJsonObject &features, const recognition::BoardRanges &ranges, int page,
                int position);

    // A click on the map at a point of its image.
    void click(const QPointF &point);
    QString text() const;
    QImage picture() const { return picture_; }

private:
    QJsonObject features_;
    recognition::BoardRanges ranges_;
    QImage picture_;
    QLabel *text_ = nullptr;
};

} // namespace eklo::book::editor
