// eklo_gtp_engine: a GTP engine that takes KataGo's command line and commands and plays through
// GNU Go, for the engine clients and their tests where KataGo itself is not at hand.
//   eklo_gtp_engine gtp -model <network file> -config <settings file>
//   eklo_gtp_engine analysis -model <network file> -config <settings file>
#include "apps/eklo_gtp_engine/analysis_mode.h"
#include "apps/eklo_gtp_engine/stand_in_config.h"
#include "apps/eklo_gtp_engine/stand_in_engine.h"
#include "eklo_core/errors.h"
#include "eklo_core/event_guard.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char **argv) {
    eklo::core::CoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const qsizetype model_at = arguments.indexOf("-model");
    const qsizetype config_at = arguments.indexOf("-config");
    const QString mode = arguments.value(0);
    if ((mode != "gtp" && mode != "analysis") || model_at < 0 || config_at < 0 || config_at + 1 >= arguments.size() ||
        model_at + 1 >= arguments.size()) {
        std::fputs("usage: eklo_gtp_engine gtp|analysis -model <network file> -config <settings file>\n", stderr);
        return 2;
    }
    try {
        if (!QFileInfo(arguments[model_at + 1]).isFile())
            throw eklo::core::FileNotFoundError("Model not found: " + arguments[model_at + 1]);
        const auto config = eklo::gtp_engine::read_stand_in_config(arguments[config_at + 1]);
        if (mode == "analysis") return eklo::gtp_engine::run_analysis_mode(config);
        eklo::gtp_engine::StandInEngine engine(config);
        return engine.run();
    } catch (const eklo::core::Error &error) {
        std::fprintf(stderr, "eklo_gtp_engine: %s\n", error.what());
        return 1;
    }
}
