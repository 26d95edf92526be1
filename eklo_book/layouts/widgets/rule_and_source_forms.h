#pragma once
// The window-free part of the selection rule editor and the content source dialog: the condition
// text of a rule, presets appended under free ids, a rule form applied to a rule, the fields a
// source type shows and the source mapping built from their texts.
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <utility>
#include <vector>

namespace eklo::book::layouts {

// The rule keys the form edits, in form order (`enabled` is a check box beside them).
extern const QStringList RULE_FIELDS;

// "items>=7, recto" and the like; "always" without any condition.
QString rule_condition_text(const QJsonObject &rule);

// The rules with copies of the preset's rules appended; a copy whose id is taken (by a rule before
// it or by one copied before it) gets the first free "{id}-{n}", n from 2.
QJsonArray with_preset_rules(const QJsonArray &rules, const QJsonArray &preset);

// A rule value as the form shows it: empty for absent or null.
QString rule_field_text(const QJsonObject &rule, const QString &key);

// A copy of the rule with the form's values: integer fields as whole numbers or null when empty,
// the others as trimmed text; keys outside the form are kept. Throws core::ValueError "Select a
// target template" for an empty template, or the conversion error of a field that is no number.
QJsonObject applied_rule_form(const QJsonObject &rule, bool enabled,
                              const std::vector<std::pair<QString, QString>> &fields);

// The source types the dialog offers, in order.
extern const QStringList SOURCE_TYPES;

struct SourceField {
    QString label;
    QString key;
    QString default_text = {};
    int text_lines = 0; // more than 0: a text area of that many lines
};

struct SourceForm {
    std::vector<SourceField> fields;
    QString note = {};
};

// The fields of a source type, "Preview item count:" first.
SourceForm content_source_form(const QString &type);

// A field's initial text: the source's value (a list as its items joined by ", "; empty, null and
// zero as empty text), or the field's default when the source lacks the key.
QString source_field_text(const QJsonObject &source, const SourceField &field);

// The source of the type from the form's (key, text) pairs: non-blank texts only, the number lists
// and whole numbers converted. Throws core::ValueError.
QJsonObject built_content_source(const QString &type, const std::vector<std::pair<QString, QString>> &texts);

} // namespace eklo::book::layouts
