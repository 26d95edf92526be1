/*
 * Draws a one-page PDF with a frame and a caption under it, then stores the same frame in a fresh
 * SQLite bookshelf whose rows hold no page text. Loading the book's targets with a caption reader
 * over that PDF must take both the title and the number from the printed line.
 */
#include "eklo_book/editor/profiles/book_target_captions.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_recognition/pdf_document.h"

#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::editor;

// A frame without any caption in its page text gets the caption printed under it in the PDF.
TEST(BookTargetCaptions, PrintedCaptionsTitleUntitledFrames) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("book.pdf");
    {
        // The block ends the painter and then the writer, so the PDF is complete on disk before it
        // is opened below.
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QSizeF(420, 595), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 72 dpi one drawing unit is one point, so the rectangle drawn here matches the 100,
        // 100, 300, 300 stored in page_diagram_links.
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.drawRect(QRectF(100, 100, 200, 200));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12);
        painter.setFont(font);
        painter.drawText(QRectF(100, 304, 200, 16), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Диа. 7"));
    }
    ConnectionPtr c = Connection::open_sqlite(dir.filePath("shelf.sqlite"), {.create = true});
    create_bookshelf_schema(c);
    c->execute("INSERT INTO books (book_id, book_name) VALUES (3, 'Captions')");
    c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (30, 3, 1)");
    c->execute("INSERT INTO page_diagram_links (link_id, page_id, position_on_page, x0, y0, x1, y1) VALUES "
               "(5, 30, 1, 100, 100, 300, 300)");
    c->commit();

    TargetsSource source{.book_id = 3, .profile = diagram_profiles::defaults()};
    source.pdf_captions = pdf_caption_reader(
        std::make_shared<const eklo::recognition::PdfDocument>(eklo::recognition::PdfDocument::open_file(pdf)));
    const LoadedTargets loaded = load_book_targets(c, {}, source);
    ASSERT_EQ(loaded.targets.size(), 1);
    EXPECT_EQ(loaded.targets[0].title, "Диа. 7");
    ASSERT_TRUE(loaded.targets[0].profile_label);
    EXPECT_EQ(loaded.targets[0].profile_label->value("number").toString(), "7");
    // Without a document the reader is empty and tests false.
    EXPECT_FALSE(pdf_caption_reader(nullptr));
}
