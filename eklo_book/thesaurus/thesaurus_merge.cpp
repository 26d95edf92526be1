/*
 * Turns several thesaurus cards into one and writes the result to the thesaurus file. merge_forms
 * gathers the spellings of one language, and merged_entry relies on it both to check the preferred
 * spellings and to fill the synonyms. A snapshot taken earlier with thesaurus_snapshot lets
 * write_merge notice that the file has changed in the meantime. Refusals come back as fields of
 * MergeWrite, while read, backup and save failures are thrown.
 */
#include "eklo_book/thesaurus/thesaurus_merge.h"

#include "eklo_core/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace eklo::book::thesaurus {

namespace {

QStringList aliases_of(const ThesaurusEntry &entry, const QString &language) {
    QStringList out;
    for (const auto &[code, list] : entry.aliases)
        if (code == language) out += list;
    return out;
}

} // namespace

QStringList merge_forms(const QList<ThesaurusEntry> &entries, const QString &language) {
    QStringList forms;
    const auto add = [&forms](const QString &text) {
        // Compares the exact text, so two spellings that differ only in case both stay here and
        // either can be chosen as preferred.
        if (!text.isEmpty() && !forms.contains(text)) forms << text;
    };
    for (const ThesaurusEntry &entry : entries) {
        add(term_of(entry.terms, language));
        for (const QString &alias : aliases_of(entry, language)) add(alias);
    }
    return forms;
}

ThesaurusEntry merged_entry(const QList<ThesaurusEntry> &entries, const QMap<QString, QString> &preferred) {
    if (entries.size() < 2) throw core::ValueError(QStringLiteral("Select at least two cards."));
    ThesaurusEntry merged;
    QList<QPair<QString, QStringList>> aliases;
    for (const QString &code : language_codes()) {
        const QStringList forms = merge_forms(entries, code);
        // Without a choice the first form wins, which is the first card's term if it has one. A
        // chosen empty text passes the check below and leaves the language without a preferred
        // term, its forms all going to the synonyms.
        const QString term = preferred.contains(code) ? preferred.value(code) : forms.value(0);
        if (!term.isEmpty() && !forms.contains(term))
            throw core::ValueError(QStringLiteral("Choose a preferred form from the merged cards."));
        merged.terms.append({code, term});
        // The preferred form is still in this list and normalize_aliases takes it out at the end:
        // forms a, b, c with b preferred leave the synonyms a and c.
        aliases.append({code, forms});
    }
    QStringList notes;
    for (const ThesaurusEntry &entry : entries) {
        const QString note = entry.note.trimmed();
        if (!note.isEmpty() && !notes.contains(note)) notes << note;
    }
    merged.note = notes.join(QStringLiteral("\n\n"));
    QList<QPair<QString, QJsonArray>> definitions; // languages in the order they are met
    for (const ThesaurusEntry &entry : entries)
        for (auto it = entry.definitions.begin(); it != entry.definitions.end(); ++it) {
            auto found = std::find_if(definitions.begin(), definitions.end(),
                                      [&](const auto &pair) { return pair.first == it.key(); });
            if (found == definitions.end()) {
                definitions.append({it.key(), QJsonArray()});
                found = definitions.end() - 1;
            }
            for (const QJsonValue &version : it.value().toArray())
                if (!found->second.contains(version)) found->second.append(version);
        }
    for (const auto &[code, versions] : definitions) merged.definitions.insert(code, versions);
    // The first card's id survives, so the order of `entries` decides which id the merged card
    // carries.
    merged.entry_id = entries.first().entry_id;
    merged.aliases = normalize_aliases(merged.terms, aliases);
    return merged;
}

QString merge_preview(const QList<ThesaurusEntry> &entries) {
    QStringList lines;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const ThesaurusEntry &entry = entries[i];
        lines << QStringLiteral("Card %1 · %2")
                     .arg(i + 1)
                     .arg(entry.entry_id.isEmpty() ? QStringLiteral("new") : entry.entry_id);
        for (const auto &[code, label] : LANGUAGES()) {
            QStringList forms;
            const QString term = term_of(entry.terms, code);
            if (!term.isEmpty()) forms << term;
            for (const QString &alias : aliases_of(entry, code))
                if (!alias.isEmpty()) forms << alias;
            if (!forms.isEmpty()) lines << label + QStringLiteral(": ") + forms.join(QStringLiteral("; "));
        }
        if (!entry.note.trimmed().isEmpty()) lines << entry.note.trimmed();
        for (auto it = entry.definitions.begin(); it != entry.definitions.end(); ++it)
            for (const QJsonValue &value : it.value().toArray()) {
                const QJsonObject version = value.toObject();
                const QString status = version.value(QStringLiteral("status")).toString();
                // The three texts go into one arg() call, so a "%1" inside a definition is shown
                // as it is and not taken for a place marker.
                lines << QStringLiteral("%1 definition (%2): %3")
                             .arg(it.key().toUpper(), status.isEmpty() ? QStringLiteral("draft") : status,
                                  version.value(QStringLiteral("text")).toString());
            }
        lines << QString();
    }
    return lines.join(u'\n');
}

std::optional<QByteArray> thesaurus_snapshot(const QString &path) {
    QFile file(path);
    // A missing file gives nothing and an empty file gives an empty array. write_merge tells them
    // apart, so a file created or deleted since the snapshot also counts as a change.
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw core::OSError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

QString merge_backup_path(const QString &path, const QDateTime &local) {
    // The clock gives milliseconds, scaled to a six-digit field: 45 ms becomes 045000.
    return path + QStringLiteral(".before-merge-") + local.toString(QStringLiteral("yyyyMMdd-HHmmss-")) +
           QStringLiteral("%1").arg(local.time().msec() * 1000, 6, 10, QLatin1Char('0')) + QStringLiteral(".bak");
}

MergeWrite write_merge(const QString &path, QList<ThesaurusEntry> &entries, const QList<qsizetype> &originals,
                       const ThesaurusEntry &merged, const std::optional<QByteArray> &snapshot, const QDateTime &now) {
    MergeWrite outcome;
    QList<ThesaurusEntry> remaining;
    // The source cards are left out of the comparison, since the merged card holds their forms and
    // would otherwise conflict with them.
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (!originals.contains(i)) remaining << entries[i];
    outcome.conflicts = conflicting_forms(merged, remaining);
    if (!outcome.conflicts.isEmpty()) return outcome;
    // Compared before anything is written, so that edits saved by someone else since the snapshot
    // are not overwritten.
    if (thesaurus_snapshot(path) != snapshot) {
        outcome.changed = true;
        return outcome;
    }
    const QList<ThesaurusEntry> before = entries;
    try {
        if (snapshot) {
            QFile backup(merge_backup_path(path, now));
            // NewOnly makes the open fail if a backup of that name exists, so an earlier backup is
            // not overwritten. The flush brings buffered write errors out before the thesaurus
            // itself is touched.
            if (!backup.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
                backup.write(*snapshot) != snapshot->size() || !backup.flush())
                throw core::OSError(
                    QStringLiteral("Cannot write the backup %1: %2").arg(backup.fileName(), backup.errorString()));
        }
        entries = remaining;
        entries << merged;
        save_thesaurus(path, entries);
    } catch (...) {
        // save_thesaurus works on the caller's list, which was already changed above, so the old
        // cards are put back before the error goes on. A backup already written stays on disk.
        entries = before;
        throw;
    }
    outcome.saved = true;
    return outcome;
}

} // namespace eklo::book::thesaurus
