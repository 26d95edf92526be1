/*
 * Builds a window with three text tabs from one record and shows it at the end of the constructor.
 * The texts are made once from the record, so later changes to it do not appear here. The tabs
 * stay reachable through the accessors, and the owner is linked only by its destroyed signal.
 */
#include "eklo_problems/unified_editor/problem_view_dialog.h"

#include "eklo_core/toolkit/notebook.h"
#include "eklo_problems/unified_editor/problem_view_text.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace eklo::problems {

namespace {

// Fields wrap to the window's width, while SGF keeps its own lines and scrolls sideways. Read-only
// text can still be selected and copied.
QPlainTextEdit *read_only_text(const QString &text, bool wrap, QWidget *parent) {
    auto *edit = new QPlainTextEdit(parent);
    edit->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    edit->setPlainText(text);
    edit->setReadOnly(true);
    return edit;
}

} // namespace

// Without a parent, so the window manager does not keep it above the owner; the owner's end still
// closes it.
ProblemViewDialog::ProblemViewDialog(QWidget *owner, const ProblemRecord &record) : toolkit::TopWindow(nullptr) {
    setWindowTitle(QStringLiteral("Problem #%1").arg(record.value(QStringLiteral("problem_id")).toString()));
    resize(1050, 720);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 8, 8);
    tabs_ = new toolkit::Notebook(central);
    const QVariant canonical = record.value(QStringLiteral("canonical_sgf"));
    fields_ = read_only_text(problem_fields_json(record), true, tabs_);
    canonical_ = read_only_text(canonical.isNull() ? QString() : canonical.toString(), false, tabs_);
    original_ = read_only_text(original_sgf_text(record.value(QStringLiteral("origins"))), false, tabs_);
    tabs_->add(fields_, QStringLiteral("Fields"));
    tabs_->add(canonical_, QStringLiteral("Canonical SGF"));
    tabs_->add(original_, QStringLiteral("Original SGF"));
    layout->addWidget(tabs_);
    setCentralWidget(central);
    // Without an owner nothing is connected, and the window lives until it is closed itself. The
    // QPointer guards against a window that is already gone when the signal arrives.
    if (owner) {
        QPointer<ProblemViewDialog> self(this);
        connect(owner, &QObject::destroyed, this, [self] {
            if (self) self->destroy_window();
        });
    }
    show();
}

} // namespace eklo::problems
