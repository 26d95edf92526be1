/*
 * Keeps the OCR rules in a JSON file that also holds other entries, and derives that file's path
 * from the settings path. A change to the rules takes one route: read_payload gives the whole
 * mapping, stored_rules takes the rules out, the list is edited in memory, and store_rules puts it
 * back through write_payload. Nothing is cached between calls, so each one works from the file on
 * disk. Only load_rules validates stored rules; saving and deleting tolerate a broken one, so that
 * it can still be replaced or removed.
 */
#include "eklo_book/text/ocr_dictionary_file.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>

namespace eklo::book::ocr_dictionary {

namespace {

using core::OrderedJson;

// ordered_rule writes a rule's members in this order, so moving a name changes the layout of every
// rule at the next write. A field not listed here is still written, after these.
const char *const RULE_FIELDS[] = {"id",      "find",     "replacement", "mode",    "action",         "scope",
                                   "book_id", "language", "context",     "enabled", "case_sensitive", "whole_word",
                                   "target",  "comment"};

core::ValueError bad_format() { return core::ValueError(QStringLiteral("Неверный формат словаря")); }

// An absent or null "ocr_rules" means no rules, which is what a version 1 payload gives. A wrong
// type rejects the whole file instead of skipping the item, since the next write would drop what
// was skipped.
QList<Rule> stored_rules(const OrderedJson &payload) {
    QList<Rule> rules;
    const OrderedJson *list = payload.find(QStringLiteral("ocr_rules"));
    if (!list || list->is_null()) return rules;
    if (!list->array) throw bad_format();
    for (const OrderedJson &item : list->items) {
        if (!item.object) throw bad_format();
        rules.append(item.to_value().toObject());
    }
    return rules;
}

// The key of a stored rule that no longer compiles matches nothing.
QString key_or_empty(const Rule &rule) {
    try {
        return rule_key(rule);
    } catch (const core::ValueError &) {
        return {};
    }
}

// Changes just the version and the rules in its copy of the payload, so "entries" goes back to
// disk with them. A bare list read as version 1 becomes a version 2 mapping on its first write
// here.
void store_rules(const QString &path, OrderedJson payload, const QList<Rule> &rules) {
    QList<OrderedJson> items;
    for (const Rule &rule : rules) items.append(ordered_rule(rule));
    payload.set(QStringLiteral("version"), 2);
    payload.set(QStringLiteral("ocr_rules"), OrderedJson::make_array(items));
    write_payload(path, payload);
}

} // namespace

OrderedJson ordered_value(const QJsonValue &value) {
    if (value.isObject()) {
        OrderedJson out = OrderedJson::make_object();
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) out.members.append({it.key(), ordered_value(it.value())});
        return out;
    }
    if (value.isArray()) {
        OrderedJson out = OrderedJson::make_array();
        for (const QJsonValue &v : value.toArray()) out.items.append(ordered_value(v));
        return out;
    }
    return OrderedJson(value);
}

OrderedJson ordered_rule(const Rule &rule) {
    OrderedJson out = OrderedJson::make_object();
    QSet<QString> known;
    for (const char *field : RULE_FIELDS) {
        const QString key = QLatin1String(field);
        known.insert(key);
        if (rule.contains(key)) out.members.append({key, ordered_value(rule.value(key))});
    }
    // The check against the known names keeps a field from being written twice.
    for (auto it = rule.begin(); it != rule.end(); ++it)
        if (!known.contains(it.key())) out.members.append({it.key(), ordered_value(it.value())});
    return out;
}

OrderedJson read_payload(const QString &path) {
    if (!QFileInfo::exists(path))
        return OrderedJson::make_object({{QStringLiteral("version"), 2},
                                         {QStringLiteral("entries"), OrderedJson::make_array()},
                                         {QStringLiteral("ocr_rules"), OrderedJson::make_array()}});
    const QByteArray text = core::read_file_bytes(path);
    OrderedJson value;
    try {
        value = core::parse_ordered_json(text);
    } catch (const core::ValueError &) {
        throw bad_format();
    }
    if (value.array)
        return OrderedJson::make_object({{QStringLiteral("version"), 1}, {QStringLiteral("entries"), value}});
    if (!value.object) throw bad_format();
    return value;
}

void write_payload(const QString &path, const OrderedJson &value) {
    core::write_file_atomic(path, value.to_text(2) + '\n');
}

QList<Rule> load_rules(const QString &path) {
    const QList<Rule> rules = stored_rules(read_payload(path));
    for (const Rule &rule : rules) validate_rule(rule);
    return rules;
}

std::optional<Rule> existing_rule(const QString &path, const Rule &rule) {
    const QString key = rule_key(rule);
    std::optional<Rule> first;
    for (const Rule &stored : stored_rules(read_payload(path))) {
        if (key_or_empty(stored) != key) continue;
        if (text_field(stored, "action") == QStringLiteral("auto")) return stored;
        if (!first) first = stored;
    }
    return first;
}

Rule save_rule(const QString &path, const Rule &given) {
    validate_rule(given);
    Rule rule = given;
    // scan proposes the matched text itself for an ignore rule, so a replacement would have no
    // effect there.
    if (text_field(rule, "action") == QStringLiteral("ignore")) rule.insert(QStringLiteral("replacement"), QString());
    const OrderedJson payload = read_payload(path);
    QList<Rule> rules = stored_rules(payload);
    const QString key = rule_key(rule);
    const QString id = text_field(rule, "id");
    bool id_stored = false;
    const Rule *same_key = nullptr;
    for (const Rule &stored : rules) {
        if (text_field(stored, "id") == id) id_stored = true;
        if (!same_key && key_or_empty(stored) == key) same_key = &stored;
    }
    // A given id that the file already holds wins over the id of the rule with the same key.
    // Saving "n" over the key of stored "a" keeps "a"; if "n" is stored too, both entries go and
    // the result is "n". same_key points into rules, so its id must be read before removeIf.
    if (same_key && !id_stored) rule.insert(QStringLiteral("id"), text_field(*same_key, "id"));
    const QString kept_id = text_field(rule, "id");
    rules.removeIf(
        [&](const Rule &stored) { return text_field(stored, "id") == kept_id || key_or_empty(stored) == key; });
    rules.append(rule);
    store_rules(path, payload, rules);
    return rule;
}

void delete_rule(const QString &path, const QString &rule_id) {
    const OrderedJson payload = read_payload(path);
    QList<Rule> rules = stored_rules(payload);
    rules.removeIf([&](const Rule &stored) { return text_field(stored, "id") == rule_id; });
    store_rules(path, payload, rules);
}

int import_rules(const QString &path, const QString &source_path) {
    const QList<Rule> incoming = load_rules(source_path);
    const OrderedJson payload = read_payload(path);
    QList<Rule> rules = stored_rules(payload);
    // Ids are not compared. A rule with a stored key but another replacement, target, action or
    // enabled state counts as new and is added beside the stored one. The incoming rule has been
    // validated, the stored one may be broken, hence the two ways of getting the key.
    const auto same_entry = [](const Rule &a, const Rule &b) {
        for (const char *field : {"replacement", "target", "action"})
            if (text_field(a, field) != text_field(b, field)) return false;
        return rule_enabled(a) == rule_enabled(b) && key_or_empty(a) == rule_key(b);
    };
    int added = 0;
    for (Rule rule : incoming) {
        // rules grows during the loop, so a rule repeated within the source is added once.
        if (std::any_of(rules.begin(), rules.end(), [&](const Rule &stored) { return same_entry(stored, rule); }))
            continue;
        const QString id = text_field(rule, "id");
        if (std::any_of(rules.begin(), rules.end(), [&](const Rule &stored) { return text_field(stored, "id") == id; }))
            rule.insert(QStringLiteral("id"), new_rule_id());
        rules.append(rule);
        ++added;
    }
    store_rules(path, payload, rules);
    return added;
}

QString dictionary_path(const QString &config_file) {
    QString settings = config_file.isEmpty() ? QStringLiteral("book_editor_config.json") : config_file;
    // "~/cfg/a.json" becomes the home path plus "/cfg/a.json", as mid(1) drops just the tilde; a
    // name such as "~x" is left as it is.
    if (settings == QStringLiteral("~") || settings.startsWith(QStringLiteral("~/")))
        settings = QDir::homePath() + settings.mid(1);
    const QFileInfo info(settings);
    return QDir::cleanPath(info.absoluteDir().filePath(QStringLiteral("book_text_autoreplace.json")));
}

} // namespace eklo::book::ocr_dictionary
