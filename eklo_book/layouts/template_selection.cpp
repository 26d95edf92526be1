/*
 * Reads selection rules from JSON and picks the page template for one batch of a unit. A template
 * set on the unit is used directly. Otherwise context counts the batch's items, text and diagrams,
 * the rules of the book and the unit are parsed into one sorted list, and the first that matches
 * wins. Without a match the inherited template is used, and each result carries a reason text
 * saying which way was taken.
 */
#include "eklo_book/layouts/template_selection.h"

#include "eklo_core/errors.h"

#include <algorithm>
#include <cmath>

namespace eklo::book::layouts {

using core::ValueError;

namespace {

// A JSON number is cut towards zero, so 3.9 gives 3, while the text "3.9" throws. Unless it
// throws, the returned optional holds a value, and from_mapping dereferences it on that basis.
std::optional<int> whole_number(const QJsonValue &v) {
    if (v.isDouble()) return static_cast<int>(std::trunc(v.toDouble()));
    if (v.isBool()) return v.toBool() ? 1 : 0;
    bool ok = false;
    const int n = json_text(v).trimmed().toInt(&ok);
    if (!ok) throw ValueError(QStringLiteral("invalid literal for int() with base 10: '%1'").arg(json_text(v)));
    return n;
}

// Absent, null and empty text mean no limit, but 0 is a real one: max_diagrams 0 admits just
// batches without diagrams.
std::optional<int> limit(const QJsonObject &o, const char *key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull() || (v.isString() && v.toString().isEmpty())) return std::nullopt;
    return whole_number(v);
}

// Text is judged by being empty or not, so the string "false" counts as true. Null and undefined
// count as false.
bool truth(const QJsonValue &v) {
    switch (v.type()) {
    case QJsonValue::Bool: return v.toBool();
    case QJsonValue::Double: return v.toDouble() != 0;
    case QJsonValue::String: return !v.toString().isEmpty();
    case QJsonValue::Array: return !v.toArray().isEmpty();
    case QJsonValue::Object: return !v.toObject().isEmpty();
    default: return false;
    }
}

bool passes(const std::optional<int> &min, const std::optional<int> &max, int actual) {
    return (!min || actual >= *min) && (!max || actual <= *max);
}

// Values that are not text are counted by their text form, so the number 42 has length 2.
int text_length(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return 0;
    const QString text = v.toString();
    // code points: a surrogate pair counts once
    qsizetype n = text.size();
    for (QChar c : text) n -= c.isLowSurrogate() ? 1 : 0;
    return static_cast<int>(n);
}

QString quoted(const QString &s) { return u'\'' + s + u'\''; }

} // namespace

TemplateSelectionRule TemplateSelectionRule::from_mapping(const QJsonObject &o) {
    TemplateSelectionRule r;
    const QJsonValue id = o.value(QStringLiteral("id"));
    r.id = id.isUndefined() || id.isNull() || json_text(id).isEmpty() ? QStringLiteral("rule") : json_text(id);
    const QJsonValue target = o.value(QStringLiteral("template_id"));
    r.template_id = target.isUndefined() || target.isNull() ? QString() : json_text(target).trimmed();
    const QJsonValue priority = o.value(QStringLiteral("priority"));
    r.priority = priority.isUndefined() || priority.isNull() ? 100 : *whole_number(priority);
    // A missing key leaves the rule on, but an explicit null turns it off, hence the test for
    // presence first.
    r.enabled = o.contains(QStringLiteral("enabled")) ? truth(o.value(QStringLiteral("enabled"))) : true;
    const QJsonValue kind = o.value(QStringLiteral("content_kind"));
    if (!(kind.isUndefined() || kind.isNull() || json_text(kind).isEmpty())) r.content_kind = content_kind_from(kind);
    r.min_items = limit(o, "min_items");
    r.max_items = limit(o, "max_items");
    r.min_text_chars = limit(o, "min_text_chars");
    r.max_text_chars = limit(o, "max_text_chars");
    r.min_diagrams = limit(o, "min_diagrams");
    r.max_diagrams = limit(o, "max_diagrams");
    const QJsonValue side = o.value(QStringLiteral("page_side"));
    r.page_side = side.isUndefined() || side.isNull() || json_text(side).isEmpty() ? QStringLiteral("any")
                                                                                   : json_text(side);
    // Runs for disabled rules too, so a switched-off rule without a target template still throws.
    r.validate();
    return r;
}

void TemplateSelectionRule::validate() const {
    if (template_id.isEmpty())
        throw ValueError(QStringLiteral("Selection rule %1 has no target template").arg(quoted(id)));
    if (page_side != QStringLiteral("any") && page_side != QStringLiteral("recto") &&
        page_side != QStringLiteral("verso"))
        throw ValueError(QStringLiteral("Selection rule %1 has an invalid page side").arg(quoted(id)));
    const std::array<std::tuple<const std::optional<int> &, const std::optional<int> &, const char *>, 3> pairs = {{
        {min_items, max_items, "items"},
        {min_text_chars, max_text_chars, "text characters"},
        {min_diagrams, max_diagrams, "diagrams"},
    }};
    for (const auto &[lo, hi, label] : pairs) {
        if ((lo && *lo < 0) || (hi && *hi < 0))
            throw ValueError(QStringLiteral("Selection rule %1 has a negative %2 limit").arg(quoted(id), label));
        // Equal limits pass: 3 and 3 ask for exactly three.
        if (lo && hi && *lo > *hi)
            throw ValueError(QStringLiteral("Selection rule %1 has reversed %2 limits").arg(quoted(id), label));
    }
}

// An unset kind and the side "any" leave those tests out; the conditions that remain must all
// hold, with both ends of a range included. With min_items 7 and no maximum, 7 items match and 6
// do not. The test for an empty target covers rules built without from_mapping, which need not
// have been validated.
bool TemplateSelectionRule::matches(ContentKind kind, const TemplateSelectionContext &c) const {
    if (!enabled || template_id.isEmpty()) return false;
    if (content_kind && *content_kind != kind) return false;
    if (page_side != QStringLiteral("any") && page_side != c.page_side()) return false;
    return passes(min_items, max_items, c.item_count) && passes(min_text_chars, max_text_chars, c.text_chars) &&
           passes(min_diagrams, max_diagrams, c.diagram_count);
}

// The item count is the batch's own count, while text and diagrams are summed over its items. A
// next page below 1 is taken as page 1, a recto.
TemplateSelectionContext TemplateSelector::context(const ContentBatch &batch, int next_page_number) {
    TemplateSelectionContext c;
    c.item_count = batch.count();
    c.page_number = std::max(1, next_page_number);
    static const char *const text_fields[] = {"title", "text", "question", "explanation", "commentary", "caption"};
    for (const QVariant &item : batch.items()) {
        const QVariantMap m = item.toMap();
        for (const char *field : text_fields) c.text_chars += text_length(m.value(QLatin1String(field)));
        const QVariant diagrams = m.value(QStringLiteral("diagrams"));
        if (diagrams.typeId() == QMetaType::QVariantList || diagrams.typeId() == QMetaType::QStringList)
            c.diagram_count += static_cast<int>(diagrams.toList().size());
        // Adds at most one, even when both fields are filled: two listed diagrams and an SGF make
        // three.
        if (!m.value(QStringLiteral("sgf")).toString().isEmpty() ||
            !m.value(QStringLiteral("canonical_sgf")).toString().isEmpty())
            c.diagram_count += 1;
    }
    return c;
}

TemplateSelectionResult TemplateSelector::select_result(const BookPlan &book, const LayoutDefinition &definition,
                                                        const Chapter &chapter, const Section &section,
                                                        const ContentUnit &unit, const ContentBatch &batch,
                                                        int next_page_number) const {
    // The value "auto" is treated like an unset template and lets the rules decide. With any other
    // value the rules are not even parsed.
    if (unit.template_id && *unit.template_id != QStringLiteral("auto")) {
        const PageTemplate &t = book.resolve_template(definition, chapter, section, unit);
        return {&t, {}, QStringLiteral("Explicit template on content unit: %1").arg(t.id)};
    }
    const TemplateSelectionContext c = context(batch, next_page_number);
    std::vector<TemplateSelectionRule> rules;
    // Rules of the book and the unit compete in one list, so a book rule of priority 20 goes ahead
    // of a unit rule of priority 100. Reading the book first matters only between rules equal in
    // both priority and id.
    for (const QJsonValue &list : {book.metadata.value(QStringLiteral("template_selection_rules")),
                                   unit.options.value(QStringLiteral("template_selection_rules"))}) {
        if (!list.isArray()) continue;
        for (const QJsonValue &entry : list.toArray()) {
            // Every rule object is parsed and validated before a match is sought, so one invalid
            // rule throws even if another would have matched. Entries that are not objects are
            // passed over.
            if (entry.isObject()) rules.push_back(TemplateSelectionRule::from_mapping(entry.toObject()));
        }
    }
    std::stable_sort(rules.begin(), rules.end(), [](const TemplateSelectionRule &a, const TemplateSelectionRule &b) {
        if (a.priority != b.priority) return a.priority < b.priority;
        return a.id < b.id;
    });
    for (const TemplateSelectionRule &rule : rules) {
        if (!rule.matches(unit.kind, c)) continue;
        const PageTemplate &t = definition.page_template(rule.template_id);
        // The first match is final: a template that does not accept the kind throws instead of
        // letting the next rule try.
        if (!t.accepts_kind(unit.kind)) {
            throw ValueError(QStringLiteral("Selection rule %1 chose template %2, which does not accept %3")
                                 .arg(quoted(rule.id), quoted(rule.template_id), content_kind_value(unit.kind)));
        }
        return {&t, rule.id,
                QStringLiteral("Rule %1: items=%2, text=%3, diagrams=%4, side=%5")
                    .arg(rule.id)
                    .arg(c.item_count)
                    .arg(c.text_chars)
                    .arg(c.diagram_count)
                    .arg(c.page_side())};
    }
    const PageTemplate &t = book.resolve_template(definition, chapter, section, unit);
    // Describes the choice resolve_template has just made, so this order, section before chapter,
    // has to agree with the one used there.
    const QString origin = section.template_id   ? QStringLiteral("section")
                           : chapter.template_id ? QStringLiteral("chapter")
                                                 : QStringLiteral("layout default");
    return {&t, {}, QStringLiteral("Inherited from %1: %2").arg(origin, t.id)};
}

// Priority 20 puts these rules ahead of any left at the default 100. The three rules are for
// different content kinds, so in the combined preset no two can match the same unit.
std::vector<std::pair<QString, QJsonArray>> builtin_rule_presets() {
    // The limit key has to be one that from_mapping reads, since it ignores other keys and the
    // rule would lose its limit.
    const auto rule = [](const char *id, const char *kind, const char *limit_key, int limit_value, const char *target) {
        return QJsonObject{{"id", id},
                           {"enabled", true},
                           {"priority", 20},
                           {"content_kind", kind},
                           {limit_key, limit_value},
                           {"template_id", target},
                           {"page_side", "any"}};
    };
    const QJsonObject compact = rule("compact-problems-3x3", "problems", "min_items", 7, "compact_problems_3x3");
    const QJsonObject wide = rule("wide-long-answers", "problem_answers", "min_text_chars", 1200, "answers_two_wide");
    const QJsonObject single = rule("single-game-frame", "game_storyboard", "max_items", 1, "game_single_frame");
    return {
        {QStringLiteral("Compact 3x3 problem pages"), QJsonArray{compact}},
        {QStringLiteral("Wide answers for long explanations"), QJsonArray{wide}},
        {QStringLiteral("One game frame per page"), QJsonArray{single}},
        {QStringLiteral("Starter adaptive Go book"), QJsonArray{compact, wide, single}},
    };
}

} // namespace eklo::book::layouts
