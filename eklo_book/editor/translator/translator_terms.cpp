/*
 * Cleans up a language model's answer and applies glossary terms to it. An answer is repaired by
 * trying a series of guesses, each accepted only if it passes the structure check against the
 * source. Glossary entries and overrides are merged into one sorted list of pairs, which the term
 * check and the capitalization step take as input. Matching ignores case and respects word
 * boundaries, so inflected words are not recognised as the listed term. The page range calculation
 * stands apart and uses none of this.
 */
#include "eklo_book/editor/translator/translator_terms.h"

#include "eklo_book/editor/translator/translator_core.h"
#include "eklo_book/text/terminology.h"
#include "eklo_core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace eklo::book::translator {

namespace {

constexpr auto UNICODE = QRegularExpression::UseUnicodePropertiesOption;

// An empty list from validate means that it found no problem.
bool valid(const QString &source, const QString &text) { return validate(source, text).isEmpty(); }

// Builds one pattern for several spellings. The longer ones must come first because alternation
// takes the first alternative that fits: with "ко" ahead of "ко угроза", the longer phrase would
// match just as "ко".
QRegularExpression whole_word(const QStringList &forms) {
    QStringList sorted = forms;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    QStringList escaped;
    for (const QString &f : sorted) escaped << QRegularExpression::escape(f);
    return QRegularExpression(QStringLiteral("(?<!\\w)(?:%1)(?!\\w)").arg(escaped.join(u'|')),
                              UNICODE | QRegularExpression::CaseInsensitiveOption);
}

bool contains_word(const QString &text, const QString &term) { return whole_word({term}).match(text).hasMatch(); }

// Leading whitespace is kept, so a caller can append a mark directly after the last visible
// character.
QString strip_trailing(const QString &text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace()) --end;
    return text.left(end);
}

// Adds an emphasis mark missing at the very end. If the source tokens are "**", "**" and the
// candidate has a single "**", appending one more makes the lists equal. Any other difference
// gives nullopt, and the repaired text must still validate.
std::optional<QString> closing_mark_repair(const QString &source, const QString &candidate) {
    const QString trimmed_source = strip_trailing(source);
    const QStringList source_tokens = tokens(trimmed_source);
    if (source_tokens.isEmpty()) return std::nullopt;
    const QString mark = source_tokens.last();
    static const QStringList marks = {"*", "**", "***", "_", "__", "___"};
    // The mark must be the last thing in the source; otherwise appending it at the end would put
    // it in the wrong place.
    if (!marks.contains(mark) || !trimmed_source.endsWith(mark)) return std::nullopt;
    // An odd count means the last mark does not close a pair.
    if (source_tokens.count(mark) % 2 != 0) return std::nullopt;
    const QString trimmed_candidate = strip_trailing(candidate);
    if (tokens(trimmed_candidate) + QStringList{mark} != source_tokens) return std::nullopt;
    const QString repaired = restore_outer_whitespace(source, trimmed_candidate + mark);
    if (valid(source, repaired)) return repaired;
    return std::nullopt;
}

// Brings Russian and Ukrainian spellings of a borrowed word to a common form so they can be scored
// for likeness. Russian "сэнтэ" and Ukrainian "сенте" both become "сенте", and "ко-моку" equals
// "комоку". The result is a comparison key and must not be shown as text.
QString compare_key(const QString &term) {
    QString out;
    for (const QChar c : full_case_fold(term)) {
        if (c.isSpace() || c == u'-' || c == QChar(0x2010) || c == QChar(0x2011) || c == u'ь') continue;
        if (c == u'ё' || c == u'э') out += u'е';
        else if (c == u'ы' || c == u'і' || c == u'ї') out += u'и';
        else if (c == u'ґ') out += u'г';
        else out += c;
    }
    return out;
}

// Comparing QString values directly goes by UTF-16 units, which puts characters above U+FFFF
// before some lower ones; UCS-4 gives true code point order.
bool less_codepoints(const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); }

} // namespace

// Returns the first candidate that validates against the source. If none does, the answer comes
// back with only its outer whitespace restored, so the caller still has to validate the result.
QString normalize_editor_text(const QString &source, const QString &target, const std::optional<QString> &reference) {
    const QString normalized = restore_outer_whitespace(source, target);
    if (valid(source, normalized)) return normalized;
    // The failed text stays in as the first candidate because closing_mark_repair may still save
    // it.
    QStringList candidates = {normalized};

    static const QRegularExpression preamble(
        QStringLiteral(
            "^\\s*(?:Переглянувши текст,\\s*пропоную такий варіант|Ось відредагований текст|Here is the edited "
            "text)\\s*:\\s*"),
        UNICODE | QRegularExpression::CaseInsensitiveOption);
    // Drops an introductory phrase ending in a colon, which models tend to put before the text
    // itself.
    if (const auto m = preamble.match(normalized); m.hasMatch()) candidates << normalized.mid(m.capturedEnd());

    // The reference is a text already valid for the same source, so headings lost from the answer
    // can be borrowed from it. An invalid one is ignored.
    if (reference && valid(source, *reference)) {
        static const QRegularExpression title_block(QStringLiteral("^(#{1,6}[ \\t]+[^\\n]*\\n(?:[ \\t]*\\n)+)"),
                                                    UNICODE);
        // Handles an answer that left out the heading block: what it contains must validate
        // against the reference without that block before the block is put in front.
        if (const auto m = title_block.match(*reference);
            m.hasMatch() && !normalized.startsWith(u'#') && valid(reference->mid(m.capturedEnd()), normalized))
            candidates << m.captured(1) + normalized;
        const QStringList ref_lines = text_lines(*reference, true);
        const QStringList lines = text_lines(normalized, true);
        // Lines are compared by index, which makes sense only when the counts agree.
        if (ref_lines.size() == lines.size()) {
            static const QRegularExpression numbered(QStringLiteral("^(#{1,6}[ \\t]+\\p{L}+[ \\t]+\\d+[.):][ \\t]*)"),
                                                     UNICODE);
            static const QRegularExpression plain(QStringLiteral("^(#{1,6}[ \\t]+)"), UNICODE);
            QStringList mended;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                QString line = lines[i];
                // The longer prefix is tried first. With the reference "## Розділ 4. Ко" and the
                // line "Ко", the text after "## Розділ 4. " equals the line, so that entire prefix
                // is restored.
                auto m = numbered.match(ref_lines[i]);
                if (!m.hasMatch()) m = plain.match(ref_lines[i]);
                if (m.hasMatch() && line.trimmed() == ref_lines[i].mid(m.capturedEnd()).trimmed())
                    line = m.captured(1) + line;
                mended << line;
            }
            candidates << mended.join(QString());
        }
    }

    QJsonParseError error{};
    // Catches an answer delivered as a quoted JSON string. The brackets are needed since
    // QJsonDocument accepts an array or object at the top level but not a bare string.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + target.trimmed().toUtf8() + "]", &error);
    if (error.error == QJsonParseError::NoError && doc.isArray() && doc.array().size() == 1 &&
        doc.array()[0].isString())
        candidates << doc.array()[0].toString();

    static const QRegularExpression source_escape(QStringLiteral("\\\\[nr]"));
    // If the source itself contains a written \n or \r, the sequences may be real content and are
    // left alone.
    if (!source_escape.match(source).hasMatch()) {
        // The CR LF pair stands first so that it becomes one line break, not two. The lookbehind
        // skips sequences whose backslash is itself preceded by one.
        static const QRegularExpression escaped(QStringLiteral("(?<!\\\\)(?:\\\\r\\\\n|\\\\n|\\\\r)"));
        QString unescaped = target;
        unescaped.replace(escaped, QStringLiteral("\n"));
        candidates << unescaped;
    }

    // Order decides: an earlier candidate that needs a closing mark wins over a later one that is
    // valid as it stands.
    for (const QString &candidate : candidates) {
        const QString placed = restore_outer_whitespace(source, candidate);
        if (valid(source, placed)) return placed;
        if (auto repaired = closing_mark_repair(source, candidate)) return *repaired;
    }
    return normalized;
}

// Reports pairs whose Russian term is in the source while the Ukrainian one is absent from the
// target or empty. Just the listed form counts, so a correctly inflected translation is reported
// as well.
QStringList terminology_issues(const QString &source, const QString &target, const QList<TermPair> &pairs) {
    QStringList issues;
    for (const auto &[ru, uk] : pairs)
        if (!ru.isEmpty() && contains_word(source, ru) && (uk.isEmpty() || !contains_word(target, uk)))
            issues << QStringLiteral("Term to review: %1 → %2 (word form may differ)").arg(ru, uk);
    return issues;
}

// Picks the Ukrainian spelling nearest to the given Russian variant, or the preferred term when
// the choice is not clear.
QString closest_term_variant(const QString &source_term, const QStringList &candidates, const QString &preferred) {
    const QString key = compare_key(source_term);
    QList<QPair<double, QString>> ranked;
    QSet<QString> seen;
    for (const QString &c : candidates) {
        // A repeated spelling would tie with itself and bring the lead below down to zero.
        if (seen.contains(c)) continue;
        seen.insert(c);
        ranked.append({similarity_ratio(compare_key(c), key), c});
    }
    if (ranked.isEmpty()) return preferred;
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
        if (a.first != b.first) return a.first > b.first;
        return less_codepoints(b.second, a.second);
    });
    // The best score must reach 0.8 and lead the next by 0.1. Scores of 0.92 and 0.70 select the
    // first; 0.92 and 0.85 lead by 0.07 and fall back to the preferred term.
    if (ranked[0].first >= 0.8 && (ranked.size() == 1 || ranked[0].first - ranked[1].first >= 0.1))
        return ranked[0].second;
    return preferred;
}

// Flattens thesaurus entries into pairs with one pair for each Russian term, compared without
// case. Entries without a Ukrainian term are skipped.
QList<TermPair> glossary_pairs(const QList<thesaurus::ThesaurusEntry> &entries, const QList<TermPair> &overrides,
                               bool preserve_variants) {
    QMap<QString, TermPair> by_key;
    QList<QString> order;
    const auto store = [&](const QString &key, const TermPair &pair) {
        if (!by_key.contains(key)) order << key;
        by_key[key] = pair;
    };
    for (const thesaurus::ThesaurusEntry &entry : entries) {
        const QString preferred = thesaurus::term_of(entry.terms, QStringLiteral("uk"));
        if (is_blank(preferred)) continue;
        QStringList uk_aliases;
        for (const auto &[code, list] : entry.aliases)
            if (code == QLatin1String("uk")) uk_aliases = list;
        for (const QString &form : entry.forms(QStringLiteral("ru"))) {
            const QString ru = form.trimmed();
            // With variants preserved, each Russian form gets the alias closest to it; otherwise
            // all forms of an entry share the preferred term.
            const QString uk = preserve_variants ? closest_term_variant(form, QStringList{preferred} + uk_aliases,
                                                                        preferred.trimmed())
                                                       .trimmed()
                                                 : preferred.trimmed();
            static const QRegularExpression breaks(QStringLiteral("[\\t\\r\\n]"));
            if (breaks.match(ru).hasMatch() || breaks.match(uk).hasMatch())
                throw core::ValueError(QStringLiteral("A glossary term contains a tab or line break."));
            const QString key = full_case_fold(ru);
            // The same Russian form may appear in two entries if both lead to the same
            // translation; a different one throws instead of letting entry order decide.
            if (by_key.contains(key) && by_key[key].second != uk)
                throw core::ValueError(QStringLiteral("Conflicting Ukrainian translations for: %1").arg(ru));
            store(key, {ru, uk});
        }
    }
    // Overrides come last and skip the conflict check, so they replace a thesaurus pair with the
    // same key; between two overrides the later wins.
    for (const auto &[ru, uk] : overrides) store(full_case_fold(ru), {ru, uk});
    // Sorting by key makes the order of the result independent of the order of the entries.
    std::sort(order.begin(), order.end(), less_codepoints);
    QList<TermPair> out;
    for (const QString &key : order) out << by_key[key];
    return out;
}

// Raises the first letter of Ukrainian terms where the sentence position or the source calls for
// it, and never lowers one. Source and target are compared line by line, so texts with different
// line counts come back unchanged.
QString preserve_term_initials(const QString &source, const QString &target, const QList<TermPair> &pairs) {
    struct Group {
        QString uk;
        QStringList ru;
    };
    QList<Group> groups;
    QHash<QString, qsizetype> by_uk;
    for (const auto &[ru, uk] : pairs) {
        if (ru.isEmpty() || uk.isEmpty()) continue;
        const QString key = full_case_fold(uk);
        if (!by_uk.contains(key)) {
            by_uk[key] = groups.size();
            groups.append({uk, {}});
        }
        // Taken after the append, since growing the list may move its elements. Russian variants
        // with one translation share a group, because a target hit cannot tell which of them it
        // renders.
        Group &g = groups[by_uk[key]];
        if (!g.ru.contains(ru)) g.ru << ru;
    }
    const QStringList source_lines = source.split(u'\n');
    QStringList target_lines = target.split(u'\n');
    if (source_lines.size() != target_lines.size() || groups.isEmpty()) return target;

    static const QString opening = QStringLiteral("«“\"'([{");
    static const QRegularExpression sentence_end(QStringLiteral("[.!?][ \\t]+[«“\"'(\\[]*$"));
    // Finds the starts of whole-word hits, leaving out those that overlap a protected token such
    // as markup.
    const auto occurrences = [](const QString &line, const QStringList &forms) {
        QList<QPair<qsizetype, qsizetype>> protected_spans;
        auto tok = TOKEN().globalMatch(line);
        while (tok.hasNext()) {
            const auto m = tok.next();
            protected_spans.append({m.capturedStart(), m.capturedEnd()});
        }
        QList<qsizetype> starts;
        auto it = whole_word(forms).globalMatch(line);
        while (it.hasNext()) {
            const auto m = it.next();
            const bool overlaps = std::any_of(protected_spans.begin(), protected_spans.end(), [&](const auto &span) {
                return m.capturedStart() < span.second && span.first < m.capturedEnd();
            });
            if (!overlaps) starts << m.capturedStart();
        }
        return starts;
    };
    for (qsizetype i = 0; i < target_lines.size(); ++i) {
        const QString &src = source_lines[i];
        QString line = target_lines[i];
        // Positions are collected for the whole line first and applied at the end, so all groups
        // search the same unmodified text.
        QSet<qsizetype> capitalise;
        for (const Group &g : groups) {
            const QList<qsizetype> src_hits = occurrences(src, g.ru);
            const QList<qsizetype> tgt_hits = occurrences(line, {g.uk});
            for (const qsizetype at : tgt_hits) {
                QString before = line.left(at);
                before.remove(TOKEN());
                qsizetype b = 0, e = before.size();
                const auto skip = [&](QChar c) { return c == u' ' || c == u'\t' || opening.contains(c); };
                while (b < e && skip(before[b])) ++b;
                while (e > b && skip(before[e - 1])) --e;
                // A term opens a line if nothing but tokens, blanks and opening quotes or brackets
                // precede it, as in "«ко". It also counts after ".", "!" or "?" with a blank. This
                // holds whatever the source's case or hit count.
                if (b == e || sentence_end.match(line.left(at)).hasMatch()) capitalise.insert(at);
            }
            // With unequal counts there is no way to pair source hits with target hits.
            if (src_hits.size() != tgt_hits.size()) continue;
            // Word order may differ between the languages, so pairing by index is trusted only if
            // the source hits agree in case; with "Ко" and "ко" in one line, neither is used.
            if (src_hits.size() > 1) {
                const bool first_upper = src[src_hits[0]].isUpper();
                if (std::any_of(src_hits.begin(), src_hits.end(),
                                [&](qsizetype at) { return src[at].isUpper() != first_upper; }))
                    continue;
            }
            for (qsizetype k = 0; k < src_hits.size(); ++k)
                if (src[src_hits[k]].isUpper() && line[tgt_hits[k]].isLower()) capitalise.insert(tgt_hits[k]);
        }
        for (const qsizetype at : capitalise) line.replace(at, 1, line.mid(at, 1).toUpper());
        target_lines[i] = line;
    }
    return target_lines.join(u'\n');
}

// Turns a scope name into an inclusive page range. Without pages, both limits are the current
// page. The heading pages must already belong to the level chosen, as H1 and H2 scopes share the
// same code.
QPair<int, int> scope_range(const QList<int> &pages, int current, const QString &scope, const QList<int> &heading_pages,
                            std::optional<int> start, std::optional<int> end) {
    const int lowest = pages.isEmpty() ? current : *std::min_element(pages.begin(), pages.end());
    const int highest = pages.isEmpty() ? current : *std::max_element(pages.begin(), pages.end());
    if (scope == QLatin1String("Book")) {
        const int first = start.value_or(lowest);
        // Book scope may start later than the first page but always runs to the last; the end
        // argument is not read.
        if (first < lowest || first > highest)
            throw core::ValueError(QStringLiteral("Enter a valid starting page for Book scope."));
        return {first, highest};
    }
    if (scope == QLatin1String("Page range")) {
        if (!start || !end || *start > *end || *start < lowest || *end > highest)
            throw core::ValueError(QStringLiteral("Enter a valid page range."));
        return {*start, *end};
    }
    if (scope == QLatin1String("Paragraph (H2)") || scope == QLatin1String("Chapter (H1)")) {
        QList<int> headings = QSet<int>(heading_pages.begin(), heading_pages.end()).values();
        std::sort(headings.begin(), headings.end());
        std::optional<int> first, next;
        // Finds the last heading at or before the current page and the first one after it.
        // Headings on pages 3, 10 and 18 with current page 12 give 10 to 17; after the final
        // heading the range runs to the highest page.
        for (const int h : headings) {
            if (h <= current) first = h;
            else if (!next) next = h;
        }
        if (!first)
            throw core::ValueError(QStringLiteral("No section starts at or before this page. Select a page range."));
        return {*first, next ? *next - 1 : highest};
    }
    // Any scope name not handled above means the current page alone.
    return {current, current};
}

} // namespace eklo::book::translator
