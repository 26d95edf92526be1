// Speed goals of the dual-board widget and the settings dialog: board 1 of a 300-move game drawn
// at 1,000 pixels, a correct click with both boards drawn again, the dialog's opening and a save
// of its 29 keys in one transaction to a file on disk.
#include "eklo_core/event_guard.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/ui/bench/bench_games.h"
#include "eklo_study/ui/game_study_board_widget.h"
#include "eklo_study/ui/settings_dialog.h"
#include "eklo_study/ui/study_settings_fields.h"
#include "eklo_study/ui/tests/game_study_test_peer.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace eklo::study;

void BM_WidgetBoard1Draw300Moves(benchmark::State &state) {
    GameStudyBoardWidget widget(nullptr, 1000, 600);
    widget.load_game(bench::game_of_300());
    GameStudyBoardWidgetTestPeer peer(widget);
    for (auto _ : state) {
        peer.draw_board1();
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WidgetBoard1Draw300Moves)->Unit(benchmark::kMillisecond);

// With hidden numbers a found move draws board 2 and board 1 again.
void BM_WidgetCorrectClickBothBoards(benchmark::State &state) {
    GameStudyBoardWidget widget(nullptr, 1000, 600);
    BoardWidgetGameOptions options;
    options.hide_move_numbers = true;
    widget.load_game(bench::game_of_300(), options);
    GameStudyBoardWidgetTestPeer peer(widget);
    for (auto _ : state) {
        const auto move = widget.diagram_renderer->get_move_at(widget.current_move_index + 1);
        peer.click_board1(move->x, move->y);
        state.PauseTiming();
        QApplication::processEvents();
        if (widget.current_move_index >= 250) widget.load_game(bench::game_of_300(), options);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WidgetCorrectClickBothBoards)->Unit(benchmark::kMillisecond);

void BM_SettingsDialogOpen(benchmark::State &state) {
    QTemporaryDir dir;
    StudyDatabase db(dir.filePath("games.db"));
    for (auto _ : state) {
        auto *dialog = new StudySettingsDialog(nullptr, db);
        dialog->show();
        QApplication::processEvents();
        state.PauseTiming();
        delete dialog;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SettingsDialogOpen)->Unit(benchmark::kMillisecond);

void BM_SettingsSave29Keys(benchmark::State &state) {
    QTemporaryDir dir;
    StudyDatabase db(dir.filePath("games.db"));
    QList<std::pair<QString, QString>> values;
    for (const auto &field : study_setting_fields()) values.append({field.key, field.fallback});
    for (auto _ : state) db.set_settings(values);
}
BENCHMARK(BM_SettingsSave29Keys)->Unit(benchmark::kMillisecond);

// The same keys with one commit each, for comparison.
void BM_SettingsSaveKeyByKey(benchmark::State &state) {
    QTemporaryDir dir;
    StudyDatabase db(dir.filePath("games.db"));
    for (auto _ : state)
        for (const auto &field : study_setting_fields()) db.set_setting(field.key, field.fallback);
}
BENCHMARK(BM_SettingsSaveKeyByKey)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
