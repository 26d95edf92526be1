// The window's engine lines: the auto-play dialog and its run, the answer tree grown on a worker
// over a copy of the base position (the progress window keeps the editor's input blocked while
// the window thread goes on; the engine starts on the worker too), and the Auto Points dialog with
// its overlay.
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_problems/input_problems/engine/auto_play.h"
#include "eklo_problems/input_problems/engine/engine_settings.h"
#include "eklo_problems/input_problems/engine/tree_generation.h"
#include "eklo_problems/input_problems/engine/worker_host.h"
#include "eklo_problems/input_problems/ui/engine_tree_dialogs.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_shared/render/go_board_renderer.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QSpinBox>

#include <exception>

namespace eklo::problems::input {

namespace {

// Runs the engine for the problem editor without blocking the window thread, and lets the user
// choose the points it may play. A tree run copies the base position and settings into a request,
// hands them to a worker, and gets progress and candidates back through queued calls. When the
// worker ends, the finish callback passes the detached tree to _attach_katago_tree, which adds it
// only if the base still stands as it was. In the "auto_points" mode a dialog comes first; it
// fills _move_region_points_override, which the move predicate and the board overlay share.
const QString TREE_TITLE = QStringLiteral("Generate KataGo Tree");

QJsonValue json_of(const QVariant &value) { return QJsonValue::fromVariant(value); }

// The context is passed twice over: its known keys as separate arguments, with 0 visits and the
// stage "tree" when absent, and the whole map as JSON.
void set_tree_debug_candidates(EngineAssist &assist, const std::vector<katago::CandidateRecord> &records,
                               const QVariantMap &context) {
    QJsonObject json;
    for (auto it = context.begin(); it != context.end(); ++it) json.insert(it.key(), json_of(it.value()));
    assist.set_debug_candidates(records, context.value("to_move").toString(), context.value("visits", 0).toInt(),
                                context.value("stage", QStringLiteral("tree")).toString(), json);
}

} // namespace

// --- auto-play ---------------------------------------------------------------------------------

AutoPlayDialog *VedavAdaredidWindow::auto_play_variants() {
    // Checked before the dialog is made; the null result tells the caller that none was opened.
    if (!engine_bool(engine_settings, "engine_enabled", false)) {
        toolkit::dialogs().show_info(this, QStringLiteral("Auto-play"),
                                     QStringLiteral("Включите движок в Engine Settings."));
        return nullptr;
    }
    auto *dialog = new AutoPlayDialog(this, editor_->current_stone_color);
    // The callback may be called when the dialog is already gone, so it goes through a guarded
    // pointer and does nothing in that case.
    QPointer<AutoPlayDialog> guard(dialog);
    dialog->on_generate = [this, guard] {
        if (!guard) return;
        // The values are read at the moment of the click, so changes made in the dialog after it
        // opened take effect. The running flag is shared with the dialog, which lets both sides
        // keep it alive.
        _run_auto_play(guard, guard->number_spin->value(), guard->depth_spin->value(),
                       guard->first_color_box->currentText(), guard->temperature_spin->value(), guard->running);
    };
    dialog->show_modal();
    dialog->center_on_owner();
    return dialog;
}

// Returns what start_auto_play reports. The callbacks given to it can outlast both the dialog and
// the window, so each one holds a guarded pointer and checks it first.
bool VedavAdaredidWindow::_run_auto_play(AutoPlayDialog *dialog, int number, int depth, const QString &first_color,
                                         double temperature, const std::shared_ptr<std::atomic<bool>> &running) {
    QPointer<AutoPlayDialog> guard(dialog);
    AutoPlayView view;
    view.progress = [guard](const QString &text) {
        if (guard) guard->set_progress(text);
    };
    QPointer<VedavAdaredidWindow> self(this);
    view.redraw = [self] {
        if (!self) return;
        self->redraw_board();
        self->update_status_widgets();
    };
    // The engine plays on a worker; the variants go into the tree when it ends.
    return start_auto_play(*editor_, *engine_assist_, *engine_host_,
                           {.number = number, .depth = depth, .first_color = first_color, .temperature = temperature},
                           running, view, [self](int) {
                               if (!self) return;
                               // The tree view is rebuilt first, as the finished run has added
                               // variants; then the board, the status and the debug view follow.
                               self->build_tree();
                               self->redraw_board();
                               self->update_status_widgets();
                               self->_katago_debug_show_last_payload();
                           });
}

// --- the answer tree ---------------------------------------------------------------------------

void VedavAdaredidWindow::generate_katago_tree_now() {
    const core::Logger log = core::get_logger("eklo.problems.engine");
    // The base: the current node with the board as shown, or the root with its stored position.
    const bool from_current = engine_text(engine_settings, "katago_tree_base", "current").trimmed().toLower() ==
                              "current";
    ProblemNode *base = from_current ? editor_->current_node : editor_->root_node.get();
    if (!base) return;
    // The two bases take their stones from different places: the current node from the live board
    // grid, the root from its stored board_state. _attach_katago_tree compares against the same
    // source later.
    ProblemPosition base_position = from_current ? position_from_grid(editor_->go_board.get_board_state())
                                                 : base->board_state;

    const bool filter = engine_bool(engine_settings, "katago_tree_use_region_filter", true);
    if (filter && move_region_mode(engine_settings) == "auto_points") {
        // A false result means the dialog was cancelled, which ends the whole generation and not
        // just the filter.
        if (!_edit_move_region_auto_points(base_position)) return;
        // The dialog waits for its closing while events go on, so the window itself may have been
        // destroyed meanwhile; nothing below may touch it then.
        if (destroyed_) return;
    }
    // Whatever happens from here on, the edited set lives only as long as this generation.
    struct OverrideReset {
        VedavAdaredidWindow *w;
        // Runs at each return below, including the early ones for a disabled or busy engine, so
        // the next generation starts from freshly computed points.
        ~OverrideReset() { w->_move_region_points_override.reset(); }
    } reset_override{this};

    if (!engine_bool(engine_settings, "engine_enabled", false)) {
        toolkit::dialogs().show_info(this, TREE_TITLE, QStringLiteral("Включите движок в Engine Settings."));
        return;
    }
    // An early answer before any progress window appears. start_engine_work can still refuse
    // later, and that case is handled at the end.
    if (engine_assist_->engine_busy()) {
        toolkit::dialogs().show_info(this, TREE_TITLE, QStringLiteral("The engine is busy with another move"));
        return;
    }
    try {
        // A failure to sync the region does not stop the generation.
        engine_assist_->sync_region_from_view();
    } catch (const std::exception &) {
    }

    TreeProgressWindow *progress_window = nullptr;
    try {
        progress_window = new TreeProgressWindow(this);
        _tree_progress_window = progress_window;
        // Marked busy before it is shown, so the window is never visible without the flag.
        progress_window->busy = true;
        progress_window->show_modal();
        // Painted at once instead of waiting for the event loop.
        progress_window->repaint();
    } catch (const std::exception &) {
        // The progress window is optional: with a null pointer the run goes on and the guarded
        // pointer below simply skips its updates.
        progress_window = nullptr;
    }

    TreeGenerationRequest request;
    request.settings = tree_settings_from(engine_settings);
    request.board_w = editor_->board_width() > 0 ? editor_->board_width() : 19;
    request.board_h = editor_->board_height() > 0 ? editor_->board_height() : 19;
    const BoardStones base_stones = stones_of(base_position);
    // With the filter off the predicate stays empty.
    if (filter) request.predicate = make_move_region_predicate_safely(base_stones);
    try {
        const TaskRect t = task_region_bounds(base_stones, engine_settings);
        // The order is left, top, right, bottom. If the bounds cannot be computed, the field keeps
        // its default and the run continues.
        request.position_bounds = std::array<int, 4>{t.x1, t.y1, t.x2, t.y2};
    } catch (const std::exception &) {
    }
    request.debug_log = engine_bool(engine_settings, "katago_log_candidates", true);
    // The worker's callbacks come back to the window thread by queued calls.
    QPointer<VedavAdaredidWindow> self(this);
    // Both guarded pointers are copied into the callbacks, but they are tested inside the queued
    // part, on the window thread, where the windows are also destroyed. Testing them on the worker
    // would leave a gap between the test and the use.
    QPointer<TreeProgressWindow> shown(progress_window);
    request.progress = [self, shown](const QString &text) {
        // qApp is the receiver because it belongs to the window thread and outlives the window;
        // the queued connection makes the worker go on without waiting.
        QMetaObject::invokeMethod(
            qApp,
            [self, shown, text] {
                // The two targets are checked separately, so the status line still gets the text
                // when the progress window could not be made.
                if (shown) shown->set_status(text);
                if (self) {
                    self->editor().update_status(text);
                    self->update_status_widgets();
                }
            },
            Qt::QueuedConnection);
    };
    // The window's debug view shows each payload as it comes; the worker keeps the last one too,
    // since the engine's state (with its payload) comes back from the worker when it ends.
    request.debug = [self](const std::vector<TreeCandidate> &candidates, const QVariantMap &context) {
        QMetaObject::invokeMethod(
            qApp,
            [self, records = tree_candidate_records(candidates), context] {
                if (!self) return;
                // An exception must not leave a function called from the Qt event loop, so a bad
                // payload costs only this one update.
                try {
                    set_tree_debug_candidates(self->engine_assist(), records, context);
                    self->_katago_debug_show_last_payload();
                } catch (const std::exception &) {
                }
            },
            Qt::QueuedConnection);
    };
    // The logger is captured by value, as the function has returned by the time the worker writes.
    // A level other than "error" or "warning" is logged as info.
    request.log = [log](const QString &level, const QString &line) {
        if (level == "error") log.error(line);
        else if (level == "warning") log.warning(line);
        else log.info(line);
    };

    // The engine starts and grows the tree on a worker over a copy of the base position; the lines
    // go below the base on the window thread when it ends.
    struct Outcome {
        std::unique_ptr<ProblemNode> generated;
        QString failure;
        bool no_engine = false;
    };
    // Shared by the worker, which fills it, and by the finish callback, which reads it afterwards;
    // shared ownership keeps it alive between the two.
    auto outcome = std::make_shared<Outcome>();
    // The work owns copies of the request and the position, so editing the board during the run
    // does not change what the engine sees. It is mutable because the debug callback is replaced
    // inside.
    EngineAssist::EngineWork work = [outcome, request, position = base_position](EngineAssist &worker,
                                                                                 WorkerHost &) mutable {
        // The capture takes the window's callback before the assignment replaces it. The new one
        // stores the payload in the worker's own state first and then passes the candidates on to
        // the window.
        request.debug = [&worker, shown = request.debug](const std::vector<TreeCandidate> &candidates,
                                                         const QVariantMap &context) {
            try {
                set_tree_debug_candidates(worker, tree_candidate_records(candidates), context);
            } catch (const std::exception &) {
            }
            if (shown) shown(candidates, context);
        };
        worker.ensure_engine_started();
        katago::EngineInterface *engine = worker.katago_engine();
        if (!engine) {
            // Only a flag is set on the worker; the message is chosen and shown on the window
            // thread.
            outcome->no_engine = true;
            return;
        }
        try {
            outcome->generated = generate_detached_tree(*engine, position, request);
        } catch (const std::exception &error) {
            outcome->failure = core::error_text(error);
        } catch (...) {
            // Catches what does not derive from std::exception, so such a failure still becomes a
            // text for the user.
            outcome->failure = QStringLiteral("unknown error");
        }
    };
    // Does nothing once the window is gone, so it can be called more than once on the same run.
    const auto close_progress = [shown] {
        if (shown) {
            shown->busy = false;
            shown->destroy_window();
        }
    };
    // Read when the run starts, so changing the setting while the engine works does not affect
    // this tree.
    const bool overwrite = engine_bool(engine_settings, "katago_tree_overwrite_children", true);
    const auto finish = [self, outcome, base, base_stones, from_current, overwrite, close_progress] {
        // Comes before the check of the editor window, and before any error dialog, so the
        // progress window goes away in every outcome.
        close_progress();
        if (!self) return;
        // A missing engine takes precedence over a failure text, and an empty text means that the
        // run raised no error. The tree is moved out of the shared outcome, which makes this its
        // only delivery.
        self->_attach_katago_tree(base, base_stones, from_current, overwrite, std::move(outcome->generated),
                                  outcome->no_engine           ? QStringLiteral("Engine is not started")
                                  : outcome->failure.isEmpty() ? QString()
                                                               : "Error: " + outcome->failure);
        self->_katago_debug_show_last_payload();
    };
    // Refused (other engine work, or no thread): the status line says why; no progress stays.
    if (!engine_assist_->start_engine_work(std::move(work), request.settings.first_color, finish, close_progress))
        close_progress();
}

// Runs on the window thread when the worker has ended. A failure text ends it at once; otherwise
// the base is verified, the tree is attached, and the views are refreshed.
void VedavAdaredidWindow::_attach_katago_tree(ProblemNode *base, const BoardStones &base_stones, bool from_current,
                                              bool overwrite, std::unique_ptr<ProblemNode> generated,
                                              const QString &failure) {
    if (!failure.isEmpty()) {
        toolkit::dialogs().show_error(this, TREE_TITLE, failure);
        return;
    }
    // The lines answer the base as it was: a base gone from the tree, or a current position moved
    // on meanwhile, gets none.
    bool base_in_tree = false;
    // The base may have been deleted during the run, so it is only compared as an address until
    // this walk from the root has met it. An explicit stack avoids deep recursion on long lines of
    // moves.
    std::vector<const ProblemNode *> stack{editor_->root_node.get()};
    while (!stack.empty() && !base_in_tree) {
        const ProblemNode *n = stack.back();
        stack.pop_back();
        if (!n) continue;
        base_in_tree = n == base;
        for (const auto &child : n->children) stack.push_back(child.get());
    }
    bool kept = base_in_tree;
    // For a current base the same node must still be shown and the board must hold the same
    // stones, so stepping to another node drops the tree too. For the root base only its stored
    // stones count, and the user may have moved anywhere meanwhile.
    if (kept && from_current)
        kept = editor_->current_node == base &&
               stones_of(position_from_grid(editor_->go_board.get_board_state())) == base_stones;
    else if (kept) kept = stones_of(base->board_state) == base_stones;
    // A run that ended without an error but also without a tree takes this path as well.
    if (!kept || !generated) {
        core::get_logger("eklo.problems.engine")
            .warning(QStringLiteral("[KATAGO_TREE] The base position changed while the engine worked; tree dropped"));
        editor_->update_status(QStringLiteral("KataGo tree dropped: the position changed while the engine worked"));
        update_status_widgets();
        return;
    }
    try {
        // The shown node goes with the children it lies under: the base is shown instead.
        bool shown_below = false;
        // Climbs from the shown node towards the root. With base B, child C and grandchild G
        // shown, G's parent is C, then C's parent is B, so the flag is set. Without overwrite the
        // loop does not run, since the old children stay and the shown node remains valid.
        for (const ProblemNode *n = editor_->current_node; n && overwrite; n = n->parent)
            if (n->parent == base) shown_below = true;
        // Must happen before the attach, which removes the old children when overwriting;
        // otherwise current_node would point to a deleted node.
        if (shown_below) editor_->current_node = base;
        attach_generated_tree(*base, std::move(generated), overwrite);
    } catch (const std::exception &error) {
        toolkit::dialogs().show_error(this, TREE_TITLE, "Error: " + core::error_text(error));
        return;
    }
    // Each refresh step below gets its own guard: the tree is attached by now, and a failure in
    // one step must not keep the following ones from running.
    const auto quietly = [](auto &&f) {
        try {
            f();
        } catch (const std::exception &) {
        }
    };
    quietly([&] {
        // Set first among the steps, so the change counts as unsaved even if a later refresh
        // fails.
        editor_->diagram_modified = true;
        editor_->structure_modified = true;
    });
    quietly([&] {
        if (editor_->mode != "variations") editor_->set_mode("variations");
    });
    // Loads the node again although it may be the same one, because its children have changed.
    quietly([&] { editor_->load_node(editor_->current_node); });
    quietly([&] { build_tree(); });
    quietly([&] { redraw_board(); });
    quietly([&] {
        editor_->update_status(QStringLiteral("KataGo tree generated"));
        update_status_widgets();
    });
}

TaskRect VedavAdaredidWindow::_get_task_region_bounds_for_state(const ProblemPosition &position) const {
    return task_region_bounds(stones_of(position), engine_settings);
}

// An exception gives an empty predicate, the same value a request carries when the filter is off,
// so the generation goes on instead of failing.
MovePredicate VedavAdaredidWindow::make_move_region_predicate_safely(const BoardStones &base) const {
    try {
        return make_move_region_predicate(base, engine_settings, _move_region_points_override);
    } catch (const std::exception &) {
        return {};
    }
}

// --- Auto Points -------------------------------------------------------------------------------

bool VedavAdaredidWindow::_edit_move_region_auto_points(const ProblemPosition &base_state) {
    const BoardStones base = stones_of(base_state);
    _move_region_edit_active = true;
    try {
        _move_region_edit_task_bounds = _get_task_region_bounds_for_state(base_state);
    } catch (const std::exception &) {
        // Falls back to the whole board in coordinates that start at 1, so on a 19 by 19 board
        // points from 1 to 19 can be toggled.
        _move_region_edit_task_bounds = TaskRect{1, 1, base.width, base.height};
    }
    const auto automatic = [this, base] {
        const AutoPoints points = compute_move_region_auto_points(base, engine_settings);
        _move_region_last_boundary.reset();
        _move_region_last_boundary_edges.reset();
        _move_region_last_boundary_segments = points.boundary.empty()
                                                  ? std::nullopt
                                                  : std::optional<std::vector<Segment>>(points.boundary);
        return points.points;
    };
    // A set that already exists is kept, and the automatic one is computed only when there is
    // none.
    if (!_move_region_points_override) {
        try {
            _move_region_points_override = automatic();
        } catch (const std::exception &) {
            // An empty set instead of no set: the drawing below dereferences the optional, and the
            // user can still add points by hand.
            _move_region_points_override = std::set<go::Point>{};
        }
    }
    _draw_move_region_points_overlay(*_move_region_points_override);

    auto *dialog = new AutoPointsDialog(this);
    _auto_points_dialog = dialog;
    // Reset discards the manual changes. If the computation throws, the assignment does not happen
    // and the edited set stays as it was.
    dialog->on_reset = [this, automatic] {
        try {
            _move_region_points_override = automatic();
            _draw_move_region_points_overlay(*_move_region_points_override);
        } catch (const std::exception &) {
        }
    };
    bool ok = false;
    // The lambda writes to a local variable by reference, which holds because wait_closed keeps
    // this function on the stack until the dialog has closed.
    connect(dialog, &toolkit::TopWindow::closed, this, [&ok, dialog] { ok = dialog->result(); });
    dialog->show();
    dialog->raise();
    dialog->wait_closed();

    _move_region_edit_active = false;
    // Without the bounds _toggle_move_region_point ignores further calls, so the set can no longer
    // change through it once the dialog is closed.
    _move_region_edit_task_bounds.reset();
    _clear_move_region_points_overlay();
    // A cancelled set must not survive, or the next dialog would start from it instead of the
    // automatic points.
    if (!ok) _move_region_points_override.reset();
    return ok;
}

// Flips one point of the edited set and redraws. Points outside the task bounds are ignored, and
// so is everything while no edit is open.
void VedavAdaredidWindow::_toggle_move_region_point(int x, int y) {
    if (!_move_region_edit_task_bounds || !_move_region_edit_task_bounds->contains(x, y)) return;
    // Binds to the existing set, or puts an empty one in place first, so that the changes below go
    // straight into the member.
    std::set<go::Point> &points = *(_move_region_points_override ? &*_move_region_points_override
                                                                 : &_move_region_points_override.emplace());
    if (points.contains({x, y})) {
        points.erase({x, y});
    } else {
        // Only adding needs a free point; removal comes before this test, so a listed point can be
        // taken out even if a stone now stands on it.
        if (!shared::GoBoard::is_free_stone(editor_->go_board.get_stone(x, y))) return;
        points.insert({x, y});
    }
    _draw_move_region_points_overlay(points);
}

// Rings and frame lines carry separate tags, so both have to be deleted.
void VedavAdaredidWindow::_clear_move_region_points_overlay() {
    if (!canvas) return;
    canvas->delete_items("move_region_overlay");
    canvas->delete_items("move_region_boundary_overlay");
}

void VedavAdaredidWindow::_draw_move_region_points_overlay(const std::set<go::Point> &points) {
    if (!renderer_ || !canvas) return;
    // Canvas items stay until deleted, so without this each redraw would lay new rings over the
    // old ones.
    _clear_move_region_points_overlay();
    const double cell = renderer_->cell_size > 0 ? renderer_->cell_size : 30;
    const double margin = renderer_->margin;
    const int first_x = renderer_->start_x > 0 ? renderer_->start_x : 1;
    const int first_y = renderer_->start_y > 0 ? renderer_->start_y : 1;
    const int cols = renderer_->num_x > 0 ? renderer_->num_x : 19;
    const int rows = renderer_->num_y > 0 ? renderer_->num_y : 19;
    // Turns board coordinates into pixels, counted from the first visible line. With margin 20,
    // cell 30 and first_x 1, column 3 lies at 20 + 2 * 30 = 80. Halves are allowed, which the
    // frame uses.
    const auto centre = [&](double x, double y) {
        return QPointF(margin + (x - first_x) * cell, margin + (y - first_y) * cell);
    };
    // The product is cut to a whole number and kept at 2 or more: a cell of 30 gives 6.6 and so 6,
    // a cell of 8 gives 1 and is raised to 2.
    const double radius = std::max(2, static_cast<int>(cell * 0.22));
    toolkit::ItemStyle ring;
    ring.outline = QColor("gray50");
    ring.width = 2;
    ring.tags = {"move_region_overlay"};
    for (const go::Point &p : points) {
        // A cropped view shows only part of the board. With first_x 10 and 10 columns, the x
        // values 10 to 19 are drawn and 20 is left out.
        if (p.x < first_x || p.y < first_y || p.x >= first_x + cols || p.y >= first_y + rows) continue;
        // A point taken by a stone gets no ring but stays in the set.
        if (!shared::GoBoard::is_free_stone(editor_->go_board.get_stone(p.x, p.y))) continue;
        const QPointF c = centre(p.x, p.y);
        canvas->create_oval(c.x() - radius, c.y() - radius, c.x() + radius, c.y() + radius, ring);
    }
    try {
        toolkit::ItemStyle line;
        line.outline = QColor("gray50");
        line.fill = QColor("gray50");
        line.width = 3;
        line.tags = {"move_region_boundary_overlay"};
        std::optional<TaskRect> task = _move_region_edit_task_bounds;
        // During an edit the stored bounds are used; at other times they are computed from the
        // stones the engine host reports. If that throws, the rings already drawn remain and only
        // the frame is missing.
        if (!task) task = task_region_bounds(engine_host_->board_stones(), engine_settings);
        if (task) {
            // Half a cell is added on each side so the frame runs between the lines: bounds from 3
            // to 7 give edges at 2.5 and 7.5, and the outermost points lie inside.
            const QPointF a = centre(task->x1 - 0.5, task->y1 - 0.5), b = centre(task->x2 + 0.5, task->y2 + 0.5);
            canvas->create_line({a, QPointF(b.x(), a.y()), b, QPointF(a.x(), b.y()), a}, line);
        } else if (_move_region_last_boundary_segments) {
            for (const Segment &s : *_move_region_last_boundary_segments) {
                const double lo_x = first_x - 0.6, hi_x = first_x + cols - 1 + 0.6;
                const double lo_y = first_y - 0.6, hi_y = first_y + rows - 1 + 0.6;
                if ((s.first.x < lo_x && s.second.x < lo_x) || (s.first.x > hi_x && s.second.x > hi_x) ||
                    (s.first.y < lo_y && s.second.y < lo_y) || (s.first.y > hi_y && s.second.y > hi_y))
                    continue;
                canvas->create_line({centre(s.first.x, s.first.y), centre(s.second.x, s.second.y)}, line);
            }
        }
    } catch (const std::exception &) {
    }
}

} // namespace eklo::problems::input
