/*
 * Builds and applies reusable (Russian, Ukrainian) phrase pairs. Saved units are cut into lines,
 * each line is reduced to its bare phrase, and pairs that pass validation become entries. A
 * PhraseMemory turns entries into patterns and finds non-overlapping hits in a source text. The
 * same machinery detects which phrase a draft edit changed and proposes that change for other
 * drafts. The store in memory keeps entries by namespace, and one mutex guards the process-wide
 * store factory.
 */
#include "eklo_book/editor/translator/translation_memory.h"

#include "eklo_book/editor/translator/json_record.h"

#include <QJsonArray>
#include <QMap>
#include <algorithm>

#include <mutex>

namespace eklo::book::translator {

namespace {

// Makes \w and \d follow Unicode. Without it Cyrillic letters would not be word characters, and
// the (?<!\w) and (?!\w) borders below would accept a match inside a Russian word.
constexpr auto UNICODE = QRegularExpression::UseUnicodePropertiesOption;

bool valid(const QString &source, const QString &text) { return validate(source, text).isEmpty(); }

// Expects text from phrase(), whose words are parted by single spaces. Each gap then matches a run
// of spaces, tabs or no-break spaces, but not a line break. Lookarounds, unlike \b, also let a
// phrase begin or end with punctuation.
QRegularExpression phrase_pattern(const QString &phrase_text) {
    QStringList words;
    for (const QString &w : phrase_text.split(u' ')) words << QRegularExpression::escape(w);
    return QRegularExpression(QStringLiteral("(?<!\\w)%1(?!\\w)").arg(words.join(QStringLiteral("[ \\t\\x{00A0}]+"))),
                              UNICODE);
}

int count_matches(const QRegularExpression &re, const QString &text) {
    int n = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

QRegularExpression exact_word(const QString &text) {
    return QRegularExpression(QStringLiteral("(?<!\\w)%1(?!\\w)").arg(QRegularExpression::escape(text)), UNICODE);
}

} // namespace

// The bullet pattern is anchored at the first character, so the heading mark and outer spaces must
// go first. The asterisk is not among the bullets, since it may open an emphasis mark.
QString phrase(const QString &text) {
    static const QRegularExpression heading(QStringLiteral("^\\s*#{1,6}\\s+"), UNICODE);
    static const QRegularExpression bullet(QStringLiteral("^[-+•]\\s*"), UNICODE);
    static const QRegularExpression page_ref(QStringLiteral("\\s+pg\\d+\\s*$"), UNICODE);
    static const QRegularExpression spaces(QStringLiteral("[ \\t\\x{00A0}]+"), UNICODE);
    QString out = text;
    out.remove(heading);
    out = out.trimmed();
    out.remove(bullet);
    out.remove(page_ref);
    out = out.trimmed();
    // Longest marks first, and one pair at most: "***Title***" becomes "Title", where testing "*"
    // first would leave "**Title**".
    for (const char *mark : {"***", "**", "*", "___", "__", "_"}) {
        const QString m = QString::fromLatin1(mark);
        if (out.size() > 2 * m.size() && out.startsWith(m) && out.endsWith(m)) {
            out = out.mid(m.size(), out.size() - 2 * m.size()).trimmed();
            break;
        }
    }
    out.replace(spaces, QStringLiteral(" "));
    return out;
}

QList<MemoryEntry> saved_phrases(const QList<TranslationUnit> &units) {
    static const QRegularExpression page_ref(QStringLiteral("(?<!\\w)pg\\d+(?!\\w)"), UNICODE);
    static const QRegularExpression long_word(QStringLiteral("\\p{L}{2,}"), UNICODE);
    QList<MemoryEntry> out;
    for (const TranslationUnit &unit : units) {
        if (unit.source_language == QLatin1String("uk") || !unit.target || !valid(unit.source, *unit.target)) continue;
        const QStringList ru_lines = text_lines(unit.source), uk_lines = text_lines(*unit.target);
        // Lines are paired by position alone, so a differing line count rules out the whole unit.
        if (ru_lines.size() != uk_lines.size()) continue;
        for (qsizetype i = 0; i < ru_lines.size(); ++i) {
            const QString ru = phrase(ru_lines[i]), uk = phrase(uk_lines[i]);
            if (ru.contains(u'@') || uk.contains(u'@') || page_ref.match(ru + uk).hasMatch()) continue;
            // Length alone is not enough: "Глава 1234567" has 13 characters but only one word of
            // two or more letters, so it gives no entry.
            if (ru.size() < 12 || count_matches(long_word, ru) < 2 || uk.isEmpty() || !valid(ru, uk)) continue;
            MemoryEntry e;
            // The id covers the unit, the line index and both texts, so editing either text or
            // moving the line to another index makes a new entry.
            e.entry_id = digest(QStringLiteral("%1:%2:%3:%4").arg(unit.key).arg(i).arg(ru, uk));
            e.unit_key = unit.key;
            e.page = unit.page;
            e.source = ru;
            e.target = uk;
            out << e;
        }
    }
    return out;
}

PhraseMemory::PhraseMemory(const QList<MemoryEntry> &entries) {
    QStringList order;
    QMap<QString, QList<const MemoryEntry *>> groups;
    for (const MemoryEntry &e : entries) {
        if (!e.enabled || !e.active) continue;
        if (!groups.contains(e.source)) order << e.source;
        groups[e.source] << &e;
    }
    QList<QPair<QString, QString>> pairs;
    for (const QString &source : order) {
        QList<const MemoryEntry *> group = groups[source];
        QList<const MemoryEntry *> local;
        for (const MemoryEntry *e : group)
            if (e->local) local << e;
        // Local entries outrank shared ones: a local target A beats a shared target B without a
        // conflict. Two local targets A and B do conflict, and the source is then not reused.
        if (!local.isEmpty()) group = local;
        const QString target = group.first()->target;
        if (std::any_of(group.begin(), group.end(), [&](const MemoryEntry *e) { return e->target != target; })) {
            conflicts_ << source;
            continue;
        }
        if (!valid(source, target)) continue;
        usable_.append({source, target, phrase_pattern(source)});
        pairs.append({source, target});
    }
    // Sorting makes the revision depend on the usable pairs, not on the order of the entries.
    // Conflicting and invalid sources do not count in it.
    std::sort(pairs.begin(), pairs.end());
    QJsonArray canonical;
    for (const auto &[s, t] : pairs) canonical.append(QJsonArray{s, t});
    revision_ = digest(json_text(canonical));
}

QList<MemoryHit> PhraseMemory::matches(const QString &text) const {
    QList<MemoryHit> found;
    for (const Usable &u : usable_) {
        auto it = u.pattern.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            if (valid(m.captured(), u.target)) found.append({m.capturedStart(), m.capturedEnd(), u.target, u.source});
        }
    }
    // At one start the longer hit comes first, so the pass below prefers it. Of hits 0-20, 0-12,
    // 15-30 and 20-25 it keeps 0-20 and 20-25, because the end is exclusive.
    std::stable_sort(found.begin(), found.end(), [](const MemoryHit &a, const MemoryHit &b) {
        if (a.start != b.start) return a.start < b.start;
        return a.end - a.start > b.end - b.start;
    });
    QList<MemoryHit> taken;
    qsizetype end = 0;
    for (const MemoryHit &hit : found)
        if (hit.start >= end) {
            taken << hit;
            end = hit.end;
        }
    return taken;
}

MemoryMatcher PhraseMemory::matcher() const {
    return [copy = *this](const QString &text) { return copy.matches(text); };
}

// Compares counts, not mere presence: for replacements A, A, B and a target holding each once, A
// is reported, in a single message. Extra occurrences are no issue.
QStringList memory_issues(const QString &target, const QStringList &replacements) {
    QStringList issues, seen;
    for (const QString &value : replacements) {
        if (seen.contains(value)) continue;
        seen << value;
        if (target.count(value) < replacements.count(value))
            issues << QStringLiteral("Reused phrase changed: %1").arg(value);
    }
    return issues;
}

// Gathers phrase changes first line against line, then through phrases taken from the other
// drafts, and tries them on each draft. The drafts passed in stay unaltered.
QList<RepeatProposal> repeated_draft_updates(const QString &source, const QString &before, const QString &after,
                                             const QList<OtherDraft> &drafts) {
    if (before.isEmpty() || before == after || !valid(source, after)) return {};
    QList<PhraseChange> changes;
    // Keeps one change per source and old target; a later finding overwrites the new target.
    const auto record = [&](const QString &ru, const QString &old_uk, const QString &new_uk) {
        for (PhraseChange &c : changes)
            if (c.source == ru && c.old_target == old_uk) {
                c.new_target = new_uk;
                return;
            }
        changes.append({ru, old_uk, new_uk, 0});
    };
    const QStringList s = text_lines(source), b = text_lines(before), a = text_lines(after);
    if (s.size() == b.size() && b.size() == a.size())
        for (qsizetype i = 0; i < s.size(); ++i) {
            const QString ru = phrase(s[i]), old_uk = phrase(b[i]), new_uk = phrase(a[i]);
            if (ru.size() >= 12 && !old_uk.isEmpty() && !new_uk.isEmpty() && old_uk != new_uk && valid(ru, new_uk))
                record(ru, old_uk, new_uk);
        }
    QList<TranslationUnit> others;
    for (const OtherDraft &d : drafts) others.append({d.key, "Page", 0, d.page, 0, d.source, d.text, "ru"});
    for (const MemoryEntry &entry : saved_phrases(others)) {
        // Can find a change inside a longer line, or where line counts differ. The old translation
        // must occur exactly once in `before`, or its prefix and suffix would be ambiguous.
        if (PhraseMemory({entry}).matches(source).isEmpty() || before.count(entry.target) != 1) continue;
        const qsizetype at = before.indexOf(entry.target);
        const QString prefix = before.left(at), suffix = before.mid(at + entry.target.size());
        // The length test stops prefix and suffix from overlapping. With prefix "a ", suffix " b"
        // and after "a b", both ends match but 3 < 4; mid() would get the length -1, which means
        // the whole rest of the text.
        if (!after.startsWith(prefix) || !after.endsWith(suffix) || after.size() < prefix.size() + suffix.size())
            continue;
        const QString new_uk = after.mid(prefix.size(), after.size() - prefix.size() - suffix.size());
        if (!new_uk.isEmpty() && new_uk != entry.target && valid(entry.source, new_uk))
            record(entry.source, entry.target, new_uk);
    }
    QList<RepeatProposal> proposals;
    for (const OtherDraft &d : drafts) {
        QString text = d.text;
        QList<PhraseChange> applied;
        for (const PhraseChange &c : changes) {
            if (c.source.contains(u'@') || c.old_target.contains(u'@') || c.new_target.contains(u'@')) continue;
            MemoryEntry pair;
            pair.source = c.source;
            pair.target = c.old_target;
            // Replaces all or nothing: with the phrase twice in the source and its old translation
            // once in the text, the change is skipped for this draft. A pair that fails validation
            // gives no match and is skipped too.
            const int in_source = static_cast<int>(PhraseMemory({pair}).matches(d.source).size());
            const QRegularExpression word = exact_word(c.old_target);
            const int in_text = count_matches(word, text);
            if (in_source < 1 || in_text != in_source) continue;
            // Pieced together by hand because QString::replace with a pattern would read \1 in the
            // new text as a back-reference.
            QString replaced;
            qsizetype at = 0;
            auto it = word.globalMatch(text);
            while (it.hasNext()) {
                const auto m = it.next();
                replaced += text.mid(at, m.capturedStart() - at) + c.new_target;
                at = m.capturedEnd();
            }
            text = replaced + text.mid(at);
            applied.append({c.source, c.old_target, c.new_target, in_text});
        }
        if (text != d.text && valid(d.source, text)) proposals.append({d.key, d.text, text, applied});
    }
    return proposals;
}

// Rows are never removed here. A row found by id keeps its enabled and shared flags, so a phrase
// switched off stays off when it drops out and returns; a new row starts enabled and unshared.
void InMemoryPhraseStore::sync(const QString &namespace_, qint64 book_id, const QList<MemoryEntry> &entries) {
    for (MemoryEntry &row : rows_)
        if (row.namespace_ == namespace_) row.active = false;
    for (const MemoryEntry &entry : entries) {
        auto it = std::find_if(rows_.begin(), rows_.end(), [&](const MemoryEntry &r) {
            return r.namespace_ == namespace_ && r.entry_id == entry.entry_id;
        });
        if (it != rows_.end()) {
            it->active = true;
            continue;
        }
        MemoryEntry row = entry;
        row.namespace_ = namespace_;
        row.book_id = book_id;
        row.enabled = true;
        row.shared = false;
        row.active = true;
        rows_ << row;
    }
}

QList<MemoryEntry> InMemoryPhraseStore::load(const QString &namespace_, bool include_shared) {
    QList<MemoryEntry> out;
    for (const MemoryEntry &row : rows_)
        if (row.active && (row.namespace_ == namespace_ || (include_shared && row.shared))) {
            MemoryEntry e = row;
            // Set on the copy, relative to the asking namespace; PhraseMemory ranks entries by it.
            e.local = row.namespace_ == namespace_;
            out << e;
        }
    std::stable_sort(out.begin(), out.end(), [](const MemoryEntry &a, const MemoryEntry &b) {
        return std::tie(a.book_id, a.page, a.source) < std::tie(b.book_id, b.page, b.source);
    });
    return out;
}

namespace {

std::mutex &factory_mutex() {
    static std::mutex mutex;
    return mutex;
}
std::function<std::shared_ptr<PhraseStore>()> &phrase_store_factory() {
    static std::function<std::shared_ptr<PhraseStore>()> factory;
    return factory;
}

} // namespace

std::shared_ptr<PhraseStore> default_phrase_store() {
    std::function<std::shared_ptr<PhraseStore>()> factory;
    {
        // Only the copy is made under the lock. Calling the factory while holding it could
        // deadlock if the factory installed another one.
        std::lock_guard lock(factory_mutex());
        factory = phrase_store_factory();
    }
    if (factory)
        if (std::shared_ptr<PhraseStore> store = factory()) return store;
    return std::make_shared<InMemoryPhraseStore>();
}

void set_default_phrase_store_factory(std::function<std::shared_ptr<PhraseStore>()> factory) {
    std::lock_guard lock(factory_mutex());
    phrase_store_factory() = std::move(factory);
}

} // namespace eklo::book::translator
