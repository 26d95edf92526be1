/*
 * Sorts, checks and repairs the links between DGR files and PDF frames for a workflow window. The
 * host holds sources, mapping, list and kept results; this code adds a second store,
 * visual_results, keyed by file name, which is consulted first when a result is shown. A visual
 * check walks its jobs one at a time: next_job prepares the frame image and starts a worker
 * thread, poll_job collects the outcome on a timer and schedules the next job, and finish_run
 * reports the totals. A generation counter ties the scheduled callbacks to one check, so stopping
 * or restarting makes older callbacks return without effect.
 */
#include "eklo_book/editor/dgr/workflow/dgr_workflow_checks.h"

#include "eklo_book/editor/dgr/mapping/dgr_auto_link_sources.h"
#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence_dialog.h"
#include "eklo_book/editor/dgr/mapping/dgr_visual_match_dialog.h"
#include "eklo_book/editor/dgr/workflow/dgr_auto_link_scope.h"
#include "eklo_book/editor/dgr/workflow/dgr_sequence_repair_dialog.h"
#include "eklo_book/editor/dgr/workflow/dgr_structure_visual_window.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

#include <mutex>
#include <thread>

namespace eklo::book::editor::dgr_workflows {
namespace {
// One sortable column: index is the position in the row's values, and heading is the plain text
// without a sort arrow, so headings can be rebuilt from it at any time.
struct SortColumn {
    QString id;
    int index;
    QString heading;
};
// Position 3 has no entry, so it cannot be sorted by; that is why the index is stored here and not
// derived from the order of this list.
const QList<SortColumn> &sort_columns() {
    static const QList<SortColumn> columns{{"source", 0, QStringLiteral("Source DGR / SGF")},
                                           {"group", 1, QStringLiteral("Group / variant")},
                                           {"target", 2, QStringLiteral("PDF frame")},
                                           {"similarity", 4, QStringLiteral("Match %")}};
    return columns;
}

// The numbers of a cell ("3 / 12", "p5 / #2", "87.5"); empty for a dash, "Error" or nothing.
QList<double> cell_numbers(const QString &cell) {
    // Digits with an optional decimal part, no sign: "3 / 12" gives [3, 12], "p5 / #2" gives [5,
    // 2] and "87.5" gives [87.5].
    static const QRegularExpression number(QStringLiteral(R"(\d+(?:\.\d+)?)"));
    QList<double> out;
    for (auto it = number.globalMatch(cell); it.hasNext();) out << it.next().captured().toDouble();
    return out;
}
} // namespace

// Looks in visual_results first and falls back to the host's kept results. The returned map holds
// page and position plus either "error" or "score", the same shape poll_job stores; nullopt means
// there is nothing to show for this frame.
std::optional<QVariantMap> WorkflowVisualChecks::visual_result(const QString &name,
                                                               const std::pair<int, int> &frame) const {
    const auto found = visual_results.constFind(name);
    if (found != visual_results.constEnd()) {
        // A result for another frame ends the lookup here; the kept results are not tried, so a
        // file moved to a new frame shows nothing until visual_results drops or replaces its
        // entry.
        if (found->value("page").toInt() != frame.first || found->value("position").toInt() != frame.second)
            return std::nullopt;
        return *found;
    }
    // The first source with this file name decides, even when it has no current result.
    for (const WorkflowSource &source : host_.sources()) {
        if (source.file_name() != name) continue;
        const auto kept = dgr::current_result(host_.visual_result_map(), source.path,
                                              dgr::FrameEntry{frame.first, frame.second});
        if (!kept) return std::nullopt;
        QVariantMap shown{{"page", frame.first}, {"position", frame.second}};
        // An error takes precedence over a score. A kept result with neither still yields a map,
        // holding only the frame.
        if (kept->error) shown.insert("error", *kept->error);
        else if (kept->score) shown.insert("score", *kept->score);
        return shown;
    }
    return std::nullopt;
}

// Merges results produced elsewhere into the host's map, overwriting entries with the same key.
// The matching visual_results entry has to go as well, because visual_result would otherwise keep
// answering from it.
void WorkflowVisualChecks::take_visual_results(const QHash<QString, dgr::VisualResult> &results) {
    for (auto it = results.begin(); it != results.end(); ++it) {
        host_.visual_result_map().insert(it.key(), it.value());
        visual_results.remove(it.key()); // shown from the kept result from now on
    }
}

void WorkflowVisualChecks::sort_visual_rows(const QString &column) {
    bool known = false;
    for (const SortColumn &c : sort_columns()) known = known || c.id == column;
    if (!known) return;
    // Falling only if this column is already sorted rising. Choosing "target" three times in a row
    // gives rising, falling, rising; switching to another column starts at rising again.
    const bool falling = visual_sort && visual_sort->first == column && !visual_sort->second;
    visual_sort = std::pair{column, falling};
    apply_visual_sort();
}

// Forgets the sort and takes the arrows off the headings. The rows stay in the order they have
// now.
void WorkflowVisualChecks::drop_visual_sort() {
    visual_sort.reset();
    for (const SortColumn &c : sort_columns()) host_.list().set_heading(c.id, c.heading);
}

// Rewrites the headings, then reorders the rows by the chosen column. It reads cell text, so it
// has to run again after cell contents change if the order is to match them.
void WorkflowVisualChecks::apply_visual_sort() {
    toolkit::TreeTable &list = host_.list();
    for (const SortColumn &c : sort_columns())
        list.set_heading(
            c.id, c.heading + (visual_sort && visual_sort->first == c.id
                                   ? (visual_sort->second ? QString::fromUtf8(" \u25bc") : QString::fromUtf8(" \u25b2"))
                                   : QString()));
    // Without a chosen column the headings have just been cleared of arrows and the row order is
    // left alone.
    if (!visual_sort) return;
    int index = 0;
    for (const SortColumn &c : sort_columns())
        if (c.id == visual_sort->first) index = c.index;
    const bool falling = visual_sort->second;
    const bool by_name = index == 0;
    list.sort_rows(QString(), [&](const QString &a, const QString &b) {
        const QString ca = list.values(a).value(index), cb = list.values(b).value(index);
        if (by_name) {
            const bool none_a = ca.isEmpty() || ca == QString::fromUtf8("\u2014");
            const bool none_b = cb.isEmpty() || cb == QString::fromUtf8("\u2014");
            // Names that are empty or a dash go last in both directions, because this test comes
            // before falling is looked at.
            if (none_a != none_b) return none_b;
            return falling ? natural_less(cb, ca) : natural_less(ca, cb);
        }
        const QList<double> na = cell_numbers(ca), nb = cell_numbers(cb);
        if (na.isEmpty() != nb.isEmpty()) return nb.isEmpty(); // cells without a value last either way
        // Lists compare element by element, so "3 / 12" sorts before "3 / 14" and "9" before "10",
        // which text order would not give. The operands are swapped rather than the result
        // negated, so equal cells stay equal in falling order, as a sort comparison requires.
        return falling ? nb < na : na < nb;
    });
}

// Builds the repair menu for a row whose id is the index of a source written as text. Returns
// nullptr for another kind of id, an index out of range, a source without a frame, or a result
// that needs no attention. The caller has to display the menu, which deletes itself when closed.
QMenu *WorkflowVisualChecks::visual_context_menu(const QString &row, QWidget *parent) {
    bool ok = false;
    const int index = row.toInt(&ok);
    if (!ok || index < 0 || index >= host_.sources().size()) return nullptr;
    const WorkflowSource &source = host_.sources()[index];
    const auto entry = mapping_entry(host_.mapping(), source.file_name());
    bool poor = false;
    if (entry && entry->page && entry->position) {
        // Both stores are asked, and one bad answer is enough. A missing score counts as 100, so a
        // row that has not been checked is not treated as poor.
        if (const auto r = dgr::current_result(host_.visual_result_map(), source.path, *entry))
            poor = r->error || r->score.value_or(100) < dgr::REVIEW_THRESHOLD;
        if (const auto shown = visual_result(source.file_name(), {*entry->page, *entry->position}))
            poor = poor || shown->contains(QStringLiteral("error")) ||
                   shown->value(QStringLiteral("score"), 100.0).toDouble() < dgr::REVIEW_THRESHOLD;
    }
    if (!poor) return nullptr;
    auto *menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The index is captured by value, not the source reference, so nothing dangles if the source
    // list changes while the menu is open; open_visual_review tests the range again.
    menu->addAction(QString::fromUtf8("DGR Visual Match \u2014 candidates below 85%\u2026"), menu,
                    [this, index] { host_.guard([this, index] { open_visual_review(index); }); });
    menu->addAction(QString::fromUtf8("Repair one shift\u2026"), menu,
                    [this] { host_.guard([this] { open_single_shift_repair(); }); });
    return menu;
}

// Opens the repair window on data gathered now: context, confirmation pairs and a snapshot built
// from the folder, that context and the active settings. It refuses during a check, since poll_job
// would go on changing the results the context was built from.
QWidget *WorkflowVisualChecks::open_single_shift_repair() {
    if (check_running())
        throw core::ValueError(QStringLiteral("Wait for the visual check to finish or stop it first."));
    QStringList paths;
    for (const WorkflowSource &s : host_.sources()) paths << s.path;
    const std::vector<BookTarget> targets(host_.targets().begin(), host_.targets().end());
    const dgr::RepairContext context = dgr::repair_context(paths, targets, host_.mapping(), host_.visual_result_map());
    const dgr::ConfirmationPairs pairs = dgr::confirmation_pairs(context);
    const QString run = dgr::snapshot(host_.values().value(QStringLiteral("folder")), context, host_.active_settings());
    auto *window = new SequenceRepairDialog(host_, visual_sources, context, pairs, run);
    window->fill_visual_match_viewer = fill_visual_match_viewer;
    window->show();
    return window;
}

// Opens the match dialog for one assigned source. An index out of range and a source lacking a
// page or position raise the same message, as both mean that no assigned file is selected.
void WorkflowVisualChecks::open_visual_review(int source_index) {
    if (source_index < 0 || source_index >= host_.sources().size())
        throw core::ValueError(QStringLiteral("Select an assigned DGR file."));
    const WorkflowSource &source = host_.sources()[source_index];
    const auto entry = mapping_entry(host_.mapping(), source.file_name());
    if (!entry || !entry->page || !entry->position)
        throw core::ValueError(QStringLiteral("Select an assigned DGR file."));
    QStringList candidates = review_candidates(host_.sources(), host_.mapping(), host_.visual_result_map());
    // The chosen file may not be among the review candidates, for example when only visual_results
    // marks it as poor, so it is put in front to be available in the dialog.
    if (!candidates.contains(source.path)) candidates.prepend(source.path);
    AutoSequenceViewer viewer;
    if (fill_visual_match_viewer) fill_visual_match_viewer(viewer);
    // An empty render callback is how a closed PDF shows up here, whether the fill hook is unset
    // or left it empty.
    if (!viewer.match.render_page_bgr) throw core::ValueError(QStringLiteral("Open the book's PDF first."));
    VisualMatchArgs args;
    args.page = entry->page;
    args.position = entry->position;
    args.candidate_paths = candidates;
    auto *window = new DgrVisualMatchDialog(viewer.match, args, host_.window());
    window->show();
}

// The viewer is filled inside the callback, so it reflects the PDF open at the time the scope is
// handled. The dialog hands its chosen scope on to auto_link_diagrams.
void SequenceRepairActions::choose_auto_link_scope() {
    choose_scope(host_, [this](DgrWorkflowHost &owner) -> QWidget * {
        AutoSequenceViewer viewer;
        if (fill_auto_sequence_viewer) fill_auto_sequence_viewer(viewer);
        if (!viewer.match.render_page_bgr) throw core::ValueError(QStringLiteral("Open the book's PDF first."));
        return open_auto_sequence(owner, viewer, std::nullopt, true,
                                  [this](const AutoLinkScope &scope, AutoSequenceDialog &dialog) {
                                      auto_link_diagrams(scope.targets, scope.search_folder, scope.restart, dialog);
                                  });
    });
}

// Returns the dialog once a sequence has been loaded into it, and nullptr when the visual search
// took over or no run could be built. Structure analysis is handled before the mode is tested, so
// the mode does not matter there. The refusals come before save_settings, so a refused call does
// not reach the saving step.
AutoSequenceDialog *SequenceRepairActions::auto_link_diagrams(const QList<BookTarget> &targets,
                                                              const QString &search_folder, bool restart,
                                                              AutoSequenceDialog &dialog) {
    // 1.-2.
    prepare_for_auto_link(host_);
    // 3.
    if (host_.structure_analysis()) {
        // No working copy: the visual search across section folders takes over.
        open_visual_search(host_, section_search_sources ? section_search_sources() : VisualCheckSources{}, targets,
                           search_folder, restart);
        return nullptr;
    }
    // 4.
    const QString kind = mode_kind(host_.mode());
    if (kind != QLatin1String("chapters") && kind != QLatin1String("tasks"))
        throw core::ValueError(QStringLiteral("Choose Sequential DGR to page frames to auto-link related diagrams."));
    // 5.
    if (host_.visual_check_running())
        throw core::ValueError(QStringLiteral("Wait for the visual check to finish or stop it first."));
    // 6.
    host_.save_settings();
    // 7.-12.
    dgr::AutoLinkRequest request;
    for (const BookTarget &t : targets) request.frames.push_back({t.page, t.position});
    request.search_folder = search_folder;
    request.workflow_folder = host_.values().value(QStringLiteral("folder"));
    request.restart = restart;
    request.mapping = QJsonObject::fromVariantMap(host_.mapping());
    request.settings = host_.active_settings();
    request.sources = host_.sources();
    request.results = host_.visual_result_map();
    // Holds targets by reference, so it must not be called after this method's argument is gone.
    // The first target at the slot decides; a slot outside the chosen targets counts as not
    // linked.
    request.linked_in_book = [&targets](dgr::Slot slot) {
        for (const BookTarget &t : targets)
            if (t.page == slot.first && t.position == slot.second) return book_target_linked(t);
        return false;
    };
    dgr::AutoLinkOutcome outcome = dgr::build_auto_link_run(request);
    // No run is an ordinary outcome, not an exception: the message is shown over the dialog, and
    // also goes to the status line if the outcome asks for it.
    if (!outcome.run) {
        if (outcome.status_line) host_.status().set(outcome.message);
        toolkit::dialogs().show_info(&dialog, QStringLiteral("Auto-link diagrams"), outcome.message);
        return nullptr;
    }
    // 13.
    dialog.load_sequence(std::move(*outcome.run));
    return &dialog;
}

// One check: its jobs, the generation it belongs to, the page image in hand and the comparison on
// its worker.
struct WorkflowVisualChecks::Run {
    // Mailbox between one worker and the window's thread. Its fields are read and written under
    // the mutex, and shared ownership lets a worker finish writing after the check has been
    // dropped.
    struct Slot {
        std::mutex mutex;
        bool done = false;
        std::optional<AssignmentComparison> value;
        QString error;
    };
    QList<VisualJob> jobs;
    // Copy of generation_ from the start of the check; a mismatch means the check was stopped or
    // replaced.
    int generation = 0;
    int index = 0;
    QMap<int, Placement> placements_by_slot_key;
    std::map<std::pair<int, int>, Placement> placements;
    std::vector<double> diameters;
    // Page that page_image was rendered from. Meaningful only while page_image is not empty.
    int page = 0;
    cv::Mat page_image;
    std::shared_ptr<Slot> slot;
    // Identity of the file and its assignment when the job started, compared again before the
    // result is kept.
    std::optional<dgr::AssignmentKey> key;
};

// The scheduled callback captures this, so it has to be cancelled before the object goes. A worker
// still running holds only its own data and the slot, and is left to finish.
WorkflowVisualChecks::~WorkflowVisualChecks() {
    ++generation_;
    if (visual_job_) toolkit::scheduler().cancel(visual_job_);
}

// Drops the current check without waiting for its worker, whose result then lands in a slot nobody
// polls. Results of jobs already finished are kept.
void WorkflowVisualChecks::stop_visual_checks() {
    ++generation_;
    if (visual_job_) toolkit::scheduler().cancel(visual_job_);
    visual_job_ = 0;
    running_ = false;
}

void WorkflowVisualChecks::request_visual_check() {
    host_.guard([this] {
        host_.ensure_current();
        QList<VisualJob> jobs;
        const QList<WorkflowSource> &sources = host_.sources();
        // Jobs follow the order of the rows on screen, so the current sort decides both the
        // checking order and what "to the end" means.
        for (const QString &iid : host_.list().children()) {
            bool ok = false;
            const int index = iid.toInt(&ok);
            if (!ok || index < 0 || index >= sources.size()) continue;
            const auto entry = mapping_entry(host_.mapping(), sources[index].file_name());
            if (entry && entry->page && entry->position) jobs.append({sources[index].path, *entry});
        }
        if (jobs.isEmpty()) throw core::ValueError(QStringLiteral("No assigned DGR rows in the current table."));
        std::optional<QString> selected;
        // Only the first selected row counts as the starting point. It may be unassigned, in which
        // case ask_check_range finds no job for it and offers just the full check.
        const QStringList chosen = host_.list().selection();
        if (!chosen.isEmpty()) {
            bool ok = false;
            const int index = chosen.first().toInt(&ok);
            if (ok && index >= 0 && index < sources.size()) selected = sources[index].file_name();
        }
        if (const auto range = ask_check_range(jobs, selected)) check_visual_assignments(*range);
    });
}

// Asks which of the jobs to run and returns nullopt if the dialog is cancelled. The range choices
// need the selected file to be among the jobs.
std::optional<QList<VisualJob>> WorkflowVisualChecks::ask_check_range(const QList<VisualJob> &jobs,
                                                                      const std::optional<QString> &selected) {
    int from = -1;
    for (int i = 0; i < jobs.size() && selected; ++i)
        if (QFileInfo(jobs[i].path).fileName() == *selected) from = i;
    const bool ranges = from >= 0;
    QDialog dialog(host_.window());
    dialog.setObjectName(QStringLiteral("check_range_dialog"));
    dialog.setWindowTitle(QStringLiteral("Check assigned diagrams"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(
        new QLabel(QStringLiteral("%1 assigned rows in the current table.\nOrder is fixed when the check starts.")
                       .arg(jobs.size())));
    auto *all = new QRadioButton(QStringLiteral("All assigned rows in the current table"));
    auto *rest = new QRadioButton(QStringLiteral("From selected row to the end"));
    auto *count = new QRadioButton(QStringLiteral("From selected row, number of rows:"));
    auto *number = new QSpinBox;
    // Rows from the selected one to the end, itself included: with 12 jobs and the selection at
    // index 4, left is 8 and the box runs from 1 to 8, starting at 8. Without a selection it shows
    // a disabled 0.
    const int left = ranges ? int(jobs.size()) - from : 0;
    number->setRange(ranges ? 1 : 0, std::max(1, left));
    number->setValue(left);
    all->setChecked(true);
    for (QWidget *w : {static_cast<QWidget *>(rest), static_cast<QWidget *>(count), static_cast<QWidget *>(number)})
        w->setEnabled(ranges);
    layout->addWidget(all);
    layout->addWidget(rest);
    auto *count_row = new QHBoxLayout;
    count_row->addWidget(count);
    count_row->addWidget(number);
    layout->addLayout(count_row);
    layout->addWidget(new QLabel(ranges ? QStringLiteral("Start: %1").arg(*selected)
                                        : QStringLiteral("Start: select an assigned row to enable ranges")));
    auto *buttons = new QHBoxLayout;
    auto *start = new QPushButton(QStringLiteral("Start check"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(start);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    std::optional<QList<VisualJob>> chosen;
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(start, &QPushButton::clicked, &dialog, [&] {
        try {
            const QString mode = all->isChecked()    ? QStringLiteral("all")
                                 : rest->isChecked() ? QStringLiteral("rest")
                                                     : QStringLiteral("count");
            // A range that check_range rejects with an error leaves the dialog open for another
            // try, since accept is not reached.
            chosen = check_range(jobs, mode, selected, number->value());
            dialog.accept();
        } catch (const core::Error &e) {
            toolkit::dialogs().show_message(&dialog, toolkit::MessageKind::Error, QStringLiteral("Check range"),
                                            e.message());
        }
    });
    dialog.exec();
    return chosen;
}

// Starts a new check, replacing one in progress. The missing-placements error is raised before old
// results are erased and before running_ is set, so that failure leaves the results as they were.
void WorkflowVisualChecks::check_visual_assignments(const QList<VisualJob> &jobs) {
    host_.ensure_current();
    stop_visual_checks();
    auto run = std::make_shared<Run>();
    run->jobs = jobs;
    int first = 0, last = 0;
    for (const VisualJob &j : jobs) {
        // Here 0 stands for "no page yet". Pages 7, 3, 9 give first 7, 3, 3 and last 7, 7, 9, so
        // placements are fetched once for pages 3 to 9.
        first = first == 0 ? *j.entry.page : std::min(first, *j.entry.page);
        last = std::max(last, *j.entry.page);
    }
    if (!jobs.isEmpty()) {
        if (!visual_sources.placements)
            throw core::RuntimeError(QStringLiteral("The book's placements are not available."));
        for (const Placement &p : visual_sources.placements(first, last))
            if (p.position) run->placements[{p.page, *p.position}] = p;
    }
    run->diameters = visual_sources.diameters ? visual_sources.diameters() : std::vector<double>{};
    for (const VisualJob &j : jobs) {
        const QString name = QFileInfo(j.path).fileName();
        // Old results go from both stores before the first job, so a row waiting for its turn does
        // not show a stale score and finish_run does not count an earlier error.
        visual_results.remove(name);
        host_.visual_result_map().remove(name);
    }
    // Must be read after stop_visual_checks has raised the counter: if it goes from 4 to 5, this
    // run carries 5 and callbacks still holding 4 give up.
    run->generation = generation_;
    running_ = true;
    next_job(run);
}

// Prepares one job on the window's thread and leaves only the comparison to a worker. A failure
// during preparation is written to the slot like a worker's failure, so poll_job records it for
// that file and the check goes on.
void WorkflowVisualChecks::next_job(const std::shared_ptr<Run> &run) {
    visual_job_ = 0;
    if (run->generation != generation_) return;
    if (run->index >= run->jobs.size()) return finish_run(run);
    const VisualJob &job = run->jobs[run->index];
    const QString name = QFileInfo(job.path).fileName();
    host_.status().set(QStringLiteral("Visual check %1 / %2: %3").arg(run->index + 1).arg(run->jobs.size()).arg(name));
    run->key = dgr::assignment_key(job.path, job.entry);
    run->slot = std::make_shared<Run::Slot>();
    try {
        const auto found = run->placements.find({*job.entry.page, *job.entry.position});
        if (found == run->placements.end())
            throw core::ValueError(QStringLiteral("(slot, %1, %2)").arg(*job.entry.page).arg(*job.entry.position));
        // Neighbouring jobs on the same page share one rendering. The image is cleared before
        // rendering, so if that throws, the next job sees an empty image and renders again instead
        // of cropping the wrong page.
        if (run->page != *job.entry.page || run->page_image.empty()) {
            run->page_image = cv::Mat();
            if (!visual_sources.render_page) throw core::RuntimeError(QStringLiteral("The book's PDF is not open."));
            run->page_image = visual_sources.render_page(*job.entry.page);
            run->page = *job.entry.page;
        }
        const cv::Mat crop = frame_crop(run->page_image, found->second);
        // The worker owns copies of what it needs and never reaches back into the window.
        std::thread([slot = run->slot, compare = visual_sources.compare, crop, item = found->second, path = job.path,
                     diameters = run->diameters] {
            std::optional<AssignmentComparison> value;
            QString error;
            try {
                value = compare(crop, item, path, diameters);
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
            // The lock is taken only to publish, after the slow comparison, so polling is not held
            // up by it. Value, error and done change together, and a missing value without a
            // message gets a default text.
            std::lock_guard lock(slot->mutex);
            slot->value = value;
            slot->error = error.isEmpty() && !value ? QStringLiteral("comparison failed") : error;
            slot->done = true;
        }).detach();
    } catch (const std::exception &e) {
        std::lock_guard lock(run->slot->mutex);
        run->slot->error = QString::fromUtf8(e.what());
        run->slot->done = true;
    }
    poll_job(run);
}

// Waits for the slot without blocking the window: it looks once and, if the worker is not done,
// schedules itself again. Once done, it stores the result, refreshes the list and moves on to the
// next job.
void WorkflowVisualChecks::poll_job(const std::shared_ptr<Run> &run) {
    visual_job_ = 0;
    if (run->generation != generation_) return;
    bool done = false;
    std::optional<AssignmentComparison> value;
    QString error;
    {
        // Copies everything out under the lock, so the rest of the method can work without holding
        // up the worker.
        std::lock_guard lock(run->slot->mutex);
        done = run->slot->done;
        value = run->slot->value;
        error = run->slot->error;
    }
    if (!done) {
        visual_job_ = toolkit::scheduler().after(host_.window(), 40, [this, run] { poll_job(run); });
        return;
    }
    const VisualJob &job = run->jobs[run->index];
    const QString name = QFileInfo(job.path).fileName();
    const auto entry = mapping_entry(host_.mapping(), name);
    const auto now = entry ? dgr::assignment_key(job.path, *entry) : std::nullopt;
    // A file edited or reassigned while it was compared gets no result.
    if (run->key && now && *now == *run->key) {
        dgr::VisualResult r;
        r.key = *run->key;
        QVariantMap shown{{"page", *job.entry.page}, {"position", *job.entry.position}};
        if (value) {
            r.score = value->score;
            r.structure = QString::number(value->structure);
            r.detail = QString::number(value->detail);
            shown.insert("score", value->score);
        } else {
            r.error = error;
            shown.insert("error", error);
        }
        // Written to both stores: the host's map carries the key that ties the result to its
        // assignment, while visual_results is what visual_result reads first.
        host_.visual_result_map().insert(name, r);
        visual_results.insert(name, shown);
    }
    host_.refresh();
    ++run->index;
    // Scheduled rather than called directly. Jobs that fail in preparation are done at once, and a
    // direct call would nest next_job and poll_job one level deeper for each of them.
    visual_job_ = toolkit::scheduler().after(host_.window(), 1, [this, run] { next_job(run); });
}

// Counts a job at most once, errors first. A file reassigned during the check may have no current
// result; it then adds to neither count but is still part of the total.
void WorkflowVisualChecks::finish_run(const std::shared_ptr<Run> &run) {
    running_ = false;
    int low = 0, errors = 0;
    for (const VisualJob &job : run->jobs) {
        const QString name = QFileInfo(job.path).fileName();
        const auto entry = mapping_entry(host_.mapping(), name);
        const auto r = entry ? dgr::current_result(host_.visual_result_map(), job.path, *entry) : std::nullopt;
        const auto stored = host_.visual_result_map().constFind(name);
        if (stored != host_.visual_result_map().constEnd() && stored->error) ++errors;
        else if (r && r->score && *r->score < dgr::REVIEW_THRESHOLD) ++low;
    }
    // The 85% here and in the context menu is fixed text, while the counting uses
    // REVIEW_THRESHOLD; a change to one has to be carried over to the other.
    host_.status().set(QStringLiteral("Visual check complete: %1 assignments; %2 below 85%; %3 could not be checked.")
                           .arg(run->jobs.size())
                           .arg(low)
                           .arg(errors));
}

} // namespace eklo::book::editor::dgr_workflows
