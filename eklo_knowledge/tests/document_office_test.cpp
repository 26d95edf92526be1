/*
 * Checks which blocks, metadata and errors extract_document gives for DOCX and ODT packages, with
 * a few plain text and RTF files for the limit on blocks. Most tests write the XML by hand, pack
 * it with write_zip into the fixture's temporary folder and extract it from there; two inputs come
 * from the test data folder. Successful results pass through summary(), so kind, level, text,
 * image name and order are compared in one list. Failures pass through error_text(), which gives
 * the kind and message of the exception as one string. The tests of size limits mostly lower a
 * field of ExtractionLimits, which keeps their inputs small.
 */
#include "eklo_knowledge/document_extraction.h"
#include "eklo_knowledge/tests/error_text.h"
#include "eklo_knowledge/tests/zip_writer.h"

#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::knowledge;
using eklo::knowledge::testing::error_text;
using eklo::knowledge::testing::write_zip;

namespace {

// Binds the prefixes w, r, a and v and leaves the body open, so W_CLOSE has to follow the content.
// Markup with another prefix must declare it itself, as MC_OPEN does for mc.
const QByteArray W_OPEN = R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
                          R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
                          R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
                          R"(xmlns:v="urn:schemas-microsoft-com:vml"><w:body>)";
const QByteArray W_CLOSE = "</w:body></w:document>";
// rId1 and rId3 name members that docx() packs, while rId2 points outside the package. A picture
// reference gives a diagram block only in the first case.
const QByteArray RELS = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                        R"(<Relationship Id="rId1" Target="media/board1.png"/>)"
                        R"(<Relationship Id="rId2" Target="https://example.org/x.png"/>)"
                        R"(<Relationship Id="rId3" Target="media/board2.jpeg"/></Relationships>)";

// An empty style leaves out the paragraph properties altogether. The text is inserted as it is, so
// it must already be UTF-8 and valid inside XML.
QByteArray para(const QByteArray &style, const QByteArray &text) {
    const QByteArray ppr = style.isEmpty() ? "" : "<w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr>";
    return "<w:p>" + ppr + "<w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// One string per block, with the image name after an "@" if there is one. A diagram has no text of
// its own, so the picture board1.png reads "diagram:@board1.png".
QStringList summary(const QList<DocumentBlock> &blocks) {
    QStringList out;
    for (const auto &b : blocks)
        out << b.kind + (b.level ? QString::number(*b.level) : QString()) + ":" + b.text +
                   (b.image_name.isEmpty() ? "" : "@" + b.image_name);
    return out;
}

class OfficeDocuments : public ::testing::Test {
protected:
    // Each test has its own fixture and therefore its own folder, so equal file names in different
    // tests do not meet.
    QTemporaryDir dir;
    // Wraps the body into a package with relationships and two pictures. The file name is the same
    // on every call, so a document must be extracted before the next one is built, and error
    // messages speak of d.docx.
    QString docx(const QByteArray &body, const QByteArray &rels = RELS) {
        const QString path = dir.filePath("d.docx");
        write_zip(path, {{"word/document.xml", W_OPEN + body + W_CLOSE},
                         {"word/_rels/document.xml.rels", rels},
                         {"word/media/board1.png", "PNG"},
                         {"word/media/board2.jpeg", "JPG"}});
        return path;
    }
};

TEST_F(OfficeDocuments, DocxStylesTablesAndPictures) {
    // The level is taken from the style name, in English or Russian; Heading10 gives level 1, and
    // Title stays a paragraph. A paragraph with only a picture gives just the diagram, while one
    // with words gives its text first and then its pictures. rId2 lies outside the package and
    // rId9 is not defined, so neither gives a block.
    const QByteArray body =
        para("Heading2", "Two") + para(QStringLiteral("Заголовок 3").toUtf8(), "Three") + para("Heading10", "Ten") +
        para("Title", "Title") + para("", "  plain  ") +
        "<w:p><w:r><w:drawing><a:blip r:embed=\"rId1\"/></w:drawing></w:r></w:p>"
        "<w:p><w:r><w:t>with pictures</w:t><w:pict><v:imagedata r:id=\"rId3\"/></w:pict>"
        "<w:drawing><a:blip r:embed=\"rId2\"/><a:blip r:embed=\"rId9\"/></w:drawing></w:r></w:p>"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>b</w:t></w:r></w:p></w:tc></"
        "w:tr>"
        "<w:tr><w:tc><w:p/></w:tc></w:tr>"
        "<w:tr><w:tc><w:tbl><w:tr><w:tc><w:p><w:r><w:t>in</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:tc></w:tr></w:tbl>"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:drawing><a:blip "
        "r:embed=\"rId1\"/></w:drawing></w:r></w:p></w:tc></w:tr></w:tbl>";
    const auto blocks = extract_document(docx(body));
    // In the table, cells are parted by tabs and rows by line breaks, and the row with an empty
    // cell leaves no line. The word of the nested table is expected twice, inside the one table
    // block. The last table holds only a picture, so it gives a diagram and no table.
    EXPECT_EQ(summary(blocks), (QStringList{"heading2:Two", "heading3:Three", "heading1:Ten", "paragraph:Title",
                                            "paragraph:plain", "diagram:@board1.png", "paragraph:with pictures",
                                            "diagram:@board2.jpeg", "table:a\tb\nin\nin", "diagram:@board1.png"}));
    EXPECT_EQ(blocks[1].metadata, (QJsonObject{{"word_style", QStringLiteral("Заголовок 3")}}));
    EXPECT_EQ(blocks[4].metadata, (QJsonObject{{"word_style", ""}}));
    EXPECT_EQ(blocks[5].metadata, (QJsonObject{{"relationship_id", "rId1"}}));
    // The member holds these three letters and no real image, so the bytes are handed on without
    // being decoded.
    EXPECT_EQ(blocks[5].image_bytes, "PNG");
    EXPECT_EQ(blocks[5].mime_type, "image/png");
    EXPECT_EQ(blocks[8].metadata, QJsonObject());
}

TEST_F(OfficeDocuments, OdtStructure) {
    // A heading without an outline level counts as level 1, and runs of spaces shrink to one. The
    // image reference that leads out of the package gives no block. The covered cell adds no
    // column, so "x y" and "z" are one tab apart, and the row with only an empty cell adds no
    // line.
    const QByteArray content =
        R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
        R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
        R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
        R"(xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:xlink="http://www.w3.org/1999/xlink">)"
        R"(<office:body><office:text><text:h>No level</text:h><text:h text:outline-level="3">Deep</text:h>)"
        R"(<text:list><text:list-item><text:p>item   one</text:p></text:list-item></text:list>)"
        R"(<text:p>see <draw:frame><draw:image xlink:href="Pictures/b.png"/></draw:frame>)"
        R"(<draw:frame><draw:image xlink:href="../outside.png"/></draw:frame></text:p>)"
        R"(<table:table><table:table-row><table:table-cell><text:p>x  y</text:p></table:table-cell>)"
        R"(<table:covered-table-cell/><table:table-cell><text:p>z</text:p></table:table-cell></table:table-row>)"
        R"(<table:table-row><table:table-cell/></table:table-row></table:table>)"
        R"(</office:text></office:body></office:document-content>)";
    const QString path = dir.filePath("d.odt");
    write_zip(path, {{"content.xml", content}, {"Pictures/b.png", "PNG"}});
    const auto blocks = extract_document(path);
    EXPECT_EQ(summary(blocks), (QStringList{"heading1:No level", "heading3:Deep", "paragraph:item one", "paragraph:see",
                                            "diagram:@b.png", "table:x y\tz"}));
    EXPECT_EQ(blocks[4].metadata, (QJsonObject{{"original_reference", "Pictures/b.png"}}));

    // A level that is not a number refuses the whole document and does not fall back to 1. The
    // replacement works on a copy, so the original content stays as it was.
    write_zip(path, {{"content.xml", QByteArray(content).replace("outline-level=\"3\"", "outline-level=\"x\"")}});
    EXPECT_THROW(extract_document(path), eklo::core::ValueError);
}

TEST_F(OfficeDocuments, DamagedPackagesFailWithoutACrash) {
    QFile f(dir.filePath("plain.docx"));
    f.open(QIODevice::WriteOnly);
    f.write("this is not a zip file at all");
    f.close();
    // Only the start of the message is compared, which leaves the detail after it open.
    EXPECT_TRUE(
        error_text([&] { extract_document(dir.filePath("plain.docx")); }).startsWith("ValueError: Not a ZIP package"));

    // A sound ZIP package, but without the part that a DOCX is read from; the message names the
    // missing part.
    write_zip(dir.filePath("nodoc.docx"), {{"word/other.xml", "<x/>"}});
    EXPECT_EQ(error_text([&] { extract_document(dir.filePath("nodoc.docx")); }),
              "ValueError: nodoc.docx has no part word/document.xml: it is not a document of the kind its name says");
    write_zip(dir.filePath("bad.odt"), {{"content.xml", "<a><b></a>"}});
    EXPECT_TRUE(error_text([&] {
                    extract_document(dir.filePath("bad.odt"));
                }).startsWith("ValueError: Malformed XML in content.xml"));

    const QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
                              "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
                              "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>"
                              "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                              "<w:body><w:p><w:r><w:t>&lol3;</w:t></w:r></w:p></w:body></w:document>";
    write_zip(dir.filePath("lol.docx"), {{"word/document.xml", laughs}});
    EXPECT_EQ(error_text([&] { extract_document(dir.filePath("lol.docx")); }),
              "ValueError: Malformed XML in word/document.xml: entity declarations are not accepted (line 1)");

    // 10^5 nested elements: read and walked without recursion.
    QByteArray deep = W_OPEN + "<w:p>";
    // 100,000 levels lie below the depth limit of 262,144, so this document has to be read. Code
    // that called itself once per level could run out of stack here.
    for (int i = 0; i < 100'000; ++i) deep += "<w:r>";
    deep += "<w:t>deep</w:t>";
    for (int i = 0; i < 100'000; ++i) deep += "</w:r>";
    deep += "</w:p>" + W_CLOSE;
    write_zip(dir.filePath("deep.docx"), {{"word/document.xml", deep}});
    EXPECT_EQ(summary(extract_document(dir.filePath("deep.docx"))), QStringList{"paragraph:deep"});

    // A member that inflates past its cap is refused while inflating.
    write_zip(dir.filePath("bomb.docx"), {{"word/document.xml", W_OPEN + QByteArray(4 << 20, ' ') + W_CLOSE}});
    ExtractionLimits limits;
    // The part is a little over 4 MiB and the limit is 1 MiB, the 1048576 bytes in the message.
    limits.max_member_bytes = 1 << 20;
    EXPECT_EQ(error_text([&] { extract_document(dir.filePath("bomb.docx"), limits); }),
              "ValueError: ZIP member word/document.xml of bomb.docx inflates past 1048576 bytes");
    // With 8 MiB allowed per member, the same part now passes that check. The 2 MiB limit on the
    // whole package, 2097152 bytes, is what refuses it.
    limits.max_member_bytes = 8 << 20;
    limits.max_document_bytes = 2 << 20;
    EXPECT_EQ(error_text([&] { extract_document(dir.filePath("bomb.docx"), limits); }),
              "ValueError: The ZIP members of bomb.docx inflate past 2097152 bytes");
}

// Damaged XML is the file's own fault: a refusal that another attempt would only repeat.
TEST_F(OfficeDocuments, MalformedXmlIsARefusal) {
    // Three ways to be malformed: text that breaks off with its elements open, tags closed in the
    // wrong order, and an entity declaration.
    const struct {
        const char *name;
        const char *member;
        QByteArray xml;
    } cases[] = {
        {"cut.docx", "word/document.xml", W_OPEN + "<w:p><w:r><w:t>cut"},
        {"crossed.odt", "content.xml", "<a><b></a>"},
        {"entity.docx", "word/document.xml", "<!DOCTYPE d [<!ENTITY e \"x\">]><d>&e;</d>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_zip(dir.filePath(c.name), {{c.member, c.xml}});
        // The message would show only a ValueError. Here the exception type itself matters,
        // because code that catches DocumentRefused can tell a refusal from a failure worth trying
        // again.
        EXPECT_THROW(extract_document(dir.filePath(c.name)), DocumentRefused);
    }
}

// A flood of tiny blocks costs memory by the block, not by the letter: past the cap, a clear refusal
// in every format.
TEST_F(OfficeDocuments, DocumentsOfTooManyBlocksAreRefused) {
    // One block more than the default limit of 250,000.
    constexpr int over = 250'001;
    const QByteArray odt_open =
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>";
    write_zip(dir.filePath("letters.docx"), {{"word/document.xml", W_OPEN + para("", "a").repeated(over) + W_CLOSE}});
    write_zip(dir.filePath("letters.odt"),
              {{"content.xml", odt_open + QByteArray("<text:p>a</text:p>").repeated(over) +
                                   "</office:text></office:body></office:document-content>"}});
    const auto put = [&](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    };
    // A blank line ends a block in plain text, so every "a" becomes a paragraph of its own.
    put("letters.txt", QByteArray("a\n\n").repeated(over));
    put("letters.rtf", "{\\rtf1 " + QByteArray("a\\par ").repeated(over) + "}");
    for (const char *name : {"letters.docx", "letters.odt", "letters.txt", "letters.rtf"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(error_text([&] { extract_document(dir.filePath(name)); }),
                  QStringLiteral("ValueError: %1 has more than 250000 blocks").arg(name));
    }
    // The limit itself is still allowed: with max_blocks at 2, two paragraphs pass and the third
    // is refused.
    ExtractionLimits limits;
    limits.max_blocks = 2;
    put("two.txt", "a\n\nb");
    put("three.txt", "a\n\nb\n\nc");
    EXPECT_EQ(extract_document(dir.filePath("two.txt"), limits).size(), 2);
    EXPECT_EQ(error_text([&] { extract_document(dir.filePath("three.txt"), limits); }),
              "ValueError: three.txt has more than 2 blocks");
}

// Declares the mc prefix on the element itself because W_OPEN does not. The text that follows it
// must close the element.
const QByteArray MC_OPEN =
    R"(<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">)";

TEST_F(OfficeDocuments, DocxRunsBoxesAndNotesKeepTheirWords) {
    // Tab, line break and non-breaking hyphen each become a character, so the words around them
    // neither merge nor lose their form. The text box and its picture occur in both the Choice and
    // the Fallback, yet each is expected once, after the paragraph that anchors them. The two
    // paragraphs in the first cell are joined by a space, so that the tab still means a new cell.
    const QByteArray body =
        "<w:p><w:r><w:t>Before</w:t><w:tab/><w:t>after</w:t><w:br/><w:t>next</w:t><w:noBreakHyphen/>"
        "<w:t>line</w:t></w:r></w:p>"
        // A text box: the drawing's copy is read, its fallback for older readers is not.
        "<w:p><w:r><w:t>Anchor.</w:t>" +
        MC_OPEN +
        "<mc:Choice><w:drawing><w:txbxContent><w:p><w:r><w:t>Boxed</w:t></w:r></w:p></w:txbxContent>"
        "<a:blip r:embed=\"rId1\"/></w:drawing></mc:Choice>"
        "<mc:Fallback><w:pict><w:txbxContent><w:p><w:r><w:t>Boxed</w:t></w:r></w:p></w:txbxContent>"
        "<v:imagedata r:id=\"rId1\"/></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>"
        // The paragraphs of one cell are words apart.
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>one</w:t></w:r></w:p><w:p><w:r><w:t>two</w:t></w:r></w:p></w:tc>"
        "<w:tc><w:p><w:r><w:t>three</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        // A content control's paragraphs are blocks of their own.
        "<w:sdt><w:sdtPr/><w:sdtContent>" +
        para("Heading1", "Contents") + para("", "Chapter 1") + "</w:sdtContent></w:sdt>";
    // The first note is of type separator, the line drawn above the notes. Its dashes must not
    // turn up as a block.
    const QByteArray notes =
        R"(<w:footnotes xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
        R"(<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:t>----</w:t></w:r></w:p></w:footnote>)"
        R"(<w:footnote w:id="1"><w:p><w:r><w:t>A note.</w:t></w:r></w:p></w:footnote></w:footnotes>)";
    // The endnotes part is made from the footnotes by renaming: "footnote" becomes "endnote" in
    // the tags, and "A note." becomes "End.".
    const QString path = dir.filePath("notes.docx");
    write_zip(path, {{"word/document.xml", W_OPEN + body + W_CLOSE},
                     {"word/_rels/document.xml.rels", RELS},
                     {"word/footnotes.xml", notes},
                     {"word/endnotes.xml", QByteArray(notes).replace("footnote", "endnote").replace("A note", "End")},
                     {"word/media/board1.png", "PNG"}});
    // The notes follow the whole body, footnotes before endnotes, wherever they are referred to.
    EXPECT_EQ(summary(extract_document(path)),
              (QStringList{"paragraph:Before\tafter\nnext\u2011line", "paragraph:Anchor.", "paragraph:Boxed",
                           "diagram:@board1.png", "table:one two\tthree", "heading1:Contents", "paragraph:Chapter 1",
                           "paragraph:A note.", "paragraph:End."}));
}

// Tracked changes as Word writes them: deletions (a moved text's old place among them) are no
// text, insertions (its new place among them) are.
TEST_F(OfficeDocuments, DocxTrackedChangesGiveTheTextAsAccepted) {
    QString text;
    // EKLO_KNOWLEDGE_TEST_DATA has to be defined by the build as a string literal, since
    // QStringLiteral accepts nothing else.
    for (const DocumentBlock &b :
         extract_document(QDir(QStringLiteral(EKLO_KNOWLEDGE_TEST_DATA)).filePath("tracked_word.docx")))
        text += b.text + u'\n';
    // A moved text is stored at its old and its new place. A count of 2 would mean both were read,
    // and 0 that both were dropped; the next check shows that the new place is the one kept.
    EXPECT_EQ(text.count(QStringLiteral("movedawayword")), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("Move test: stays movedawayword end.")));
    for (const char *inserted : {"freshinsert", "insertedparagraph", "cellinserted", "Nested: added"})
        EXPECT_TRUE(text.contains(QLatin1String(inserted))) << inserted;
    for (const char *deleted :
         {"staleword", "qqx", "gonewholeparagraph", "celldeleted", "droppedtail", "droppedhead", "addedthenremoved"})
        EXPECT_FALSE(text.contains(QLatin1String(deleted))) << deleted;

    // A moved range whose marks stand between paragraphs: what they enclose is gone too.
    const QByteArray moved = "<w:moveFromRangeStart w:id=\"1\" w:name=\"m\"/>" + para("", "awaytext") +
                             "<w:moveFromRangeEnd w:id=\"1\"/>" + para("", "kept");
    // The paragraph between the marks carries no mark of its own, so the reader has to remember
    // across paragraphs that a moved range is open.
    EXPECT_EQ(summary(extract_document(docx(moved))), QStringList{"paragraph:kept"});
}

TEST_F(OfficeDocuments, OdtBreaksNotesFramesAndComments) {
    // Unlike in DOCX, the tab, the line break and the run of spaces each end up as one space. The
    // count of a thousand million must not be expanded into that many characters. The deleted
    // paragraph, the citation number and the comment give no text. The framed paragraph follows
    // the one that holds it, and the note comes after the last paragraph.
    const QByteArray content =
        R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
        R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
        R"(xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"><office:body><office:text>)"
        R"(<text:tracked-changes><text:changed-region><text:deletion><text:p>Deleted</text:p></text:deletion>)"
        R"(</text:changed-region></text:tracked-changes>)"
        R"(<text:p>Before<text:tab/>after<text:line-break/>next<text:s text:c="1000000000"/>word)"
        R"(<text:note><text:note-citation>1</text:note-citation><text:note-body><text:p>The note.</text:p>)"
        R"(</text:note-body></text:note> goes on<office:annotation><text:p>A comment</text:p></office:annotation>.)"
        R"(<draw:frame><draw:text-box><text:p>Framed</text:p></draw:text-box></draw:frame></text:p>)"
        R"(<text:p>Last</text:p></office:text></office:body></office:document-content>)";
    const QString path = dir.filePath("breaks.odt");
    write_zip(path, {{"content.xml", content}});
    EXPECT_EQ(summary(extract_document(path)),
              (QStringList{"paragraph:Before after next word goes on.", "paragraph:Framed", "paragraph:Last",
                           "paragraph:The note."}));
}

TEST_F(OfficeDocuments, ElementFloodsCostNoTreeAndDepthIsCapped) {
    // A million empty paragraphs: read as a stream, nothing of them kept.
    QByteArray flood = W_OPEN;
    // Each "<w:p/>" takes 6 bytes, so a million need 6,000,000; the extra 100 leave room for the
    // ending. Reserving once avoids repeated copying while the string grows.
    flood.reserve(flood.size() + 6'000'000 + 100);
    for (int i = 0; i < 1'000'000; ++i) flood += "<w:p/>";
    flood += para("", "end") + W_CLOSE;
    write_zip(dir.filePath("flood.docx"), {{"word/document.xml", flood}});
    // An empty paragraph gives no block and does not count towards the limit of 250,000, or this
    // document would be refused.
    EXPECT_EQ(summary(extract_document(dir.filePath("flood.docx"))), QStringList{"paragraph:end"});

    QByteArray deep = W_OPEN;
    // 300,000 levels are more than the 262,144 allowed. The elements are never closed, yet the
    // error speaks of the depth, so the limit takes effect while elements are being opened and
    // before the missing end is noticed.
    for (int i = 0; i < 300'000; ++i) deep += "<w:r>";
    write_zip(dir.filePath("deeper.docx"), {{"word/document.xml", deep}});
    EXPECT_EQ(error_text([&] { extract_document(dir.filePath("deeper.docx")); }),
              "ValueError: XML in word/document.xml is nested deeper than 262144 elements");
}

// Each part under its cap, but their text together over it: refused, so a package's parts cannot
// add up to more text than one part may hold.
TEST_F(OfficeDocuments, TheTextOfAllPartsIsCappedTogether) {
    ExtractionLimits limits;
    // Here max_member_bytes works twice: as the limit in bytes on each part and as the limit in
    // characters on the text of the parts together. Each part is a little over 600,000 bytes and
    // passes, but 1,200,000 letters exceed 1,048,576.
    limits.max_member_bytes = 1 << 20;
    const QByteArray text(600'000, 'a');
    const QByteArray notes = R"(<w:footnotes xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
                             "<w:footnote w:id=\"1\">" +
                             para("", text) + "</w:footnote></w:footnotes>";
    const QString path = dir.filePath("long.docx");
    write_zip(path, {{"word/document.xml", W_OPEN + para("", text) + W_CLOSE}, {"word/footnotes.xml", notes}});
    EXPECT_EQ(error_text([&] { extract_document(path, limits); }),
              "ValueError: The text of long.docx is longer than 1048576 characters");
    // At 2,097,152 both texts fit. The two blocks are the body paragraph and the footnote, which
    // is read although nothing in the body refers to it.
    limits.max_member_bytes = 2 << 20;
    EXPECT_EQ(extract_document(path, limits).size(), 2);
}

// One block's text is capped as it grows: a package of a few kilobytes holding one paragraph of 32
// million letters is refused at the cap, not read whole and copied.
TEST_F(OfficeDocuments, ABlockLongerThanTheCapIsRefused) {
    // Runs with the default limits, so the number in the message is the default for one block: 4
    // times 1024 times 1024 characters.
    EXPECT_EQ(error_text([&] {
                  extract_document(QDir(QStringLiteral(EKLO_KNOWLEDGE_TEST_DATA)).filePath("one-paragraph.odt"));
              }),
              "ValueError: one-paragraph.odt has a block of more than 4194304 characters");
    ExtractionLimits limits;
    // A small limit lets the remaining cases use short texts that are built here.
    limits.max_block_chars = 1000;
    const QByteArray long_text(1001, 'a'), short_text(600, 'a');
    // The first text is one letter over the limit. The two cells hold 600 letters each but belong
    // to one table block, which reaches 1,200, so the limit applies to the block and not to the
    // cell. The same texts as two paragraphs are two blocks, and both pass.
    const struct {
        const char *what;
        QByteArray body;
        bool refused;
    } cases[] = {
        {"paragraph", para("", long_text), true},
        {"table of two cells",
         "<w:tbl><w:tr><w:tc>" + para("", short_text) + "</w:tc><w:tc>" + para("", short_text) +
             "</w:tc></w:tr></w:tbl>",
         true},
        {"paragraphs under the cap", para("", short_text) + para("", short_text), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = docx(c.body);
        // error_text() returns "no error" when nothing is thrown, so one comparison covers the
        // refused and the accepted cases.
        EXPECT_EQ(error_text([&] { extract_document(path, limits); }),
                  c.refused ? "ValueError: d.docx has a block of more than 1000 characters" : "no error");
    }
}

} // namespace
