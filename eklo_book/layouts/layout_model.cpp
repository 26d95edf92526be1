/*
 * Reads layout definitions and book plans from JSON objects, checks them and writes them back. The
 * field readers in the anonymous namespace fetch texts, objects and lists; list_field calls
 * from_mapping of its element type, so one call on the root builds the whole tree or throws.
 * Writing takes the reverse route through to_ordered, from which to_mapping is derived. A page
 * template or layout definition is validated as it is read, while a book plan is checked later
 * against a given layout, and that check also resolves the page template of each unit. No state is
 * kept between calls apart from constant name tables.
 */
#include "eklo_book/layouts/layout_model.h"

#include "eklo_core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <cmath>

namespace eklo::book::layouts {

using core::ValueError;

namespace {

// The single source for both directions of the kind conversion, so a text that is written can be
// read back. A new enumerator needs a row here and a larger array size; without a row
// content_kind_value gives an empty text for it and reading cannot produce it.
constexpr std::array<std::pair<ContentKind, const char *>, 10> KINDS = {{
    {ContentKind::TEXT, "text"},
    {ContentKind::PROBLEMS, "problems"},
    {ContentKind::PROBLEM_ANSWERS, "problem_answers"},
    {ContentKind::GAME_COLLECTION, "game_collection"},
    {ContentKind::GAME_STORYBOARD, "game_storyboard"},
    {ContentKind::POSITION_ANALYSIS, "position_analysis"},
    {ContentKind::DIAGRAM_GROUP, "diagram_group"},
    {ContentKind::ARTICLE, "article"},
    {ContentKind::MIXED, "mixed"},
    {ContentKind::MANUAL_PAGE, "manual_page"},
}};

constexpr std::array<std::pair<LayoutMode, const char *>, 4> MODES = {{
    {LayoutMode::FLOW, "flow"},
    {LayoutMode::GRID, "grid"},
    {LayoutMode::STORYBOARD, "storyboard"},
    {LayoutMode::FREE, "free"},
}};

// Tells which JSON values count as absent for a required text. Zero and false do, although
// json_text would turn them into the non-empty texts "0" and "False". Strings are not judged here;
// the caller tests them after trimming.
bool falsy(const QJsonValue &v) {
    return v.isUndefined() || v.isNull() || (v.isBool() && !v.toBool()) || (v.isDouble() && v.toDouble() == 0);
}

// The result is trimmed and never empty: " a " gives "a", while a missing key, null, 0, false or a
// text of blanks throws. The string "0" is accepted, since only the number counts as absent.
QString required_text(const QJsonObject &o, const QString &key, const QString &label) {
    const QJsonValue v = o.value(key);
    const QString text = falsy(v) ? QString() : json_text(v).trimmed();
    if (text.isEmpty()) throw ValueError(label + QStringLiteral(" is required"));
    return text;
}

QJsonObject object_field(const QJsonObject &o, const QString &key, const QString &label) {
    const QJsonValue v = o.value(key);
    // Only a missing key gives the empty object. An explicit null is defined but not an object, so
    // it throws below, unlike in list_field, where null stands for an empty list.
    if (v.isUndefined()) return {};
    if (!v.isObject()) throw ValueError(label + QStringLiteral(" must be an object"));
    return v.toObject();
}

// Builds the records in array order. An error thrown by an element's from_mapping passes straight
// through, so a partly read list never reaches the caller.
template <typename T>
std::vector<T> list_field(const QJsonObject &o, const QString &key, const QString &label) {
    std::vector<T> out;
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return out;
    // toArray gives an empty array for a value of another type, so such a value yields an empty
    // list; only the elements are checked for their type.
    for (const QJsonValue &element : v.toArray()) {
        if (!element.isObject()) throw ValueError(label + QStringLiteral(" must be an object"));
        out.push_back(T::from_mapping(element.toObject()));
    }
    return out;
}

// Missing, null and blank all become nullopt, which lets resolve_template move on to the next
// level with a plain test for presence. The word "auto" is kept as text and interpreted there.
std::optional<QString> optional_template_id(const QJsonObject &o) {
    const QJsonValue v = o.value(QStringLiteral("template_id"));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    const QString text = json_text(v).trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// Reads an optional text, trimmed, with a fallback for a missing, null or blank value. Unlike
// required_text it does not treat 0 and false as absent: they come back as "0" and "False".
QString text_or(const QJsonObject &o, const QString &key, const QString &fallback) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return fallback;
    const QString text = json_text(v).trimmed();
    return text.isEmpty() ? fallback : text;
}

// An absent text becomes JSON null, so the key stays in the written object; optional_template_id
// turns that null back into nullopt on reading.
QJsonValue optional_json(const std::optional<QString> &text) { return text ? QJsonValue(*text) : QJsonValue(); }

template <typename T>
core::OrderedJson mapped(const std::vector<T> &records) {
    QList<core::OrderedJson> out;
    for (const T &r : records) out.push_back(r.to_ordered());
    return core::OrderedJson::make_array(std::move(out));
}

} // namespace

// Numbers pass unchanged and booleans count as 1 or 0. Other values go through their text: " 2.5 "
// gives 2.5, while null has the empty text, which does not parse, and so throws.
double json_real(const QJsonValue &v) {
    if (v.isDouble()) return v.toDouble();
    if (v.isBool()) return v.toBool() ? 1 : 0;
    bool ok = false;
    const double d = json_text(v).trimmed().toDouble(&ok);
    if (!ok) throw ValueError(QStringLiteral("could not convert string to float: '%1'").arg(json_text(v)));
    return d;
}

int json_int(const QJsonValue &v) {
    // Truncation is toward zero, so 7.9 gives 7 and -7.9 gives -7. This applies to JSON numbers
    // only: the string "7.9" is parsed as a whole number below and throws.
    if (v.isDouble()) return static_cast<int>(std::trunc(v.toDouble()));
    if (v.isBool()) return v.toBool() ? 1 : 0;
    bool ok = false;
    const int n = json_text(v).trimmed().toInt(&ok);
    if (!ok) throw ValueError(QStringLiteral("invalid literal for int() with base 10: '%1'").arg(json_text(v)));
    return n;
}

QString json_text(const QJsonValue &v) {
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // JSON numbers are held as doubles, so whole values are printed through an integer to get
        // "5" and not an exponent form. The size limit keeps the cast within the range of qint64;
        // 1e15 itself goes to the branch below and gives "1e+15".
        if (std::floor(d) == d && std::fabs(d) < 1e15) return QString::number(static_cast<qint64>(d));
        // QString::number writes six significant digits by default, so 1234.5678 becomes
        // "1234.57".
        return QString::number(d);
    }
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    // Null and undefined share the empty text. Callers that must tell them from an empty string
    // test the value before calling.
    default: return {};
    }
}

QString content_kind_value(ContentKind kind) {
    for (const auto &[k, name] : KINDS) {
        if (k == kind) return QString::fromLatin1(name);
    }
    return {};
}

// The match is exact and case-sensitive, without trimming: "text" is found, "Text" is not. Returns
// nullopt where content_kind_from would throw.
std::optional<ContentKind> content_kind_of(const QString &value) {
    for (const auto &[k, name] : KINDS) {
        if (value == QLatin1String(name)) return k;
    }
    return std::nullopt;
}

ContentKind content_kind_from(const QJsonValue &value) {
    // A missing or null value is given the text "None" so that the error message shows something
    // in place of an empty pair of quotes. No table entry has that name, so the lookup is sure to
    // fail.
    const QString text = value.isUndefined() || value.isNull() ? QStringLiteral("None") : json_text(value);
    if (const auto k = content_kind_of(text)) return *k;
    throw ValueError(QStringLiteral("'%1' is not a valid ContentKind").arg(text));
}

QString layout_mode_value(LayoutMode mode) {
    for (const auto &[m, name] : MODES) {
        if (m == mode) return QString::fromLatin1(name);
    }
    return {};
}

// Accepts only the exact names in MODES. A missing value throws too, so PageTemplate::from_mapping
// calls this only when the key is present and uses FLOW otherwise.
LayoutMode layout_mode_from(const QJsonValue &value) {
    const QString text = value.isUndefined() || value.isNull() ? QStringLiteral("None") : json_text(value);
    for (const auto &[m, name] : MODES) {
        if (text == QLatin1String(name)) return m;
    }
    throw ValueError(QStringLiteral("'%1' is not a valid LayoutMode").arg(text));
}

// Keys that are missing keep the defaults of a fresh PageSpec. Case is normalised, "Landscape" to
// "landscape" and "a4" to "A4", so specs that differ only in case compare equal.
PageSpec PageSpec::from_mapping(const QJsonObject &o) {
    PageSpec spec;
    if (o.contains(QStringLiteral("margins_mm"))) {
        const QJsonArray margins = o.value(QStringLiteral("margins_mm")).toArray();
        std::vector<double> values;
        for (const QJsonValue &m : margins) values.push_back(json_real(m));
        // The count must be checked before the copy, because the target array holds exactly four
        // numbers. A value that is not an array has already become an empty list and fails here as
        // well. An element that cannot be read as a number throws earlier, in the loop.
        if (values.size() != 4 || !o.value(QStringLiteral("margins_mm")).isArray())
            throw ValueError(QStringLiteral("page.margins_mm must contain left, top, right, bottom"));
        std::copy(values.begin(), values.end(), spec.margins_mm.begin());
    }
    const QString orientation = text_or(o, QStringLiteral("orientation"), QStringLiteral("portrait")).toLower();
    if (orientation != QStringLiteral("portrait") && orientation != QStringLiteral("landscape"))
        throw ValueError(QStringLiteral("page.orientation must be portrait or landscape"));
    spec.orientation = orientation;
    // A missing format means A4, but a format that is present and null or blank is an error, not a
    // request for the default.
    spec.format = o.contains(QStringLiteral("format"))
                      ? required_text(o, QStringLiteral("format"), QStringLiteral("page.format")).toUpper()
                      : QStringLiteral("A4");
    return spec;
}

// Goes through to_ordered so that both forms hold the same fields. QJsonObject keeps its keys
// sorted, so the declaration order survives only in the ordered form.
QJsonObject PageSpec::to_mapping() const { return to_ordered().to_value().toObject(); }

core::OrderedJson PageSpec::to_ordered() const {
    return core::OrderedJson::make_object(
        {{"format", format},
         {"orientation", orientation},
         {"margins_mm", QJsonArray{margins_mm[0], margins_mm[1], margins_mm[2], margins_mm[3]}}});
}

// Only id and type are required. The type is kept as free text and not checked against a list of
// known types; an absent area becomes "content" and an absent source an empty text.
BlockTemplate BlockTemplate::from_mapping(const QJsonObject &o) {
    BlockTemplate b;
    b.id = required_text(o, QStringLiteral("id"), QStringLiteral("block.id"));
    b.type = required_text(o, QStringLiteral("type"), QStringLiteral("block.type"));
    b.source = text_or(o, QStringLiteral("source"), QString());
    b.area = text_or(o, QStringLiteral("area"), QStringLiteral("content"));
    b.options = object_field(o, QStringLiteral("options"), QStringLiteral("block.options"));
    return b;
}

QJsonObject BlockTemplate::to_mapping() const { return to_ordered().to_value().toObject(); }

core::OrderedJson BlockTemplate::to_ordered() const {
    return core::OrderedJson::make_object(
        {{"id", id}, {"type", type}, {"source", source}, {"area", area}, {"options", options}});
}

PageTemplate PageTemplate::from_mapping(const QJsonObject &o) {
    PageTemplate t;
    // Missing accepts leaves the list empty, which validate rejects below. The order of these
    // reads decides which error is reported when several fields are wrong: kinds and blocks come
    // before id and name.
    for (const QJsonValue &k : o.value(QStringLiteral("accepts")).toArray()) t.accepts.push_back(content_kind_from(k));
    t.blocks = list_field<BlockTemplate>(o, QStringLiteral("blocks"), QStringLiteral("page_template.blocks[]"));
    t.id = required_text(o, QStringLiteral("id"), QStringLiteral("page_template.id"));
    t.name = required_text(o, QStringLiteral("name"), QStringLiteral("page_template.name"));
    t.mode = o.contains(QStringLiteral("mode")) ? layout_mode_from(o.value(QStringLiteral("mode"))) : LayoutMode::FLOW;
    t.rules = object_field(o, QStringLiteral("rules"), QStringLiteral("page_template.rules"));
    // Must stay last, since validate looks at the id, the kinds and the blocks together.
    t.validate();
    return t;
}

QJsonObject PageTemplate::to_mapping() const { return to_ordered().to_value().toObject(); }

core::OrderedJson PageTemplate::to_ordered() const {
    QJsonArray kinds;
    for (ContentKind k : accepts) kinds.append(content_kind_value(k));
    return core::OrderedJson::make_object({{"id", id},
                                           {"name", name},
                                           {"accepts", kinds},
                                           {"mode", layout_mode_value(mode)},
                                           {"blocks", mapped(blocks)},
                                           {"rules", rules}});
}

// Stops at the first broken rule. Block ids need to be unique only within one template; the same
// id may occur in another template.
void PageTemplate::validate() const {
    if (id == BLANK_TEMPLATE_ID) throw ValueError(QStringLiteral("Page template id '%1' is reserved").arg(id));
    if (accepts.empty()) throw ValueError(QStringLiteral("Page template '%1' accepts no content kinds").arg(id));
    QSet<QString> ids;
    for (const BlockTemplate &b : blocks) {
        if (ids.contains(b.id))
            throw ValueError(QStringLiteral("Page template '%1' contains duplicate block ids").arg(id));
        ids.insert(b.id);
    }
}

bool PageTemplate::accepts_kind(ContentKind kind) const {
    return std::find(accepts.begin(), accepts.end(), kind) != accepts.end();
}

LayoutDefinition LayoutDefinition::from_mapping(const QJsonObject &o) {
    LayoutDefinition d;
    // Page, templates, defaults and styles are read before id and name, so a fault in a nested
    // part is reported ahead of a missing layout id.
    d.page = PageSpec::from_mapping(object_field(o, QStringLiteral("page"), QStringLiteral("page")));
    d.page_templates = list_field<PageTemplate>(o, QStringLiteral("page_templates"),
                                                QStringLiteral("page_templates[]"));
    const QJsonObject defaults = object_field(o, QStringLiteral("defaults"), QStringLiteral("defaults"));
    // A JSON object holds each key once, so a layout read here has at most one default per kind.
    // The pairs come out in the sorted order of the kind names, not in the order of the source
    // text.
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        d.defaults.emplace_back(content_kind_from(QJsonValue(it.key())), json_text(it.value()));
    const QJsonObject styles = object_field(o, QStringLiteral("styles"), QStringLiteral("styles"));
    // Checks only that each style is an object; its properties are kept as they are.
    // effective_layout_definition relies on this shape when it lays overrides over a style.
    for (auto it = styles.begin(); it != styles.end(); ++it) {
        if (!it.value().isObject()) throw ValueError(QStringLiteral("styles.%1 must be an object").arg(it.key()));
    }
    d.styles = styles;
    d.id = required_text(o, QStringLiteral("id"), QStringLiteral("layout.id"));
    d.name = required_text(o, QStringLiteral("name"), QStringLiteral("layout.name"));
    // A layout without a version is read as version 1, the one version validate accepts. A number
    // with a fraction is truncated first, so 1.5 also counts as 1.
    d.schema_version = o.contains(QStringLiteral("schema_version"))
                           ? json_int(o.value(QStringLiteral("schema_version")))
                           : 1;
    d.metadata = object_field(o, QStringLiteral("metadata"), QStringLiteral("metadata"));
    // Runs after the templates and defaults are in place, because it checks each default against
    // the template list.
    d.validate();
    return d;
}

QJsonObject LayoutDefinition::to_mapping() const { return to_ordered().to_value().toObject(); }

core::OrderedJson LayoutDefinition::to_ordered() const {
    // Members is filled in the order of defaults, so the written object keeps that order.
    core::OrderedJson::Members defs;
    for (const auto &[kind, template_id] : defaults) defs.emplace_back(content_kind_value(kind), template_id);
    return core::OrderedJson::make_object({{"id", id},
                                           {"name", name},
                                           {"schema_version", schema_version},
                                           {"page", page.to_ordered()},
                                           {"styles", styles},
                                           {"page_templates", mapped(page_templates)},
                                           {"defaults", core::OrderedJson::make_object(std::move(defs))},
                                           {"metadata", metadata}});
}

// The version is tested before the contents. Template ids must be unique because page_template
// returns the first match and would never reach a second one.
void LayoutDefinition::validate() const {
    if (schema_version != 1)
        throw ValueError(QStringLiteral("Unsupported layout schema version: %1").arg(schema_version));
    QSet<QString> ids;
    for (const PageTemplate &t : page_templates) {
        if (ids.contains(t.id))
            throw ValueError(QStringLiteral("Layout '%1' contains duplicate page template ids").arg(id));
        ids.insert(t.id);
    }
    // Each default must name a template of this layout that accepts its kind. For example,
    // {"text": "two_col"} needs a template with id "two_col" whose accepts list contains "text";
    // otherwise one of the two errors below is thrown.
    for (const auto &entry : defaults) {
        const ContentKind kind = entry.first;
        const QString &template_id = entry.second;
        const auto it = std::find_if(page_templates.begin(), page_templates.end(),
                                     [&](const PageTemplate &t) { return t.id == template_id; });
        if (it == page_templates.end())
            throw ValueError(
                QStringLiteral("Default template '%1' for %2 is missing").arg(template_id, content_kind_value(kind)));
        if (!it->accepts_kind(kind))
            throw ValueError(
                QStringLiteral("Template '%1' does not accept %2").arg(template_id, content_kind_value(kind)));
    }
}

// The reference points into page_templates, so it is valid only while this definition lives and
// its template list is not changed.
const PageTemplate &LayoutDefinition::page_template(const QString &template_id) const {
    for (const PageTemplate &t : page_templates) {
        if (t.id == template_id) return t;
    }
    throw core::KeyError(QStringLiteral("Unknown page template: %1").arg(template_id));
}

// Takes the first entry for the kind. Having none is not an error here; resolve_template decides
// what that means.
std::optional<QString> LayoutDefinition::default_for(ContentKind kind) const {
    for (const auto &[k, template_id] : defaults) {
        if (k == kind) return template_id;
    }
    return std::nullopt;
}

ContentUnit ContentUnit::from_mapping(const QJsonObject &o) {
    ContentUnit u;
    u.id = required_text(o, QStringLiteral("id"), QStringLiteral("content_unit.id"));
    // The kind has no default: a unit without one throws, with "None" shown as the value.
    u.kind = content_kind_from(o.value(QStringLiteral("kind")));
    u.source = object_field(o, QStringLiteral("source"), QStringLiteral("content_unit.source"));
    u.template_id = optional_template_id(o);
    u.options = object_field(o, QStringLiteral("options"), QStringLiteral("content_unit.options"));
    return u;
}

QJsonObject ContentUnit::to_mapping() const { return to_ordered().to_value().toObject(); }

core::OrderedJson ContentUnit::to_ordered() const {
    return core::OrderedJson::make_object({{"id", id},
                                           {"kind", content_kind_value(kind)},
                                           {"source", source},
                                           {"template_id", optional_json(template_id)},
                                           {"options", options}});
}

Section Section::from_mapping(const QJsonObject &o) {
    Section s;
    s.id = required_text(o, QStringLiteral("id"), QStringLiteral("section.id"));
    // Unlike a chapter title, a section title may be missing or empty, and its surrounding blanks
    // are kept.
    const QJsonValue title = o.value(QStringLiteral("title"));
    s.title = title.isUndefined() || title.isNull() ? QString() : json_text(title);
    s.units = list_field<ContentUnit>(o, QStringLiteral("units"), QStringLiteral("section.units[]"));
    s.template_id = optional_template_id(o);
    s.options = object_field(o, QStringLiteral("options"), QStringLiteral("section.options"));
    return s;
}

QJsonObject Section::to_mapping() const { return to_ordered().to_value().toObject(); }

core::OrderedJson Section::to_ordered() const {
    return core::OrderedJson::make_object({{"id", id},
                                           {"title", title},
                                           {"units", mapped(units)},
                                           {"template_id", optional_json(template_id)},
                                           {"options", options}});
}

Chapter Chapter::from_mapping(const QJsonObject &o) {
    Chapter c;
    c.id = required_text(o, QStringLiteral("id"), QStringLiteral("chapter.id"));
    c.title = required_text(o, QStringLiteral("title"), QStringLiteral("chapter.title"));
    c.sections = list_field<Section>(o, QStringLiteral("sections"), QStringLiteral("chapter.sections[]"));
    c.template_id = optional_template_id(o);
    // Any text is taken as it is; only a missing, null or blank value becomes "next_page".
    c.start_on = text_or(o, QStringLiteral("start_on"), QStringLiteral("next_page"));
    c.numbering = object_field(o, QStringLiteral("numbering"), QStringLiteral("chapter.numbering"));
    return c;
}

QJsonObject Chapter::to_mapping() const { return to_ordered().to_value().toObject(); }

core::OrderedJson Chapter::to_ordered() const {
    return core::OrderedJson::make_object({{"id", id},
                                           {"title", title},
                                           {"sections", mapped(sections)},
                                           {"template_id", optional_json(template_id)},
                                           {"start_on", start_on},
                                           {"numbering", numbering}});
}

// Reads the structure only. Duplicate ids, a wrong layout id and unknown templates go unnoticed
// until validate is called with the layout.
BookPlan BookPlan::from_mapping(const QJsonObject &o) {
    BookPlan b;
    b.id = required_text(o, QStringLiteral("id"), QStringLiteral("book.id"));
    b.title = required_text(o, QStringLiteral("title"), QStringLiteral("book.title"));
    b.layout_id = required_text(o, QStringLiteral("layout_id"), QStringLiteral("book.layout_id"));
    b.chapters = list_field<Chapter>(o, QStringLiteral("chapters"), QStringLiteral("book.chapters[]"));
    b.metadata = object_field(o, QStringLiteral("metadata"), QStringLiteral("book.metadata"));
    return b;
}

QJsonObject BookPlan::to_mapping() const { return to_ordered().to_value().toObject(); }

core::OrderedJson BookPlan::to_ordered() const {
    return core::OrderedJson::make_object({{"id", id},
                                           {"title", title},
                                           {"layout_id", layout_id},
                                           {"chapters", mapped(chapters)},
                                           {"metadata", metadata}});
}

// Walks from the most specific choice to the most general and stops at the first id found. With
// unit "auto", section unset and chapter "two_col", the result is "two_col" and the layout default
// is not consulted. An id that is found but unknown throws KeyError, and there is no fall back to
// the next level. The reference belongs to the layout passed in and must not outlive it.
const PageTemplate &BookPlan::resolve_template(const LayoutDefinition &layout, const Chapter &chapter,
                                               const Section &section, const ContentUnit &unit) const {
    std::optional<QString> id;
    // The word "auto" has this meaning only on a unit. On a section or chapter it is looked up as
    // an ordinary template id.
    if (unit.template_id && *unit.template_id != QStringLiteral("auto")) id = unit.template_id;
    if (!id) id = section.template_id;
    if (!id) id = chapter.template_id;
    if (!id) id = layout.default_for(unit.kind);
    if (!id)
        throw ValueError(QStringLiteral("No page template is configured for %1").arg(content_kind_value(unit.kind)));
    const PageTemplate &t = layout.page_template(*id);
    // An inherited template may suit one unit of a section and not another, so the kind is checked
    // for each unit, whichever level the id came from.
    if (!t.accepts_kind(unit.kind))
        throw ValueError(QStringLiteral("Template '%1' does not accept %2").arg(*id, content_kind_value(unit.kind)));
    return t;
}

// Throws at the first problem and changes nothing. The layout id is compared first, because
// resolving templates against a different layout would give misleading errors.
void BookPlan::validate(const LayoutDefinition &layout) const {
    if (layout_id != layout.id)
        throw ValueError(QStringLiteral("Book requests layout '%1', not '%2'").arg(layout_id, layout.id));
    QSet<QString> chapter_ids;
    for (const Chapter &c : chapters) {
        if (chapter_ids.contains(c.id)) throw ValueError(QStringLiteral("Duplicate chapter id: %1").arg(c.id));
        chapter_ids.insert(c.id);
        // The sets are created anew inside the loops, so section ids must be unique only within
        // their chapter and unit ids only within their section. Two chapters may each have a
        // section "intro".
        QSet<QString> section_ids;
        for (const Section &s : c.sections) {
            if (section_ids.contains(s.id))
                throw ValueError(QStringLiteral("Duplicate section id in %1: %2").arg(c.id, s.id));
            section_ids.insert(s.id);
            QSet<QString> unit_ids;
            for (const ContentUnit &u : s.units) {
                if (unit_ids.contains(u.id))
                    throw ValueError(QStringLiteral("Duplicate content unit id in %1: %2").arg(s.id, u.id));
                unit_ids.insert(u.id);
                // Called for its exceptions alone; the template it returns is dropped. Once this
                // has passed for a plan and a layout, resolving the same units again finds a
                // template as long as neither is changed.
                resolve_template(layout, c, s, u);
            }
        }
    }
}

// Works on a copy, so the definition passed in stays as it was and can be shared between books.
// The merge is one level deep: style {"size": 10, "bold": true} with override {"size": 12} gives
// {"size": 12, "bold": true}, while a property that is itself an object is replaced as a whole.
LayoutDefinition effective_layout_definition(const BookPlan &book, const LayoutDefinition &definition) {
    const QJsonValue overrides = book.metadata.value(QStringLiteral("style_overrides"));
    if (!overrides.isObject() || overrides.toObject().isEmpty()) return definition;
    LayoutDefinition out = definition;
    const QJsonObject o = overrides.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        // An override that is not an object is passed over without an error, leaving that style
        // unchanged.
        if (!it.value().isObject()) continue;
        // For a style name the layout does not have, the lookup yields an empty object, so the
        // override adds a new style.
        QJsonObject style = out.styles.value(it.key()).toObject();
        const QJsonObject props = it.value().toObject();
        for (auto p = props.begin(); p != props.end(); ++p) style.insert(p.key(), p.value());
        out.styles.insert(it.key(), style);
    }
    return out;
}

} // namespace eklo::book::layouts
