// An inline diagram page of 40 diagrams (19 x 19 boards of 60 moves, a paragraph after each) in a
// 620 x 800 view: time to first paint and resident memory with boards made near the view against
// every board made at once, and a scroll through to the end. Each run is a fresh process, the
// modes alternate, and the figures are medians of RUNS runs. Layout passes run on the virtual
// clock, so the 40 ms pass delay does not count, only the work.
//   eklo_reader_inline_page_bench [--benchmark_out=FILE.json]
#include "eklo_core/event_guard.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_reader/diagrams/diagram_viewer_source.h"
#include "eklo_reader/diagrams/inline_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace eklo;
using namespace eklo::reader;

namespace {

constexpr int DIAGRAMS = 40;
// An odd number, so the median is a value that was really measured.
constexpr int RUNS = 9;

QString game_sgf(int seed) {
    QString sgf = QStringLiteral("(;GM[1]FF[4]SZ[19]");
    for (int m = 0; m < 60; ++m) {
        // The seed and the move number choose a point index from 0 to 360, which is split into
        // column and row. For seed 1 the first move has k = 7 and gives ";B[ha]"; the second has k
        // = 20 and gives ";W[bc]".
        const int k = (seed * 7 + m * 13) % 361;
        const QChar x(u'a' + (k % 19)), y(u'a' + ((k / 19 + m) % 19));
        sgf += QStringLiteral(";%1[%2%3]").arg(m % 2 ? "W" : "B").arg(x).arg(y);
    }
    return sgf + QLatin1Char(')');
}

class Records : public DiagramViewerSource {
public:
    bool has_diagram_for_viewer() const override { return true; }
    std::optional<book::Diagram> get_diagram_for_viewer(int dia_id) override {
        book::Diagram d;
        d.dia_id = dia_id;
        // The record is generated anew on every request, so that small cost is part of making a
        // board in both modes.
        d.sgf = game_sgf(dia_id);
        return d;
    }
};

// The least an owner can supply: generated records, fixed book and page numbers, plain text in
// place of markup, and no stored placements. The page works with a reference to it, so the owner
// has to outlive the page.
class Owner : public InlinePageOwner {
public:
    DiagramViewerSource *viewer() override { return &records; }
    std::optional<int> book_id() const override { return 1; }
    std::optional<int> current_page() const override { return 1; }
    void insert_markup_to_widget(toolkit::TaggedText &widget, const QString &text,
                                 const QList<PageDiagram> &) override {
        widget.append_text(text);
    }
    void open_diagram(const PageDiagram &, int) override {}
    QList<book::Placement> load_page_placements() override { return {}; }
    Records records;
};

// Resident memory in KiB, read from Linux's process status. A line such as "VmRSS:   51200 kB"
// loses its label and yields 51200. Where the file cannot be opened the result is 0, and so the
// difference taken in `child` is 0 too.
qint64 rss_kb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Steps the virtual clock by one pass delay at a time and lets Qt deliver its events, until no
// layout is pending. The limit of 200 passes makes it return even if the page keeps asking for
// more.
void settle(toolkit::VirtualScheduler &clock, InlineDiagramPage &page) {
    for (int i = 0; i < 200 && page.layout_pending(); ++i) {
        clock.advance(40);
        QCoreApplication::processEvents();
    }
}

// One run: prints "first_paint_ms rss_kib boards scroll_ms boards_at_end".
int child(bool all_at_once) {
    // The clock and the owner are declared before the page, so they are destroyed after it.
    toolkit::VirtualScheduler clock;
    Owner owner;
    QString text = QStringLiteral("## A page of many diagrams\n");
    QList<PageDiagram> diagrams;
    for (int i = 1; i <= DIAGRAMS; ++i) {
        text += QStringLiteral("@DIAGRAM%1:Diagram %1@\nThe moves of diagram %1 show a whole game's opening, "
                               "with the stones of both sides spread over the board and a short comment on "
                               "what each side is after.\n")
                    .arg(i);
        // The id and the number in the "@DIAGRAM" marker are the same `i`, counted from 1, so each
        // marker has its entry in the list.
        diagrams << PageDiagram{i, 0, QStringLiteral("Game %1").arg(i)};
    }
    // Events left over from start-up are handled first, so that they count neither in the memory
    // baseline nor in the time.
    QApplication::processEvents();
    const qint64 before = rss_kb();
    QElapsedTimer timer;
    timer.start();
    InlineDiagramPage page(nullptr, owner, QStringLiteral("en"), text, diagrams);
    page.resize(620, 800);
    page.show();
    // The only difference between the modes: here every block is loaded before the first layout
    // pass, otherwise the page decides which to load.
    if (all_at_once)
        for (DiagramTextBlock *block : page.blocks) block->load();
    settle(clock, page);
    // Grabbing renders the widget into a pixmap, so the time includes real painting and not just
    // layout.
    const QPixmap first = page.grab();
    const double first_paint = timer.nsecsElapsed() / 1e6;
    // Growth since the baseline, not the whole process. The grabbed pixmap is still alive and adds
    // to both modes alike.
    const qint64 rss = rss_kb() - before;
    const int boards = page.boards_built;

    timer.restart();
    QScrollBar *bar = page.canvas->verticalScrollBar();
    // Moves down one view height at a time. The maximum is read again on each pass because layout
    // may change the page's height, and `setValue` clamps to it, so the last step lands exactly on
    // the end.
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + page.canvas->viewport()->height());
        settle(clock, page);
        page.grab();
    }
    const double scroll = timer.nsecsElapsed() / 1e6;
    // The parent process splits this line at spaces and reads the five fields by position, so
    // their order and number must match the code in `main`.
    std::printf("%.3f %lld %d %.3f %d\n", first_paint, static_cast<long long>(rss), boards, scroll, page.boards_built);
    return first.isNull() ? 1 : 0;
}

// Takes a copy, so sorting leaves the caller's list in run order. The list must not be empty; with
// nine values it returns the one at index 4.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Results of one mode. Times and memory are collected per run, while the two board counts simply
// keep the value of the latest run.
struct Figures {
    std::vector<double> paint, rss, scroll;
    int boards = 0, boards_at_end = 0;
};

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // The program starts itself again with "--child". This test comes before anything else, or a
    // child would start children of its own.
    if (args.size() >= 3 && args[1] == QLatin1String("--child")) return child(args[2] == QLatin1String("all"));
    QString json_out;
    for (const QString &a : args)
        if (a.startsWith(QLatin1String("--benchmark_out="))) json_out = a.mid(16);

    Figures on_demand, all;
    for (int run = 0; run < RUNS; ++run) {
        // Alternating the modes spreads a slow change in the machine's load over both of them.
        for (const bool at_once : {false, true}) {
            // Memory that an earlier page left with the allocator would distort the resident
            // figure, hence a new process for every measurement.
            QProcess p;
            p.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), at_once ? QStringLiteral("all") : QStringLiteral("demand")});
            // Waits up to two minutes. One failed run ends the whole benchmark, so no median is
            // ever taken from fewer than `RUNS` values.
            if (!p.waitForFinished(120000) || p.exitCode() != 0) {
                std::fprintf(stderr, "run failed: %s\n", p.readAllStandardError().constData());
                return 1;
            }
            const QList<QByteArray> v = p.readAllStandardOutput().trimmed().split(' ');
            // The fields are indexed directly below, so any other output from the child is
            // rejected here.
            if (v.size() != 5) return 1;
            Figures &f = at_once ? all : on_demand;
            f.paint.push_back(v[0].toDouble());
            // KiB to MiB: 51200 becomes 50.
            f.rss.push_back(v[1].toDouble() / 1024.0);
            f.scroll.push_back(v[3].toDouble());
            f.boards = v[2].toInt();
            f.boards_at_end = v[4].toInt();
        }
    }
    const double paint_d = median(on_demand.paint), paint_a = median(all.paint);
    const double rss_d = median(on_demand.rss), rss_a = median(all.rss);
    const double scroll_d = median(on_demand.scroll);
    std::printf("inline page of %d diagrams, 620 x 800 view; medians of %d runs, one process each\n", DIAGRAMS, RUNS);
    std::printf("%-22s %14s %14s %10s\n", "", "first paint ms", "resident MiB", "boards");
    std::printf("%-22s %14.1f %14.1f %10d\n", "boards near the view", paint_d, rss_d, on_demand.boards);
    std::printf("%-22s %14.1f %14.1f %10d\n", "all boards at once", paint_a, rss_a, all.boards);
    // A ratio below 1 means that making boards near the view was quicker or took less memory.
    std::printf("%-22s %14.2f %14.2f\n", "ratio (near / all)", paint_d / paint_a, rss_d / rss_a);
    std::printf("scroll to the end (boards near the view): %.1f ms, %d boards made by the end\n", scroll_d,
                on_demand.boards_at_end);
    // The same medians in JSON, written only when an output file was named.
    if (!json_out.isEmpty()) {
        QJsonObject o{{"diagrams", DIAGRAMS},
                      {"runs", RUNS},
                      {"first_paint_ms_on_demand", paint_d},
                      {"first_paint_ms_all", paint_a},
                      {"first_paint_ratio", paint_d / paint_a},
                      {"rss_mib_on_demand", rss_d},
                      {"rss_mib_all", rss_a},
                      {"rss_ratio", rss_d / rss_a},
                      {"boards_on_demand", on_demand.boards},
                      {"scroll_to_end_ms", scroll_d}};
        QFile f(json_out);
        if (f.open(QIODevice::WriteOnly)) f.write(QJsonDocument(o).toJson());
    }
    return 0;
}
