// Book packages come from outside (downloads, files handed over): any bytes must give a package
// or a clear refusal, never a crash, and never a file outside the extraction folder.
#include "eklo_core/errors.h"
#include "eklo_reader/packages/book_package.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int argc = 1;
    static char name[] = "book_package_fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString package = dir.filePath("input.eklo-book");
    {
        QFile f(package);
        if (!f.open(QIODevice::WriteOnly)) return 0;
        f.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    try {
        eklo::reader::import_book_package(package, dir.filePath("shelf.sqlite"));
    } catch (const eklo::core::Error &) {
    }
    return 0;
}
