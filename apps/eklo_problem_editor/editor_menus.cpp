/*
 * Builds the problem editor's menu bar, where each item forwards to one method of the window or of
 * its editor and keeps no state of its own. Calling it twice on a window would add the menus a
 * second time.
 */
#include "editor_menus.h"

#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QMenuBar>

using eklo::problems::input::VedavAdaredidWindow;

void add_problem_editor_menus(VedavAdaredidWindow &window) {
    QMenu *file = window.menuBar()->addMenu(QStringLiteral("File"));
    // The editor is fetched once and the actions below keep referring to that object, so it has to
    // live as long as they can be triggered.
    auto &editor = window.editor();
    // Passing the window as context ties the connection to its lifetime: once it is destroyed, the
    // lambda is no longer called.
    file->addAction(QStringLiteral("Open SGF…"), &window, [&] { editor.open_sgf(); });
    file->addAction(QStringLiteral("Save SGF"), &window, [&] { editor.save_sgf(); });
    file->addAction(QStringLiteral("Save SGF As…"), &window, [&] { editor.save_sgf_as(); });
    file->addAction(QStringLiteral("Export SGF…"), &window, [&] { editor.export_sgf(); });
    file->addSeparator();
    // No item is disabled here, so the methods have to cope with being called at any time.
    file->addAction(QStringLiteral("Open Previous SGF"), &window, [&] { editor.open_previous_sgf(); });
    file->addAction(QStringLiteral("Open Next SGF"), &window, [&] { editor.open_next_sgf(); });
    file->addSeparator();
    file->addAction(QStringLiteral("Close"), &window, [&] { window._on_close(); });
    QMenu *settings = window.menuBar()->addMenu(QStringLiteral("Settings"));
    settings->addAction(QStringLiteral("Board settings…"), &window, [&] { window.open_settings(); });
    QMenu *navigation = window.menuBar()->addMenu(QStringLiteral("Navigation"));
    navigation->addAction(QStringLiteral("New Position Variant"), &window, [&] { editor.new_position_variant(); });
    navigation->addAction(QStringLiteral("Display frame…"), &window, [&] { editor.set_display_frame_tag(); });
    navigation->addAction(QStringLiteral("End Variant / Continue Existing Moves…"), &window,
                          [&] { editor.set_static_prefix_tag(); });
    navigation->addAction(QStringLiteral("Clear EKFR/EKST"), &window, [&] { editor.clear_storyboard_tags(); });
    navigation->addSeparator();
    // These last items go to the window, not to the editor.
    navigation->addAction(QStringLiteral("Engine Move"), &window, [&] { window.editor_engine_move(); });
    navigation->addAction(QStringLiteral("KataGo Debug…"), &window, [&] { window.open_katago_debug(); });
    navigation->addAction(QStringLiteral("Open in Tsumego Solver…"), &window, [&] { window.open_in_tsumego_solver(); });
}
