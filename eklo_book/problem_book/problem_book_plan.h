#pragma once
// Which answers each problem of a book gets, which part of the board each diagram shows, the
// windows' overflow and size analyses, and the book as a declarative book plan.
#include "eklo_book/layouts/layout_model.h"
#include "eklo_book/problem_book/problem_book_options.h"

#include <QJsonArray>
#include <QList>

namespace eklo::book::problem_book {

using VariationPath = QList<int>;

// In board intersections, 0-based from the left and the top edge; always at the bottom left.
struct Viewport {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Viewport &) const = default;
};

struct SolutionSlot {
    int variation_number = 0;
    VariationPath path;
    bool operator==(const SolutionSlot &) const = default;
};

// Names of the book's sections and items in a language (English for any other language).
struct SectionNames {
    QString tasks;
    QString solutions;
    QString task_item;
    QString answer_item;
};
SectionNames section_names(const QString &language);

layouts::BookPlan build_problem_book_plan(const std::vector<ProblemSnapshot> &problems,
                                          const ProblemBookOptions &options,
                                          std::optional<qint64> book_id = std::nullopt);

// Nullopt for the whole board.
std::optional<Viewport> diagram_viewport(const QString &sgf, const ProblemBookOptions &options,
                                         const QString &section = QStringLiteral("tasks"),
                                         std::optional<qint64> problem_id = std::nullopt, int variation_number = 0);

std::vector<qint64> task_overflow_problem_ids(const std::vector<ProblemSnapshot> &problems,
                                              const ProblemBookOptions &options);
std::vector<qint64> diagram_overflow_problem_ids(const std::vector<ProblemSnapshot> &problems,
                                                 const ProblemBookOptions &options);

struct SolutionVariationDetail {
    int variation_number = 0;
    VariationPath path;
    bool selected = false;
    QString area;
    int width = 0;
    int height = 0;
    int required_width = 0;
    int required_height = 0;
    bool overflow = false;
    QJsonObject to_json() const;
};
std::vector<SolutionVariationDetail> solution_variation_details(const ProblemSnapshot &problem,
                                                                const ProblemBookOptions &options);
// `problem_id` followed by the keys of every selected detail that overflows.
QJsonArray selected_solution_overflows(const std::vector<ProblemSnapshot> &problems, const ProblemBookOptions &options);

// The smallest bottom-left window that holds every point of the variation: (width, height).
std::pair<int, int> required_bottom_left_size(const QString &sgf, const VariationPath &path, bool side = false);
// {area, width, height, width_problem_ids, height_problem_ids, measurements}.
QJsonObject maximum_task_diagram_size(const std::vector<ProblemSnapshot> &problems,
                                      const QString &area = QStringLiteral("corner"));
// {problem_id, available, required} for problems with too few answers under the fixed policy.
QJsonArray fixed_solution_shortages(const std::vector<ProblemSnapshot> &problems, const ProblemBookOptions &options);

// The answers of one problem in slot order.
std::vector<SolutionSlot> solution_paths(const ProblemSnapshot &problem, const ProblemBookOptions &options);
QList<int> replacement_solution_variations(const QString &sgf, int slot_count,
                                           bool prefer_commented_correct_answer = true);
// core::IndexError "Answer slot {n} does not exist".
QList<int> insert_solution_slot(const QList<int> &variations, int after_index, int variation_number);
std::optional<int> insertion_anchor_for_single_free_slot(const QList<int> &occupied_positions, int capacity);

} // namespace eklo::book::problem_book
