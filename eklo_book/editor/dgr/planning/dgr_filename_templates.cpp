/*
 * Turns a filename template into a regular expression, matches the names in a folder against it
 * and groups the hits by chapter, each group sorted and checked for duplicate numbers.
 * chapter_files is the main entry: it runs scan_single once per "|" alternative, which calls
 * scan_once, then merges the results so that a path is taken once. Files registered through
 * dgr::records override what their names say, and they are merged before sorting and numbering
 * because both need the final groups. The functions share no mutable state, but each call reads
 * the folder again.
 */
#include "eklo_book/editor/dgr/planning/dgr_filename_templates.h"

#include "eklo_book/editor/dgr/mapping/dgr_external_files.h"
#include "eklo_book/editor/dgr/mapping/dgr_working_sources.h"

#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace eklo::book::editor {

using core::ValueError;

namespace {

// Also serves as a signal: chapter_files compares a caught message with this text to tell an
// alternative without matches from a real error, so throw and comparison must use the same
// constant.
const QString NO_FILES = QStringLiteral("No DGR files match the filename template.");

// The variant classes in pattern_of list lowercase letters only, so without the case option a name
// such as "p12B" would not match.
constexpr auto RX_CI = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

// The pattern of a template; with `literal_prefix`, "{prefix}" stands for that text.
QString pattern_of(const QString &tpl, const std::optional<QString> &literal_prefix = std::nullopt) {
    if (tpl.contains(QStringLiteral("{chapter}"))) throw ValueError("Use {H1}, {H2} or {H3} in filename templates.");
    static const QRegularExpression token_rx(
        QStringLiteral("\\{(?:prefix|H1|H2|H3|task|variant|page|number|\\*)\\}|\\*|\\?"));
    // A variant directly after a digit run must be a letter. If digits were allowed, "p12" would
    // match as task 1, variant 2; with letters only, "p12b" gives task 12, variant b.
    const bool single_letter_variant = tpl.contains(QStringLiteral("{task}{variant}")) ||
                                       tpl.contains(QStringLiteral("{number}{variant}"));
    QSet<QString> seen;
    QString out;
    qsizetype at = 0;
    auto it = token_rx.globalMatch(tpl);
    while (it.hasNext()) {
        const auto m = it.next();
        // Text between tokens is escaped, so the dot of ".DGR" matches only a dot. A brace name
        // that token_rx does not know stays literal text too.
        out += QRegularExpression::escape(tpl.mid(at, m.capturedStart() - at));
        at = m.capturedEnd();
        const QString token = m.captured();
        if (token == "*" || token == "{*}") {
            out += QStringLiteral(".*");
            continue;
        }
        if (token == "?") {
            out += QStringLiteral(".");
            continue;
        }
        QString form;
        QString name = token.mid(1, token.size() - 2);
        if (name == "prefix")
            form = literal_prefix ? QRegularExpression::escape(*literal_prefix) : QStringLiteral(".+?");
        else if (name == "variant")
            form = single_letter_variant ? QStringLiteral("[a-zа-яё]") : QStringLiteral("(?:[a-zа-я]|\\d+)");
        else form = QStringLiteral("\\d+");
        // scan_once reads the group called "chapter", so {H1} is captured under that name while
        // {H2} and {H3} keep theirs.
        if (name == "H1") name = QStringLiteral("chapter");
        // A regular expression may not define the same group name twice, so a repeated field
        // becomes a non-capturing group. The first occurrence supplies the value, and the later
        // one need not hold the same text.
        if (seen.contains(name)) {
            out += QStringLiteral("(?:%1)").arg(form);
        } else {
            seen.insert(name);
            out += QStringLiteral("(?<%1>%2)").arg(name, form);
        }
    }
    out += QRegularExpression::escape(tpl.mid(at));
    return out;
}

QString file_stem(const QString &name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at position 0 does not start an extension, so ".dgr" is returned whole.
    return dot > 0 ? name.left(dot) : name;
}

QJsonObject read_json_object(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw core::OSError(QStringLiteral("Cannot read %1").arg(path));
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw ValueError(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), error.errorString()));
    return doc.object();
}

// Accepts both extensions whatever the template asks for, so an SGF file beside a ".DGR" template
// is reported as ignored instead of passing unnoticed.
bool is_source_name(const QString &name) {
    return name.endsWith(QStringLiteral(".dgr"), Qt::CaseInsensitive) ||
           name.endsWith(QStringLiteral(".sgf"), Qt::CaseInsensitive);
}

// Lists hidden files too, but does not enter subfolders. The absolute paths matter: chapter_files
// and include_selected recognise a file by its path string.
QStringList folder_sources(const QString &folder) {
    QStringList out;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &info : entries) {
        if (is_source_name(info.fileName())) out << info.absoluteFilePath();
    }
    return out;
}

struct ScanResult {
    FileGroups groups;
    QStringList ignored;
    QSet<QString> taken; // paths
};

// Sorts each chapter, then with file_order overwrites every number with 1 to n, registered numbers
// included. Otherwise the numbers stay, and two equal ones in a chapter throw; entries without a
// number are exempt.
void renumber_and_check(FileGroups &groups, bool file_order) {
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        sort_source_files(it.value());
        if (file_order) {
            qint64 n = 0;
            for (SourceEntry &entry : it.value()) entry.number = ++n;
        }
        QSet<qint64> numbers;
        for (const SourceEntry &entry : it.value()) {
            if (!entry.number) continue;
            if (numbers.contains(*entry.number))
                throw ValueError(QStringLiteral("Chapter %1: duplicate diagram numbers").arg(it.key()));
            numbers.insert(*entry.number);
        }
    }
}

// One pass over the folder with one alternative. With literal_prefix, only names carrying that
// prefix match; when prefixes is given, it receives the captured prefix of each matching file.
ScanResult scan_once(const QString &folder, const QString &tpl, const std::optional<QString> &literal_prefix,
                     QStringList *prefixes) {
    const bool file_order = uses_file_order(tpl);
    const bool has_page = tpl.contains(QStringLiteral("{page}"));
    const QRegularExpression plain(QRegularExpression::anchoredPattern(pattern_of(tpl, literal_prefix)), RX_CI);
    std::optional<QRegularExpression> suffix;
    const qsizetype dot = tpl.lastIndexOf(u'.');
    // Numbered templates without {page} also accept a trailing "-" or "-3-4" before the extension.
    // Templates in file order need no such form, since their files get numbers by position.
    if (!file_order && !has_page && dot >= 0) {
        const QString base = pattern_of(tpl.left(dot), literal_prefix);
        suffix = QRegularExpression(QRegularExpression::anchoredPattern(base + QStringLiteral("-(?:\\d+(?:-\\d+)*)?") +
                                                                        QRegularExpression::escape(tpl.mid(dot))),
                                    RX_CI);
    }
    const bool has_chapter = has_chapter_field(tpl);
    ScanResult result;
    QStringList candidates = folder_sources(folder);
    candidates += reserve_sources(folder);
    for (const QString &path : candidates) {
        const QString name = QFileInfo(path).fileName();
        QRegularExpressionMatch m;
        bool suffixed = false;
        // The suffixed form is tried first because the plain one could match the same name
        // differently. For "{prefix}-{H1}-{number}.DGR", "Book-1-2-3.DGR" is read here as prefix
        // Book, chapter 1, and gets no number; the plain pattern would give prefix Book-1, chapter
        // 2, number 3.
        if (suffix) {
            m = suffix->match(name);
            suffixed = m.hasMatch();
        }
        if (!suffixed) m = plain.match(name);
        if (!m.hasMatch()) {
            result.ignored << name;
            continue;
        }
        if (prefixes) prefixes->append(m.captured("prefix"));
        std::optional<qint64> number;
        if (!file_order && !suffixed) number = m.captured("number").toLongLong();
        // Page and diagram become one number: page 3, diagram 12 gives 3000012. Diagram numbers
        // stop at 999999 so that two pages cannot overlap. A page template that uses file order
        // has no number here and throws on its first match.
        if (has_page) {
            const qint64 page = m.captured("page").toLongLong();
            if (!number || *number < 1 || *number > 999999 || page < 1)
                throw ValueError("Page filenames need positive page and diagram numbers");
            number = page * 1000000 + *number;
        }
        // Without {H1} every matching file belongs to chapter 1.
        const int chapter = has_chapter ? m.captured("chapter").toInt() : 1;
        result.groups[chapter] << SourceEntry{number, path};
        result.taken.insert(path);
    }
    // A registered file may have a name the template rejects, so it is taken off the ignored list
    // once merged.
    for (const QString &name : include_selected(folder, result.groups)) result.ignored.removeAll(name);
    return result;
}

// Scans with a free prefix first, then again with a fixed one if a numbered template found
// several. Several prefixes are accepted in file order, where numbers come from position.
ChapterFiles scan_single(const QString &folder, const QString &tpl) {
    const bool file_order = uses_file_order(tpl);
    QStringList prefixes;
    ScanResult result = scan_once(folder, tpl, std::nullopt, &prefixes);
    const QSet<QString> distinct(prefixes.begin(), prefixes.end());
    if (distinct.size() > 1 && !file_order) {
        QString shortest = *distinct.begin();
        for (const QString &p : distinct) {
            if (p.size() < shortest.size() || (p.size() == shortest.size() && p < shortest)) shortest = p;
        }
        // The prefixes may differ only by one "-digits" extension of the shortest. With
        // "{prefix}-{page}-{number}.sgf", "Book-5-7.sgf" gives Book and "Book-2-5-7.sgf" gives
        // Book-2; the second scan fixes Book, and the longer name is then ignored.
        const QRegularExpression longer(
            QRegularExpression::anchoredPattern(QRegularExpression::escape(shortest) + QStringLiteral("-\\d+")), RX_CI);
        for (const QString &p : distinct) {
            if (p != shortest && !longer.match(p).hasMatch())
                throw ValueError("Multiple book prefixes found. Replace {prefix} with the required book prefix.");
        }
        result = scan_once(folder, tpl, shortest, nullptr);
    }
    renumber_and_check(result.groups, file_order);
    if (result.groups.isEmpty()) throw ValueError(NO_FILES);
    return {result.groups, result.ignored};
}

} // namespace

QString filename_pattern(const QString &template_text) { return pattern_of(template_text); }

bool has_chapter_field(const QString &template_text) { return template_text.contains(QStringLiteral("{H1}")); }

// One alternative with a "*" or without {number} puts the whole template in file order, because
// numbers by position and numbers from names cannot be mixed in a chapter.
bool uses_file_order(const QString &template_text) {
    const QStringList alternatives = template_text.split(u'|');
    return std::any_of(alternatives.begin(), alternatives.end(), [](const QString &alternative) {
        return alternative.contains(u'*') || !alternative.contains(QStringLiteral("{number}"));
    });
}

bool SourceSortKey::operator<(const SourceSortKey &other) const {
    const qsizetype n = std::min(numbers.size(), other.numbers.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QString &a = numbers[i], &b = other.numbers[i];
        // Without leading zeros a longer run is the larger number, so "9" sorts before "10" and
        // runs of any length compare without overflow. This relies on the stripping in
        // source_sort_key.
        if (a.size() != b.size()) return a.size() < b.size();
        if (a != b) return a < b;
    }
    // When the shared runs are equal, the name with fewer runs comes first: "Book-1-2" before
    // "Book-1-2-3".
    if (numbers.size() != other.numbers.size()) return numbers.size() < other.numbers.size();
    return name < other.name;
}

SourceSortKey source_sort_key(const std::optional<qint64> &number, const QString &path) {
    const auto normalized = [](QString digits) {
        while (digits.size() > 1 && digits.startsWith(u'0')) digits.remove(0, 1);
        return digits;
    };
    SourceSortKey key;
    if (path.isEmpty()) {
        key.numbers << QString::number(number.value_or(0));
        return key;
    }
    const QString name = QFileInfo(path).fileName();
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    auto it = digits.globalMatch(file_stem(name));
    while (it.hasNext()) key.numbers << normalized(it.next().captured());
    // Breaks ties between names with equal numbers, such as "Book-01.DGR" and "Book-1.DGR".
    key.name = diagram_profiles::case_fold(name);
    return key;
}

// Sorts by file name, not by the stored number, unless an entry has no path. A manifest beside a
// "working" folder can then impose its own order, but only if all entries lie directly in that
// folder; otherwise the name order stands.
void sort_source_files(QList<SourceEntry> &entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const SourceEntry &a, const SourceEntry &b) {
        return source_sort_key(a.number, a.path) < source_sort_key(b.number, b.path);
    });
    if (entries.isEmpty() || entries.first().path.isEmpty()) return;
    const QString dir = QFileInfo(entries.first().path).absolutePath();
    for (const SourceEntry &entry : entries) {
        if (entry.path.isEmpty() || QFileInfo(entry.path).absolutePath() != dir) return;
    }
    if (QFileInfo(dir).fileName() != "working") return;
    const QString manifest_path = QDir(QFileInfo(dir).absolutePath()).filePath("manifest.json");
    if (!QFileInfo::exists(manifest_path)) return;
    const QJsonObject manifest = read_json_object(manifest_path);
    if (!manifest.value("preserve_names").toBool()) return;
    QHash<QString, qsizetype> place;
    const QJsonArray order = manifest.value("file_order").toArray();
    for (const QJsonValue &value : order) {
        const QString name = value.toString();
        // Listed names must be unique, non-empty and free of path separators, since they are
        // looked up by bare file name.
        if (place.contains(name) || name.contains(u'/') || name.contains(u'\\') || name.isEmpty())
            throw ValueError("Invalid working-copy file order.");
        place.insert(name, place.size());
    }
    // Unlisted files share the place after the last listed one, and the stable sort keeps them in
    // name order. With file_order c, a and files a, b, c the result is c, a, b.
    std::stable_sort(entries.begin(), entries.end(), [&](const SourceEntry &a, const SourceEntry &b) {
        return place.value(QFileInfo(a.path).fileName(), place.size()) <
               place.value(QFileInfo(b.path).fileName(), place.size());
    });
}

ChapterFiles chapter_files(const QString &folder, const QString &template_text) {
    if (template_text.contains(QStringLiteral("{chapter}")))
        throw ValueError("Use {H1}, {H2} or {H3} in filename templates.");
    if (!template_text.contains(u'|')) return scan_single(folder, template_text.trimmed());
    FileGroups groups;
    QSet<QString> taken;
    for (const QString &raw : template_text.split(u'|')) {
        ChapterFiles part;
        try {
            part = scan_single(folder, raw.trimmed());
        } catch (const ValueError &e) {
            if (e.message() == NO_FILES) continue;
            throw;
        }
        for (auto it = part.groups.begin(); it != part.groups.end(); ++it) {
            for (const SourceEntry &entry : it.value()) {
                // The first alternative that matches a file decides its chapter and number, so the
                // order of alternatives matters.
                if (taken.contains(entry.path)) continue;
                taken.insert(entry.path);
                groups[it.key()] << entry;
            }
        }
    }
    include_selected(folder, groups);
    if (groups.isEmpty()) throw ValueError(NO_FILES);
    // Each alternative was numbered on its own, so the merged chapters must be sorted and numbered
    // again, and duplicates across alternatives show up only here.
    renumber_and_check(groups, uses_file_order(template_text));
    for (const auto &entries : groups) {
        for (const SourceEntry &entry : entries) taken.insert(entry.path);
    }
    QStringList ignored;
    // The ignored lists of the parts are not joined, because a file that one alternative rejects
    // may match another.
    for (const QString &path : folder_sources(folder)) {
        if (!taken.contains(path)) ignored << QFileInfo(path).fileName();
    }
    std::sort(ignored.begin(), ignored.end());
    return {groups, ignored};
}

ChapterMappingContext chapter_mapping_context(const QString &folder, const QString &template_text) {
    const QFileInfo info(folder);
    // canonicalFilePath resolves links but returns an empty string for a path that does not exist,
    // hence the absolute path in that case. Case folding lets two spellings of a folder compare
    // equal.
    const QString resolved = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    return {diagram_profiles::case_fold(resolved), template_text.trimmed()};
}

QSet<QString> chapter_proposal_seen(const QJsonObject &workflow, const QString &folder, const QString &template_text) {
    const ChapterMappingContext context = chapter_mapping_context(folder, template_text);
    // Without a saved context, a template in file order counts as changed and a numbered one as
    // unchanged. A saved context replaces this guess with a comparison of folder and template.
    bool changed = uses_file_order(template_text);
    const QJsonValue saved = workflow.value("chapter_mapping_context");
    if (saved.isObject()) {
        const QJsonObject stored = saved.toObject();
        changed = stored.value("folder").toString() != context.folder ||
                  stored.value("template").toString() != context.template_text;
    }
    QSet<QString> seen;
    const auto add_all = [&](const QJsonValue &names) {
        for (const QJsonValue &name : names.toArray()) seen.insert(name.toString());
    };
    add_all(workflow.value("manual_sources"));
    if (!changed) add_all(workflow.value("seen_sources"));
    const QJsonObject mapping = workflow.value("mapping").toObject();
    add_all(mapping.value("_excluded"));
    for (const QJsonValue &pending : mapping.value("_pending_initial_positions").toArray())
        seen.insert(pending.toObject().value("source_file").toString());
    // Entries without a usable name were added as empty strings.
    seen.remove(QString());
    return seen;
}

QStringList include_selected(const QString &folder, FileGroups &groups) {
    QStringList merged;
    for (const dgr::SelectedFile &file : dgr::records(folder)) {
        const QString path = QDir(folder).absoluteFilePath(file.name);
        // The file is removed from every group before it is added to its registered one, so
        // repeating the merge creates no second entry.
        for (auto group = groups.begin(); group != groups.end(); ++group) {
            group.value().removeIf([&](const SourceEntry &e) { return QFileInfo(e.path).absoluteFilePath() == path; });
        }
        groups[int(file.group)] << SourceEntry{file.number, path};
        merged << file.name;
    }
    // Chapters emptied by a move are dropped, because callers take an empty map to mean that no
    // files were found.
    for (auto group = groups.begin(); group != groups.end();) {
        if (group.value().isEmpty()) group = groups.erase(group);
        else ++group;
    }
    return merged;
}

QStringList reserve_sources(const QString &folder) { return dgr::reserve_sources(folder); }

} // namespace eklo::book::editor
