/*
 * Matches DGR and SGF files on disk to book frames under a set of section rules, and reports as
 * issues the pairs it cannot settle. analyze_rules drives the work: it validates the enabled
 * rules, scans their folders, selects their frames and builds proposals from captions, page
 * cycles, diagram series or plain order. Its helpers work on RuleSource values, which source_of
 * fills from the captured filename fields. Contradictory input ends the whole analysis with a
 * ValueError, while weaker doubts leave a file without a proposal. The remaining functions load,
 * store, sort and check the rules themselves.
 */
#include "eklo_book/editor/dgr/planning/dgr_structure_rules.h"

#include "eklo_book/editor/dgr/planning/dgr_filename_templates.h"
#include "eklo_book/editor/dgr/planning/page_cycle_scheme.h"
#include "eklo_book/editor/dgr/workflow/dgr_caption_keys.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"
#include "eklo_book/text/terminology.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <limits>
#include <map>

namespace eklo::book::editor::dgr_structure_rules {

namespace bss = book_section_structure;
namespace dw = dgr_workflows;
using core::ValueError;

namespace {

// Stands in for a missing number in sort keys and puts it after the real ones.
constexpr qint64 LAST = std::numeric_limits<qint64>::max();
// The position in this text plus one is the variant number, so "ж" is 7. The letters ё, ъ and ь
// are left out and are therefore refused as variants.
const QString CYRILLIC = QString::fromUtf8("абвгдежзийклмнопрстуфхцчшщыэюя");
// Keys that from_json reads into fields; other keys travel through extra and are written back. A
// new stored field belongs here too, or a second copy of it would be kept in extra.
const QStringList KNOWN = {"id",   "name", "enabled", "structure", "folder",     "scope", "first",
                           "last", "H1",   "H2",      "templates", "tasks_rule", "cycle"};

QString text_of(const QJsonValue &value) { return value.isNull() ? QString() : value.toVariant().toString(); }

qint64 sort_number(const QJsonValue &value) {
    const std::optional<int> n = bss::whole_number(value);
    return n ? *n : LAST;
}

// A single value keeps a trailing comma: 3 gives "(3,)", while 3 and 1 give "(3, 1)" and an empty
// list gives "()".
QString tuple_text(const QList<int> &values) {
    QStringList parts;
    for (int v : values) parts << QString::number(v);
    if (parts.size() == 1) return QLatin1Char('(') + parts.first() + QStringLiteral(",)");
    return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString key_text(const SectionKey &key) {
    return QLatin1Char('(') + tuple_text(key.first) + QStringLiteral(", ") + tuple_text(key.second) + QLatin1Char(')');
}

// The first list holds the levels and the second their numbers in the same order, so H1 = 3 with
// H2 = 1 is ((1, 2), (3, 1)). Sorting such keys compares the levels before the numbers.
SectionKey key_of(const SectionPath &section) { return {section.keys(), section.values()}; }

// The section may be less precise than the owner: H1 = 3 holds for a frame owned by H1 = 3, H2 =
// 5. An empty section holds for any frame, while a frame without an owner fails as soon as the
// section names a level.
bool owner_holds(const SectionPath &owner, const SectionPath &section) {
    for (auto it = section.begin(); it != section.end(); ++it)
        if (!owner.contains(it.key()) || owner.value(it.key()) != it.value()) return false;
    return true;
}

bool frame_less(const BookTarget &a, const BookTarget &b) {
    return std::make_pair(a.page, a.position) < std::make_pair(b.page, b.position);
}

Frame slot_of(const BookTarget &t) { return {t.page, t.position}; }

// Absent fields and an uncaptured name both come back empty, which callers read as "the file name
// says nothing about this".
QString field(const RuleSource &s, const char *name) {
    return s.fields ? s.fields->value(QLatin1String(name)) : QString();
}

// Blank, non-numeric and overflowing texts all count as no number.
std::optional<int> field_number(const RuleSource &s, const char *name) {
    const QString v = field(s, name).trimmed();
    if (v.isEmpty()) return std::nullopt;
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

bool is_source_file(const QFileInfo &info) {
    const QString suffix = info.suffix().toLower();
    return suffix == QLatin1String("dgr") || suffix == QLatin1String("sgf");
}

// The folder's DGR and SGF files in natural order of their names.
QStringList folder_files(const QString &folder) {
    QStringList paths;
    // Hidden files are included. The cleaned absolute path gives a file the same spelling on each
    // scan of a folder, which the lookup of taken files relies on.
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        if (is_source_file(info)) paths << QDir::cleanPath(info.absoluteFilePath());
    dw::sort_by_file_name(paths);
    return paths;
}

struct Expression {
    QString role;
    QRegularExpression regex;
};

// Each alternative separated by "|" becomes its own expression under the same role. The pattern is
// anchored, so it must cover the whole file name, and letter case is ignored.
QList<Expression> expressions_of(const StructureRule &rule) {
    QList<Expression> out;
    for (const auto &[role, text] : rule.templates)
        for (const QString &alternative : text.split(u'|'))
            out.append(
                {role, QRegularExpression(QRegularExpression::anchoredPattern(filename_pattern(alternative.trimmed())),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::UseUnicodePropertiesOption)});
    return out;
}

// Turns the captured texts into numbers. An answer with task 12 and variant "b" gets group 12 and
// number 2; a diagram with number 7 gets 7 for both. An unreadable variant throws from
// variant_number and stops the analysis.
RuleSource source_of(const QString &path, const StructureRule &rule, const QString &role,
                     const QMap<QString, QString> &fields) {
    RuleSource s;
    s.path = path;
    s.rule_id = rule.id;
    s.role = role;
    s.kind = role;
    s.fields = fields;
    SectionPath section;
    // The H1 number is captured under the name "chapter". Blank levels are left out of the
    // section, so they do not restrict the frames later.
    for (const auto &[name, level] : {std::pair{"chapter", 1}, std::pair{"H2", 2}, std::pair{"H3", 3}}) {
        const QString value = fields.value(QLatin1String(name)).trimmed();
        if (!value.isEmpty()) section.insert(level, value.toInt());
    }
    s.section = section;
    const std::optional<int> task = field_number(s, "task"), number = field_number(s, "number");
    // The task number decides the group when there is one; otherwise the diagram number does, and
    // 0 if neither was captured.
    s.group = task ? *task : number.value_or(0);
    if (role == QLatin1String("answer")) s.number = variant_number(fields.value("variant").trimmed());
    else if (role == QLatin1String("task")) s.number = 0;
    else s.number = number.value_or(0);
    return s;
}

// Roles placed by series or by order. Tasks and answers are matched by key instead, and references
// or unknown roles get no proposal.
bool sequential(const RuleSource &s) {
    return s.role != QLatin1String("task") && s.role != QLatin1String("answer") &&
           s.role != QLatin1String("reference") && ROLES.contains(s.role);
}

// The second part is 0 for the task itself and starts at 1 for answers. An answer without a
// variant has number 0 and is raised to 1, so task 12 expects (12, 1).
dw::CaptionKey expected_key(const RuleSource &s) {
    return {s.group, s.role == QLatin1String("task") ? 0 : std::max(s.number, 1)};
}

std::optional<int> diagram_number(const BookTarget &t) {
    const auto key = dw::target_caption_key(t, false);
    return key ? std::optional<int>(key->first) : std::nullopt;
}

} // namespace

bss::SectionSelection StructureRule::selection() const {
    bss::SectionSelection s;
    s.scope = scope;
    s.first = first;
    s.last = last;
    s.h1 = h1;
    s.h2 = h2;
    return s;
}

// Starting from extra lets the known fields overwrite any key of the same name.
QJsonObject StructureRule::to_json() const {
    QJsonObject o = extra;
    QJsonObject t;
    for (const auto &[role, text] : templates) t.insert(role, text);
    o["id"] = id;
    o["name"] = name;
    o["enabled"] = enabled;
    o["structure"] = structure;
    o["folder"] = folder;
    o["scope"] = scope;
    o["first"] = first;
    o["last"] = last;
    o["H1"] = h1;
    o["H2"] = h2;
    o["templates"] = t;
    o["tasks_rule"] = tasks_rule;
    o["cycle"] = cycle;
    return o;
}

// A missing "enabled" means the rule is on, and missing scope or range keys leave the struct's
// defaults in place. Templates come back in the key order of the JSON object, not in the order
// they were typed.
StructureRule StructureRule::from_json(const QJsonObject &object) {
    StructureRule r;
    r.id = text_of(object.value("id"));
    r.name = text_of(object.value("name"));
    r.enabled = object.value("enabled").isUndefined() || object.value("enabled").toVariant().toBool();
    r.structure = text_of(object.value("structure"));
    r.folder = text_of(object.value("folder"));
    if (object.contains("scope")) r.scope = text_of(object.value("scope"));
    if (object.contains("first")) r.first = object.value("first");
    if (object.contains("last")) r.last = object.value("last");
    r.h1 = text_of(object.value("H1"));
    r.h2 = text_of(object.value("H2"));
    const QJsonObject templates = object.value("templates").toObject();
    for (auto it = templates.begin(); it != templates.end(); ++it) r.templates.append({it.key(), text_of(*it)});
    r.tasks_rule = text_of(object.value("tasks_rule"));
    r.cycle = object.value("cycle").toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!KNOWN.contains(it.key())) r.extra.insert(it.key(), *it);
    return r;
}

QString RuleSource::file_name() const { return QFileInfo(path).fileName(); }

// Places a parent before its children. An H1 rule from 3 gives (3, 0, 0), an H2 rule from 2 under
// it (3, 2, 0), and an H3 rule from 1 below that (3, 2, 1). Page rules have LAST in third place
// and follow the section rules that share their H1 and H2. Range start and case-folded name settle
// ties.
RuleSortKey rule_sort_key(const StructureRule &rule) {
    const qint64 h1 = sort_number(rule.h1), h2 = sort_number(rule.h2);
    const qint64 first = sort_number(rule.first);
    const QString name = full_case_fold(rule.name);
    if (rule.scope == QLatin1String("H1")) return {first, 0, 0, first, name};
    if (rule.scope == QLatin1String("H2")) return {h1, first, 0, first, name};
    if (rule.scope == QLatin1String("H3")) return {h1, h2, first, first, name};
    return {h1, h2, LAST, first, name};
}

// The name doubles as the id, so two default rules with the same name would be refused by the
// duplicate-id check in analyze_rules.
StructureRule default_rule(const QString &folder, const QString &name) {
    StructureRule r;
    r.id = name;
    r.name = name;
    r.folder = folder;
    r.templates = {{QStringLiteral("diagram"), QStringLiteral("{prefix}-{H1}-{H2}-{number}.DGR")}};
    r.cycle = page_cycle_scheme::preset(QStringLiteral("1"));
    return r;
}

// Throws at the first failed check and otherwise returns the rule unchanged, so a caller can
// validate and append in one step.
StructureRule validate_rule(const StructureRule &rule) {
    if (rule.id.isEmpty() || rule.name.trimmed().isEmpty()) throw ValueError("Enter a rule name.");
    if (!STRUCTURES.contains(rule.structure)) throw ValueError("Choose a book structure.");
    if (rule.templates.isEmpty()) throw ValueError("Enter at least one role and filename template.");
    const std::optional<int> first = bss::whole_number(rule.first), last = bss::whole_number(rule.last);
    // The range must satisfy 1 <= first <= last; a single section has both equal.
    if (!first || !last || *first < 1 || *first > *last) throw ValueError("Enter a valid section/page range.");
    static const QStringList scopes = {"pages", "H1", "H2", "H3"};
    if (!scopes.contains(rule.scope)) throw ValueError("Choose pages, H1, H2 or H3.");
    for (const auto &[label, value] : {std::pair{"H1", rule.h1}, std::pair{"H2", rule.h2}}) {
        const QString v = value.trimmed();
        if (v.isEmpty() || v == QLatin1String("*")) continue;
        const std::optional<int> n = bss::whole_number(v);
        // A leading plus sign is refused here even where the rest is a valid number.
        if (!n || *n < 1 || v.startsWith(u'+'))
            throw ValueError(QStringLiteral("%1: enter a positive section number, or leave blank.").arg(label));
    }
    for (const auto &[role, text] : rule.templates)
        if (role.trimmed().isEmpty() || text.trimmed().isEmpty())
            throw ValueError("Each role needs a filename template.");
    // The pattern is built and dropped, so that a template filename_pattern refuses is reported
    // before any folder is scanned.
    for (const auto &[role, text] : rule.templates)
        for (const QString &alternative : text.split(u'|')) filename_pattern(alternative.trimmed());
    // Only this structure uses the page cycle, so a cycle stored with another structure is not
    // checked.
    if (rule.structure_index() == 2) page_cycle_scheme::validate(rule.cycle);
    return rule;
}

// An empty variant gives 0, "12" gives 12 and "b" or "B" gives 2. Look-alike letters count in
// their own alphabet: Latin "c" is 3, Cyrillic "с" is 18.
int variant_number(const QString &value) {
    if (value.isEmpty()) return 0;
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    if (digits.match(value).hasMatch()) return value.toInt();
    if (value.size() == 1) {
        const QChar c = value.at(0).toLower();
        if (c >= u'a' && c <= u'z') return c.unicode() - u'a' + 1;
        const qsizetype at = CYRILLIC.indexOf(c);
        if (at >= 0) return static_cast<int>(at) + 1;
    }
    throw ValueError(QStringLiteral("Variant \"%1\" is not a number or a letter of the variant alphabets.").arg(value));
}

// Rejects a file only on what its name states; an uncaptured level does not count against it. With
// scope H2, range 2–4 and H1 = 3, a file for 3/5 is refused, one for 3/4 passes, and one that
// names just chapter 3 passes too.
bool file_matches_rule(const QMap<QString, QString> &fields, const StructureRule &rule) {
    const int level = rule.scope == QLatin1String("H1")   ? 1
                      : rule.scope == QLatin1String("H2") ? 2
                      : rule.scope == QLatin1String("H3") ? 3
                                                          : 0;
    // Page rules have no section level to compare, so the file name cannot exclude a file here.
    if (!level) return true;
    static const QStringList names = {"chapter", "H2", "H3"};
    const auto captured = [&](int l) { return fields.value(names[l - 1]).trimmed(); };
    if (!captured(level).isEmpty()) {
        const int n = captured(level).toInt();
        const std::optional<int> first = bss::whole_number(rule.first), last = bss::whole_number(rule.last);
        if (!first || !last || n < *first || n > *last) return false;
    }
    for (int l = 1; l < level; ++l) {
        const QString wanted = (l == 1 ? rule.h1 : rule.h2).trimmed();
        if (wanted.isEmpty() || wanted == QLatin1String("*") || captured(l).isEmpty()) continue;
        if (captured(l).toInt() != wanted.toInt()) return false;
    }
    return true;
}

// Pairs files with frames by printed diagram number when the captions form one clean series per
// file group. Any doubt returns nullopt before a proposal is made, and the caller then falls back
// to plain order. Unlike that fallback it tolerates missing files, since a gap in the numbers
// shows which frame stays empty.
std::optional<SeriesProposals> numbered_series_proposals(const QList<std::pair<SectionKey, QList<RuleSource>>> &groups,
                                                         const QList<BookTarget> &targets, const StructureRule &rule,
                                                         const SectionContext &context) {
    if (rule.structure_index() != 0 || groups.isEmpty() || targets.isEmpty()) return std::nullopt;
    static const QStringList numbered_roles = {"diagram", "position", "variant"};
    for (const auto &group : groups)
        for (const RuleSource &s : group.second)
            if (!numbered_roles.contains(s.role) || field(s, "number").trimmed().isEmpty()) return std::nullopt;
    // The runs below keep pointers into this sorted copy, so it must not be changed while they are
    // in use.
    QList<BookTarget> frames = targets;
    std::stable_sort(frames.begin(), frames.end(), frame_less);
    QList<QList<std::pair<int, const BookTarget *>>> runs;
    int previous = 0;
    for (const BookTarget &frame : frames) {
        const std::optional<int> n = diagram_number(frame);
        if (!n || *n < 1) return std::nullopt;
        // A return to 1 after a higher number opens a new run: 1, 2, 3, 1, 2 gives two runs. A
        // jump such as 1, 2, 4, or 1 followed by 1, leaves the series unclear and ends the
        // attempt.
        if (runs.isEmpty() || (*n == 1 && previous > 1)) runs.append(QList<std::pair<int, const BookTarget *>>{});
        else if (*n != previous + 1) return std::nullopt;
        runs.last().append({*n, &frame});
        previous = *n;
    }
    // Runs and groups are paired by position, the runs in page order and the groups in key order,
    // so their counts must agree.
    if (runs.size() != groups.size()) return std::nullopt;
    QList<std::pair<SectionKey, QList<RuleSource>>> sorted = groups;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (int g = 0; g < sorted.size(); ++g) {
        QSet<int> numbers;
        // Within its run a file number must exist and be used once, and a page in the file name
        // must equal the page of the frame.
        for (const RuleSource &s : sorted[g].second) {
            const std::optional<int> n = field_number(s, "number");
            if (!n || numbers.contains(*n)) return std::nullopt;
            numbers.insert(*n);
            const auto it = std::find_if(runs[g].begin(), runs[g].end(), [&](const auto &e) { return e.first == *n; });
            if (it == runs[g].end()) return std::nullopt;
            const QString page = field(s, "page").trimmed();
            if (!page.isEmpty() && page.toInt() != it->second->page) return std::nullopt;
        }
    }
    // The pass above has found every number in its run, so the lookups here cannot come back
    // empty.
    SeriesProposals out;
    for (int g = 0; g < sorted.size(); ++g) {
        QSet<int> used;
        for (const RuleSource &s : sorted[g].second) {
            const int n = *field_number(s, "number");
            used.insert(n);
            const BookTarget *frame = std::find_if(runs[g].begin(), runs[g].end(), [&](const auto &e) {
                                          return e.first == n;
                                      })->second;
            out.proposals.insert(s.file_name(), slot_of(*frame));
            // The proposal stands even if the frame belongs to another text section; the issue
            // asks for a look at it.
            if (!owner_holds(context.owners.value(frame->link_id), s.section.value_or(SectionPath{})))
                out.issues << QStringLiteral("%1: caption series crosses a text-section boundary; review its frame.")
                                  .arg(s.file_name());
        }
        // Frames 1 to 5 with files 1, 2, 4 and 5 report [3] here, and file 4 still goes to frame
        // 4.
        QList<int> missing;
        for (const auto &entry : runs[g])
            if (!used.contains(entry.first)) missing << entry.first;
        if (!missing.isEmpty()) {
            QStringList parts;
            for (int m : missing) parts << QString::number(m);
            out.issues << QStringLiteral("%1 %2: no DGR for diagram numbers [%3]; those frames stay unassigned.")
                              .arg(rule.name, key_text(sorted[g].first), parts.join(QStringLiteral(", ")));
        }
    }
    return out;
}

// Works in phases whose order matters: rules and ids are checked, folders scanned, overlaps
// refused, proposals built rule by rule, leftover files listed, and at the end rival claims and
// outdated issues removed. The optional mapping affects only which leftover files are listed; it
// is not changed.
RuleAnalysis analyze_rules(const QList<StructureRule> &rules, const QList<BookTarget> &targets,
                           const SectionContext &context, const std::optional<dw::SourceMapping> &mapping) {
    RuleAnalysis analysis;
    analysis.context = context;
    for (const StructureRule &rule : rules)
        if (rule.enabled) analysis.rules << validate_rule(rule);
    QSet<QString> ids;
    // Disabled rules skip validation, but their ids must still be unique.
    for (const StructureRule &rule : rules) {
        if (ids.contains(rule.id)) throw ValueError("Duplicate structure rule IDs.");
        ids.insert(rule.id);
    }
    analysis.issues = context.issues;
    QSet<QString> enabled_ids;
    for (const StructureRule &rule : analysis.rules) enabled_ids.insert(rule.id);

    QHash<QString, QString> taken;   // path -> rule id
    QHash<QString, QString> folders; // file name -> folder of the file taken or listed
    QList<QList<BookTarget>> rule_frames;
    QList<QList<RuleSource>> rule_sources;
    for (const StructureRule &rule : analysis.rules) {
        // The link adds nothing to the proposals here; an inactive target just raises this notice.
        if (!rule.tasks_rule.isEmpty() && !enabled_ids.contains(rule.tasks_rule))
            analysis.issues
                << QStringLiteral("%1: enable the linked tasks rule to include its base positions.").arg(rule.name);
        if (!QFileInfo(rule.folder).isDir())
            throw ValueError(QStringLiteral("%1: folder not found: %2").arg(rule.name, rule.folder));
        QList<BookTarget> frames = bss::select_targets(rule.selection(), targets, context);
        if (frames.isEmpty())
            analysis.issues << QStringLiteral("%1: no frames in the selected section.").arg(rule.name);
        // Later steps rely on this order: the page span is read from the first and last frame, and
        // the order-based placement pairs by index.
        std::stable_sort(frames.begin(), frames.end(), frame_less);
        const QList<Expression> expressions = expressions_of(rule);
        QList<RuleSource> sources;
        for (const QString &path : folder_files(rule.folder)) {
            const QString name = QFileInfo(path).fileName();
            QList<std::pair<QString, QMap<QString, QString>>> hits;
            for (const Expression &e : expressions) {
                const QRegularExpressionMatch m = e.regex.match(name);
                if (!m.hasMatch()) continue;
                QMap<QString, QString> fields;
                for (const QString &group : e.regex.namedCaptureGroups())
                    if (!group.isEmpty()) fields.insert(group, m.captured(group));
                if (file_matches_rule(fields, rule)) hits.append({e.role, fields});
            }
            // Files that match nothing are not lost; the scan after the proposals lists them as
            // unmatched.
            if (hits.isEmpty()) continue;
            // Two alternatives of one template that both match count as two hits. A file claimed
            // by an earlier rule is refused as well, so a path has one rule and one role.
            if (hits.size() > 1 || taken.contains(path))
                throw ValueError(
                    QStringLiteral("%1: matches several rules/templates; narrow the section or filename rule.")
                        .arg(name));
            const QString folder = QDir(rule.folder).absolutePath();
            // Proposals and the mapping are keyed by bare file name, so the same name in two
            // folders could not be told apart.
            if (folders.contains(name) && folders.value(name) != folder)
                throw ValueError(
                    QStringLiteral("Duplicate filename in different folders: %1. Analyze these folders separately.")
                        .arg(name));
            taken.insert(path, rule.id);
            folders.insert(name, folder);
            sources << source_of(path, rule, hits.first().first, hits.first().second);
        }
        rule_frames << frames;
        rule_sources << sources;
        analysis.sources << sources;
    }

    QHash<qint64, int> owner_rule;
    QSet<Frame> selected;
    for (int r = 0; r < rule_frames.size(); ++r)
        for (const BookTarget &frame : rule_frames[r]) {
            // A frame may belong to one rule only, which lets the rules below be worked through
            // independently.
            if (owner_rule.contains(frame.link_id))
                throw ValueError(QStringLiteral("p%1 #%2: section rules overlap.").arg(frame.page).arg(frame.position));
            owner_rule.insert(frame.link_id, r);
            selected.insert(slot_of(frame));
            analysis.targets << frame;
        }

    QMap<QString, Frame> proposals;
    for (int r = 0; r < analysis.rules.size(); ++r) {
        const StructureRule &rule = analysis.rules[r];
        const QList<BookTarget> &frames = rule_frames[r];
        const QList<RuleSource> &sources = rule_sources[r];
        QHash<qint64, dw::CaptionKey> cycle_keys;
        if (rule.structure_index() == 2 && !frames.isEmpty()) {
            QMap<int, QList<BookTarget>> by_page;
            for (const BookTarget &f : frames) by_page[f.page].append(f);
            const page_cycle_scheme::CycleMapping mapped = page_cycle_scheme::map_frames(
                rule.cycle, frames.first().page, frames.last().page, by_page);
            analysis.issues << mapped.warnings;
            // With any warning the cycle is set aside for the whole rule, and the keys come from
            // the captions alone.
            if (mapped.warnings.isEmpty()) {
                int smallest = 0;
                bool any = false;
                for (const RuleSource &s : sources)
                    if (s.role == QLatin1String("task") && (!any || s.group < smallest)) {
                        smallest = s.group;
                        any = true;
                    }
                // Shifts the cycle's task numbers to those in the file names. If the lowest task
                // file is 37 the offset is 36, and task 1 of the cycle becomes 37. Without task
                // files the offset is 0.
                const int offset = (any ? smallest : 1) - 1;
                for (const BookTarget &f : mapped.frames)
                    cycle_keys.insert(f.link_id, {f.extra.value("task").toInt() + offset,
                                                  f.extra.value("role").toString() == QLatin1String("task")
                                                      ? 0
                                                      : f.extra.value("n_var").toInt()});
            }
        }
        QHash<qint64, std::optional<dw::CaptionKey>> caption_keys;
        for (const BookTarget &f : frames) caption_keys.insert(f.link_id, dw::target_caption_key(f, true));
        // A key derived from the page cycle takes precedence over the one read from the caption.
        const auto task_key = [&](const BookTarget &f) -> std::optional<dw::CaptionKey> {
            if (cycle_keys.contains(f.link_id)) return cycle_keys.value(f.link_id);
            return caption_keys.value(f.link_id);
        };

        QList<std::pair<SectionKey, QList<RuleSource>>> groups;
        for (const RuleSource &s : sources) {
            if (s.role == QLatin1String("task") || s.role == QLatin1String("answer")) {
                const dw::CaptionKey expected = expected_key(s);
                const QString page = field(s, "page").trimmed();
                QList<const BookTarget *> candidates;
                for (const BookTarget &f : frames) {
                    // A frame is a candidate if its section, any page given in the file name and
                    // its key all agree. A frame without a key cannot match, and two candidates
                    // are as bad as none.
                    if (!owner_holds(context.owners.value(f.link_id), s.section.value_or(SectionPath{}))) continue;
                    if (!page.isEmpty() && page.toInt() != f.page) continue;
                    if (task_key(f) == expected) candidates << &f;
                }
                if (candidates.size() == 1) proposals.insert(s.file_name(), slot_of(*candidates.first()));
                else
                    analysis.issues << QStringLiteral("%1: no unique task/answer frame; use manual or visual mapping.")
                                           .arg(s.file_name());
                continue;
            }
            if (!sequential(s)) continue;
            const SectionKey key = key_of(s.section.value_or(SectionPath{}));
            auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == key; });
            if (it == groups.end()) groups.append({key, {s}});
            else it->second.append(s);
        }
        // Natural order puts number 2 before number 10, so the index of a file agrees with its
        // place among the frames.
        for (auto &group : groups)
            std::stable_sort(group.second.begin(), group.second.end(), [](const RuleSource &a, const RuleSource &b) {
                return dw::natural_less(a.file_name(), b.file_name());
            });

        // The numbered series is tried first because it survives missing files; pairing by order
        // is used when it gives no result.
        if (const auto series = numbered_series_proposals(groups, frames, rule, context)) {
            for (auto it = series->proposals.begin(); it != series->proposals.end(); ++it)
                proposals.insert(it.key(), it.value());
            analysis.issues << series->issues;
        } else {
            for (const auto &[key, files] : groups) {
                SectionPath section;
                for (int i = 0; i < key.first.size(); ++i) section.insert(key.first[i], key.second[i]);
                QList<const BookTarget *> group_frames;
                for (const BookTarget &f : frames)
                    if (owner_holds(context.owners.value(f.link_id), section)) group_frames << &f;
                // Unequal counts place nothing for the group: one missing file would push all
                // later files into the wrong frames.
                if (files.size() != group_frames.size()) {
                    analysis.issues << QStringLiteral("%1 %2: %3 files / %4 frames; automatic placement withheld.")
                                           .arg(rule.name, tuple_text(key.second))
                                           .arg(files.size())
                                           .arg(group_frames.size());
                    continue;
                }
                for (int i = 0; i < files.size(); ++i) {
                    const RuleSource &s = files[i];
                    const BookTarget &f = *group_frames[i];
                    const std::optional<int> printed = diagram_number(f), number = field_number(s, "number");
                    const QString page = field(s, "page").trimmed();
                    // A contradicting diagram number or page holds back just this file; the others
                    // in the group keep their places.
                    if (printed && number && *printed != *number)
                        analysis.issues << QStringLiteral("%1: diagram number differs from the ordered frame; review "
                                                          "manually.")
                                               .arg(s.file_name());
                    else if (!page.isEmpty() && page.toInt() != f.page)
                        analysis.issues << QStringLiteral("%1: page token differs from the ordered frame; review "
                                                          "manually.")
                                               .arg(s.file_name());
                    else proposals.insert(s.file_name(), slot_of(f));
                }
            }
        }

        // With tasks only or answers only, the full run can also be paired by order, which reaches
        // frames whose caption gives no key.
        if (rule.structure_index() == 3 || rule.structure_index() == 4) {
            const QString role = rule.structure_index() == 3 ? QStringLiteral("task") : QStringLiteral("answer");
            QList<RuleSource> run;
            for (const RuleSource &s : sources)
                if (s.role == role) run << s;
            std::stable_sort(run.begin(), run.end(), [](const RuleSource &a, const RuleSource &b) {
                return std::make_pair(a.group, a.number) < std::make_pair(b.group, b.number);
            });
            bool consistent = run.size() == frames.size();
            // Equal sizes, checked first, keep the index within the frames. A frame without a key
            // is accepted, but one key that disagrees cancels the whole run.
            for (int i = 0; consistent && i < run.size(); ++i) {
                const auto key = task_key(frames[i]);
                consistent = !key || *key == expected_key(run[i]);
            }
            if (consistent)
                for (int i = 0; i < run.size(); ++i)
                    if (owner_holds(context.owners.value(frames[i].link_id), run[i].section.value_or(SectionPath{})))
                        proposals.insert(run[i].file_name(), slot_of(frames[i]));
        }
    }

    QStringList rule_folders;
    for (const StructureRule &rule : analysis.rules) {
        const QString folder = QDir(rule.folder).absolutePath();
        if (!rule_folders.contains(folder)) rule_folders << folder;
    }
    std::sort(rule_folders.begin(), rule_folders.end());
    for (const QString &folder : rule_folders)
        for (const QString &path : folder_files(folder)) {
            if (taken.contains(path)) continue;
            const QString name = QFileInfo(path).fileName();
            if (mapping) {
                const std::optional<dw::Frame> assigned = dw::assignment(*mapping, name);
                // A file already assigned to a frame outside the selected sections belongs to
                // another part of the book and is not offered here.
                if (assigned && !selected.contains(*assigned)) continue;
            }
            if (folders.contains(name) && folders.value(name) != folder)
                throw ValueError(
                    QStringLiteral("Duplicate filename in different folders: %1. Analyze folders separately.")
                        .arg(name));
            folders.insert(name, folder);
            // The rule id and section stay unset, which is how a leftover file is told from a
            // matched one.
            RuleSource s;
            s.path = path;
            s.role = s.kind = QStringLiteral("unmatched");
            analysis.sources << s;
        }

    // Inverts the proposals to find frames wanted by several files. All the rivals lose their
    // proposal, as nothing here says which one is right.
    QMap<Frame, QStringList> claims;
    for (auto it = proposals.begin(); it != proposals.end(); ++it) claims[it.value()] << it.key();
    for (auto it = claims.begin(); it != claims.end(); ++it) {
        if (it.value().size() < 2) continue;
        analysis.issues
            << QStringLiteral("p%1 #%2: ambiguous file proposals.").arg(it.key().first).arg(it.key().second);
        for (const QString &name : it.value()) proposals.remove(name);
    }
    analysis.proposals = proposals;
    QStringList kept;
    for (const QString &issue : analysis.issues) {
        static const QString tail = QStringLiteral(": no unique task/answer frame; use manual or visual mapping.");
        // A file that failed the key match may have been placed by the ordered run afterwards,
        // which makes its notice outdated. The test runs after the rival claims are removed, so a
        // file dropped there keeps its notice.
        if (issue.endsWith(tail) && proposals.contains(issue.left(issue.size() - tail.size()))) continue;
        kept << issue;
    }
    analysis.issues = kept;
    return analysis;
}

} // namespace eklo::book::editor::dgr_structure_rules
