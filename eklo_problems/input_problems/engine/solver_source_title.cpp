/*
 * Builds the solver's caption from the first source that is known, in a fixed order: file path,
 * book position, 101weiqi id, Go Problems id, then the bare title.
 */
#include "eklo_problems/input_problems/engine/solver_source_title.h"

namespace eklo::problems::input {

namespace {

QString with_title(const QString &title, const QString &text) { return title.isEmpty() ? text : title + " — " + text; }

} // namespace

QString solver_source_title(const SolverSource &source) {
    const QString title = source.title.trimmed();
    if (!source.last_sgf_path.isEmpty()) return with_title(title, source.last_sgf_path);
    // Page, diagram and variant count only with a book id, and unset ones are skipped: book 5 with
    // diagram 3 and no page reads "Book #5, diagram 3".
    if (source.book_id) {
        QString text = "Book #" + QString::number(*source.book_id);
        if (source.page_num) text += ", page " + QString::number(*source.page_num);
        if (source.dia_id) text += ", diagram " + QString::number(*source.dia_id);
        if (source.n_var) text += ", variant " + QString::number(*source.n_var);
        return with_title(title, text);
    }
    // A missing key gives an invalid QVariant, whose text is empty, so the next source is tried.
    const QString weiqi = source.settings.value("weiqi101_problem_id").toString();
    if (!weiqi.isEmpty()) return with_title(title, "101weiqi #" + weiqi);
    const QString goproblems = source.settings.value("goproblems_source_id").toString();
    if (!goproblems.isEmpty()) return with_title(title, "Go Problems #" + goproblems);
    return title.isEmpty() ? QStringLiteral("Input Problems — current diagram") : title;
}

} // namespace eklo::problems::input
