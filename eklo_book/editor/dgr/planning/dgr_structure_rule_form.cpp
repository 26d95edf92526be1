/*
 * Converts structure rules between stored JSON, editable form texts and list rows, and carries the
 * outcome of a rule analysis into a saved mapping. An edit can run from form_of to rule_from_form,
 * which throws ValueError on bad input, then through with_rule to with_rules, which puts the
 * sorted list into the settings. merge_proposals takes its own path: it reads the analysis and
 * writes both the mapping and the settings passed to it. The settings object is the shared state,
 * holding the rules, their context text and the file names already offered.
 */
#include "eklo_book/editor/dgr/planning/dgr_structure_rule_form.h"

#include "eklo_book/editor/dgr/planning/page_cycle_scheme.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>

namespace eklo::book::editor::dgr_structure_rules {

namespace bss = book_section_structure;
namespace dw = dgr_workflows;
using core::ValueError;

namespace {

// Whole numbers print without a decimal point; a value kept as text appears as stored, and null
// gives an empty text.
QString shown(const QJsonValue &value) {
    if (value.isDouble()) return QString::number(value.toInteger());
    return value.toVariant().toString();
}

// Zero padding keeps each word at eight digits, so 0x1f contributes "0000001f" and the length
// stays fixed.
QString random_id() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words, 4);
    QString id;
    for (quint32 w : words) id += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return id;
}

} // namespace

QStringList rule_columns(const StructureRule &rule) {
    // A blank level is shown as "*" because the file check treats both as "any number".
    const QString h1 = rule.h1.isEmpty() ? QStringLiteral("*") : rule.h1;
    const QString h2 = rule.h2.isEmpty() ? QStringLiteral("*") : rule.h2;
    return {(rule.enabled ? QString::fromUtf8("✓ ") : QString::fromUtf8("— ")) + rule.name,
            QString::fromUtf8("H1=%1 H2=%2 / %3 %4–%5").arg(h1, h2, rule.scope, shown(rule.first), shown(rule.last)),
            rule.structure, rule.folder};
}

RuleForm form_of(const StructureRule &rule, const QList<StructureRule> &rules) {
    RuleForm f;
    f.name = rule.name;
    f.enabled = rule.enabled;
    f.structure = rule.structure;
    f.folder = rule.folder;
    f.scope = rule.scope;
    f.first = shown(rule.first);
    f.last = shown(rule.last);
    f.h1 = rule.h1;
    f.h2 = rule.h2;
    f.tasks_rule = rule.tasks_rule;
    // The link is stored as an id but shown as a name. If the linked rule is no longer in the
    // list, the id stays in the field, and rule_from_form accepts either.
    for (const StructureRule &r : rules)
        if (!rule.tasks_rule.isEmpty() && r.id == rule.tasks_rule) f.tasks_rule = r.name;
    QStringList lines;
    for (const auto &[role, text] : rule.templates) lines << role + QStringLiteral(" = ") + text;
    f.templates = lines.join(u'\n');
    f.cycle = rule.cycle;
    return f;
}

QString standard_templates(const QString &structure) {
    const QString task = QStringLiteral("task = {prefix}_{H1}-p{task}.DGR");
    const QString answer = QStringLiteral("answer = {prefix}_{H1}-p{task}{variant}.DGR");
    // An unknown structure gives index -1 and so gets the same diagram template as index 0.
    switch (STRUCTURES.indexOf(structure)) {
    case 1: return QStringLiteral("game = {prefix}-{H1}-{H2}-{number}.DGR");
    case 2: return task + u'\n' + answer;
    case 3: return task;
    case 4: return answer;
    default: return QStringLiteral("diagram = {prefix}-{H1}-{H2}-{number}.DGR");
    }
}

// Pages with a role not handled here are left out of the summary, and a cycle without pages gives
// an empty text.
QString cycle_summary(const QJsonObject &cycle) {
    QStringList parts;
    for (const QJsonValue &value : cycle.value("pages").toArray()) {
        const QJsonObject page = value.toObject();
        const QString role = page.value("role").toString();
        if (role == QLatin1String("tasks"))
            parts << QString::fromUtf8("Tasks: %1 × %2")
                         .arg(page.value("rows").toInt())
                         .arg(page.value("columns").toInt());
        else if (role == QLatin1String("answers") && page.value("grouping").toString() == QLatin1String("counts")) {
            QStringList counts;
            for (const QJsonValue &c : page.value("counts").toArray()) counts << QString::number(c.toInt());
            parts << QStringLiteral("Answers: %1 variants").arg(counts.join(QStringLiteral(", ")));
        } else if (role == QLatin1String("answers"))
            parts << QStringLiteral("Answers: %1 groups").arg(page.value("groups").toInt());
        else if (role == QLatin1String("mixed")) parts << QStringLiteral("Tasks and answers on one page");
    }
    return parts.join(QString::fromUtf8(" → "));
}

// The custom choice with no saved scheme, and a text that is not among the choices, both fall
// through to preset "1".
QJsonObject cycle_for_choice(const QString &choice, const QJsonObject &saved_scheme) {
    if (choice == CYCLE_CHOICES[1]) return page_cycle_scheme::preset(QStringLiteral("26"));
    if (choice == CYCLE_CHOICES[2] && !saved_scheme.isEmpty()) return saved_scheme;
    return page_cycle_scheme::preset(QStringLiteral("1"));
}

// Builds the rule on a copy, so the list passed in stays as it was even when a check throws.
// Parsing errors come first, then those of validate_rule, then the name clash; adding the result
// to the list is left to with_rule.
StructureRule rule_from_form(const RuleForm &form, const QList<StructureRule> &rules,
                             const std::optional<QString> &editing_id) {
    StructureRule rule;
    for (const StructureRule &r : rules)
        if (editing_id && r.id == *editing_id) rule = r; // keys the form does not show stay
    rule.id = editing_id ? *editing_id : random_id();
    rule.name = form.name.trimmed();
    rule.enabled = form.enabled;
    rule.structure = form.structure.trimmed();
    rule.folder = form.folder.trimmed();
    rule.scope = form.scope.trimmed();
    // The range is stored as a JSON number even though it was typed as text; text that is not a
    // whole number ends the conversion.
    const auto number = [](const QString &text) -> QJsonValue {
        const std::optional<int> n = bss::whole_number(QJsonValue(text.trimmed()));
        if (!n) throw ValueError("Enter a valid section/page range.");
        return *n;
    };
    rule.first = number(form.first);
    rule.last = number(form.last);
    rule.h1 = form.h1.trimmed();
    rule.h2 = form.h2.trimmed();
    // An edited rule starts as a copy of the old one, so its templates must be dropped before the
    // typed lines are appended.
    rule.templates.clear();
    QSet<QString> roles;
    for (const QString &line : form.templates.split(u'\n')) {
        if (line.trimmed().isEmpty()) continue;
        // The split is at the first "=", so a template may itself contain that sign.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) throw ValueError(TEMPLATE_LINES_MESSAGE);
        const QString role = line.left(eq).trimmed(), text = line.mid(eq + 1).trimmed();
        // Roles must be unique because to_json stores the templates under the role as key, where a
        // second line would overwrite the first.
        if (roles.contains(role)) throw ValueError(TEMPLATE_LINES_MESSAGE);
        roles.insert(role);
        rule.templates.append({role, text});
    }
    // Clearing first lets an emptied field remove an existing link.
    rule.tasks_rule.clear();
    const QString linked = form.tasks_rule.trimmed();
    if (!linked.isEmpty()) {
        QList<const StructureRule *> named;
        // A rule counts once even if both its name and id match. Two rules sharing the typed name
        // give two entries, and the link is refused as ambiguous.
        for (const StructureRule &r : rules)
            if (r.name == linked || r.id == linked) named << &r;
        if (named.size() != 1) throw ValueError("Choose the exact name of one saved tasks rule.");
        rule.tasks_rule = named.first()->id;
    }
    rule.cycle = form.cycle;
    validate_rule(rule);
    // Comparing ids first keeps an edited rule from clashing with its own stored name.
    for (const StructureRule &r : rules)
        if (r.id != rule.id && r.name == rule.name) throw ValueError("Rule names must be unique.");
    return rule;
}

QList<StructureRule> with_rule(QList<StructureRule> rules, const StructureRule &rule) {
    for (StructureRule &r : rules)
        if (r.id == rule.id) {
            r = rule;
            return rules;
        }
    rules << rule;
    return rules;
}

QList<StructureRule> sorted_rules(QList<StructureRule> rules) {
    // Stable sorting leaves rules with equal keys in their previous order.
    std::stable_sort(rules.begin(), rules.end(), [](const StructureRule &a, const StructureRule &b) {
        return rule_sort_key(a) < rule_sort_key(b);
    });
    return rules;
}

QList<StructureRule> rules_of(const QJsonObject &settings) {
    // A missing or non-array entry gives an empty list rather than an error.
    QList<StructureRule> rules;
    for (const QJsonValue &value : settings.value(RULES_KEY).toArray())
        rules << StructureRule::from_json(value.toObject());
    return rules;
}

QJsonObject with_rules(QJsonObject settings, const QList<StructureRule> &rules) {
    QJsonArray list;
    for (const StructureRule &r : sorted_rules(rules)) list.append(r.to_json());
    settings.insert(RULES_KEY, list);
    return settings;
}

// A gap in the path is kept visible: levels 1 = 2 and 3 = 4 without level 2 give "2 / — / 4".
QStringList section_row(const bss::HeadingNode &node) {
    QStringList levels;
    for (int level = 1; level <= 3; ++level)
        levels << (node.path.contains(level) ? QString::number(node.path.value(level)) : QString::fromUtf8("—"));
    return {levels.join(QStringLiteral(" / ")), QString::number(node.page), node.title};
}

// For an H3 node with path 2, 5, 4 the form gets first and last "4", H1 "2" and H2 "5". Levels
// that do not lie above the node are blanked, so values from an earlier pick do not linger.
void pick_section(RuleForm &form, const bss::HeadingNode &node) {
    form.scope = QStringLiteral("H%1").arg(node.level);
    form.first = form.last = QString::number(node.number);
    form.h1 = node.level > 1 && node.path.contains(1) ? QString::number(node.path.value(1)) : QString();
    form.h2 = node.level > 2 && node.path.contains(2) ? QString::number(node.path.value(2)) : QString();
}

// The order of the list is part of the text, so reordering rules counts as a change when
// merge_proposals compares contexts.
QString rule_context(const QList<StructureRule> &rules) {
    QJsonArray list;
    for (const StructureRule &r : rules) list.append(r.to_json());
    return QString::fromUtf8(core::to_json_text(list, -1));
}

// Adds proposals without replacing anything: a name already mapped keeps its entry and an occupied
// frame keeps its file. Names seen in an earlier run under the same rules are passed over, so a
// pair the user removed does not return until the rules change.
int merge_proposals(const RuleAnalysis &analysis, const QList<StructureRule> &rules, QJsonObject &settings,
                    dw::SourceMapping &mapping) {
    QSet<dw::Frame> occupied = dw::assigned_slots(mapping);
    const QString context = rule_context(rules);
    QSet<QString> seen;
    // The stored context and version must be read before they are overwritten below. A difference
    // in either drops the old seen list and offers those files again.
    if (settings.value("rule_context").toString() == context && settings.value("proposal_version").toInt() == 2)
        for (const QJsonValue &v : settings.value("seen_sources").toArray()) seen.insert(v.toString());
    // Manual and excluded names are held back whatever the context says.
    for (const QJsonValue &v : settings.value("manual_sources").toArray()) seen.insert(v.toString());
    for (const QVariant &v : mapping.value(QStringLiteral("_excluded")).toList()) seen.insert(v.toString());
    settings.insert("rule_context", context);
    settings.insert("proposal_version", 2);
    int taken = 0;
    // With this flag set no proposal is taken, but the bookkeeping after the loop still runs.
    if (!settings.value("authoritative_map").toBool()) {
        for (const RuleSource &s : analysis.sources) {
            const QString name = s.file_name();
            if (!analysis.proposals.contains(name) || mapping.contains(name) || seen.contains(name)) continue;
            const dw::Frame frame = analysis.proposals.value(name);
            if (occupied.contains(frame)) continue;
            mapping.insert(name, QVariantMap{{"page", frame.first}, {"position", frame.second}});
            occupied.insert(frame);
            ++taken;
        }
    }
    // Files without a proposal are marked as seen too, so they are also passed over next time
    // under unchanged rules.
    for (const RuleSource &s : analysis.sources) seen.insert(s.file_name());
    QStringList names(seen.begin(), seen.end());
    // A set has no fixed order; sorting makes the stored list the same for the same names.
    names.sort();
    settings.insert("seen_sources", QJsonArray::fromStringList(names));
    return taken;
}

QMap<QString, QString> source_paths(const RuleAnalysis &analysis, const dw::SourceMapping &mapping,
                                    const QList<StructureRule> &section_rules) {
    QMap<QString, QString> paths;
    for (const RuleSource &s : analysis.sources) paths.insert(s.file_name(), s.path);
    QStringList folders;
    for (const StructureRule &r : section_rules) {
        const QString folder = QDir(r.folder).absolutePath();
        // Folders are listed once, since two rules on one folder would otherwise find the same
        // file twice and make it look ambiguous below.
        if (!folders.contains(folder)) folders << folder;
    }
    for (auto it = mapping.begin(); it != mapping.end(); ++it) {
        const QString name = it.key();
        // Keys that begin with an underscore, such as "_excluded", hold data about the mapping and
        // are not file names.
        if (name.startsWith(u'_') || paths.contains(name)) continue;
        QStringList found;
        for (const QString &folder : folders)
            if (QFileInfo(QDir(folder).filePath(name)).isFile()) found << QDir(folder).filePath(name);
        // A name found in no folder, or in several, is left without a path instead of being
        // resolved by folder order.
        if (found.size() == 1) paths.insert(name, found.first());
    }
    return paths;
}

QString analysis_status(const RuleAnalysis &analysis) {
    int unmatched = 0;
    for (const RuleSource &s : analysis.sources)
        if (!s.rule_id) ++unmatched;
    return QStringLiteral("%1 files / %2 frames. %3 files outside templates: manual / visual mapping. ")
               .arg(analysis.sources.size())
               .arg(analysis.targets.size())
               .arg(unmatched) +
           analysis.issues.mid(0, 3).join(u' ');
}

QString frame_choice(const BookTarget &frame) {
    return QStringLiteral("p%1 / #%2  %3").arg(frame.page).arg(frame.position).arg(frame.title);
}

} // namespace eklo::book::editor::dgr_structure_rules
