/*
 * Turns Chinese pages into translation or edit requests for an agent and judges the answers by
 * comparing lines and counted tokens with the Chinese. A batch travels as one JSON payload
 * together with the glossary entries found in its text; the answer is parsed page by page and
 * checked language by language, and a page that is absent or has messages gets one further request
 * of its own that lists the problems. A translation keeps the better of its two answers along with
 * its messages, while an edit yields a text only when a check ends without messages. The glossary
 * is built from thesaurus cards first and then overlaid with correction rules, so that order
 * decides which term wins. Page ids tie request, answer and result together; the cached patterns
 * and the target list are all that lives on between calls.
 */
#include "eklo_book/book_workflows/chinese_translation_core.h"

#include "eklo_book/book_workflows/chinese_source_cleanup.h"
#include "eklo_book/editor/translator/translation_corrections.h"
#include "eklo_book/editor/translator/translator_providers.h"
#include "eklo_book/editor/translator/translator_response.h"
#include "eklo_book/thesaurus/thesaurus_store.h"
#include "eklo_core/errors.h"

#include <QFile>
#include <QHash>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <tuple>
#include <vector>

namespace eklo::book::workflows {

using core::OrderedJson;

namespace {

// With Unicode properties \w also covers Chinese and Cyrillic letters and \d also covers
// full-width digits. The lookarounds below depend on this, and because tokens are compared as
// captured text, a full-width 3 and an ASCII 3 are different tokens.
constexpr auto UNICODE = QRegularExpression::UseUnicodePropertiesOption;
constexpr qsizetype NOTE_LIMIT = 200;

QRegularExpression pattern(const QString &text) { return QRegularExpression(text, UNICODE); }

// A JSON array of strings, in list order; an empty list gives an empty array, not null.
OrderedJson strings(const QStringList &list) {
    QList<OrderedJson> items;
    for (const QString &s : list) items << OrderedJson(s);
    return OrderedJson::make_array(items);
}

OrderedJson texts_json(const Texts &texts) {
    OrderedJson o = OrderedJson::make_object();
    for (const auto &[language, text] : texts) o.set(language, text);
    return o;
}

// Only the entries that occur in these pages go into the payload, not the whole glossary. The
// pages are joined with a newline so that the end of one page and the start of the next cannot
// form a term together.
OrderedJson glossary_json(const QList<PageItem> &pages, const QList<GlossaryEntry> &glossary) {
    QStringList chinese;
    for (const PageItem &p : pages) chinese << p.cn;
    QList<OrderedJson> hits;
    for (const GlossaryEntry &e : glossary_hits(chinese.join(u'\n'), glossary)) hits << e.to_json();
    return OrderedJson::make_array(hits);
}

// ---- validation tokens

const QRegularExpression &diagram_reference() {
    // One capital followed by one or more hyphenated numbers, such as "B-2-13". The lookbehind
    // keeps the last letter of a Latin word from starting a reference, so "AB-2" gives no match.
    static const QRegularExpression re = pattern(QStringLiteral("(?<![A-Za-z])[A-Z](?:-\\d+)+(?!\\d)"));
    return re;
}
const QRegularExpression &page_link() {
    // The word boundaries on both sides keep "pg12" whole: it matches in "(pg12)" but not inside
    // "pg12a".
    static const QRegularExpression re = pattern(QStringLiteral("(?<!\\w)pg\\d+(?!\\w)"));
    return re;
}
const QRegularExpression &point_name() {
    // Names of corner points such as "3-4". The lookarounds refuse a piece of a longer chain, so
    // "13-4" and "3-4-5" do not match. Such names are blanked before move numbers are counted,
    // because a translation may write "3-3" where the Chinese uses characters instead of digits.
    static const QRegularExpression re = pattern(QStringLiteral("(?<![\\w-])[3-6]-[3-6](?![\\w-])"));
    return re;
}
const QRegularExpression &move_number() {
    static const QRegularExpression re = pattern(QStringLiteral("\\d+"));
    return re;
}
const QRegularExpression &point_label() {
    // A capital with no ASCII letter beside it. A Chinese or Cyrillic neighbour does not prevent
    // the match, and the English article "A" matches too, which check_translation has to allow
    // for.
    static const QRegularExpression re = pattern(QStringLiteral("(?<![A-Za-z])[A-Z](?![A-Za-z])"));
    return re;
}
const QRegularExpression &leading_article() {
    // A capital "A" that can be an article: at the start of the text or of a line, or after
    // closing punctuation and a space, with a space and a lower-case letter behind it. In "Good. A
    // hane at B" it finds the "A" and leaves the "B".
    static const QRegularExpression re = pattern(QStringLiteral("(?:^|(?<=\\n)|(?<=[.!?:;]\\s))A(?= [a-z])"));
    return re;
}
const QRegularExpression &cyrillic_lookalike() {
    // Ten Cyrillic capitals drawn like Latin ones, standing alone. The apostrophes in the
    // lookarounds keep letters that belong to a Ukrainian word out. Some of these letters are also
    // one-letter words, which is why the message built on this pattern says "Possible".
    static const QRegularExpression re = pattern(
        QStringLiteral("(?<![\\w'’])[\\x{0410}\\x{0412}\\x{0421}\\x{0415}\\x{041D}\\x{041A}\\x{041C}"
                       "\\x{041E}\\x{0420}\\x{0422}](?![\\w'’])"));
    return re;
}

using Counts = QMap<QString, int>;

// Maps each captured token to the number of times it occurs, so comparing two results notices a
// repeated token that was lost as well as one that is gone altogether.
Counts count(const QString &text, const QRegularExpression &re) {
    Counts out;
    for (auto it = re.globalMatch(text); it.hasNext();) ++out[it.next().captured()];
    return out;
}

// Overwrites every match with as many spaces as it had characters. Equal length keeps the spans
// collected before the replacement valid, and the spaces stop the text on both sides from fusing
// into a new token. Patterns are applied in list order, each to the result of the one before.
QString blanked(QString text, const QList<const QRegularExpression *> &patterns) {
    for (const QRegularExpression *re : patterns) {
        QList<QPair<qsizetype, qsizetype>> spans;
        for (auto it = re->globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            spans.append({m.capturedStart(), m.capturedLength()});
        }
        for (const auto &[at, length] : spans) text.replace(at, length, QString(length, u' '));
    }
    return text;
}

struct Difference {
    QStringList missing, extra;
    bool empty() const { return missing.isEmpty() && extra.isEmpty(); }
    QString detail() const {
        QStringList parts;
        if (!missing.isEmpty()) parts << QStringLiteral("missing ") + missing.join(QStringLiteral(", "));
        if (!extra.isEmpty()) parts << QStringLiteral("extra ") + extra.join(QStringLiteral(", "));
        return parts.join(QStringLiteral("; "));
    }
};

// A multiset difference: a token is listed once for each occurrence that lacks a counterpart. With
// "3" twice in the source and once in the target, missing holds one "3". The lists are sorted as
// text, so "10" comes before "2", and the same input gives the same message.
Difference difference(const Counts &source, const Counts &target) {
    Difference d;
    QStringList tokens = source.keys();
    for (const QString &t : target.keys())
        if (!source.contains(t)) tokens << t;
    for (const QString &t : tokens) {
        const int s = source.value(t), g = target.value(t);
        for (int i = g; i < s; ++i) d.missing << t;
        for (int i = s; i < g; ++i) d.extra << t;
    }
    std::sort(d.missing.begin(), d.missing.end());
    std::sort(d.extra.begin(), d.extra.end());
    return d;
}

bool heading_line(const QString &line) { return DIAGRAM_HEADING().match(line).hasMatch(); }

// Heading lines stay out of the token counts because check_translation already compares them
// whole, line against line.
QString body_of(const QStringList &lines) {
    QStringList body;
    for (const QString &line : lines)
        if (!heading_line(line)) body << line;
    return body.join(u'\n');
}

int total_messages(const Issues &issues) {
    int n = 0;
    for (const auto &[language, messages] : issues) n += static_cast<int>(messages.size());
    return n;
}

// Drops the languages without messages. checked() returns an entry for every language, passing or
// not, so stored issues go through here first.
Issues non_empty(const Issues &issues) {
    Issues out;
    for (const auto &entry : issues)
        if (!entry.second.isEmpty()) out << entry;
    return out;
}

// One entry per requested language, with an empty list for a language that passes. Success is
// therefore total_messages() == 0; issues.isEmpty() would not show it.
Issues checked(const PageItem &item, const Texts &entry, const QStringList &languages) {
    Issues out;
    for (const QString &language : languages)
        out.append({language, check_translation(item.cn, text_of(entry, language), language)});
    return out;
}

// Builds the one-element array sent as previous_problems. With an answer it holds the messages by
// language, empty lists included, and the rejected texts; without one the issues become a plain
// sentence and the rejected answer is null.
OrderedJson problem(const PageItem &item, const std::optional<Texts> &entry, const Issues &issues) {
    OrderedJson p = OrderedJson::make_object();
    p.set(QStringLiteral("page"), item.id);
    if (entry) {
        OrderedJson by_language = OrderedJson::make_object();
        for (const auto &[language, messages] : issues) by_language.set(language, strings(messages));
        p.set(QStringLiteral("issues"), by_language);
        p.set(QStringLiteral("rejected_answer"), texts_json(*entry));
    } else {
        p.set(QStringLiteral("issues"), QStringLiteral("missing or invalid answer"));
        p.set(QStringLiteral("rejected_answer"), QJsonValue());
    }
    return OrderedJson::make_array({p});
}

// The agent's answer to one request; a content error in the answer counts as no page answered.
template <class Parse>
QMap<QString, Texts> answered(translator::EditorAgent &agent, const Request &request, Parse parse) {
    // The call stands outside the try block on purpose of control flow: whatever the agent throws
    // reaches the caller, while a ValueError from reading the answer becomes an empty map, which
    // sends every page of the request down the path for unanswered pages.
    const QString raw = agent.call(request.instruction, request.payload_text());
    try {
        return parse(raw);
    } catch (const core::ValueError &) {
        return {};
    }
}

QMap<QString, Texts> parse_pages(const QString &raw, const QList<PageItem> &pages, const QStringList &languages,
                                 const QString &no_pages) {
    // Only ids of the requested pages are looked up, so additional pages in an answer are ignored.
    // A page is taken whole or not at all: if one requested language is not a string, the page is
    // left out. An empty string does get through here and is reported later by check_translation.
    const QJsonValue value = translator::model_json(raw);
    const QJsonValue members = value.toObject().value(QStringLiteral("pages"));
    // Reading the member before this test is harmless, because Qt turns a value that is not an
    // object into an empty object, whose "pages" is then undefined and fails here.
    if (!value.isObject() || !members.isObject()) throw core::ValueError(no_pages);
    const QJsonObject answer = members.toObject();
    QMap<QString, Texts> out;
    for (const PageItem &item : pages) {
        const QJsonValue page = answer.value(item.id);
        if (!page.isObject()) continue;
        Texts texts;
        bool complete = true;
        for (const QString &language : languages) {
            const QJsonValue text = page.toObject().value(language);
            if (!text.isString()) {
                complete = false;
                break;
            }
            texts.append({language, text.toString().trimmed()});
        }
        if (complete) out.insert(item.id, texts);
    }
    return out;
}

} // namespace

// This order runs through texts, issues and the loading of correction rules: English first, then
// Ukrainian.
const QStringList &TARGETS() {
    static const QStringList targets = {QStringLiteral("en"), QStringLiteral("uk")};
    return targets;
}

// Pads but never cuts: page 12 gives "p0012" and page 12345 gives "p12345".
QString PageItem::page_id(int page) { return QStringLiteral("p%1").arg(page, 4, 10, QLatin1Char('0')); }

PageItem PageItem::of(int page, const QString &cn) { return PageItem{page_id(page), page, cn, {}, {}}; }

QString PageItem::text(const QString &language) const {
    if (language == u"cn") return cn;
    if (language == u"en") return en;
    if (language == u"uk") return uk;
    return {};
}

OrderedJson GlossaryEntry::to_json() const {
    OrderedJson o = OrderedJson::make_object();
    for (const auto &[key, value] :
         {std::pair{"cn", cn}, {"en", en}, {"uk", uk}, {"avoid_en", avoid_en}, {"avoid_uk", avoid_uk}, {"note", note}})
        if (!value.isEmpty()) o.set(QString::fromLatin1(key), value);
    return o;
}

// The first match wins, and a language that is not there gives an empty string, which
// check_translation reports as an empty translation.
QString text_of(const Texts &texts, const QString &language) {
    for (const auto &[l, text] : texts)
        if (l == language) return text;
    return {};
}

QString Request::payload_text() const { return QString::fromUtf8(payload.to_text(-1)); }

// ---- glossary

QList<GlossaryEntry> load_glossary(const QString &thesaurus, const std::optional<QString> &corrections,
                                   const std::optional<QString> &namespace_) {
    // QMap sorts its keys, so the order in which forms are first met is kept separately; it
    // becomes the order of the entries.
    QStringList order;
    QMap<QString, QList<GlossaryEntry>> candidates;
    for (const thesaurus::ThesaurusEntry &card : thesaurus::load_thesaurus(thesaurus)) {
        const QString en = thesaurus::term_of(card.terms, QStringLiteral("en"));
        const QString uk = thesaurus::term_of(card.terms, QStringLiteral("uk"));
        // A card needs both target terms to take part. Correction rules, applied further down, may
        // fill in one language alone.
        if (en.isEmpty() || uk.isEmpty()) continue;
        // A note longer than the limit is dropped whole; a shortened one could lose its meaning.
        const QString note = card.note.size() <= NOTE_LIMIT ? card.note : QString();
        QStringList forms = {thesaurus::term_of(card.terms, QStringLiteral("cn"))};
        for (const auto &[language, aliases] : card.aliases)
            if (language == u"cn") forms += aliases;
        // The main term and its aliases may repeat each other; one card adds one candidate per
        // form.
        QStringList seen;
        for (const QString &form : forms) {
            if (form.isEmpty() || seen.contains(form)) continue;
            seen << form;
            if (!candidates.contains(form)) order << form;
            candidates[form].append(GlossaryEntry{form, en, uk, {}, {}, note});
        }
    }
    QList<GlossaryEntry> entries;
    QMap<QString, qsizetype> index;
    for (const QString &form : order) {
        const QList<GlossaryEntry> &all = candidates[form];
        // Cards sharing a form agree when both target terms are the same; notes are not compared,
        // and the first card's note is the one kept. If one card says "cut" and another
        // "cross-cut" for a form, neither is used.
        const bool agreed = std::all_of(all.begin(), all.end(), [&](const GlossaryEntry &c) {
            return c.en == all.front().en && c.uk == all.front().uk;
        });
        if (!agreed) continue;
        index.insert(form, entries.size());
        entries << all.front();
    }
    if (!corrections || !QFile::exists(*corrections)) return entries;
    const translator::CorrectionStore store(*corrections);
    for (const QString &language : TARGETS()) {
        for (const JsonRecord &rule : store.load(namespace_, true, QStringLiteral("cn"), language)) {
            // A rule applies to its source and to each semicolon-separated form. Splitting an
            // empty field or a trailing semicolon leaves empty pieces, which the loop skips.
            QStringList forms = {rule.text(QStringLiteral("source")).trimmed()};
            for (const QString &f : rule.text(QStringLiteral("forms")).split(u';')) forms << f.trimmed();
            QStringList seen;
            for (const QString &form : forms) {
                if (form.isEmpty() || seen.contains(form)) continue;
                seen << form;
                // A form no entry has yet starts with its Chinese alone. This also brings back a
                // form that was left out because its cards disagreed.
                if (!index.contains(form)) {
                    index.insert(form, entries.size());
                    entries << GlossaryEntry{form, {}, {}, {}, {}, {}};
                }
                // The reference is taken after the append above, since growing the list can move
                // its elements. A later rule for the same form and language replaces the preferred
                // term, while avoid and note are replaced only by non-empty ones. The note is
                // shared by both languages, so a Ukrainian rule, loaded second, can replace the
                // English rule's note.
                GlossaryEntry &e = entries[index[form]];
                const QString preferred = rule.text(QStringLiteral("preferred"));
                const QString avoid = rule.text(QStringLiteral("avoid"));
                (language == u"en" ? e.en : e.uk) = preferred;
                if (!avoid.isEmpty()) (language == u"en" ? e.avoid_en : e.avoid_uk) = avoid;
                if (!rule.text(QStringLiteral("note")).isEmpty()) e.note = rule.text(QStringLiteral("note"));
            }
        }
    }
    return entries;
}

// Goes through the forms from longest to shortest and marks the characters they take. A shorter
// form counts only if some occurrence has at least one unmarked character. In "小飞挂角小飞" the form
// "小飞挂" takes characters 0 to 2; "小飞" is then hidden at 0 but still a hit because of 4.
QList<GlossaryEntry> glossary_hits(const QString &text, const QList<GlossaryEntry> &entries) {
    QList<qsizetype> by_length(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) by_length[i] = i;
    // The stable sort leaves forms of equal length in glossary order.
    std::stable_sort(by_length.begin(), by_length.end(),
                     [&](qsizetype a, qsizetype b) { return entries[a].cn.size() > entries[b].cn.size(); });
    std::vector<bool> covered(static_cast<size_t>(text.size()), false);
    struct Hit {
        qsizetype first, rank, entry;
    };
    // Where each character stands: a form is looked for only where its first character is.
    QHash<char16_t, QList<qsizetype>> starts;
    for (qsizetype i = 0; i < text.size(); ++i) starts[text[i].unicode()].append(i);
    const QStringView view(text);
    QList<Hit> hits;
    for (qsizetype rank = 0; rank < by_length.size(); ++rank) {
        const QString &form = entries[by_length[rank]].cn;
        if (form.isEmpty()) continue;
        const auto found = starts.constFind(form.front().unicode());
        if (found == starts.cend()) continue;
        qsizetype first = -1;
        bool hit = false;
        for (const qsizetype at : *found) {
            if (!view.sliced(at).startsWith(form)) continue;
            // The first occurrence is recorded even when a longer form covers it, so "小飞" in the
            // example above gets position 0. It affects the order of the result, not whether the
            // entry is a hit.
            if (first < 0) first = at;
            // startsWith has just proved that the whole form fits from here on, so the range below
            // ends inside covered.
            const auto begin = covered.begin() + at;
            if (std::all_of(begin, begin + form.size(), [](bool c) { return c; })) continue;
            hit = true;
            std::fill(begin, begin + form.size(), true);
        }
        if (hit) hits.append({first, rank, by_length[rank]});
    }
    // Hits at the same position keep the order in which they were found, the longer form first.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) { return a.first < b.first; });
    QList<GlossaryEntry> out;
    for (const Hit &h : hits) out << entries[h.entry];
    return out;
}

// ---- requests and answers

Request translation_request(const QList<PageItem> &pages, const QList<GlossaryEntry> &glossary,
                            const std::optional<OrderedJson> &retry_issues) {
    OrderedJson payload = OrderedJson::make_object();
    payload.set(QStringLiteral("glossary"), glossary_json(pages, glossary));
    QList<OrderedJson> items;
    for (const PageItem &p : pages)
        items << OrderedJson::make_object({{QStringLiteral("id"), p.id}, {QStringLiteral("cn"), p.cn}});
    payload.set(QStringLiteral("pages"), OrderedJson::make_array(items));
    QString instruction = INSTRUCTION();
    // The added sentence refers to the payload member by name, so the key "previous_problems" and
    // the wording must change together. The same holds for edit_request.
    if (retry_issues) {
        payload.set(QStringLiteral("previous_problems"), *retry_issues);
        instruction += QStringLiteral("\nA previous answer for these pages was rejected; previous_problems lists why. "
                                      "Fix exactly those problems.");
    }
    return {instruction, payload};
}

Request edit_request(const QList<PageItem> &pages, const QList<GlossaryEntry> &glossary, const QStringList &languages,
                     const std::optional<OrderedJson> &retry_issues) {
    OrderedJson payload = OrderedJson::make_object();
    // Names the languages to edit. Every page below still carries both translations, so the agent
    // sees the other one even when only one is asked for.
    payload.set(QStringLiteral("edit"), strings(languages));
    payload.set(QStringLiteral("glossary"), glossary_json(pages, glossary));
    QList<OrderedJson> items;
    for (const PageItem &p : pages)
        items << OrderedJson::make_object({{QStringLiteral("id"), p.id},
                                           {QStringLiteral("cn"), p.cn},
                                           {QStringLiteral("en"), p.en},
                                           {QStringLiteral("uk"), p.uk}});
    payload.set(QStringLiteral("pages"), OrderedJson::make_array(items));
    QString instruction = EDIT_INSTRUCTION();
    if (retry_issues) {
        payload.set(QStringLiteral("previous_problems"), *retry_issues);
        instruction += QStringLiteral(
            "\nA previous edit of these pages was rejected; previous_problems lists why. Fix exactly those problems.");
    }
    return {instruction, payload};
}

// Both target languages are required here, whereas parse_edit_response requires just the edited
// ones.
QMap<QString, Texts> parse_response(const QString &raw, const QList<PageItem> &pages) {
    return parse_pages(raw, pages, TARGETS(), QStringLiteral("Translator answer has no pages object"));
}

QMap<QString, Texts> parse_edit_response(const QString &raw, const QList<PageItem> &pages,
                                         const QStringList &languages) {
    return parse_pages(raw, pages, languages, QStringLiteral("Editor answer has no pages object"));
}

// ---- validation

QStringList check_translation(const QString &source, const QString &target, const QString &language) {
    // An empty text ends the check at once; otherwise each lost token would add a message that
    // says nothing more.
    if (target.trimmed().isEmpty()) return {QStringLiteral("Empty translation")};
    QStringList messages;
    const QStringList source_lines = source.split(u'\n');
    const QStringList target_lines = target.split(u'\n');
    if (source_lines.size() != target_lines.size())
        messages
            << QStringLiteral("Line count %1 differs from source %2").arg(target_lines.size()).arg(source_lines.size());
    // Lines are compared by position as far as both texts go. A line inserted near the top shifts
    // the rest, so heading messages may follow the line count message.
    for (qsizetype i = 0; i < std::min(source_lines.size(), target_lines.size()); ++i) {
        const QString &s = source_lines[i], &t = target_lines[i];
        if (heading_line(s) && s.trimmed() != t.trimmed()) messages << QStringLiteral("Diagram heading changed");
        if (s.startsWith(u'#') != t.startsWith(u'#')) messages << QStringLiteral("Heading markers differ");
    }
    // is_cjk covers ideographs; full-width punctuation such as U+FF0C lies outside its ranges and
    // raises no message.
    if (std::any_of(target.begin(), target.end(), [](QChar c) { return is_cjk(c); }))
        messages << QStringLiteral("Chinese characters left in translation");

    const QString source_body = body_of(source_lines), target_body = body_of(target_lines);
    struct Tokens {
        Counts references, links, moves, labels;
        qsizetype marks = 0;
    };
    // The order of blanking decides what a digit or capital counts as. In "A-2-3 黑5 3-4" the
    // reference "A-2-3" is counted once, then hidden along with the point name "3-4", so 5 is the
    // only move number and there is no point label.
    const auto tokens = [](const QString &body) {
        Tokens t;
        t.references = count(body, diagram_reference());
        t.links = count(body, page_link());
        t.moves = count(blanked(body, {&diagram_reference(), &page_link(), &point_name()}), move_number());
        t.labels = count(blanked(body, {&diagram_reference(), &page_link()}), point_label());
        t.marks = body.count(u'×');
        return t;
    };
    const Tokens s = tokens(source_body), t = tokens(target_body);
    for (const auto &[name, a, b] : {std::tuple{"Diagram references", &s.references, &t.references},
                                     {"Page links", &s.links, &t.links},
                                     {"Move numbers", &s.moves, &t.moves},
                                     {"Point labels", &s.labels, &t.labels}}) {
        const Difference d = difference(*a, *b);
        if (d.empty()) continue;
        // The address comparison picks out the label row. An English text may have additional "A"s
        // if nothing is missing, every surplus label is "A", and there are at least as many
        // sentence-opening articles. With "B" in the source, "A hane at B" has one surplus "A" and
        // one article, so it passes.
        if (language == u"en" && a == &s.labels && d.missing.isEmpty() &&
            std::all_of(d.extra.begin(), d.extra.end(), [](const QString &x) { return x == u"A"; }) &&
            count(target_body, leading_article()).value(QStringLiteral("A")) >= d.extra.size())
            continue;
        messages << QString::fromLatin1(name) + QStringLiteral(" differ: ") + d.detail();
    }
    if (s.marks != t.marks) messages << QStringLiteral("Marked-stone symbols (×) differ");
    // Matters only if the source body has a Latin capital that could be a label. The body is not
    // blanked here, so the letter of a diagram reference counts as well.
    if (language == u"uk" && cyrillic_lookalike().match(target_body).hasMatch() &&
        point_label().match(source_body).hasMatch())
        messages << QStringLiteral("Possible Cyrillic letter used as a point label");
    return messages;
}

// ---- batches

QList<QList<PageItem>> TranslationBatches::batches(const QList<PageItem> &pages, int size, int max_chars) {
    QList<QList<PageItem>> out;
    QList<PageItem> current;
    qsizetype length = 0;
    for (const PageItem &item : pages) {
        // A batch closes before the item that would overfill it. With max_chars 100, pages of 60,
        // 50 and 120 characters give three batches; the test for a non-empty batch lets the 120 in
        // alone instead of emitting an empty batch. Page order is kept.
        if (!current.isEmpty() && (current.size() >= size || length + item.cn.size() > max_chars)) {
            out << current;
            current.clear();
            length = 0;
        }
        current << item;
        length += item.cn.size();
    }
    if (!current.isEmpty()) out << current;
    return out;
}

BatchResult TranslationBatches::translate_batch(translator::EditorAgent &agent, const QList<PageItem> &batch,
                                                const QList<GlossaryEntry> &glossary) {
    // The inner function holds its own copy of the pages, since it is called after the list passed
    // to parse may be gone.
    const auto parse = [](const QList<PageItem> &pages) {
        return [pages](const QString &raw) { return parse_response(raw, pages); };
    };
    const QMap<QString, Texts> first = answered(agent, translation_request(batch, glossary), parse(batch));
    BatchResult result;
    struct Retry {
        PageItem item;
        std::optional<Texts> entry;
        Issues issues;
    };
    QList<Retry> retries;
    // Passing pages are settled here; the others are queued with their answer and messages. A
    // batch of n pages thus costs at most n + 1 calls.
    for (const PageItem &item : batch) {
        if (!first.contains(item.id)) {
            retries.append({item, std::nullopt, {}});
            continue;
        }
        const Texts entry = first[item.id];
        const Issues issues = checked(item, entry, TARGETS());
        if (total_messages(issues) == 0) result.insert(item.id, PageResult{entry, {}});
        else retries.append({item, entry, issues});
    }
    for (const Retry &r : retries) {
        const QMap<QString, Texts> again = answered(
            agent, translation_request({r.item}, glossary, problem(r.item, r.entry, r.issues)), parse({r.item}));
        std::optional<Texts> kept = r.entry;
        Issues issues = r.issues;
        if (again.contains(r.item.id)) {
            const Texts entry = again[r.item.id];
            const Issues retry_issues = checked(r.item, entry, TARGETS());
            // The second answer wins a tie: with three messages on the first answer, a retry with
            // three replaces it and one with four does not. If there was no first answer, the
            // retry is kept whatever its messages.
            if (!kept || total_messages(retry_issues) <= total_messages(issues)) {
                kept = entry;
                issues = retry_issues;
            }
        }
        // A page unanswered both times gets no entry, so callers must look for ids that are absent
        // from the result.
        if (kept) result.insert(r.item.id, PageResult{kept, non_empty(issues)});
    }
    return result;
}

BatchResult TranslationBatches::edit_batch(translator::EditorAgent &agent, const QList<PageItem> &batch,
                                           const QList<GlossaryEntry> &glossary, const QStringList &languages) {
    const auto parse = [&languages](const QList<PageItem> &pages) {
        return [pages, languages](const QString &raw) { return parse_edit_response(raw, pages, languages); };
    };
    const QMap<QString, Texts> first = answered(agent, edit_request(batch, glossary, languages), parse(batch));
    BatchResult result;
    // Each page of the batch ends with an entry here, unlike in translate_batch: either a text
    // without issues, or no text and the issues that explain why.
    for (const PageItem &item : batch) {
        std::optional<Texts> entry;
        Issues issues;
        if (first.contains(item.id)) {
            entry = first[item.id];
            issues = checked(item, *entry, languages);
            if (total_messages(issues) == 0) {
                result.insert(item.id, PageResult{entry, {}});
                continue;
            }
        }
        const QMap<QString, Texts> again = answered(
            agent, edit_request({item}, glossary, languages, problem(item, entry, issues)), parse({item}));
        if (again.contains(item.id)) {
            // A retry is judged on its own and is not weighed against the first answer. If it
            // still has messages, those are reported and the text is discarded.
            const Issues retry_issues = checked(item, again[item.id], languages);
            if (total_messages(retry_issues) == 0) {
                result.insert(item.id, PageResult{again[item.id], {}});
                continue;
            }
            result.insert(item.id, PageResult{std::nullopt, non_empty(retry_issues)});
        } else if (entry) {
            result.insert(item.id, PageResult{std::nullopt, non_empty(issues)});
        } else {
            // Neither request gave a complete answer, so there are no check messages to report; a
            // fixed one keeps the failure visible.
            result.insert(item.id, PageResult{std::nullopt,
                                              {{QStringLiteral("uk"), {QStringLiteral("No usable edit returned")}}}});
        }
    }
    return result;
}

} // namespace eklo::book::workflows
