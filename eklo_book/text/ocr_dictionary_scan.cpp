/*
 * Plans dictionary changes over a text, applies them and undoes them. scan collects raw matches of
 * each applicable rule against the unchanged source, drops those in protected text or the wrong
 * context, and joins overlapping ones into places. apply_changes builds the new text from chosen
 * places and records them in a Journal, from which undo rebuilds the text. All offsets refer to
 * the source as it was before the run, so places are usable only with that same text, and both
 * later steps check this and throw if it differs.
 */
#include "eklo_book/text/ocr_dictionary_scan.h"

#include "eklo_book/text/ocr_dictionary_file.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QFileInfo>
#include <QJsonArray>
#include <algorithm>

namespace eklo::book::ocr_dictionary {

namespace {

using core::OrderedJson;
using Span = std::pair<int, int>;

// The Unicode option makes classes such as \S follow Unicode properties; digits are written as
// [0-9] in the patterns here, so other scripts' digits do not match.
QRegularExpression unicode(const QString &pattern, bool caseless = false) {
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (caseless) options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(pattern, options);
}

// A markup token begins with its Latin keyword right after the "@" ("@DIAGRAM…@", "@GOMARK:…@"):
// two stray "@" of OCR debris on one line do not protect everything between them.
const QRegularExpression &protected_pattern() {
    // Page marker lines, web addresses and backtick spans within one line are guarded too. "@12"
    // is guarded just when nothing but spaces or tabs follows it on the line.
    static const QRegularExpression p = unicode(
        QStringLiteral("(?m)@[A-Za-z][^@\\n]*@|^@[0-9]+[ \\t]*$|https?://\\S+|`[^`\\n]*`"));
    return p;
}

const QRegularExpression &page_marker_pattern() {
    static const QRegularExpression p = unicode(QStringLiteral("(?m)^@([0-9]+)[ \\t]*$"));
    return p;
}

// Sorted, merged spans so that one binary search answers whether a match touches protected text.
QList<Span> protected_spans(const QString &source) {
    QList<Span> spans;
    auto it = protected_pattern().globalMatch(source);
    while (it.hasNext()) {
        const auto m = it.next();
        spans.append({int(m.capturedStart()), int(m.capturedEnd())});
    }
    std::sort(spans.begin(), spans.end());
    QList<Span> merged;
    for (const Span &s : spans) {
        if (!merged.isEmpty() && s.first < merged.back().second)
            merged.back().second = std::max(merged.back().second, s.second);
        else merged.append(s);
    }
    return merged;
}

// Finds the first span that ends after start and tests whether it begins before end. The search
// needs ascending ends, which the merging provides. With spans [0,5) and [10,14), a match [5,10)
// is free because it merely borders on both, while [8,11) touches the second.
bool touches(const QList<Span> &spans, int start, int end) {
    auto it = std::upper_bound(spans.begin(), spans.end(), start,
                               [](int value, const Span &s) { return value < s.second; });
    return it != spans.end() && it->first < end;
}

QList<Span> page_markers(const QString &source) { // (offset, page)
    QList<Span> out;
    auto it = page_marker_pattern().globalMatch(source);
    while (it.hasNext()) {
        const auto m = it.next();
        out.append({int(m.capturedStart()), m.captured(1).toInt()});
    }
    return out;
}

// Takes the last marker at or before the offset. With markers (0, 3) and (50, 4), offset 49 is on
// page 3 and offset 60 on page 4; an offset ahead of the first marker gets the fallback.
int page_at(const QList<Span> &markers, int offset, int fallback) {
    auto it = std::upper_bound(markers.begin(), markers.end(), offset,
                               [](int value, const Span &m) { return value < m.first; });
    return it == markers.begin() ? fallback : std::prev(it)->second;
}

QString line_of(const QString &source, int start, int end) {
    // Start 0 needs its own case: lastIndexOf with -1 would search from the end of the text. In
    // "ab\ncd\nef" the match [3,5) finds the breaks at 2 and 5 and gives "cd". A match over
    // several lines gives all of them.
    const int from = start > 0 ? int(source.lastIndexOf(u'\n', start - 1)) + 1 : 0;
    qsizetype to = source.indexOf(u'\n', end);
    if (to < 0) to = source.size();
    return source.mid(from, to - from).trimmed();
}

// Expects a trimmed line, as both patterns are anchored at its start. "[D1]" may be followed by
// any text, but a worded caption must fill the line: "**Рис. 12**" is one, "Рис. 12 и текст" is
// not.
bool is_caption_line(const QString &line) {
    static const QRegularExpression prefix = unicode(QStringLiteral("\\A\\[D[0-3]\\]"), true);
    static const QRegularExpression whole = unicode(
        QStringLiteral("\\A(?:[*_#]+[ \\t\\x{00A0}]*)?(?:диаграмма|диа\\.?|д\\.|diagram|fig\\.|рис\\.)[ \\t\\x{00A0}]*"
                       "[0-9]+[ \\t\\x{00A0}]*(?:[*_]+)?[.:]?[ \\t\\x{00A0}]*\\z"),
        true);
    return prefix.match(line).hasMatch() || whole.match(line).hasMatch();
}

// One match of one rule, before overlapping matches are joined; the end is exclusive.
struct RawHit {
    int start, end;
    QString replacement;
    QString action;
    QString rule_id;
    bool generic;
    int page;
};

// Needs a non-empty group sorted by start, since the front gives the place's start. Each
// alternative is the text of the whole place with one hit replaced: for "abcde" with [0,3) to "X"
// and [2,5) to "Y" they are "Xde" and "abY", which is a conflict. Rules that lead to the same text
// share one alternative.
Hit place_of(const QString &source, const QList<RawHit> &group) {
    Hit place;
    place.start = group.front().start;
    place.end = group.front().end;
    for (const RawHit &h : group) place.end = std::max(place.end, h.end);
    place.original = source.mid(place.start, place.end - place.start);
    bool all_ignore = true, any_auto = false, any_ignore = false;
    for (const RawHit &h : group) {
        QString alternative = place.original;
        alternative.replace(h.start - place.start, h.end - h.start, h.replacement);
        if (!place.alternatives.contains(alternative)) place.alternatives.append(alternative);
        if (!place.rule_ids.contains(h.rule_id)) place.rule_ids.append(h.rule_id);
        all_ignore = all_ignore && h.action == QStringLiteral("ignore");
        any_ignore = any_ignore || h.action == QStringLiteral("ignore");
        any_auto = any_auto || h.action == QStringLiteral("auto");
    }
    // A place is automatic only if some rule is automatic, none says ignore and all lead to the
    // same text. An "ask" rule that agrees with an automatic one therefore does not hold it back,
    // while an ignore rule beside a correction turns the place into a question.
    if (all_ignore) place.action = QStringLiteral("ignore");
    else if (any_auto && !any_ignore && place.alternatives.size() == 1) place.action = QStringLiteral("auto");
    else place.action = QStringLiteral("ask");
    place.replacement = place.alternatives.front();
    place.conflict = place.alternatives.size() > 1;
    place.page = group.front().page;
    return place;
}

core::ValueError changed_text() { return core::ValueError(QStringLiteral("Текст изменился: обновите просмотр")); }

} // namespace

OrderedJson Hit::to_json() const {
    QList<OrderedJson> alternative_items, rule_items;
    for (const QString &a : alternatives) alternative_items.append(a);
    for (const QString &r : rule_ids) rule_items.append(r);
    return OrderedJson::make_object({{QStringLiteral("start"), start},
                                     {QStringLiteral("end"), end},
                                     {QStringLiteral("original"), original},
                                     {QStringLiteral("replacement"), replacement},
                                     {QStringLiteral("alternatives"), OrderedJson::make_array(alternative_items)},
                                     {QStringLiteral("action"), action},
                                     {QStringLiteral("conflict"), conflict},
                                     {QStringLiteral("rule_ids"), OrderedJson::make_array(rule_items)},
                                     {QStringLiteral("page"), page}});
}

// Absent or mistyped members take defaults instead of failing: offsets 0, empty texts and page 1.
// A wrong original is caught later, when apply_changes compares it with the source.
Hit Hit::from_json(const QJsonObject &value) {
    Hit hit;
    hit.start = value.value(QStringLiteral("start")).toInt();
    hit.end = value.value(QStringLiteral("end")).toInt();
    hit.original = value.value(QStringLiteral("original")).toString();
    hit.replacement = value.value(QStringLiteral("replacement")).toString();
    for (const QJsonValue &a : value.value(QStringLiteral("alternatives")).toArray())
        hit.alternatives.append(a.toString());
    hit.action = value.value(QStringLiteral("action")).toString();
    hit.conflict = value.value(QStringLiteral("conflict")).toBool();
    for (const QJsonValue &r : value.value(QStringLiteral("rule_ids")).toArray()) hit.rule_ids.append(r.toString());
    hit.page = value.value(QStringLiteral("page")).toInt(1);
    return hit;
}

OrderedJson Journal::to_json() const {
    QList<OrderedJson> edit_items, undone_items;
    for (const Hit &h : edits) edit_items.append(h.to_json());
    // These are indexes into edits, so the order of edits must survive storing and loading.
    for (int i : undone) undone_items.append(i);
    return OrderedJson::make_object({{QStringLiteral("version"), version},
                                     {QStringLiteral("before"), before},
                                     {QStringLiteral("after"), after},
                                     {QStringLiteral("edits"), OrderedJson::make_array(edit_items)},
                                     {QStringLiteral("undone"), OrderedJson::make_array(undone_items)}});
}

Journal Journal::from_json(const QJsonObject &value) {
    // Just the members that undo cannot work without are required; a missing "undone" reads as
    // nothing undone.
    if (!value.value(QStringLiteral("before")).isString() || !value.value(QStringLiteral("after")).isString() ||
        !value.value(QStringLiteral("edits")).isArray())
        throw core::ValueError(QStringLiteral("Журнал относится к другой версии текста"));
    Journal journal;
    journal.version = value.value(QStringLiteral("version")).toInt(1);
    journal.before = value.value(QStringLiteral("before")).toString();
    journal.after = value.value(QStringLiteral("after")).toString();
    for (const QJsonValue &e : value.value(QStringLiteral("edits")).toArray())
        journal.edits.append(Hit::from_json(e.toObject()));
    for (const QJsonValue &i : value.value(QStringLiteral("undone")).toArray()) journal.undone.append(i.toInt());
    return journal;
}

bool context_matches(const QString &source, int start, int end, const QString &context) {
    if (context == QStringLiteral("all")) return true;
    // "move" tests the matched text alone, which must fit as a whole: "Б. 12" and "●12" do, "12"
    // does not. The other contexts look at the line around the match, and an unknown context name
    // matches nothing.
    if (context == QStringLiteral("move")) {
        static const QRegularExpression move = unicode(
            QStringLiteral("\\A(?:[бчБЧ64][ \\t\\x{00A0}]*\\.?[ \\t\\x{00A0}]*|[●○])[0-9]+\\z"));
        return move.match(source.mid(start, end - start)).hasMatch();
    }
    const QString line = line_of(source, start, end);
    if (context == QStringLiteral("caption")) return is_caption_line(line);
    static const QRegularExpression heading = unicode(QStringLiteral("\\A(?:#{1,6}[ \\t]|\\[H[0-6]\\])"));
    return context == QStringLiteral("body") && !is_caption_line(line) && !heading.match(line).hasMatch();
}

QList<Hit> scan(const QString &source, const QList<Rule> &rules, const QString &book_id, const QString &language,
                int page) {
    const QList<Span> guarded = protected_spans(source);
    const QList<Span> markers = page_markers(source);
    QList<RawHit> hits;
    for (const Rule &rule : rules) {
        if (!applicable(rule, book_id, language)) continue;
        const CompiledRule compiled = compile_rule(rule);
        const QRegularExpression expression = compiled.expression();
        const QString action = text_field(rule, "action");
        const QString target = text_field(rule, "target");
        const QString context = text_field(rule, "context");
        const QString replacement = text_field(rule, "replacement");
        const QString id = text_field(rule, "id");
        const bool generic = is_generic(rule);
        // Capture groups count from 1, so an absent placeholder, with indexOf giving -1, becomes 0
        // and means no number.
        const int number_capture = int(compiled.placeholders.indexOf(QStringLiteral("число"))) + 1;
        auto it = expression.globalMatch(source);
        while (it.hasNext()) {
            const auto m = it.next();
            const int start = int(m.capturedStart()), end = int(m.capturedEnd());
            // Matches are dropped one by one here, so a rule can still apply elsewhere in the
            // text. Empty matches are skipped because there is nothing to replace.
            if (start == end || touches(guarded, start, end) || !context_matches(source, start, end, context)) continue;
            QString proposal;
            if (action == QStringLiteral("ignore")) {
                // Proposing the matched text makes an ignore hit a change without effect, which
                // still counts as an alternative against a correction of the same place.
                proposal = m.captured(0);
            } else if (target == QStringLiteral("black") || target == QStringLiteral("white")) {
                proposal = (target == QStringLiteral("black") ? QStringLiteral("●") : QStringLiteral("○")) +
                           (number_capture > 0 ? m.captured(number_capture) : QString());
            } else {
                // Placeholder i is filled from capture i + 1: "№{число}" with a captured "7"
                // becomes "№7".
                proposal = replacement;
                for (int i = 0; i < compiled.placeholders.size(); ++i)
                    proposal.replace(QStringLiteral("{%1}").arg(compiled.placeholders[i]), m.captured(i + 1));
            }
            hits.append({start, end, proposal, action, id, generic, page_at(markers, start, page)});
        }
    }

    // A specific correction outranks ignore and generic hits lying strictly inside it. With a
    // correction at [10,20), an ignore hit at [12,15) is dropped, but one at exactly [10,20) stays
    // and makes the place a question. The spans are collected before any hit is removed, so the
    // result does not depend on the order of removal.
    QList<Span> corrections;
    for (const RawHit &h : hits)
        if (h.action != QStringLiteral("ignore") && !h.generic) corrections.append({h.start, h.end});
    const auto inside_correction = [&](const RawHit &h) {
        return std::any_of(corrections.begin(), corrections.end(), [&](const Span &c) {
            return h.start >= c.first && h.end <= c.second && Span{h.start, h.end} != c;
        });
    };
    hits.removeIf(
        [&](const RawHit &h) { return (h.action == QStringLiteral("ignore") || h.generic) && inside_correction(h); });
    // The stable sort leaves hits with equal spans in rule order, so the earlier rule supplies the
    // first alternative, which place_of takes as the replacement.
    std::stable_sort(hits.begin(), hits.end(), [](const RawHit &a, const RawHit &b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    });

    QList<Hit> places;
    QList<RawHit> group;
    int group_end = 0;
    // A hit joins the group while it starts before the furthest end so far. [0,5), [3,8) and [7,9)
    // make one place [0,9), although the first and last do not meet; [9,12) merely borders on it
    // and starts a new one.
    for (const RawHit &h : hits) {
        if (!group.isEmpty() && h.start >= group_end) {
            places.append(place_of(source, group));
            group.clear();
        }
        // Must come before the append, because an empty group means that group_end is left over
        // from the previous one.
        group_end = group.isEmpty() ? h.end : std::max(group_end, h.end);
        group.append(h);
    }
    if (!group.isEmpty()) places.append(place_of(source, group));
    return places;
}

std::pair<QString, Journal> apply_changes(const QString &source, QList<Hit> hits) {
    std::stable_sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) { return a.start < b.start; });
    QString result;
    Journal journal;
    journal.before = source;
    int at = 0;
    // at is the end of the source text already copied, so a start before it means an overlap or a
    // negative offset. The bounds are tested before the text is compared. Hits that change nothing
    // are verified as well but not journaled, and a throw at any hit leaves the caller with no
    // partial result.
    for (const Hit &h : hits) {
        if (h.start < at || h.end > source.size() || h.start > h.end ||
            QStringView(source).mid(h.start, h.end - h.start) != h.original)
            throw changed_text();
        result += QStringView(source).mid(at, h.start - at);
        result += h.replacement;
        at = h.end;
        if (h.replacement != h.original) journal.edits.append(h);
    }
    result += QStringView(source).mid(at);
    journal.after = result;
    return {result, journal};
}

// Rebuilds the text from before with the edits that remain, instead of reversing one edit, so the
// offsets in edits stay valid. With "a b" changed to "x y" by two edits, undoing index 0 gives "a
// y". The returned journal keeps the full edit list and a new after, so the next undo needs both
// returned values. An index out of range or already undone changes nothing.
std::pair<QString, Journal> undo(const QString &current, const Journal &journal, std::optional<int> index) {
    if (current != journal.after)
        throw core::ValueError(QStringLiteral("Текст изменён после замены. Автоматическая отмена небезопасна."));
    Journal next = journal;
    if (!index) {
        next.undone.clear();
        for (int i = 0; i < journal.edits.size(); ++i) next.undone.append(i);
    } else if (*index >= 0 && *index < journal.edits.size() && !next.undone.contains(*index)) {
        next.undone.append(*index);
    }
    QList<Hit> kept;
    for (int i = 0; i < journal.edits.size(); ++i)
        if (!next.undone.contains(i)) kept.append(journal.edits[i]);
    next.after = apply_changes(journal.before, kept).first;
    return {next.after, next};
}

QList<std::pair<int, int>> ignored_spans(const QString &source, const QList<Rule> &rules, const QString &book_id,
                                         const QString &language) {
    QList<std::pair<int, int>> out;
    // The page passed here has no effect on the result, which holds offsets only. A place where an
    // ignore rule meets another action is not included, as its action is "ask".
    for (const Hit &h : scan(source, rules, book_id, language, 1))
        if (h.action == QStringLiteral("ignore")) out.append({h.start, h.end});
    return out;
}

std::optional<Journal> read_journal(const QString &path) {
    // Must be tested first: for a missing file read_payload would return an empty dictionary,
    // which from_json rejects with an error.
    if (!QFileInfo::exists(path)) return std::nullopt;
    const OrderedJson value = read_payload(path);
    return Journal::from_json(value.to_value().toObject());
}

void write_journal(const QString &path, const Journal &journal) { write_payload(path, journal.to_json()); }

} // namespace eklo::book::ocr_dictionary
