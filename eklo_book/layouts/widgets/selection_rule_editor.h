/*
 * Keeps the rule array, the table that displays it and the form widgets together in one window
 * whose public slots-like methods can be called directly, without a click. The array is the state
 * that counts; table and form are views of it.
 */
#pragma once
// Editing a book's automatic page-template selection rules on a copy; "Use Rules" hands the list
// to the opener's callback.
#include "eklo_book/layouts/layout_model.h"
#include "eklo_core/toolkit/top_window.h"

#include <QJsonArray>
#include <functional>
#include <map>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace eklo::toolkit {
class TreeTable;
}

namespace eklo::book::layouts {

class SelectionRuleEditor : public toolkit::TopWindow {
    Q_OBJECT
public:
    using AcceptRules = std::function<void(const QJsonArray &rules)>;
    SelectionRuleEditor(QWidget *parent, LayoutDefinition definition, QJsonArray rules, AcceptRules on_accept);

    const QJsonArray &rules() const { return rules_; }
    toolkit::TreeTable *rule_table() const { return table_; }
    QComboBox *preset_choice() const { return presets_; }
    QCheckBox *enabled_box() const { return enabled_; }
    // The form's entry or choice of a key of RULE_FIELDS.
    QWidget *field(const QString &key) const { return fields_.at(key); }
    // Null when no button has this caption.
    QPushButton *button(const QString &text) const;

    void add_rule();
    void delete_rule();
    void add_preset();
    void apply_rule();
    void use_rules();

private:
    // Call after each change to rules_, as row ids are array positions.
    void rebuild(int select);
    void load_selected();
    int selected_position() const;
    QString field_text(const QString &key) const;

    LayoutDefinition definition_;
    // The working copy; it reaches the opener only through on_accept_.
    QJsonArray rules_;
    AcceptRules on_accept_;
    toolkit::TreeTable *table_;
    QComboBox *presets_;
    QCheckBox *enabled_;
    // Filled once by the constructor; at() throws for an unknown key.
    std::map<QString, QWidget *> fields_;
};

SelectionRuleEditor *show_selection_rule_editor(QWidget *parent, const LayoutDefinition &definition,
                                                const QJsonArray &rules, SelectionRuleEditor::AcceptRules on_accept);

} // namespace eklo::book::layouts
