#pragma once
// The contents pages of a printed book regenerated from its table of contents: each contents page
// keeps the prose around its list and the span of the book its old list covered; the list lines
// between are written again from the entries of that span. No database, no windows.
#include <QList>
#include <QString>
#include <optional>

namespace eklo::book::wud_text {

struct ContentsEntry {
    qint64 id = 0;
    int page = 0;
    std::optional<int> level;
    QString name; // empty when the entry has no title in the language
    bool operator==(const ContentsEntry &) const = default;
};

struct ContentsPage {
    qint64 id = 0; // page_id
    int page = 0;  // page_number
    QString text;
    bool operator==(const ContentsPage &) const = default;
};

struct ContentsSnapshot {
    QList<ContentsEntry> contents; // ordered by page, level, id
    QList<ContentsPage> pages;     // ordered by page number
    bool operator==(const ContentsSnapshot &) const = default;
};

struct ContentsChange {
    qint64 id = 0;
    int page = 0;
    QString before, after;
    bool operator==(const ContentsChange &) const = default;
};

// "- Title pg12\n", indented by two spaces for each level below 1 (a level below 1 counts as 1).
QString contents_list_line(int level, const QString &name, int page);

// The book page a contents list line links to; nothing for a line that is not a list line
// ("-", "+" or "•", white space, ..., "pg<number>" then only white space).
std::optional<int> contents_list_line_page(const QString &line);

// The changed contents pages in page order; ValueError with the user's message when the entries
// or the pages cannot be used.
QList<ContentsChange> contents_updates(const QList<ContentsEntry> &contents, const QList<ContentsPage> &pages);

// The largest page number a contents pages field may name.
inline constexpr int MAX_CONTENTS_PAGE_NUMBER = 100000;

// The pages field ("5-8, 12"; en and em dashes count as hyphens) normalised: parts joined by
// commas without spaces, a range with equal ends written as one number. ValueError "Укажите
// страницы PDF с содержанием, например: 5-8, 12." for a malformed part, "Номера страниц PDF
// начинаются с 1; конец диапазона должен быть не меньше начала." for a number below 1 or a range
// that runs backwards, and a refusal for numbers beyond MAX_CONTENTS_PAGE_NUMBER, before anything
// is expanded.
QString normalized_contents_pages(const QString &field);
// The distinct page numbers of a field, ascending.
QList<int> expand_contents_pages(const QString &field);

} // namespace eklo::book::wud_text
