#pragma once
// Problem mode of the reader: openings of problem positions go to the solver, answers stay covered
// until solved or revealed, training sets, results with their sync, and the progress summary. One
// controller per reader, on its main window.
#include "eklo_reader/problems/catalog.h"
#include "eklo_reader/problems/problem_host.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <random>

namespace eklo::reader {

class ProblemProgress;
class ProblemSolverWindow;

class ProblemController {
public:
    explicit ProblemController(ProblemHost &root);
    ~ProblemController();

    ProblemHost &root;
    QPointer<ProblemSolverWindow> solver;

    bool hide_answers() const;
    int attempts() const;
    int training_size() const;
    // Writes the given values under "problems.*", saves, and refreshes the windows.
    void save_settings(std::optional<bool> hide_answers, std::optional<int> attempts, std::optional<int> training_size);
    std::shared_ptr<ProblemProgress> progress() const;

    std::shared_ptr<const BookProblems> problems(ProblemHost *window = nullptr) const;
    std::optional<QString> status(const BookProblems &problems, const Problem &problem) const;
    bool answer_hidden(ProblemHost *window, int dia_id, int n_var) const;

    // True when problem mode dealt with the opening, so the caller opens nothing.
    bool handle_open(ProblemHost *window, int dia_id, int n_var, bool automatic);
    // True when the caller may show the answer.
    bool reveal(ProblemHost *window, const Problem *problem);

    // Raises when the problem's diagram cannot be read.
    ProblemSolverWindow *open_solver(ProblemHost *window, std::shared_ptr<const BookProblems> problems,
                                     std::optional<Problem> problem, std::optional<QList<Problem>> training);
    void solve_from_page(ProblemHost *window = nullptr);
    void start_training(ProblemHost *window = nullptr);
    QList<Problem> training_set(const BookProblems &problems, int size);

    void record(const BookProblems &problems, const Problem &problem, const QString &status, int attempts);
    void after_result();
    QString summary_text(ProblemHost *window = nullptr) const;
    void refresh_windows();
    // A background sync; the windows are refreshed on the main thread when it ends.
    void sync(std::function<void(bool)> on_done = {});

    // Shuffling of training sets (tests seed it).
    std::mt19937 random{std::random_device{}()};

private:
    std::unique_ptr<QObject> context_; // the main thread's handle for sync results
};

} // namespace eklo::reader
