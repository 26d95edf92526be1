/*
 * Shows the rules in a table beside a form and edits one rule at a time in the window's own array.
 * Row ids are positions in that array, so each change to it ends in a rebuild of the table, which
 * also picks the row to select. Selecting a row copies its rule into the form. Nothing flows back
 * until the rule is applied, so values typed but not applied are lost when another row is loaded.
 * The opener gets the array only through the accept callback; Cancel closes the window without
 * calling it.
 */
#include "eklo_book/layouts/widgets/selection_rule_editor.h"

#include "eklo_book/layouts/template_selection.h"
#include "eklo_book/layouts/widgets/rule_and_source_forms.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/split_pane.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book::layouts {

namespace {

// Form rows in display order. The key is also the widget's object name and its key in fields_.
// apply_rule looks up each key of RULE_FIELDS there, so a key added to RULE_FIELDS needs a row
// here too, or the lookup throws std::out_of_range.
const std::vector<std::pair<QString, QString>> FIELD_LABELS = {
    {QStringLiteral("priority"), QStringLiteral("Priority:")},
    {QStringLiteral("content_kind"), QStringLiteral("Content type:")},
    {QStringLiteral("min_items"), QStringLiteral("Minimum items:")},
    {QStringLiteral("max_items"), QStringLiteral("Maximum items:")},
    {QStringLiteral("min_text_chars"), QStringLiteral("Minimum text chars:")},
    {QStringLiteral("max_text_chars"), QStringLiteral("Maximum text chars:")},
    {QStringLiteral("min_diagrams"), QStringLiteral("Minimum diagrams:")},
    {QStringLiteral("max_diagrams"), QStringLiteral("Maximum diagrams:")},
    {QStringLiteral("page_side"), QStringLiteral("Page side:")},
    {QStringLiteral("template_id"), QStringLiteral("Use template:")}};

// The empty first entry stands for a rule without a content kind, whose empty text is found at
// index 0. The loop counts through the enum's integers, so it relies on kinds numbered without
// gaps, and a kind placed after MANUAL_PAGE would not be offered.
QStringList content_kind_choices() {
    QStringList out{QString()};
    for (int k = int(ContentKind::TEXT); k <= int(ContentKind::MANUAL_PAGE); ++k)
        out << content_kind_value(ContentKind(k));
    return out;
}

// Not editable, so its text is one of the items, or empty while the current index is -1.
QComboBox *choice(const QStringList &items, QWidget *parent) {
    auto *combo = new QComboBox(parent);
    combo->addItems(items);
    combo->setEditable(false);
    return combo;
}

} // namespace

SelectionRuleEditor::SelectionRuleEditor(QWidget *parent, LayoutDefinition definition, QJsonArray rules,
                                         AcceptRules on_accept)
    : toolkit::TopWindow(parent), definition_(std::move(definition)), rules_(std::move(rules)),
      on_accept_(std::move(on_accept)) {
    setWindowTitle(QStringLiteral("Automatic Layout Rules"));
    resize(1050, 620);
    set_min_size(860, 520);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *split = new toolkit::SplitPane(Qt::Horizontal, central);

    auto *left = new QWidget(split);
    auto *left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    table_ = new toolkit::TreeTable({{QStringLiteral("rule"), QStringLiteral("Rule"), 130},
                                     {QStringLiteral("priority"), QStringLiteral("Priority"), 60},
                                     {QStringLiteral("content"), QStringLiteral("Content"), 120},
                                     {QStringLiteral("condition"), QStringLiteral("Condition"), 230},
                                     {QStringLiteral("template"), QStringLiteral("Template"), 180}},
                                    false, left);
    // Fixed keeps the user from dragging this section; only code can change its width.
    table_->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    // The handler writes to enabled_ and fields_, which are created further down, so no row may be
    // selected before the form is built. This is why rebuild(0) is the constructor's last step.
    table_->on_select(this, [this] { load_selected(); });
    left_layout->addWidget(table_, 1);
    auto *controls = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("Add"), left);
    auto *remove = new QPushButton(QStringLiteral("Delete"), left);
    QStringList preset_names;
    for (const auto &[name, preset_rules] : builtin_rule_presets()) preset_names << name;
    presets_ = choice(preset_names, left);
    // Starts without a choice: the text is then empty, and add_preset warns instead of appending
    // whichever preset comes first.
    presets_->setCurrentIndex(-1);
    presets_->setMinimumWidth(toolkit::width_in_chars(presets_->font(), 31));
    auto *add_preset_button = new QPushButton(QStringLiteral("Add Preset"), left);
    controls->addWidget(add);
    controls->addWidget(remove);
    controls->addWidget(presets_);
    controls->addWidget(add_preset_button);
    controls->addStretch(1);
    left_layout->addLayout(controls);
    split->add(left, 3);

    auto *right = new QWidget(split);
    auto *right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    enabled_ = new QCheckBox(QStringLiteral("Enabled"), right);
    enabled_->setChecked(true);
    right_layout->addWidget(enabled_);
    auto *form = new QFormLayout;
    // Only templates of this definition can be chosen as a rule's target.
    QStringList template_ids;
    for (const PageTemplate &page_template : definition_.page_templates) template_ids << page_template.id;
    for (const auto &[key, label] : FIELD_LABELS) {
        QWidget *widget = nullptr;
        if (key == QLatin1String("content_kind")) widget = choice(content_kind_choices(), right);
        else if (key == QLatin1String("page_side"))
            widget = choice({QStringLiteral("any"), QStringLiteral("recto"), QStringLiteral("verso")}, right);
        else if (key == QLatin1String("template_id")) widget = choice(template_ids, right);
        else widget = new QLineEdit(right);
        // Lets a widget be found by its rule key through findChild as well as through field().
        widget->setObjectName(key);
        fields_[key] = widget;
        form->addRow(label, widget);
    }
    right_layout->addLayout(form);
    auto *apply_row = new QHBoxLayout;
    auto *apply = new QPushButton(QStringLiteral("Apply Rule"), right);
    apply_row->addStretch(1);
    apply_row->addWidget(apply);
    right_layout->addLayout(apply_row);
    right_layout->addStretch(1);
    split->add(right, 2);
    layout->addWidget(split, 1);

    auto *footer = new QHBoxLayout;
    auto *use = new QPushButton(QStringLiteral("Use Rules"), central);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), central);
    footer->addStretch(1);
    footer->addWidget(use);
    footer->addWidget(cancel);
    layout->addLayout(footer);
    setCentralWidget(central);

    connect(add, &QPushButton::clicked, this, &SelectionRuleEditor::add_rule);
    connect(remove, &QPushButton::clicked, this, &SelectionRuleEditor::delete_rule);
    connect(add_preset_button, &QPushButton::clicked, this, &SelectionRuleEditor::add_preset);
    connect(apply, &QPushButton::clicked, this, &SelectionRuleEditor::apply_rule);
    connect(use, &QPushButton::clicked, this, &SelectionRuleEditor::use_rules);
    connect(cancel, &QPushButton::clicked, this, [this] { destroy_window(); });
    rebuild(0);
}

// The first button with exactly this caption, or null. Captions have to stay unique within the
// window for this to find the intended one.
QPushButton *SelectionRuleEditor::button(const QString &text) const {
    for (QPushButton *b : findChildren<QPushButton *>())
        if (b->text() == text) return b;
    return nullptr;
}

// Refills the table from rules_ and selects the row at `select`, clamped to the rows there are.
// Texts shown for absent values are display only and are not written to the rule: the first rule
// without an id appears as "rule-1", and one without a priority shows 100.
void SelectionRuleEditor::rebuild(int select) {
    table_->clear_rows();
    for (int i = 0; i < rules_.size(); ++i) {
        const QJsonObject rule = rules_.at(i).toObject();
        const QString id = rule.value(QStringLiteral("id")).toString();
        const QString kind = json_text(rule.value(QStringLiteral("content_kind")));
        table_->insert({}, -1, QString::number(i), {},
                       {id.isEmpty() ? QStringLiteral("rule-%1").arg(i + 1) : id,
                        rule.contains(QStringLiteral("priority")) ? json_text(rule.value(QStringLiteral("priority")))
                                                                  : QStringLiteral("100"),
                        kind.isEmpty() ? QStringLiteral("any") : kind, rule_condition_text(rule),
                        json_text(rule.value(QStringLiteral("template_id")))});
    }
    // Must come before the clamp: with no rules the upper bound would be -1, below the lower one,
    // which std::clamp does not allow.
    if (rules_.isEmpty()) return;
    // Deleting the last of three rules calls this with 2; two rows remain, so the clamp gives 1,
    // the new last row.
    table_->selection_set({QString::number(std::clamp(select, 0, int(rules_.size()) - 1))});
}

// Turns the selected row's id back into an index of rules_, or -1 without a selection. This holds
// only while the table matches the array, hence the rebuild after each change.
int SelectionRuleEditor::selected_position() const {
    const QStringList selected = table_->selection();
    return selected.isEmpty() ? -1 : selected.first().toInt();
}

// Without a selection the form keeps its present contents.
void SelectionRuleEditor::load_selected() {
    const int position = selected_position();
    if (position < 0) return;
    const QJsonObject rule = rules_.at(position).toObject();
    // A rule without the key counts as enabled; a present value that is no boolean, such as null,
    // counts as disabled.
    enabled_->setChecked(!rule.contains(QStringLiteral("enabled")) || rule.value(QStringLiteral("enabled")).toBool());
    for (const auto &[key, widget] : fields_) {
        QString text = rule_field_text(rule, key);
        if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            // An absent side means the same as "any", and the choice has no empty entry to show
            // instead.
            if (key == QLatin1String("page_side") && text.isEmpty()) text = QStringLiteral("any");
            // A text not in the list gives index -1 and a blank choice. A rule whose template is
            // not in the definition therefore shows no template, and applying it then reports that
            // one must be selected.
            combo->setCurrentIndex(combo->findText(text));
        } else {
            static_cast<QLineEdit *>(widget)->setText(text);
        }
    }
}

QString SelectionRuleEditor::field_text(const QString &key) const {
    QWidget *widget = fields_.at(key);
    if (auto *combo = qobject_cast<QComboBox *>(widget)) return combo->currentText();
    // The constructor creates only combo boxes and line edits, so whatever is no combo box is a
    // line edit. A third kind of widget needs its own branch here and in load_selected.
    return static_cast<QLineEdit *>(widget)->text();
}

void SelectionRuleEditor::add_rule() {
    const std::optional<QString> answer = toolkit::dialogs().ask_string(this, QStringLiteral("Layout Rule"),
                                                                        QStringLiteral("Rule ID:"));
    // No answer and a blank id both leave the rules unchanged.
    if (!answer || answer->trimmed().isEmpty()) return;
    // The new rule has no template yet, so its first Apply fails until one is chosen in the form.
    rules_.append(QJsonObject{{QStringLiteral("id"), answer->trimmed()},
                              {QStringLiteral("enabled"), true},
                              {QStringLiteral("priority"), 100},
                              {QStringLiteral("page_side"), QStringLiteral("any")}});
    rebuild(int(rules_.size()) - 1);
}

void SelectionRuleEditor::delete_rule() {
    const int position = selected_position();
    if (position < 0) return;
    rules_.removeAt(position);
    // The same position now holds the rule that followed the deleted one, so repeated deletes walk
    // down the list.
    rebuild(position);
}

void SelectionRuleEditor::add_preset() {
    const QString name = presets_->currentText();
    for (const auto &[preset_name, preset_rules] : builtin_rule_presets()) {
        // The empty check covers the state before any choice: no preset matches, and the loop
        // falls through to the warning.
        if (preset_name != name || name.isEmpty()) continue;
        // Taken before appending, this is the index of the first copied rule: with 4 rules
        // present, the copies start at 4 and that row is selected.
        const int first = int(rules_.size());
        rules_ = with_preset_rules(rules_, preset_rules);
        rebuild(first);
        return;
    }
    toolkit::dialogs().show_warning(this, QStringLiteral("Layout Rules"), QStringLiteral("Select a preset first."));
}

void SelectionRuleEditor::apply_rule() {
    const int position = selected_position();
    if (position < 0) return;
    std::vector<std::pair<QString, QString>> fields;
    // Read in the order of RULE_FIELDS, not in the alphabetical order of the fields_ map.
    for (const QString &key : RULE_FIELDS) fields.emplace_back(key, field_text(key));
    try {
        // The conversion throws before anything is assigned, so a bad number or a missing template
        // leaves the stored rule as it was. The early return then skips the rebuild, which keeps
        // the typed values in the form for correction.
        rules_[position] = applied_rule_form(rules_.at(position).toObject(), enabled_->isChecked(), fields);
    } catch (const core::Error &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Layout Rule"), e.message());
        return;
    }
    // Refreshes the row's texts, such as its condition and priority, and keeps the same rule
    // selected.
    rebuild(position);
}

// Hands over the rules as last applied; the form is not read here, so pending edits in it are not
// included. The callback may be empty, in which case the window just closes.
void SelectionRuleEditor::use_rules() {
    if (on_accept_) on_accept_(rules_);
    destroy_window();
}

// The constructor takes its arguments by value, so the window works on copies of the definition
// and the rules.
SelectionRuleEditor *show_selection_rule_editor(QWidget *parent, const LayoutDefinition &definition,
                                                const QJsonArray &rules, SelectionRuleEditor::AcceptRules on_accept) {
    auto *window = new SelectionRuleEditor(parent, definition, rules, std::move(on_accept));
    window->show();
    return window;
}

} // namespace eklo::book::layouts
