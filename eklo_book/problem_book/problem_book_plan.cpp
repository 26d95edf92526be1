/*
 * Decides which solution paths a problem book prints and which part of the board each diagram
 * shows. solution_paths picks the answers from a saved choice or from the solution policy, and the
 * overflow checks and variation details build on it. Diagram windows sit at the lower left of the
 * board, and a diagram overflows when a point of its path falls outside its window. Variation
 * numbers start at 1 and index the enumerated path list. Choices that cannot be met end in a
 * ValueError, while shortages and overflows are also offered as lists for display.
 */
#include "eklo_book/problem_book/problem_book_plan.h"

#include "eklo_core/errors.h"
#include "eklo_shared/sgf/normalize.h"
#include "eklo_shared/sgf/sgf_dimensions.h"
#include "eklo_shared/sgf/variation_paths.h"

#include <QSet>

#include <algorithm>

namespace eklo::book::problem_book {

using core::ValueError;

namespace {

constexpr int MAX_VARIATIONS = 50;

// Only the corner area works on the normalised SGF. Points, board size and window must come from
// the same form of the SGF, so measuring code goes through this function.
QString board_sgf(const QString &sgf, const QString &area) {
    return area == QStringLiteral("corner") ? shared::normalize_sgf_to_lower_left_19(sgf) : sgf;
}

QList<VariationPath> variations(const QString &sgf, int limit) { return shared::enumerate_variation_paths(sgf, limit); }

// Asks for one path more than the limit: a 51st path proves that there are too many, with no need
// to enumerate the rest.
QList<VariationPath> problem_variations(const ProblemSnapshot &problem) {
    const QList<VariationPath> paths = variations(problem.canonical_sgf, MAX_VARIATIONS + 1);
    if (paths.size() > MAX_VARIATIONS)
        throw ValueError(QStringLiteral("Problem #%1 has more than 50 solution paths.").arg(problem.problem_id));
    return paths;
}

// Gives a variation number counted from 1; without the preference it is the first variation and
// the SGF is not examined.
int preferred(const QString &sgf, bool prefer_correct) {
    return prefer_correct ? shared::preferred_solution_variation(sgf) : 1;
}

// The preferred variation first, then the others ascending, cut to `count`.
QList<int> preferred_first(int preferred_number, int available, int count) {
    // Preferred 3 of 5 available with count 3 gives 3, 1, 2. The preferred number is put in
    // unchecked, so the caller must pass one that exists.
    QList<int> out{preferred_number};
    for (int n = 1; n <= available && out.size() < count; ++n) {
        if (n != preferred_number) out << n;
    }
    // Matters for a count of 0, where the preferred number is already in the list and has to go
    // again.
    if (out.size() > count) out.resize(count);
    return out;
}

// No viewport means the whole board is shown. A side diagram always spans the full board width and
// takes only its height from the settings.
std::optional<Viewport> viewport_on(int board_width, int board_height, const DiagramSettings &s) {
    if (s.area == QStringLiteral("full_board")) return std::nullopt;
    const int w = s.area == QStringLiteral("side") ? board_width : std::min(board_width, s.width);
    const int h = std::min(board_height, s.height);
    // Rows count downwards from the top, so a window at the bottom starts at board height minus
    // its own height: corner settings of 8 by 6 on a 19 by 19 board give x 0, y 13, width 8,
    // height 6.
    return Viewport{0, board_height - h, w, h};
}

// The far edges are exclusive. For x 0, y 13, width 8, height 6, the points inside have x from 0
// to 7 and y from 13 to 18.
bool overflows(const shared::VariationPoints &points, const std::optional<Viewport> &v) {
    if (!v) return false;
    return std::any_of(points.points.begin(), points.points.end(), [&v](const QPoint &p) {
        return p.x() < v->x || p.x() >= v->x + v->width || p.y() < v->y || p.y() >= v->y + v->height;
    });
}

// Full-board diagrams cannot overflow and return before the SGF is read. Callers pass an empty
// path to test a task, and a slot's path to test an answer.
bool diagram_overflows(const QString &sgf, const DiagramSettings &s, const VariationPath &path) {
    if (s.area == QStringLiteral("full_board")) return false;
    const shared::VariationPoints points = shared::sgf_variation_points(board_sgf(sgf, s.area), path);
    return overflows(points, viewport_on(points.width, points.height, s));
}

QJsonArray json_path(const VariationPath &path) {
    QJsonArray out;
    for (int i : path) out.append(i);
    return out;
}

} // namespace

// Languages other than "uk" and "ru" get the English names. The values are matched to the struct
// by position, so their order must follow its fields.
SectionNames section_names(const QString &language) {
    if (language == QStringLiteral("uk"))
        return {QStringLiteral("Задачі"), QStringLiteral("Розв’язання"), QStringLiteral("Задача"),
                QStringLiteral("Відповідь")};
    if (language == QStringLiteral("ru"))
        return {QStringLiteral("Задачи"), QStringLiteral("Решения"), QStringLiteral("Задача"), QStringLiteral("Ответ")};
    return {QStringLiteral("Problems"), QStringLiteral("Solutions"), QStringLiteral("Problem"),
            QStringLiteral("Solution")};
}

// Describes the book for the layout system as one chapter with two sections. Both refer to the
// same list of problem ids and differ in template, grid and answer options. Without a book id the
// plan is named "problem-book-draft".
layouts::BookPlan build_problem_book_plan(const std::vector<ProblemSnapshot> &problems,
                                          const ProblemBookOptions &options, std::optional<qint64> book_id) {
    using layouts::ContentKind;
    layouts::BookPlan plan;
    plan.id = QStringLiteral("problem-book-") + (book_id ? QString::number(*book_id) : QStringLiteral("draft"));
    plan.title = options.title;
    plan.layout_id = options.layout_definition_id;
    plan.metadata = {{"generator", "eklo_book.problem_book"}, {"legacy_compatible", true}};
    QJsonArray ids;
    for (const ProblemSnapshot &p : problems) ids.append(p.problem_id);
    const QJsonObject source{{"type", "problem_snapshots"}, {"problem_ids", ids}};
    const SectionNames names = section_names(options.language);
    const auto [task_rows, task_columns] = options.grid_for(QStringLiteral("tasks"));
    const auto [answer_rows, answer_columns] = options.grid_for(QStringLiteral("solutions"));
    layouts::Section tasks{.id = "problems", .title = names.tasks, .template_id = options.problem_page_template};
    tasks.units = {layouts::ContentUnit{
        .id = "problem-set",
        .kind = ContentKind::PROBLEMS,
        .source = source,
        .options = {{"rows", task_rows}, {"columns", task_columns}, {"include_questions", options.include_questions}}}};
    layouts::Section answers{.id = "answers", .title = names.solutions, .template_id = options.answer_page_template};
    answers.units = {layouts::ContentUnit{.id = "answer-set",
                                          .kind = ContentKind::PROBLEM_ANSWERS,
                                          .source = source,
                                          .options = {{"rows", answer_rows},
                                                      {"columns", answer_columns},
                                                      {"placement", options.answer_placement},
                                                      {"solution_policy", options.solution_policy}}}};
    plan.chapters = {
        layouts::Chapter{.id = "problems-and-solutions", .title = options.title, .sections = {tasks, answers}}};
    // The finished plan is checked against the layout it names, so a mismatch shows up here and
    // not at a later use of the plan.
    plan.validate(problem_book_catalog().get(options.layout_definition_id));
    return plan;
}

std::optional<Viewport> diagram_viewport(const QString &sgf, const ProblemBookOptions &options, const QString &section,
                                         std::optional<qint64> problem_id, int variation_number) {
    const DiagramSettings s = options.diagram_settings(section, problem_id, variation_number);
    // The size is read after the corner normalisation, since the window is placed on that board
    // and not on the original one.
    const auto [w, h] = shared::sgf_dimensions(board_sgf(sgf, s.area));
    return viewport_on(w, h, s);
}

std::vector<qint64> task_overflow_problem_ids(const std::vector<ProblemSnapshot> &problems,
                                              const ProblemBookOptions &options) {
    std::vector<qint64> out;
    // Read once without a problem id, because the same task settings are applied to each problem.
    const DiagramSettings s = options.diagram_settings(QStringLiteral("tasks"));
    for (const ProblemSnapshot &p : problems) {
        if (diagram_overflows(p.canonical_sgf, s, {})) out.push_back(p.problem_id);
    }
    return out;
}

// Adds the id of a problem once, however many of its diagrams overflow: a task overflow skips the
// answers, and the first overflowing answer ends the search. Errors from solution_paths end the
// whole check.
std::vector<qint64> diagram_overflow_problem_ids(const std::vector<ProblemSnapshot> &problems,
                                                 const ProblemBookOptions &options) {
    std::vector<qint64> out;
    const DiagramSettings task = options.diagram_settings(QStringLiteral("tasks"));
    for (const ProblemSnapshot &p : problems) {
        if (diagram_overflows(p.canonical_sgf, task, {})) {
            out.push_back(p.problem_id);
            continue;
        }
        for (const SolutionSlot &slot : solution_paths(p, options)) {
            const DiagramSettings s = options.diagram_settings(QStringLiteral("solutions"), p.problem_id,
                                                               slot.variation_number);
            if (diagram_overflows(p.canonical_sgf, s, slot.path)) {
                out.push_back(p.problem_id);
                break;
            }
        }
    }
    return out;
}

QJsonObject SolutionVariationDetail::to_json() const {
    return {{"variation_number", variation_number},
            {"path", json_path(path)},
            {"selected", selected},
            {"area", area},
            {"width", width},
            {"height", height},
            {"required_width", required_width},
            {"required_height", required_height},
            {"overflow", overflow}};
}

// Describes every variation of the problem, printed or not, so that a choice can be made among
// them. An invalid saved choice still throws, because the selection is read through
// solution_paths.
std::vector<SolutionVariationDetail> solution_variation_details(const ProblemSnapshot &problem,
                                                                const ProblemBookOptions &options) {
    const QList<VariationPath> paths = problem_variations(problem);
    // A set, since a saved choice may name the same variation twice.
    QSet<int> selected;
    for (const SolutionSlot &slot : solution_paths(problem, options)) selected.insert(slot.variation_number);
    std::vector<SolutionVariationDetail> out;
    for (int n = 1; n <= paths.size(); ++n) {
        const VariationPath &path = paths[n - 1];
        const DiagramSettings s = options.diagram_settings(QStringLiteral("solutions"), problem.problem_id, n);
        // Anything but a side diagram is measured as a corner. A full-board entry therefore
        // reports the size a corner diagram would need, although its overflow flag is false.
        const auto [rw, rh] = required_bottom_left_size(problem.canonical_sgf, path, s.area == QStringLiteral("side"));
        out.push_back({n, path, selected.contains(n), s.area, s.width, s.height, rw, rh,
                       diagram_overflows(problem.canonical_sgf, s, path)});
    }
    return out;
}

QJsonArray selected_solution_overflows(const std::vector<ProblemSnapshot> &problems,
                                       const ProblemBookOptions &options) {
    QJsonArray out;
    for (const ProblemSnapshot &p : problems) {
        for (const SolutionVariationDetail &d : solution_variation_details(p, options)) {
            // Overflow in a variation that is not printed does no harm to the book and is left
            // out.
            if (!d.selected || !d.overflow) continue;
            QJsonObject entry = d.to_json();
            entry.insert("problem_id", p.problem_id);
            out.append(entry);
        }
    }
    return out;
}

// Finds the smallest window from the lower left that holds the points of the path. On a 19 by 19
// board, points (2,16) and (5,14) need width 6, as columns count from 0, and height 19 - 14 = 5.
// For a side diagram the width is the whole board.
std::pair<int, int> required_bottom_left_size(const QString &sgf, const VariationPath &path, bool side) {
    const shared::VariationPoints v = shared::sgf_variation_points(side ? sgf : board_sgf(sgf, "corner"), path);
    // With no points there is nothing to measure, so the smallest window of two lines each way is
    // used, or two rows over the full width for a side.
    if (v.points.isEmpty()) return side ? std::pair(v.width, 2) : std::pair(2, 2);
    // Starts one row below the board, so the first point always replaces it.
    int max_x = 0, min_y = v.height;
    for (const QPoint &p : v.points) {
        max_x = std::max(max_x, p.x());
        min_y = std::min(min_y, p.y());
    }
    const int width = side ? v.width : std::max(2, max_x + 1);
    const int height = std::max(2, v.height - min_y);
    // The minimum of 2 is applied first and the board size last, so the result never exceeds a
    // board with fewer than two lines.
    return {std::min(width, v.width), std::min(height, v.height)};
}

// Finds one task window that fits all the problems, and names the problems that force its width
// and its height. The area is checked before the list, so an unknown area is the error reported
// even when there are no problems.
QJsonObject maximum_task_diagram_size(const std::vector<ProblemSnapshot> &problems, const QString &area) {
    if (area != QStringLiteral("side") && area != QStringLiteral("corner") && area != QStringLiteral("full_board"))
        throw ValueError(QStringLiteral("Unknown diagram area: %1").arg(area));
    if (problems.empty()) throw ValueError(QStringLiteral("At least one problem is required."));
    struct Measure {
        qint64 id;
        int width, height, board_width, board_height;
    };
    std::vector<Measure> measures;
    for (const ProblemSnapshot &p : problems) {
        // Taken from the problem's own SGF, whereas the corner measurement below works on the
        // normalised one.
        const auto [bw, bh] = shared::sgf_dimensions(p.canonical_sgf);
        if (area == QStringLiteral("full_board")) {
            measures.push_back({p.problem_id, bw, bh, bw, bh});
        } else {
            const auto [w, h] = required_bottom_left_size(p.canonical_sgf, {}, area == QStringLiteral("side"));
            measures.push_back({p.problem_id, w, h, bw, bh});
        }
    }
    // Width and height are maximised separately and may come from different problems: needs of 8
    // by 5 and 6 by 9 give 8 by 9.
    int width = 0, height = 0;
    for (const Measure &m : measures) {
        width = std::max(width, m.width);
        height = std::max(height, m.height);
    }
    // A second pass is needed because the maxima are known only after all problems are measured.
    // Problems that tie for a maximum are all listed.
    QJsonArray width_ids, height_ids, list;
    for (const Measure &m : measures) {
        if (m.width == width) width_ids.append(m.id);
        if (m.height == height) height_ids.append(m.id);
        list.append(QJsonObject{{"problem_id", m.id},
                                {"width", m.width},
                                {"height", m.height},
                                {"board_width", m.board_width},
                                {"board_height", m.board_height}});
    }
    return {{"area", area},
            {"width", width},
            {"height", height},
            {"width_problem_ids", width_ids},
            {"height_problem_ids", height_ids},
            {"measurements", list}};
}

// Lists beforehand the problems for which solution_paths would throw under the "fixed" policy.
// Other policies have no required number and give an empty list. Saved choices are not considered
// here, though solution_paths lets them bypass the requirement.
QJsonArray fixed_solution_shortages(const std::vector<ProblemSnapshot> &problems, const ProblemBookOptions &options) {
    QJsonArray out;
    if (options.solution_policy != QStringLiteral("fixed")) return out;
    const int required = options.fixed_solutions;
    for (const ProblemSnapshot &p : problems) {
        // Enumeration stops soon after the required number. The count is exact whenever it falls
        // short, which is the only case where it is reported.
        const int available = static_cast<int>(variations(p.canonical_sgf, required + 1).size());
        if (available < required)
            out.append(QJsonObject{{"problem_id", p.problem_id}, {"available", available}, {"required", required}});
    }
    return out;
}

// Picks the answers in a set order: a saved choice first, then the preferred variation, extended
// to several under the "fixed" policy. A problem with more than 50 paths throws even if its saved
// choice is small.
std::vector<SolutionSlot> solution_paths(const ProblemSnapshot &problem, const ProblemBookOptions &options) {
    const QList<VariationPath> paths = problem_variations(problem);
    const int count = static_cast<int>(paths.size());
    std::vector<SolutionSlot> out;
    // A saved choice keeps its own order and repeats, and it is not held to the fixed number. If
    // it is saved but empty, the problem gets no answers.
    if (const auto saved = options.selected_variations(problem.problem_id)) {
        // Bad numbers are gathered before throwing, so that one message names them all: with 3
        // paths and a saved 2, 5, 7 it lists "Var 5, Var 7". Nothing is swapped for another
        // variation silently.
        QStringList invalid;
        for (int n : *saved) {
            if (n < 1 || n > count) invalid << QStringLiteral("Var %1").arg(n);
        }
        if (!invalid.isEmpty())
            throw ValueError(QStringLiteral("Problem #%1 no longer contains saved answer slot(s): %2. Select a "
                                            "replacement manually.")
                                 .arg(problem.problem_id)
                                 .arg(invalid.join(QStringLiteral(", "))));
        for (int n : *saved) out.push_back({n, paths[n - 1]});
        return out;
    }
    const int first = preferred(problem.canonical_sgf, options.prefer_commented_correct_answer);
    // Policies other than "fixed" keep this single answer.
    QList<int> numbers{first};
    if (options.solution_policy == QStringLiteral("fixed")) {
        // Checked before the list is extended, since preferred_first would just return fewer
        // numbers than required without complaint.
        if (count < options.fixed_solutions)
            throw ValueError(
                QStringLiteral("Problem #%1 has %2 solution(s), but the book requires %3 for every problem.")
                    .arg(problem.problem_id)
                    .arg(count)
                    .arg(options.fixed_solutions));
        numbers = preferred_first(first, count, options.fixed_solutions);
    }
    for (int n : numbers) out.push_back({n, paths[std::clamp(n, 1, count) - 1]});
    return out;
}

// Chooses answers for a problem that takes the place of another and must fill the same number of
// slots. It works from the SGF alone, without saved choices or the policy. A count of zero or less
// returns an empty list before the SGF is read.
QList<int> replacement_solution_variations(const QString &sgf, int slot_count, bool prefer_commented_correct_answer) {
    const int required = std::max(0, slot_count);
    if (required == 0) return {};
    const int count = static_cast<int>(variations(sgf, MAX_VARIATIONS + 1).size());
    if (count > MAX_VARIATIONS)
        throw ValueError(QStringLiteral("The replacement problem has more than 50 solution paths."));
    if (count < required)
        throw ValueError(
            QStringLiteral("The replacement problem has %1 solution(s), but this book has %2 answer slot(s) "
                           "for the task.")
                .arg(count)
                .arg(required));
    // With 4 paths, 2 slots and variation 3 preferred, the result is 3, 1. The checks above
    // guarantee enough variations to fill the slots without repeats.
    return preferred_first(preferred(sgf, prefer_commented_correct_answer), count, required);
}

// The index counts from 0, while the error message counts slots from 1. Inserting variation 2
// after index 0 of 3, 1 gives 3, 2, 1. An empty list always throws, as it has no slot to insert
// after.
QList<int> insert_solution_slot(const QList<int> &variations, int after_index, int variation_number) {
    if (after_index < 0 || after_index >= variations.size())
        throw core::IndexError(QStringLiteral("Answer slot %1 does not exist").arg(after_index + 1));
    // Works on a copy, so the caller's list is unchanged. A number already in the list is accepted
    // and appears twice.
    QList<int> out = variations;
    out.insert(after_index + 1, variation_number);
    return out;
}

// Finds the card after which a new one can go when a page has exactly one gap. With capacity 4 and
// positions 1, 2 and 4 taken, slot 3 is free and the anchor is 2. A full page, or one with several
// gaps, gives no anchor.
std::optional<int> insertion_anchor_for_single_free_slot(const QList<int> &occupied_positions, int capacity) {
    const QSet<int> occupied(occupied_positions.begin(), occupied_positions.end());
    QList<int> free;
    for (int p = 1; p <= capacity; ++p) {
        if (!occupied.contains(p)) free << p;
    }
    if (free.size() != 1) return std::nullopt;
    // The set has no order, so the highest position below the gap has to be searched for. If the
    // gap is slot 1, nothing lies before it and the result stays empty.
    std::optional<int> anchor;
    for (int p : occupied) {
        if (p < free.front() && (!anchor || p > *anchor)) anchor = p;
    }
    return anchor;
}

} // namespace eklo::book::problem_book
