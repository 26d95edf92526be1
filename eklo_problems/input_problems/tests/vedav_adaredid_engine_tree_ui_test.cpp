// The editor window's engine lines against the stand-in engine over GNU Go: the Auto Points dialog
// with its overlay, answer trees, auto-play from its dialog, the engine settings dialog and the
// debug window.
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/input_problems/tests/vedav_adaredid_window_test_peer.h"
#include "eklo_problems/input_problems/ui/engine_settings_dialog.h"
#include "eklo_problems/input_problems/ui/engine_tree_dialogs.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_problems/katago_debug_window/katago_debug_window.h"
#include "eklo_problems/katago_gtp/katago_engine.h"
#include "eklo_problems/katago_gtp/testing/stand_in_folder.h"
#include "eklo_shared/go/sgf_codec.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGraphicsEllipseItem>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace eklo::problems::input;
using eklo::problems::ProblemNode;
using eklo::toolkit::testing::DialogCall;
using Points = std::set<eklo::go::Point>;

namespace {

// The top-left corner problem of the automatic points: the corner method allows (1, 1), (2, 1),
// (3, 1) and (1, 2) inside the task region (1, 1) to (5, 5).
const char CORNER[] = "(;SZ[19]AB[bb][cb][ac][ad]AW[da][db][bc][cc][bd])";

struct Fixture {
    QTemporaryDir dir;
    eklo::problems::katago::testing::StandInFolder folder;
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    VedavAdaredidWindow *window = nullptr;

    explicit Fixture(const char *sgf = CORNER) {
        const QVariantMap settings{{"ask_variant_name_on_new", false}, {"confirm_game_save", false}};
        window = new VedavAdaredidWindow(nullptr, settings,
                                         SettingsLocation{dir.filePath("data"), dir.filePath("work")});
        // The window calls this when it needs an engine, so folder.path() is read at that moment
        // through the captured fixture. The fixture must therefore outlive the window, which the
        // destructor sees to by deleting the window before the members go. Some tests put another
        // factory in its place.
        window->set_engine_factory([this](const QVariantMap &) {
            return std::make_unique<eklo::problems::katago::KataGoEngine>(
                eklo::problems::katago::testing::STAND_IN_ENGINE, "gtp.cfg", false, folder.path());
        });
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        window->editor().import_sgf_full(sgf);
        // The import goes straight to the editor, so the canvas is redrawn here before a test
        // clicks on it.
        window->redraw_board();
        // The fewest visits an answer tree asks for keeps each analysis short.
        window->engine_settings["katago_max_visits"] = "50";
    }
    ~Fixture() {
        if (window && !window->is_destroyed()) delete window;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Points count from one and the top left is (1, 1). With a cell of 30 and a margin of 20, (3,
    // 1) lies at 20 + 2 * 30 = 80 across and 20 down. Both numbers must match the canvas layout,
    // or clicks land on other points.
    void click_point(int x, int y) {
        auto *canvas = window->canvas;
        const double cell = 30, margin = 20;
        const QPointF at(margin + (x - 1) * cell, margin + (y - 1) * cell);
        QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, canvas->view_point(at));
    }
    // The overlay draws one ring for each point of the set, so this count is compared with the
    // set's size.
    int rings() const { return static_cast<int>(window->canvas->find_withtag("move_region_overlay").size()); }
    // Runs `steps` inside the Auto Points wait, then the dialog's answer.
    bool edit_points(const std::function<void(AutoPointsDialog *)> &steps) {
        // The call below does not return until the dialog is answered, so the steps are queued
        // first and run from the event loop inside that wait. They are captured by value. They
        // have to answer or close the dialog themselves, otherwise the wait goes on.
        QTimer::singleShot(0, window, [this, steps] {
            ASSERT_TRUE(window_peer(window).auto_points_dialog());
            steps(window_peer(window).auto_points_dialog());
        });
        return window_peer(window).edit_move_region_auto_points(window->editor().root_node->board_state);
    }
    // The answer tree: the engine grows it on a worker, the window turns until it is in.
    void generate_tree() {
        window->generate_katago_tree_now();
        // Turns the event loop for up to two minutes while the worker runs. Where no engine is
        // started, as after a refusal or a cancelled dialog, the condition already holds and the
        // wait ends at once.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !window->engine_assist().engine_busy(); }, 120000));
        // Results may still sit in the queue as posted calls when the engine stops being busy;
        // delivering them here puts them in before the test looks.
        QApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
    // Each first-level line's first move, as SGF points.
    QStringList first_moves(const ProblemNode &node) const {
        // A child without a move appears as "-", so it cannot pass for a point in the comparisons.
        QStringList out;
        for (const auto &child : node.children) out << child->move_pt.value_or("-");
        return out;
    }
};

// In SGF letters these are aa, ba, ca and ab. The set is ordered, so the order of writing plays no
// part in comparisons.
const Points CORNER_POINTS{{1, 1}, {2, 1}, {3, 1}, {1, 2}};

TEST(AutoPointsDialog, ClicksEditTheSetInsideTheTaskRegionAndOkKeepsIt) {
    Fixture f;
    const bool ok = f.edit_points([&](AutoPointsDialog *dialog) {
        EXPECT_TRUE(window_peer(f.window).move_region_edit_active());
        // No set existed before, so the dialog starts from the computed one.
        EXPECT_EQ(window_peer(f.window).move_region_points_override(), CORNER_POINTS);
        EXPECT_EQ(f.rings(), 4);
        // The task rectangle: one outline.
        EXPECT_EQ(f.window->canvas->find_withtag("move_region_boundary_overlay").size(), 1);
        f.click_point(3, 1);   // in the set: leaves it
        f.click_point(5, 5);   // empty, in the task region: joins
        f.click_point(2, 2);   // a stone outside the set: nothing
        f.click_point(10, 10); // outside the task region: nothing
        // One point left and one joined, so the count is 4 - 1 + 1 = 4 again. The ring count alone
        // could not tell this from no change, hence the comparison of the points themselves.
        EXPECT_EQ(window_peer(f.window).move_region_points_override(), (Points{{1, 1}, {2, 1}, {1, 2}, {5, 5}}));
        EXPECT_EQ(f.rings(), 4);
        // Board clicks went to the set, not to the tools: the tree is as it was.
        EXPECT_TRUE(f.window->editor().root_node->children.empty());
        QTest::mouseClick(dialog->ok_button, Qt::LeftButton);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(window_peer(f.window).move_region_points_override(), (Points{{1, 1}, {2, 1}, {1, 2}, {5, 5}}));
    // OK keeps the set but ends the editing: the edit flag, the task bounds and both overlays go,
    // so later board clicks reach the tools again.
    EXPECT_FALSE(window_peer(f.window).move_region_edit_active());
    EXPECT_FALSE(window_peer(f.window).move_region_edit_task_bounds());
    EXPECT_EQ(f.rings(), 0);
    EXPECT_TRUE(f.window->canvas->find_withtag("move_region_boundary_overlay").isEmpty());
}

TEST(AutoPointsDialog, AnExistingSetIsShownResetRecomputesAndCancelOrTheCloseBoxEmptyIt) {
    Fixture f;
    // A point outside the computed set, so that Reset can be seen to replace the old set and not
    // to add to it.
    window_peer(f.window).move_region_points_override() = Points{{4, 4}};
    EXPECT_FALSE(f.edit_points([&](AutoPointsDialog *dialog) {
        EXPECT_EQ(window_peer(f.window).move_region_points_override(), (Points{{4, 4}}));
        EXPECT_EQ(f.rings(), 1);
        QTest::mouseClick(dialog->reset_button, Qt::LeftButton);
        EXPECT_EQ(window_peer(f.window).move_region_points_override(), CORNER_POINTS);
        QTest::mouseClick(dialog->cancel_button, Qt::LeftButton);
    }));
    // Cancel leaves no set at all: neither the recomputed points nor the (4, 4) from before the
    // dialog come back.
    EXPECT_FALSE(window_peer(f.window).move_region_points_override());
    // The second round starts without a set; closing the dialog by its box has to count as Cancel
    // too.
    EXPECT_FALSE(f.edit_points([&](AutoPointsDialog *dialog) { dialog->close(); }));
    EXPECT_FALSE(window_peer(f.window).move_region_points_override());
    EXPECT_FALSE(window_peer(f.window).move_region_edit_active());
}

TEST(AutoPointsDialog, ClosingTheEditorWhileItWaitsEndsTheWaitAsCancel) {
    Fixture f;
    // The wait runs inside a call on this same window, so the object has to survive until that
    // call returns. Its delete is therefore posted, and the wait must end with false.
    EXPECT_FALSE(f.edit_points([&](AutoPointsDialog *) { f.window->destroy(); }));
    f.window = nullptr; // deleted with the posted deletes
}

TEST(AutoPointsDialog, ScreenshotOfTheOverlay) {
    Fixture f;
    const QByteArray folder = qgetenv("EKLO_SCREENSHOT_DIR");
    f.edit_points([&](AutoPointsDialog *dialog) {
        // The picture is saved only when the environment names a folder; otherwise the test just
        // opens the overlay and confirms it.
        if (!folder.isEmpty()) f.window->grab().save(QDir(QString::fromLocal8Bit(folder)).filePath("auto_points.png"));
        dialog->finish(true);
    });
    SUCCEED();
}

TEST(AnswerTree, StopsWithItsMessagesWithoutAnEngineOrWhenAutoPointsAreCancelled) {
    Fixture f;
    // The engine is not enabled in a new fixture, so the first attempt ends in this message.
    f.boxes.expect(DialogCall::Info, "Generate KataGo Tree");
    f.generate_tree();
    EXPECT_EQ(f.boxes.calls().back().message, "Включите движок в Engine Settings.");
    // Auto Points cancelled: no tree and no engine start.
    f.window->engine_settings["engine_enabled"] = true;
    f.window->engine_settings["katago_tree_move_region_mode"] = "auto_points";
    // Queued before the generation starts, because generate_tree will not come back while Auto
    // Points waits for its answer.
    QTimer::singleShot(0, f.window, [&] { window_peer(f.window).auto_points_dialog()->finish(false); });
    f.generate_tree();
    // A null engine shows that the points are settled before an engine is made, so cancelling
    // costs no start.
    EXPECT_EQ(f.window->engine_assist().katago_engine(), nullptr);
    EXPECT_TRUE(f.window->editor().root_node->children.empty());
    // An engine that does not start.
    f.window->engine_settings["katago_tree_move_region_mode"] = "task";
    f.window->set_engine_factory([](const QVariantMap &) -> std::unique_ptr<eklo::problems::katago::EngineInterface> {
        // The path names no program, so the start fails and has to surface as the error box, not
        // as an exception out of the action.
        return std::make_unique<eklo::problems::katago::KataGoEngine>("/nonexistent/engine", "gtp.cfg", false);
    });
    f.boxes.expect(DialogCall::Error, "Generate KataGo Tree");
    f.generate_tree();
    EXPECT_EQ(f.boxes.calls().back().message, "Engine is not started");
}

TEST(AnswerTree, GrowsInsideTheChosenPointsOverGnuGoAndRefreshesTheEditor) {
    Fixture f;
    f.window->engine_settings["engine_enabled"] = true;
    f.window->engine_settings["katago_tree_move_region_mode"] = "auto_points";
    // Small limits on nodes and depth keep the run short; the checks depend on where the lines
    // start, not on how many there are.
    f.window->engine_settings["katago_tree_max_nodes"] = 12;
    f.window->engine_settings["katago_tree_max_plies"] = 3;
    QTimer::singleShot(0, f.window, [&] {
        f.click_point(3, 1); // leaves the set: (1, 1), (2, 1) and (1, 2) stay
        window_peer(f.window).auto_points_dialog()->finish(true);
    });
    f.generate_tree();
    ProblemEditor &e = f.window->editor();
    ASSERT_FALSE(e.root_node->children.empty()) << e.status_message.toStdString();
    // Point (3, 1), "ca", was clicked out of the set, so a line starting there would mean that the
    // edited set did not reach the engine's search.
    for (const QString &move : f.first_moves(*e.root_node))
        EXPECT_TRUE(QStringList({"aa", "ba", "ab"}).contains(move)) << move.toStdString();
    EXPECT_EQ(e.status_message, "KataGo tree generated");
    EXPECT_EQ(e.mode, "variations");
    EXPECT_TRUE(e.diagram_modified && e.structure_modified);
    // The set serves one generation only; the next one in this mode starts from computed points
    // again.
    EXPECT_FALSE(window_peer(f.window).move_region_points_override()); // emptied after the generation
    EXPECT_TRUE(!window_peer(f.window).tree_progress_window() ||
                window_peer(f.window).tree_progress_window()->is_destroyed());
    // The tree view holds the new lines; the debug payload the last analysis.
    EXPECT_GT(f.window->rows().rows.size(), 1u);
    const QJsonObject context = f.window->engine_assist().last_debug_payload()["context"].toObject();
    EXPECT_EQ(context["stage"].toString(), "tree");
}

TEST(AnswerTree, RootBaseWhileALaterNodeIsShownAndOverwriteOff) {
    // The existing line plays "ab" and then "ba", points that also belong to the corner's own
    // candidates.
    Fixture f("(;SZ[19]AB[bb][cb][ac][ad]AW[da][db][bc][cc][bd];B[ab];W[ba])");
    ProblemEditor &e = f.window->editor();
    // Moves the shown node away from the root, so that the "root" base differs from the current
    // position. The assertion below makes sure of it.
    e.goto_end();
    ASSERT_NE(e.current_node, e.root_node.get());
    f.window->engine_settings["engine_enabled"] = true;
    f.window->engine_settings["katago_tree_base"] = "root";
    f.window->engine_settings["katago_tree_overwrite_children"] = false;
    f.window->engine_settings["katago_tree_max_nodes"] = 10;
    f.window->engine_settings["katago_tree_max_plies"] = 2;
    // These two settings hold the number of generated lines down, as the limits above do.
    f.window->engine_settings["katago_tree_wrong_first_moves"] = 0;
    f.window->engine_settings["katago_tree_white_after_move1"] = 1;
    f.generate_tree();
    const QStringList moves = f.first_moves(*e.root_node);
    // At least the existing line and one generated line; with overwrite off the new ones are
    // appended.
    ASSERT_GE(moves.size(), 2) << e.status_message.toStdString();
    EXPECT_EQ(moves.front(), "ab"); // the existing line stays first
    // The root's position was the base: (1, 2) is free there for the generated lines' replies.
    EXPECT_EQ(e.root_node->board_state.stones.color_at({1, 2}), eklo::go::Color::Empty);
    // Overwrite on: the shown line goes, the root is shown.
    f.window->engine_settings["katago_tree_overwrite_children"] = true;
    // The shown node is now one that the overwriting will delete. The editor has to move to the
    // root in time, or current_node would point at a freed node.
    e.goto_end();
    f.generate_tree();
    EXPECT_FALSE(f.first_moves(*e.root_node).isEmpty());
    EXPECT_EQ(e.current_node, e.root_node.get());
}

TEST(AnswerTree, TheEngineWorksOnAWorkerAndATreeForAProblemLeftMeanwhileIsDropped) {
    Fixture f;
    f.window->engine_settings["engine_enabled"] = true;
    f.window->engine_settings["katago_tree_max_nodes"] = 10;
    f.window->engine_settings["katago_tree_max_plies"] = 2;
    ProblemEditor &e = f.window->editor();
    // Called directly, since generate_tree would wait for the end and leave no moment to change
    // the problem in between.
    f.window->generate_katago_tree_now();
    // Back at once: the engine starts and thinks on the worker while the window goes on.
    EXPECT_TRUE(f.window->engine_assist().engine_busy());
    EXPECT_TRUE(e.root_node->children.empty());
    // Replaces the whole tree while the worker is still busy with the old one, so the result has
    // no valid node to attach to.
    e.import_sgf_full("(;SZ[19]AB[cc]AW[dd])");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.window->engine_assist().engine_busy(); }, 120000));
    QApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    // The stale lines must not turn up under the new root; the status line says why nothing came.
    EXPECT_TRUE(e.root_node->children.empty());
    EXPECT_EQ(e.status_message, "KataGo tree dropped: the position changed while the engine worked");
    EXPECT_TRUE(!window_peer(f.window).tree_progress_window() ||
                window_peer(f.window).tree_progress_window()->is_destroyed());
}

TEST(AutoPlayDialogWindow, GenerateRunsTheVariantsAndCancelStopsThem) {
    Fixture f("(;SZ[19]AW[ab][bb][cb][db][eb][fb][ba][da][ea]AB[ac][bc][cc][dc][ec][fc][gc][gb][ga][hc][hb][dd])");
    // Without an enabled engine the call shows this message and gives no dialog.
    f.boxes.expect(DialogCall::Info, "Auto-play");
    EXPECT_EQ(f.window->auto_play_variants(), nullptr);
    f.window->engine_settings["engine_enabled"] = true;
    AutoPlayDialog *dialog = f.window->auto_play_variants();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Auto-play Variants");
    // Two variants of depth two are enough to see a full run and keep the engine's work small.
    dialog->number_spin->setValue(2);
    dialog->depth_spin->setValue(2);
    QTest::mouseClick(dialog->generate_button, Qt::LeftButton);
    // The flag is reached through a pointer shared by the dialog and the run: the run reads it to
    // know whether to go on, and its end clears it.
    EXPECT_TRUE(*dialog->running);
    // Work put on the virtual clock runs only when the clock is advanced; the real waiting below
    // does not move it.
    f.clock.advance(50);
    // The engine plays on a worker: the window turns until the variants are in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !*dialog->running; }, 120000));
    // Only the beginning is compared, because the number of variants that follows depends on the
    // engine's play.
    EXPECT_TRUE(dialog->progress_label->text().startsWith("Готово! Создано вариантов: "))
        << dialog->progress_label->text().toStdString();
    EXPECT_FALSE(*dialog->running);
    EXPECT_FALSE(f.window->editor().root_node->children.empty());
    EXPECT_FALSE(f.window->editor().auto_play_mode);
    // "Отмена" clears the flag and closes the dialog.
    const auto running = dialog->running;
    *running = true;
    QTest::mouseClick(dialog->cancel_button, Qt::LeftButton);
    EXPECT_FALSE(*running);
}

} // namespace

namespace {

using eklo::problems::input::EngineSettingsDialog;
using eklo::problems::input::FreeSpin;

TEST(EngineSettingsDialogWindow, SaveStoresEveryFieldIntoTheSettingsFileAndTheToolbarsControl) {
    Fixture f("(;SZ[13]AB[cc])");
    EngineSettingsDialog *dialog = window_peer(f.window).menu_engine_settings();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Engine settings");
    // The manual bounds follow "Region mode"; the move-region bounds stay enabled.
    auto *region_mode = static_cast<QComboBox *>(dialog->field_widgets.at(12));
    EXPECT_EQ(region_mode->currentText(), "auto");
    // "auto" starts with the manual bounds disabled, "manual" enables them and "full" disables
    // them again, so the change is seen in both directions.
    EXPECT_FALSE(dialog->field_widgets.at(39)->isEnabled());
    region_mode->setCurrentText("manual");
    EXPECT_TRUE(dialog->field_widgets.at(42)->isEnabled());
    region_mode->setCurrentText("full");
    EXPECT_FALSE(dialog->field_widgets.at(40)->isEnabled());
    EXPECT_TRUE(dialog->field_widgets.at(30)->isEnabled());
    // A 13 x 13 board: the manual spins run to 13.
    EXPECT_EQ(static_cast<FreeSpin *>(dialog->field_widgets.at(41))->maximum(), 13);
    static_cast<QComboBox *>(dialog->field_widgets.at(11))->setCurrentText("white");
    static_cast<FreeSpin *>(dialog->field_widgets.at(21))->set_value_text("400");
    // The field is disabled while the mode is "full", yet its value is still saved: the file holds
    // 2 for it below.
    static_cast<FreeSpin *>(dialog->field_widgets.at(39))->set_value_text("2");
    // Text in a number field keeps the dialog open and stores nothing.
    static_cast<FreeSpin *>(dialog->field_widgets.at(19))->set_value_text("deep");
    QTest::mouseClick(dialog->save_button, Qt::LeftButton);
    EXPECT_FALSE(dialog->is_destroyed());
    EXPECT_EQ(f.window->engine_settings.value("control_mode"), "black");
    static_cast<FreeSpin *>(dialog->field_widgets.at(19))->set_value_text("30");
    QTest::mouseClick(dialog->save_button, Qt::LeftButton);
    EXPECT_TRUE(dialog->is_destroyed());
    EXPECT_EQ(f.window->engine_settings.value("control_mode"), "white");
    // One saved value has to agree in three places: the window's settings, the toolbar's box and
    // the file. The file uses longer key names, such as editor_engine_control for control_mode.
    EXPECT_EQ(f.window->control_box->currentText(), "white");
    EXPECT_EQ(f.window->engine_settings.value("katago_tree_max_plies"), 30);
    QFile file(f.window->settings_file_path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(stored.value("editor_engine_control").toString(), "white");
    EXPECT_EQ(stored.value("editor_engine_region_mode").toString(), "full");
    EXPECT_EQ(stored.value("editor_engine_manual_from_x").toInt(), 2);
    EXPECT_EQ(stored.value("katago_tree_max_nodes").toInt(), 400);
}

TEST(EngineSettingsDialogWindow, CancelChangesNothing) {
    Fixture f;
    const QVariantMap before = f.window->engine_settings;
    // A file that cannot be opened reads as empty bytes, so the comparison also holds when no
    // settings file exists before or after.
    const auto file_text = [&] {
        QFile file(f.window->settings_file_path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray stored = file_text();
    EngineSettingsDialog *dialog = window_peer(f.window).menu_engine_settings();
    static_cast<QComboBox *>(dialog->field_widgets.at(11))->setCurrentText("disabled");
    QTest::mouseClick(dialog->cancel_button, Qt::LeftButton);
    EXPECT_TRUE(dialog->is_destroyed());
    EXPECT_EQ(f.window->engine_settings, before);
    EXPECT_EQ(file_text(), stored);
}

TEST(KataGoDebugInTheEditor, TheWindowShowsTheEngineMovesCandidatesAndIsMadeAnewOnceClosed) {
    Fixture f;
    eklo::problems::katago_debug::KataGoDebugWindow *debug = f.window->open_katago_debug();
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(debug->status_label->text(), "No data");
    // The debug window is already open here, so the payload has to reach it while it is shown.
    f.window->editor_engine_move();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.window->engine_assist().engine_busy(); }, 60000));
    ASSERT_TRUE(debug->last_payload()) << f.window->editor().status_message.toStdString();
    EXPECT_GT(debug->list->topLevelItemCount(), 0);
    debug->close();
    // Runs the posted delete, so the closed window is really gone before the next open. From here
    // on the old pointer must not be used.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    eklo::problems::katago_debug::KataGoDebugWindow *again = f.window->open_katago_debug();
    ASSERT_NE(again, nullptr);
    // No new analysis has run: the payload was kept by the editor and handed to the new window.
    EXPECT_TRUE(again->last_payload()); // the editor's last payload
}

} // namespace

namespace {

// Answers a few analyses with free points of the top left, then dies: every later call throws.
class DyingEngine : public eklo::problems::katago::EngineInterface {
public:
    // With 3, three analyses succeed as the count falls to 0, and the fourth takes it to -1 and
    // throws. With 0 the first one throws.
    int answers_left = 3;
    void start() override {}
    void close() noexcept override {}
    QStringList send_cmd(const QString &, bool, double) override { return {"="}; }
    void new_game() override {}
    void play(const QString &, int, int) override {
        // Fails only below zero, that is after an analysis has thrown; at exactly zero moves can
        // still be played.
        if (answers_left < 0) throw std::runtime_error("engine exited");
    }
    std::optional<eklo::go::Point> genmove(const QString &) override { return std::nullopt; }
    QStringList showboard() override { return {}; }
    void set_max_visits(std::optional<int>) override {}
    void configure_board(int, int) override {}
    std::pair<QString, QString> coord_token_pair(int, int) const override { return {}; }
    std::vector<eklo::problems::katago::CandidateTriple> analyze(const QString &, int, int) override { return {}; }
    std::vector<eklo::problems::katago::CandidateRecord> analyze_detailed(const QString &, int, int, double,
                                                                          const QStringList &) override {
        if (--answers_left < 0) throw std::runtime_error("engine exited");
        // The same two points whatever the position is. Both are free in the corner problem and
        // lie in its task region, so they can start lines.
        return {{.move = {1, 1}, .visits = 90, .winrate = 0.6}, {.move = {2, 1}, .visits = 50, .winrate = 0.55}};
    }
    int board_width() const override { return 19; }
    int board_height() const override { return 19; }
};

TEST(AnswerTree, AnEngineThatDiesMidTreeLeavesTheLinesBuiltSoFar) {
    Fixture f;
    f.window->set_engine_factory([](const QVariantMap &) { return std::make_unique<DyingEngine>(); });
    f.window->engine_settings["engine_enabled"] = true;
    f.generate_tree();
    ProblemEditor &e = f.window->editor();
    EXPECT_FALSE(e.root_node->children.empty());
    // The death in the middle is not reported as a failure: the lines count as a finished tree.
    EXPECT_EQ(e.status_message, "KataGo tree generated");
    // Dead from the start: no lines, still no error out of the action.
    f.window->set_engine_factory([](const QVariantMap &) {
        auto engine = std::make_unique<DyingEngine>();
        engine->answers_left = 0;
        return engine;
    });
    // Back to the root, so the second generation starts from the same position as the first.
    e.goto_start();
    f.generate_tree();
    // The lines of the first run are gone as well, although the dead engine put nothing in their
    // place.
    EXPECT_TRUE(e.root_node->children.empty());
}

} // namespace
