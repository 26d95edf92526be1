/*
 * Builds fonts sized in points, turns character counts into pixels and looks up Qt cursors by
 * name.
 */
#include "eklo_core/toolkit/fonts.h"

#include <QFontMetrics>
#include <QHash>

namespace eklo::toolkit {

QFont font_in_points(const QString &family, double points, bool bold, bool italic) {
    QFont f(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// With a "0" 7 pixels wide, n = 10 gives 70; text in a proportional font may need more or less.
int width_in_chars(const QFont &font, int n) { return QFontMetrics(font).horizontalAdvance(u'0') * n; }

Qt::CursorShape cursor_shape(const QString &name) {
    // Built on the first call and kept for later ones. Names are matched exactly, including case.
    static const QHash<QString, Qt::CursorShape> shapes = {
        {"hand2", Qt::PointingHandCursor},
        {"hand1", Qt::PointingHandCursor},
        {"arrow", Qt::ArrowCursor},
        {"crosshair", Qt::CrossCursor},
        {"tcross", Qt::CrossCursor},
        {"xterm", Qt::IBeamCursor},
        {"watch", Qt::WaitCursor},
        {"fleur", Qt::SizeAllCursor},
        {"sb_h_double_arrow", Qt::SizeHorCursor},
        {"sb_v_double_arrow", Qt::SizeVerCursor},
        {"question_arrow", Qt::WhatsThisCursor},
        {"no", Qt::ForbiddenCursor},
    };
    return shapes.value(name, Qt::ArrowCursor);
}

} // namespace eklo::toolkit
