/*
 * Paints a frame's cell features as a grid of coloured squares and describes a clicked cell in
 * words. The features are JSON holding cols, rows and grids of values stored row by row. The image
 * is painted once in the constructor; a left click on the canvas is turned back into a cell index
 * with the same cell size and margin. The window keeps its own copies of features and ranges
 * because clicks read them after construction.
 */
#include "eklo_book/editor/dgr/mapping/dgr_fast_cell_map.h"

#include "eklo_book/editor/dgr/mapping/dgr_mapping_canvas.h"
#include "eklo_recognition/fast_diagram_features.h"

#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace eklo::book::editor {

namespace {

// The row index j comes first, then the column i. A missing grid or an index past its end gives an
// undefined value, which the callers' conversions turn into 0.
QJsonValue cell_value(const QJsonObject &features, const char *member, int i, int j) {
    return features.value(QLatin1String(member)).toArray().at(j).toArray().at(i);
}

// Takes a fraction: 0.876 becomes 88%.
QString percent(double v) { return QStringLiteral("%1%").arg(std::lround(v * 100.0)); }

} // namespace

// The position in the array is the class code, so the order must not change. The plain and #
// variants share their colours and differ only in the label.
const std::array<CellStyle, 6> CLASSES{{{QStringLiteral("·"), QColor(0xfa, 0xfa, 0xfa), QColor(Qt::black)},
                                        {QStringLiteral("M"), QColor(0xff, 0xf0, 0xc2), QColor(Qt::black)},
                                        {QStringLiteral("B"), QColor(0x22, 0x22, 0x22), QColor(Qt::white)},
                                        {QStringLiteral("B#"), QColor(0x22, 0x22, 0x22), QColor(Qt::white)},
                                        {QStringLiteral("W"), QColor(0xfa, 0xfa, 0xfa), QColor(Qt::black)},
                                        {QStringLiteral("W#"), QColor(0xfa, 0xfa, 0xfa), QColor(Qt::black)}}};

const CellStyle &cell_style(int code) { return code >= 0 && code < int(CLASSES.size()) ? CLASSES[code] : CLASSES[0]; }

QString cell_class_name(int code) {
    const auto &classes = recognition::feature_classes();
    const auto it = classes.find(code);
    return it == classes.end() ? QString::number(code) : it->second;
}

// Counts are kept by name, so codes that share a name are added together.
QMap<QString, int> cell_summary(const QJsonObject &features) {
    QMap<QString, int> out;
    for (const QJsonValue &row : features.value(QLatin1String("classes")).toArray())
        for (const QJsonValue &code : row.toArray()) ++out[cell_class_name(code.toInt())];
    return out;
}

// Rows count from the top in the grid but from the bottom on the board, hence the subtraction.
// With col_from 1 and row_to 19, i = 3 and j = 2 give "Cell 4, 17".
QString cell_description(const QJsonObject &features, const recognition::BoardRanges &ranges, int i, int j) {
    return QStringLiteral("Cell %1, %2: %3; confidence %4; number signal %5.")
        .arg(ranges.col_from + i)
        .arg(ranges.row_to - j)
        .arg(cell_class_name(cell_value(features, "classes", i, j).toInt()),
             percent(cell_value(features, "confidence", i, j).toDouble()),
             percent(cell_value(features, "number_probability", i, j).toDouble()));
}

FastCellMap::FastCellMap(QWidget *owner, const QJsonObject &features, const recognition::BoardRanges &ranges, int page,
                         int position)
    : toolkit::TopWindow(owner), features_(features), ranges_(ranges) {
    // Closing deletes the object, so the window has to be created with new and pointers to it end
    // with the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Fast Cell Map — p%1 / #%2").arg(page).arg(position));
    const int cols = features.value(QLatin1String("cols")).toInt();
    const int rows = features.value(QLatin1String("rows")).toInt();
    // For 19 columns the width is 19 * 26 + 2 * 30 = 554 pixels.
    picture_ = QImage(cols * CELL + 2 * MARGIN, rows * CELL + 2 * MARGIN, QImage::Format_RGB32);
    picture_.fill(Qt::white);
    {
        // The block ends the painter before the image is handed to the canvas, as an image should
        // not be shared while it is being painted on.
        QPainter painter(&picture_);
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < cols; ++i) {
                const CellStyle &style = cell_style(cell_value(features, "classes", i, j).toInt());
                const QRect cell(MARGIN + CELL * i, MARGIN + CELL * j, CELL, CELL);
                painter.fillRect(cell, style.fill);
                painter.setPen(QColor("#bbbbbb"));
                painter.drawRect(cell);
                // The pen was set to the grid colour for the border, so it has to be changed again
                // before the label.
                painter.setPen(style.text);
                painter.drawText(cell, Qt::AlignCenter, style.label);
            }
    }
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 8, 8);
    auto *canvas = new MappingCanvas(Qt::white, central);
    // The canvas gets exactly the size of the image, as click treats the point it receives as
    // image coordinates.
    canvas->setFixedSize(picture_.size());
    canvas->set_picture(picture_);
    canvas->on_click = [this](const QPointF &p, Qt::MouseButton b) {
        if (b == Qt::LeftButton) click(p);
    };
    layout->addWidget(canvas);
    text_ = new QLabel(QStringLiteral("Click a cell. Number signals are approximate; characters are not recognized."),
                       central);
    text_->setWordWrap(true);
    text_->setMaximumWidth(600);
    layout->addWidget(text_);
    auto *close_button = new QPushButton(QStringLiteral("Close"), central);
    connect(close_button, &QPushButton::clicked, this, [this] { destroy_window(); });
    layout->addWidget(close_button);
    setCentralWidget(central);
}

void FastCellMap::click(const QPointF &point) {
    const int cols = features_.value(QLatin1String("cols")).toInt();
    const int rows = features_.value(QLatin1String("rows")).toInt();
    const double x = (point.x() - MARGIN) / CELL, y = (point.y() - MARGIN) / CELL;
    // The range is tested before truncation because int(-0.5) is 0 and would turn a click in the
    // margin into the first cell. The point (95, 40) gives x = 2.5 and y = 0.38, which is column
    // 2, row 0.
    if (x < 0 || y < 0 || x >= cols || y >= rows) return;
    text_->setText(cell_description(features_, ranges_, int(x), int(y)));
}

QString FastCellMap::text() const { return text_->text(); }

} // namespace eklo::book::editor
