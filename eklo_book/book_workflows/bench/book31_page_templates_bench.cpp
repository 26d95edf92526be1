// The layout fit of one body page of nine boards with a few weak proposals; and the Chinese
// pipeline's translate stage over 100 pages against an agent that takes 200 ms a request, with one
// worker and with four, in batches of 8 and of 4 pages.
#include "eklo_book/book_workflows/book31_page_templates.h"
#include "eklo_book/book_workflows/chinese_book_translation.h"
#include "eklo_book/editor/translator/translator_providers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>

using namespace eklo::book;
using namespace eklo::book::workflows;
using eklo::core::OrderedJson;

namespace {

void BM_FitPageTemplate(benchmark::State &state) {
    QList<GridProposal> regions;
    for (double y : {150.0, 530.0, 910.0})
        for (double x : {700.0, 430.0, 160.0}) regions << GridProposal{QRectF(x, y, 240, 220), 19, 19, 13, 1.0, {}};
    for (int i = 0; i < 6; ++i) regions << GridProposal{QRectF(100 + 120 * i, 400, 90, 80), 5, 5, 16, 0.4, {}};
    for (auto _ : state) benchmark::DoNotOptimize(fit_page_template(regions, 1000, 1400));
}
BENCHMARK(BM_FitPageTemplate)->Unit(benchmark::kMicrosecond);

// Answers every page of a request after 200 ms.
class SlowAgent : public translator::EditorAgent {
public:
    SlowAgent() { model = "slow"; }
    QString call(const QString &, const QString &data_json, const QString &) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        QJsonObject pages;
        for (const QJsonValue &p : QJsonDocument::fromJson(data_json.toUtf8()).object().value("pages").toArray())
            pages.insert(p.toObject().value("id").toString(), QJsonObject{{"en", "Black 1"}, {"uk", "Чорні 1"}});
        return QString::fromUtf8(QJsonDocument(QJsonObject{{"pages", pages}}).toJson(QJsonDocument::Compact));
    }
};

void BM_TranslateStage100Pages(benchmark::State &state) {
    QTemporaryDir dir;
    OrderedJson pages = OrderedJson::make_object();
    for (int p = 1; p <= 100; ++p) {
        SourceRecord r;
        r.page_id = p;
        r.cn = r.cn_raw = QStringLiteral("黑1");
        pages.set(QString::number(p), r.to_json());
    }
    write_json(dir.filePath("source.json"),
               OrderedJson::make_object({{"book_id", 3}, {"exported_at", "x"}, {"pages", pages}}));
    TranslateOptions options;
    options.workers = static_cast<int>(state.range(0));
    options.batch_size = static_cast<int>(state.range(1));
    options.refresh = true;
    options.agent_factory = [] { return std::make_unique<SlowAgent>(); };
    options.log = [](const QString &) {};
    for (auto _ : state) benchmark::DoNotOptimize(translate_book(3, dir.path(), options));
}
// Arguments: workers, pages per batch (8 makes 13 batches, so four workers need four rounds).
BENCHMARK(BM_TranslateStage100Pages)
    ->Args({1, 8})
    ->Args({4, 8})
    ->Args({1, 4})
    ->Args({4, 4})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
