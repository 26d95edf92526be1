// eklo_book_package: builds a book package from a bookshelf, or imports one into a bookshelf.
//   eklo_book_package build --shelf SHELF --book ID [--pdf FILE] [--output FILE]
//   eklo_book_package import PACKAGE --shelf SHELF [--max-size BYTES]
#include "eklo_core/errors.h"
#include "eklo_core/event_guard.h"
#include "eklo_reader/packages/book_package.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

// Checks the command line, makes one library call and turns the outcome into an exit status. Each
// branch tests the whole shape of its command first, so a missing or surplus argument falls
// through both and ends in the help text with status 2. An eklo::core::Error, thrown here or by
// the library, becomes a message on standard error with status 1. QCommandLineParser::process ends
// the program itself for --help and for unknown options.
int main(int argc, char **argv) {
    eklo::core::CoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("eklo_book_package");
    QCommandLineParser parser;
    parser.setApplicationDescription("Builds an Eklo book package (.eklo-book) from a bookshelf, or imports one.");
    parser.addHelpOption();
    parser.addPositionalArgument("command", "build or import");
    parser.addPositionalArgument("package", "the package to import (import only)");
    parser.addOption({"shelf", "The bookshelf file (SQLite).", "file"});
    parser.addOption({"book", "The id of the book to package.", "id"});
    parser.addOption({"pdf", "The book's PDF (default: the PDF stored with the book).", "file"});
    parser.addOption({"output", "The package to write (default: Eklo_Book_<id>.eklo-book).", "file"});
    parser.addOption({"max-size", "The most bytes an imported package may unpack to (default 4 GiB).", "bytes"});
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = parser.positionalArguments();
    const QString shelf = parser.value("shelf");
    try {
        // value(0) gives an empty string when there are no arguments, so the word can be compared
        // before the count is checked.
        if (args.value(0) == "build" && args.size() == 1 && !shelf.isEmpty() && parser.isSet("book")) {
            bool ok = false;
            const int book_id = parser.value("book").toInt(&ok);
            // toInt clears ok for text such as "12x" and for numbers beyond int; the second test
            // turns away 0 and negatives.
            if (!ok || book_id <= 0) throw eklo::core::ValueError("The book id must be a positive whole number");
            const QString output = parser.isSet("output") ? parser.value("output")
                                                          : QStringLiteral("Eklo_Book_%1.eklo-book").arg(book_id);
            std::optional<QString> pdf;
            if (parser.isSet("pdf")) pdf = parser.value("pdf");
            eklo::reader::build_book_package(shelf, book_id, output, pdf);
            out << "Wrote " << output << "\n";
            return 0;
        }
        if (args.value(0) == "import" && args.size() == 2 && !shelf.isEmpty()) {
            eklo::reader::PackageImportOptions options;
            // Without the option the limit that PackageImportOptions starts with stays in force.
            if (parser.isSet("max-size")) {
                bool ok = false;
                // Read as 64 bits, since a limit of 4 GiB (4294967296) does not fit an int.
                options.max_total_bytes = parser.value("max-size").toLongLong(&ok);
                if (!ok || options.max_total_bytes <= 0)
                    throw eklo::core::ValueError("The maximum size must be a positive whole number of bytes");
            }
            const QVariantMap result = eklo::reader::import_book_package(args.at(1), shelf, options);
            out << "Imported book " << result.value("book_id").toInt() << " (" << result.value("pages").toInt()
                << " pages) into " << shelf << "\n";
            return 0;
        }
    } catch (const eklo::core::Error &e) {
        err << e.message() << "\n";
        return 1;
    }
    err << parser.helpText();
    return 2;
}
