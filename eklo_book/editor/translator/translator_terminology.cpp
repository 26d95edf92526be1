/*
 * Moves stored drafts from one Russian-to-Ukrainian term list to another without translating them
 * again. A term list is identified by a digest and saved under it, which lets a draft that stores
 * only the digest find the terms it was written with. The old and new lists become replacement
 * rules, the rules are matched against the visible characters of each line, and matches that are
 * doubtful turn into issues instead of edits. A changed draft must then pass the structure check
 * before it is offered for storage. A batch writes its drafts together with a single undo record,
 * which the undo step reads back and empties.
 */
#include "eklo_book/editor/translator/translator_terminology.h"

#include "eklo_book/editor/translator/translator_core.h"
#include "eklo_book/editor/translator/translator_drafts.h"
#include "eklo_book/editor/translator/translator_providers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <algorithm>

namespace eklo::book::translator {

namespace {

// With this option \w also covers Cyrillic letters. Without it the (?<!\w) and (?!\w) guards would
// see no word character next to a term, and a short term would match inside longer Ukrainian
// words.
constexpr auto UNICODE = QRegularExpression::UseUnicodePropertiesOption;
// Term list keys are this prefix plus a digest. LAST_UPDATE starts with the same prefix, so a
// listing by prefix would return the undo record too.
const QString SNAPSHOT = QStringLiteral("@terminology:");

// Used for lookup keys and caption comparison, so that terms differing just in letter case meet in
// one entry.
QString fold(const QString &text) { return text.toCaseFolded(); }

// Writes [[ru, uk], ...] in list order, the shape pairs_from reads back.
QJsonArray pairs_json(const QList<TermPair> &pairs) {
    QJsonArray out;
    for (const auto &[ru, uk] : pairs) out.append(QJsonArray{ru, uk});
    return out;
}

// One malformed item rejects the whole list, since a partial list would no longer match its
// revision. An empty array is valid and gives an empty list, which is different from nullopt.
std::optional<QList<TermPair>> pairs_from(const QJsonValue &value) {
    if (!value.isArray()) return std::nullopt;
    QList<TermPair> out;
    for (const QJsonValue &item : value.toArray()) {
        const QJsonArray pair = item.toArray();
        if (pair.size() != 2 || !pair[0].isString() || !pair[1].isString()) return std::nullopt;
        out.append({pair[0].toString(), pair[1].toString()});
    }
    return out;
}

// Turns a record into a value that can be nested in the undo record; record_from_object is the way
// back.
QJsonObject record_object(const JsonRecord &record) {
    QJsonObject o;
    for (const auto &[key, value] : record.members()) o.insert(key, value);
    return o;
}

// QJsonObject iterates in key order, so members are set in that order and not in the order of the
// record first saved.
JsonRecord record_from_object(const QJsonObject &object) {
    JsonRecord r;
    for (auto it = object.begin(); it != object.end(); ++it) r.set(it.key(), it.value());
    return r;
}

// Keeps the first appearance and its position, so issues stay in the order they were found and
// repeated hits on one term are listed once.
void add_unique(QStringList &list, const QString &item) {
    if (!list.contains(item)) list << item;
}

// The terms are filled in first; the two patterns are added after the ambiguity check, so rejected
// rules cost no compilation.
struct Rule {
    QString old_term, new_term;
    QRegularExpression whole, inflected;
};

// A replacement that passed the single-match checks but may still collide with another one on the
// same line.
struct Candidate {
    qsizetype start, end; // atom indexes, end exclusive
    QString occurrence, replacement;
};

// Gives the new term the letter case of the text it replaces. With the new term "відповідь", "ХІД"
// gives "ВІДПОВІДЬ", "Хід" gives "Відповідь" and "хід" gives "відповідь"; "хІд" sets mixed and
// returns an empty string that must not be used. The occurrence must not be empty, because its
// first character is read.
QString follow_case(const QString &occurrence, const QString &term, bool *mixed) {
    *mixed = false;
    const QString upper = occurrence.toUpper(), lower = occurrence.toLower();
    // The second test excludes text without cased letters, such as digits: it equals both its
    // forms and should take the term as spelled, not in capitals. A single capital letter counts
    // as all capitals.
    if (occurrence == upper && occurrence != lower) return term.toUpper();
    // The term is returned untouched, so capitals that belong to its own spelling survive.
    if (occurrence == lower) return term;
    const QString rest = occurrence.mid(1);
    if (occurrence[0].isUpper() && rest == rest.toLower()) return term.left(1).toUpper() + term.mid(1);
    *mixed = true;
    return {};
}

// Splits text into (line, ending) with the endings CRLF, LF or CR.
QList<QPair<QString, QString>> split_lines(const QString &text) {
    QList<QPair<QString, QString>> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\n' && text[i] != u'\r') continue;
        // CR followed by LF is taken as one ending of two characters; otherwise an empty line
        // would appear between them.
        const qsizetype end = text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? i + 2 : i + 1;
        out.append({text.mid(start, i - start), text.mid(i, end - i)});
        start = end;
        // The loop's ++i then lands on the first character after the ending.
        i = end - 1;
    }
    // "a\n" gives the single pair ("a", "\n") with no empty line after it, while empty text still
    // gives one empty pair. Joining the pairs restores the input exactly.
    if (start < text.size() || out.isEmpty()) out.append({text.mid(start), QString()});
    return out;
}

// Compiled patterns per thread: a book-wide update asks for the same few terms on every page.
const QRegularExpression &cached(const QString &kind, const QString &term) {
    // Being per thread, the table needs no lock. The returned reference may dangle after the next
    // call, since an insertion can rehash or clear the table; callers match with it at once or
    // copy it.
    thread_local QHash<QString, QRegularExpression> cache;
    // The kind is part of the key because the same term has two different patterns.
    const QString key = kind + u'\n' + term;
    auto it = cache.find(key);
    if (it != cache.end()) return *it;
    // A crude bound on memory: the whole table is dropped and refilled on demand.
    if (cache.size() > 4096) cache.clear();
    // The second pattern demands at least one more word character after the term, so it cannot
    // match the bare term. For "атака" it finds "атакар" but not "атаки", where the last letter
    // itself changed.
    QRegularExpression re = kind == u"whole"
                                ? term_pattern(term)
                                : QRegularExpression(QStringLiteral("(?<!\\w)") + QRegularExpression::escape(term) +
                                                         QStringLiteral("\\w+"),
                                                     QRegularExpression::CaseInsensitiveOption | UNICODE);
    return *cache.insert(key, re);
}

// Three groups split a token such as "@DIAGRAM3:Хід@" into the opener "@DIAGRAM3:", the caption
// "Хід" and the closing "@". The caption cannot hold "@" or a line feed.
const QRegularExpression &diagram_token() {
    static const QRegularExpression re(QStringLiteral(R"((@DIAGRAM\d+:)([^@\n]*)(@))"), UNICODE);
    return re;
}

} // namespace

// A digest of the serialized pairs, so equal lists get equal revisions and the value can double as
// a storage key.
QString revision_of(const QList<TermPair> &pairs) { return digest(terms_json(pairs)); }

// The key is derived from the content, so a snapshot already present needs no rewrite. Call this
// when a list comes into use; previous_terms depends on the stored copy later.
QString remember_terms(const DraftStore &store, const QList<TermPair> &pairs) {
    const QString revision = revision_of(pairs);
    if (!store.get(SNAPSHOT + revision)) {
        JsonRecord snapshot;
        snapshot.set(QStringLiteral("pairs"), pairs_json(pairs));
        store.put(SNAPSHOT + revision, snapshot);
    }
    return revision;
}

// Looks up the snapshot first. If it is absent or malformed, the "@glossary:" records are searched
// by recomputing each list's revision, and a hit is saved as a snapshot, so this lookup can write
// to the store. Nullopt means the old terms are unknown, which callers must not treat as an empty
// list.
std::optional<QList<TermPair>> previous_terms(const DraftStore &store, const QString &revision) {
    if (revision.isEmpty()) return std::nullopt;
    if (const auto snapshot = store.get(SNAPSHOT + revision)) {
        if (auto pairs = pairs_from(snapshot->value(QStringLiteral("pairs")))) return pairs;
    }
    for (const auto &[key, record] : store.records(QStringLiteral("@glossary:"))) {
        const auto pairs = pairs_from(record.value(QStringLiteral("pairs")));
        if (!pairs || revision_of(*pairs) != revision) continue;
        JsonRecord snapshot;
        snapshot.set(QStringLiteral("pairs"), pairs_json(*pairs));
        store.put(SNAPSHOT + revision, snapshot);
        return pairs;
    }
    return std::nullopt;
}

// Escaping makes a term like "C++" literal. Lookarounds are used rather than \b, which would
// demand a word character right after the final "+" and miss the term before a space.
QRegularExpression term_pattern(const QString &term) {
    return QRegularExpression(QStringLiteral("(?<!\\w)") + QRegularExpression::escape(term) + QStringLiteral("(?!\\w)"),
                              QRegularExpression::CaseInsensitiveOption | UNICODE);
}

// Breaks a line into atoms, the unit in which update_text edits. With captions on, a diagram
// caption becomes ordinary text while its opener and closing "@" are protected, so a term can
// change inside the caption but the token stays intact.
QList<text::Atom> editable_atoms(const QString &line, bool captions) {
    if (!captions) return text::atoms(line);
    QList<text::Atom> out;
    auto protect = [&out](const QString &chars) {
        // Each character of the delimiter is marked by itself, with no formatting flags, so a
        // match touching even one of them is refused.
        for (const text::Atom &a : text::atoms(chars)) out.append({a.code, 0, true});
    };
    qsizetype at = 0;
    for (auto it = diagram_token().globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text::atoms(line.mid(at, m.capturedStart() - at));
        protect(m.captured(1));
        out += text::atoms(m.captured(2));
        protect(m.captured(3));
        at = m.capturedEnd();
    }
    // The tail after the last token, or the whole line when it has none.
    out += text::atoms(line.mid(at));
    return out;
}

// Replaces old Ukrainian terms by new ones where the source really uses the Russian term. It first
// derives rules from the two lists, then for each line collects candidates, settles overlaps and
// edits the atoms. Changes and issues are returned together, so a result can hold both.
TermUpdate update_text(const QString &source, const QString &text, const QList<TermPair> &old_pairs,
                       const QList<TermPair> &pairs, bool captions, bool longest) {
    TermUpdate result;
    result.text = text;
    // Matching runs on the visible text, so the source's markup cannot hide a term.
    const QString visible_source = text::visible(text::atoms(source));
    // Among duplicate Russian terms, compared without case, the first pair wins.
    QHash<QString, QString> current;
    for (const auto &[ru, uk] : pairs)
        if (!current.contains(fold(ru))) current.insert(fold(ru), uk);
    // For each old term, the set of new terms it could become, gathered from the entire old list,
    // whether or not the source mentions the Russian side.
    QMap<QString, QSet<QString>> news;
    QMap<QString, Rule> active;
    for (const auto &[ru, old_uk] : old_pairs) {
        // A Russian term dropped from the new list falls back to its old translation and so yields
        // no rule.
        const QString new_uk = current.value(fold(ru), old_uk);
        news[fold(old_uk)].insert(new_uk);
        if (new_uk != old_uk && cached(QStringLiteral("whole"), ru).match(visible_source).hasMatch() &&
            !active.contains(fold(old_uk)))
            active.insert(fold(old_uk), {old_uk, new_uk, {}, {}});
    }
    QList<Rule> rules;
    for (auto it = active.cbegin(); it != active.cend(); ++it) {
        // Suppose two Russian terms both had the old translation "хід" and just one moved to
        // "крок": the set is {"хід", "крок"}, and nothing tells which Russian term an occurrence
        // stands for, so it is reported.
        if (news.value(it.key()).size() > 1) {
            add_unique(result.issues, QStringLiteral("Ambiguous old term: ") + it.key());
            continue;
        }
        Rule rule = it.value();
        rule.whole = cached(QStringLiteral("whole"), rule.old_term);
        rule.inflected = cached(QStringLiteral("inflected"), rule.old_term);
        rules << rule;
    }
    // The text goes back exactly as it came, with no trip through atoms and rendering.
    if (rules.isEmpty()) return result;

    QString out;
    for (const auto &[line, ending] : split_lines(text)) {
        QList<text::Atom> atoms = editable_atoms(line, captions);
        const QString vis = text::visible(atoms);
        // Maps each UTF-16 position of the visible text to its atom. A character of two units
        // gives both positions the same index; the extra last entry stands for the end of the
        // line.
        QList<qsizetype> atom_at(vis.size() + 1, atoms.size());
        for (qsizetype a = 0, u = 0; a < atoms.size(); u += atoms[a].size(), ++a)
            for (qsizetype k = 0; k < atoms[a].size(); ++k) atom_at[u + k] = a;
        auto touches_protected = [&](qsizetype first, qsizetype last) {
            for (qsizetype a = first; a < last; ++a)
                if (atoms[a].protected_) return true;
            return false;
        };
        // Kept so that a match refused as protected can be reported when it lies in a diagram
        // caption; a protected match with no such caption on the line is passed over silently.
        QStringList captions_of_line;
        for (auto it = diagram_token().globalMatch(line); it.hasNext();) captions_of_line << fold(it.next().captured());
        QList<Candidate> candidates;
        for (const Rule &rule : rules) {
            // An inflected form is reported and left alone, since the ending of the old word need
            // not fit the new one.
            for (auto it = rule.inflected.globalMatch(vis); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                if (!touches_protected(atom_at[m.capturedStart()], atom_at[m.capturedEnd() - 1] + 1))
                    add_unique(result.issues,
                               QStringLiteral("Word ending requires review: %1 → %2").arg(m.captured(), rule.new_term));
            }
            for (auto it = rule.whole.globalMatch(vis); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                // The atom of the last matched unit plus one gives an exclusive end. Looking up
                // capturedEnd() directly would name whatever atom comes after the match.
                const qsizetype first = atom_at[m.capturedStart()], last = atom_at[m.capturedEnd() - 1] + 1;
                const QString occurrence = m.captured();
                if (touches_protected(first, last)) {
                    const QString old_folded = fold(rule.old_term);
                    if (std::any_of(captions_of_line.cbegin(), captions_of_line.cend(),
                                    [&old_folded](const QString &c) { return c.contains(old_folded); }))
                        add_unique(
                            result.issues,
                            QStringLiteral("Diagram caption requires review: %1 → %2").arg(occurrence, rule.new_term));
                    continue;
                }
                bool mixed = false;
                const QString replacement = follow_case(occurrence, rule.new_term, &mixed);
                if (mixed) {
                    add_unique(
                        result.issues,
                        QStringLiteral("Mixed letter case requires review: %1 → %2").arg(occurrence, rule.new_term));
                    continue;
                }
                // The replacement gets one set of flags, so a term that is, say, half bold has no
                // single formatting to pass on.
                QSet<unsigned> flag_sets;
                for (qsizetype a = first; a < last; ++a) flag_sets.insert(atoms[a].flags);
                if (flag_sets.size() > 1) {
                    add_unique(
                        result.issues,
                        QStringLiteral("Mixed formatting requires review: %1 → %2").arg(occurrence, rule.new_term));
                    continue;
                }
                candidates.append({first, last, occurrence, replacement});
            }
        }
        // Longer matches come first, and equal lengths run left to right. The longest mode needs
        // this order because it accepts candidates greedily.
        std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
            const qsizetype la = a.end - a.start, lb = b.end - b.start;
            return la != lb ? la > lb : a.start < b.start;
        });
        auto overlap = [](const Candidate &a, const Candidate &b) { return a.start < b.end && b.start < a.end; };
        QList<Candidate> taken;
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            const Candidate &c = candidates[i];
            // Take candidates over atoms 0 to 12 and 8 to 12. In longest mode the first is taken
            // and the second silently dropped; otherwise both are reported and neither is applied.
            if (longest) {
                if (std::none_of(taken.cbegin(), taken.cend(), [&](const Candidate &t) { return overlap(c, t); }))
                    taken << c;
                continue;
            }
            bool clash = false;
            for (qsizetype j = 0; j < candidates.size() && !clash; ++j) clash = j != i && overlap(c, candidates[j]);
            if (clash)
                add_unique(
                    result.issues,
                    QStringLiteral("Overlapping term requires review: %1 → %2").arg(c.occurrence, c.replacement));
            else taken << c;
        }
        // An unaffected line is copied as it stands, so rendering cannot alter its markup.
        if (taken.isEmpty()) {
            out += line + ending;
            continue;
        }
        // Edits run from right to left, because a replacement of another length shifts the atoms
        // after it; the indexes of candidates further left stay valid.
        std::sort(taken.begin(), taken.end(), [](const Candidate &a, const Candidate &b) { return a.start > b.start; });
        for (const Candidate &c : taken) {
            // One atom speaks for the whole span, as spans with differing flags were refused
            // above.
            const unsigned flags = atoms[c.start].flags;
            QList<text::Atom> replacement;
            for (const text::Atom &a : text::atoms(c.replacement)) replacement.append({a.code, flags, false});
            atoms.remove(c.start, c.end - c.start);
            for (qsizetype k = 0; k < replacement.size(); ++k) atoms.insert(c.start + k, replacement[k]);
        }
        // The list is sorted right to left, so walking it backwards reports the changes in reading
        // order.
        for (auto it = taken.crbegin(); it != taken.crend(); ++it)
            result.changes.append({it->occurrence, it->replacement});
        out += text::render(atoms) + ending;
    }
    result.text = out;
    return result;
}

// Replaces Russian terms that remained untranslated in an editor's proposal. Each pair is passed
// as (ru, ru) for the old list, so the Russian word itself acts as the outdated translation. If
// the result no longer validates against the proposal, the proposal is returned unchanged.
QString enforce_editor_terms(const QString &source, const QString &proposal, const QList<TermPair> &pairs) {
    QList<TermPair> untranslated;
    for (const auto &[ru, uk] : pairs) untranslated.append({ru, ru});
    const TermUpdate r = update_text(source, proposal, untranslated, pairs, true, true);
    return validate(proposal, r.text).isEmpty() ? r.text : proposal;
}

// Computes the new state of one draft without storing it. The early checks return issues and no
// draft, which tells the caller to leave the stored one as it is. A returned draft may differ from
// the old one in review fields alone, with its text unchanged.
PreparedUpdate prepare_update(const JsonRecord &draft, const QString &source, const QList<TermPair> &pairs,
                              const std::optional<QList<TermPair>> &old_pairs) {
    PreparedUpdate out;
    if (draft.value(QStringLiteral("source")) != QJsonValue(source)) {
        out.issues << QStringLiteral("Russian source changed; review this draft first.");
        return out;
    }
    const QString old_text = draft.text(QStringLiteral("text"));
    if (is_blank(old_text)) {
        out.issues << QStringLiteral("No completed translation.");
        return out;
    }
    // A draft that fails the structure check is still accepted if its numeric difference from the
    // source was approved for exactly this text.
    if (!validate(source, old_text).isEmpty() && !approved_numeric_correction(source, old_text, draft)) {
        out.issues << QStringLiteral("Draft structure requires review before terminology updates.");
        return out;
    }
    const QString revision = revision_of(pairs);
    JsonRecord updated = draft;
    QString new_text = old_text;
    QStringList issues;
    // Without the old terms there is no telling which words to replace, yet the checks below still
    // run and record issues. When the draft already carries the current revision, the current list
    // serves as the old one.
    if (!old_pairs && draft.text(QStringLiteral("glossary")) != revision) {
        issues << QStringLiteral("Previous terminology snapshot is unavailable; automatic replacements were skipped.");
    } else {
        const TermUpdate r = update_text(source, old_text, old_pairs.value_or(pairs), pairs);
        new_text = r.text;
        out.changes = r.changes;
        issues += r.issues;
    }
    // The approval is bound to a digest of the text, so a term replacement would void it. It is
    // issued again for the new text if that text keeps the structure of the approved one.
    if (approved_numeric_correction(source, old_text, draft) && validate(old_text, new_text).isEmpty()) {
        QJsonObject approval;
        approval.insert(QStringLiteral("source_sha256"), digest(source));
        approval.insert(QStringLiteral("target_sha256"), digest(new_text));
        updated.set(QStringLiteral("reviewed_numeric_correction"), approval);
    }
    // The check uses the updated record, because that is where the renewed approval lives. On
    // failure all changes and earlier issues are dropped and no draft is returned.
    if (!validate(source, new_text).isEmpty() && !approved_numeric_correction(source, new_text, updated)) {
        out.changes.clear();
        out.issues = {QStringLiteral("Proposed replacement changes protected structure; skipped.")};
        return out;
    }
    issues += terminology_issues(text::visible(text::atoms(source)), text::visible(text::atoms(new_text)), pairs);
    QStringList unique;
    for (const QString &issue : issues) add_unique(unique, issue);
    updated.set(QStringLiteral("term_issues"), QJsonArray::fromStringList(unique));
    updated.set(QStringLiteral("terminology_review_revision"), revision);
    if (!out.changes.isEmpty()) {
        // Set once: later runs keep the text from before the first automatic replacement instead
        // of overwriting it with an already updated one.
        if (updated.text(QStringLiteral("repeat_base")).isEmpty()) updated.set(QStringLiteral("repeat_base"), old_text);
        updated.set(QStringLiteral("text"), new_text);
        updated.set(QStringLiteral("status"), QStringLiteral("Edited"));
    }
    const QString agent = draft.text(QStringLiteral("agent"));
    if (!agent.isEmpty() && old_pairs) {
        // A saved agent text is outdated if the draft beneath it changed or if it contains old
        // terms itself. The second test runs only when the first is false.
        const bool stale = new_text != old_text || update_text(source, agent, *old_pairs, pairs).text != agent;
        if (stale) {
            // The text is moved aside rather than lost, and its issues are cleared with it since
            // they refer to that text.
            updated.set(QStringLiteral("terminology_previous_agent"), agent);
            updated.set(QStringLiteral("agent"), QString());
            updated.set(QStringLiteral("agent_issues"), QJsonArray());
            if (updated.text(QStringLiteral("status")) == QLatin1String("Agent review"))
                updated.set(QStringLiteral("status"), QStringLiteral("Edited"));
        }
    }
    // The revision advances only when no issue is left. A draft with open issues keeps the old
    // one, so a later run can still find the terms its remaining words came from.
    if (unique.isEmpty()) updated.set(QStringLiteral("glossary"), revision);
    out.draft = updated;
    out.issues = unique;
    return out;
}

// Prepares each job and reports on it, then stores the changed drafts in one call. Jobs without a
// draft get a report item and no change.
QList<JsonRecord> apply_updates(const DraftStore &store, const QList<UpdateJob> &jobs, const QList<TermPair> &pairs) {
    QList<JsonRecord> report;
    QList<DraftChange> changes;
    QJsonArray records;
    for (const UpdateJob &job : jobs) {
        JsonRecord item;
        item.set(QStringLiteral("page"), job.unit.page);
        item.set(QStringLiteral("kind"), job.unit.kind);
        if (!job.draft) {
            item.set(QStringLiteral("changes"), QJsonArray());
            item.set(QStringLiteral("issues"),
                     QJsonArray{QStringLiteral("No saved translation draft; automatic replacements were skipped.")});
            report << item;
            continue;
        }
        const PreparedUpdate p = prepare_update(*job.draft, job.unit.source, pairs,
                                                previous_terms(store, job.draft->text(QStringLiteral("glossary"))));
        QJsonArray replaced;
        for (const auto &[found, replacement] : p.changes) replaced.append(QJsonArray{found, replacement});
        item.set(QStringLiteral("changes"), replaced);
        item.set(QStringLiteral("issues"), QJsonArray::fromStringList(p.issues));
        report << item;
        // Equal records are skipped, so repeating an update that has nothing more to do writes
        // nothing.
        if (p.draft && !(*p.draft == *job.draft)) {
            // Each change holds the key, the state the work was based on and the new state; the
            // middle value is how a draft altered in the meantime is noticed.
            changes.append({job.unit.key, *job.draft, *p.draft});
            records.append(QJsonArray{job.unit.key, record_object(*job.draft), record_object(*p.draft)});
        }
    }
    // Returning here leaves the previous undo record in place, so a run without effect does not
    // take away the chance to undo the one before.
    if (changes.isEmpty()) return report;
    QJsonArray report_json;
    for (const JsonRecord &item : report) report_json.append(record_object(item));
    JsonRecord last;
    last.set(QStringLiteral("records"), records);
    last.set(QStringLiteral("report"), report_json);
    // The undo record travels in the same batch as the drafts, so neither is stored without the
    // other. It replaces the former record, which allows one step of undo.
    changes.append({LAST_UPDATE, store.get(LAST_UPDATE), last});
    store.put_many(changes);
    return report;
}

// Puts back the drafts of the last stored batch and returns how many there were, not counting the
// undo record itself.
int undo_update(const DraftStore &store) {
    const std::optional<JsonRecord> last = store.get(LAST_UPDATE);
    const QJsonArray records = last ? last->value(QStringLiteral("records")).toArray() : QJsonArray();
    if (records.isEmpty()) return 0;
    QList<DraftChange> changes;
    for (const QJsonValue &r : records) {
        const QJsonArray triple = r.toArray();
        // The stored triple is key, before, after. Its last two parts swap places here: the draft
        // is expected to be in the after state and goes back to the before state.
        changes.append(
            {triple[0].toString(), record_from_object(triple[2].toObject()), record_from_object(triple[1].toObject())});
    }
    // An empty list marks the undo as used, so a second call finds no records and returns 0.
    JsonRecord emptied;
    emptied.set(QStringLiteral("records"), QJsonArray());
    changes.append({LAST_UPDATE, last, emptied});
    store.put_many(changes);
    return static_cast<int>(records.size());
}

} // namespace eklo::book::translator
