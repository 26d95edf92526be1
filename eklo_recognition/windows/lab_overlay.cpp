/*
 * Draws a crop with its recognition result on top, scales images for display and writes the same
 * result as text. recognition_overlay converts the OpenCV image and then paints in crop pixels, so
 * scaling with fitted has to come afterwards to keep marks and picture aligned. A stone is black
 * when its text starts with "Black" and counts as white otherwise, in the drawing and in both text
 * forms.
 */
#include "eklo_recognition/windows/lab_overlay.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace eklo::recognition {

QImage bgr_to_qimage(const cv::Mat &image) {
    if (image.empty() || image.depth() != CV_8U) return {};
    switch (image.channels()) {
    // QImage only wraps the Mat's buffer here; copy() detaches the result so it can outlive the
    // Mat. The step is passed because rows can be wider than the pixels they hold, as in a region
    // of a larger image.
    case 1: return QImage(image.data, image.cols, image.rows, int(image.step), QImage::Format_Grayscale8).copy();
    case 3: return QImage(image.data, image.cols, image.rows, int(image.step), QImage::Format_BGR888).copy();
    case 4: return QImage(image.data, image.cols, image.rows, int(image.step), QImage::Format_ARGB32).copy();
    default: return {};
    }
}

QImage recognition_overlay(const cv::Mat &image, const std::optional<GridInfo> &grid, const PointTexts &stones,
                           const PointTexts &markups) {
    QImage out = bgr_to_qimage(image).convertToFormat(QImage::Format_RGB32);
    if (out.isNull() || !grid || grid->empty()) return out;
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 110, 255, 170), 1));
    const double x0 = grid->v_lines.front(), x1 = grid->v_lines.back();
    const double y0 = grid->h_lines.front(), y1 = grid->h_lines.back();
    for (double x : grid->v_lines) p.drawLine(QPointF(x, y0), QPointF(x, y1));
    for (double y : grid->h_lines) p.drawLine(QPointF(x0, y), QPointF(x1, y));
    // Without a cell_size, seven columns from x = 10 to 190 give a cell of 30 and then a ring
    // radius of 13.5. max() keeps a single column from dividing by zero.
    const double cell = grid->cell_size > 0 ? grid->cell_size : (x1 - x0) / std::max(1, grid->columns() - 1);
    const double r = std::max(3.0, cell * 0.45);
    // Stones and labels outside the line lists are skipped, since point_at would throw on them.
    const auto on_grid = [&](const GridPoint &pt) {
        return pt.x >= 1 && pt.y >= 1 && pt.x <= int(grid->v_lines.size()) && pt.y <= int(grid->h_lines.size());
    };
    for (const auto &[pt, text] : stones) {
        if (!on_grid(pt)) continue;
        const bool black = text.startsWith(u"Black");
        p.setPen(QPen(black ? QColor(230, 40, 40) : QColor(20, 170, 60), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(grid->point_at(pt), r, r);
    }
    QFont font = p.font();
    font.setPixelSize(std::max(8, int(cell * 0.45)));
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(200, 0, 200));
    for (const auto &[pt, text] : markups) {
        if (!on_grid(pt)) continue;
        const QPointF c = grid->point_at(pt);
        p.drawText(QRectF(c.x() + r * 0.2, c.y() - r * 1.2, cell, cell), Qt::AlignLeft | Qt::AlignTop, text);
    }
    return out;
}

QImage fitted(const QImage &image, int max_width, int max_height) {
    if (image.isNull()) return image;
    // A 1280×960 crop in a 640×640 box gets the smallest of 2.5, 0.5 and 0.67 and becomes 640×480;
    // a 100×80 one stops at 2.5 and becomes 250×200.
    const double factor = std::min({2.5, double(max_width) / image.width(), double(max_height) / image.height()});
    if (std::abs(factor - 1.0) < 0.05) return image;
    return image.scaled(int(image.width() * factor), int(image.height() * factor), Qt::KeepAspectRatio,
                        Qt::SmoothTransformation);
}

QStringList recognized_board_rows(const GridInfo &grid, const PointTexts &stones, const PointTexts &markups) {
    QStringList rows;
    for (int y = 1; y <= grid.rows(); ++y) {
        QString row;
        for (int x = 1; x <= grid.columns(); ++x) {
            const GridPoint pt{x, y};
            QString cell = QStringLiteral(".");
            if (const auto s = stones.find(pt); s != stones.end())
                cell = s->second.startsWith(u"Black") ? QStringLiteral("X") : QStringLiteral("O");
            // The marker plus three label characters fills the four-character cell exactly, so a
            // longer label is cut to keep the columns aligned: a black stone labelled "1234" shows
            // as "X123".
            if (const auto m = markups.find(pt); m != markups.end()) cell += m->second.left(3);
            row += cell.leftJustified(4, u' ');
        }
        rows << row.trimmed();
    }
    return rows;
}

QStringList recognition_summary(const GridInfo &grid, const PointTexts &stones, const PointTexts &markups) {
    QStringList edges;
    if (grid.edges.top) edges << QStringLiteral("top");
    if (grid.edges.bottom) edges << QStringLiteral("bottom");
    if (grid.edges.left) edges << QStringLiteral("left");
    if (grid.edges.right) edges << QStringLiteral("right");
    const auto black = std::count_if(stones.begin(), stones.end(),
                                     [](const auto &s) { return s.second.startsWith(u"Black"); });
    QStringList out;
    out << QStringLiteral("Grid: %1×%2 (edges: %3)")
               .arg(grid.columns())
               .arg(grid.rows())
               .arg(edges.isEmpty() ? QStringLiteral("none") : edges.join(QStringLiteral(", ")));
    out << QStringLiteral("Stones: %1 black, %2 white").arg(black).arg(qsizetype(stones.size()) - black);
    out << QStringLiteral("Labels: %1").arg(markups.size());
    // The label goes in last, so a "%1" inside it is not taken for a placeholder.
    for (const auto &[pt, text] : markups) out << QStringLiteral("  (%1,%2) %3").arg(pt.x).arg(pt.y).arg(text);
    return out;
}

} // namespace eklo::recognition
