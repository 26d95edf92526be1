/*
 * Decides what happens when a diagram of a book is opened: a problem goes to the solver window,
 * the answer of an untried problem stays behind a question, and the rest goes back to the caller.
 * The catalogue, the settings and the progress store are looked up on each call, so a change of
 * book, window or account takes effect with the next one. A result is stored first; after_result()
 * then redraws the marks and starts a sync, which redraws them once more when it ends. One solver
 * window is reused for as long as it lives.
 */
#include "eklo_reader/problems/controller.h"

#include "eklo_core/concurrency/main_thread_call.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_reader/auth/server_auth_client.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/problems/problem_rules.h"
#include "eklo_reader/problems/progress.h"
#include "eklo_reader/problems/solver_window.h"

#include <QMetaObject>

namespace eklo::reader {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger("eklo.reader.problems");
    return logger;
}

} // namespace

ProblemController::ProblemController(ProblemHost &root_) : root(root_), context_(std::make_unique<QObject>()) {}

ProblemController::~ProblemController() {
    // The solver was given a reference to this controller, so it must not outlive it. The QPointer
    // is null when the window was already deleted elsewhere, which prevents a second delete.
    if (solver) delete solver.data();
}

bool ProblemController::hide_answers() const {
    return setting_flag(root.problem_config().get("problems.hide_answers"), DEFAULT_HIDE_ANSWERS);
}
int ProblemController::attempts() const {
    return setting_count(root.problem_config().get("problems.attempts"), DEFAULT_ATTEMPTS);
}
int ProblemController::training_size() const {
    return setting_count(root.problem_config().get("problems.training_size"), DEFAULT_TRAINING_SIZE);
}

// An empty optional leaves its stored value alone. Counts are written as given; attempts() and
// training_size() raise them to at least 1 when reading.
void ProblemController::save_settings(std::optional<bool> hide, std::optional<int> tries, std::optional<int> size) {
    ConfigManager &config = root.problem_config();
    if (hide) config.set("problems.hide_answers", *hide);
    if (tries) config.set("problems.attempts", *tries);
    if (size) config.set("problems.training_size", *size);
    config.save();
    refresh_windows();
}

std::shared_ptr<ProblemProgress> ProblemController::progress() const {
    return progress_for(account_name(root.problem_server_client(), root.problem_auth()));
}

std::shared_ptr<const BookProblems> ProblemController::problems(ProblemHost *window) const {
    ProblemHost &w = window ? *window : root;
    // Source and book id fall back to the main window separately: a window with its own source but
    // no book id looks up the root's book in that source.
    BookSource *source = w.problem_source() ? w.problem_source() : root.problem_source();
    std::optional<int> book = w.problem_book_id() ? w.problem_book_id() : root.problem_book_id();
    return book_problems(source, book);
}

std::optional<QString> ProblemController::status(const BookProblems &problems, const Problem &problem) const {
    return progress()->status(problems.book_id, problem_key(problem));
}

bool ProblemController::answer_hidden(ProblemHost *window, int dia_id, int n_var) const {
    if (!hide_answers()) return false;
    const auto book = problems(window);
    // Must come before problem() below, whose result is dereferenced and is null for a diagram
    // outside the catalogue.
    if (!book->is_answer_link(dia_id, n_var)) return false;
    // Any status uncovers the answer, "failed" and "shown" included. A reset problem has no
    // status, so its answer is covered again.
    return !status(*book, *book->problem(dia_id));
}

bool ProblemController::handle_open(ProblemHost *window, int dia_id, int n_var, bool automatic) {
    try {
        const auto book = problems(window);
        if (!*book) return false;
        if (book->is_problem_link(dia_id, n_var)) {
            // An automatic opening is swallowed silently: true tells the caller to open nothing,
            // and neither the solver nor a question appears.
            if (automatic) return true;
            open_solver(window, book, *book->problem(dia_id), std::nullopt);
            return true;
        }
        if (answer_hidden(window, dia_id, n_var)) {
            if (automatic) return true;
            // The two results are opposites: when reveal() allows the answer, this gives false so
            // that the caller goes on to open it.
            return !reveal(window, book->problem(dia_id));
        }
        return false;
    } catch (const std::exception &e) {
        // open_solver() raises when a diagram cannot be read. False then hands the opening back to
        // the caller, as for a link that is no problem.
        log().error(QStringLiteral("Problem mode failed for diagram %1.%2: %3")
                        .arg(dia_id)
                        .arg(n_var)
                        .arg(QString::fromUtf8(e.what())));
        return false;
    }
}

bool ProblemController::reveal(ProblemHost *window, const Problem *problem) {
    if (!problem) return true;
    QWidget *parent = (window ? *window : root).problem_widget();
    const auto answer = toolkit::dialogs().ask_yes_no_cancel(
        parent, QStringLiteral("Hidden answer"),
        QStringLiteral("This is the answer to problem %1 (%2).\n\nYes: show the answer (the problem counts as not "
                       "solved).\nNo: solve the problem first.")
            .arg(problem->number)
            .arg(problem->label()));
    // No value means Cancel: nothing is recorded and the answer stays covered.
    if (!answer) return false;
    const auto book = problems(window);
    if (!*answer) {
        open_solver(window, book, *problem, std::nullopt);
        return false;
    }
    // Stored before the caller opens the answer, so the redraw in after_result() already finds a
    // status and lifts the cover.
    progress()->record(book->book_id, problem_key(*problem), QStringLiteral("shown"), 0);
    after_result();
    return true;
}

ProblemSolverWindow *ProblemController::open_solver(ProblemHost *, std::shared_ptr<const BookProblems> book,
                                                    std::optional<Problem> problem,
                                                    std::optional<QList<Problem>> training) {
    if (solver && !solver->is_destroyed()) {
        // The open window takes over the new problem or training set, so there are never two
        // solvers reporting to this controller.
        solver->show_set(book, problem, training);
    } else {
        solver = new ProblemSolverWindow(root, *this, book, problem, training);
    }
    solver->show();
    solver->raise();
    solver->activateWindow();
    return solver;
}

void ProblemController::solve_from_page(ProblemHost *window) {
    const auto book = problems(window);
    if (!*book) {
        toolkit::dialogs().show_info(root.problem_widget(), QStringLiteral("Problems"),
                                     QStringLiteral("This book has no problems that can be solved in the Vuvaro."));
        return;
    }
    // Without a current page 0 is used, so the search starts at the front of the book.
    const int page = (window ? *window : root).problem_page().value_or(0);
    const auto start = start_problem(*book, page, [&](const Problem &p) { return status(*book, p); });
    open_solver(window, book, start, std::nullopt);
}

void ProblemController::start_training(ProblemHost *window) {
    const auto book = problems(window);
    if (!*book) {
        toolkit::dialogs().show_info(root.problem_widget(), QStringLiteral("Problem training"),
                                     QStringLiteral("This book has no problems that can be solved in the Vuvaro."));
        return;
    }
    open_solver(window, book, std::nullopt, training_set(*book, training_size()));
}

QList<Problem> ProblemController::training_set(const BookProblems &book, int size) {
    // The qualified name is needed: inside the class the plain one finds this member, not the free
    // function.
    return reader::training_set(
        book, size, [&](const Problem &p) { return status(book, p); }, random);
}

void ProblemController::record(const BookProblems &book, const Problem &problem, const QString &status_, int tries) {
    progress()->record(book.book_id, problem_key(problem), status_, tries);
    after_result();
}

void ProblemController::after_result() {
    refresh_windows();
    sync();
}

QString ProblemController::summary_text(ProblemHost *window) const {
    return reader::summary_text(*problems(window), *progress());
}

void ProblemController::refresh_windows() {
    try {
        root.refresh_problem_marks();
    } catch (const std::exception &e) {
        // Only logged, so that after_result() still reaches its sync when a redraw fails.
        log().warning(QStringLiteral("Could not refresh problem marks: %1").arg(QString::fromUtf8(e.what())));
    }
}

void ProblemController::sync(std::function<void(bool)> on_done) {
    const ServerAuthClient *client = root.problem_server_client();
    if (!client) return;
    QPointer<QObject> context(context_.get());
    // The thread works on a copy of its own, since the host's client may change or go away while
    // the sync runs.
    auto copy = std::make_shared<const ServerAuthClient>(*client);
    // The sync's own thread hands over to the toolkit thread, where `context` is looked at.
    sync_in_background(progress(), copy, [this, context, on_done = std::move(on_done)](bool ok) {
        core::call_on_main_thread(
            context, [this, context] { toolkit::scheduler().after(context.data(), 0, [this] { refresh_windows(); }); });
        // Called on the sync's thread, without waiting for the refresh handed over above; a
        // callback that touches widgets has to change threads itself.
        if (on_done) on_done(ok);
    });
}

} // namespace eklo::reader
