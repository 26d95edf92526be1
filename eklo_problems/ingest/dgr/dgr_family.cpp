/*
 * Groups diagram files into families by file name and finds the answers that carry on from the one
 * before. Paths are resolved, stripped of duplicates and split by folder; there a name without its
 * suffix is looked up among the other names to link an answer to its base, and the links are
 * followed to a root and sorted by suffix. Detecting continuations is a separate step that reads
 * the grids of a finished family and relies on its file order.
 */
#include "eklo_problems/ingest/dgr/dgr_family.h"

#include "eklo_problems/ingest/dgr/dgr_content.h"
#include "eklo_problems/ingest/dgr/dgr_position.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <optional>

namespace eklo::problems::dgr {

namespace {

bool is_dgr_file(const QFileInfo &info) {
    return info.isFile() && info.suffix().compare(u"dgr", Qt::CaseInsensitive) == 0;
}

bool is_ascii_letter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

struct Suffix {
    QString base;     // the name before the suffix
    QString sort_key; // numbered suffixes first by number ("-" before "_"), then letters
};

// Tries digits after a dash or underscore first, then a single trailing letter. The part before
// must not be empty, so "-1" and "a" have no suffix. "12-03" gives base "12" and number 3, "12a"
// gives base "12", and "12" gives nothing because its digits follow no separator.
std::optional<Suffix> answer_suffix(const QString &stem) {
    qsizetype i = stem.size();
    while (i > 0 && stem[i - 1].isDigit() && stem[i - 1].unicode() < 128) --i;
    if (i < stem.size() && i >= 2 && (stem[i - 1] == u'-' || stem[i - 1] == u'_')) {
        QString digits = stem.mid(i);
        while (digits.size() > 1 && digits.front() == u'0') digits.remove(0, 1);
        // Padding to 24 digits makes text order follow number order; without it "10" would sort
        // before "2". The closing 0 or 1 only decides between equal numbers, as in "12-2" before
        // "12_2".
        const QString padded = QString(qMax<qsizetype>(0, 24 - digits.size()), u'0') + digits;
        return Suffix{stem.left(i - 1), u'0' + padded + (stem[i - 1] == u'-' ? u'0' : u'1')};
    }
    if (stem.size() >= 2 && is_ascii_letter(stem.back())) {
        const QChar c = stem.back();
        // The leading 1 puts letters after the numbered keys, which lead with 0. The folded letter
        // comes before the original, so "A" and "a" sit together ahead of "b".
        return Suffix{stem.chopped(1), u'1' + QString(c.toCaseFolded()) + c};
    }
    return std::nullopt;
}

struct Entry {
    QString path;
    QString folded_stem;
    std::optional<Suffix> suffix;
    QString folded_base;
    int base = -1; // index of the entry this one answers
};

// The suffix keys from the family's first file down to this entry, so that nested answers
// ("12a-1" under "12a" under "12") sort right after their own base.
QString chain_key(const QList<Entry> &entries, int i, int root) {
    QStringList keys;
    for (int guard = 0; i != root && i >= 0 && guard <= entries.size(); ++guard) {
        keys.prepend(entries[i].suffix ? entries[i].suffix->sort_key : QString());
        i = entries[i].base;
    }
    // The separator is lower than the characters in a key, so a base sorts before its nested
    // answers: "12a", then "12a-1", then "12b".
    return keys.join(QChar(1));
}

void families_of_folder(QList<Entry> entries, QList<DgrFamily> &out) {
    QHash<QString, int> by_stem;
    for (int i = 0; i < entries.size(); ++i) {
        // Names that differ only in letter case share one slot, and the first in path order takes
        // it.
        if (!by_stem.contains(entries[i].folded_stem)) by_stem.insert(entries[i].folded_stem, i);
    }
    for (Entry &e : entries) {
        if (!e.suffix) continue;
        e.folded_base = e.suffix->base.toCaseFolded();
        const int b = by_stem.value(e.folded_base, -1);
        if (b >= 0 && entries[b].path != e.path) e.base = b;
    }
    // Answers whose base is missing: a group of at least two under a suffixed base name hangs
    // together under its first member; otherwise each stands alone.
    QMap<QString, QList<int>> orphans;
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].suffix && entries[i].base < 0) orphans[entries[i].folded_base].append(i);
    }
    QHash<int, int> group_root; // orphan -> first orphan of its group
    for (auto it = orphans.cbegin(); it != orphans.cend(); ++it) {
        QList<int> members = it.value();
        // "12a-1" and "12a-2" without "12a" are grouped because "12a" has a suffix itself; "12-1"
        // and "12-2" without "12" are not, since "12" has none.
        if (members.size() < 2 || !answer_suffix(it.key())) continue;
        std::sort(members.begin(), members.end(),
                  [&](int a, int b) { return entries[a].suffix->sort_key < entries[b].suffix->sort_key; });
        for (int m : members) group_root.insert(m, members.front());
    }
    const auto root_of = [&](int i) {
        for (int guard = 0; entries[i].base >= 0 && guard <= entries.size(); ++guard) i = entries[i].base;
        return i;
    };
    QMap<int, QList<int>> members; // family root (a base, or a group's first orphan) -> files
    for (int i = 0; i < entries.size(); ++i) {
        const int top = root_of(i);
        // The top is looked up first, so an answer nested under a grouped orphan joins the group
        // too.
        members[group_root.value(top, top)].append(i);
    }
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        const int root = it.key();
        const bool grouped = group_root.contains(root);
        QList<QPair<QString, int>> order;
        for (int i : it.value()) {
            const int top = root_of(i);
            QString key = chain_key(entries, i, top);
            // In a group without base each member's own suffix leads its chain.
            if (grouped) key = entries[top].suffix->sort_key + QChar(1) + key;
            order.append({key, i});
        }
        // Equal keys fall back to the index, which is path order.
        std::sort(order.begin(), order.end());
        DgrFamily family;
        for (const auto &[key, i] : order) family.files.append(entries[i].path);
        family.key = family.files.front();
        out.append(family);
    }
}

QList<DgrFamily> families_of(const QStringList &paths) {
    QSet<QString> seen;
    QMap<QString, QList<Entry>> by_folder;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!is_dgr_file(info)) continue;
        const QString resolved = info.canonicalFilePath();
        // The canonical path is empty for a file that no longer exists and equal for links to one
        // file, which then counts once.
        if (resolved.isEmpty() || seen.contains(resolved)) continue;
        seen.insert(resolved);
        const QFileInfo r(resolved);
        Entry e;
        e.path = resolved;
        const QString name = r.fileName();
        const QString stem = name.left(name.size() - 4); // without ".dgr"
        e.folded_stem = stem.toCaseFolded();
        e.suffix = answer_suffix(stem);
        by_folder[r.absolutePath()].append(e);
    }
    QList<DgrFamily> out;
    for (auto it = by_folder.cbegin(); it != by_folder.cend(); ++it) {
        QList<Entry> entries = it.value();
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.path < b.path; });
        families_of_folder(entries, out);
    }
    std::stable_sort(out.begin(), out.end(), [](const DgrFamily &a, const DgrFamily &b) {
        return a.key.toCaseFolded() < b.key.toCaseFolded();
    });
    return out;
}

} // namespace

QList<DgrFamily> collect_dgr_families(const QStringList &paths) { return families_of(paths); }

QList<DgrFamily> families_for_selection(const QStringList &paths) {
    QSet<QString> chosen;
    QSet<QString> folders;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!is_dgr_file(info)) continue;
        chosen.insert(info.canonicalFilePath());
        folders.insert(info.canonicalPath());
    }
    QStringList all;
    // Whole folders are listed so that picking only "12a" still brings in "12" and its other
    // answers. The set has no fixed order, but families_of sorts its result.
    for (const QString &folder : std::as_const(folders)) {
        const QDir dir(folder);
        for (const QFileInfo &f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (is_dgr_file(f)) all.append(f.absoluteFilePath());
        }
    }
    QList<DgrFamily> out;
    for (const DgrFamily &family : families_of(all)) {
        // Can compare plain text because `chosen` and `files` both hold canonical paths.
        if (std::any_of(family.files.cbegin(), family.files.cend(),
                        [&](const QString &f) { return chosen.contains(f); }))
            out.append(family);
    }
    return out;
}

QList<QPair<int, int>> detect_dgr_continuations(const DgrFamily &family) {
    QList<QPair<int, int>> out;
    // The first answer has only the base before it, so a continuation needs a base and two
    // answers.
    if (family.files.size() < 3) return out;
    QList<DgrDiagram> grids;
    for (const QString &f : family.files) grids.append(read(f));
    const Board base = printed_position(grids.front());
    for (int k = 2; k < grids.size(); ++k) {
        const DgrContent answer = content(grids[k].width, grids[k].cells, false);
        if (answer.moves.isEmpty()) continue;
        const int first = answer.moves.front().number;
        const DgrContent previous = content(grids[k - 1].width, grids[k - 1].cells, false);
        const int last = previous.moves.isEmpty() ? 0 : previous.moves.back().number;
        // After an answer ending at 5, one starting at 6 continues it. One starting at 1 does not
        // by its numbers, even after an answer without moves, where `last` is 0.
        bool continues = first > 1 && first > last;
        if (!continues) {
            const Board own = setup_position(answer);
            const QList<Board> along = positions_along(previous, grids[k - 1].width, grids[k - 1].height);
            const qsizetype to_base = position_distance(own, base);
            // Position 0 is the previous answer's own start, so it is left out: only a position
            // after at least one move counts, and only when strictly closer than the base.
            for (qsizetype j = 1; j < along.size() && !continues; ++j)
                continues = position_distance(own, along[j]) < to_base;
        }
        if (continues) out.append({k, first});
    }
    return out;
}

} // namespace eklo::problems::dgr
