// A teacher click in the joseki editing host on a tree of 10^5 moves: the new move stored (its
// commit included), the walker following it, the board and the panel refilled.
#include "eklo_book/db/transaction.h"
#include "eklo_core/event_guard.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_joseki_admin/ui/joseki_admin_editor.h"
#include "eklo_study/modes/tests/joseki_mode_test_peer.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace eklo::study;

void BM_TeacherClickOnTreeOf100kMoves(benchmark::State &state) {
    QTemporaryDir dir;
    qputenv("EKLO_STUDY_HOME", dir.filePath("home").toUtf8());
    {
        // The inner block destroys the building connection before the editor opens the same file.
        EkloJosekiTree tree(dir.filePath("tree.db"));
        // One transaction spans all the inserts, so the setup does not pay for a commit per move.
        eklo::book::Transaction transaction(*tree.conn);
        std::vector<std::optional<qint64>> layer{std::nullopt};
        int made = 0;
        while (made < 100000) {
            std::vector<std::optional<qint64>> next;
            for (const auto &parent : layer) {
                // Filling layer by layer keeps the tree shallow: 19, 361 and 6859 moves fill three
                // layers, and the remaining 92761 go into a fourth.
                for (int i = 0; i < 19 && made < 100000; ++i, ++made) next.push_back(tree.add_child(parent, 1 + i, 19));
                if (made >= 100000) break;
            }
            layer = std::move(next);
        }
        transaction.commit();
    }
    JosekiModeOptions options;
    options.joseki_db_path = dir.filePath("tree.db");
    options.lessons_db_path = dir.filePath("lessons.db");
    options.settings_path = dir.filePath("settings.json");
    eklo::joseki_admin::JosekiAdminEditor editor(nullptr, options);
    editor.show();
    JosekiMode &mode = *editor.mode;
    mode.teacher_input_mode = true;
    // Down to a position with replies, then each click adds one more reply there.
    const auto [c, x, y] = mode.available_next_moves.front();
    JosekiModeTestPeer(mode).play_move(c, x, y);
    // The moves built above all lie on y = 19, so (10, 10) is free and the click stores a new
    // move.
    const auto centre = *mode.board_renderer->get_canvas_coordinates(10, 10);
    for (auto _ : state) {
        JosekiModeTestPeer(mode).handle_teacher_input_click(centre.x(), centre.y());
        // The undo is not timed. The walker steps back before the added move is deleted, then the
        // replies are reloaded, so each click meets the same tree.
        state.PauseTiming();
        const qint64 added = *mode.db->get_current_position();
        JosekiModeTestPeer(mode).prev_move();
        mode.db->delete_variation(added);
        JosekiModeTestPeer(mode).load_next_layer();
        // Drains pending events while the clock is stopped, so they are not charged to the next
        // click.
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TeacherClickOnTreeOf100kMoves)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Qt picks its platform plugin when the application object is constructed, so this must come
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
