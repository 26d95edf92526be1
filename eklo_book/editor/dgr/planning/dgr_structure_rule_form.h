#pragma once
// What the section-rule window and the rule analysis of the DGR workflow window decide without a
// window: the list columns and form fields of a rule, a rule built from the form, the standard
// templates and page-cycle choices, the section picker's rows, the proposals an analysis adds to
// the mapping, and the source paths a mapping is resolved under.
#include "eklo_book/editor/dgr/planning/dgr_structure_rules.h"
#include "eklo_book/editor/dgr/planning/dgr_workflow_source.h"
#include "eklo_book/editor/profiles/book_section_structure.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace eklo::book::editor::dgr_structure_rules {

inline const QString RULES_KEY = QStringLiteral("section_rules");
inline const QStringList CYCLE_CHOICES = {"1-1", "1-3", "Main Text / custom"};
inline const QString NO_RULES = QString::fromUtf8("Add section rules using Section rules… first.");
inline const QString TEMPLATE_LINES_MESSAGE = QStringLiteral(
    "Use one unique role = template per line; alternatives can be separated by |.");

// The form of one rule as the window shows it; texts as typed.
struct RuleForm {
    QString name;
    bool enabled = true;
    QString structure;
    QString folder;
    QString scope;
    QString first, last, h1, h2;
    QString tasks_rule; // the linked rule's name when it is among the rules, else as stored
    QString templates;  // "role = template" lines
    QJsonObject cycle;
};

// "✓ <name>" or "— <name>", "H1=<H1> H2=<H2> / <scope> <first>–<last>", structure, folder.
QStringList rule_columns(const StructureRule &rule);
RuleForm form_of(const StructureRule &rule, const QList<StructureRule> &rules);
// The standard "role = template" lines of a structure.
QString standard_templates(const QString &structure);
// "Tasks: 3 × 3 → Answers: 3 groups → Answers: 2, 2 variants"; a mixed page "Tasks and answers on one page".
QString cycle_summary(const QJsonObject &cycle);
// "1-1": preset "1"; "1-3": preset "26"; "Main Text / custom": the book's saved scheme, else preset "1".
QJsonObject cycle_for_choice(const QString &choice, const QJsonObject &saved_scheme = {});

// The rule of the form, validated: ValueError with the template-line, tasks-rule, range,
// validation or unique-name message. `editing_id`: the id of the rule being edited (a new rule
// gets 32 random hexadecimal digits).
StructureRule rule_from_form(const RuleForm &form, const QList<StructureRule> &rules,
                             const std::optional<QString> &editing_id);
// The list with the rule replacing the one of its id, or appended.
QList<StructureRule> with_rule(QList<StructureRule> rules, const StructureRule &rule);
QList<StructureRule> sorted_rules(QList<StructureRule> rules);

// Rules of a saved workflow form, and the form with the rules stored in rule order.
QList<StructureRule> rules_of(const QJsonObject &settings);
QJsonObject with_rules(QJsonObject settings, const QList<StructureRule> &rules);

// The section picker: "H1 / H2 / H3" ("—" for a missing level), PDF page, title.
QStringList section_row(const book_section_structure::HeadingNode &node);
// A rule's selection set to one heading node: scope "H<level>", first = last = its number, the
// numbers of the levels above as H1 and H2.
void pick_section(RuleForm &form, const book_section_structure::HeadingNode &node);

// The analysis's proposals taken into the mapping, and the form's seen sources, rule context and
// proposal version updated. Returns how many proposals were taken.
int merge_proposals(const RuleAnalysis &analysis, const QList<StructureRule> &rules, QJsonObject &settings,
                    dgr_workflows::SourceMapping &mapping);
// Canonical JSON of the rules (keys sorted, non-ASCII as it is).
QString rule_context(const QList<StructureRule> &rules);

// File name -> path of every source; then each other mapping name found in exactly one folder of
// the rules.
QMap<QString, QString> source_paths(const RuleAnalysis &analysis, const dgr_workflows::SourceMapping &mapping,
                                    const QList<StructureRule> &section_rules);

// "<sources> files / <frames> frames. <unmatched> files outside templates: manual / visual mapping. "
// and the first three issues.
QString analysis_status(const RuleAnalysis &analysis);
// "p<page> / #<position>  <title>"
QString frame_choice(const BookTarget &frame);

} // namespace eklo::book::editor::dgr_structure_rules
