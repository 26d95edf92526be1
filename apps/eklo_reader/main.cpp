// Eklo Vuvaro, the reader of Go books. Takes no arguments.
#include "eklo_core/toolkit/application.h"
#include "eklo_reader/core/reader_app.h"
#include "eklo_reader/core/version.h"
#include "eklo_reader/ui/main_window.h"

#include <QApplication>

int main(int argc, char **argv) {
    eklo::toolkit::Application qt_app(argc, argv);
    QApplication::setApplicationName("Eklo Vuvaro");
    QApplication::setApplicationVersion(eklo::reader::READER_VERSION);
    // Made after qt_app, so it is destroyed before it when main() ends.
    eklo::reader::ReaderApp app;
    // The window factory must be set before run(), whose result becomes the exit code.
    app.make_main_window = eklo::reader::make_main_reader_window;
    return app.run();
}
