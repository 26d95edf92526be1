#pragma once
// The quick viewer's settings file "dgr_viewer_settings.json": the last folder and the window
// geometry ("1000x720+120+80"). It lives in the per-user data folder of the problem tools, not
// beside the program, whose folder is read-only once installed.
#include <QString>

namespace eklo::problems::dgr_viewer {

inline constexpr const char *SETTINGS_FILE_NAME = "dgr_viewer_settings.json";

struct DgrViewerSettings {
    QString folder;
    QString geometry;
    bool operator==(const DgrViewerSettings &) const = default;
};

// "<data folder>/eklo_problems/dgr_viewer_settings.json"; OSError when the data folder cannot be made.
QString dgr_viewer_settings_path();
// A missing, unreadable or damaged file, or a value that is not text, reads as empty settings.
DgrViewerSettings read_dgr_viewer_settings(const QString &path);
// A JSON object {"folder", "geometry"} with two-space indentation, non-ASCII kept as it is, written
// through a temporary file and a rename. OSError when it cannot be written.
void write_dgr_viewer_settings(const QString &path, const DgrViewerSettings &settings);

} // namespace eklo::problems::dgr_viewer
