// A program whose first database use is the text tools' connection, over the active profile of
// the data home it is given, and which then ends as programs do: main returns with the
// connection still held.
#include "eklo_book/text/page_text_data.h"

#include <QCoreApplication>

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    qputenv("EKLO_DATA_HOME", argv[1]);
    QCoreApplication app(argc, argv);
    return eklo::book::fetch_all_page_translations(1, 1).isEmpty() ? 0 : 3;
}
