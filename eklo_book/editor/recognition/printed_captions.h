#pragma once
// The title a book prints with a diagram ("Diagram 1: 1-25", "Figure 1", "Dia. 3"), read from the
// page's text layer around the diagram's frame.
#include <QList>
#include <QRectF>
#include <QString>

namespace eklo::book {

// A line of a page's text layer, its box in points.
struct PrintedLine {
    QString text;
    QRectF box;
};

// The caption printed with a frame (boxes in points), empty when there is none. Under the frame,
// the nearest line from a little inside its bottom to two lines below it (three for a titled
// line), counted from the coordinate row or move notes printed there, within the frame's width; beside the frame, a line level with
// it that starts as a title does ("Diagram", "Fig.", "Problem", ...). A coordinate row ("A B C …
// T", "1 2 … 19"), a move note ("34 at 22", "5 = 3") or a page number is never a caption, nor is a
// line longer than a caption. A titled line wins over a plain one, under the frame over beside it.
QString printed_caption(const QRectF &frame, const QList<PrintedLine> &lines);

} // namespace eklo::book
