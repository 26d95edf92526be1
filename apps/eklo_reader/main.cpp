// Eklo Vuvaro, the reader of Go books. Takes no arguments.
#include "eklo_reader/core/reader_app.h"
#include "eklo_reader/core/version.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication qt_app(argc, argv);
    QApplication::setApplicationName("Eklo Vuvaro");
    QApplication::setApplicationVersion(eklo::reader::READER_VERSION);
    eklo::reader::ReaderApp app;
    // The main reader window comes with the reader's window library; until it is linked in, the
    // reader starts, chooses its source and ends.
    return app.run();
}
