// A page laid askew on the scanner, through the editor's path: the page image (300 dpi, grey paper,
// JPEG) boxed by the page detector, its box cut by the extraction, the crop read by the classic
// batch. The page is sgf2dg's (data/turned, remade by remake.sh): a whole 19 x 19 board whose
// 58 moves are numbered, a dozen of them on the outer lines.
#include "eklo_book/editor/detection/diagram_detection.h"
#include "eklo_book/editor/detection/testing/detection_fixtures.h"
#include "eklo_book/editor/recognition/classic_batch.h"
#include "eklo_book/editor/recognition/recognition_items.h"
#include "eklo_book/editor/slots/recognition_output.h"
#include "eklo_recognition/page_turn.h"
#include "eklo_recognition/pdf_document.h"
#include "eklo_recognition/recognition_settings.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <map>

using namespace eklo::book;
namespace rec = eklo::recognition;

namespace {

constexpr double DPI = 300;

QString fixture(const char *name) { return QStringLiteral(EKLO_TURNED_FIXTURES "/") + QString::fromLatin1(name); }

// The page as a scanner gives it: grey paper, turned `degrees` counter-clockwise, a little blur
// and noise (seeded), JPEG.
cv::Mat scanned(const cv::Mat &page, double degrees) {
    cv::Mat grey;
    page.convertTo(grey, -1, 0.88, 0);
    const cv::Scalar paper = cv::Scalar::all(255 * 0.88);
    if (degrees != 0) {
        const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(page.cols / 2.0f, page.rows / 2.0f), degrees, 1.0);
        cv::warpAffine(grey, grey, m, page.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, paper);
    }
    cv::GaussianBlur(grey, grey, cv::Size(0, 0), 0.7);
    cv::Mat noise(grey.size(), CV_16SC3), wide;
    cv::RNG(120).fill(noise, cv::RNG::NORMAL, 0, 5);
    grey.convertTo(wide, CV_16SC3);
    wide += noise;
    wide.convertTo(grey, CV_8UC3);
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", grey, jpeg, {cv::IMWRITE_JPEG_QUALITY, 70});
    return cv::imdecode(jpeg, cv::IMREAD_COLOR);
}

QImage to_qimage(const cv::Mat &bgr) {
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888).copy();
}

// Scanned pages: the boxes the window holds (points) and each image resampled for each render.
struct ScannedPages : RecognitionPageSource {
    std::vector<cv::Mat> images; // at DPI
    std::vector<QList<QRectF>> boxes;
    std::optional<qint64> book_id() const override { return std::nullopt; }
    QList<FrameEntry> stored_entries(int) override { return {}; }
    QList<QRectF> window_boxes(int page) override { return boxes[size_t(page - 1)]; }
    bool only_empty() const override { return false; }
    QList<FrameEntry> drop_entered(const QList<FrameEntry> &entries) override { return entries; }
    cv::Mat render_bgr(int page, double scale) override {
        const double f = scale / (DPI / 72);
        cv::Mat out;
        cv::resize(images[size_t(page - 1)], out, cv::Size(), f, f, f < 1 ? cv::INTER_AREA : cv::INTER_CUBIC);
        return out;
    }
};

struct Reading {
    int boxes = 0;
    QString logged;                                   // the batch's line for the diagram: "OK grid=…" or "ERROR …"
    std::optional<std::map<QString, QString>> stones; // SGF point -> colour; none when unwritten
};

// Each page boxed by the page detector on its image, its boxes cut as the editor cuts them and
// recognised by the classic batch (the editor program as the worker, the default profile), the SGF
// read back; nothing for a page whose board was not boxed once or gave no SGF.
std::vector<Reading> read_pages(const std::vector<cv::Mat> &images, const QTemporaryDir &dir) {
    ScannedPages pages;
    pages.images = images;
    eklo::book::testing::FakePage window;
    window.scale = DPI / 72;
    DiagramDetection detection(window);
    for (const cv::Mat &image : images) {
        window.image = to_qimage(image);
        ++window.identity;
        QList<QRectF> boxes;
        for (const QRectF &b : detection.detect_balanced(window.image))
            boxes.append(QRectF(b.x() / window.scale, b.y() / window.scale, b.width() / window.scale,
                                b.height() / window.scale));
        pages.boxes.push_back(boxes);
    }
    QList<RecognitionItem> items = extract_recognition_diagrams(pages, 1, int(images.size()));
    const QString data = dir.filePath("data");
    QDir().mkpath(data + "/profiles");
    QFile profile(data + "/profiles/Default.json");
    EXPECT_TRUE(profile.open(QIODevice::WriteOnly));
    profile.write(QJsonDocument(QJsonObject::fromVariantMap(rec::RecognitionSettings::DEFAULTS)).toJson());
    profile.close();
    ClassicBatchHost host;
    host.output_dir = dir.filePath("out");
    host.recognition_data_dir = data;
    host.worker.program = QStringLiteral(EKLO_BOOK_EDITOR_PROGRAM);
    // The limit only ends a hung worker: a loaded machine must not turn a slow diagram into a refusal.
    host.time_limit_override = 600.0;
    ClassicBatchOptions options;
    options.save_to_book_db = false;
    options.recognition_profile = "Default";
    const ClassicBatchResult result = _batch_recognize_diagrams_to_sgf(items, options, host);

    QStringList log;
    if (QFile file(result.log_path); file.open(QIODevice::ReadOnly))
        log = QString::fromUtf8(file.readAll()).split(u'\n');
    std::vector<Reading> out(images.size());
    for (size_t k = 0; k < images.size(); ++k) out[k].boxes = int(pages.boxes[k].size());
    for (const RecognitionItem &item : items) {
        Reading &reading = out[size_t(item.page - 1)];
        if (reading.boxes != 1) continue;
        for (const QString &line : log)
            if (line.startsWith(item.name + QStringLiteral(": OK ")) ||
                line.startsWith(item.name + QStringLiteral(": ERROR ")))
                reading.logged = line.mid(item.name.size() + 2);
        QFile file(QDir(host.output_dir).filePath(sgf_filename(QStringLiteral("Book"), item.page, item.index)));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const eklo::shared::SgfParseResult r = eklo::shared::SGFParser().parse(QString::fromUtf8(file.readAll()));
        reading.stones.emplace();
        for (const QString &p : r.black_stones) (*reading.stones)[p] = "B";
        for (const QString &p : r.white_stones) (*reading.stones)[p] = "W";
        for (const eklo::shared::SgfMove &m : r.moves) {
            if (m.point.size() != 2) continue;
            (*reading.stones)[m.point] = m.color;
        }
    }
    return out;
}

} // namespace

// Turned 3 and 5 degrees either way, the page reads as it does straight, through the default
// profile: boxed once, its whole grid read, and every stone of a board written on its point.
// Before, no turned page was written: its board was boxed askew and read with a row or column too
// many ("coordinate outside 19x19"), or boxed as four boards at 5 degrees. The batch may refuse a
// board whose move numbers repeat (a digit lost on a stone at 3 pixels a point), turned or not.
TEST(TurnedPages, AScanTurnedUpToFiveDegreesReadsAsTheStraightPage) {
    QTemporaryDir dir;
    qputenv("EKLO_DATA_HOME", dir.filePath("home").toUtf8());
    QFile sgf_file(fixture("sgf2dg_game.sgf"));
    ASSERT_TRUE(sgf_file.open(QIODevice::ReadOnly));
    const eklo::shared::SgfParseResult game = eklo::shared::SGFParser().parse(QString::fromUtf8(sgf_file.readAll()));
    std::map<QString, QString> stones;
    for (const eklo::shared::SgfMove &m : game.moves) stones[m.point] = m.color;
    ASSERT_EQ(stones.size(), 58u);
    const cv::Mat flat = rec::PdfDocument::open_file(fixture("sgf2dg_game.pdf")).page(0).render_bgr(DPI / 72);
    const std::vector<double> turns{0, 3, -3, 5, -5};
    std::vector<cv::Mat> images;
    for (const double degrees : turns) images.push_back(scanned(flat, degrees));
    const std::vector<Reading> read = read_pages(images, dir);
    int written = 0;
    for (size_t k = 0; k < turns.size(); ++k) {
        SCOPED_TRACE(turns[k]);
        ASSERT_EQ(read[k].boxes, 1);
        EXPECT_TRUE(read[k].logged.startsWith(QStringLiteral("OK grid=19x19 ")) ||
                    read[k].logged.startsWith(QStringLiteral("ERROR duplicate recognized move number ")))
            << read[k].logged.toStdString();
        if (!read[k].stones) continue;
        ++written;
        EXPECT_EQ(*read[k].stones, stones);
    }
    EXPECT_GE(written, 3);
}

// A page that is not turned comes through as it is, its pixels not resampled; a turned one is
// measured within a twentieth of a degree, and a board's box carried to the straightened page and back.
TEST(TurnedPages, TheTurnOfAPageAndItsBoxes) {
    const cv::Mat flat = rec::PdfDocument::open_file(fixture("sgf2dg_game.pdf")).page(0).render_bgr(DPI / 72);
    for (const double scale : {DPI / 72, 2.0}) {
        cv::Mat page;
        cv::resize(flat, page, cv::Size(), scale / (DPI / 72), scale / (DPI / 72), cv::INTER_AREA);
        EXPECT_EQ(rec::page_turn(page), 0.0) << scale;
        const cv::Mat scan = scanned(page, 0);
        EXPECT_EQ(rec::page_turn(scan), 0.0) << scale;
        EXPECT_EQ(rec::straightened_page(scan, 0).data, scan.data);
    }
    for (const double degrees : {0.6, -1.0, 3.0, -3.0, 5.0, -5.0})
        EXPECT_NEAR(rec::page_turn(scanned(flat, degrees)), degrees, 0.05) << degrees;

    const QSizeF page(595, 842);
    const QRectF board(300, 100, 240, 250);
    for (const double degrees : {3.0, -5.0}) {
        const QRectF around = rec::turned_page_box(board, degrees, page);
        EXPECT_GT(around.width(), board.width());
        const QRectF back = rec::straightened_page_box(around, degrees, page);
        EXPECT_NEAR(back.left(), board.left(), 1e-6);
        EXPECT_NEAR(back.top(), board.top(), 1e-6);
        EXPECT_NEAR(back.right(), board.right(), 1e-6);
        EXPECT_NEAR(back.bottom(), board.bottom(), 1e-6);
    }
}
