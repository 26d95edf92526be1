#pragma once
// OCR correction rules: the rule records, the rule language (exact text, whole words, templates
// with "{число}" and "{буква}"), their validation and the identity of a dictionary entry.
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace eklo::book::ocr_dictionary {

// A rule is a mapping (further keys stay in it); see new_rule for its fields.
using Rule = QJsonObject;

inline const QString NUMBER_PLACEHOLDER = QStringLiteral("{число}");
inline const QString LETTER_PLACEHOLDER = QStringLiteral("{буква}");

// The fields and their defaults, with a new random id; `fields` replace the defaults and any
// further keys in it stay.
Rule new_rule(const QString &book_id, const QString &language, const QJsonObject &fields = {});

struct CompiledRule {
    QString pattern;          // the search expression
    QStringList placeholders; // "число" / "буква" in order of appearance, capture 1, 2, ...
    bool case_sensitive = false;
    QRegularExpression expression() const;
};

// ValueError with the template message for a placeholder of another name or a repeated one.
CompiledRule compile_rule(const Rule &rule);
// The rule itself, or ValueError with the first failing check's message.
const Rule &validate_rule(const Rule &rule);

// The identity of an editable entry: rules with equal keys are the same entry.
QString rule_key(const Rule &rule);

// A field as text: numbers (a book id stored as a number) in decimal, absent and null empty.
QString text_field(const Rule &rule, const char *key);
bool rule_enabled(const Rule &rule);
bool applicable(const Rule &rule, const QString &book_id, const QString &language);
// A template whose find is one bare placeholder: it never competes with a specific rule.
bool is_generic(const Rule &rule);

// A 32-digit lower-case hexadecimal identifier.
QString new_rule_id();

} // namespace eklo::book::ocr_dictionary
