/*
 * Formats the viewer's captions from plain values and keeps no state; counts and positions are
 * printed as given, so the caller has to pass a position that already starts at 1.
 */
#include "eklo_problems/dgr_viewer/viewer_texts.h"

namespace eklo::problems::dgr_viewer {

QString listed_caption(int count, bool assigning) {
    QString text = QStringLiteral("%1 DGR files. Hover or select to preview.").arg(count);
    if (assigning) text += QStringLiteral(" Double-click a file or click Assign to link it.");
    return text;
}

QString shown_caption(const QString &name, int position, int count) {
    return QStringLiteral("%1  \u00b7  %2 / %3").arg(name).arg(position).arg(count);
}

QString failed_caption(const QString &name, const QString &error) { return name + QStringLiteral(": ") + error; }

} // namespace eklo::problems::dgr_viewer
