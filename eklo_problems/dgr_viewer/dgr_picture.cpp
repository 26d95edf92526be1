/*
 * Turns a DGR file into a picture by way of SGF text, and works out the size at which a picture
 * fits an area.
 */
#include "eklo_problems/dgr_viewer/dgr_picture.h"

#include "eklo_problems/ingest/dgr/dgr_family_sgf.h"
#include "eklo_shared/preview/render_sgf_preview.h"

#include <algorithm>

namespace eklo::problems::dgr_viewer {

QImage render_dgr_picture(const QString &path, int side) {
    const QString sgf = dgr::dgr_family_to_sgf(dgr::DgrFamily{path, {path}, {}});
    return shared::render_sgf_preview(sgf, side);
}

// The tighter side decides: 900 x 900 in 600 x 450 gives scale 0.5, so 450 x 450. An empty picture
// returns early, which avoids dividing by zero.
QSize fitted_size(const QSize &picture, const QSize &area) {
    const int width = std::max(1, area.width()), height = std::max(1, area.height());
    if (picture.width() <= 0 || picture.height() <= 0) return {1, 1};
    const double scale = std::min({1.0, double(width) / picture.width(), double(height) / picture.height()});
    return {std::max(1, int(picture.width() * scale)), std::max(1, int(picture.height() * scale))};
}

} // namespace eklo::problems::dgr_viewer
