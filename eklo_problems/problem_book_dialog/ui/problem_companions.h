#pragma once
// The windows the problem book dialog opens beside its list: a problem of the database in the
// problem editor, the preview of one problem, the picker that searches the database and adds to
// the book list, and the question about problems with too few answers.
#include "eklo_core/toolkit/top_window.h"

#include <QImage>
#include <QJsonArray>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace eklo::toolkit {
class TreeTable;
}

namespace eklo::problems {
class ProblemRecord;
class ProblemViewDialog;
class UnifiedProblemsRepository;
namespace input {
class VedavAdaredidWindow;
}
} // namespace eklo::problems

namespace eklo::problems::problem_book {

// The problem in a new problem editor attached to it; none when it is missing or the editor fails
// (both reported in an "Edit SGF" box).
input::VedavAdaredidWindow *_open_problem_in_editor(QWidget *parent, UnifiedProblemsRepository *repository,
                                                    qint64 problem_id, std::function<void()> after_save = nullptr,
                                                    std::function<void()> after_close = nullptr);

// "Details": one problem record in a new read-only problem view window.
ProblemViewDialog *show_problem_details(QWidget *owner, const ProblemRecord &record);

// The two images of a problem's preview, or the text shown instead of each.
struct PreviewImages {
    QImage position, solution;
    QString position_text, solution_text;
};
PreviewImages problem_preview_images(UnifiedProblemsRepository *repository, qint64 problem_id, int side = 330);

class ProblemDiagramPreview : public toolkit::TopWindow {
    Q_OBJECT
public:
    ProblemDiagramPreview(QWidget *parent, UnifiedProblemsRepository *repository, qint64 problem_id);
    void update_problem(qint64 problem_id);
    qint64 problem_id() const { return problem_id_; }
    QLabel *position() const { return position_; }
    QLabel *solution() const { return solution_; }

private:
    UnifiedProblemsRepository *repository_;
    qint64 problem_id_ = 0;
    QLabel *position_ = nullptr, *solution_ = nullptr;
};

class ProblemBookPicker : public toolkit::TopWindow {
    Q_OBJECT
public:
    ProblemBookPicker(QWidget *parent, UnifiedProblemsRepository *repository,
                      std::function<void(const QList<qint64> &)> on_add);
    void refresh();
    void add_selected();
    void show_details();
    void edit_sgf();
    void close_picker();

    QLineEdit *search() const { return search_; }
    toolkit::TreeTable *table() const { return table_; }
    QLabel *status() const { return status_; }
    QTabWidget *preview_tabs() const { return tabs_; }
    QLabel *position() const { return position_; }
    QLabel *solution() const { return solution_; }

private:
    void schedule_preview();
    void show_preview();
    QList<qint64> selected_ids() const;

    UnifiedProblemsRepository *repository_;
    std::function<void(const QList<qint64> &)> on_add_;
    QLineEdit *search_ = nullptr;
    toolkit::TreeTable *table_ = nullptr;
    QLabel *status_ = nullptr, *position_ = nullptr, *solution_ = nullptr;
    QTabWidget *tabs_ = nullptr;
    toolkit::TimerId preview_timer_ = 0;
};

class SolutionShortageDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    // Entries {problem_id, available, required}.
    SolutionShortageDialog(QWidget *parent, const QJsonArray &shortages);
    // "continue", "edit" or none.
    const std::optional<QString> &result() const { return result_; }
    QPlainTextEdit *lines() const { return lines_; }
    void choose(const std::optional<QString> &result);

private:
    std::optional<QString> result_;
    QPlainTextEdit *lines_ = nullptr;
};

} // namespace eklo::problems::problem_book
