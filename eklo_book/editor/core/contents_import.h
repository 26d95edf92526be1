#pragma once
// Contents entries gathered in bulk: printed contents lines ("Title .... 4"), their levels, page
// headings, the language of titles, the PDF outline, and the insertion of what the book lacks in
// one transaction. Reading rules are made for books in Russian, Ukrainian and English.
#include "eklo_book/db/connection.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace eklo::book::editor::contents_import {

struct TocLine {
    QString raw_line;
    QString title;
    int page = 0;
    bool operator==(const TocLine &) const = default;
};

struct Candidate {
    int num_page = 0;
    int level = 1; // 1 to 5
    QString language;
    QString name;
    bool operator==(const Candidate &) const = default;
};

// A contents line as (title, page): "Title pg004", "Title p. 4", "Title стр. 4", "Title .... 4",
// "Title  4"; nothing for an empty line, a contents word or a line of no such form.
std::optional<TocLine> parse_toc_line(const QString &raw_line);
// 2 for problem and answer titles and indented lines; 1 for lessons, parts and the rest.
int guess_toc_level(const QString &raw_line, const QString &title);
// The heading text of a line at the top of a page text (`index` counted from 0), or nothing.
std::optional<QString> looks_like_heading(const QString &line, int index);
// "ru" for text mostly in Cyrillic (at least 8 letters), else `fallback` ("en" when empty); a
// fallback of "ru" or "uk" stays.
QString infer_toc_language_from_text(const QString &text, const QString &fallback);

// Pasted text: one candidate per new (page, title) line.
QList<Candidate> candidates_from_text(const QString &raw_text, const QString &language);

using PageText = std::pair<int, QString>; // page number, text
// The first run of pages that read as contents lists.
QList<Candidate> text_toc_candidates(const QList<PageText> &pages, const QString &language);
// One heading among the first 8 lines of each page.
QList<Candidate> heading_candidates(const QList<PageText> &pages, const QString &language);

struct OutlineEntry {
    int level = 1;
    QString title;
    int page = 0;
};
// Entries with a title and a page other than 0, levels held to 1 to 5; the titles' own language
// when it differs from `language`.
QList<Candidate> outline_candidates(const QList<OutlineEntry> &entries, const QString &language);

// The book's pages with a non-blank text in `language`, in page order.
QList<PageText> page_texts(const ConnectionPtr &connection, const QString &schema, qint64 book_id,
                           const QString &language);

// Whether the book has an entry on `page` whose title in `language` equals `name` under full case
// folding (the same on SQLite and PostgreSQL, Cyrillic included).
bool content_exists(Connection &connection, const QString &schema, qint64 book_id, int page, const QString &language,
                    const QString &name);
// Inserts the candidates the book lacks in one transaction; all or nothing. Returns the number
// created.
int insert_candidates(Connection &connection, const QString &schema, qint64 book_id,
                      const QList<Candidate> &candidates);

} // namespace eklo::book::editor::contents_import

namespace eklo::book::editor {
inline QString _infer_toc_language_from_text(const QString &text, const QString &fallback) {
    return contents_import::infer_toc_language_from_text(text, fallback);
}
} // namespace eklo::book::editor
