/*
 * Builds the bookshelf database in a temporary file and puts it in place of the target once it is
 * complete. The schema is created over one connection, which is closed before a second one inserts
 * the books in a single transaction. Each book is written parents first, because the rows for
 * texts, links and contents names need the ids their parent rows were given.
 */
#include "sample_bookshelf_db.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/bookshelf_path.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/styles/style_profile.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_reader/data/sql_session.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace eklo::sample {

namespace {

// Inserts one book without committing; the caller's transaction covers it. The boxes must come
// from the same book, as they are matched to pages and links by index alone.
void write_book(reader::SqlSession &db, const SampleBook &book, const DiagramBoxes &boxes, const QByteArray &pdf) {
    // An empty password is stored as NULL, and the PDF goes in as bytes beside its file name.
    db.exec("INSERT INTO books (book_id, book_name, primary_language, diagrams_language, publisher, year, pdf_path, "
            "password, pdf) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {book.book_id, book.book_name, book.primary_language, book.diagrams_language, book.publisher, book.year,
             book.pdf_file, book.password.isEmpty() ? QVariant() : QVariant(book.password), pdf});
    for (auto it = book.translations.begin(); it != book.translations.end(); ++it)
        db.exec("INSERT INTO book_translations (book_id, language, title, author) VALUES (?, ?, ?, ?)",
                {book.book_id, it.key(), it.value().first, it.value().second});
    // Maps the source's diagram keys to row ids, so the diagrams must be inserted before the links
    // that look them up.
    QHash<QString, qint64> diagram_ids;
    for (const SampleDiagram &d : book.diagrams) {
        const auto q = db.exec("INSERT INTO book_diagrams (book_id, dia_name, sgf, base_language, board_part, "
                               "diagram_type) VALUES (?, ?, ?, ?, ?, ?)",
                               {book.book_id, d.name, d.sgf, book.diagrams_language, d.board_part, d.type});
        diagram_ids.insert(d.key, q.last_insert_id.toLongLong());
    }
    for (qsizetype i = 0; i < book.pages.size(); ++i) {
        const SamplePage &page = book.pages[i];
        const auto q = db.exec("INSERT INTO book_pages (book_id, page_number) VALUES (?, ?)",
                               {book.book_id, page.number});
        const qint64 page_id = q.last_insert_id.toLongLong();
        for (auto it = page.texts.begin(); it != page.texts.end(); ++it)
            db.exec("INSERT INTO page_translations (page_id, language, content) VALUES (?, ?, ?)",
                    {page_id, it.key(), it.value()});
        for (qsizetype l = 0; l < page.links.size(); ++l) {
            const SampleLink &link = page.links[l];
            // value() gives an empty box where an index has none, and the link is then stored with
            // zero coordinates.
            const QRect box = boxes.value(i).value(l);
            // Four null values leave the range columns NULL for a link that shows the whole board.
            QVariantList range{QVariant(), QVariant(), QVariant(), QVariant()};
            if (link.range) range = {(*link.range)[0], (*link.range)[1], (*link.range)[2], (*link.range)[3]};
            // The position counts from 1, like the numbers in the diagram tokens. The far corner
            // is left plus width, since QRect::right() is one less: a box at 100 with width 220
            // gives x1 = 320, not 319.
            db.exec("INSERT INTO page_diagram_links (page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1, "
                    "col_from, col_to, row_from, row_to, is_arbitrary) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)",
                    {page_id, diagram_ids.value(link.diagram_key), l + 1, link.n_var, box.left(), box.top(),
                     box.left() + box.width(), box.top() + box.height(), range[0], range[1], range[2], range[3]});
        }
    }
    for (const SampleContentsEntry &entry : book.contents) {
        const auto q = db.exec("INSERT INTO book_contents (book_id, num_page, level) VALUES (?, ?, ?)",
                               {book.book_id, entry.page, entry.level});
        const qint64 content_id = q.last_insert_id.toLongLong();
        for (auto it = entry.names.begin(); it != entry.names.end(); ++it)
            db.exec("INSERT INTO content_translations (content_id, language, name) VALUES (?, ?, ?)",
                    {content_id, it.key(), it.value()});
    }
    // The source lists only changes, so they are laid over the default profile: a field that is
    // not named keeps its default, and a style id the defaults lack starts from an empty record.
    if (book.paragraph_styles) {
        QVariantMap profile = book::book_text_styles::defaults();
        QVariantMap styles = profile.value("styles").toMap();
        for (auto it = book.paragraph_styles->begin(); it != book.paragraph_styles->end(); ++it) {
            QVariantMap record = styles.value(it.key()).toMap();
            const QVariantMap changes = it.value().toObject().toVariantMap();
            for (auto c = changes.begin(); c != changes.end(); ++c) record.insert(c.key(), c.value());
            styles.insert(it.key(), record);
        }
        // The styles map is a copy, so the changes count only once it is put back; the merged
        // profile is then validated before it is stored.
        profile.insert("styles", styles);
        book::book_text_styles::validate(profile);
        db.exec(
            "INSERT INTO book_text_styles (book_id, profile, revision) VALUES (?, ?, 1)",
            {book.book_id,
             QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(profile)).toJson(QJsonDocument::Compact))});
    }
    if (!book.presentation.isEmpty())
        db.exec("INSERT INTO book_presentation (book_id, settings) VALUES (?, ?)",
                {book.book_id, QString::fromUtf8(QJsonDocument(book.presentation).toJson(QJsonDocument::Compact))});
}

} // namespace

void write_sample_bookshelf(const QList<PrintedSample> &books, const QString &db_path) {
    const QString temp = db_path + ".tmp";
    // Clears what an interrupted run may have left, so the schema is created in a new file.
    QFile::remove(temp);
    {
        // The tables as the bookshelf database layer defines them, so the sample is always in step.
        auto connection = book::connect_bookshelf_db(temp, false, 5.0, true);
        book::create_bookshelf_schema(connection);
        connection->close();
    }
    {
        // The inner block ends the transaction and then the session before the file is moved, in
        // the reverse order of their declaration.
        reader::SqlSession db = reader::SqlSession::sqlite(temp, false);
        book::Transaction transaction(db.connection());
        for (const PrintedSample &sample : books) write_book(db, sample.book, sample.boxes, sample.pdf);
        // One commit for all books: if any insert throws, this line and the replacement below are
        // not reached and the bookshelf at db_path stays as it was.
        transaction.commit();
    }
    core::replace_file(temp, db_path);
}

} // namespace eklo::sample
