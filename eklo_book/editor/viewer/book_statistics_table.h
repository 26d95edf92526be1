#pragma once
// The page table of the Book Statistics window: how many frames each page has, which of them hold
// a real diagram and which are still empty, as cards of page runs that open into their pages.
#include "eklo_book/db/books_connection.h"

#include <QFrame>
#include <QList>
#include <QMap>
#include <QPushButton>
#include <QSet>
#include <QString>

#include <functional>
#include <utility>

namespace eklo::book::book_statistics_table {

// A stretch of consecutive pages with one number of frames each: "7" or "8-12".
struct PageRun {
    QString label;
    int count = 0;
    bool operator==(const PageRun &) const = default;
};

struct PageDetails {
    QList<int> linked, empty; // positions on the page, ascending
    bool operator==(const PageDetails &) const = default;
};
using Details = QMap<int, PageDetails>;

// The page numbers of a run label, first to last.
QList<int> pages(const QString &label);

// Every page from 1 to the larger of the PDF's page count and the highest counted page, in runs of
// equal counts (pages missing from `counts` count 0).
QList<PageRun> page_runs(const QMap<int, int> &counts, int pdf_pages);

// The number of frames of every page of the book that has a page row (0 for a page without).
QMap<int, int> page_counts(
    qint64 book_id, const std::function<BooksConnection()> &open = [] { return _viewer_open_books_connection(); });

// The book's frames by page, linked when they hold a real diagram (book_target_linked).
Details load_details(
    qint64 book_id, const std::function<BooksConnection()> &open = [] { return _viewer_open_books_connection(); });

// "Page | Frames | Linked | Empty frame numbers" and one line per page of every run.
QString copy_details(const QList<PageRun> &runs, const Details &details);

inline constexpr const char *EMPTY_COLOUR = "#ffe2e2";
inline constexpr const char *NO_DIAGRAMS_COLOUR = "#fff2c6";
inline constexpr const char *LINKED_COLOUR = "#eef6ee";

class StatisticsTable : public QFrame {
    Q_OBJECT
public:
    // `goto_page`: what a page button does with its page number.
    StatisticsTable(QWidget *parent, const QList<PageRun> &runs, const Details &details,
                    std::function<void(int)> goto_page);

    // Run label -> (summary button, its hidden body).
    QMap<QString, std::pair<QPushButton *, QFrame *>> cards;
    QSet<QString> expanded;

    void toggle(const QString &label);

private:
    QMap<QString, QString> summaries_;
};

} // namespace eklo::book::book_statistics_table
