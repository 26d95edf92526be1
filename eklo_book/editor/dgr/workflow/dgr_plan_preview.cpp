/*
 * Renders an import plan as text and shows it in a window of its own. The counts and the body are
 * built once, when the window opens, so it keeps no link to the plan and does not follow later
 * changes to it.
 */
#include "eklo_book/editor/dgr/workflow/dgr_plan_preview.h"

#include "eklo_core/toolkit/top_window.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace eklo::book::editor::dgr_workflows {

QString plan_summary(const ImportPlan &plan) {
    // Each arg call fills the lowest marker left, so the calls must follow the order of the
    // labels.
    return QStringLiteral("Records: %1    Links: %2    Errors: %3    Warnings: %4")
        .arg(plan.records.size())
        .arg(plan.link_count)
        .arg(plan.errors.size())
        .arg(plan.warnings.size());
}

// Error and warning sections appear only when they have entries, each closed by a blank line;
// MAPPING is written even for a plan without records.
QString plan_preview_text(const ImportPlan &plan) {
    QStringList lines;
    if (!plan.errors.isEmpty()) {
        lines << QStringLiteral("ERRORS");
        for (const QString &error : plan.errors) lines << QStringLiteral("! ") + error;
        lines << QString();
    }
    if (!plan.warnings.isEmpty()) {
        lines << QStringLiteral("WARNINGS");
        for (const QString &warning : plan.warnings) lines << QStringLiteral("- ") + warning;
        lines << QString();
    }
    lines << QStringLiteral("MAPPING");
    for (const PlanRecord &record : plan.records) {
        // The two-argument form substitutes in one pass, so a label that itself contains "%1" is
        // printed unchanged.
        lines << QStringLiteral("[%1] %2").arg(record.mode.toUpper(), record.label);
        for (const QVariantMap &target : record.targets)
            lines << QStringLiteral("    Var %1 -> page %2, position %3: %4")
                         .arg(target.value("n_var").toString(), target.value("page").toString(),
                              target.value("position").toString(), target.value("title").toString());
    }
    return lines.join(QLatin1Char('\n'));
}

// Returns at once, without waiting for the user. The window deletes itself on close, so a caller
// must not use the pointer after that.
QWidget *show_structured_series_dgr_plan(const ImportPlan &plan, QWidget *parent) {
    auto *window = new toolkit::TopWindow(parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Structured DGR Mapping Preview"));
    window->resize(920, 650);
    auto *central = new QWidget(window);
    auto *column = new QVBoxLayout(central);
    auto *summary = new QLabel(plan_summary(plan), central);
    QFont bold = summary->font();
    bold.setBold(true);
    summary->setFont(bold);
    column->addWidget(summary);
    auto *text = new QPlainTextEdit(plan_preview_text(plan), central);
    text->setReadOnly(true);
    // Keeps each target on one line; long titles scroll sideways.
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    column->addWidget(text, 1);
    window->setCentralWidget(central);
    window->show();
    return window;
}

} // namespace eklo::book::editor::dgr_workflows
