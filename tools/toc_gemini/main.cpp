// gemini_toc_preview: the contents pages of a book's PDF read by Gemini into a contents JSON file
// for the generator's import.
//
//   gemini_toc_preview --pdf BOOK.pdf --pages 5-8,12 --language ru --model MODEL --output OUT.json
//
// The key comes from the environment variable GEMINI_API_KEY only, the PDF's password from
// EKLO_PDF_PASSWORD; the API root is the setting EKLO_GEMINI_URL (the service's own by default).
// Exit code 0 with OUT.json written, else 1 (2 for a wrong command line or a missing key), the
// reason on standard error.
#include "tools/toc_gemini/toc_gemini_request.h"

#include "eklo_core/errors.h"

#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char **argv) {
    // OCR of scanned pages renders them, which needs the GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    eklo::tools::TocGeminiRequest request;
    try {
        request = eklo::tools::parse_toc_gemini_arguments(app.arguments());
    } catch (const eklo::core::Error &e) {
        err << e.message()
            << "\nUsage: gemini_toc_preview --pdf BOOK.pdf --pages 5-8,12 --language ru --model MODEL --output "
               "OUT.json\n";
        return 2;
    }
    const QString key = qEnvironmentVariable("GEMINI_API_KEY").trimmed();
    if (key.isEmpty()) {
        err << "GEMINI_API_KEY is not set in the environment.\n";
        return 2;
    }
    QString base = qEnvironmentVariable("EKLO_GEMINI_URL");
    if (base.isEmpty()) base = QStringLiteral("https://generativelanguage.googleapis.com/v1beta");
    try {
        const int count = eklo::tools::run_toc_gemini_request(request, base, key,
                                                              qEnvironmentVariable("EKLO_PDF_PASSWORD"));
        out << "Gemini returned " << count << " TOC items; written to " << request.output << Qt::endl;
    } catch (const eklo::core::Error &e) {
        err << e.message() << Qt::endl;
        return 1;
    } catch (const std::exception &e) {
        err << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
    return 0;
}
