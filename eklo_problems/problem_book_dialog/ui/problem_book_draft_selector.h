#pragma once
// The list of saved problem-book drafts to choose one from: names without regard to case, each
// with its size; a double click or the action button chooses, Cancel and the title bar do not.
#include "eklo_core/toolkit/top_window.h"
#include "eklo_problems/problem_book_dialog/problem_book_drafts.h"

#include <QString>

#include <optional>

class QListWidget;
class QPushButton;

namespace eklo::problems::problem_book {

class ProblemBookDraftSelector : public toolkit::TopWindow {
    Q_OBJECT
public:
    ProblemBookDraftSelector(QWidget *parent, const Drafts &drafts,
                             const QString &title = QStringLiteral("Edit Problem Book Draft"),
                             const QString &prompt = QStringLiteral("Saved drafts:"),
                             const QString &action_label = QStringLiteral("Open"));
    const std::optional<QString> &result() const { return result_; }
    void choose();
    void cancel();

    QListWidget *list() const { return list_; }
    QPushButton *action_button() const { return action_; }

private:
    QStringList names_;
    std::optional<QString> result_;
    QListWidget *list_ = nullptr;
    QPushButton *action_ = nullptr;
};

// Shows the selector, waits until it closes and gives the chosen name.
std::optional<QString> select_problem_book_draft(QWidget *parent, const Drafts &drafts,
                                                 const QString &title = QStringLiteral("Edit Problem Book Draft"),
                                                 const QString &prompt = QStringLiteral("Saved drafts:"),
                                                 const QString &action_label = QStringLiteral("Open"));

} // namespace eklo::problems::problem_book
