/*
 * Converts between the JSON of layout rules and content sources and the plain texts of their edit
 * forms, without touching a widget. A rule is read field by field and written back over a copy of
 * itself, so keys the form does not know survive; a source is described by a list of fields for
 * its type and built anew from the entered texts. Conversion works on copies and reports the bad
 * input it detects by throwing ValueError, so the caller's objects stay unchanged.
 */
#include "eklo_book/layouts/widgets/rule_and_source_forms.h"

#include "eklo_book/layouts/layout_model.h"
#include "eklo_core/errors.h"

#include <QSet>

namespace eklo::book::layouts {

const QStringList RULE_FIELDS = {QStringLiteral("priority"),       QStringLiteral("content_kind"),
                                 QStringLiteral("min_items"),      QStringLiteral("max_items"),
                                 QStringLiteral("min_text_chars"), QStringLiteral("max_text_chars"),
                                 QStringLiteral("min_diagrams"),   QStringLiteral("max_diagrams"),
                                 QStringLiteral("page_side"),      QStringLiteral("template_id")};

// A type offered here also needs a branch in content_source_form(); without one its form has only
// the preview count and a note.
const QStringList SOURCE_TYPES = {QStringLiteral("inline"),       QStringLiteral("article"),
                                  QStringLiteral("sgf"),          QStringLiteral("problem_snapshots"),
                                  QStringLiteral("book_text_pg"), QStringLiteral("games_pg")};

namespace {

// These fields are stored as a number or null. A rule field not listed is stored as trimmed text,
// so a new numeric field has to be added here as well.
const QStringList INTEGER_RULE_FIELDS = {QStringLiteral("priority"),       QStringLiteral("min_items"),
                                         QStringLiteral("max_items"),      QStringLiteral("min_text_chars"),
                                         QStringLiteral("max_text_chars"), QStringLiteral("min_diagrams"),
                                         QStringLiteral("max_diagrams")};

// The order here is the order of the conditions in the text that rule_condition_text() returns.
const std::vector<std::pair<QString, QString>> CONDITION_FORMS = {
    {QStringLiteral("min_items"), QStringLiteral("items>=")},
    {QStringLiteral("max_items"), QStringLiteral("items<=")},
    {QStringLiteral("min_text_chars"), QStringLiteral("text>=")},
    {QStringLiteral("max_text_chars"), QStringLiteral("text<=")},
    {QStringLiteral("min_diagrams"), QStringLiteral("dia>=")},
    {QStringLiteral("max_diagrams"), QStringLiteral("dia<=")}};

// The second string is the field's name in the error message of number_list().
const std::vector<std::pair<QString, QString>> NUMBER_LISTS = {
    {QStringLiteral("problem_ids"), QStringLiteral("Problem IDs")},
    {QStringLiteral("page_numbers"), QStringLiteral("Page numbers")},
    {QStringLiteral("game_ids"), QStringLiteral("Game IDs")}};

const QStringList WHOLE_NUMBERS = {QStringLiteral("preview_count"), QStringLiteral("book_id"),
                                   QStringLiteral("page_from"),     QStringLiteral("page_to"),
                                   QStringLiteral("limit"),         QStringLiteral("board_size")};

// Missing, null and "" all count as not set. A 0 does not, so a minimum of 0 still shows as a
// condition.
bool blank_value(const QJsonValue &value) {
    return value.isNull() || value.isUndefined() || (value.isString() && value.toString().isEmpty());
}

// Semicolons count as commas and empty parts are skipped: "12; 15,,18" gives 12, 15, 18. Order and
// duplicates are kept. A part such as "12 15", or a number outside the range of int, throws and no
// partial list is returned.
QList<int> number_list(const QString &text, const QString &name) {
    QList<int> numbers;
    for (const QString &part : QString(text).replace(QLatin1Char(';'), QLatin1Char(',')).split(QLatin1Char(','))) {
        const QString item = part.trimmed();
        if (item.isEmpty()) continue;
        bool ok = false;
        const int n = item.toInt(&ok);
        if (!ok) throw core::ValueError(name + QStringLiteral(" must contain comma-separated numbers"));
        numbers << n;
    }
    return numbers;
}

} // namespace

// A minimum of 3 items on page side "recto" reads "items>=3, recto". The side "any" restricts
// nothing and is left out, and a rule without conditions reads "always".
QString rule_condition_text(const QJsonObject &rule) {
    QStringList parts;
    for (const auto &[key, form] : CONDITION_FORMS)
        if (!blank_value(rule.value(key))) parts << form + json_text(rule.value(key));
    const QString side = json_text(rule.value(QStringLiteral("page_side")));
    if (!side.isEmpty() && side != QLatin1String("any")) parts << side;
    return parts.isEmpty() ? QStringLiteral("always") : parts.join(QStringLiteral(", "));
}

// Existing rules keep their ids and come first; only a preset rule is renamed on a clash. With "a"
// and "a-2" taken, a preset "a" becomes "a-3". Rules without an id are appended as they are.
QJsonArray with_preset_rules(const QJsonArray &rules, const QJsonArray &preset) {
    QJsonArray out = rules;
    QSet<QString> taken;
    for (const QJsonValue &rule : rules) taken.insert(rule.toObject().value(QStringLiteral("id")).toString());
    for (const QJsonValue &value : preset) {
        QJsonObject rule = value.toObject();
        const QString id = rule.value(QStringLiteral("id")).toString();
        if (!id.isEmpty() && taken.contains(id)) {
            int n = 2;
            while (taken.contains(QStringLiteral("%1-%2").arg(id).arg(n))) ++n;
            rule[QStringLiteral("id")] = QStringLiteral("%1-%2").arg(id).arg(n);
        }
        // Records the final id, so that two preset rules with the same id also end up different.
        taken.insert(rule.value(QStringLiteral("id")).toString());
        out.append(rule);
    }
    return out;
}

QString rule_field_text(const QJsonObject &rule, const QString &key) { return json_text(rule.value(key)); }

QJsonObject applied_rule_form(const QJsonObject &rule, bool enabled,
                              const std::vector<std::pair<QString, QString>> &fields) {
    // Starting from the whole rule keeps its id and other keys that are not among the fields.
    QJsonObject out = rule;
    out[QStringLiteral("enabled")] = enabled;
    for (const auto &[key, raw] : fields) {
        const QString text = raw.trimmed();
        if (INTEGER_RULE_FIELDS.contains(key)) {
            // An emptied number becomes null instead of 0, which blank_value() reads as no
            // condition.
            out[key] = text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(json_int(QJsonValue(text)));
        } else {
            // The template is checked only when the form passes that field; a call without it
            // keeps the rule's present template.
            if (key == QLatin1String("template_id") && text.isEmpty())
                throw core::ValueError(QStringLiteral("Select a target template"));
            out[key] = text;
        }
    }
    return out;
}

// The keys given here are the ones built_content_source() converts by name, so a key renamed here
// has to be renamed in its lists too. The preview count comes first for all types, unknown ones
// included.
SourceForm content_source_form(const QString &type) {
    SourceForm form;
    form.fields.push_back(
        {QStringLiteral("Preview item count:"), QStringLiteral("preview_count"), QStringLiteral("1")});
    if (type == QLatin1String("inline") || type == QLatin1String("article") || type == QLatin1String("sgf")) {
        form.fields.push_back({QStringLiteral("Title:"), QStringLiteral("title")});
        form.fields.push_back({QStringLiteral("Text:"), QStringLiteral("text"), {}, 7});
        form.fields.push_back({QStringLiteral("SGF (optional):"), QStringLiteral("sgf"), {}, 6});
    } else if (type == QLatin1String("problem_snapshots")) {
        form.fields.push_back({QStringLiteral("Problem IDs:"), QStringLiteral("problem_ids")});
        form.note = QStringLiteral("Leave empty to use all problems supplied by the book generator.");
    } else if (type == QLatin1String("book_text_pg")) {
        form.fields.push_back({QStringLiteral("Book ID:"), QStringLiteral("book_id")});
        form.fields.push_back({QStringLiteral("Language:"), QStringLiteral("language"), QStringLiteral("en")});
        form.fields.push_back({QStringLiteral("First page:"), QStringLiteral("page_from")});
        form.fields.push_back({QStringLiteral("Last page:"), QStringLiteral("page_to")});
        form.fields.push_back({QStringLiteral("Exact page numbers:"), QStringLiteral("page_numbers")});
        form.fields.push_back(
            {QStringLiteral("PostgreSQL schema:"), QStringLiteral("schema"), QStringLiteral("books_schema")});
    } else if (type == QLatin1String("games_pg")) {
        form.fields.push_back({QStringLiteral("Game IDs:"), QStringLiteral("game_ids")});
        form.fields.push_back({QStringLiteral("Table:"), QStringLiteral("table"), QStringLiteral("gogames")});
        form.fields.push_back({QStringLiteral("ID column:"), QStringLiteral("id_column"), QStringLiteral("game_id")});
        form.fields.push_back(
            {QStringLiteral("SGF/moves column:"), QStringLiteral("sgf_column"), QStringLiteral("game_record")});
        form.fields.push_back({QStringLiteral("Metadata columns:"), QStringLiteral("metadata_columns")});
        form.fields.push_back({QStringLiteral("PostgreSQL schema:"), QStringLiteral("schema")});
        form.fields.push_back({QStringLiteral("Maximum games:"), QStringLiteral("limit"), QStringLiteral("100")});
        form.fields.push_back({QStringLiteral("Board size:"), QStringLiteral("board_size"), QStringLiteral("19")});
    } else {
        form.note = QStringLiteral("This source type has no specialized form.");
    }
    return form;
}

// The default stands in only for a missing key. A key that is present but blank, 0 or false gives
// an empty text, so a stored limit of 0 does not show as 100. An array is joined with commas, [3,
// 5] as "3, 5", the form that number_list() reads back.
QString source_field_text(const QJsonObject &source, const SourceField &field) {
    QString key = field.key;
    // Game ids may also be stored under "ids", which is read only when "game_ids" is missing.
    // built_content_source() writes them under the form's key.
    if (key == QLatin1String("game_ids") && !source.contains(key) && source.contains(QStringLiteral("ids")))
        key = QStringLiteral("ids");
    if (!source.contains(key)) return field.default_text;
    const QJsonValue value = source.value(key);
    if (value.isArray()) {
        QStringList items;
        for (const QJsonValue &item : value.toArray()) items << json_text(item);
        return items.join(QStringLiteral(", "));
    }
    if (blank_value(value) || (value.isDouble() && value.toDouble() == 0) || (value.isBool() && !value.toBool()))
        return {};
    return json_text(value);
}

// Blank fields are left out, so reading such a source back shows the field's default again. The
// texts are stored first and then converted in place by key, whatever the source type: "4; 9"
// under problem_ids becomes [4, 9].
QJsonObject built_content_source(const QString &type, const std::vector<std::pair<QString, QString>> &texts) {
    QJsonObject out{{QStringLiteral("type"), type}};
    for (const auto &[key, raw] : texts) {
        const QString text = raw.trimmed();
        if (!text.isEmpty()) out[key] = text;
    }
    for (const auto &[key, name] : NUMBER_LISTS) {
        // A text of nothing but separators, such as ",", gets past the blank test above and leaves
        // an empty array under its key.
        if (!out.contains(key)) continue;
        QJsonArray numbers;
        for (int n : number_list(out.value(key).toString(), name)) numbers.append(n);
        out[key] = numbers;
    }
    if (out.contains(QStringLiteral("metadata_columns"))) {
        QJsonArray columns;
        for (const QString &part : out.value(QStringLiteral("metadata_columns")).toString().split(QLatin1Char(',')))
            if (!part.trimmed().isEmpty()) columns.append(part.trimmed());
        out[QStringLiteral("metadata_columns")] = columns;
    }
    // Runs last and replaces the entered text with a number, so these keys hold no strings in the
    // result.
    for (const QString &key : WHOLE_NUMBERS)
        if (out.contains(key)) out[key] = json_int(out.value(key));
    return out;
}

} // namespace eklo::book::layouts
