// A page photo cut at 440 pixels wide (the reader's text width for photos), opening and PNG encoding
// included, against a whole run of poppler's pdftoppm cropping the same area of the same page at
// the same scale. The photos of the sample book's printed pages (300-dpi pictures). Medians of 11
// runs; the ratio is ours over pdftoppm's. Prints one table.
#include "eklo_core/event_guard.h"
#include "eklo_reader/pdf/page_images.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace eklo;

namespace {

constexpr int RUNS = 11;
constexpr int WIDTH = 440;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Cut {
    const char *name;
    int page;
    reader::PictureToken rect;
};

double ours(const QString &path, const Cut &cut) {
    std::vector<double> times;
    for (int i = 0; i < RUNS; ++i) {
        QElapsedTimer t;
        t.start();
        reader::PageImages images(path); // a new source each run: nothing cached
        const auto png = images.png(cut.page, cut.rect, WIDTH);
        times.push_back(t.nsecsElapsed() / 1e6);
        if (!png || QImage::fromData(*png).width() != WIDTH) std::fprintf(stderr, "bad cut of %s\n", cut.name);
    }
    return median(times);
}

double poppler(const QString &path, const Cut &cut, const QString &out) {
    const double zoom = WIDTH / (cut.rect.x1 - cut.rect.x0);
    const int dpi = int(std::lround(72 * zoom));
    const QStringList args{"-f",   QString::number(cut.page),
                           "-l",   QString::number(cut.page),
                           "-r",   QString::number(dpi),
                           "-x",   QString::number(int(cut.rect.x0 * zoom)),
                           "-y",   QString::number(int(cut.rect.y0 * zoom)),
                           "-W",   QString::number(WIDTH),
                           "-H",   QString::number(int(std::lround((cut.rect.y1 - cut.rect.y0) * zoom))),
                           "-png", "-singlefile",
                           path,   out};
    std::vector<double> times;
    for (int i = 0; i < RUNS; ++i) {
        QElapsedTimer t;
        t.start();
        const int code = QProcess::execute(QStringLiteral("pdftoppm"), args);
        times.push_back(t.nsecsElapsed() / 1e6);
        if (code != 0) return -1;
    }
    if (QImage(out + ".png").width() != WIDTH)
        std::fprintf(stderr, "pdftoppm cut of %s is not %d wide\n", cut.name, WIDTH);
    return median(times);
}

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QGuiApplication> app(argc, argv);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
        std::printf("pdftoppm is not installed (poppler-utils); nothing to compare against\n");
        return 0;
    }
    const QString sample = QStringLiteral(EKLO_SAMPLE_PDF);
    if (!QFileInfo::exists(sample)) {
        std::printf("the sample book's PDF is not built: %s\n", qPrintable(sample));
        return 0;
    }
    QTemporaryDir dir;
    // The pictures of the sample book (their rectangles as book.json names them).
    const std::vector<Cut> cuts{{"page 2 photo", 2, {100, 330, 320, 478, {}}},
                                {"page 12 photo", 12, {110, 250, 310, 390, {}}}};
    std::printf("photo cut at %d px, open and PNG included; medians of %d runs (ms)\n", WIDTH, RUNS);
    std::printf("%-16s %10s %10s %8s\n", "photo", "pdftoppm", "ours", "ratio");
    for (const Cut &c : cuts) {
        const double ref = poppler(sample, c, dir.filePath("out"));
        const double mine = ours(sample, c);
        std::printf("%-16s %10.1f %10.1f %8.2f\n", c.name, ref, mine, mine / ref);
    }
    return 0;
}
