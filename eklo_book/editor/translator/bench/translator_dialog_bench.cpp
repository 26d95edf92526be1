// The translator window's unit list over a 600-page book on SQLite, half of its pages with a
// stored draft: the statuses of every row from the draft store.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/translator/tests/translator_shelf.h"
#include "eklo_book/editor/translator/translator_dialog.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace eklo::book;
using namespace eklo::book::translator;
namespace fx = eklo::book::testing;

namespace {

class BenchViewer : public TranslatorHost {
public:
    QString config;
    QWidget window_;
    qint64 book_id() const override { return 7; }
    QString config_file() const override { return config; }
    std::optional<int> current_page_index() const override { return 0; }
    void goto_page(int) override {}
    QList<QPair<qint64, int>> page_diagrams(int) override { return {}; }
    void open_diagram_from_text(qint64, int) override {}
    QString setting(const QString &) const override { return {}; }
    void set_setting(const QString &, const QString &) override {}
    QWidget *window() override { return &window_; }
};

void BM_RefreshList600(benchmark::State &state) {
    fx::TemporaryDataHome home;
    QTemporaryDir dir;
    const QString path = home.path("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    fx::fill_translation_shelf(c, QString(), 7);
    for (int p = 0; p < 600; ++p) {
        c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (?, 7, ?)", {10000 + p, 100 + p});
        c->execute("INSERT INTO page_translations (page_id, language, content) VALUES (?, 'ru', ?)",
                   {10000 + p, QStringLiteral("Чёрные %1 играют в D4.").arg(p)});
    }
    c->commit();
    c->close();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
    BenchViewer viewer;
    viewer.config = dir.filePath("book_editor_config.json");
    TranslatorDialog window(viewer);
    // Half the pages carry a stored draft, as in a book under way.
    for (int p = 0; p < 600; p += 2) {
        const QString key = QStringLiteral("page:%1").arg(10000 + p);
        JsonRecord d = window.draft(key);
        d.set("text", QStringLiteral("Чорні %1 грають у D4.").arg(p));
        d.set("status", "Edited");
        window.store->put(key, d);
    }
    for (auto _ : state) window.refresh_list();
    state.counters["units"] = window.tree->topLevelItemCount();
}
BENCHMARK(BM_RefreshList600)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
