/*
 * Rebuilds the lists on contents pages in memory and reads the field that names such pages.
 * contents_updates checks the entries, lets find_list cut a page into the prose before, the list
 * and the prose after, then gives an entry to one of the lists by its page number and joins the
 * three parts again. contents_list_line writes the form that contents_list_line_page reads, which
 * is how a later run finds a list written here. The two field functions share page_spans and so
 * refuse the same input. Refusals are thrown as core::ValueError before any result is returned.
 */
#include "eklo_book/editor/wud_text/book_toc_sync.h"

#include "eklo_core/errors.h"

#include <QRegularExpression>
#include <algorithm>
#include <set>
#include <tuple>

namespace eklo::book::wud_text {

namespace {

// The greedy middle part makes the last link on the line count: "- See pg3 pg12" gives 12. The
// lookbehind wants no letter, digit or underscore before "pg", so "- Titlepg12" is not a list
// line.
const QRegularExpression &list_line_pattern() {
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*[-+•]\s+.*(?<![\p{L}\p{N}_])pg(\d+)\s*$)"),
                                            QRegularExpression::UseUnicodePropertiesOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

// Lines with their line breaks; a final line without one is kept as it is.
QStringList lines_with_breaks(const QString &text) {
    // Joining the pieces gives the text back exactly, which find_list relies on to keep the prose
    // unchanged. An empty text gives no pieces.
    QStringList lines;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) {
            lines << text.mid(start);
            break;
        }
        lines << text.mid(start, end - start + 1);
        start = end + 1;
    }
    return lines;
}

bool blank(const QString &text) { return text.trimmed().isEmpty(); }

struct PageList {
    QString before, after;
    int boundary = 0;
    bool ends_with_break = true; // whether the old list's last line had its line break
};

// The boundary is the smallest linked page, wherever it stands: links 14, 12, 20 give 12. Blank
// lines among the list lines are accepted but go into neither before nor after, so they vanish
// when the list is written again.
PageList find_list(const ContentsPage &page) {
    const QStringList lines = lines_with_breaks(page.text);
    qsizetype first = -1, last = -1;
    int boundary = 0;
    QList<bool> listed(lines.size(), false);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::optional<int> linked = contents_list_line_page(lines[i]);
        if (!linked) continue;
        listed[i] = true;
        if (first < 0 || *linked < boundary) boundary = *linked;
        if (first < 0) first = i;
        last = i;
    }
    if (first < 0)
        throw core::ValueError(
            QStringLiteral("Page %1: no existing contents list with pg links. Select only contents pages.")
                .arg(page.page));
    // Everything from the first to the last list line is replaced, so prose between them would be
    // lost.
    for (qsizetype i = first; i <= last; ++i)
        if (!listed[i] && !blank(lines[i]))
            throw core::ValueError(
                QStringLiteral("Page %1: prose inside the contents list. Separate it before updating.").arg(page.page));
    PageList found;
    found.boundary = boundary;
    for (qsizetype i = 0; i < first; ++i) found.before += lines[i];
    for (qsizetype i = last + 1; i < lines.size(); ++i) found.after += lines[i];
    found.ends_with_break = lines[last].endsWith(u'\n');
    return found;
}

const QString MALFORMED_PAGES = QStringLiteral("Укажите страницы PDF с содержанием, например: 5-8, 12.");
const QString BAD_PAGE_ORDER = QStringLiteral(
    "Номера страниц PDF начинаются с 1; конец диапазона должен быть не меньше начала.");

struct PageSpan {
    qint64 first = 0, last = 0;
};

// An empty field, or an empty part as in "5,,8", fails the pattern and is refused as malformed.
QList<PageSpan> page_spans(const QString &field) {
    static const QRegularExpression part_pattern(QStringLiteral(R"(^(\d+)(?:\s*-\s*(\d+))?$)"));
    QString text = field;
    text.replace(QChar(0x2013), u'-').replace(QChar(0x2014), u'-');
    QList<PageSpan> spans;
    for (const QString &raw : text.split(u',')) {
        const QRegularExpressionMatch match = part_pattern.match(raw.trimmed());
        if (!match.hasMatch()) throw core::ValueError(MALFORMED_PAGES);
        const auto number = [&](int group) {
            const QString digits = match.captured(group);
            // Ten digits or more cannot be a page; compared as a large number, not overflowed.
            return digits.size() > 9 ? qint64(MAX_CONTENTS_PAGE_NUMBER) * 10 : digits.toLongLong();
        };
        PageSpan span{number(1), match.hasCaptured(2) ? number(2) : number(1)};
        if (span.first < 1 || span.last < span.first) throw core::ValueError(BAD_PAGE_ORDER);
        // A part of ten digits has become 1000000 and is caught here. This bound also lets
        // expand_contents_pages loop over a span and narrow its numbers to int.
        if (span.last > MAX_CONTENTS_PAGE_NUMBER)
            throw core::ValueError(
                QStringLiteral("Номера страниц PDF не могут быть больше %1.").arg(MAX_CONTENTS_PAGE_NUMBER));
        spans << span;
    }
    return spans;
}

} // namespace

// Level 3 gives four spaces, levels 1 and 0 give none.
QString contents_list_line(int level, const QString &name, int page) {
    return QString(2 * (std::max(level, 1) - 1), u' ') + QStringLiteral("- ") + name.trimmed() + QStringLiteral(" pg") +
           QString::number(page) + u'\n';
}

std::optional<int> contents_list_line_page(const QString &line) {
    const QRegularExpressionMatch match = list_line_pattern().match(line);
    if (!match.hasMatch()) return std::nullopt;
    bool ok = false;
    const int page = match.captured(1).toInt(&ok);
    // A number too large for int makes the line no list line, so find_list treats it as prose.
    if (!ok) return std::nullopt;
    return page;
}

QList<ContentsChange> contents_updates(const QList<ContentsEntry> &contents, const QList<ContentsPage> &pages) {
    if (contents.isEmpty() ||
        std::any_of(contents.begin(), contents.end(), [](const ContentsEntry &entry) { return blank(entry.name); }))
        throw core::ValueError(QStringLiteral("The TOC is empty or has titles missing in the selected language."));
    // The test is for a missing level, not for zero. The sort and the line writer below
    // dereference level, so this must come first.
    for (const ContentsEntry &entry : contents)
        if (!entry.level)
            throw core::ValueError(
                QStringLiteral(
                    "TOC entry %1 has no level. Assign a level to every TOC entry before generating contents.")
                    .arg(entry.id));

    QList<ContentsPage> ordered = pages;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ContentsPage &a, const ContentsPage &b) { return a.page < b.page; });
    QList<PageList> lists;
    for (const ContentsPage &page : ordered) lists << find_list(page);
    if (lists.isEmpty())
        throw core::ValueError(QStringLiteral("Contents page boundaries must increase; check the selected pages."));
    // Equal boundaries are refused too: the search below takes the last list starting at or before
    // an entry, so the earlier of two equal lists would get nothing from that page on.
    for (qsizetype i = 1; i < lists.size(); ++i)
        if (lists[i].boundary <= lists[i - 1].boundary)
            throw core::ValueError(QStringLiteral("Contents page boundaries must increase; check the selected pages."));

    QList<ContentsEntry> entries = contents;
    // On the same page the lower level number comes first, so a chapter precedes its sections; id
    // settles what is left.
    std::stable_sort(entries.begin(), entries.end(), [](const ContentsEntry &a, const ContentsEntry &b) {
        return std::tuple(a.page, *a.level, a.id) < std::tuple(b.page, *b.level, b.id);
    });
    QList<QString> generated(lists.size());
    for (const ContentsEntry &entry : entries) {
        // With boundaries 5, 40 and 90, an entry on page 39 goes to the first list and one on page
        // 40 to the second. Page 3, before every boundary, stays with the first list.
        qsizetype target = 0;
        for (qsizetype i = 0; i < lists.size(); ++i)
            if (lists[i].boundary <= entry.page) target = i;
        generated[target] += contents_list_line(*entry.level, entry.name, entry.page);
    }

    QList<ContentsChange> changes;
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        QString list = generated[i];
        // A list that ended the text without a line break keeps ending so, or every unchanged page
        // would differ by one line break.
        if (!lists[i].ends_with_break && lists[i].after.isEmpty() && list.endsWith(u'\n')) list.chop(1);
        const QString after = lists[i].before + list + lists[i].after;
        if (after != ordered[i].text) changes << ContentsChange{ordered[i].id, ordered[i].page, ordered[i].text, after};
    }
    return changes;
}

// Parts keep their order and repeats: "12, 5-5, 12" gives "12,5,12".
QString normalized_contents_pages(const QString &field) {
    QStringList parts;
    for (const PageSpan &span : page_spans(field))
        parts << (span.first == span.last ? QString::number(span.first)
                                          : QStringLiteral("%1-%2").arg(span.first).arg(span.last));
    return parts.join(u',');
}

// The set sorts and removes overlaps: "5-8, 7, 3" gives 3, 5, 6, 7, 8.
QList<int> expand_contents_pages(const QString &field) {
    std::set<int> numbers;
    for (const PageSpan &span : page_spans(field))
        for (qint64 page = span.first; page <= span.last; ++page) numbers.insert(int(page));
    return {numbers.begin(), numbers.end()};
}

} // namespace eklo::book::wud_text
