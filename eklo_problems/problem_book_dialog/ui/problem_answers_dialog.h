#pragma once
// The answers of one problem in the book: which SGF branches are printed (Answer 1 always), and
// the individual answer area of any of them. Works on the options it was given; its result is
// read once it has closed.
#include "eklo_book/problem_book/problem_book_options.h"
#include "eklo_book/problem_book/problem_book_plan.h"
#include "eklo_core/toolkit/top_window.h"

#include <QVariantMap>

#include <optional>
#include <utility>

class QComboBox;
class QLabel;
class QSpinBox;

namespace eklo::toolkit {
class TreeTable;
}

namespace eklo::problems::problem_book {

// The answer numbers (Answer 1 first, the others ascending) and the problem's overrides
// "{problem id}:{number}" -> {area, width, height}.
using AnswersResult = std::pair<QList<int>, QMap<QString, QVariantMap>>;

class ProblemAnswersDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    // core::ValueError when the problem's answers cannot be listed (an unreadable SGF, more than 50
    // answer paths, a saved answer number the SGF no longer has).
    ProblemAnswersDialog(QWidget *parent, const book::problem_book::ProblemSnapshot &problem,
                         book::problem_book::ProblemBookOptions options);
    const std::optional<AnswersResult> &result() const { return result_; }
    int answer_one() const { return answer_one_; }

    void highlight(const QList<int> &numbers);
    QList<int> highlighted() const;
    void include_exclude();
    void apply_to_highlighted();
    void expand_selected_to_fit();
    void ok();
    void cancel();

    toolkit::TreeTable *table() const { return table_; }
    QLabel *intro() const { return intro_; }
    QLabel *preview() const { return preview_; }
    QComboBox *area() const { return area_; }
    QSpinBox *width() const { return width_; }
    QSpinBox *height() const { return height_; }

private:
    void refill(const QList<int> &keep);
    void show_highlighted();
    QList<int> chosen() const;
    QString key(int number) const;

    book::problem_book::ProblemSnapshot problem_;
    book::problem_book::ProblemBookOptions options_;
    std::vector<book::problem_book::SolutionVariationDetail> details_;
    int answer_one_ = 1;
    std::optional<AnswersResult> result_;
    toolkit::TreeTable *table_ = nullptr;
    QLabel *intro_ = nullptr, *preview_ = nullptr;
    QComboBox *area_ = nullptr;
    QSpinBox *width_ = nullptr, *height_ = nullptr;
};

} // namespace eklo::problems::problem_book
