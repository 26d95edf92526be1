// Makes the sample bookshelf from its sources: the SQLite bookshelf and the printed books' PDFs.
//   eklo_sample_bookshelf SOURCE_DIR BOOKSHELF_DB PDF
// The first book comes from SOURCE_DIR, the second from SOURCE_DIR/second_book; the second book's
// PDF is written beside PDF under its own name, encrypted with the user password of its record.
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_core/errors.h"
#include "eklo_core/event_guard.h"
#include "eklo_core/stored_files.h"
#include "printed_book.h"
#include "sample_bookshelf_db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QGuiApplication> app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (args.size() != 4) {
        err << "usage: eklo_sample_bookshelf SOURCE_DIR BOOKSHELF_DB PDF\n";
        return 2;
    }
    try {
        QDir().mkpath(QFileInfo(args[2]).absolutePath());
        QDir().mkpath(QFileInfo(args[3]).absolutePath());
        QList<eklo::sample::PrintedSample> books;
        const auto print = [&](const QString &folder, const QString &pdf) {
            eklo::sample::PrintedSample sample{eklo::sample::load_sample_book(folder), {}, {}};
            const QString pdf_temp = pdf + ".tmp";
            sample.boxes = eklo::sample::write_printed_book(sample.book, sample.book.primary_language, pdf_temp);
            if (sample.book.password.isEmpty()) {
                eklo::core::replace_file(pdf_temp, pdf);
            } else {
                const QString encrypted = pdf + ".enc.tmp";
                eklo::book::write_encrypted_pdf(pdf_temp, encrypted, sample.book.password,
                                                sample.book.password + QStringLiteral("-owner"));
                QFile::remove(pdf_temp);
                eklo::core::replace_file(encrypted, pdf);
            }
            sample.pdf = eklo::core::read_file_bytes(pdf);
            books.append(sample);
        };
        print(args[1], args[3]);
        const QDir second(QDir(args[1]).filePath(QStringLiteral("second_book")));
        if (second.exists(QStringLiteral("book.json"))) {
            const QString name = eklo::sample::load_sample_book(second.path()).pdf_file;
            print(second.path(), QFileInfo(args[3]).dir().filePath(name));
        }
        eklo::sample::write_sample_bookshelf(books, args[2]);
    } catch (const eklo::core::Error &e) {
        err << e.message() << "\n";
        return 1;
    }
    return 0;
}
