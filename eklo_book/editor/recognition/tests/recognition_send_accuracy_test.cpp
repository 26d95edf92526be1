// The classic batch end to end on generated pages: each board's frame is cut as the markup would
// hold it, recognised in the editor program as the worker, written as SGF, and the SGF is scored
// against the drawn position: stones per point and move numbers, and whole diagrams without error.
#include "eklo_book/editor/recognition/classic_batch.h"
#include "eklo_book/editor/recognition/recognition_items.h"
#include "eklo_book/editor/recognition/recognition_profiles.h"
#include "eklo_book/editor/recognition/recognized_sgf.h"
#include "eklo_book/editor/slots/recognition_output.h"
#include "eklo_recognition/book_context.h"
#include "eklo_recognition/recognition_settings.h"
#include "eklo_recognition/recognition_step.h"
#include "eklo_recognition/testing/page_generator.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

using namespace eklo::book;
namespace tp = eklo::recognition::test_pages;

namespace {

// Over every diagram (one the batch refused counts as all wrong) and over the diagrams written.
struct Figures {
    long points = 0, points_ok = 0, written_points = 0;
    int numbers = 0, numbers_ok = 0, written_numbers = 0;
    int boards = 0, exact = 0, failed = 0;
    // The recognisers' own labels, read in process from the same crops with the same settings.
    int package_numbers_ok = 0, package_written_numbers_ok = 0;
    double per_point() const { return points ? double(points_ok) / double(points) : 0; }
    double move_numbers() const { return numbers ? double(numbers_ok) / numbers : 0; }
    double written_per_point() const { return written_points ? double(points_ok) / double(written_points) : 0; }
    double written_move_numbers() const { return written_numbers ? double(numbers_ok) / written_numbers : 0; }
    double exact_share() const { return boards ? double(exact) / boards : 0; }
    double failed_share() const { return boards ? double(failed) / boards : 0; }
};

bool is_number(const QString &s) {
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}

struct Board {
    std::map<std::pair<int, int>, QString> colour; // board point (1-based) -> "B" / "W"
    std::map<std::pair<int, int>, int> number;     // board point -> move number
};

std::pair<int, int> point_of(const QString &sgf_point) {
    return {sgf_point[0].unicode() - 'a' + 1, sgf_point[1].unicode() - 'a' + 1};
}

Board board_of(const QString &sgf) {
    const eklo::shared::SgfParseResult r = eklo::shared::SGFParser().parse(sgf);
    Board b;
    for (const QString &p : r.black_stones) b.colour[point_of(p)] = "B";
    for (const QString &p : r.white_stones) b.colour[point_of(p)] = "W";
    for (const eklo::shared::SgfMove &m : r.moves) {
        if (m.point.size() != 2) continue;
        b.colour[point_of(m.point)] = m.color;
        b.number[point_of(m.point)] = r.move_number_start + m.number - 1;
    }
    return b;
}

// The placement of a fragment on the board is the builder's choice: the truth is laid over the SGF
// at the shift where most points agree. The generator numbers stones of either colour in any order,
// which no book prints, while the SGF replays numbered stones in turn; so a numbered point counts
// as right when it holds a stone, and its number is scored on its own.
void score(Figures &f, const tp::DiagramTruth &truth, const std::optional<QString> &sgf) {
    const int w = truth.grid_size.width(), h = truth.grid_size.height();
    const long points = long(w) * h;
    int numbers = 0;
    for (const auto &[p, l] : truth.labels) numbers += is_number(l);
    ++f.boards;
    f.points += points;
    f.numbers += numbers;
    if (!sgf) {
        ++f.failed;
        return;
    }
    f.written_points += points;
    f.written_numbers += numbers;
    const Board b = board_of(*sgf);
    const auto want = [&](int x, int y) {
        const auto it = truth.stones.find({x, y});
        return it == truth.stones.end() ? QString() : it->second.startsWith("Black") ? QString("B") : QString("W");
    };
    const auto numbered = [&](int x, int y) {
        const auto it = truth.labels.find({x, y});
        return it != truth.labels.end() && is_number(it->second);
    };
    const auto agrees = [&](int x, int y, const QString &got) {
        return numbered(x, y) && !want(x, y).isEmpty() ? !got.isEmpty() : got == want(x, y);
    };
    long best = -1;
    int best_dx = 0, best_dy = 0;
    for (int dx = 0; dx + w <= 19; ++dx)
        for (int dy = 0; dy + h <= 19; ++dy) {
            long ok = 0;
            for (int y = 1; y <= h; ++y)
                for (int x = 1; x <= w; ++x) {
                    const auto it = b.colour.find({x + dx, y + dy});
                    ok += agrees(x, y, it == b.colour.end() ? QString() : it->second);
                }
            if (ok > best) best = ok, best_dx = dx, best_dy = dy;
        }
    if (qEnvironmentVariableIsSet("EKLO_ACCURACY_VERBOSE") && best != points) {
        std::fprintf(stderr, "board %d: %dx%d shift %d,%d\n", f.boards, w, h, best_dx, best_dy);
        for (int y = 1; y <= h; ++y)
            for (int x = 1; x <= w; ++x) {
                const auto it = b.colour.find({x + best_dx, y + best_dy});
                const QString got = it == b.colour.end() ? QString() : it->second;
                if (!agrees(x, y, got)) {
                    const auto l = truth.labels.find({x, y});
                    std::fprintf(stderr, "  (%d,%d) want '%s' got '%s' label '%s'\n", x, y, qPrintable(want(x, y)),
                                 qPrintable(got), l == truth.labels.end() ? "" : qPrintable(l->second));
                }
            }
        std::fprintf(stderr, "  %s\n", qPrintable(*sgf));
    }
    int numbers_ok = 0;
    for (const auto &[p, l] : truth.labels) {
        if (!is_number(l)) continue;
        const auto it = b.number.find({p.x + best_dx, p.y + best_dy});
        numbers_ok += it != b.number.end() && QString::number(it->second) == l;
    }
    f.points_ok += best;
    f.numbers_ok += numbers_ok;
    f.exact += best == points && numbers_ok == numbers;
}

Figures run_batch(tp::PageKind kind, int pages, const QTemporaryDir &dir) {
    QList<RecognitionItem> items;
    std::vector<tp::DiagramTruth> truths;
    for (int i = 0; i < pages; ++i) {
        const double dpi = kind == tp::PageKind::Scan ? (i % 2 ? 300 : 200)
                                                      : (i % 3 == 0   ? 150
                                                         : i % 3 == 1 ? 200
                                                                      : 300);
        const tp::GeneratedPage page = tp::generate_page({static_cast<uint32_t>(1000 + i), kind, dpi, 1 + i % 4});
        int position = 0;
        for (const tp::DiagramTruth &truth : page.boards) {
            // The frame the markup holds: the grid and a margin of two thirds of a line step.
            const QRectF box = tp::to_image_box(page, truth.grid_box);
            const double m = 0.65 * truth.cell * dpi / 72;
            const cv::Rect r = cv::Rect(int(box.left() - m), int(box.top() - m), int(box.width() + 2 * m),
                                        int(box.height() + 2 * m)) &
                               cv::Rect(0, 0, page.image.cols, page.image.rows);
            RecognitionItem item;
            item.image = page.image(r).clone();
            item.page = i + 1;
            item.index = ++position;
            item.name = recognition_item_name(std::nullopt, item.page, item.index);
            items.append(item);
            truths.push_back(truth);
        }
    }
    const QString folder = kind == tp::PageKind::Scan ? "scan" : "clean";
    QVariantMap settings = eklo::recognition::RecognitionSettings::DEFAULTS;
    if (kind == tp::PageKind::Scan) settings.insert("diagram_type", "scanned");
    _deskew_recognition_diagrams(items, settings);
    // The batch reads its settings from a profile of its own data folder, as the editor's would.
    const QString data = dir.filePath(folder + "-data");
    QDir().mkpath(data + "/profiles");
    QFile profile(data + "/profiles/Generated.json");
    EXPECT_TRUE(profile.open(QIODevice::WriteOnly));
    profile.write(QJsonDocument(QJsonObject::fromVariantMap(settings)).toJson());
    profile.close();

    ClassicBatchHost host;
    host.output_dir = dir.filePath(folder);
    host.recognition_data_dir = data;
    host.worker.program = QStringLiteral(EKLO_BOOK_EDITOR_PROGRAM);
    // The limit only ends a hung worker: a loaded machine must not turn a slow diagram into a refusal.
    host.time_limit_override = 600.0;
    ClassicBatchOptions options;
    options.save_to_book_db = false;
    options.recognition_profile = "Generated";
    const ClassicBatchResult result = _batch_recognize_diagrams_to_sgf(items, options, host);
    EXPECT_EQ(result.saved + result.failed, int(items.size()));
    if (qEnvironmentVariableIsSet("EKLO_ACCURACY_VERBOSE")) {
        QFile log(result.log_path);
        if (log.open(QIODevice::ReadOnly))
            for (const QByteArray &line : log.readAll().split('\n'))
                if (line.contains("ERROR") || line.contains("rror"))
                    std::fprintf(stderr, "  log: %s\n", line.constData());
    }

    Figures f;
    const QVariantMap profile_settings = _get_recognition_profile_settings("Generated", std::nullopt, std::nullopt,
                                                                           data);
    for (qsizetype k = 0; k < items.size(); ++k) {
        QFile file(QDir(host.output_dir).filePath(sgf_filename(QStringLiteral("Book"), items[k].page, items[k].index)));
        std::optional<QString> sgf;
        if (file.open(QIODevice::ReadOnly)) sgf = QString::fromUtf8(file.readAll());
        score(f, truths[size_t(k)], sgf);
        const QVariantMap diagram = eklo::recognition::settings_for_diagram(
            profile_settings, {{"name", items[k].name}, {"page", items[k].page}, {"index", items[k].index}});
        const eklo::recognition::CropRecognition direct = eklo::recognition::recognize_crop(
            items[k].image, diagram, std::nullopt, _expected_recognition_grid_size(diagram));
        for (const auto &[p, l] : truths[size_t(k)].labels) {
            if (!is_number(l)) continue;
            const auto got = direct.markups.find(p);
            const bool ok = got != direct.markups.end() && got->second.trimmed() == l;
            f.package_numbers_ok += ok;
            if (sgf) f.package_written_numbers_ok += ok;
        }
    }
    return f;
}

void report(const char *kind, const Figures &f) {
    std::fprintf(stderr,
                 "%s: boards %d, refused %d; every diagram: per point %.4f (%ld), move numbers %.4f (%d), exact "
                 "%.4f; written diagrams: per point %.4f, move numbers %.4f; the recognisers' own move numbers: "
                 "%.4f, on the written diagrams %.4f\n",
                 kind, f.boards, f.failed, f.per_point(), f.points, f.move_numbers(), f.numbers, f.exact_share(),
                 f.written_per_point(), f.written_move_numbers(),
                 f.numbers ? double(f.package_numbers_ok) / f.numbers : 0,
                 f.written_numbers ? double(f.package_written_numbers_ok) / f.written_numbers : 0);
}

} // namespace

TEST(ClassicBatchAccuracy, GeneratedCleanAndScanLikePages) {
    // A diagram whose recognised numbers repeat is refused whole (no SGF rather than a wrong one), so
    // the recognisers' figures hold for the diagrams written, and refusals stay few. The pages and
    // crops are those of the recognition package's generator; its benchmark cuts the boxes it
    // detects itself and deskews each crop alone, so its figures differ a little from these.
    QTemporaryDir dir;
    qputenv("EKLO_DATA_HOME", dir.filePath("home").toUtf8());
    const int more = qEnvironmentVariableIntValue("EKLO_ACCURACY_PAGES");
    const int pages = more > 0 ? more : 12;
    const Figures clean = run_batch(tp::PageKind::Raster, pages, dir);
    report("clean", clean);
    EXPECT_GE(clean.written_per_point(), 0.995);
    EXPECT_GE(clean.written_move_numbers(), 0.97);
    EXPECT_LE(clean.failed_share(), 0.05);
    // Worker, result file and builders lose nothing: the written SGF holds every number that the
    // recognisers, run in this process on the same crops, read right.
    EXPECT_EQ(clean.numbers_ok, clean.package_written_numbers_ok);
    const Figures scan = run_batch(tp::PageKind::Scan, pages, dir);
    report("scan-like", scan);
    EXPECT_GE(scan.written_per_point(), 0.985);
    EXPECT_GE(scan.written_move_numbers(), 0.90);
    EXPECT_LE(scan.failed_share(), 0.15);
    EXPECT_EQ(scan.numbers_ok, scan.package_written_numbers_ok);
}
