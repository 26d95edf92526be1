#pragma once
// The fuseki viewer's own main window, as "eklo_study --fuseki" opens it: 1400×800, on the games
// base's connection settings (no password is built in).
#include "eklo_core/toolkit/top_window.h"

#include <QVariantMap>

namespace eklo::study {

class FusekiViewer;

class FusekiViewerWindow : public toolkit::TopWindow {
public:
    // Without parameters the games windows' connection settings are read.
    explicit FusekiViewerWindow(std::optional<QVariantMap> conn_params = std::nullopt);
    FusekiViewer *viewer = nullptr;
};

} // namespace eklo::study
