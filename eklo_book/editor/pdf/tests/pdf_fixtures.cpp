/*
 * Builds the test data for the PDF editor: small PDFs put together byte by byte, a variant with a
 * wrong cross-reference position, and a bookshelf database with boxes linked to pages. The PDF
 * writers share make_pdf, so their pages look alike. BoxBook joins the two halves: it fills a
 * shelf file, makes it the active profile and writes a PDF beside it.
 */
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_core/stored_files.h"

namespace eklo::book::testing {

QByteArray make_pdf(const QList<QSizeF> &pages) {
    QList<QByteArray> objects;
    QByteArray kids;
    const int n = int(pages.size());
    objects.append("<< /Type /Catalog /Pages 2 0 R >>");
    // Objects are numbered by their place in the list: 1 is the catalog, 2 the page tree, then a
    // page and its content in turn. Page i is 3 + 2i and its content 4 + 2i, so two pages take 3,
    // 4, 5 and 6 with kids 3 and 5. Appending in another order would break these references.
    for (int i = 0; i < n; ++i) kids += QByteArray::number(3 + 2 * i) + " 0 R ";
    objects.append("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(n) + " >>");
    for (int i = 0; i < n; ++i) {
        const QSizeF &size = pages[i];
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(size.width()) + " " +
                       QByteArray::number(size.height()) + "] /Contents " + QByteArray::number(4 + 2 * i) +
                       " 0 R /Resources << >> >>");
        // A blue outline 3 points wide from (20, 20), a third of the page each way: 100 x 133.333
        // on a 300 x 400 page. Tests look for its edge by colour.
        const QByteArray content = "0 0 1 RG 3 w 20 20 " + QByteArray::number(size.width() / 3) + " " +
                                   QByteArray::number(size.height() / 3) + " re S";
        // Length counts the content alone, not the line breaks around it.
        objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int k = 0; k < objects.size(); ++k) {
        // Noted before the object is written, as the table must point at its number: the first
        // object starts at 9, right after the header line.
        offsets.append(pdf.size());
        pdf += QByteArray::number(k + 1) + " 0 obj\n" + objects[k] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Table entries have a fixed 20 bytes: ten digits padded with zeros, then ten more characters
    // including the line end. Offset 9 becomes 0000000009.
    for (qsizetype offset : offsets) pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

void write_pdf(const QString &path, const QList<QSizeF> &pages) { core::write_file_atomic(path, make_pdf(pages)); }

void write_repaired_pdf(const QString &path, const QList<QSizeF> &pages) {
    QByteArray pdf = make_pdf(pages);
    // Skips the ten bytes of "startxref\n" to reach the number itself.
    const qsizetype at = pdf.lastIndexOf("startxref\n") + 10;
    const qsizetype end = pdf.indexOf('\n', at);
    // Byte 17 lies inside the first object, where no table begins, so a reader has to rebuild the
    // table from the objects. The number stands after them, so replacing it moves none of them.
    pdf.replace(at, end - at, "17");
    core::write_file_atomic(path, pdf);
}

// Rows go in so that what they refer to exists first: book, diagrams, pages, links. The connection
// is committed but stays open for the caller.
BoxShelf fill_box_shelf(const ConnectionPtr &connection, const QString &schema) {
    BookshelfSchemaOptions options;
    options.schema = schema;
    create_bookshelf_schema(connection, options);
    const auto t = [&](const char *name) { return qualified_table(schema, QString::fromLatin1(name)); };
    BoxShelf shelf;
    connection->execute(
        QStringLiteral("INSERT INTO %1 (book_id, book_name, pdf_path) VALUES (?, ?, ?)").arg(t("books")),
        {shelf.book_id, "Boxes", "boxes.pdf"});
    for (qint64 dia : {shelf.dia_a, shelf.dia_b, shelf.dia_c}) {
        connection->execute(
            QStringLiteral("INSERT INTO %1 (diagram_id, book_id, dia_name, sgf, board_part, w, h) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?)")
                .arg(t("book_diagrams")),
            {dia, shelf.book_id, QStringLiteral("Dia %1").arg(dia), "(;GM[1]FF[4]SZ[19]AB[pd]AW[dp])", "full", 19, 19});
    }
    for (int page = 1; page <= 10; ++page) {
        // Page ids are 1000 above the page numbers (page 2 is 1002), so a test notices when the
        // two are mixed up.
        connection->execute(
            QStringLiteral("INSERT INTO %1 (page_id, book_id, page_number) VALUES (?, ?, ?)").arg(t("book_pages")),
            {1000 + page, shelf.book_id, page});
    }
    struct Link {
        int link_id, page;
        QVariant dia;
        int position, n_var;
        QVariant x0, y0, x1, y1;
    };
    const QVariant none;
    // Links 1 and 2 overlap in (200, 200)-(300, 300), and the later link has the lower position,
    // so row order and position give different answers. The first diagram has boxes on pages 2 and
    // 6 but none on 9; the third has them on 2 and 7 but none on 5. Pages 1, 3, 4, 8 and 10 have
    // no links.
    const QList<Link> links = {
        // page 2: two overlapping boxes (position decides), a detected box, and two variations on one rectangle
        {1, 2, shelf.dia_b, 2, 0, 100, 100, 300, 300},
        {2, 2, shelf.dia_a, 1, 0, 200, 200, 400, 400},
        {3, 2, none, 3, 0, 50, 500, 150, 600},
        {4, 2, shelf.dia_c, 4, 0, 300, 600, 400, 700},
        {5, 2, shelf.dia_c, 4, 1, 300, 600, 400, 700},
        {6, 2, none, 5, 0, 450, 500, 550, 600},
        {7, 6, shelf.dia_a, 1, 0, 10, 10, 90, 90},
        {8, 9, shelf.dia_a, 1, 0, none, none, none, none},
        {9, 5, shelf.dia_c, 1, 0, none, none, none, none},
        {10, 7, shelf.dia_c, 1, 0, 10, 10, 90, 90},
    };
    for (const Link &l : links) {
        connection->execute(
            QStringLiteral("INSERT INTO %1 (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(t("page_diagram_links")),
            {l.link_id, 1000 + l.page, l.dia, l.position, l.n_var, l.x0, l.y0, l.x1, l.y1});
    }
    connection->commit();
    return shelf;
}

BoxBook::BoxBook(int pages) {
    ConnectionPtr c = Connection::open_sqlite(shelf_path, {.create = true});
    shelf = fill_box_shelf(c);
    // Closed before the profile is pointed at the same file.
    c->close();
    activate_profile(home, DatabaseConfig::create_sqlite(shelf_path));
    // The shelf has ten page rows whatever the count given here. The boxes reach x 550 and y 700,
    // so they fit in 600 x 800.
    write_pdf(pdf, QList<QSizeF>(pages, QSizeF(600, 800)));
}

} // namespace eklo::book::testing
