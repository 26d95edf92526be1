/*
 * Builds per-language titles, questions and explanations from two kinds of input: a problem's SGF
 * string and the page texts of a book. On the SGF path the root node is cut out, its properties
 * are scanned, and the first C and N values are unescaped and split at language tags. On the book
 * path the rows are grouped into pages, the pages are walked in page order, and the caption and
 * text at a diagram marker go to the diagram linked at that position. Both paths yield
 * ProblemTextEntry lists, which the last two functions test for questions that are not blank.
 */
#include "eklo_problems/ingest/problem_texts.h"

#include "eklo_problems/ingest/sgf_property_scan.h"
#include "eklo_shared/sgf/multilingual_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace eklo::problems {

namespace {

// Lets \b, \s and \d follow Unicode, so a Cyrillic letter next to a word counts as part of it.
constexpr auto UNICODE = QRegularExpression::UseUnicodePropertiesOption;

// Two or three ASCII letters, a colon and the rest: "EN: Black to play" captures "EN" and "Black
// to play", while "Note: x" has four letters and is no tag. The dot also takes line breaks, since
// a title part may hold one and would otherwise fail to match.
const QRegularExpression &language_tag() {
    static const QRegularExpression re(QStringLiteral(R"(^([A-Za-z]{2,3}):\s*(.*)$)"),
                                       UNICODE | QRegularExpression::DotMatchesEverythingOption);
    return re;
}

// The English word must stand alone, so "Problem 5" matches and "problems" does not. The other
// pieces are sought anywhere in the lower-cased text, because the Cyrillic stem takes endings
// ("Задача 5") and \b does not split words in text written without spaces.
bool has_problem_word(const QString &text) {
    static const QRegularExpression word(QStringLiteral(R"(\bproblem\b)"),
                                         UNICODE | QRegularExpression::CaseInsensitiveOption);
    if (word.match(text).hasMatch()) return true;
    const QString lower = text.toLower();
    for (const char16_t *piece : {u"задач", u"問題", u"问题", u"문제"})
        if (lower.contains(QString::fromUtf16(piece))) return true;
    return false;
}

// Works like has_problem_word. A caption may pass both tests; associate_book_text then treats it
// as a problem.
bool has_answer_word(const QString &text) {
    static const QRegularExpression word(QStringLiteral(R"(\banswer\b)"),
                                         UNICODE | QRegularExpression::CaseInsensitiveOption);
    if (word.match(text).hasMatch()) return true;
    const QString lower = text.toLower();
    for (const char16_t *piece : {u"відповід", u"ответ", u"解答", u"答案", u"정답"})
        if (lower.contains(QString::fromUtf16(piece))) return true;
    return false;
}

std::optional<QString> non_empty(const QString &s) {
    if (s.isEmpty()) return std::nullopt;
    return s;
}

// A tagged line opens its language's section and untagged lines continue it, so "EN: Black to
// play", "and live", "RU: Ход" gives en "Black to play\nand live" and ru "Ход". A tag that comes
// again adds to its earlier section. Once there is a tag, text before the first one is dropped,
// and a section with no text yields no entry. Without tags the whole comment belongs to the
// default language.
std::map<QString, QString> comment_languages(const QString &comment, const QString &default_language) {
    std::map<QString, QString> out;
    const QString trimmed = comment.trimmed();
    std::map<QString, QStringList> sections;
    QString current;
    bool tagged = false;
    // Lines as the suite's comment codec reads them: also at the two characters "\n" that the
    // reader's books store between the languages, which would otherwise stay in the question.
    for (const QString &raw_line : shared::comment_lines(trimmed)) {
        const QString line = raw_line.trimmed();
        const QRegularExpressionMatch m = language_tag().match(line);
        if (m.hasMatch()) {
            tagged = true;
            current = m.captured(1).toLower();
            sections[current].append(m.captured(2));
        } else if (tagged) {
            sections[current].append(line);
        }
    }
    if (tagged) {
        for (const auto &[lang, lines] : sections) {
            const QString text = lines.join(u'\n').trimmed();
            if (!text.isEmpty()) out[lang] = text;
        }
    } else if (!trimmed.isEmpty()) {
        out[default_language] = trimmed;
    }
    return out;
}

// "EN: Corner|RU: Угол" gives two titles. When at least one part has a tag with text after it, the
// other parts are dropped; otherwise the whole name, bars included, becomes the default language's
// title. For a repeated tag the last part wins, whereas comment sections are joined.
std::map<QString, QString> title_languages(const QString &name, const QString &default_language) {
    std::map<QString, QString> out;
    for (const QString &part : name.split(u'|')) {
        const QRegularExpressionMatch m = language_tag().match(part.trimmed());
        if (m.hasMatch() && !m.captured(2).trimmed().isEmpty()) out[m.captured(1).toLower()] = m.captured(2).trimmed();
    }
    if (out.empty() && !name.trimmed().isEmpty()) out[default_language] = name.trimmed();
    return out;
}

} // namespace

// Brackets are tracked so that ";", "(" and ")" inside a value do not end the node:
// "(;C[a;b]N[x];B[aa])" gives "C[a;b]N[x]". Text without a ";" gives a null string, and a node
// that is never closed runs to the end of the text.
QString sgf_root_node_text(const QString &sgf) {
    const qsizetype n = sgf.size();
    qsizetype start = -1;
    bool in_value = false;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sgf[i];
        if (in_value) {
            // Steps over the escaped character, so "\]" does not close the value.
            if (c == u'\\') ++i;
            else if (c == u']') in_value = false;
            continue;
        }
        if (c == u'[') {
            in_value = true;
            continue;
        }
        if (start < 0) {
            if (c == u';') start = i + 1;
            continue;
        }
        if (c == u';' || c == u'(' || c == u')') return sgf.sliced(start, i - start);
    }
    return start < 0 ? QString() : sgf.sliced(start);
}

QString unescape_problem_text(const QString &raw) {
    QString soft = raw;
    // Soft breaks go first: the loop below would remove just the backslash and leave the line
    // break in the text.
    soft.replace(QStringLiteral("\\\r\n"), QString()).replace(QStringLiteral("\\\n"), QString());
    QString out;
    out.reserve(soft.size());
    for (qsizetype i = 0; i < soft.size(); ++i) {
        // The character after a backslash is copied unchecked, so "a\]b" becomes "a]b". A
        // backslash at the very end has nothing to escape and stays.
        if (soft[i] == u'\\' && i + 1 < soft.size()) ++i;
        out += soft[i];
    }
    return out.trimmed();
}

// Works line by line, so emphasis marks on different lines are not paired: "## **Problem 1**"
// becomes "Problem 1".
QString plain_text_form(const QString &text) {
    static const QRegularExpression heading(QStringLiteral(R"(^#{1,6}\s*)"), UNICODE);
    static const QRegularExpression emphasis(QStringLiteral(R"(\*{1,3}([^*]+?)\*{1,3})"), UNICODE);
    QStringList lines;
    bool after_text = false;
    for (const QString &raw : text.trimmed().split(u'\n')) {
        QString line = raw.trimmed();
        if (line.isEmpty()) {
            // A blank line is kept just after a text line, which shrinks a run to one; the final
            // trim removes a trailing one.
            if (after_text) lines.append(QString());
            after_text = false;
            continue;
        }
        line.remove(heading);
        line.replace(emphasis, QStringLiteral("\\1"));
        lines.append(line);
        after_text = true;
    }
    return lines.join(u'\n').trimmed();
}

QList<ProblemTextEntry> extract_problem_texts(const QString &sgf, const QString &default_language,
                                              const std::optional<QString> &fallback_title) {
    QString language = default_language.trimmed().toLower();
    if (language.isEmpty()) language = QStringLiteral("en");
    QString comment, name;
    bool have_comment = false, have_name = false;
    for (const ScannedProperty &p : scan_sgf_properties(sgf_root_node_text(sgf))) {
        if (p.values.isEmpty()) continue;
        // The first C and the first N that have a value count, and of those the first value; later
        // ones are ignored.
        if (!have_comment && p.identifier == u"C") {
            comment = unescape_problem_text(p.values.first());
            have_comment = true;
        } else if (!have_name && p.identifier == u"N") {
            name = unescape_problem_text(p.values.first());
            have_name = true;
        }
    }
    const std::map<QString, QString> questions = comment_languages(comment, language);
    std::map<QString, QString> titles = title_languages(name, language);
    // The fallback title is used when the name gave no title in any language, and it goes under
    // the default language even if the questions are in others.
    if (titles.empty() && fallback_title && !fallback_title->trimmed().isEmpty())
        titles[language] = fallback_title->trimmed();
    // Merges both sides by language and sorts by code: a question in en and a title in ru give two
    // entries, each with the other field absent.
    std::map<QString, ProblemTextEntry> entries;
    for (const auto &[lang, q] : questions) entries[lang].question = non_empty(q);
    for (const auto &[lang, t] : titles) entries[lang].title = non_empty(t);
    QList<ProblemTextEntry> out;
    for (auto &[lang, entry] : entries) {
        entry.language_code = lang;
        out.append(entry);
    }
    return out;
}

BookTextAssociation associate_book_text(const QList<BookTextRow> &rows) {
    struct Page {
        int page_number = 0;
        QString language;
        QString content;
        std::map<std::pair<int, int>, qint64> links;
    };
    // A page comes once per diagram link, so rows with the same page id and language are merged
    // here. Page number and content are taken from the first of them; the later rows add links.
    std::map<std::pair<qint64, QString>, Page> pages;
    for (const BookTextRow &row : rows) {
        const auto key = std::make_pair(row.page_id, row.language.toLower());
        auto [it, inserted] = pages.try_emplace(key);
        Page &page = it->second;
        if (inserted) {
            page.page_number = row.page_number;
            page.language = row.language.toLower();
            page.content = row.content.value_or(QString());
        }
        // The first row for a position and n_var keeps the link. A row without a position still
        // contributes its page text.
        if (row.position_on_page)
            page.links.try_emplace({*row.position_on_page, row.n_var.value_or(0)}, row.diagram_id);
    }
    std::vector<const Page *> ordered;
    for (const auto &[key, page] : pages) ordered.push_back(&page);
    // The map is ordered by page id, but a question carries over to later pages, so the pages must
    // be walked by page number.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Page *a, const Page *b) {
        return std::tie(a->page_number, a->language) < std::tie(b->page_number, b->language);
    });

    // "@DIAGRAM12:Problem 3@" gives position 12 and the caption "Problem 3"; the caption ends at
    // the next "@".
    static const QRegularExpression marker(QStringLiteral(R"(@DIAGRAM(\d+):([^@]*)@)"),
                                           UNICODE | QRegularExpression::CaseInsensitiveOption);
    BookTextAssociation out;
    // The latest shared question per language. It outlives its page, so problems on following
    // pages get it until another page brings a new one.
    QMap<QString, std::optional<QString>> current_question;
    for (const Page *page : ordered) {
        struct Marker {
            qsizetype start, end;
            int position;
            QString caption;
        };
        std::vector<Marker> markers;
        for (auto it = marker.globalMatch(page->content); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString digits = m.captured(1);
            // A number of more than six digits becomes -1 without being converted, so the position
            // cannot overflow an int.
            markers.push_back({m.capturedStart(), m.capturedEnd(), digits.size() > 6 ? -1 : digits.toInt(),
                               plain_text_form(m.captured(2))});
        }
        const auto first_task = std::find_if(markers.begin(), markers.end(),
                                             [](const Marker &m) { return has_problem_word(m.caption); });
        if (first_task != markers.end()) {
            QStringList lines, prose;
            // The text above the first problem marker is the question shared by the problems after
            // it. Prose is preferred to headings: "# Chapter 2" followed by "Black to play" gives
            // "Black to play".
            for (const QString &line : page->content.first(first_task->start).split(u'\n')) {
                if (line.trimmed().isEmpty()) continue;
                lines.append(line);
                if (!line.trimmed().startsWith(u'#')) prose.append(line);
            }
            QString prefix;
            if (!prose.isEmpty()) {
                prefix = plain_text_form(prose.join(u'\n'));
            } else {
                QStringList kept;
                for (const QString &line : lines) {
                    const QString plain = plain_text_form(line);
                    // With headings alone, those naming a problem are left out: "## Problem 5" is
                    // a label, while "# Black to live" can serve as the question.
                    if (!has_problem_word(plain)) kept.append(plain);
                }
                prefix = kept.join(u'\n').trimmed();
            }
            if (!prefix.isEmpty()) current_question[page->language] = prefix;
        }
        for (size_t i = 0; i < markers.size(); ++i) {
            const Marker &m = markers[i];
            // The segment ends at the next marker of whatever kind, even one that is skipped
            // below, or at the end of the page.
            const qsizetype seg_end = i + 1 < markers.size() ? markers[i + 1].start : page->content.size();
            const QString segment = plain_text_form(page->content.sliced(m.end, seg_end - m.end));
            const bool task = has_problem_word(m.caption);
            if (!task && !has_answer_word(m.caption)) continue;
            std::optional<qint64> diagram;
            // Several diagrams can share a position. A problem tries n_var 0 first and an answer
            // 1, so with links (4, 0) and (4, 1) an answer marker at 4 picks the second; if just
            // one exists, both kinds of marker use it.
            for (int n_var : task ? std::array{0, 1, 2} : std::array{1, 0, 2}) {
                const auto found = page->links.find({m.position, n_var});
                if (found != page->links.end()) {
                    diagram = found->second;
                    break;
                }
            }
            if (!diagram) continue;
            QList<ProblemTextEntry> &entries = out.texts[*diagram];
            auto entry = std::find_if(entries.begin(), entries.end(),
                                      [&](const ProblemTextEntry &e) { return e.language_code == page->language; });
            if (entry == entries.end()) {
                entries.append(ProblemTextEntry{page->language, {}, {}, {}, {}});
                entry = entries.end() - 1;
            }
            if (task) {
                out.problem_diagrams.insert(*diagram);
                if (!entry->title) entry->title = non_empty(m.caption);
                // The shared question fills a gap, and the problem's own segment then replaces it.
                // A segment with an answer word is not taken as a question.
                if (!entry->question) entry->question = current_question.value(page->language);
                if (!segment.isEmpty() && !has_answer_word(segment)) entry->question = segment;
            } else if (!segment.isEmpty()) {
                entry->explanation = segment;
            }
        }
    }
    return out;
}

std::optional<QStringList> questioned_languages(const QList<ProblemTextEntry> &texts) {
    QMap<QString, QString> first;
    for (const ProblemTextEntry &t : texts) {
        if (!t.question) continue;
        // One null question makes the whole result unknown, even when its language already has an
        // earlier question.
        if (t.question->isNull()) return std::nullopt;
        const QString language = t.language_code.toLower();
        // The first question decides for its language even if blank: an empty en question followed
        // by "Black to play" leaves en out.
        if (!first.contains(language)) first.insert(language, *t.question);
    }
    QStringList languages;
    for (auto it = first.cbegin(); it != first.cend(); ++it) {
        // Just the space character counts as blank here, unlike trimmed(): a question made of a
        // single line break is listed.
        for (const QChar c : it.value())
            if (c != u' ') {
                languages.append(it.key());
                break;
            }
    }
    return languages;
}

std::optional<bool> stored_question(const QList<ProblemTextEntry> &texts) {
    const std::optional<QStringList> languages = questioned_languages(texts);
    if (!languages) return std::nullopt;
    return !languages->isEmpty();
}

} // namespace eklo::problems
