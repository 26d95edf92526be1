#pragma once
// Fixtures of the editor tests: small PDFs written by hand (one stroked box per page) and a bookshelf
// with diagram boxes.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"
#include "eklo_book/db/tests/db_test_support.h"

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QTemporaryDir>

namespace eklo::book::testing {

// A valid PDF with one page per size (points).
QByteArray make_pdf(const QList<QSizeF> &pages);
void write_pdf(const QString &path, const QList<QSizeF> &pages);
// The same file with a wrong cross-reference offset: MuPDF opens it by repairing it.
void write_repaired_pdf(const QString &path, const QList<QSizeF> &pages);

// Book 7 "Boxes" with pages 1..10 of its PDF; diagrams 101 (linked with boxes on pages 2 and 6,
// without a box on page 9), 102 (page 2 only), 103 (pages 5 without a box and 7). Page 2 holds
// four boxes: 101 var 0 at position 1, 102 at position 2 overlapping it, a detected box without a
// diagram, 103 with variations 0 and 1 on one rectangle and a second detected box (the .cpp table).
struct BoxShelf {
    qint64 book_id = 7;
    qint64 dia_a = 101, dia_b = 102, dia_c = 103;
};
BoxShelf fill_box_shelf(const ConnectionPtr &connection, const QString &schema = QString());

// The boxes' bookshelf on a SQLite file as the active profile, and a PDF "book.pdf" of `pages`
// blank pages in a folder of its own.
struct BoxBook {
    TemporaryDataHome home;
    QTemporaryDir dir;
    QString shelf_path = home.path("shelf.sqlite");
    QString pdf = dir.filePath("book.pdf");
    BoxShelf shelf;
    explicit BoxBook(int pages = 10);
};

} // namespace eklo::book::testing
