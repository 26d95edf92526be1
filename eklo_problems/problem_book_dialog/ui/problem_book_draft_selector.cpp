/*
 * Shows the saved drafts in a sorted list and keeps the name picked from it. The constructor
 * builds the controls and fills the list in step with a sorted copy of the names, so a row number
 * is also an index into that copy. The action button and a double click end in choose, while the
 * Cancel button and a close request end in cancel. Both destroy the window, and the result stays
 * empty unless choose accepted a row.
 */
#include "eklo_problems/problem_book_dialog/ui/problem_book_draft_selector.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace eklo::problems::problem_book {

ProblemBookDraftSelector::ProblemBookDraftSelector(QWidget *parent, const Drafts &drafts, const QString &title,
                                                   const QString &prompt, const QString &action_label)
    : toolkit::TopWindow(parent) {
    setWindowTitle(title);
    resize(480, 380);
    set_min_size(360, 260);
    auto *body = new QWidget(this);
    auto *v = new QVBoxLayout(body);
    auto *text = new QLabel(prompt, body);
    text->setTextFormat(Qt::PlainText);
    v->addWidget(text);
    list_ = new QListWidget(body);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    names_ = drafts.keys();
    // Names that differ only in case compare equal here, and the stable sort leaves them in the
    // order keys() gave.
    std::stable_sort(names_.begin(), names_.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString &name : names_) {
        list_->addItem(QStringLiteral("%1  (%2 problems)").arg(name).arg(drafts.value(name).size()));
    }
    // Row 0 exists only when there is a draft; with none, no row is current and choose does
    // nothing.
    if (!names_.isEmpty()) list_->setCurrentRow(0);
    v->addWidget(list_, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel_button = new QPushButton(QStringLiteral("Cancel"), body);
    action_ = new QPushButton(action_label, body);
    buttons->addWidget(cancel_button);
    buttons->addWidget(action_);
    v->addLayout(buttons);
    setCentralWidget(body);
    connect(cancel_button, &QPushButton::clicked, this, &ProblemBookDraftSelector::cancel);
    connect(action_, &QPushButton::clicked, this, &ProblemBookDraftSelector::choose);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { choose(); });
    on_close_request([this] { cancel(); });
}

void ProblemBookDraftSelector::choose() {
    const int row = list_->currentRow();
    // In single selection mode a Ctrl click can clear the selection while the row stays current,
    // so both are checked.
    if (row < 0 || row >= names_.size() || list_->selectedItems().isEmpty()) return;
    // Taken from the names, not from the item text, which also carries the problem count.
    result_ = names_[row];
    destroy_window();
}

void ProblemBookDraftSelector::cancel() {
    result_.reset();
    destroy_window();
}

std::optional<QString> select_problem_book_draft(QWidget *parent, const Drafts &drafts, const QString &title,
                                                 const QString &prompt, const QString &action_label) {
    return toolkit::ask_modal(new ProblemBookDraftSelector(parent, drafts, title, prompt, action_label));
}

} // namespace eklo::problems::problem_book
