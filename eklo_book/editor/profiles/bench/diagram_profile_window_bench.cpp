// The diagram profile editor opened on a profile of 40 sections (each with its own types), and its
// "Check" on the default sample.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/profiles/diagram_profile_dialog.h"
#include "eklo_book/editor/profiles/diagram_profile_store.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/event_guard.h"

#include <QApplication>
#include <QJsonArray>

#include <benchmark/benchmark.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;
namespace pd = eklo::book::editor::diagram_profile_dialog;
namespace dp = eklo::book::editor::diagram_profiles;

namespace {

// Members are initialised in the order of declaration: path and settings are built from home, so
// home has to stay first. It is then also destroyed last, after the settings that use its folder.
struct Shelf {
    fx::TemporaryDataHome home;
    QString path = home.path("shelf.sqlite");
    qint64 book = 0;
    BookEditorSettings settings{home.path("book_editor_config.json")};
    Shelf() {
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        create_bookshelf_schema(c);
        book = fx::insert_returning_key(c, "INSERT INTO books (book_name) VALUES ('B')", {}, "book_id");
        for (int page = 1; page <= 400; ++page)
            c->execute("INSERT INTO book_pages (book_id, page_number) VALUES (?, ?)", {book, page});
        QJsonArray chapters;
        QJsonObject profile = dp::defaults();
        for (int k = 0; k < 40; ++k) {
            // Section k starts on page 1 + 10 * k, so the 40 sections split the 400 pages without
            // gap or overlap; the last one, k = 39, covers 391 to 400.
            const qint64 content = fx::insert_returning_key(
                c, "INSERT INTO book_contents (book_id, num_page, level) VALUES (?, ?, 1)", {book, 1 + 10 * k},
                "content_id");
            c->execute("INSERT INTO content_translations (content_id, language, name) VALUES (?, 'ru', ?)",
                       {content, QStringLiteral("Глава %1").arg(k + 1)});
            // The chapter's id is the content_id just inserted, written as a string, and its page
            // range repeats the arithmetic above. Every chapter carries a full copy of the default
            // types, which gives the editor 40 separate type lists to handle.
            chapters.append(QJsonObject{{"id", QString::number(content)},
                                        {"name", QStringLiteral("Глава %1").arg(k + 1)},
                                        {"first", 1 + 10 * k},
                                        {"last", 10 + 10 * k},
                                        {"types", profile.value("types")}});
        }
        c->commit();
        c->close();
        // The profile is activated after the rows are committed and the connection closed, and
        // before the save below, which is handed a viewer but no connection.
        fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
        profile["chapters"] = chapters;
        editor::diagram_profile_store::ProfileViewer viewer{book, &settings, 400, {}};
        editor::diagram_profile_store::save(viewer, profile);
    }
    // The host points at this shelf's settings, so the shelf must outlive every dialog made from
    // it; both benchmarks declare it first. The frame callback returns an empty list for any page.
    pd::ProfileHost host() {
        return {book, &settings, 400, 1, [](int) { return QList<pd::PageFrame>(); }};
    }
};

void BM_OpenOnAProfileOf40Sections(benchmark::State &state) {
    Shelf shelf;
    for (auto _ : state) {
        pd::DiagramProfileDialog editor(nullptr, shelf.host());
        benchmark::DoNotOptimize(editor.scope_names());
        // The window is taken down inside the loop, so closing counts in the time as well as
        // opening.
        editor.destroy_window();
    }
}
BENCHMARK(BM_OpenOnAProfileOf40Sections)->Unit(benchmark::kMillisecond);

// One dialog serves all rounds, so its opening stays outside the time and only check is measured.
void BM_CheckOfTheDefaultSample(benchmark::State &state) {
    Shelf shelf;
    pd::DiagramProfileDialog editor(nullptr, shelf.host());
    for (auto _ : state) editor.check();
    editor.destroy_window();
}
BENCHMARK(BM_CheckOfTheDefaultSample)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // A platform set from outside wins, which allows a run on a real screen. The variable must be
    // in place before the application is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
