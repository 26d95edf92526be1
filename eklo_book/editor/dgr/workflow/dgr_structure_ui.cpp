/*
 * Lets the user edit a book's section rules in a window, and turns rules into the sources, targets
 * and mapping of the workflow host. The window works on its own copy of the rules: the fields hold
 * one rule at a time, editing_id_ ties them to an entry of that copy, and saving writes the copy
 * to the host's saved settings, then drops the snapshot and plan built before. The analysis is a
 * separate path: it loads targets and headings, matches them against the rules, and fills the host
 * in an order its later steps depend on.
 */
#include "eklo_book/editor/dgr/workflow/dgr_structure_ui.h"

#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"
#include "eklo_book/editor/profiles/book_section_structure.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSet>
#include <QVBoxLayout>

namespace eklo::book::editor::dgr_structure_rules {

namespace bss = book_section_structure;
namespace dw = dgr_workflows;

namespace {

const QString RULE_BOX = QStringLiteral("Section rule");
const QString SECTIONS_BOX = QStringLiteral("Book sections");

// The parent is also the context object of the connection, so the callback is dropped when that
// widget is destroyed. The wrapper lambda discards the checked flag of the clicked signal.
QPushButton *button(QWidget *parent, const QString &text, QLayout *layout, std::function<void()> fn) {
    auto *b = new QPushButton(text, parent);
    QObject::connect(b, &QPushButton::clicked, parent, [fn = std::move(fn)] { fn(); });
    layout->addWidget(b);
    return b;
}

dw::WorkflowSource workflow_source(const RuleSource &s) {
    dw::WorkflowSource w;
    w.path = s.path;
    w.group = s.group;
    w.number = s.number;
    w.kind = s.role;
    w.role = s.role;
    w.rule_id = s.rule_id.value_or(QString());
    return w;
}

// A host without a placement repository still gets a context, built from the targets and an empty
// first argument, so callers need no null check.
bss::SectionContext book_context(dw::DgrWorkflowHost &host, const QList<BookTarget> &targets) {
    const auto repository = host.placement_repository();
    return repository ? bss::load_context(*repository, targets) : bss::section_context({}, targets);
}

} // namespace

SectionPicker::SectionPicker(QWidget *owner, const QList<bss::HeadingNode> &nodes,
                             std::function<void(const bss::HeadingNode &)> use)
    : toolkit::TopWindow(owner), nodes_(nodes), use_(std::move(use)) {
    setWindowTitle(QString::fromUtf8("Book sections — logical numbers"));
    resize(820, 520);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    list = new toolkit::TreeTable(
        {{"sections", "H1 / H2 / H3", 140}, {"page", "PDF page", 80}, {"title", "Section", 500, 20, true}}, false,
        central);
    // The row id is the index into nodes_, which use_selected() turns back into a node; nodes_
    // must therefore keep its order while the picker is open.
    for (int i = 0; i < nodes_.size(); ++i) {
        const QStringList row = section_row(nodes_[i]);
        list->insert({}, -1, QString::number(i), row[0], row);
    }
    list->on_double_click(this, [this](const QString &, const QString &) { use_selected(); });
    layout->addWidget(list);
    auto *buttons = new QHBoxLayout;
    button(central, QStringLiteral("Use section"), buttons, [this] { use_selected(); });
    button(central, QStringLiteral("Cancel"), buttons, [this] { close(); });
    layout->addLayout(buttons);
    setCentralWidget(central);
}

// Serves both the double click and the button. Without a selection the picker stays open;
// otherwise the callback gets the node first and the window closes after it, because
// choose_section() opens the picker with WA_DeleteOnClose.
void SectionPicker::use_selected() {
    const QStringList selected = list->selection();
    if (selected.isEmpty()) return;
    const int index = selected.first().toInt();
    if (index < 0 || index >= nodes_.size()) return;
    use_(nodes_[index]);
    close();
}

// Takes its own sorted copy of the rules, so Cancel leaves the host's settings as they were. The
// host is held by reference and has to outlive the window.
StructureRulesWindow::StructureRulesWindow(dw::DgrWorkflowHost &host, QList<StructureRule> rules)
    : toolkit::TopWindow(host.window()), host_(host), rules_(sorted_rules(std::move(rules))) {
    setWindowTitle(QStringLiteral("Rules for book sections"));
    resize(1080, 850);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    list = new toolkit::TreeTable({{"rule", "Rule", 220},
                                   {"section", "Section / pages", 220},
                                   {"structure", "Structure", 240},
                                   {"folder", "Folder", 300, 20, true}},
                                  false, central);
    list->setMinimumHeight(6 * 24);
    // Selecting a row replaces what is in the fields, including edits not yet added to the rule.
    // An empty selection leaves the fields alone, which new_rule() relies on when it clears the
    // selection.
    list->on_select(this, [this] {
        const QStringList selected = list->selection();
        if (selected.isEmpty()) return;
        for (const StructureRule &r : rules_)
            if (r.id == selected.first()) load_rule(r);
    });
    layout->addWidget(list);

    auto *grid = new QGridLayout;
    int row = 0;
    // Puts a label and an edit into columns 0 and 1 of the current row but does not advance it, so
    // that a caller can still fill column 2. "Rule name" goes to row 0, the check box joins it at
    // row 0, column 2, and its row++ then moves on to row 1.
    const auto line = [&](const QString &label) {
        auto *edit = new QLineEdit(central);
        grid->addWidget(new QLabel(label, central), row, 0);
        grid->addWidget(edit, row, 1);
        return edit;
    };
    name = line(QStringLiteral("Rule name"));
    enabled = new QCheckBox(QStringLiteral("Enabled"), central);
    grid->addWidget(enabled, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Structure"), central), row, 0);
    structure = new QComboBox(central);
    structure->addItems(STRUCTURES);
    grid->addWidget(structure, row, 1);
    auto *standard = new QHBoxLayout;
    button(central, QStringLiteral("Use standard templates"), standard, [this] { use_standard_templates(); });
    grid->addLayout(standard, row++, 2);
    folder = line(QStringLiteral("DGR / SGF folder"));
    auto *browse = new QHBoxLayout;
    button(central, QString::fromUtf8("Browse…"), browse, [this] {
        const QString chosen = toolkit::dialogs().ask_directory(this, QStringLiteral("DGR / SGF folder"),
                                                                folder->text());
        // An empty answer keeps the folder already entered.
        if (!chosen.isEmpty()) folder->setText(chosen);
    });
    grid->addLayout(browse, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Select by"), central), row, 0);
    scope = new QComboBox(central);
    // These texts are the stored scope values as well as the labels: form() reads the current text
    // and load_rule() selects by it, so renaming one here affects saved rules.
    scope->addItems({"pages", "H1", "H2", "H3"});
    grid->addWidget(scope, row, 1);
    auto *section = new QHBoxLayout;
    button(central, QString::fromUtf8("Choose section…"), section, [this] { choose_section(); });
    grid->addLayout(section, row++, 2);
    first = line(QStringLiteral("From section/page number"));
    ++row;
    last = line(QStringLiteral("To section/page number"));
    ++row;
    h1 = line(QStringLiteral("Within H1 (blank = any)"));
    ++row;
    h2 = line(QStringLiteral("Within H2, for H3 (blank = any)"));
    ++row;
    tasks_rule = line(QStringLiteral("Answers belong to tasks rule (name)"));
    ++row;
    layout->addLayout(grid);

    layout->addWidget(
        new QLabel(QStringLiteral("Filename rules: role = template, one per line. Roles: diagram, position, "
                                  "variant, game, task, answer, reference, or your own name."),
                   central));
    templates = new QPlainTextEdit(central);
    templates->setFixedHeight(templates->fontMetrics().lineSpacing() * 4 + 12);
    layout->addWidget(templates);
    layout->addWidget(new QLabel(QStringLiteral("Fields: {prefix}, {H1}, {H2}, {H3}, {number}, {task}, {variant}, "
                                                "{page}, {*}. Only exact template matches are auto-assigned."),
                                 central));
    auto *cycle_row = new QHBoxLayout;
    cycle_row->addWidget(new QLabel(QStringLiteral("Alternating task/answer pages:"), central));
    cycle_choice = new QComboBox(central);
    cycle_choice->addItems(CYCLE_CHOICES);
    // The activated signal comes from a user's choice and not from code setting the index, and it
    // also fires when the same entry is picked again, which reapplies that choice over an edited
    // cycle.
    QObject::connect(cycle_choice, &QComboBox::activated, this,
                     [this](int) { choose_cycle(cycle_choice->currentText()); });
    cycle_row->addWidget(cycle_choice);
    button(central, QString::fromUtf8("Edit page cycle…"), cycle_row, [this] { edit_cycle(); });
    cycle_label = new QLabel(central);
    cycle_row->addWidget(cycle_label, 1);
    layout->addLayout(cycle_row);

    auto *buttons = new QHBoxLayout;
    button(central, QStringLiteral("New rule"), buttons, [this] { new_rule(); });
    button(central, QStringLiteral("Add / update rule"), buttons, [this] { add_or_update_rule(); });
    button(central, QStringLiteral("Remove rule"), buttons, [this] { remove_rule(); });
    button(central, QStringLiteral("Save rules"), buttons, [this] { save_rules(); });
    button(central, QStringLiteral("Cancel"), buttons, [this] { close(); });
    layout->addLayout(buttons);
    setCentralWidget(central);

    fill_list();
    if (!rules_.isEmpty()) {
        load_rule(rules_.first());
        // The fields were filled by load_rule() just above, so the row is selected with
        // Notify::No.
        list->selection_set({rules_.first().id}, toolkit::Notify::No);
    } else {
        load_rule(blank_rule(QStringLiteral("Rule 1")));
        // load_rule() has just set the id of the blank rule, which is not in rules_. Clearing it
        // afterwards marks the fields as a rule still to be added.
        editing_id_.reset();
    }
}

StructureRule StructureRulesWindow::blank_rule(const QString &rule_name) const {
    return default_rule(host_.values().value(QStringLiteral("folder")), rule_name);
}

// Rows carry the rule id, which the selection handler looks up in rules_. The rows are rebuilt
// from nothing, so the callers set the selection again afterwards.
void StructureRulesWindow::fill_list() {
    list->clear_rows();
    for (const StructureRule &r : rules_) {
        const QStringList columns = rule_columns(r);
        list->insert({}, -1, r.id, columns[0], columns);
    }
}

// Texts are taken as typed, with no trimming or checks; rule_from_form() is where a bad value
// raises an error. The cycle comes from cycle_, since its label shows just a summary.
RuleForm StructureRulesWindow::form() const {
    RuleForm f;
    f.name = name->text();
    f.enabled = enabled->isChecked();
    f.structure = structure->currentText();
    f.folder = folder->text();
    f.scope = scope->currentText();
    f.first = first->text();
    f.last = last->text();
    f.h1 = h1->text();
    f.h2 = h2->text();
    f.tasks_rule = tasks_rule->text();
    f.templates = templates->toPlainText();
    f.cycle = cycle_;
    return f;
}

// Makes the rule the one being edited, so a caller that loads a rule outside rules_ has to reset
// editing_id_ after this call, not before it.
void StructureRulesWindow::load_rule(const StructureRule &rule) {
    const RuleForm f = form_of(rule, rules_);
    editing_id_ = rule.id;
    name->setText(f.name);
    enabled->setChecked(f.enabled);
    // A structure that is not in the list gives index -1, which is raised to 0 and selects the
    // first entry instead of clearing the box.
    structure->setCurrentIndex(std::max<qsizetype>(0, STRUCTURES.indexOf(f.structure)));
    folder->setText(f.folder);
    scope->setCurrentText(f.scope);
    first->setText(f.first);
    last->setText(f.last);
    h1->setText(f.h1);
    h2->setText(f.h2);
    tasks_rule->setText(f.tasks_rule);
    templates->setPlainText(f.templates);
    cycle_ = f.cycle;
    cycle_label->setText(cycle_summary(cycle_));
}

// The number is one above the current count: with two rules the fields start as "Rule 3". Nothing
// joins rules_ until add_or_update_rule() runs.
void StructureRulesWindow::new_rule() {
    load_rule(blank_rule(QStringLiteral("Rule %1").arg(rules_.size() + 1)));
    editing_id_.reset();
    list->selection_set({}, toolkit::Notify::No);
}

// Both calls that build the result come before the first member is changed, so an error from them
// leaves the rules and the list as they were. Afterwards editing_id_ holds the stored rule's id,
// so pressing the button again updates that rule instead of adding another.
bool StructureRulesWindow::add_or_update_rule() {
    try {
        const StructureRule rule = rule_from_form(form(), rules_, editing_id_);
        rules_ = with_rule(rules_, rule);
        editing_id_ = rule.id;
        fill_list();
        list->selection_set({rule.id}, toolkit::Notify::No);
        return true;
    } catch (const core::Error &e) {
        toolkit::dialogs().show_error(this, RULE_BOX, e.message());
        return false;
    }
}

// Removes the rule loaded in the fields, found by editing_id_ and not by the list selection. For a
// new rule not yet added there is nothing to remove, and the fields go back to the first rule.
void StructureRulesWindow::remove_rule() {
    if (editing_id_) {
        for (qsizetype i = 0; i < rules_.size(); ++i)
            if (rules_[i].id == *editing_id_) {
                rules_.removeAt(i);
                break;
            }
    }
    fill_list();
    if (!rules_.isEmpty()) {
        load_rule(rules_.first());
        list->selection_set({rules_.first().id}, toolkit::Notify::No);
    } else {
        // The empty name matters: save_rules() skips a form without a name, so an emptied rule
        // list can be saved. With a name filled in, saving would add the blank rule.
        load_rule(blank_rule(QString()));
        editing_id_.reset();
    }
}

void StructureRulesWindow::save_rules() {
    // Edits still in the fields are taken into rules_ first, so saving does not need the add
    // button pressed before it. If they are refused, the error box has been shown and the window
    // stays open.
    if (!name->text().trimmed().isEmpty() && !add_or_update_rule()) return;
    const QJsonObject settings = host_.saved().value(dw::STRUCTURE_RULES).toObject();
    host_.saved()[dw::STRUCTURE_RULES] = with_rules(settings, rules_);
    // When saving fails the window stays open, and the snapshot and plan are kept.
    if (!host_.save_settings()) return;
    // The snapshot and the plan were made under the earlier rules, so both are dropped before the
    // workflow is entered again.
    host_.forget_snapshot();
    host_.plan().reset();
    // With WA_DeleteOnClose, Qt defers the deletion to the event loop, so host_ can still be used
    // on the next line.
    close();
    host_.switch_workflow(dw::STRUCTURE_RULES);
}

void StructureRulesWindow::use_standard_templates() {
    templates->setPlainText(standard_templates(structure->currentText()));
}

void StructureRulesWindow::choose_cycle(const QString &choice) {
    // The scheme is stored per book, with the book id in the key. A missing setting becomes an
    // empty object.
    const QJsonValue saved = host_.editor_setting(QStringLiteral("wud_structured_scheme_%1").arg(host_.book_id()));
    cycle_ = cycle_for_choice(choice, saved.toObject());
    cycle_label->setText(cycle_summary(cycle_));
}

generator::SchemeDialog *StructureRulesWindow::edit_cycle() {
    if (scheme_dialog_) scheme_dialog_->close();
    // The saved scheme goes to cycle_ and the label. It reaches the rule when form() is next read,
    // so closing the rules window without saving discards it.
    scheme_dialog_ = new generator::SchemeDialog(this, cycle_, [this](const QJsonObject &saved) {
        cycle_ = saved;
        cycle_label->setText(cycle_summary(cycle_));
    });
    scheme_dialog_->setWindowModality(Qt::WindowModal);
    scheme_dialog_->show();
    return scheme_dialog_;
}

void StructureRulesWindow::choose_section() {
    QList<bss::HeadingNode> nodes;
    // Loading the targets or the headings can fail; the error is shown here and the fields stay
    // unchanged.
    try {
        const LoadedTargets loaded = host_.load_all_targets();
        nodes = book_context(host_, loaded.targets).nodes;
    } catch (const core::Error &e) {
        toolkit::dialogs().show_error(this, SECTIONS_BOX, e.message());
        return;
    }
    if (nodes.isEmpty()) {
        toolkit::dialogs().show_error(this, SECTIONS_BOX,
                                      QString::fromUtf8("No H1–H3 sections found. Use a page range."));
        return;
    }
    // The form is read when a section is chosen, and just the scope, range and parent heading
    // fields are written back, so name, folder, templates and cycle keep what was typed.
    picker_ = new SectionPicker(this, nodes, [this](const bss::HeadingNode &node) {
        RuleForm f = form();
        pick_section(f, node);
        scope->setCurrentText(f.scope);
        first->setText(f.first);
        last->setText(f.last);
        h1->setText(f.h1);
        h2->setText(f.h2);
    });
    picker_->setAttribute(Qt::WA_DeleteOnClose);
    picker_->setWindowModality(Qt::WindowModal);
    picker_->show();
}

// remember() runs before the saved settings are read for the window. An earlier rules window is
// closed first; the QPointer turns null once that window is deleted, so the check does not meet a
// dangling pointer.
void StructureRuleActions::edit_structure_rules() {
    host_.remember();
    const QList<StructureRule> rules = rules_of(host_.saved().value(dw::STRUCTURE_RULES).toObject());
    if (rules_window_) rules_window_->close();
    rules_window_ = new StructureRulesWindow(host_, rules);
    rules_window_->setAttribute(Qt::WA_DeleteOnClose);
    rules_window_->setWindowModality(Qt::ApplicationModal);
    rules_window_->show();
}

// Rules passed in take precedence over those in the active settings. The checks and the analysis
// come before the first assignment to the host's targets, sources and analysis, so an error from
// them leaves the current review in place.
void StructureRuleActions::analyze_structure_rules(const std::optional<QList<StructureRule>> &selected_rules) {
    const LoadedTargets loaded = host_.load_all_targets();
    const bss::SectionContext context = book_context(host_, loaded.targets);
    QJsonObject settings = host_.active_settings();
    const QList<StructureRule> rules = selected_rules ? *selected_rules : rules_of(settings);
    if (rules.isEmpty()) throw core::ValueError(NO_RULES);
    RuleAnalysis analysis = analyze_rules(rules, loaded.targets, context, host_.mapping());

    QSet<dw::Frame> selected;
    for (const BookTarget &t : analysis.targets) selected.insert({t.page, t.position});
    QSet<QString> names;
    for (const RuleSource &s : analysis.sources) names.insert(s.file_name());
    const QJsonObject external = settings.value(QStringLiteral("external_sources")).toObject();
    // Files added singly are kept beside those the rules found, unless the name is already there,
    // the file is gone, or it is assigned to a frame outside this analysis. With targets on pages
    // 20 to 30, a file mapped to page 12 is skipped, while an unassigned one is added as
    // unmatched.
    for (auto it = external.begin(); it != external.end(); ++it) {
        const QString path = it.value().toString();
        if (names.contains(it.key()) || !QFileInfo(path).isFile()) continue;
        const std::optional<dw::Frame> slot = dw::assignment(host_.mapping(), it.key());
        if (slot && !selected.contains(*slot)) continue;
        RuleSource s;
        s.path = path;
        s.role = s.kind = QStringLiteral("unmatched");
        analysis.sources << s;
        names.insert(it.key());
    }

    host_.all_targets() = loaded.targets;
    // Has to be set before the mapping is resolved below, because mapping_source_paths() reads the
    // analysis from the host and would otherwise use the previous one or none.
    host_.structure_analysis() = analysis;
    QList<dw::WorkflowSource> sources;
    for (const RuleSource &s : analysis.sources) sources << workflow_source(s);
    host_.sources() = sources;
    host_.targets() = analysis.targets;
    if (!analysis.rules.isEmpty()) host_.set_folder(analysis.rules.first().folder);
    const QString mapping_path = settings.value(QStringLiteral("mapping_path")).toString();
    if (!mapping_path.isEmpty())
        host_.resolve_mapping(mapping_path, host_.values().value(QStringLiteral("folder")), mapping_source_paths());

    // The first level 1 heading with a number sets the chapter start: if H1 number 3 appears at
    // page 40 and again at page 95, the start stays 40.
    ChapterStarts starts;
    for (const bss::HeadingNode &node : context.nodes)
        if (node.level == 1 && !starts.contains(node.number)) starts.insert(node.number, node.page);
    host_.starts() = starts;

    // Works on the mapping as resolved above. The settings are a local copy, so they are stored
    // back after the merge.
    merge_proposals(analysis, rules, settings, host_.mapping());
    host_.set_active_settings(settings);
    QStringList choices;
    for (const BookTarget &t : analysis.targets) choices << frame_choice(t);
    host_.set_target_choices(choices);
    // Taken once mapping, settings and target choices are all in place, so that it belongs to the
    // finished analysis; the refresh follows when the remaining state is restored.
    host_.take_snapshot();
    host_.remember();
    host_.restore_saved_percentages();
    host_.initialize_frame_styles();
    host_.refresh();
    host_.status().set(analysis_status(analysis));
}

// The rules are read afresh from the active settings at each call, while the sources come from the
// analysis held by the host.
std::optional<QMap<QString, QString>> StructureRuleActions::mapping_source_paths() {
    if (!host_.structure_analysis()) return std::nullopt;
    return source_paths(*host_.structure_analysis(), host_.mapping(), rules_of(host_.active_settings()));
}

} // namespace eklo::book::editor::dgr_structure_rules
