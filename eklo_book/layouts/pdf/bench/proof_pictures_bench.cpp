// MuPDF's share of a proof with many diagram pictures: 2,100 PNG pictures of 900 px (seven a page)
// decoded, deflated and written through the book writer. Run under /usr/bin/time -v for the memory.
#include "eklo_book/layouts/pdf/pdf_book_writer.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using eklo::book::layouts::pdf::PdfBookWriter;

// A board-like picture: a light board with grid lines and a few dark discs.
QByteArray diagram_png(int seed) {
    QImage image(900, 900, QImage::Format_RGB32);
    image.fill(QColor(0xdd, 0xba, 0x74));
    QPainter p(&image);
    for (int i = 0; i < 19; ++i) {
        p.drawLine(30 + i * 45, 30, 30 + i * 45, 840);
        p.drawLine(30, 30 + i * 45, 840, 30 + i * 45);
    }
    p.setBrush(Qt::black);
    for (int i = 0; i < 12; ++i)
        p.drawEllipse(QPoint(30 + ((seed + i * 7) % 19) * 45, 30 + ((seed * 3 + i) % 19) * 45), 20, 20);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void BM_proof_of_2100_pictures(benchmark::State &state) {
    std::vector<QByteArray> pictures;
    for (int i = 0; i < 20; ++i) pictures.push_back(diagram_png(i));
    QTemporaryDir dir;
    for (auto _ : state) {
        PdfBookWriter writer(dir.filePath("proof.pdf"), QString());
        for (int page = 0; page < 300; ++page) {
            writer.begin_page(QSizeF(595.28, 841.89));
            for (int k = 0; k < 7; ++k)
                writer.picture_box(QRectF(40 + (k % 2) * 260, 40 + (k / 2) * 190, 250, 180),
                                   pictures[size_t((page * 7 + k) % 20)]);
            writer.end_page();
        }
        writer.close();
    }
}
BENCHMARK(BM_proof_of_2100_pictures)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
