/*
 * Supplies the default settings, file lists and mapping lookups behind the linking modes. A mode
 * label gives a kind, the kind shapes the defaults, and the default filename pattern has the named
 * groups that collect_sources reads as group and number. Mappings hold frames under file names,
 * while keys starting with an underscore carry extra data and are not treated as files. Saved
 * settings with an older label or placeholder are converted by migrate_structure_settings.
 */
#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"

#include "eklo_book/editor/dgr/mapping/dgr_external_files.h"
#include "eklo_book/editor/dgr/mapping/dgr_sequence_repair.h"
#include "eklo_book/editor/dgr/mapping/dgr_working_sources.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

namespace eklo::book::editor::dgr_workflows {

namespace {

constexpr auto RX = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

// A value that does not convert gives nullopt rather than the 0 from toInt, so a missing page is
// not taken for page 0.
std::optional<int> frame_int(const QVariant &value) {
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

// Walks arrays and objects recursively and rewrites string values only; object keys, such as
// profile names, keep their text.
QJsonValue migrated(const QJsonValue &value) {
    if (value.isString()) return value.toString().replace(QLatin1String("{chapter}"), QLatin1String("{H1}"));
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &item : value.toArray()) out.append(migrated(item));
        return out;
    }
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject in = value.toObject();
        for (auto it = in.begin(); it != in.end(); ++it) out.insert(it.key(), migrated(it.value()));
        return out;
    }
    return value;
}

QJsonObject read_manifest(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw core::ValueError(QStringLiteral("Cannot read Auto-link manifest: %1").arg(file.errorString()));
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (!doc.isObject())
        throw core::ValueError(QStringLiteral("Auto-link manifest is not valid JSON: %1").arg(error.errorString()));
    return doc.object();
}

// Accepts a single path component, because working names are later compared with
// QFileInfo::fileName: a.dgr passes, sub/a.dgr and .. do not.
bool bare_name(const QString &name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(QChar(0));
}

} // namespace

const QList<std::pair<QString, QString>> &MODES() {
    static const QList<std::pair<QString, QString>> modes{
        {SEQUENTIAL_FRAMES, "chapters"},     {"Related chapter positions", "chapters"},
        {"Tasks and answers", "tasks"},      {"Independent diagrams", "independent"},
        {"Link to existing games", "games"}, {STRUCTURED_POSITION, "chapters"},
        {STRUCTURE_RULES, "structure"},
    };
    return modes;
}

// The comparison is exact, and an unknown or empty label falls back to chapters instead of
// failing.
QString mode_kind(const QString &label) {
    for (const auto &[name, kind] : MODES())
        if (name == label) return kind;
    return QStringLiteral("chapters");
}

// Each entry holds a name, then base aliases and variation aliases as semicolon-separated text.
// defaults takes the first entry, so reordering changes the initial settings.
// migrate_structure_settings repeats the first name as a literal, and the two must stay equal.
const QList<std::pair<QString, std::pair<QString, QString>>> &STRUCTURE_PRESETS() {
    static const QList<std::pair<QString, std::pair<QString, QString>>> presets{
        {"Thematic position + variations",
         {QString::fromUtf8("Тематическая диаграмма; Thematic diagram"),
          QString::fromUtf8("Диа.; Диаграмма; Diagram")}},
        {"Task + solutions",
         {QString::fromUtf8("Задача; Завдання; Task; Problem"),
          QString::fromUtf8("Ответ; Відповідь; Answer; Solution; Диа.")}},
    };
    return presets;
}

std::optional<Frame> frame_of(const QVariant &value) {
    if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap map = value.toMap();
    const auto page = frame_int(map.value("page")), position = frame_int(map.value("position"));
    if (!page || !position) return std::nullopt;
    return Frame{*page, *position};
}

// Gathers the frames already taken; two files on one frame count once. An excluded file does not
// hold its slot, but frames under _initial_positions count whatever _excluded says.
QSet<Frame> assigned_slots(const SourceMapping &mapping) {
    QSet<QString> excluded;
    for (const QVariant &name : mapping.value("_excluded").toList()) excluded.insert(name.toString());
    QSet<Frame> out;
    for (auto it = mapping.begin(); it != mapping.end(); ++it) {
        if (it.key().startsWith(u'_') || excluded.contains(it.key())) continue;
        if (const auto frame = frame_of(it.value())) out.insert(*frame);
    }
    for (const QVariant &item : mapping.value("_initial_positions").toList())
        if (const auto frame = frame_of(item)) out.insert(*frame);
    return out;
}

std::optional<Frame> assignment(const SourceMapping &mapping, const QString &name) {
    if (!name.startsWith(u'_')) {
        const QVariant value = mapping.value(name);
        // A map stored under the name settles the answer even when it holds no usable frame.
        // Otherwise the initial positions are searched, ignoring case, and the first entry with
        // that name wins.
        if (value.typeId() == QMetaType::QVariantMap) return frame_of(value);
    }
    for (const QVariant &item : mapping.value("_initial_positions").toList()) {
        if (item.toMap().value("source_file").toString().compare(name, Qt::CaseInsensitive) == 0) return frame_of(item);
    }
    return std::nullopt;
}

// Builds the source list in stages: the manifest supplies publisher's names and hashes, the
// pattern reads numbers from the names, and the registry from dgr::records overrides both lists at
// the end. DGR files that fail the pattern go to ignored, other file types are dropped silently,
// and an empty source list throws.
CollectedSources collect_sources(const QString &folder, const QString &pattern,
                                 const std::optional<SourceMapping> &mapping) {
    // Anchoring makes the pattern cover the whole name, so \d+\.dgr accepts 12.dgr but not
    // a12.dgr.
    const QRegularExpression rx(QRegularExpression::anchoredPattern(pattern), RX);
    if (!rx.isValid()) throw core::ValueError(QStringLiteral("Invalid filename expression: %1").arg(rx.errorString()));
    const QStringList names = rx.namedCaptureGroups();
    const bool has_group = names.contains("group"), has_number = names.contains("number"),
               has_suffix = names.contains("suffix");

    QMap<QString, QString> alias;    // working file -> publisher's file
    QMap<QString, QString> expected; // working file -> SHA-256
    QSet<QString> covered;
    QSet<QString> mapped_names;
    const QFileInfo info(folder);
    const QString manifest_path = QDir(info.absolutePath()).filePath("manifest.json");
    // The manifest sits beside the working folder, not inside it. Without one, alias and expected
    // stay empty, so names are matched as they stand on disk and no hash is compared.
    if (info.fileName() == QLatin1String("working") && QFileInfo(manifest_path).isFile()) {
        const QJsonObject manifest = read_manifest(manifest_path);
        const QJsonObject listed = manifest.value("names").toObject();
        const QJsonObject hashes = manifest.value("hashes").toObject();
        // The manifest is keyed by publisher's file, while the loop over candidates starts from
        // the name on disk, so both tables are turned round here.
        for (auto it = listed.begin(); it != listed.end(); ++it) {
            const QString working = it.value().toString();
            if (!bare_name(working)) throw core::ValueError("Invalid working filename in Auto-link manifest.");
            alias.insert(working, it.key());
            if (hashes.value(it.key()).isString()) expected.insert(working, hashes.value(it.key()).toString());
        }
        const QVariantMap mapped = mapping ? *mapping : manifest.value("mapping").toObject().toVariantMap();
        for (auto it = mapped.begin(); it != mapped.end(); ++it) {
            if (it.key().startsWith(u'_')) continue;
            mapped_names.insert(it.key());
            if (alias.contains(it.key())) covered.insert(alias.value(it.key()));
        }
    }

    QStringList candidates;
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        candidates << entry.absoluteFilePath();
    candidates << dgr::reserve_sources(folder);
    sort_by_file_name(candidates);

    CollectedSources out;
    for (const QString &path : candidates) {
        const QFileInfo file(path);
        if (!file.isFile() || file.suffix().toLower() != QLatin1String("dgr")) continue;
        const QString name = file.fileName();
        // The pattern is applied to the publisher's name when there is one. If 0001.dgr stands for
        // Book-2-7.dgr, the generic default pattern gives group 2 and number 7, though the source
        // keeps the working path.
        const QString matched = alias.value(name, name);
        if (alias.contains(name) && !mapped_names.contains(name) && covered.contains(matched)) continue;
        const QRegularExpressionMatch m = rx.match(matched);
        if (!m.hasMatch()) {
            out.ignored << name;
            continue;
        }
        // One file that differs from its recorded hash stops the whole collection; a file without
        // a recorded hash is not compared.
        if (expected.contains(name) && dgr::digest(path).compare(expected.value(name), Qt::CaseInsensitive) != 0)
            throw core::ValueError(QStringLiteral("%1: working DGR changed after Auto-link.").arg(name));
        WorkflowSource source;
        source.path = path;
        // A named group that took no part in the match has a start of -1. Under the generic
        // default pattern Book-12.dgr gets group 12 and number 0, and a pattern without the name
        // group puts its files in group 1.
        source.group = has_group && m.capturedStart("group") >= 0 ? m.captured("group").toInt() : 1;
        source.number = has_number && m.capturedStart("number") >= 0 ? m.captured("number").toInt() : 0;
        if (has_suffix) {
            source.suffix = m.captured("suffix");
            // Set even when the captured suffix is empty, which tells a name without a suffix from
            // a pattern that has no such group.
            source.has_suffix = true;
        }
        out.sources << source;
    }
    const std::vector<dgr::SelectedFile> registry = dgr::records(folder);
    if (!registry.empty()) {
        QSet<QString> registered;
        for (const dgr::SelectedFile &f : registry) registered.insert(f.name);
        // Registered files leave both lists before they are added from the registry, so a file the
        // pattern also found is not listed twice. The registry's group and number replace those
        // read from the name, and the name need not match the pattern. These sources follow the
        // sorted ones, in registry order.
        out.sources.erase(std::remove_if(out.sources.begin(), out.sources.end(),
                                         [&](const WorkflowSource &s) { return registered.contains(s.file_name()); }),
                          out.sources.end());
        out.ignored.removeIf([&](const QString &n) { return registered.contains(n); });
        for (const dgr::SelectedFile &f : registry) {
            WorkflowSource source;
            source.path = QDir(folder).filePath(f.name);
            source.group = static_cast<int>(f.group);
            source.number = static_cast<int>(f.number);
            out.sources << source;
        }
    }
    if (out.sources.isEmpty()) throw core::ValueError("No DGR files match the filename expression.");
    return out;
}

QStringList reference_sources(const QString &folder) {
    // The rd part must open the name or follow a dash or underscore: ab-rd12.dgr and RD_3.dgr
    // match, bird3.dgr does not.
    static const QRegularExpression rx(QStringLiteral("(?:^|[-_])rd[-_]?[0-9]+\\.dgr$"), RX);
    QStringList out;
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        if (rx.match(entry.fileName()).hasMatch()) out << entry.absoluteFilePath();
    sort_by_file_name(out);
    return out;
}

namespace {

// The two presets that ship, over the generic defaults; their folders and prefixes are the book's own.
void apply_book_preset(WorkflowSettings &out, const QString &book_id, const QString &kind, const QJsonObject &paths) {
    const QString folder = paths.value("folder").toString(), problems = paths.value("problem_folder").toString();
    const QString prefix = paths.value("prefix").toString(), short_prefix = paths.value("short_prefix").toString();
    const auto set_folder = [&out](const QString &value) {
        if (!value.isEmpty()) out.insert("folder", value);
    };
    // Prefixes are escaped for the pattern, where a dot would otherwise match other characters
    // too; the template takes them unescaped.
    const QString p = QRegularExpression::escape(prefix), s = QRegularExpression::escape(short_prefix);
    if (book_id == u"37" && kind == u"chapters") {
        set_folder(folder);
        out.insert("first", "1");
        out.insert("last", "20");
        out.insert("scope", "chapters");
        out.insert("section_level", "H2");
        if (!prefix.isEmpty()) {
            out.insert("template", prefix + "{H1}-{number}.dgr");
            out.insert("pattern", p + R"((?P<group>\d+)-(?P<number>\d+)\.dgr)");
        }
    } else if (book_id == u"34") {
        set_folder(folder);
        out.insert("first", "1");
        out.insert("last", "1");
        out.insert("scope", "chapters");
        out.insert("game_first", "104");
        out.insert("game_last", "107");
        if (!prefix.isEmpty() && !short_prefix.isEmpty()) {
            out.insert("template", prefix + "{H1}-{number}.dgr|" + short_prefix + "{H1}-{number}.dgr");
            // The raw string's first character closes the (?: opened around the two prefixes. With
            // prefix ab, the names ab3-12.dgr, ab3-12-2.dgr and ab3-12-.dgr give group 3 and
            // number 12.
            out.insert("pattern", "(?:" + p + "|" + s + R"()(?P<group>\d+)-(?P<number>\d+)(?:-\d+|-)?\.dgr)");
        }
        // These branches replace values set just above, so they must come after them. An empty
        // problem folder leaves the earlier folder in place.
        if (kind == u"tasks") {
            set_folder(problems);
            out.insert("scope", "tasks");
            if (!short_prefix.isEmpty()) out.insert("pattern", s + R"(-p(?P<group>\d+)(?:-(?P<number>\d+))?\.dgr)");
        } else if (kind == u"independent") {
            set_folder(problems);
            out.insert("scope", "pages");
            out.insert("first", "99");
            out.insert("last", "103");
            if (!short_prefix.isEmpty()) out.insert("pattern", s + R"(-Dic-(?P<number>\d+)\.dgr)");
        }
    }
}

} // namespace

WorkflowSettings defaults(const QString &book_id, const QString &pdf_path, const QString &kind,
                          const QJsonObject &book_paths) {
    const auto &[base, variations] = STRUCTURE_PRESETS().front().second;
    const QString folder = pdf_path.isEmpty() ? QString() : QFileInfo(pdf_path).absoluteDir().filePath("DGR");
    WorkflowSettings out{
        {"folder", folder},
        {"first", "1"},
        {"last", "1"},
        {"scope", "pages"},
        {"pattern", kind == QLatin1String("independent")
                        ? QStringLiteral(R"(.*?(?P<number>\d+)\.dgr)")
                        : QStringLiteral(R"(.*?(?P<group>\d+)(?:-(?P<number>\d+))?\.dgr)")},
        {"template", "{prefix}-{H1}-{number}.DGR"},
        {"output", ""},
        {"game_first", "1"},
        {"game_last", "1"},
        {"mapping", QJsonObject()},
        {"structure_preset", STRUCTURE_PRESETS().front().first},
        {"section_level", "H1"},
        {"base_number", "0"},
        {"parent_h1", ""},
        {"parent_h2", ""},
        {"task_layout", "Alternating tasks and answers"},
        {"task_first", "1"},
        {"task_last", "1"},
        {"answer_first", "2"},
        {"answer_last", "2"},
        {"answer_file_order", "No"},
        {"base_aliases", base},
        {"variation_aliases", variations},
    };
    apply_book_preset(out, book_id, kind, book_paths);
    return out;
}

QJsonObject migrate_structure_settings(const QJsonObject &saved) {
    static const QString old_label = QStringLiteral("Related paragraph positions (H2)");
    QJsonObject out = migrated(saved).toObject();
    QJsonObject profiles = out.value("profiles").toObject();
    if (profiles.contains(old_label)) {
        QJsonObject old = profiles.take(old_label).toObject();
        old.insert("section_level", "H2");
        old.insert("structure_preset", "Thematic position + variations");
        // A profile already saved under the new label wins; the old one is then discarded, since
        // take has removed it.
        if (!profiles.contains(STRUCTURED_POSITION)) profiles.insert(STRUCTURED_POSITION, old);
        out.insert("profiles", profiles);
    }
    // Tested apart from the profiles, because the old label can be active without a saved profile
    // of that name.
    if (out.value("active").toString() == old_label) out.insert("active", STRUCTURED_POSITION);
    return out;
}

} // namespace eklo::book::editor::dgr_workflows
