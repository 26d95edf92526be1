// Page loads of the book text window: six languages of 40 paragraphs, each with 12 diagram buttons
// and drawn stones; and 500 loads one after the other with the resident memory after the tenth and
// the last.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/text/page_text_data.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_core/event_guard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>
#include <unistd.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

double resident_mib() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// Pages 1 and 2 of book 3, each with 12 diagrams and a text per language.
struct Shelf {
    fx::TemporaryDataHome home;
    Shelf() {
        const QString path = home.path("shelf.sqlite");
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        create_bookshelf_schema(c);
        c->execute("INSERT INTO books (book_id, book_name, pdf_path) VALUES (3, 'b', 'b.pdf')");
        for (int page = 1; page <= 2; ++page) {
            c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (?, 3, ?)", {page, page});
            for (int d = 1; d <= 12; ++d)
                c->execute("INSERT INTO page_diagram_links (page_id, diagram_id, position_on_page, n_var) VALUES "
                           "(?, NULL, ?, 0)",
                           {page, d});
            for (const char *code : {"en", "ru", "uk", "cn", "ja", "ko"}) {
                QStringList paragraphs;
                for (int p = 0; p < 40; ++p) {
                    QString line = QStringLiteral("%1 paragraph %2: ").arg(code).arg(p);
                    for (int t = 1; t <= 12; ++t)
                        line += t % 2 ? QStringLiteral("**move** @DIAGRAM%1:Dia %1@ ").arg(t)
                                      : QStringLiteral("then ●%1 and ").arg(t);
                    paragraphs << line;
                }
                c->execute("INSERT INTO page_translations (page_id, language, content) VALUES (?, ?, ?)",
                           {page, QString::fromLatin1(code), paragraphs.join('\n')});
            }
        }
        c->commit();
        c->close();
        const QJsonObject file{
            {"active_profile", "t"},
            {"profiles",
             QJsonObject{{"t", QJsonObject::fromVariantMap(DatabaseConfig::create_sqlite(path).to_dict())}}}};
        home.write_config_file("db_profiles.json", QJsonDocument(file).toJson());
        _reset_db_manager();
    }
    ~Shelf() { _reset_db_manager(); }
};

// What the event loop does between two page loads: every posted event delivered, then the widgets
// of the last page deleted. Delivering only the deletions would leave every other posted event
// queued, and each deletion searches that growing queue for its own events.
void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

BookTextHost host() {
    BookTextHost h;
    h._get_book_primary_language = [] { return QStringLiteral("ru"); };
    return h;
}

void BM_PageLoadSixLanguages(benchmark::State &state) {
    Shelf shelf;
    BookTextWindow w(host());
    int page = 0;
    for (auto _ : state) {
        w.update_for_page(3, 1 + page++ % 2);
        settle();
    }
}
BENCHMARK(BM_PageLoadSixLanguages)->Unit(benchmark::kMillisecond);

void BM_FiveHundredLoads(benchmark::State &state) {
    Shelf shelf;
    for (auto _ : state) {
        BookTextWindow w(host());
        double after_tenth = 0;
        // Milliseconds of loads 11 to 60 and of the last 50: a load must not slow down with the loads before it.
        double first_ms = 0, last_ms = 0;
        for (int i = 1; i <= 500; ++i) {
            QElapsedTimer clock;
            clock.start();
            w.update_for_page(3, 1 + i % 2);
            settle();
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            if (i > 10 && i <= 60) first_ms += ms;
            if (i > 450) last_ms += ms;
            if (i == 10) after_tenth = resident_mib();
        }
        const double after_last = resident_mib();
        state.counters["rss_after_10_MiB"] = after_tenth;
        state.counters["rss_after_500_MiB"] = after_last;
        state.counters["growth_percent"] = after_tenth > 0 ? 100.0 * (after_last - after_tenth) / after_tenth : 0;
        state.counters["ms_per_load_11_to_60"] = first_ms / 50;
        state.counters["ms_per_load_451_to_500"] = last_ms / 50;
    }
}
BENCHMARK(BM_FiveHundredLoads)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
