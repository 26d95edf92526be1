// gemini_page_markup: the diagram boxes of one book page image, asked of Gemini.
//
//   gemini_page_markup --image PAGE.png --page N --model MODEL --output OUT.json [--expected-count K]
//
// The key comes from the environment variable GEMINI_API_KEY only; the API root is the setting
// EKLO_GEMINI_URL (the service's own by default). Exit code 0 with OUT.json written, else 1 (2 for
// a wrong command line or a missing key), the reason on standard error.
#include "tools/page_markup/page_markup_request.h"

#include "eklo_core/errors.h"

#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    eklo::tools::PageMarkupRequest request;
    try {
        request = eklo::tools::parse_page_markup_arguments(app.arguments());
    } catch (const eklo::core::Error &e) {
        err << e.message()
            << "\nUsage: gemini_page_markup --image PAGE.png --page N --model MODEL --output OUT.json "
               "[--expected-count K]\n";
        return 2;
    }
    const QString key = qEnvironmentVariable("GEMINI_API_KEY").trimmed();
    if (key.isEmpty()) {
        err << "GEMINI_API_KEY is not set in the environment.\n";
        return 2;
    }
    QString base = qEnvironmentVariable("EKLO_GEMINI_URL");
    if (base.isEmpty()) base = QStringLiteral("https://generativelanguage.googleapis.com/v1beta");
    out << "Page " << request.page << ", model " << request.model << Qt::endl;
    try {
        const QList<QRectF> boxes = eklo::tools::run_page_markup_request(request, base, key);
        out << "Gemini marked " << boxes.size() << " diagram(s); written to " << request.output_path << Qt::endl;
    } catch (const eklo::core::Error &e) {
        err << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
