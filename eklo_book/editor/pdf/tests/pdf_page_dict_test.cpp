/*
 * Runs PdfDictReader on real PDF files, since hand-made pages cannot show how MuPDF splits text
 * into spans and lines. One file is painted with QPdfWriter and followed through pdf_records to
 * infer_groups; the other is converted by LibreOffice and read as plain text. The second test
 * therefore needs a working LibreOffice on the machine.
 */
#include "eklo_book/editor/pdf/pdf_line_records.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/office_documents.h"
#include "eklo_core/testing/qt_printers.h"

#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book::editor;
using namespace eklo::book::editor::pdf_text_structure;

namespace {

TEST(PdfDict, ReadsSpansOfARealPdf) {
    QTemporaryDir dir;
    const QString path = dir.filePath("styles.pdf");
    {
        // The writer and painter live in a scope of their own, so the file is finished and closed
        // before the reader opens it.
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QSizeF(400, 500), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 72 dots per inch one pixel is one point, so the pixel sizes 18 and 10 set below come
        // back as font sizes 18.0 and 10.0.
        writer.setResolution(72);
        QPainter painter(&writer);
        QFont heading(QStringLiteral("DejaVu Sans"));
        heading.setPixelSize(18);
        heading.setBold(true);
        painter.setFont(heading);
        painter.drawText(QRectF(0, 40, 400, 30), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Розділ перший"));
        QFont body(QStringLiteral("DejaVu Sans"));
        body.setPixelSize(10);
        painter.setFont(body);
        for (int i = 0; i < 3; ++i)
            painter.drawText(QPointF(40, 120 + 14 * i),
                             QStringLiteral("Звичайний рядок тексту номер %1 сторінки").arg(i));
        painter.drawText(QPointF(195, 480), QStringLiteral("7"));
        painter.end();
    }
    const PdfDictReader reader(path);
    ASSERT_EQ(reader.page_count(), 1);
    // The reader counts pages from 0, while the second argument is the page number stored in the
    // records, here 1.
    const QList<PdfLineRecord> records = pdf_records(reader.page(0), 1);
    // Five texts are drawn but four records are expected: the heading and three body lines. The
    // lone "7" near the bottom edge, at 480 of 500 points, gives no record.
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(records[0].text, "Розділ перший");
    EXPECT_TRUE(records[0].bold);
    EXPECT_EQ(records[0].size, 18.0);
    EXPECT_EQ(records[1].size, 10.0);
    EXPECT_FALSE(records[1].bold);
    const QList<PdfStyleGroup> groups = infer_groups(records);
    ASSERT_FALSE(groups.isEmpty());
    // The heading is the first line on the page, so its group comes before the body group.
    EXPECT_EQ(groups[0].style, "H1");
    EXPECT_THROW(PdfDictReader(dir.filePath("missing.pdf")), eklo::core::RuntimeError);
    // The file has one page, so index 3 must raise an error instead of giving an empty page.
    EXPECT_THROW(reader.page(3), eklo::core::RuntimeError);
}

// Notes as typesetters set them: the mark raised and small, right against the note's first word,
// as a PDF that LibreOffice typesets (its note marks in the standard superscript). The plain text
// keeps the mark apart from the word, so a word index finds the word.
TEST(PdfDict, PlainTextKeepsANoteMarkApartFromTheNotesFirstWord) {
    // The three notes start with a Latin, a Cyrillic and a Chinese word, so the gap after the mark
    // cannot depend on the script. The style "Mark" raises the numbers in the running text and in
    // the notes, and also the plain 5 after "ends 10", which is no note mark and must not gain a
    // blank.
    const QByteArray fodt = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:styles>
<style:style style:name="Note" style:family="paragraph"><style:paragraph-properties fo:margin-left="0cm" fo:text-indent="0cm"/>
<style:text-properties fo:font-size="9pt"/></style:style>
<style:style style:name="Mark" style:display-name="Footnote Symbol" style:family="text">
<style:text-properties style:text-position="super 58%"/></style:style>
<text:notes-configuration text:note-class="footnote" text:citation-style-name="Mark" text:citation-body-style-name="Mark"
 text:default-style-name="Note" style:num-format="1" text:start-value="0" text:footnotes-position="page"
 text:start-numbering-at="document"/>
</office:styles>
<office:body><office:text><text:p>Body text<text:note text:id="n1" text:note-class="footnote"><text:note-citation>1</text:note-citation>
<text:note-body><text:p text:style-name="Note">The first note.</text:p></text:note-body></text:note> continues<text:note
 text:id="n2" text:note-class="footnote"><text:note-citation>2</text:note-citation><text:note-body><text:p
 text:style-name="Note">Примітка друга.</text:p></text:note-body></text:note> and<text:note text:id="n3"
 text:note-class="footnote"><text:note-citation>3</text:note-citation><text:note-body><text:p
 text:style-name="Note">注释三。</text:p></text:note-body></text:note> ends 10<text:span text:style-name="Mark">5</text:span>.</text:p>
</office:text></office:body></office:document>
)";
    QTemporaryDir dir;
    QString why;
    const QString pdf = eklo::testing::convert_with_libreoffice("notes.fodt", fodt, "pdf", dir.path(), &why);
    // A failed conversion stops the test here with the helper's reason, before the reader is given
    // an empty path.
    ASSERT_FALSE(pdf.isEmpty()) << why.toStdString();
    const PdfDictReader reader(pdf);
    // Empty lines are skipped, so the comparison does not depend on how many line breaks separate
    // the body from the notes.
    const QStringList lines = reader.plain_text(0).split(u'\n', Qt::SkipEmptyParts);
    // The marks in the running text stay where they are; so does a raised digit before a stop.
    EXPECT_EQ(lines, (QStringList{"Body text1 continues2 and3 ends 105.", "1 The first note.",
                                  QStringLiteral("2 Примітка друга."), QStringLiteral("3 注释三。")}));
}

} // namespace
