/*
 * Carries a problem-book draft between its stored map, the DraftSettings struct and the
 * generator's options. One private table, options(), pairs each key with a pointer to its field,
 * and both to_json and apply_draft_record walk it, so saving and loading agree on names and types.
 * Loading starts from existing values and replaces only what passes a check of type, range or list
 * membership. The struct keeps the labels the dialog shows; book_options_from_record turns them
 * into codes and template ids last, and it throws where a label of the answer order or a template
 * matches nothing.
 */
#include "eklo_problems/problem_book_dialog/draft_settings.h"

#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"
#include "eklo_problems/problem_book_dialog/book_list.h"

#include <QDir>

#include <cmath>
#include <variant>

namespace eklo::problems::problem_book {

namespace pb = book::problem_book;

// Built on the first call, so other static data can use it without depending on initialisation
// order. The first entry doubles as the fallback of area_label.
const LabelTable &AREA_LABELS() {
    static const LabelTable t{
        {"Corner - bottom left", "corner"}, {"Side - bottom", "side"}, {"Full board", "full_board"}};
    return t;
}
// Derived from AREA_LABELS, so an area added there appears here too. The codes must stay distinct:
// with a repeated code the later label would replace the earlier one.
const QMap<QString, QString> &AREA_CODES() {
    static const QMap<QString, QString> codes = [] {
        QMap<QString, QString> m;
        for (const auto &[label, code] : AREA_LABELS()) m[code] = label;
        return m;
    }();
    return codes;
}

// Drafts store the label text, not the code, so rewording a label makes apply_draft_record turn
// down the value in existing drafts, with a warning.
const LabelTable &ANSWER_ORDER_LABELS() {
    static const LabelTable t{{"All problems, then all answers", "after_book"},
                              {"Answers after each problem page", "after_task_page"}};
    return t;
}
// Unlike the other tables, this one is matched by label or by code on loading, through
// solution_policy_label. The code "selected" also decides whether the per-problem choices reach
// the generator.
const LabelTable &SOLUTION_POLICY_LABELS() {
    static const LabelTable t{{"Selected answers per problem", "selected"},
                              {"Variable count (start with one answer)", "variable"},
                              {"Same number for every problem", "fixed"}};
    return t;
}

// Must hold the same keys as options(). A key present only there would be applied and also copied
// into the unknown keys; a key present only here would be dropped on loading without a warning.
const QStringList &DRAFT_OPTION_KEYS() {
    static const QStringList keys{"title",
                                  "author",
                                  "language",
                                  "source_language",
                                  "machine_translate",
                                  "bilingual",
                                  "secondary_language",
                                  "secondary_title",
                                  "pdf_font_family",
                                  "page_format",
                                  "task_rows",
                                  "task_columns",
                                  "solution_rows",
                                  "solution_columns",
                                  "task_diagram_area",
                                  "task_diagram_width",
                                  "task_diagram_height",
                                  "solution_diagram_area",
                                  "solution_diagram_width",
                                  "solution_diagram_height",
                                  "start_number",
                                  "solution_policy",
                                  "fixed_solutions",
                                  "prefer_commented_correct_answer",
                                  "include_questions",
                                  "show_content_frames",
                                  "answer_placement",
                                  "problem_template",
                                  "answer_template",
                                  "preface_enabled",
                                  "author_page_enabled",
                                  "pad_for_booklet",
                                  "sort_field",
                                  "sort_direction",
                                  "output_dir"};
    return keys;
}

QString default_output_dir() {
    return QDir(core::user_data_dir(QStringLiteral("eklo_problems"))).absoluteFilePath(QStringLiteral("output/pdf"));
}

namespace {
// The name the catalogue gives the template of that id (the catalogue names its templates itself).
QString template_name(const std::vector<std::pair<QString, QString>> &templates, const QString &id,
                      const QString &fallback) {
    // The id is the stable handle and the name may change in the catalogue, so the default is
    // looked up by id; the fallback serves only when no entry has it.
    for (const auto &[i, name] : templates) {
        if (i == id) return name;
    }
    return fallback;
}
} // namespace

// Sets only the texts that don't start empty; numbers and flags come from the member initialisers.
// The label texts must match their tables letter for letter, since book_options_from_record looks
// up the answer order exactly.
DraftSettings DraftSettings::defaults() {
    DraftSettings d;
    d.title = QStringLiteral("Задачі го");
    d.language = QStringLiteral("uk");
    d.source_language = QStringLiteral("en");
    d.secondary_language = QStringLiteral("uk");
    d.pdf_font_family = QStringLiteral("Arial");
    d.page_format = QStringLiteral("A4");
    d.task_diagram_area = QStringLiteral("Corner - bottom left");
    d.solution_diagram_area = QStringLiteral("Corner - bottom left");
    d.solution_policy = QStringLiteral("Selected answers per problem");
    d.answer_placement = QStringLiteral("All problems, then all answers");
    d.problem_template = template_name(pb::problem_page_templates(), "standard_problems",
                                       QStringLiteral("Standard Problems"));
    d.answer_template = template_name(pb::answer_page_templates(), "standard_answers",
                                      QStringLiteral("Standard Answers"));
    d.sort_field = QStringLiteral("Rating");
    d.sort_direction = QStringLiteral("Ascending");
    d.output_dir = default_output_dir();
    return d;
}

namespace {

using Option = std::variant<QString DraftSettings::*, int DraftSettings::*, bool DraftSettings::*>;

// The options by key, in the order of DRAFT_OPTION_KEYS.
const std::vector<std::pair<QString, Option>> &options() {
    using D = DraftSettings;
    // The type of the field picks the variant alternative, and that alternative picks the check
    // apply_draft_record makes. A new option needs its entry here and in DRAFT_OPTION_KEYS, and a
    // range in draft_number_range if it is an int.
    static const std::vector<std::pair<QString, Option>> table{
        {"title", &D::title},
        {"author", &D::author},
        {"language", &D::language},
        {"source_language", &D::source_language},
        {"machine_translate", &D::machine_translate},
        {"bilingual", &D::bilingual},
        {"secondary_language", &D::secondary_language},
        {"secondary_title", &D::secondary_title},
        {"pdf_font_family", &D::pdf_font_family},
        {"page_format", &D::page_format},
        {"task_rows", &D::task_rows},
        {"task_columns", &D::task_columns},
        {"solution_rows", &D::solution_rows},
        {"solution_columns", &D::solution_columns},
        {"task_diagram_area", &D::task_diagram_area},
        {"task_diagram_width", &D::task_diagram_width},
        {"task_diagram_height", &D::task_diagram_height},
        {"solution_diagram_area", &D::solution_diagram_area},
        {"solution_diagram_width", &D::solution_diagram_width},
        {"solution_diagram_height", &D::solution_diagram_height},
        {"start_number", &D::start_number},
        {"solution_policy", &D::solution_policy},
        {"fixed_solutions", &D::fixed_solutions},
        {"prefer_commented_correct_answer", &D::prefer_commented_correct_answer},
        {"include_questions", &D::include_questions},
        {"show_content_frames", &D::show_content_frames},
        {"answer_placement", &D::answer_placement},
        {"problem_template", &D::problem_template},
        {"answer_template", &D::answer_template},
        {"preface_enabled", &D::preface_enabled},
        {"author_page_enabled", &D::author_page_enabled},
        {"pad_for_booklet", &D::pad_for_booklet},
        {"sort_field", &D::sort_field},
        {"sort_direction", &D::sort_direction},
        {"output_dir", &D::output_dir},
    };
    return table;
}

// The QVariant takes the field's own type, so a flag is written as a real truth value, the only
// form apply_draft_record takes back for it.
QVariant option_value(const DraftSettings &d, const Option &option) {
    return std::visit([&](auto member) { return QVariant(d.*member); }, option);
}

} // namespace

QVariantMap DraftSettings::to_json() const {
    // The unknown keys go in first, so that an option of the same name overwrites them and never
    // the reverse.
    QVariantMap out = unknown;
    for (const auto &[key, option] : options()) out[key] = option_value(*this, option);
    QVariantMap choices;
    // Map keys must be text, so the id is written in decimal: 12 -> {1, 3} becomes "12": [1, 3].
    // draft_choices reads this form back.
    for (auto it = selected_solution_variations.begin(); it != selected_solution_variations.end(); ++it) {
        QVariantList numbers;
        for (int n : it.value()) numbers << n;
        choices[QString::number(it.key())] = numbers;
    }
    out[CHOICES_KEY] = choices;
    QVariantMap overrides;
    for (auto it = solution_viewport_overrides.begin(); it != solution_viewport_overrides.end(); ++it)
        overrides[it.key()] = it.value();
    out[OVERRIDES_KEY] = overrides;
    return out;
}

// The list passed in is replaced, not appended to; with a null pointer the warnings are dropped.
DraftSettings DraftSettings::from_json(const QVariantMap &stored, QStringList *warnings) {
    AppliedDraft applied = apply_draft_record(defaults(), stored);
    if (warnings) *warnings = applied.warnings;
    return applied.values;
}

QVariantMap default_draft_settings() { return DraftSettings::defaults().to_json(); }

// Takes a label, not a code: the comparison is case-sensitive, so "Side - bottom" gives "side",
// while the code "corner" itself would fall through to "full_board".
QString area_code(const QString &label) {
    if (label.startsWith(QLatin1String("Corner"))) return QStringLiteral("corner");
    if (label.startsWith(QLatin1String("Side"))) return QStringLiteral("side");
    return QStringLiteral("full_board");
}

// A code that is not in the table gives the first label, "Corner - bottom left".
QString area_label(const QString &code) { return AREA_CODES().value(code, AREA_LABELS().front().first); }

// Both "fixed" and "Same number for every problem" give the latter, so a caller can normalise a
// value without knowing which form it holds.
std::optional<QString> solution_policy_label(const QString &value) {
    for (const auto &[label, code] : SOLUTION_POLICY_LABELS()) {
        if (label == value || code == value) return label;
    }
    return std::nullopt;
}

QString solution_policy_code(const QString &label) {
    for (const auto &[l, code] : SOLUTION_POLICY_LABELS()) {
        if (l == label) return code;
    }
    return QStringLiteral("selected");
}

namespace {

// Reads a whole number through its text, so 12, 12.0 and " 12 " all give 12, while 2.5, a truth
// value, an empty text or an infinity gives none. The limit of 2e9 lies below the largest 32-bit
// int, which keeps the cast defined.
std::optional<int> whole(const QVariant &v) {
    if (v.typeId() == QMetaType::Bool) return std::nullopt;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d) || d != std::trunc(d) || std::abs(d) > 2e9) return std::nullopt;
    return static_cast<int>(d);
}

// Exact match with no default, in contrast to solution_policy_code: an unmatched label stops the
// build of the options instead of quietly choosing another layout.
QString code_of(const LabelTable &table, const QString &key, const QString &label) {
    for (const auto &[l, code] : table) {
        if (l == label) return code;
    }
    throw core::ValueError(QStringLiteral("Unknown %1: %2").arg(key, label));
}

// The record holds the template's name, so this is the way back to its id; of two templates with
// one name the first is taken.
QString template_id(const std::vector<std::pair<QString, QString>> &templates, const QString &key,
                    const QString &name) {
    for (const auto &[id, n] : templates) {
        if (n == name) return id;
    }
    throw core::ValueError(QStringLiteral("Unknown %1: %2").arg(key, name));
}

} // namespace

// Bad parts are dropped one by one: {"12": [1, "3", 2.5], "x": [1]} gives 12 -> {1, 3}. An id
// whose list has no usable number stays, with an empty list. Whether an answer of that number
// exists is not checked here.
QMap<qint64, QList<int>> draft_choices(const QVariant &value) {
    QMap<qint64, QList<int>> out;
    if (value.typeId() != QMetaType::QVariantMap) return out;
    const QVariantMap map = value.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const auto id = whole(it.key());
        if (!id || it.value().typeId() != QMetaType::QVariantList) continue;
        QList<int> numbers;
        for (const QVariant &n : it.value().toList()) {
            if (const auto k = whole(n)) numbers << *k;
        }
        out[*id] = numbers;
    }
    return out;
}

// Only the outer shape is checked; the width and height inside an entry are read as whole numbers
// later, in book_options_from_record.
QMap<QString, QVariantMap> draft_overrides(const QVariant &value) {
    QMap<QString, QVariantMap> out;
    if (value.typeId() != QMetaType::QVariantMap) return out;
    const QVariantMap map = value.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it.value().typeId() == QMetaType::QVariantMap) out[it.key()] = it.value().toMap();
    }
    return out;
}

pb::ProblemBookOptions book_options_from_record(const DraftSettings &r) {
    pb::ProblemBookOptions o;
    o.title = r.title.trimmed();
    o.author = r.author.trimmed();
    o.language = r.language.trimmed();
    const QString source = r.source_language.trimmed();
    // A blank source language is passed on as no value, not as an empty text.
    o.source_language = source.isEmpty() ? std::nullopt : std::optional<QString>(source);
    o.machine_translate_missing = r.machine_translate;
    // With the second language off, its stored language and title are left out of the options, but
    // the draft keeps them for when it is switched on again.
    if (r.bilingual) {
        o.secondary_language = r.secondary_language.trimmed();
        o.secondary_title = r.secondary_title.trimmed();
    } else {
        o.secondary_language = std::nullopt;
        o.secondary_title.clear();
    }
    o.pdf_font_family = r.pdf_font_family;
    o.page_format = r.page_format;
    o.task_rows = r.task_rows;
    o.task_columns = r.task_columns;
    o.solution_rows = r.solution_rows;
    o.solution_columns = r.solution_columns;
    o.task_diagram_area = area_code(r.task_diagram_area);
    o.task_diagram_width = r.task_diagram_width;
    o.task_diagram_height = r.task_diagram_height;
    o.solution_diagram_area = area_code(r.solution_diagram_area);
    o.solution_diagram_width = r.solution_diagram_width;
    o.solution_diagram_height = r.solution_diagram_height;
    o.start_number = r.start_number;
    // Two steps let the record hold a label or a code: "variable" becomes its label and then
    // "variable" again. A text that is neither passes through value_or and ends as "selected".
    o.solution_policy = solution_policy_code(solution_policy_label(r.solution_policy).value_or(r.solution_policy));
    o.fixed_solutions = r.fixed_solutions;
    o.prefer_commented_correct_answer = r.prefer_commented_correct_answer;
    o.include_questions = r.include_questions;
    o.show_content_frames = r.show_content_frames;
    // This lookup and the two template lookups below throw on an unmatched label, so the caller
    // gets either complete options or an exception.
    o.answer_placement = code_of(ANSWER_ORDER_LABELS(), "answer_placement", r.answer_placement);
    o.problem_page_template = template_id(pb::problem_page_templates(), "problem_template", r.problem_template);
    o.answer_page_template = template_id(pb::answer_page_templates(), "answer_template", r.answer_template);
    o.preface_enabled = r.preface_enabled;
    o.author_page_enabled = r.author_page_enabled;
    o.pad_for_booklet = r.pad_for_booklet;
    // The choices are handed over only under the policy that uses them; under the others they
    // remain in the draft alone.
    if (o.solution_policy == QLatin1String("selected")) {
        for (auto it = r.selected_solution_variations.begin(); it != r.selected_solution_variations.end(); ++it)
            o.selected_solution_variations[QString::number(it.key())] = it.value();
    }
    for (auto it = r.solution_viewport_overrides.begin(); it != r.solution_viewport_overrides.end(); ++it) {
        pb::ViewportOverride v;
        // Each part is set on its own: an absent area, or a width or height that is no whole
        // number, leaves that member as ViewportOverride initialises it.
        if (it->contains("area")) v.area = it->value("area").toString();
        if (const auto w = whole(it->value("width"))) v.width = *w;
        if (const auto h = whole(it->value("height"))) v.height = *h;
        o.solution_viewport_overrides[it.key()] = v;
    }
    QString out = r.output_dir.trimmed();
    // Expands the home folder by dropping the tilde and keeping the rest: "~/books" becomes the
    // home path plus "/books", and "~" alone the home path. A form such as "~name/books" stays as
    // written.
    if (out == QLatin1String("~") || out.startsWith(QLatin1String("~/"))) out = QDir::homePath() + out.mid(1);
    o.output_dir = out;
    return o;
}

// An empty result has a meaning for apply_draft_record: the key is free text and any string is
// accepted. A new list option must therefore be added here, or its values go unchecked.
QStringList draft_choices_for(const QString &key) {
    const auto labels = [](const LabelTable &t) {
        QStringList out;
        for (const auto &[label, code] : t) out << label;
        return out;
    };
    const auto names = [](const std::vector<std::pair<QString, QString>> &templates) {
        QStringList out;
        for (const auto &[id, name] : templates) out << name;
        return out;
    };
    if (key == "language" || key == "source_language") return BOOK_LANGUAGES;
    if (key == "secondary_language") return SECONDARY_LANGUAGES;
    if (key == "pdf_font_family") return pb::PDF_FONT_FAMILIES;
    if (key == "page_format") return PAGE_FORMATS;
    if (key == "task_diagram_area" || key == "solution_diagram_area") return labels(AREA_LABELS());
    if (key == "answer_placement") return labels(ANSWER_ORDER_LABELS());
    if (key == "solution_policy") return labels(SOLUTION_POLICY_LABELS());
    if (key == "problem_template") return names(pb::problem_page_templates());
    if (key == "answer_template") return names(pb::answer_page_templates());
    if (key == "sort_field") return labels(SORT_FIELD_LABELS());
    if (key == "sort_direction") return {"Ascending", "Descending"};
    return {};
}

// Matches by the ending of the key, so "task_rows" gives 1 to 10 and "solution_diagram_width" 2 to
// 52. An int option without a range here can't be loaded, because apply_draft_record requires one.
std::optional<std::pair<int, int>> draft_number_range(const QString &key) {
    if (key.endsWith(QLatin1String("_rows")) || key.endsWith(QLatin1String("_columns"))) return std::pair{1, 10};
    if (key.endsWith(QLatin1String("_width")) || key.endsWith(QLatin1String("_height"))) return std::pair{2, 52};
    if (key == QLatin1String("start_number")) return std::pair{1, 999999};
    if (key == QLatin1String("fixed_solutions")) return std::pair{1, 100};
    return std::nullopt;
}

AppliedDraft apply_draft_record(const DraftSettings &current, const QVariant &record) {
    // Works on a copy of the current values, so whatever is skipped below keeps its present
    // setting.
    AppliedDraft out{current, {}};
    if (record.typeId() != QMetaType::QVariantMap) return out;
    const QVariantMap stored = record.toMap();
    DraftSettings &d = out.values;
    for (const auto &[key, option] : options()) {
        if (!stored.contains(key)) continue;
        const QVariant v = stored.value(key);
        // Only a real truth value counts; 1 or "true" is passed over without a warning.
        if (const auto flag = std::get_if<bool DraftSettings::*>(&option)) {
            if (v.typeId() == QMetaType::Bool) d.*(*flag) = v.toBool();
            continue;
        }
        if (const auto number = std::get_if<int DraftSettings::*>(&option)) {
            const auto range = draft_number_range(key);
            const auto n = whole(v);
            // A number out of range is ignored, not clamped, and gives no warning: with task_rows
            // at 5, a stored 12 leaves 5.
            if (n && range && *n >= range->first && *n <= range->second) d.*(*number) = *n;
            continue;
        }
        if (v.typeId() != QMetaType::QString) continue;
        QString value = v.toString();
        // Must come before the list check: the list holds labels, so a stored code such as "fixed"
        // would otherwise be turned down.
        if (key == QLatin1String("solution_policy")) value = solution_policy_label(value).value_or(value);
        const QStringList choices = draft_choices_for(key);
        if (!choices.isEmpty() && !choices.contains(value)) {
            // Quotes the text as stored, and the current value stays.
            out.warnings << QStringLiteral("%1: %2").arg(key, v.toString());
            continue;
        }
        // The flag and number cases have already left the loop body, so the variant can only hold
        // a text member here.
        d.*std::get<QString DraftSettings::*>(option) = value;
    }
    // The type is tested first because draft_choices returns an empty map for anything else, which
    // would wipe the current choices. A map that is present replaces them whole; nothing is
    // merged.
    if (stored.value(CHOICES_KEY).typeId() == QMetaType::QVariantMap)
        d.selected_solution_variations = draft_choices(stored.value(CHOICES_KEY));
    if (stored.value(OVERRIDES_KEY).typeId() == QMetaType::QVariantMap)
        d.solution_viewport_overrides = draft_overrides(stored.value(OVERRIDES_KEY));
    // Adds to the unknown keys already in the current values, a stored key replacing its namesake.
    // to_json writes them back, so they survive loading and saving.
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (!DRAFT_OPTION_KEYS().contains(it.key()) && it.key() != CHOICES_KEY && it.key() != OVERRIDES_KEY)
            d.unknown[it.key()] = it.value();
    }
    return out;
}

std::array<int, 4> default_grids(const QString &page_format) {
    // A format without a row of its own takes the grids of the first one, so FORMATS must not be
    // empty.
    const pb::FormatRow *row = pb::format_row(page_format);
    if (!row) row = &pb::FORMATS.front();
    return {row->task_rows, row->task_columns, row->solution_rows, row->solution_columns};
}

} // namespace eklo::problems::problem_book
