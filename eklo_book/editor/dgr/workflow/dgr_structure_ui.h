#pragma once
// The section-rule commands of the DGR workflow window: the "Rules for book sections" window in
// which a book's section rules are edited and saved, the rule analysis that fills the window's
// review state, and the source paths a mapping is resolved under while an analysis is current.
#include "eklo_book/editor/dgr/planning/dgr_structure_rule_form.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_host.h"
#include "eklo_book/generator/scheme_dialog.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <optional>

namespace eklo::book::editor::dgr_structure_rules {

// Heading nodes of the book to choose a rule's section from.
class SectionPicker : public toolkit::TopWindow {
    Q_OBJECT
public:
    SectionPicker(QWidget *owner, const QList<book_section_structure::HeadingNode> &nodes,
                  std::function<void(const book_section_structure::HeadingNode &)> use);
    void use_selected();

    toolkit::TreeTable *list = nullptr;

private:
    QList<book_section_structure::HeadingNode> nodes_;
    std::function<void(const book_section_structure::HeadingNode &)> use_;
};

class StructureRulesWindow : public toolkit::TopWindow {
    Q_OBJECT
public:
    StructureRulesWindow(dgr_workflows::DgrWorkflowHost &host, QList<StructureRule> rules);

    RuleForm form() const;
    void load_rule(const StructureRule &rule);
    void new_rule();
    // Shows a failure in the box "Section rule"; false then, and nothing changes.
    bool add_or_update_rule();
    void remove_rule();
    void save_rules();
    void use_standard_templates();
    void choose_cycle(const QString &choice);
    // "Edit page cycle…": the page-cycle scheme dialog on the current cycle; its saved scheme
    // becomes the current cycle.
    generator::SchemeDialog *edit_cycle();
    void choose_section();

    const QList<StructureRule> &rules() const { return rules_; }
    const std::optional<QString> &editing_id() const { return editing_id_; }
    SectionPicker *section_picker() const { return picker_; }

    toolkit::TreeTable *list = nullptr;
    QLineEdit *name = nullptr;
    QCheckBox *enabled = nullptr;
    QComboBox *structure = nullptr;
    QLineEdit *folder = nullptr;
    QComboBox *scope = nullptr;
    QLineEdit *first = nullptr, *last = nullptr, *h1 = nullptr, *h2 = nullptr, *tasks_rule = nullptr;
    QPlainTextEdit *templates = nullptr;
    QComboBox *cycle_choice = nullptr;
    QLabel *cycle_label = nullptr;

private:
    void fill_list();
    StructureRule blank_rule(const QString &name) const;

    dgr_workflows::DgrWorkflowHost &host_;
    QList<StructureRule> rules_;
    std::optional<QString> editing_id_;
    QJsonObject cycle_;
    QPointer<SectionPicker> picker_;
    QPointer<generator::SchemeDialog> scheme_dialog_;
};

class StructureRuleActions {
public:
    explicit StructureRuleActions(dgr_workflows::DgrWorkflowHost &host) : host_(host) {}

    // Opens the rules window over the workflow window; returns at once.
    void edit_structure_rules();
    // ValueError NO_RULES without rules, and the errors of the analysis and of mapping resolution;
    // the mapping is then unchanged.
    void analyze_structure_rules(const std::optional<QList<StructureRule>> &selected_rules = std::nullopt);
    // Nothing without a current rule analysis.
    std::optional<QMap<QString, QString>> mapping_source_paths();

    StructureRulesWindow *rules_window() const { return rules_window_; }

protected:
    dgr_workflows::DgrWorkflowHost &host_;

private:
    QPointer<StructureRulesWindow> rules_window_;
};

} // namespace eklo::book::editor::dgr_structure_rules
