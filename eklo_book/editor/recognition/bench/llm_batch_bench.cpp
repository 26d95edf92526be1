// The language-model batch against an instant model that answers each crop's drawn stones: the
// local work per diagram (grid image, JPEG, hybrid filter with the local stone recogniser, SGF
// file) with the call awaited directly, and a batch of 100 with the window's 100 ms poll.
#include "eklo_book/editor/recognition/llm_batch.h"
#include "eklo_core/event_guard.h"
#include "eklo_recognition/testing/page_generator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <mutex>
#include <thread>

using namespace eklo::book;
namespace tp = eklo::recognition::test_pages;

namespace {

// This is also the fixed iteration count of the per-diagram benchmark, so one run of it recognises
// each crop once.
constexpr int CROPS = 100;

// Answers the stones of the crop whose name ("bench_<i>") the image file carries.
class TruthModel : public eklo::recognition::DiagramRecognizer {
public:
    explicit TruthModel(const std::vector<QString> *answers) : DiagramRecognizer("bench/instant"), answers_(answers) {}

protected:
    // Takes the number after the last underscore of the file's base name, so a name ending in
    // "bench_37" gets answers_[37]. Text that is not a number converts to 0 and gets the first
    // answer; the modulo keeps larger numbers inside the list.
    QString complete(const QString &, const QString &image_path) override {
        const QString base = QFileInfo(image_path).completeBaseName();
        const int i = base.mid(base.lastIndexOf(u'_') + 1).toInt();
        return (*answers_)[size_t(i) % answers_->size()];
    }

private:
    // Borrowed, not owned: the vector must outlive the model. Here it belongs to the static object
    // of crops().
    const std::vector<QString> *answers_;
};

struct Crops {
    QList<RecognitionItem> items;
    std::vector<QString> answers;
    Crops() {
        for (int i = 0; i < CROPS; ++i) {
            // The seed is derived from i alone, so every run of the program asks for the same 100
            // boards.
            const auto drawn = tp::render_diagram(
                tp::random_diagram(uint32_t(300 + i), 19, 1, 1, 11, 9, 0.3, false, false), 30);
            RecognitionItem item;
            item.image = drawn.image;
            // Ten crops share a page number: crop 37 gets page 4 and index 8.
            item.page = 1 + i / 10;
            item.index = 1 + i % 10;
            item.n_var = 0;
            item.name = QString("bench_%1").arg(i);
            items.append(item);
            QJsonArray stones;
            // Letters run on without a gap, so column 1 is "A" and column 9 is "I". The row is
            // counted from the other edge: p.y 1 becomes 19, which holds for 19-line boards only.
            for (const auto &[p, colour] : drawn.truth.stones)
                stones.append(QJsonObject{{"x", QString(QChar(u'A' + p.x - 1))},
                                          {"y", 20 - p.y},
                                          {"color", colour.startsWith("Black") ? "B" : "W"}});
            answers.push_back(QString::fromUtf8(QJsonDocument(QJsonObject{{"stones", stones}}).toJson()));
        }
    }
};

Crops &crops() {
    // Built on the first call, which comes from a benchmark after main has created the
    // application. A namespace-scope object would be drawn before that.
    static Crops c;
    return c;
}

LlmBatchResult run(QList<RecognitionItem> items, bool window_poll, QTemporaryDir &dir) {
    LlmBatchHost host;
    host.output_dir = dir.filePath("out");
    host.recognition_data_dir = dir.filePath("data");
    QDir().mkpath(dir.filePath("data/profiles"));
    QFile f(dir.filePath("data/profiles/Bench.json"));
    if (f.open(QIODevice::WriteOnly)) f.write(R"({"_profile_name": "Bench", "content_type": "stones_only"})");
    f.close();
    // The book side is stubbed: no placements, and opening a connection throws. The options below
    // therefore switch saving to the book off.
    host.context.load_placements = [](int, int) { return QList<Placement>{}; };
    host.context.open_connection = []() -> BooksConnection { throw std::runtime_error("no book"); };
    host.create_recognizer = [](const QString &, const QString &, const QString &) {
        return std::make_shared<TruthModel>(&crops().answers);
    };
    // Replaces the host's own waiting with a loop that yields until the batch is done, so that no
    // poll interval is added to the measured time.
    if (!window_poll)
        host.wait = [](const std::function<bool()> &done) {
            while (!done()) std::this_thread::yield();
        };
    LlmBatchOptions options;
    options.recognition_profile = "Bench";
    options.save_to_book_db = false;
    return _batch_recognize_diagrams_with_llm(items, options, host);
}

void BM_LocalWorkPerDiagram(benchmark::State &state) {
    Crops &c = crops();
    QTemporaryDir dir;
    int i = 0, failed = 0;
    for (auto _ : state) {
        const LlmBatchResult r = run({c.items[i++ % CROPS]}, false, dir);
        failed += r.errors;
    }
    state.counters["errors"] = failed;
}

void BM_BatchOf100WithWindowPoll(benchmark::State &state) {
    Crops &c = crops();
    for (auto _ : state) {
        // Created and removed inside the timed loop, so each batch starts from an empty directory
        // and that small cost is part of the figure.
        QTemporaryDir dir;
        const LlmBatchResult r = run(c.items, true, dir);
        state.counters["recognized"] = r.recognized;
    }
}

} // namespace

BENCHMARK(BM_LocalWorkPerDiagram)->Iterations(CROPS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchOf100WithWindowPoll)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
