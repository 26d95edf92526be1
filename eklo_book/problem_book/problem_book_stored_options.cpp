/*
 * Turns a stored JSON object back into a typed ProblemBookOptions or ProblemSnapshot. A local
 * reader holds the object and offers one read overload per target type, so the type of the struct
 * member decides how a value is checked and converted. Both loaders start from a
 * default-constructed struct and go key by key, so a key that was not stored leaves the struct's
 * own default in place. A value of the wrong JSON type throws from inside the reader, and the
 * half-filled struct is dropped with it. Ranges, allowed names and relations between fields are
 * not checked.
 */
#include "eklo_book/problem_book/problem_book_stored_options.h"

#include "eklo_book/layouts/layout_model.h"
#include "eklo_core/errors.h"

#include <QJsonArray>

namespace eklo::book::problem_book {

namespace {

// Reads the present, non-null keys of one stored object into typed fields.
class StoredReader {
public:
    explicit StoredReader(const QJsonObject &o) : o_(o) {}

    // Missing and null look alike to a plain target: value() gives nothing and the target keeps
    // what it held.
    void read(const char *key, QString &out) const {
        if (const auto v = value(key)) out = text(key, *v);
    }
    // An optional target tells the two cases apart: a missing key keeps the current value, while a
    // stored null clears it. So {} leaves a preset "en" standing and {"k": null} turns it into
    // nullopt.
    void read(const char *key, std::optional<QString> &out) const {
        if (const auto v = value(key)) out = text(key, *v);
        else if (o_.contains(QLatin1String(key))) out.reset();
    }
    // Strict on purpose of type: 0, 1 and "true" are refused, because toBool() would quietly give
    // false for a value that is not a JSON boolean.
    void read(const char *key, bool &out) const {
        if (const auto v = value(key)) {
            if (!v->isBool()) wrong(key);
            out = v->toBool();
        }
    }
    void read(const char *key, int &out) const {
        if (const auto v = value(key)) out = number(key, *v);
    }
    void read(const char *key, qint64 &out) const {
        if (const auto v = value(key)) out = number(key, *v);
    }
    void read(const char *key, std::optional<int> &out) const {
        if (const auto v = value(key)) out = number(key, *v);
        else if (o_.contains(QLatin1String(key))) out.reset();
    }
    // Both JSON numbers and strings pass the type check; turning either into a double is left to
    // layouts::json_real.
    void read(const char *key, double &out) const {
        if (const auto v = value(key)) {
            if (!v->isDouble() && !v->isString()) wrong(key);
            out = layouts::json_real(*v);
        }
    }
    // The stored list replaces the default instead of adding to it, so a stored [] gives an empty
    // list where a missing key keeps the default. The array check comes before clear(), but a bad
    // item throws after it.
    void read(const char *key, QStringList &out) const {
        if (const auto v = value(key)) {
            if (!v->isArray()) wrong(key);
            out.clear();
            for (const QJsonValue &item : v->toArray()) out << text(key, item);
        }
    }
    void read(const char *key, QJsonObject &out) const {
        if (const auto v = value(key)) out = object(key, *v);
    }
    // Replaces the whole map, like the list overload. An entry of the wrong type is reported under
    // the outer key, not under its own.
    void read(const char *key, QMap<QString, QString> &out) const {
        if (const auto v = value(key)) {
            out.clear();
            const QJsonObject o = object(key, *v);
            for (auto it = o.begin(); it != o.end(); ++it) out.insert(it.key(), text(key, it.value()));
        }
    }
    // Reads an object of number arrays: {"12": [0, 2]} gives the entry "12" with the list 0, 2. An
    // empty inner array is kept as an entry with an empty list.
    void read(const char *key, QMap<QString, QList<int>> &out) const {
        if (const auto v = value(key)) {
            out.clear();
            const QJsonObject o = object(key, *v);
            for (auto it = o.begin(); it != o.end(); ++it) {
                if (!it.value().isArray()) wrong(key);
                QList<int> numbers;
                for (const QJsonValue &n : it.value().toArray()) numbers << number(key, n);
                out.insert(it.key(), numbers);
            }
        }
    }
    void read(const char *key, QMap<QString, ViewportOverride> &out) const {
        if (const auto v = value(key)) {
            out.clear();
            const QJsonObject o = object(key, *v);
            for (auto it = o.begin(); it != o.end(); ++it) {
                ViewportOverride viewport;
                const StoredReader entry(object(key, it.value()));
                entry.read("area", viewport.area);
                entry.read("width", viewport.width);
                entry.read("height", viewport.height);
                out.insert(it.key(), viewport);
            }
        }
    }

private:
    // QJsonObject::value gives an undefined value for a key that is not there, so this one test
    // covers both absence and null. The optional overloads ask contains() afterwards to separate
    // them.
    std::optional<QJsonValue> value(const char *key) const {
        const QJsonValue v = o_.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) return std::nullopt;
        return v;
    }
    // Being noreturn, it lets the callers check first and convert on the next line without an else
    // branch.
    [[noreturn]] static void wrong(const char *key) {
        throw core::ValueError(QStringLiteral("Stored option '%1' has the wrong type").arg(QLatin1String(key)));
    }
    // The check matters because toString() returns an empty string for any other type, which would
    // pass for a stored empty text.
    static QString text(const char *key, const QJsonValue &v) {
        if (!v.isString()) wrong(key);
        return v.toString();
    }
    // Shared by the integer overloads and by the items of number lists. Numbers and strings go on
    // to layouts::json_int; booleans, arrays, objects and null items are refused.
    static int number(const char *key, const QJsonValue &v) {
        if (!v.isDouble() && !v.isString()) wrong(key);
        return layouts::json_int(v);
    }
    static QJsonObject object(const char *key, const QJsonValue &v) {
        if (!v.isObject()) wrong(key);
        return v.toObject();
    }

    // A reference, not a copy: a reader is usable only while the object it was built from is
    // alive. In the two loaders that is the caller's argument.
    const QJsonObject &o_;
};

} // namespace

// The keys are listed by hand, so a new option field is ignored on loading until it gets a line
// here. The reads do not depend on each other, except that output_dir is finished by its own steps
// at the end.
ProblemBookOptions problem_book_options_from_json(const QJsonObject &stored) {
    ProblemBookOptions o;
    const StoredReader r(stored);
    r.read("title", o.title);
    r.read("author", o.author);
    r.read("language", o.language);
    r.read("source_language", o.source_language);
    r.read("machine_translate_missing", o.machine_translate_missing);
    r.read("secondary_language", o.secondary_language);
    r.read("secondary_title", o.secondary_title);
    r.read("pdf_font_family", o.pdf_font_family);
    r.read("pdf_regular_scale", o.pdf_regular_scale);
    r.read("pdf_h1_scale", o.pdf_h1_scale);
    r.read("pdf_h2_scale", o.pdf_h2_scale);
    r.read("pdf_h3_scale", o.pdf_h3_scale);
    r.read("pdf_regular_font_family", o.pdf_regular_font_family);
    r.read("pdf_h1_font_family", o.pdf_h1_font_family);
    r.read("pdf_h2_font_family", o.pdf_h2_font_family);
    r.read("pdf_h3_font_family", o.pdf_h3_font_family);
    r.read("pdf_regular_size", o.pdf_regular_size);
    r.read("pdf_h1_size", o.pdf_h1_size);
    r.read("pdf_h2_size", o.pdf_h2_size);
    r.read("pdf_h3_size", o.pdf_h3_size);
    r.read("standard_problem_question", o.standard_problem_question);
    r.read("standard_answer_1", o.standard_answer_1);
    r.read("standard_answer_2", o.standard_answer_2);
    r.read("replace_existing_headings", o.replace_existing_headings);
    r.read("book_info_text", o.book_info_text);
    r.read("preface_enabled", o.preface_enabled);
    r.read("preface_text", o.preface_text);
    r.read("author_page_enabled", o.author_page_enabled);
    r.read("author_page_text", o.author_page_text);
    r.read("pad_for_booklet", o.pad_for_booklet);
    r.read("booklet_blank_page_texts", o.booklet_blank_page_texts);
    r.read("page_format", o.page_format);
    r.read("tasks_per_page", o.tasks_per_page);
    r.read("task_rows", o.task_rows);
    r.read("task_columns", o.task_columns);
    r.read("solution_rows", o.solution_rows);
    r.read("solution_columns", o.solution_columns);
    // The general, task and solution diagram keys are read independently and none is copied to
    // another: a record holding only diagram_width leaves the task and solution widths at their
    // defaults.
    r.read("diagram_area", o.diagram_area);
    r.read("diagram_width", o.diagram_width);
    r.read("diagram_height", o.diagram_height);
    r.read("task_diagram_area", o.task_diagram_area);
    r.read("task_diagram_width", o.task_diagram_width);
    r.read("task_diagram_height", o.task_diagram_height);
    r.read("solution_diagram_area", o.solution_diagram_area);
    r.read("solution_diagram_width", o.solution_diagram_width);
    r.read("solution_diagram_height", o.solution_diagram_height);
    r.read("selected_solution_variations", o.selected_solution_variations);
    r.read("solution_viewport_overrides", o.solution_viewport_overrides);
    r.read("start_number", o.start_number);
    r.read("solution_policy", o.solution_policy);
    r.read("fixed_solutions", o.fixed_solutions);
    r.read("prefer_commented_correct_answer", o.prefer_commented_correct_answer);
    r.read("include_questions", o.include_questions);
    r.read("show_content_frames", o.show_content_frames);
    r.read("answer_placement", o.answer_placement);
    r.read("layout_definition_id", o.layout_definition_id);
    r.read("problem_page_template", o.problem_page_template);
    r.read("answer_page_template", o.answer_page_template);
    r.read("solution_text_overrides", o.solution_text_overrides);
    // Cleared first so that the struct's own default cannot survive a missing key. Missing, null
    // and "" then all end as "output/pdf", while "books/a" is kept as it is.
    o.output_dir.clear();
    r.read("output_dir", o.output_dir);
    if (o.output_dir.isEmpty()) o.output_dir = QStringLiteral("output/pdf");
    return o;
}

// Texts are taken exactly as stored. The trimming, language choice and generated question that
// snapshots_from_repository applies are not repeated here.
ProblemSnapshot problem_snapshot_from_json(const QJsonObject &stored) {
    ProblemSnapshot s;
    const StoredReader r(stored);
    r.read("problem_id", s.problem_id);
    r.read("tree_sha256", s.tree_sha256);
    r.read("title", s.title);
    r.read("question", s.question);
    r.read("hint", s.hint);
    r.read("explanation", s.explanation);
    r.read("secondary_title", s.secondary_title);
    r.read("secondary_question", s.secondary_question);
    r.read("secondary_hint", s.secondary_hint);
    r.read("secondary_explanation", s.secondary_explanation);
    r.read("source_title", s.source_title);
    r.read("source_question", s.source_question);
    r.read("source_hint", s.source_hint);
    r.read("source_explanation", s.source_explanation);
    r.read("difficulty_group", s.difficulty_group);
    r.read("rating", s.rating);
    r.read("problem_type", s.problem_type);
    r.read("problem_goal", s.problem_goal);
    r.read("to_play", s.to_play);
    r.read("source", s.source);
    // Only checked to be an object; the values inside are passed on without a type check.
    r.read("metadata", s.metadata);
    return s;
}

} // namespace eklo::book::problem_book
