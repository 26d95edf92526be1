// Makes the sample bookshelf from its sources: the SQLite bookshelf and the printed book's PDF.
//   eklo_sample_bookshelf SOURCE_DIR BOOKSHELF_DB PDF
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "printed_book.h"
#include "sample_bookshelf_db.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (args.size() != 4) {
        err << "usage: eklo_sample_bookshelf SOURCE_DIR BOOKSHELF_DB PDF\n";
        return 2;
    }
    try {
        const eklo::sample::SampleBook book = eklo::sample::load_sample_book(args[1]);
        QDir().mkpath(QFileInfo(args[2]).absolutePath());
        QDir().mkpath(QFileInfo(args[3]).absolutePath());
        const QString pdf_temp = args[3] + ".tmp";
        const auto boxes = eklo::sample::write_printed_book(book, book.primary_language, pdf_temp);
        eklo::core::replace_file(pdf_temp, args[3]);
        eklo::sample::write_sample_bookshelf(book, boxes, eklo::core::read_file_bytes(args[3]), args[2]);
    } catch (const eklo::core::Error &e) {
        err << e.message() << "\n";
        return 1;
    }
    return 0;
}
