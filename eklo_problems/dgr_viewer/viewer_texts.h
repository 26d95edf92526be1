#pragma once
// The quick viewer's caption lines.
#include <QString>

namespace eklo::problems::dgr_viewer {

inline const QString WINDOW_TITLE = QStringLiteral("DGR Quick Viewer");
inline const QString OPENING_CAPTION = QStringLiteral("Choose a folder and point to a DGR file.");
inline const QString SELECT_FIRST_CAPTION = QStringLiteral("Select a DGR file first.");
inline const QString ASSIGN_ERROR_TITLE = QStringLiteral("Assign DGR");

// "12 DGR files. Hover or select to preview.", with the assignment hint when a callback waits.
QString listed_caption(int count, bool assigning);
// "7.dgr  ·  3 / 12": the file's name and its 1-based position in the list.
QString shown_caption(const QString &name, int position, int count);
// "7.dgr: DGR file is too short: 7.dgr"
QString failed_caption(const QString &name, const QString &error);

} // namespace eklo::problems::dgr_viewer
