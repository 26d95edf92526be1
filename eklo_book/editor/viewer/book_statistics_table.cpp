/*
 * Counts the diagram frames on the pages of a book and shows them as cards that unfold into page
 * buttons. page_counts gives the map that page_runs condenses into runs labelled like "8-12", and
 * pages() expands such a label again for the text copy and the table. load_details adds which
 * positions are linked and which are empty. The table reads runs and details once, while it is
 * built; later clicks only fold cards or pass a page number to the caller's function.
 */
#include "eklo_book/editor/viewer/book_statistics_table.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/slots/book_slots.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace eklo::book::book_statistics_table {

// Reads back the labels page_runs writes. "7" has no dash, so its single part is both first and
// last and gives 7 alone; "8-12" gives 8 to 12. A reversed range gives an empty list.
QList<int> pages(const QString &label) {
    const QStringList parts = label.split(u'-');
    const int first = parts.first().trimmed().toInt(), last = parts.last().trimmed().toInt();
    QList<int> out;
    for (int p = first; p <= last; ++p) out << p;
    return out;
}

// With counts {1:2, 2:2, 4:1} and a PDF of 5 pages, the runs are "1-2" with 2 frames, "3" with 0,
// "4" with 1 and "5" with 0.
QList<PageRun> page_runs(const QMap<int, int> &counts, int pdf_pages) {
    // lastKey() must not be called on an empty map, hence the test.
    const int last = std::max(pdf_pages, counts.isEmpty() ? 0 : counts.lastKey());
    QList<PageRun> runs;
    // A start of 0 means that no run is open, which works because pages are numbered from 1.
    int start = 0, count = 0;
    const auto close = [&](int end) {
        runs << PageRun{start == end ? QString::number(start) : QStringLiteral("%1-%2").arg(start).arg(end), count};
    };
    for (int page = 1; page <= last; ++page) {
        const int c = counts.value(page, 0);
        // Testing start matters on page 1: a count of 0 there equals the initial count, and
        // without the test the page would be skipped and no run opened for it.
        if (start && c == count) continue;
        if (start) close(page - 1);
        start = page;
        count = c;
    }
    // A run is otherwise closed only by a page with a different count, so the last one has to be
    // closed here. With no pages at all, start is still 0 and the list stays empty.
    if (start) close(last);
    return runs;
}

QMap<int, int> page_counts(qint64 book_id, const std::function<BooksConnection()> &open) {
    return on_books_connection(open, [&](BooksConnection &books) {
        QMap<int, int> counts;
        if (!books.connection) return counts;
        const auto t = [&](const char *table) { return _dgr_table_name(books.config, QString::fromLatin1(table)); };
        // COUNT over l.link_id ignores the NULL that the LEFT JOIN yields for a page without
        // links, so such a page is returned with 0. Table names cannot be bound as parameters and
        // are put into the text; the book id is bound.
        const QString sql = QStringLiteral("SELECT p.page_number, COUNT(l.link_id) FROM %1 p "
                                           "LEFT JOIN %2 l ON l.page_id = p.page_id WHERE p.book_id = %3 "
                                           "GROUP BY p.page_number ORDER BY p.page_number")
                                .arg(t("book_pages"), t("page_diagram_links"), _dgr_placeholder(books.config));
        for (const Row &row : books.connection->execute(sql, {book_id}).fetchall())
            counts[row[0].toInt()] += row[1].toInt();
        // The query only reads, so the rollback discards nothing and just ends the transaction.
        books.connection->rollback();
        return counts;
    });
}

Details load_details(qint64 book_id, const std::function<BooksConnection()> &open) {
    return on_books_connection(open, [&](BooksConnection &books) {
        const auto t = [&](const char *table) { return _dgr_table_name(books.config, QString::fromLatin1(table)); };
        // The inner join leaves out pages without frames; callers get empty lists for them through
        // value(). The LEFT JOIN keeps a link whose diagram row does not exist, with a NULL sgf.
        const QString sql = QStringLiteral("SELECT p.page_number, l.position_on_page, l.diagram_id, d.sgf FROM %1 p "
                                           "JOIN %2 l ON l.page_id = p.page_id "
                                           "LEFT JOIN %3 d ON d.diagram_id = l.diagram_id "
                                           "WHERE p.book_id = %4 ORDER BY p.page_number, l.position_on_page")
                                .arg(t("book_pages"), t("page_diagram_links"), t("book_diagrams"),
                                     _dgr_placeholder(books.config));
        Details details;
        for (const Row &row : books.connection->execute(sql, {book_id}).fetchall()) {
            editor::BookTarget target;
            if (!row[2].isNull()) target.diagram_id = row[2].toLongLong();
            target.has_book_sgf = true;
            target.book_sgf = row[3].isNull() ? QString() : row[3].toString();
            // The entry for a page is created by its first frame. Positions arrive sorted from the
            // query, so both lists come out ascending.
            PageDetails &page = details[row[0].toInt()];
            (editor::book_target_linked(target) ? page.linked : page.empty) << row[1].toInt();
        }
        books.connection->rollback();
        return details;
    });
}

QString copy_details(const QList<PageRun> &runs, const Details &details) {
    QStringList lines{QStringLiteral("Page | Frames | Linked | Empty frame numbers")};
    for (const PageRun &run : runs)
        for (const int page : pages(run.label)) {
            // The Frames column comes from the run, the other two from the details. Page 8 in a
            // run of 3 frames, with positions 1 and 2 linked and 3 empty, gives "8 | 3 | 2 | 3";
            // without empty frames the last column is "-".
            const PageDetails d = details.value(page);
            QStringList empty;
            for (const int p : d.empty) empty << QString::number(p);
            lines << QStringLiteral("%1 | %2 | %3 | %4")
                         .arg(page)
                         .arg(run.count)
                         .arg(d.linked.size())
                         .arg(empty.isEmpty() ? QStringLiteral("-") : empty.join(QStringLiteral(", ")));
        }
    return lines.join(u'\n');
}

namespace {

QString button_style(const QString &background, const QString &colour) {
    return QStringLiteral("QPushButton { text-align: left; border: none; background: %1; color: %2; padding: 4px; }")
        .arg(background, colour);
}

QString joined(const QList<int> &positions) {
    QStringList out;
    for (const int p : positions) out << QString::number(p);
    return out.join(QStringLiteral(", "));
}

} // namespace

StatisticsTable::StatisticsTable(QWidget *parent, const QList<PageRun> &runs, const Details &details,
                                 std::function<void(int)> goto_page)
    : QFrame(parent) {
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("StatisticsTable { background: white; }"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    if (parent && parent->layout()) parent->layout()->addWidget(this);
    auto *grid = new QGridLayout(this);
    auto *header = new QLabel(QStringLiteral("Click a cell to expand pages. Yellow: no diagrams. Red: empty frames."));
    grid->addWidget(header, 0, 0, 1, 3);
    // Divides by three and rounds up, so the cards fill at most three columns from top to bottom.
    // Seven runs give 3 per column, and the card with index 4 lands in row 2, column 1, below the
    // header in row 0.
    const int per_column = std::max<int>(1, int((runs.size() + 2) / 3));
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const PageRun &run = runs[i];
        const QList<int> covered = pages(run.label);
        int empty = 0, linked = 0;
        for (const int p : covered) {
            empty += int(details.value(p).empty.size());
            linked += int(details.value(p).linked.size());
        }
        // Empty frames take precedence: one on any page of the run colours the whole card.
        const QString colour = empty > 0 ? EMPTY_COLOUR : run.count == 0 ? NO_DIAGRAMS_COLOUR : LINKED_COLOUR;
        auto *card = new QFrame;
        card->setObjectName(QStringLiteral("card"));
        // Selecting by object name keeps the border off the body, which is a QFrame inside the
        // card as well.
        card->setStyleSheet(QStringLiteral("QFrame#card { background: %1; border: 1px solid #b0b0b0; }").arg(colour));
        auto *column = new QVBoxLayout(card);
        // For a range, the frame count is per page while linked and empty are totals: "8-12" with
        // 2 frames on each page, all linked, reads 2 frames/page, 10 linked and 0 empty.
        QString summary = covered.size() > 1
                              ? QStringLiteral("Pages %1 — %2 frames/page\n%3 linked; %4 empty (range total)")
                                    .arg(run.label)
                                    .arg(run.count)
                                    .arg(linked)
                                    .arg(empty)
                              : QStringLiteral("Page %1 — %2 frames\n%3 linked; %4 empty")
                                    .arg(run.label)
                                    .arg(run.count)
                                    .arg(linked)
                                    .arg(empty);
        if (run.count == 0) summary += QStringLiteral(" — No diagrams");
        auto *button = new QPushButton(QStringLiteral("▶ ") + summary);
        button->setFlat(true);
        button->setMaximumWidth(310);
        button->setStyleSheet(button_style(colour, empty > 0 ? QStringLiteral("#a40000") : QStringLiteral("#222222")));
        column->addWidget(button);
        auto *body = new QFrame;
        auto *body_column = new QVBoxLayout(body);
        for (const int p : covered) {
            const PageDetails d = details.value(p);
            QString text = QStringLiteral("Page %1: %2 frames; %3 linked")
                               .arg(p)
                               .arg(d.linked.size() + d.empty.size())
                               .arg(d.linked.size());
            if (!d.empty.isEmpty()) text += QStringLiteral("\nEmpty frames: ") + joined(d.empty);
            else if (d.linked.isEmpty()) text += QStringLiteral(" — No diagrams");
            auto *page_button = new QPushButton(text);
            page_button->setFlat(true);
            page_button->setStyleSheet(d.empty.isEmpty() ? button_style(colour, QStringLiteral("#222222"))
                                                         : button_style(EMPTY_COLOUR, QStringLiteral("#a40000")));
            // The function is captured by value because clicks come long after the constructor's
            // argument is gone.
            connect(page_button, &QPushButton::clicked, this, [goto_page, p] {
                if (goto_page) goto_page(p);
            });
            body_column->addWidget(page_button);
        }
        // Bodies start hidden to match the empty expanded set.
        body->setVisible(false);
        column->addWidget(body);
        grid->addWidget(card, int(i % per_column) + 1, int(i / per_column));
        cards.insert(run.label, {button, body});
        summaries_.insert(run.label, summary);
        const QString label = run.label;
        connect(button, &QPushButton::clicked, this, [this, label] { toggle(label); });
    }
    // Counts the columns really used, so that only these share the width: 4 runs at 2 per column
    // need two, not three.
    const int columns = runs.isEmpty() ? 1 : int((runs.size() + per_column - 1) / per_column);
    for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
}

// The expanded set holds the state and changes together with the body and the arrow. isVisible()
// could not replace it, since it is also false while the surrounding window is hidden. An unknown
// label is ignored.
void StatisticsTable::toggle(const QString &label) {
    const auto it = cards.constFind(label);
    if (it == cards.cend()) return;
    auto [button, body] = *it;
    if (expanded.contains(label)) {
        body->setVisible(false);
        expanded.remove(label);
        button->setText(QStringLiteral("▶ ") + summaries_.value(label));
    } else {
        body->setVisible(true);
        expanded.insert(label);
        button->setText(QStringLiteral("▼ ") + summaries_.value(label));
    }
}

} // namespace eklo::book::book_statistics_table
