#pragma once
// Fonts given as family and size in points, and widths given in characters (the width of "0").
#include <QFont>
#include <QString>

namespace eklo::toolkit {

QFont font_in_points(const QString &family, double points, bool bold = false, bool italic = false);
// Pixels of n characters of the font.
int width_in_chars(const QFont &font, int n);
// Qt's cursor for a cursor name of the window descriptions ("hand2", "crosshair", "watch", ...);
// the arrow for names it does not know.
Qt::CursorShape cursor_shape(const QString &name);

} // namespace eklo::toolkit
