// eklo_server: the central server stand-in (accounts, library, loans, book packages, progress).
#include "apps/eklo_server/core/command_line.h"
#include "eklo_core/event_guard.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv) {
    eklo::core::CoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    return eklo::server::run_command_line(app.arguments(), out, err, in);
}
