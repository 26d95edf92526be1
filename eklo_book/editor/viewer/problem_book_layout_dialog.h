#pragma once
// "Problem Book Layout": the generation options of a generated problem book (page format, answer
// order, grids, templates, card contents, standard headings, PDF styles, front matter) edited and
// handed to a rebuild. The dialog stores nothing itself; its owner runs the rebuild and reports
// back through rebuild_failed() or closes it.
#include "eklo_book/problem_book/problem_book_options.h"
#include "eklo_core/toolkit/top_window.h"

#include <QList>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace eklo::book {

class ProblemBookLayoutPlans;

class ProblemBookLayoutDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    // Starts the rebuild of the validated options; runs on this thread and returns at once.
    using StartRebuild = std::function<void(ProblemBookLayoutDialog &dialog)>;
    // `options` already carries its book-information text; `output_folder` is where the new PDF goes.
    ProblemBookLayoutDialog(QWidget *owner, qint64 book_id, problem_book::ProblemBookOptions options,
                            QString output_folder, StartRebuild start_rebuild);

    // "Save and Rebuild": the controls into `options`, validated ("Problem Book Layout" error box
    // and nothing started on a fault), then the button disabled and the rebuild started.
    void apply();
    // A copy of the options with the "Layout" tab's values as they stand: page format, answer
    // order, the four grid numbers, both templates and "Print problem question"; with
    // `all_check_boxes` also the frames and the commented-answer preference. Not validated.
    problem_book::ProblemBookOptions layout_draft(bool all_check_boxes) const;
    // The layout-plan buttons run these from now on (they stay disabled until then).
    void set_layout_plans(std::shared_ptr<ProblemBookLayoutPlans> plans);
    const std::shared_ptr<ProblemBookLayoutPlans> &layout_plans() const { return layout_plans_; }
    // A finished rebuild that failed: the button back, "Rebuild failed." and the error box.
    void rebuild_failed(const QString &error);

    qint64 book_id = 0;
    problem_book::ProblemBookOptions options; // the one options object the dialog edits
    QString output_folder;

    // "Layout"
    QComboBox *page_format = nullptr;
    QComboBox *answer_order = nullptr;
    QSpinBox *task_rows = nullptr, *task_columns = nullptr;
    QSpinBox *solution_rows = nullptr, *solution_columns = nullptr;
    QComboBox *problem_template = nullptr;
    QComboBox *answer_template = nullptr;
    QCheckBox *include_questions = nullptr;
    QCheckBox *show_content_frames = nullptr;
    QCheckBox *prefer_commented_correct = nullptr;
    QPushButton *preview_structure = nullptr, *edit_chapters = nullptr, *layout_revisions = nullptr;
    // "Default Text && Styles"
    QLineEdit *standard_question = nullptr, *standard_answer_1 = nullptr, *standard_answer_2 = nullptr;
    QCheckBox *replace_headings = nullptr;
    struct StyleRow {
        QComboBox *font = nullptr;
        QDoubleSpinBox *size = nullptr;
    };
    QList<StyleRow> styles; // Regular, H1, H2, H3
    // "Front Matter"
    QCheckBox *preface_enabled = nullptr, *author_page_enabled = nullptr, *pad_for_booklet = nullptr;
    QPlainTextEdit *book_info = nullptr, *preface = nullptr, *author_page = nullptr;

    QLabel *status = nullptr;
    QPushButton *save_button = nullptr;
    QPushButton *cancel_button = nullptr;

private:
    QWidget *layout_tab();
    QWidget *styles_tab();
    QWidget *front_matter_tab();
    void write_layout_tab(problem_book::ProblemBookOptions &target, bool all_check_boxes) const;
    StartRebuild start_rebuild_;
    std::shared_ptr<ProblemBookLayoutPlans> layout_plans_;
};

// The display names of the answer orders and their stored codes, in the choice's order.
inline const QList<std::pair<QString, QString>> ANSWER_ORDER_CHOICES = {
    {QStringLiteral("All problems, then all answers"), QStringLiteral("after_book")},
    {QStringLiteral("Answers after each problem page"), QStringLiteral("after_task_page")},
};

} // namespace eklo::book
