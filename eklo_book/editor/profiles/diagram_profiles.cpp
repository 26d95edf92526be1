/*
 * Recognises diagram captions in book text, writes them from templates and checks the JSON profile
 * that defines both. Aliases become regular expressions; one search collects their matches and
 * keeps hits that do not overlap. Validation feeds the standard captions back through that search,
 * which ties writing to recognition. effective() chooses between a section's types and the book's,
 * and its result serves as the scope for matching. The search works in UTF-16 offsets; matches()
 * and external_caption_hits() convert to code points at the end. Compiled patterns are cached by
 * content, so an edited profile needs no reset.
 */
#include "eklo_book/editor/profiles/diagram_profiles.h"

#include "eklo_core/errors.h"

#include <QHash>
#include <QJsonArray>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <memory>
#include <unicode/unistr.h>
#include <vector>

namespace eklo::book::editor::diagram_profiles {

using core::ValueError;

namespace {

constexpr auto RX_OPTIONS = QRegularExpression::UseUnicodePropertiesOption;
constexpr auto RX_CI = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

// Meant to stand inside the brackets of a character class. LABEL_VALUE is built from it and must
// stay below it. Both letter cases are listed because is_label_letter() matches without the
// case-insensitive option.
const QString LETTERS = QStringLiteral("a-zа-яёіїєґA-ZА-ЯЁІЇЄҐ");
// Accepts 12, 3.12, 4-7, 17б or a single letter. The outer group keeps the alternatives together
// when the string is anchored or embedded.
const QString LABEL_VALUE = QStringLiteral("(?:\\d+(?:[.\\-]\\d+)*[%1]?|[%1])").arg(LETTERS);
// A hit must not touch such a character on either side, so "Рис" is not found inside "Рисунок".
const QString WORD = QStringLiteral("[\\p{L}\\p{N}_]");

const QString MSG_PLACEHOLDER = QStringLiteral(
    "Caption needs exactly one placeholder: {number}, {LETTER}, {letter}, {number|LETTER}, "
    "{number|letter}, {number|LETTER|letter} (omit for Number = none); no @ is allowed");

// The role equals the id and "number_mode" is left out, so number_mode() decides by role: optional
// for base, required for the others.
QJsonObject make_type(const QString &id, const QString &name, const QStringList &aliases, const QString &caption) {
    return QJsonObject{{"id", id},
                       {"name", name},
                       {"aliases", QJsonArray::fromStringList(aliases)},
                       {"caption", caption},
                       {"role", id},
                       {"numbering", "chapter"},
                       {"insertion", "all"},
                       {"relation", id == "answer" ? "task" : "none"}};
}

QStringList string_list(const QJsonValue &value) {
    QStringList out;
    for (const QJsonValue &item : value.toArray()) out << item.toString();
    return out;
}

// Reads an integer that may be stored as a number or as decimal text.
std::optional<qint64> as_integer(const QJsonValue &value) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        // 3.0 passes as 3, while 2.5 gives nothing.
        if (d == static_cast<double>(static_cast<qint64>(d))) return static_cast<qint64>(d);
        return std::nullopt;
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

const QRegularExpression &label_value_rx() {
    static const QRegularExpression rx(QStringLiteral("^%1$").arg(LABEL_VALUE), RX_CI);
    return rx;
}

bool is_label_letter(const QString &text) {
    static const QRegularExpression rx(QStringLiteral("^[%1]$").arg(LETTERS), RX_OPTIONS);
    return rx.match(text).hasMatch();
}

// Compiled alias patterns, shared by every call: a book's profile is matched over many pages.
const QRegularExpression &cached_rx(const QString &pattern) {
    static QMutex mutex;
    static QHash<QString, QRegularExpression> cache;
    QMutexLocker lock(&mutex);
    auto it = cache.find(pattern);
    if (it == cache.end()) {
        // Dropping everything bounds the memory; a pattern needed again is compiled again.
        if (cache.size() > 20000) cache.clear();
        QRegularExpression rx(pattern, RX_CI);
        rx.optimize();
        it = cache.insert(pattern, rx);
    }
    return it.value();
}

// Builds the expression for one alias, or an empty string for an alias made of dots alone.
// Trailing dots are cut and come back as an optional dot, so "Диа." also finds "Диа 5". Words are
// escaped, and the gap between them matches a run of white space, line breaks included.
QString alias_pattern(const QString &alias, const QJsonObject &type) {
    QString stem = alias.trimmed();
    while (stem.endsWith(u'.')) stem.chop(1);
    stem = stem.trimmed();
    static const QRegularExpression blanks(QStringLiteral("\\s+"), RX_OPTIONS);
    const QStringList words = stem.split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty()) return {};
    QStringList escaped;
    for (const QString &word : words) escaped << QRegularExpression::escape(word);
    QString pattern = QStringLiteral("(?<!%1)%2(?!%1)\\.?").arg(WORD, escaped.join(QStringLiteral("\\s+")));

    const QString placeholder = caption_placeholder(type);
    // A letter template narrows the label to one letter, so for such a type "12" after the alias
    // is not a label.
    const QString label = (placeholder == "{LETTER}" || placeholder == "{letter}") ? QStringLiteral("[%1]").arg(LETTERS)
                                                                                   : LABEL_VALUE;
    // Also reads "Диа. **12**": the opening mark is captured and the conditional demands the same
    // mark after the number. The lookaheads stop the engine from settling for part of a label: in
    // "Диа. 3.12б7" neither "3.12" nor "3" is taken, so nothing matches. A line break before the
    // number is not accepted.
    const QString numbered = QStringLiteral("[ \\t\\x{00A0}]*(?:№[ \\t]*)?(?<mark>\\*{1,3}|_{1,3})?(?<num>%1)"
                                            "(?![.\\-]\\d)(?(<mark>)\\k<mark>)(?!%2)")
                                 .arg(label, WORD);
    // Asserts that no number follows. The optional dot is repeated here because the alias part may
    // give up its own dot on backtracking; without it, "Диа. 5" would pass as an unnumbered
    // caption "Диа".
    const QString unnumbered = QStringLiteral("(?!\\.?[ \\t\\x{00A0}]*[*_]*[№\\d])");
    const QString mode = number_mode(type);
    if (mode == "none") return pattern + unnumbered;
    // The numbered form must come first: the unnumbered one refuses only digits and №, so in
    // reverse order the letter in "Базовая Диа. А" would be lost.
    if (mode == "optional") return pattern + QStringLiteral("(?:%1|%2)").arg(numbered, unnumbered);
    return pattern + numbered;
}

struct Span {
    qsizetype start;
    qsizetype end;
};

// The ranges are half-open: 0-5 and 5-9 touch without overlapping.
bool overlaps(qsizetype a0, qsizetype a1, qsizetype b0, qsizetype b1) { return a0 < b1 && b0 < a1; }

// UTF-16 offsets of one text turned into code-point offsets.
class CodePoints {
public:
    explicit CodePoints(const QString &text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            // A surrogate pair is one code point, noted by its second half. The offsets arrive in
            // ascending order, which lower_bound() in at() relies on.
            if (text.at(i).isLowSurrogate()) low_.push_back(i);
        }
    }
    qsizetype at(qsizetype utf16) const {
        if (low_.empty()) return utf16;
        // Subtracts the pairs that end before the offset: after one emoji and a blank, a caption
        // at UTF-16 offset 3 is at code point 2.
        return utf16 - (std::lower_bound(low_.begin(), low_.end(), utf16) - low_.begin());
    }

private:
    std::vector<qsizetype> low_;
};

// Holds the whole type, which becomes the kind of its hits, and a copy of the expression, so
// clearing the pattern cache does not affect a compiled list.
struct CompiledAlias {
    QJsonObject type;
    int order = 0;
    QRegularExpression rx;
};

// The alias patterns of a scope's types, compiled once for the last few scopes seen on this thread:
// a page's analysis asks for the same scope line after line.
std::shared_ptr<const std::vector<CompiledAlias>> compiled_aliases(const QJsonArray &types) {
    thread_local std::vector<std::pair<QJsonArray, std::shared_ptr<const std::vector<CompiledAlias>>>> recent;
    // Compared by content: an edited alias, caption or number mode makes the arrays unequal and
    // leads to a new compilation.
    for (const auto &entry : recent)
        if (entry.first == types) return entry.second;
    auto compiled = std::make_shared<std::vector<CompiledAlias>>();
    int order = 0;
    for (const QJsonValue &type_value : types) {
        const QJsonObject type = type_value.toObject();
        for (const QString &alias : string_list(type.value("aliases"))) {
            // Counted across types, before empty patterns are skipped, so the order reflects the
            // alias's place in the profile and can settle ties.
            ++order;
            const QString pattern = alias_pattern(alias, type);
            if (pattern.isEmpty()) continue;
            compiled->push_back({type, order, cached_rx(pattern)});
        }
    }
    // The entry added longest ago goes, however often it was used. The shared pointer keeps its
    // list alive for a caller still holding it.
    if (recent.size() >= 8) recent.erase(recent.begin());
    recent.emplace_back(types, compiled);
    return compiled;
}

// Hits with UTF-16 offsets.
QList<CaptionHit> matches_utf16(const QString &text, const QJsonObject &scope, const QList<Span> &protected_spans) {
    struct Candidate {
        CaptionHit hit;
        int order;
    };
    std::vector<Candidate> candidates;
    const std::shared_ptr<const std::vector<CompiledAlias>> aliases = compiled_aliases(scope.value("types").toArray());
    for (const CompiledAlias &alias : *aliases) {
        auto it = alias.rx.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const qsizetype s = m.capturedStart(), e = m.capturedEnd();
            if (e == s) continue;
            // One character shared with a protected span is enough to drop the whole match.
            const bool hidden = std::any_of(protected_spans.begin(), protected_spans.end(),
                                            [&](const Span &p) { return overlaps(s, e, p.start, p.end); });
            if (hidden) continue;
            candidates.push_back({CaptionHit{s, e, alias.type, m.captured("num"), m.captured()}, alias.order});
        }
    }
    // Earliest start first, then the longest, then profile order. In "Базовая Диа. 5" the base
    // alias covers 0-14 and the diagram alias 8-14; the second falls inside the first and is
    // dropped, so the text counts as a base position. Profile order decides between aliases that
    // cover the same text.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.hit.start != b.hit.start) return a.hit.start < b.hit.start;
        const qsizetype la = a.hit.end - a.hit.start, lb = b.hit.end - b.hit.start;
        if (la != lb) return la > lb;
        return a.order < b.order;
    });
    QList<CaptionHit> kept;
    qsizetype kept_end = -1;
    for (const Candidate &c : candidates) {
        // Candidates come by start, so a kept hit can only overlap the last one kept.
        if (c.hit.start < kept_end) continue;
        kept << c.hit;
        kept_end = c.hit.end;
    }
    return kept;
}

struct ExternalUtf16 {
    qsizetype token_start;
    qsizetype token_end;
    int frame;
    CaptionHit hit;
};

// Finds captions written straight after a frame token on the same line. In "@DIAGRAM3:@ Диа. 7"
// the token covers 0-11, the rest begins with one blank to skip, and the hit at 1-7 of the rest
// becomes 12-18 of the text, for frame 3.
QList<ExternalUtf16> external_utf16(const QString &text, const QJsonObject &scope) {
    static const QRegularExpression token_rx(QStringLiteral("@DIAGRAM(\\d+):@"), RX_CI);
    static const QRegularExpression prefix_rx(QStringLiteral("^[ \\t]*(?:\\*{1,3}|_{1,3})?"), RX_OPTIONS);
    QList<ExternalUtf16> out;
    auto it = token_rx.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype rest_start = m.capturedEnd();
        qsizetype line_end = text.indexOf(u'\n', rest_start);
        if (line_end < 0) line_end = text.size();
        const QString rest = text.mid(rest_start, line_end - rest_start);
        const qsizetype skip = prefix_rx.match(rest).capturedLength();
        // Takes the overload with spans and protects nothing: the overload with the protect flag
        // calls this function, so protection here would recurse.
        const QList<CaptionHit> hits = matches_utf16(rest, scope, QList<Span>());
        // The caption must follow the blanks and opening emphasis directly. With other words in
        // between, the line has no external caption.
        if (hits.isEmpty() || hits.first().start != skip) continue;
        CaptionHit hit = hits.first();
        hit.start += rest_start;
        hit.end += rest_start;
        out << ExternalUtf16{m.capturedStart(), m.capturedEnd(), m.captured(1).toInt(), hit};
    }
    return out;
}

// "Д." and "д" get one key. validate_scope() uses it to keep spellings that differ in case, dots
// or blanks from being split between types.
QString alias_key(const QString &alias) {
    static const QRegularExpression rx(QStringLiteral("[\\s.]+"), RX_OPTIONS);
    QString key = alias;
    key.remove(rx);
    return case_fold(key);
}

// Checks one list of types, the book's or a section's, and throws at the first breach. Uniqueness
// holds within that list, so another section may use the same ids and aliases.
void validate_scope(const QJsonObject &scope) {
    const QJsonArray types = scope.value("types").toArray();
    if (types.isEmpty()) throw ValueError("Keep at least one diagram type");
    static const QRegularExpression id_rx(QStringLiteral("^[a-z][a-z0-9_]*$"));
    static const QStringList numberings{"book", "chapter"};
    static const QStringList insertions{"first", "all", "manual"};
    static const QStringList modes{"required", "optional", "none"};
    QSet<QString> ids;
    QHash<QString, QString> alias_owner; // alias key -> type id
    for (const QJsonValue &value : types) {
        const QJsonObject type = value.toObject();
        const QString id = type.value("id").toString();
        if (!type.value("id").isString() || !id_rx.match(id).hasMatch() || ids.contains(id))
            throw ValueError("Each type needs a unique stable ID: a-z, 0-9, underscore");
        ids.insert(id);
        if (!TEXT_STYLES.contains(text_style(type))) throw ValueError("Invalid diagram text style");
        if (!ROLES.contains(type.value("role").toString()) ||
            !numberings.contains(type.value("numbering").toString()) ||
            !insertions.contains(type.value("insertion").toString()))
            throw ValueError("Invalid type rules");
        // A missing relation counts as "none"; role, numbering and insertion have no such default
        // and must be present.
        if (!RELATIONS.contains(type.value("relation").toString("none"))) throw ValueError("Invalid relation rule");
        const QStringList aliases = string_list(type.value("aliases"));
        if (type.value("name").toString().trimmed().isEmpty() || aliases.isEmpty() ||
            std::any_of(aliases.begin(), aliases.end(), [](const QString &a) { return a.trimmed().isEmpty(); }))
            throw ValueError("Type name and aliases are required");
        const QString mode = number_mode(type);
        if (!modes.contains(mode)) throw ValueError("Invalid number mode");

        // Known placeholders are counted and cut out, so a brace that remains belongs to something
        // unknown. "Диа. {num}" leaves braces behind, and "{number} {number}" gives a count of 2;
        // both are refused.
        QString remainder = type.value("caption").toString();
        qsizetype count = 0;
        for (const QString &placeholder : CAPTION_PLACEHOLDERS) {
            count += remainder.count(placeholder);
            remainder.remove(placeholder);
        }
        if (count != (mode == "none" ? 0 : 1) || remainder.contains(u'{') || remainder.contains(u'}') ||
            remainder.contains(u'@'))
            throw ValueError(MSG_PLACEHOLDER);

        for (const QString &alias : aliases) {
            const QString key = alias_key(alias);
            if (key.isEmpty() || alias.contains(u'@')) throw ValueError("Invalid alias");
            const auto owner = alias_owner.constFind(key);
            // Repeats within one type are allowed: the default answer type lists both "Ответ" and
            // "Ответ.".
            if (owner != alias_owner.cend() && owner.value() != id)
                throw ValueError(QStringLiteral("Alias '%1' belongs to more than one type").arg(alias));
            alias_owner.insert(key, id);
        }
    }
    // A round trip that needs the whole scope, so it runs after the checks of the single types.
    // Each sample caption must give exactly one hit, of its own type. "Схема {number}" without a
    // matching alias gives none and is refused, and so is a caption that a longer alias of another
    // type claims.
    for (const QJsonValue &value : types) {
        const QJsonObject type = value.toObject();
        QStringList samples;
        if (number_mode(type) == "none") samples << QString();
        else if (caption_placeholder(type).contains("number"))
            samples << "12"
                    << "A"
                    << "a";
        else
            samples << "A"
                    << "a";
        for (const QString &sample : samples) {
            const QList<CaptionHit> hits = matches(format_caption(type, sample), scope, false);
            if (hits.size() != 1 || hits.first().kind.value("id") != type.value("id"))
                throw ValueError("The standard caption must be recognized by the aliases of its own type");
        }
    }
}

// Changes only types with the role diagram. The new caption needs an alias that recognises it, or
// validate() would refuse the result; missing aliases are therefore appended and present ones
// kept.
QJsonArray preset_types(const QJsonArray &types) {
    QJsonArray out;
    for (const QJsonValue &value : types) {
        QJsonObject type = value.toObject();
        if (type.value("role").toString() == "diagram") {
            type["caption"] = "Диаграмма {number}";
            type["numbering"] = "book";
            type["number_mode"] = "required";
            QStringList aliases = string_list(type.value("aliases"));
            for (const QString &extra : {QStringLiteral("Диаграмма"), QStringLiteral("Д.")}) {
                if (!aliases.contains(extra)) aliases << extra;
            }
            type["aliases"] = QJsonArray::fromStringList(aliases);
        }
        out.append(type);
    }
    return out;
}

} // namespace

// Full Unicode folding can change the length ("ß" becomes "ss"), so offsets into the result do not
// fit the original text. The returned QString is a copy, made while the ICU buffer still exists.
QString case_fold(const QString &text) {
    icu::UnicodeString s(reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
    s.foldCase();
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

QJsonObject defaults() {
    QJsonArray types;
    types << make_type("diagram", "Диаграмма", {"Диа.", "Д.", "Диаграмма", "Діа.", "Діаграма", "Dia.", "Diagram"},
                       "Диа. {number}")
          << make_type("figure", "Фигура", {"Фиг.", "Фигура.", "Рис.", "Рисунок", "Мал.", "Малюнок", "Figure", "Fig."},
                       "Фиг. {number}")
          << make_type("base", "Базовая позиция",
                       {"Базовая Диа.", "Базовая диаграмма", "Базовой Диа.", "Базовой диаграмме", "Базовой диаграммы",
                        "Базовую диаграмму", "Базова діаграма", "Базовій діаграмі", "Base diagram"},
                       "Базовая Диа. {number}")
          << make_type("task", "Задача", {"Задача", "Завдання", "Task", "Problem"}, "Задача {number}")
          << make_type("answer", "Ответ", {"Ответ", "Ответ.", "Відповідь", "Answer", "Solution"}, "Ответ {number}")
          << make_type("reference", "Справочная", {"Справочная диаграмма", "Довідкова діаграма", "Reference diagram"},
                       "Справочная диаграмма {number}");
    // With "chapters" empty, these types hold on every page. "chapter_ranges" is absent on purpose
    // of lookup: label_identity() then works from "chapters" until the heading preset writes the
    // key.
    return QJsonObject{{"version", 1},   {"enabled", true},          {"section_heading_level", 1},
                       {"types", types}, {"chapters", QJsonArray()}, {"labels", QJsonObject()}};
}

// An explicit style is returned unchecked; validate_scope() tests the result against TEXT_STYLES.
QString text_style(const QJsonObject &type) {
    const QString style = type.value("text_style").toString();
    if (!style.isEmpty()) return style;
    const QString role = type.value("role").toString();
    if (role == "figure" || role == "answer") return "D2";
    if (role == "reference") return "D3";
    return "D1";
}

// A JSON null counts as absent, while an empty string is returned as it is and fails validation.
QString number_mode(const QJsonObject &type) {
    if (type.contains("number_mode") && !type.value("number_mode").isNull())
        return type.value("number_mode").toString();
    return type.value("role").toString() == "base" ? "optional" : "required";
}

// An empty result is normal for mode "none"; in a validated profile the other modes have exactly
// one placeholder.
QString caption_placeholder(const QJsonObject &type) {
    const QString caption = type.value("caption").toString();
    for (const QString &placeholder : CAPTION_PLACEHOLDERS) {
        if (caption.contains(placeholder)) return placeholder;
    }
    return {};
}

// Makes diagram numbers run through the whole book, in the section overrides too, since those
// replace the book's types. It works on a copy, so a failed validation leaves the caller's profile
// as it was. Storing the result is left to the caller.
QJsonObject continuous_diagram_preset(const QJsonObject &profile) {
    QJsonObject copy = profile;
    copy["enabled"] = true;
    copy["types"] = preset_types(profile.value("types").toArray());
    QJsonArray chapters;
    for (const QJsonValue &value : profile.value("chapters").toArray()) {
        QJsonObject section = value.toObject();
        section["types"] = preset_types(section.value("types").toArray());
        chapters.append(section);
    }
    if (profile.contains("chapters")) copy["chapters"] = chapters;
    validate(copy);
    return copy;
}

// Returns its own argument, so the reference lives only as long as the caller's object. Scopes are
// checked before labels, because the label check formats captions with types that must already
// have passed.
const QJsonObject &validate(const QJsonObject &profile) {
    const std::optional<qint64> level = profile.contains("section_heading_level")
                                            ? as_integer(profile.value("section_heading_level"))
                                            : 1;
    if (!level || (*level != 1 && *level != 2)) throw ValueError("Diagram sections must use H1 or H2");
    // An absent version yields nothing, which also differs from 1, so it is refused; an absent
    // heading level counts as 1.
    if (as_integer(profile.value("version")) != 1) throw ValueError("Unsupported diagram profile version");
    const QJsonArray chapters = profile.value("chapters").toArray();
    std::vector<std::pair<qint64, qint64>> ranges;
    for (const QJsonValue &value : chapters) {
        const QJsonObject section = value.toObject();
        const auto first = as_integer(section.value("first")), last = as_integer(section.value("last"));
        // effective() takes the first section containing the page, so an overlap would make the
        // result depend on order. Both ends are inclusive: 1-10 and 10-20 collide, 1-9 and 10-20
        // do not.
        const bool valid = first && last && *first >= 1 && *first <= *last &&
                           std::none_of(ranges.begin(), ranges.end(),
                                        [&](const auto &r) { return *first <= r.second && r.first <= *last; });
        if (!valid) throw ValueError("Chapter ranges must be valid and must not overlap");
        ranges.emplace_back(*first, *last);
    }
    validate_scope(profile);
    for (const QJsonValue &value : chapters) validate_scope(value.toObject());
    const QJsonObject labels = profile.value("labels").toObject();
    for (auto it = labels.begin(); it != labels.end(); ++it) {
        const QJsonObject label = it.value().toObject();
        // A label is judged by the types valid on its page. Without a readable page it gets 0,
        // which lies before the valid ranges and so falls to the book's types.
        const QJsonObject scope = effective(profile, static_cast<int>(as_integer(label.value("page")).value_or(0)));
        const QString type_id = label.value("type_id").toString();
        const QJsonArray types = scope.value("types").toArray();
        const auto type = std::find_if(types.begin(), types.end(),
                                       [&](const QJsonValue &t) { return t.toObject().value("id") == type_id; });
        if (type == types.end())
            throw ValueError("A diagram label uses a removed type; reassign or clear the label first");
        // Called for its exceptions alone: the stored number must suit the type's template.
        format_caption(type->toObject(), label.value("number").toString());
    }
    return profile;
}

// Nothing is merged: a section replaces the book's types completely and must hold a full list. For
// a page outside the sections the profile itself is the scope, as it keeps "types" under the same
// key.
QJsonObject effective(const QJsonObject &profile, int page) {
    for (const QJsonValue &value : profile.value("chapters").toArray()) {
        const QJsonObject section = value.toObject();
        const auto first = as_integer(section.value("first")), last = as_integer(section.value("last"));
        if (first && last && *first <= page && page <= *last) return section;
    }
    return profile;
}

// Brings spellings of one label together: "3. 12" and "3.12" share a key, as do "17Б" and "17б".
QString number_key(const QString &label) {
    static const QRegularExpression ws(QStringLiteral("\\s+"), RX_OPTIONS);
    QString key = label;
    key.remove(ws);
    key = case_fold(key);
    static const QString cyrillic = QStringLiteral("авсенкмортхуі");
    static const QString latin = QStringLiteral("abcehkmoptxyi");
    // The two strings run in parallel: Cyrillic В folds to в, stands at index 1 and becomes Latin
    // b. This applies to a lone letter only; in "17а" the Cyrillic letter stays. A letter without
    // a counterpart, such as б, is kept.
    if (key.size() == 1) {
        const qsizetype i = cyrillic.indexOf(key.at(0));
        if (i >= 0) key = latin.at(i);
    }
    return key;
}

// Two labels mean the same diagram when scope, type and key agree. For a type numbered through the
// book the scope is "book", so 12 on page 3 and 12 on page 90 coincide; otherwise the section
// separates them.
LabelIdentity label_identity(const QJsonObject &profile, int page, const QString &type_id, const QString &label) {
    const QJsonObject scope = effective(profile, page);
    QJsonObject type;
    for (const QJsonValue &value : scope.value("types").toArray()) {
        if (value.toObject().value("id").toString() == type_id) type = value.toObject();
    }
    const QString key = number_key(label);
    if (type.value("numbering").toString() == "book") return {"book", type_id, key};
    // The presence of the key decides, not its content: once written, the ranges taken from
    // Contents replace the override sections in this search, even when the list is empty.
    const QJsonArray sections = profile.contains("chapter_ranges") ? profile.value("chapter_ranges").toArray()
                                                                   : profile.value("chapters").toArray();
    for (const QJsonValue &value : sections) {
        const QJsonObject section = value.toObject();
        const auto first = as_integer(section.value("first")), last = as_integer(section.value("last"));
        if (first && last && *first <= page && page <= *last)
            return {section.value("id").toVariant().toString(), type_id, key};
    }
    // The page lies in none of the searched ranges. An override section that covers it still lends
    // its id; otherwise the label belongs to the book.
    const QString scope_id = scope.value("id").toVariant().toString();
    return {scope_id.isEmpty() ? QStringLiteral("book") : scope_id, type_id, key};
}

QString format_caption(const QJsonObject &type, const QString &label) {
    const QString placeholder = caption_placeholder(type);
    const QString caption = type.value("caption").toString();
    const QString mode = number_mode(type);
    const QString key = number_key(label);
    // "Базовая Диа. {number}" with a blank label becomes "Базовая Диа.", and trimming removes the
    // blank left before the placeholder. In mode "required" a blank label goes on to the checks
    // below and throws.
    if (key.isEmpty() && (mode == "optional" || mode == "none")) {
        QString out = caption;
        if (!placeholder.isEmpty()) out.replace(placeholder, QString());
        return out.trimmed();
    }
    if (mode == "none") throw ValueError("This type has no number; leave the number empty");
    const QString trimmed = label.trimmed();
    if (placeholder == "{LETTER}" || placeholder == "{letter}") {
        if (!is_label_letter(trimmed))
            throw ValueError("This template needs one Latin, Russian or Ukrainian letter: A, b, А, б, І, ї");
        // The template dictates the case: б typed for {LETTER} is written as Б.
        return QString(caption).replace(placeholder, placeholder == "{LETTER}" ? trimmed.toUpper() : trimmed.toLower());
    }
    if (!label_value_rx().match(key).hasMatch()) throw ValueError("Label examples: 12, 3.12, 17б, A, B");
    if (placeholder.isEmpty()) return caption;
    QString written = trimmed;
    // Only a lone letter takes the template's case: with {number|LETTER}, a becomes A while 17б
    // stays as typed.
    if (is_label_letter(trimmed)) {
        if (placeholder == "{number|LETTER}") written = trimmed.toUpper();
        else if (placeholder == "{number|letter}") written = trimmed.toLower();
    }
    return QString(caption).replace(placeholder, written);
}

// With protect set, text inside tokens, links and backquotes is not searched for captions.
// Captions after a frame token are hidden too; external_caption_hits_utf16() reports those, so a
// caller using both does not count them twice.
QList<CaptionHit> matches_utf16(const QString &text, const QJsonObject &scope, bool protect) {
    QList<Span> spans;
    if (protect) {
        // Tokens, links and backquoted spans may overlap one another, so each kind is searched on its own.
        static const QRegularExpression kinds[] = {QRegularExpression(QStringLiteral("@[^@\\n]*@"), RX_OPTIONS),
                                                   QRegularExpression(QStringLiteral("https?://\\S+"), RX_OPTIONS),
                                                   QRegularExpression(QStringLiteral("`[^`\\n]*`"), RX_OPTIONS)};
        for (const QRegularExpression &rx : kinds) {
            auto it = rx.globalMatch(text);
            while (it.hasNext()) {
                const auto m = it.next();
                spans << Span{m.capturedStart(), m.capturedEnd()};
            }
        }
        for (const ExternalUtf16 &external : external_utf16(text, scope))
            spans << Span{external.hit.start, external.hit.end};
    }
    return matches_utf16(text, scope, spans);
}

QList<CaptionHit> matches(const QString &text, const QJsonObject &scope, bool protect) {
    QList<CaptionHit> hits = matches_utf16(text, scope, protect);
    const CodePoints points(text);
    // Only the offsets change; the type and number stay as found.
    for (CaptionHit &hit : hits) {
        hit.start = points.at(hit.start);
        hit.end = points.at(hit.end);
    }
    return hits;
}

// Leaves the section out, unlike label_identity(), so equal numbers of one type in two sections
// share a key.
CaptionKey caption_key(const CaptionHit &hit) { return {hit.kind.value("id").toString(), number_key(hit.number)}; }

QList<ExternalCaption> external_caption_hits_utf16(const QString &text, const QJsonObject &scope) {
    QList<ExternalCaption> out;
    for (const ExternalUtf16 &e : external_utf16(text, scope))
        out << ExternalCaption{e.token_start, e.token_end, e.frame, e.hit};
    return out;
}

QList<ExternalCaption> external_caption_hits(const QString &text, const QJsonObject &scope) {
    // One table for the full text serves both token and hit, because external_utf16() has already
    // moved hit offsets from the line to the text.
    const CodePoints points(text);
    QList<ExternalCaption> out;
    for (ExternalUtf16 &e : external_utf16(text, scope)) {
        e.hit.start = points.at(e.hit.start);
        e.hit.end = points.at(e.hit.end);
        out << ExternalCaption{points.at(e.token_start), points.at(e.token_end), e.frame, e.hit};
    }
    return out;
}

} // namespace eklo::book::editor::diagram_profiles
