// Fit-width render of one page, opening included, with MuPDF and with QtPdf, against a whole run of
// poppler's pdftoppm on the same page at the same pixel width. Three pages: a page of the sample
// book, a page with a 300-dpi picture, an A4 scan. Medians of 11 runs; the ratio is ours over
// pdftoppm's (MuPDF's goal: at most 1). Prints one table.
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_core/event_guard.h"
#include "eklo_core/stored_files.h"
#include "eklo_reader/pdf/pdf_open.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace eklo;

namespace {

constexpr int RUNS = 11;
constexpr int WIDTH = 1000; // pixels of the fitted page

QByteArray deflated(const QByteArray &data) {
    return qCompress(data, 6).mid(4); // a zlib stream without Qt's length prefix
}

// One A4 page drawing an image of w x h pixels (gray or RGB) into the rectangle (x, y, width,
// height) in points from the bottom left, plus a line of text.
QByteArray image_pdf(int w, int h, bool gray, const QRectF &place, const QByteArray &pixels) {
    const QByteArray stream = deflated(pixels);
    const QByteArray content = "q " + QByteArray::number(place.width()) + " 0 0 " + QByteArray::number(place.height()) +
                               " " + QByteArray::number(place.x()) + " " + QByteArray::number(place.y()) +
                               " cm /Im1 Do Q BT /F1 14 Tf 60 800 Td (Diagram 12: Black to play.) Tj ET";
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /XObject << /Im1 5 0 R >> "
        "/Font << /F1 6 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(w) + " /Height " + QByteArray::number(h) +
            " /ColorSpace " + (gray ? "/DeviceGray" : "/DeviceRGB") +
            " /BitsPerComponent 8 /Filter /FlateDecode /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" +
            stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int k = 0; k < objects.size(); ++k) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(k + 1) + " 0 obj\n" + objects[k] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets) pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// A photograph-like picture: smooth shading with noise.
QByteArray picture(int w, int h, int channels) {
    QByteArray pixels(qsizetype(w) * h * channels, Qt::Uninitialized);
    QRandomGenerator random(7);
    char *p = pixels.data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) *p++ = char((x * (c + 1) / 5 + y / 3 + int(random.bounded(24))) & 0xff);
    return pixels;
}

// A scanned book page: white paper with grey noise and dark text-like bars.
QByteArray scan(int w, int h) {
    QByteArray pixels(qsizetype(w) * h, Qt::Uninitialized);
    QRandomGenerator random(11);
    char *p = pixels.data();
    for (int y = 0; y < h; ++y) {
        const bool text_line = (y / 40) % 2 == 1 && y > 300 && y < h - 300;
        for (int x = 0; x < w; ++x) {
            const bool ink = text_line && x > 250 && x < w - 250 && ((x / 23) % 5 != 0);
            *p++ = char(ink ? 30 + random.bounded(40) : 235 + random.bounded(20));
        }
    }
    return pixels;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double ours(const QString &path, book::PdfBackend backend) {
    book::pdf_libraries().mupdf = backend == book::PdfBackend::MuPDF;
    std::vector<double> times;
    for (int i = 0; i < RUNS; ++i) {
        QElapsedTimer t;
        t.start();
        const reader::OpenedPdf opened = reader::open_reader_pdf(path, backend, {}, {});
        const double scale = WIDTH / opened.doc->page_size(0).width();
        const reader::RenderedPage page = reader::render_within_limits(*opened.doc, 0, scale);
        if (page.image.width() < WIDTH - 1) std::fprintf(stderr, "short render: %d\n", page.image.width());
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    book::pdf_libraries().mupdf = true;
    return median(times);
}

double poppler(const QString &path, const QString &out) {
    std::vector<double> times;
    for (int i = 0; i < RUNS; ++i) {
        QElapsedTimer t;
        t.start();
        const int code = QProcess::execute(QStringLiteral("pdftoppm"),
                                           {"-f", "1", "-l", "1", "-scale-to-x", QString::number(WIDTH), "-scale-to-y",
                                            "-1", "-r", "150", "-png", path, out});
        times.push_back(t.nsecsElapsed() / 1e6);
        if (code != 0) return -1;
    }
    return median(times);
}

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QGuiApplication> app(argc, argv);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
        std::printf("pdftoppm is not installed (poppler-utils); nothing to compare against\n");
        return 0;
    }
    QTemporaryDir dir;
    struct Page {
        const char *name;
        QString path;
    };
    std::vector<Page> pages;
    const QString sample = QStringLiteral(EKLO_SAMPLE_PDF);
    if (QFileInfo::exists(sample)) pages.push_back({"sample page", sample});
    const QString photo = dir.filePath("photo.pdf");
    // A 4 x 3 inch picture at 300 dpi.
    core::write_file_atomic(photo, image_pdf(1200, 900, false, QRectF(110, 300, 288, 216), picture(1200, 900, 3)));
    pages.push_back({"300-dpi picture", photo});
    const QString a4 = dir.filePath("scan.pdf");
    core::write_file_atomic(a4, image_pdf(2480, 3508, true, QRectF(0, 0, 595, 842), scan(2480, 3508)));
    pages.push_back({"A4 scan", a4});

    std::printf("fit-width render at %d px, open included; medians of %d runs (ms)\n", WIDTH, RUNS);
    std::printf("%-16s %10s %10s %10s %12s %12s\n", "page", "pdftoppm", "MuPDF", "QtPdf", "MuPDF ratio", "QtPdf ratio");
    for (const Page &p : pages) {
        const double ref = poppler(p.path, dir.filePath("out"));
        const double mu = ours(p.path, book::PdfBackend::MuPDF);
        const double qt = ours(p.path, book::PdfBackend::QtPdf);
        std::printf("%-16s %10.1f %10.1f %10.1f %12.2f %12.2f\n", p.name, ref, mu, qt, mu / ref, qt / ref);
    }
    return 0;
}
