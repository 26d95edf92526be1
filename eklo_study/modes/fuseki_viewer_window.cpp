/*
 * Makes a fuseki viewer the window's whole content, reading the saved connection settings only if
 * none were passed; an empty map counts as passed.
 */
#include "eklo_study/modes/fuseki_viewer_window.h"

#include "eklo_games_db/utils/db_config.h"
#include "eklo_study/modes/fuseki_viewer.h"

namespace eklo::study {

FusekiViewerWindow::FusekiViewerWindow(std::optional<QVariantMap> conn_params) {
    setWindowTitle(QStringLiteral("Eklo Fuseki Viewer"));
    resize(1400, 800);
    viewer = new FusekiViewer(this, conn_params ? *conn_params : games::load_db_config().params);
    setCentralWidget(viewer);
}

} // namespace eklo::study
