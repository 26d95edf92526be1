/*
 * Translates the saved settings of an import series into current profile names and form values,
 * and narrows an import to a chosen range. Saved data goes through migrate_profile_settings()
 * first, which renames old labels; afterwards labels are looked up by exact match in one table,
 * with its first row as the fallback. For an import, import_range() checks the typed limits, which
 * chapter_selection() and limit_series_plan() then treat as inclusive, and import_question() words
 * the confirmation from the resulting counts.
 */
#include "eklo_book/editor/dgr/workflow/dgr_series_profiles.h"

#include "eklo_book/editor/dgr/planning/dgr_filename_templates.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace eklo::book::editor::dgr_workflows {

// Pairs of shown label and internal code. The order matters: the first row is the fallback for
// unknown labels, and LEGACY_PROFILE_NAMES() refers to rows by index, so a row inserted in the
// middle would attach old names to the wrong profiles.
const QList<std::pair<QString, QString>> &SERIES_PROFILES() {
    static const QList<std::pair<QString, QString>> profiles{
        {QStringLiteral("Chapters: initial position variations"), QStringLiteral("chapter_positions")},
        {QString::fromUtf8("Chapters 1\u20132: positions (dynamic)"), QStringLiteral("positions")},
        {QStringLiteral("Chapter 3: problems (tree)"), QStringLiteral("tasks")},
        {QStringLiteral("Chapter 4: games / figures"), QStringLiteral("games")},
    };
    return profiles;
}

const QList<std::pair<QString, QString>> &LEGACY_PROFILE_NAMES() {
    static const QList<std::pair<QString, QString>> names{
        {QString::fromUtf8("Главы: варианты исходной позиции"), SERIES_PROFILES()[0].first},
        {QString::fromUtf8("Главы 1\u20132: позиции (dynamic)"), SERIES_PROFILES()[1].first},
        {QString::fromUtf8("Глава 3: задачи (tree)"), SERIES_PROFILES()[2].first},
        {QString::fromUtf8("Глава 4: партии / фигуры"), SERIES_PROFILES()[3].first},
    };
    return names;
}

namespace {
// A label that is not an earlier name comes back unchanged, whether it is current or unknown.
// Callers use that equality to tell whether a rename took place.
QString current_label(const QString &label) {
    for (const auto &[earlier, current] : LEGACY_PROFILE_NAMES())
        if (earlier == label) return current;
    return label;
}
} // namespace

// A missing, empty or non-text profile becomes the first one. An unknown but non-empty label is
// kept here; known_profile() is what replaces it.
QJsonObject migrate_profile_settings(const QJsonObject &saved) {
    QJsonObject out = migrate_structure_settings(saved);
    const QJsonValue profile = out.value(QStringLiteral("profile"));
    out.insert(QStringLiteral("profile"), profile.isString() && !profile.toString().isEmpty()
                                              ? current_label(profile.toString())
                                              : SERIES_PROFILES().front().first);
    if (out.value(QStringLiteral("profiles")).isObject()) {
        const QJsonObject profiles = out.value(QStringLiteral("profiles")).toObject();
        // Two passes, so that a record under a current name wins over one under its earlier name.
        // If both "Глава 3: задачи (tree)" and "Chapter 3: problems (tree)" are stored, the first
        // pass copies the latter and the second finds the label taken and drops the former.
        QJsonObject renamed;
        for (auto it = profiles.begin(); it != profiles.end(); ++it)
            if (current_label(it.key()) == it.key()) renamed.insert(it.key(), it.value());
        for (auto it = profiles.begin(); it != profiles.end(); ++it) {
            const QString label = current_label(it.key());
            if (label != it.key() && !renamed.contains(label)) renamed.insert(label, it.value());
        }
        out.insert(QStringLiteral("profiles"), renamed);
    }
    return out;
}

// An unknown label silently gives the first profile's code, in step with known_profile(), which
// gives that profile's label.
QString profile_code(const QString &label) {
    for (const auto &[name, code] : SERIES_PROFILES())
        if (name == label) return code;
    return SERIES_PROFILES().front().second;
}

QString known_profile(const QString &label) {
    for (const auto &[name, code] : SERIES_PROFILES())
        if (name == label) return name;
    return SERIES_PROFILES().front().first;
}

// The keys that profile_values() takes from a stored record; other keys in the record are ignored.
const QStringList &PROFILE_FIELDS() {
    static const QStringList fields{"folder", "output", "template", "mapping", "use_captions", "zero_is_base"};
    return fields;
}

// Starts from defaults and lets stored values override them. With the PDF at /b/x.pdf the default
// folder is /b/DGR; without a PDF it is empty.
QJsonObject profile_values(const QJsonObject &stored, const QString &pdf_path) {
    QJsonObject values{
        {"folder", pdf_path.isEmpty() ? QString() : QFileInfo(pdf_path).dir().filePath(QStringLiteral("DGR"))},
        {"output", QString()},
        {"template", DEFAULT_TEMPLATE},
        {"mapping", QString()},
        {"use_captions", QStringLiteral("0")},
        {"zero_is_base", QStringLiteral("1")}};
    for (const QString &field : PROFILE_FIELDS()) {
        // A missing, null, array or object value matches none of the types below and leaves the
        // default. A stored empty string does replace it.
        const QJsonValue value = stored.value(field);
        // Older records kept the check boxes as booleans or numbers.
        if (value.isString()) values.insert(field, value.toString());
        else if (value.isBool()) values.insert(field, value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
        else if (value.isDouble())
            values.insert(field, value.toDouble() != 0 ? QStringLiteral("1") : QStringLiteral("0"));
    }
    return values;
}

// Every code other than the chapter positions one, known or not, gets the general description.
QStringList profile_description(const QString &code) {
    if (code == CHAPTER_POSITIONS)
        return {QStringLiteral("Chapters are independent; related diagrams may be consecutive or interleaved."),
                QStringLiteral("Compatible positions are combined into a shared SGF tree."),
                QStringLiteral("Mapping is automatic by chapter and frame order; captions are optional."),
                QStringLiteral("Open Visual mapping to review or correct assignments and chapter starts.")};
    return {QStringLiteral("Existing series profile with its original filename and conversion rules."),
            QStringLiteral("The selected range limits which book links are updated.")};
}

// Reads two typed limits, ignoring blanks around them. " 2 " and "5" give (2, 5) and equal limits
// are accepted, while "0" to "3", "5" to "2" and an empty field are refused. The upper limit needs
// no check of its own, as it cannot be below a first limit of at least 1.
std::pair<int, int> import_range(const QString &first, const QString &last) {
    bool first_ok = false, last_ok = false;
    const int from = first.trimmed().toInt(&first_ok);
    const int to = last.trimmed().toInt(&last_ok);
    if (!first_ok || !last_ok || from < 1 || from > to) throw core::ValueError(QStringLiteral("Enter a valid range"));
    return {from, to};
}

// Lists the chapters that really have files, not the whole range: with files in chapters 1, 2, 4
// and 10, the range 2 to 10 gives "2,4,10".
QString chapter_selection(const QString &folder, const QString &template_text, int first, int last) {
    const ChapterFiles files = chapter_files(folder, template_text);
    QList<int> chapters;
    for (auto it = files.groups.begin(); it != files.groups.end(); ++it)
        if (it.key() >= first && it.key() <= last && !it.value().isEmpty()) chapters << it.key();
    if (chapters.isEmpty()) throw core::ValueError(QStringLiteral("No DGR chapters in the selected range"));
    // Sorted as numbers before conversion; as text, 10 would come before 2.
    std::sort(chapters.begin(), chapters.end());
    QStringList texts;
    for (int chapter : chapters) texts << QString::number(chapter);
    return texts.join(QLatin1Char(','));
}

// Cuts the plan down to the range, by chapter or by book page. In chapter mode a record is kept or
// dropped whole. In page mode its targets are filtered, and a record left without targets is
// dropped. Targets on pages 3, 8 and 12 with the range 5 to 10 leave one link.
void limit_series_plan(structured_series::SeriesPlan &plan, bool chapters, int first, int last) {
    QList<structured_series::SeriesRecord> kept;
    int links = 0;
    // The record is a copy, so filtering its targets does not alter the plan while it is being
    // walked.
    for (structured_series::SeriesRecord record : plan.records) {
        if (chapters) {
            if (record.chapter < first || record.chapter > last) continue;
        } else {
            record.targets.removeIf(
                [&](const structured_series::SeriesTarget &t) { return t.text.page < first || t.text.page > last; });
            if (record.targets.isEmpty()) continue;
        }
        links += int(record.targets.size());
        kept << record;
    }
    plan.records = kept;
    // Counted again from the kept targets, because import_question() shows this number to the
    // user.
    plan.link_count = links;
}

QString import_question(const ImportPlan &plan) {
    QString text =
        QStringLiteral("Write %1 SGFs and update %2 book links?").arg(plan.records.size()).arg(plan.link_count);
    if (!plan.unmapped_sources.isEmpty())
        text += QStringLiteral("\n\n%1 DGR files have no book placement. Their book links will be skipped; you can "
                               "add and map those diagrams later.")
                    .arg(plan.unmapped_sources.size());
    if (!plan.warnings.isEmpty()) {
        // The full count is given but at most five warnings are spelled out, which keeps the box
        // small: 8 warnings show "8" and the first five.
        text += QStringLiteral("\n\nWarnings: %1.").arg(plan.warnings.size());
        for (const QString &warning : plan.warnings.mid(0, 5)) text += QLatin1Char('\n') + warning;
    }
    return text;
}

// An output field with only blanks counts as empty and selects the default subfolder. A typed path
// is used as it stands, trimmed but not joined to the DGR folder.
QString import_output_folder(const QString &output, const QString &folder) {
    const QString chosen = output.trimmed();
    return chosen.isEmpty() ? QDir(folder).filePath(QStringLiteral("SGF_Chapters")) : chosen;
}

} // namespace eklo::book::editor::dgr_workflows
