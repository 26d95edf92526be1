#pragma once
// Page texts of a book written in one step from annotated markup: "@NN" page markers, "#tag" and
// "#{label}" diagram tags, "#"-headings that can become contents entries, and the tesuji
// shorthand. Window-free: the update-book-pages dialog shows what these return and raise.
#include "eklo_book/db/connection.h"
#include "eklo_core/errors.h"

#include <QList>
#include <QString>

namespace eklo::book::generator {

// A refusal of the markup, with the title of its message box.
class PagesMarkupError : public core::ValueError {
public:
    PagesMarkupError(QString title, const QString &message) : core::ValueError(message), title(std::move(title)) {}
    const char *kind() const noexcept override { return "PagesMarkupError"; }
    QString title;
};

struct PageEntry {
    int page = 0;
    QString text; // stripped of surrounding white space
    bool operator==(const PageEntry &) const = default;
};

struct ContentsEntry {
    int page = 0;
    int level = 1;
    QString title;
    QString language;
    bool operator==(const ContentsEntry &) const = default;
};

// The page blocks in their order ("@", optional white space, one to four digits). Text before the
// first marker is dropped. PagesMarkupError "Parse error" without any marker, "Page order error"
// naming the 1-based block whose number is below the one before (equal numbers pass).
QList<PageEntry> split_page_blocks(const QString &markup);

// The shorthand replaced by its symbols, then the page's diagram tags, numbered from 1, each
// "@DIAGRAM<n>:<label>@" (the label without "@", its ":" as blanks, stripped).
QString normalise_page_text(const QString &text);

// The headings ("#" to "######", white space, a title) of every page in order, their titles' white
// space runs as one blank; an empty title, or one that repeats an earlier entry's page, level,
// case-folded title and language, is skipped.
QList<ContentsEntry> contents_entries(const QList<PageEntry> &pages, const QString &language);

struct PagesWriteCounts {
    int updated = 0;
    int inserted = 0;
    int contents_created = 0;
    bool operator==(const PagesWriteCounts &) const = default;
};

// One transaction: each page's text in the language created or updated (the older capitalised
// SQLite layout: the Book_Pages text, whatever the language), then, when there are entries and the
// database has contents tables, the contents (all of the book's replaced first when asked; without
// replacing, an entry whose title differs only in case from one already on that page in that
// language is skipped, the comparison folded in full Unicode). Rolls back and raises on any failure.
// `schema` qualifies the tables on PostgreSQL.
PagesWriteCounts write_book_pages(const ConnectionPtr &connection, const QString &schema, qint64 book_id,
                                  const QList<PageEntry> &pages, const QString &language,
                                  const QList<ContentsEntry> &entries, bool replace_contents);

} // namespace eklo::book::generator
