// Raster caption OCR: caption_labels for one frame whose caption is printed as a picture.
#include "eklo_book/editor/profiles/caption_ocr.h"
#include "eklo_core/event_guard.h"

#include "eklo_recognition/pdf_document.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace co = eklo::book::editor::caption_ocr;

namespace {

// The page is drawn and opened once, before the loop, so the measured time is that of
// caption_labels alone.
void BM_CaptionLabelsPerFrame(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("caption.pdf");
    {
        // This block must close before the file is opened: the destructors of the painter and the
        // writer finish the PDF, and a reader coming earlier would meet an incomplete file.
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QSizeF(420, 595), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 72 dots per inch one painter unit is one point, so the rectangle drawn from 100 to
        // 300 is the same box that the frame list gives below.
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.drawRect(QRectF(100, 100, 200, 200));
        QImage image(400, 64, QImage::Format_RGB888);
        image.fill(Qt::white);
        QPainter ip(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(48);
        ip.setFont(font);
        ip.drawText(QRect(0, 0, 400, 64), Qt::AlignCenter, QStringLiteral("Диа. 12"));
        ip.end();
        // The 400 by 64 pixel picture shrinks to a quarter in both directions, so the 48-pixel
        // letters come out 12 points high; its top at 304 leaves 4 points under the frame.
        painter.drawImage(QRectF(150, 304, 100, 16), image);
    }
    const auto doc = eklo::recognition::PdfDocument::open_file(path);
    const auto page = doc.page(0);
    const co::MuPdfCaptionPage captions(page);
    const QList<co::Frame> frames{co::Frame{1, {100.0, 100.0, 300.0, 300.0}}};
    const QJsonObject scope = eklo::book::editor::diagram_profiles::defaults();
    for (auto _ : state) benchmark::DoNotOptimize(co::caption_labels(captions, frames, scope));
}
BENCHMARK(BM_CaptionLabelsPerFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Has to precede the application object, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QGuiApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
