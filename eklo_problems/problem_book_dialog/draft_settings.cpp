#include "eklo_problems/problem_book_dialog/draft_settings.h"

#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"
#include "eklo_problems/problem_book_dialog/book_list.h"

#include <QDir>

#include <cmath>

namespace eklo::problems::problem_book {

namespace pb = book::problem_book;

const LabelTable &AREA_LABELS() {
    static const LabelTable t{
        {"Corner - bottom left", "corner"}, {"Side - bottom", "side"}, {"Full board", "full_board"}};
    return t;
}
const QMap<QString, QString> &AREA_CODES() {
    static const QMap<QString, QString> codes = [] {
        QMap<QString, QString> m;
        for (const auto &[label, code] : AREA_LABELS()) m[code] = label;
        return m;
    }();
    return codes;
}

const LabelTable &ANSWER_ORDER_LABELS() {
    static const LabelTable t{{"All problems, then all answers", "after_book"},
                              {"Answers after each problem page", "after_task_page"}};
    return t;
}
const LabelTable &SOLUTION_POLICY_LABELS() {
    static const LabelTable t{{"Selected answers per problem", "selected"},
                              {"Variable count (start with one answer)", "variable"},
                              {"Same number for every problem", "fixed"}};
    return t;
}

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
    for (const auto &[i, name] : templates) {
        if (i == id) return name;
    }
    return fallback;
}
} // namespace

QVariantMap default_draft_settings() {
    return {{"title", QStringLiteral("Задачі го")},
            {"author", QString()},
            {"language", "uk"},
            {"source_language", "en"},
            {"machine_translate", true},
            {"bilingual", false},
            {"secondary_language", "uk"},
            {"secondary_title", QString()},
            {"pdf_font_family", "Arial"},
            {"page_format", "A4"},
            {"task_rows", 5},
            {"task_columns", 3},
            {"solution_rows", 4},
            {"solution_columns", 3},
            {"task_diagram_area", "Corner - bottom left"},
            {"task_diagram_width", 10},
            {"task_diagram_height", 10},
            {"solution_diagram_area", "Corner - bottom left"},
            {"solution_diagram_width", 8},
            {"solution_diagram_height", 8},
            {CHOICES_KEY, QVariantMap()},
            {OVERRIDES_KEY, QVariantMap()},
            {"start_number", 1},
            {"solution_policy", "Selected answers per problem"},
            {"fixed_solutions", 1},
            {"prefer_commented_correct_answer", true},
            {"include_questions", true},
            {"show_content_frames", false},
            {"answer_placement", "All problems, then all answers"},
            {"problem_template",
             template_name(pb::problem_page_templates(), "standard_problems", QStringLiteral("Standard Problems"))},
            {"answer_template",
             template_name(pb::answer_page_templates(), "standard_answers", QStringLiteral("Standard Answers"))},
            {"preface_enabled", false},
            {"author_page_enabled", false},
            {"pad_for_booklet", true},
            {"sort_field", "Rating"},
            {"sort_direction", "Ascending"},
            {"output_dir", default_output_dir()}};
}

QString area_code(const QString &label) {
    if (label.startsWith(QLatin1String("Corner"))) return QStringLiteral("corner");
    if (label.startsWith(QLatin1String("Side"))) return QStringLiteral("side");
    return QStringLiteral("full_board");
}

QString area_label(const QString &code) { return AREA_CODES().value(code, AREA_LABELS().front().first); }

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

std::optional<int> whole(const QVariant &v) {
    if (v.typeId() == QMetaType::Bool) return std::nullopt;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d) || d != std::trunc(d) || std::abs(d) > 2e9) return std::nullopt;
    return static_cast<int>(d);
}

QString code_of(const LabelTable &table, const QString &key, const QString &label) {
    for (const auto &[l, code] : table) {
        if (l == label) return code;
    }
    throw core::ValueError(QStringLiteral("Unknown %1: %2").arg(key, label));
}

QString template_id(const std::vector<std::pair<QString, QString>> &templates, const QString &key,
                    const QString &name) {
    for (const auto &[id, n] : templates) {
        if (n == name) return id;
    }
    throw core::ValueError(QStringLiteral("Unknown %1: %2").arg(key, name));
}

int number(const QVariantMap &record, const QString &key) {
    const auto n = whole(record.value(key));
    if (!n)
        throw core::ValueError(QStringLiteral("%1 is not a whole number: %2").arg(key, record.value(key).toString()));
    return *n;
}

QString text(const QVariantMap &record, const QString &key) { return record.value(key).toString().trimmed(); }

} // namespace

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

QMap<QString, QVariantMap> draft_overrides(const QVariant &value) {
    QMap<QString, QVariantMap> out;
    if (value.typeId() != QMetaType::QVariantMap) return out;
    const QVariantMap map = value.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it.value().typeId() == QMetaType::QVariantMap) out[it.key()] = it.value().toMap();
    }
    return out;
}

pb::ProblemBookOptions book_options_from_record(const QVariantMap &record) {
    pb::ProblemBookOptions o;
    o.title = text(record, "title");
    o.author = text(record, "author");
    o.language = text(record, "language");
    const QString source = text(record, "source_language");
    o.source_language = source.isEmpty() ? std::nullopt : std::optional<QString>(source);
    o.machine_translate_missing = record.value("machine_translate").toBool();
    if (record.value("bilingual").toBool()) {
        o.secondary_language = text(record, "secondary_language");
        o.secondary_title = text(record, "secondary_title");
    } else {
        o.secondary_language = std::nullopt;
        o.secondary_title.clear();
    }
    o.pdf_font_family = record.value("pdf_font_family").toString();
    o.page_format = record.value("page_format").toString();
    o.task_rows = number(record, "task_rows");
    o.task_columns = number(record, "task_columns");
    o.solution_rows = number(record, "solution_rows");
    o.solution_columns = number(record, "solution_columns");
    o.task_diagram_area = area_code(record.value("task_diagram_area").toString());
    o.task_diagram_width = number(record, "task_diagram_width");
    o.task_diagram_height = number(record, "task_diagram_height");
    o.solution_diagram_area = area_code(record.value("solution_diagram_area").toString());
    o.solution_diagram_width = number(record, "solution_diagram_width");
    o.solution_diagram_height = number(record, "solution_diagram_height");
    o.start_number = number(record, "start_number");
    const QString policy = record.value("solution_policy").toString();
    o.solution_policy = solution_policy_code(solution_policy_label(policy).value_or(policy));
    o.fixed_solutions = number(record, "fixed_solutions");
    o.prefer_commented_correct_answer = record.value("prefer_commented_correct_answer").toBool();
    o.include_questions = record.value("include_questions").toBool();
    o.show_content_frames = record.value("show_content_frames").toBool();
    o.answer_placement = code_of(ANSWER_ORDER_LABELS(), "answer_placement",
                                 record.value("answer_placement").toString());
    o.problem_page_template = template_id(pb::problem_page_templates(), "problem_template",
                                          record.value("problem_template").toString());
    o.answer_page_template = template_id(pb::answer_page_templates(), "answer_template",
                                         record.value("answer_template").toString());
    o.preface_enabled = record.value("preface_enabled").toBool();
    o.author_page_enabled = record.value("author_page_enabled").toBool();
    o.pad_for_booklet = record.value("pad_for_booklet").toBool();
    if (o.solution_policy == QLatin1String("selected")) {
        const auto choices = draft_choices(record.value(CHOICES_KEY));
        for (auto it = choices.begin(); it != choices.end(); ++it) {
            o.selected_solution_variations[QString::number(it.key())] = it.value();
        }
    }
    const auto overrides = draft_overrides(record.value(OVERRIDES_KEY));
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        pb::ViewportOverride v;
        if (it->contains("area")) v.area = it->value("area").toString();
        if (const auto w = whole(it->value("width"))) v.width = *w;
        if (const auto h = whole(it->value("height"))) v.height = *h;
        o.solution_viewport_overrides[it.key()] = v;
    }
    QString out = record.value("output_dir").toString().trimmed();
    if (out == QLatin1String("~") || out.startsWith(QLatin1String("~/"))) out = QDir::homePath() + out.mid(1);
    o.output_dir = out;
    return o;
}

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

std::optional<std::pair<int, int>> draft_number_range(const QString &key) {
    if (key.endsWith(QLatin1String("_rows")) || key.endsWith(QLatin1String("_columns"))) return std::pair{1, 10};
    if (key.endsWith(QLatin1String("_width")) || key.endsWith(QLatin1String("_height"))) return std::pair{2, 52};
    if (key == QLatin1String("start_number")) return std::pair{1, 999999};
    if (key == QLatin1String("fixed_solutions")) return std::pair{1, 100};
    return std::nullopt;
}

AppliedDraft apply_draft_record(const QVariantMap &current, const QVariant &record) {
    AppliedDraft out{current, {}};
    if (record.typeId() != QMetaType::QVariantMap) return out;
    const QVariantMap stored = record.toMap();
    const QVariantMap defaults = default_draft_settings();
    for (const QString &key : DRAFT_OPTION_KEYS()) {
        if (!stored.contains(key)) continue;
        const QVariant v = stored.value(key);
        if (defaults.value(key).typeId() == QMetaType::Bool) {
            if (v.typeId() == QMetaType::Bool) out.values[key] = v;
            continue;
        }
        if (const auto range = draft_number_range(key)) {
            const auto n = whole(v);
            if (n && *n >= range->first && *n <= range->second) out.values[key] = *n;
            continue;
        }
        if (v.typeId() != QMetaType::QString) continue;
        QString value = v.toString();
        if (key == QLatin1String("solution_policy")) value = solution_policy_label(value).value_or(value);
        const QStringList choices = draft_choices_for(key);
        if (!choices.isEmpty() && !choices.contains(value)) {
            out.warnings << QStringLiteral("%1: %2").arg(key, v.toString());
            continue;
        }
        out.values[key] = value;
    }
    if (stored.value(CHOICES_KEY).typeId() == QMetaType::QVariantMap) {
        QVariantMap choices;
        const auto parsed = draft_choices(stored.value(CHOICES_KEY));
        for (auto it = parsed.begin(); it != parsed.end(); ++it) {
            QVariantList numbers;
            for (int n : it.value()) numbers << n;
            choices[QString::number(it.key())] = numbers;
        }
        out.values[CHOICES_KEY] = choices;
    }
    if (stored.value(OVERRIDES_KEY).typeId() == QMetaType::QVariantMap) {
        QVariantMap overrides;
        const auto parsed = draft_overrides(stored.value(OVERRIDES_KEY));
        for (auto it = parsed.begin(); it != parsed.end(); ++it) overrides[it.key()] = it.value();
        out.values[OVERRIDES_KEY] = overrides;
    }
    return out;
}

std::array<int, 4> default_grids(const QString &page_format) {
    const pb::FormatRow *row = pb::format_row(page_format);
    if (!row) row = &pb::FORMATS.front();
    return {row->task_rows, row->task_columns, row->solution_rows, row->solution_columns};
}

} // namespace eklo::problems::problem_book
