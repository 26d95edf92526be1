// eklo_gtp_proxy: a GTP proxy on 127.0.0.1 in front of the stand-in engine, for the proxy client,
// its tests and the editor's proxy mode where the real proxy is not at hand.
//   eklo_gtp_proxy [-port N] [-port-file F] [-engine PATH] [-model M] [-config C] [-script S]
#include "apps/eklo_gtp_proxy/proxy_server.h"
#include "eklo_core/errors.h"
#include "eklo_core/event_guard.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv) {
    eklo::core::CoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    eklo::gtp_proxy::ProxyOptions options;
    options.engine = EKLO_GTP_ENGINE_PATH;
    for (qsizetype i = 0; i + 1 < arguments.size(); i += 2) {
        const QString &name = arguments[i];
        const QString &value = arguments[i + 1];
        if (name == "-port") options.port = value.toInt();
        else if (name == "-port-file") options.port_file = value;
        else if (name == "-engine") options.engine = value;
        else if (name == "-model") options.model = value;
        else if (name == "-config") options.config = value;
        else if (name == "-script") options.script = value;
        else {
            std::fprintf(stderr, "eklo_gtp_proxy: unknown option %s\n", qPrintable(name));
            return 2;
        }
    }
    try {
        eklo::gtp_proxy::ProxyServer server(options);
        return server.run();
    } catch (const eklo::core::Error &error) {
        std::fprintf(stderr, "eklo_gtp_proxy: %s\n", error.what());
        return 1;
    }
}
