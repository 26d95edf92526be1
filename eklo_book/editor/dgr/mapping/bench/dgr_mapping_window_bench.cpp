// The DGR mapping window over 2,000 DGR sources in 20 chapters and 1,000 marked frames: opening
// (folder scan, suggestions, both lists), one refresh of both lists and the drawing, a click on a
// frame (selection, lists, page and preview), saving the mapping file with its sources sidecar
// (a digest of every assigned file), and opening the window over that file (names checked by
// content).
#include "eklo_book/editor/dgr/mapping/dgr_mapping_window.h"
#include "eklo_core/event_guard.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace eklo::book;
using namespace eklo::book::editor;

namespace {

// The using declarations lift these handlers and the constructors to public, so that the
// benchmarks call them directly instead of sending mouse or key events.
class Peer : public DgrMappingDialog {
public:
    using DgrMappingDialog::click_frame;
    using DgrMappingDialog::DgrMappingDialog;
    using DgrMappingDialog::refresh_lists;
    using DgrMappingDialog::save;
    using DgrMappingDialog::shift_sequence;
    using DgrMappingDialog::show_page;
    using DgrMappingDialog::undo_sequence;
    // Nobody can answer a question during a benchmark, so a shift that asks for its scope gets the
    // whole book at once.
    std::optional<ShiftScope> ask_shift_scope(const QString &, int) override { return ShiftScope::Book; }
};

struct Book {
    QTemporaryDir dir;
    MappingViewer viewer;
    MappingWindowArgs args;

    // Members are destroyed in reverse order, so the temporary folder goes last, after the viewer
    // and the arguments that point into it.
    Book() {
        const QString folder = dir.filePath("DGR");
        QDir().mkpath(folder);
        namespace t = eklo::problems::dgr::testing;
        for (int c = 1; c <= 20; ++c)
            for (int n = 1; n <= 100; ++n) {
                t::DgrBuilder board(19, 19);
                // Coordinates wrap at 19 and the colour follows the parity of n, so stones repeat:
                // in one chapter, numbers 1 and 39 both give a black stone at "bb", while number
                // 20 gives a white one there.
                board.stone(QString(QChar('a' + n % 19)) + QChar('a' + c % 19), n % 2 ? 'B' : 'W');
                t::write_bytes(folder, QStringLiteral("bk-%1-%2.DGR").arg(c).arg(n), board.bytes());
            }
        LoadedTargets loaded;
        // Chapter 2 starts at page 26 and chapter 20 at page 476. With 25 pages of two frames, a
        // chapter has 50 frames for its 100 sources.
        for (int c = 1; c <= 20; ++c) loaded.starts.insert(c, 1 + (c - 1) * 25);
        for (int page = 1; page <= 500; ++page)
            for (int position = 1; position <= 2; ++position) {
                BookTarget f;
                f.page = page;
                f.position = position;
                // The second and fourth values move together by 300: 60 and 340 for the first
                // position, 360 and 640 for the second.
                f.box = {60.0, 60.0 + 300 * (position - 1), 400.0, 340.0 + 300 * (position - 1)};
                loaded.targets << f;
            }
        viewer.book_id = 7;
        viewer.page_count = 500;
        // Captured by value, because `loaded` is a local of this constructor and the function is
        // called long after it has returned.
        viewer.load_targets = [loaded] { return loaded; };
        viewer.render_page = [](int) {
            QImage image(900, 1200, QImage::Format_RGB888);
            image.fill(Qt::white);
            return image;
        };
        viewer.placements = [](int) { return QList<Placement>{}; };
        args.folder = folder;
        args.template_text = DEFAULT_TEMPLATE;
    }
};

Book &book() {
    // Built on the first call and shared by the benchmarks below, so the 2,000 files are written
    // once and before the timed loop of whichever runs first. A benchmark that needs other
    // arguments must copy them.
    static Book b;
    return b;
}

void BM_Open(benchmark::State &state) {
    Book &b = book();
    for (auto _ : state) {
        // Construction and destruction of the window both lie inside the timed loop.
        Peer window(b.viewer, b.args);
        benchmark::DoNotOptimize(window.model().entries.size());
    }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Refresh(benchmark::State &state) {
    Book &b = book();
    Peer window(b.viewer, b.args);
    window.resize(1280, 850);
    for (auto _ : state) window.refresh_lists();
    state.counters["rows"] = window.book_list().topLevelItemCount();
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ClickFrame(benchmark::State &state) {
    Book &b = book();
    Peer window(b.viewer, b.args);
    window.resize(1280, 850);
    window.set_page(250);
    window.show_page();
    int k = 0;
    for (auto _ : state) {
        // hit_boxes must not be empty, since the index is taken modulo its size; page 250 carries
        // two targets. The box is looked up again on each turn, so a click may rebuild the list.
        const auto &hit = window.hit_boxes.at(k++ % window.hit_boxes.size());
        window.click_frame(hit.first.center());
    }
}
BENCHMARK(BM_ClickFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

// One edit of the sequence with its refresh: a shift of half the book by one frame, then its undo.
void BM_ShiftHalfTheBookAndUndo(benchmark::State &state) {
    Book &b = book();
    Peer window(b.viewer, b.args);
    window.resize(1280, 850);
    window.selected_name = QStringLiteral("bk-10-50.DGR");
    for (auto _ : state) {
        window.shift_sequence(false, 1);
        // The undo pairs with the shift, so that each turn starts from the same sequence.
        window.undo_sequence();
        // Set again because the two edits may leave another source selected.
        window.selected_name = QStringLiteral("bk-10-50.DGR");
    }
    // A turn makes two edits, and the inverted rate reads as seconds per edit: 5 turns in 2
    // seconds are 10 edits, shown as 0.2.
    state.counters["edits"] = benchmark::Counter(2.0 * double(state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ShiftHalfTheBookAndUndo)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveMapping(benchmark::State &state) {
    Book &b = book();
    Peer window(b.viewer, b.args);
    window.path = b.dir.filePath("book_7_dgr_mapping.json");
    for (auto _ : state) {
        // Marked on each turn, so that save is not handed a mapping without changes after the
        // first one.
        window.mark_changed();
        if (!window.save()) state.SkipWithError("the mapping was not saved");
    }
    state.counters["assigned"] = double(window.model().entries.size());
}
BENCHMARK(BM_SaveMapping)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenWithMappingFile(benchmark::State &state) {
    Book &b = book();
    // A copy, because a mapping path set on the shared book would change what the other benchmarks
    // open.
    MappingWindowArgs args = b.args;
    args.mapping_path = b.dir.filePath("book_7_dgr_mapping_open.json");
    {
        // The block closes this window before the timed ones open the file it saved.
        Peer window(b.viewer, b.args);
        window.path = args.mapping_path;
        // SkipWithError does not leave the function; the timed loop below then runs no turn.
        if (!window.save()) state.SkipWithError("the mapping was not saved");
    }
    for (auto _ : state) {
        Peer window(b.viewer, args);
        benchmark::DoNotOptimize(window.model().entries.size());
    }
}
BENCHMARK(BM_OpenWithMappingFile)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    // Set before the application object exists, because Qt picks its platform plugin while
    // constructing it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
