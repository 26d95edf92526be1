#pragma once
// The text that names the current diagram when it is opened in the solver.
#include <QString>
#include <QVariantMap>

#include <optional>

namespace eklo::problems::input {

struct SolverSource {
    QString title; // the title field's text
    QString last_sgf_path;
    std::optional<int> book_id, page_num, dia_id, n_var;
    QVariantMap settings; // the editor's settings ("weiqi101_problem_id", "goproblems_source_id")
};

// "<title> — <path>" or the path; in a book context "Book #1, page 2, diagram 3, variant 4" (the
// parts that are set) after "<title> — "; an outside source's "101weiqi #<id>" or
// "Go Problems #<id>" likewise; else the title, or "Input Problems — current diagram".
QString solver_source_title(const SolverSource &source);

} // namespace eklo::problems::input
