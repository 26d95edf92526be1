/*
 * Checks a finished sample bookshelf by reading it back through the reader's database layer, the
 * stored styles, the diagram audit, the package import and the rendered PDF pages. Expected values
 * are literals that mirror the sample sources, or come from the source folder itself, so a change
 * to the sample text, diagrams or pictures has to be followed here. Text reads depend on the
 * language set on the database object, which is why loops set it before they fetch a page. Pages
 * count from 1 in the database but from 0 when rendered, and box coordinates are page units that
 * must be multiplied by the render scale to give pixels.
 */
#include "../diagram_position.h"
#include "../sample_book.h"

#include "eklo_book/db/database_config.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/audit/diagrams_audit.h"
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_book/markup/page_tokens.h"
#include "eklo_book/styles/presentation.h"
#include "eklo_book/styles/style_profile.h"
#include "eklo_book/styles/text_style_store.h"
#include "eklo_core/stored_files.h"
#include "eklo_reader/data/database_manager.h"
#include "eklo_reader/packages/book_package.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo;

namespace {

// Set at compile time. The PDFs are looked up in the directory of this file, so the bookshelf and
// its PDFs have to stay together.
const QString SHELF = EKLO_SAMPLE_BOOKSHELF;

// Turns SGF letters into a zero-based column and row counted from the top left: "ef" gives (4, 5).
// Expects two lowercase letters and does not check them.
QPoint pt(const char *sgf_point) { return {sgf_point[0] - 'a', sgf_point[1] - 'a'}; }

} // namespace

// Walks the first book page by page in both languages and checks that text, diagram list, boxes
// and links agree with each other.
TEST(SampleBookshelf, EveryPageReadsInBothLanguagesWithItsDiagrams) {
    reader::DatabaseManager db(SHELF);
    const auto books = db.get_books();
    ASSERT_EQ(books.size(), 2);
    EXPECT_EQ(books[0].value("Book_Name").toString(), "First Steps in Go");
    const auto book = db.get_book(1);
    ASSERT_TRUE(book);
    const int pages = book->value("Num_pages").toInt();
    EXPECT_EQ(pages, 12);
    EXPECT_EQ(db.get_book_text_languages(1), (QStringList{"en", "uk"}));
    // The captured number picks the diagram. The body stops at the next @, so two tokens on one
    // line are not read as one.
    static const QRegularExpression diagram_token("@DIAGRAM(\\d+):[^@]*@");
    // The guards on both sides admit whole words only: "pg12" matches, while "xpg12" and "pg12a"
    // do not. "pg12345" gives no match at all instead of a shortened page 1234.
    static const QRegularExpression page_link("(?<![A-Za-z0-9_])pg(\\d{1,4})(?![A-Za-z0-9_])");
    int diagrams_seen = 0;
    for (const QString lang : {"en", "uk"}) {
        db.language = lang;
        for (int page = 1; page <= pages; ++page) {
            const auto [text, diagrams] = db.get_page_content(1, page);
            ASSERT_FALSE(text.isEmpty()) << lang.toStdString() << page;
            auto tokens = diagram_token.globalMatch(text);
            int count = 0;
            while (tokens.hasNext()) {
                // The number is a one-based place in the page's diagram list: with two diagrams, 1
                // and 2 are accepted, 0 and 3 are not.
                const int n = tokens.next().captured(1).toInt();
                EXPECT_GE(n, 1);
                EXPECT_LE(n, diagrams.size()) << "page " << page;
                ++count;
            }
            EXPECT_EQ(count, diagrams.size()) << "page " << page;
            auto links = page_link.globalMatch(text);
            while (links.hasNext()) {
                const int target = links.next().captured(1).toInt();
                EXPECT_TRUE(target >= 1 && target <= pages) << "page " << page;
            }
            for (const auto &box : db.get_page_diagrams(1, page)) {
                // The coordinates are optional values; this expectation reports a missing one
                // before the lines below dereference them.
                EXPECT_TRUE(box.x0 && box.y0 && box.x1 && box.y1);
                EXPECT_LT(*box.x0, *box.x1);
                EXPECT_LT(*box.y1, 595);
            }
            for (const auto &d : diagrams) {
                const auto record = db.get_diagram(d.dia_id);
                ASSERT_TRUE(record);
                // view n >= 1 of a link is the diagram's display frame n; view 0 its root position
                if (d.n_var > 0) {
                    EXPECT_TRUE(record->sgf.contains(QString("EKFR[%1]").arg(d.n_var))) << d.dia_id;
                }
            }
            diagrams_seen += static_cast<int>(diagrams.size());
        }
    }
    // The count runs over both languages, so 19 diagrams in the book give 38. Adding a diagram to
    // the sources changes the 19.
    EXPECT_EQ(diagrams_seen, 2 * 19);
    // Part names follow the language too. Setting it again keeps the check below independent of
    // which language the loop ended with.
    db.language = "uk";
    const auto parts = db.get_book_parts(1);
    ASSERT_EQ(parts.size(), 12);
    EXPECT_EQ(parts[0].value("Part_Name").toString(), "Про цю книгу");
    const auto pdf = db.get_book_pdf_blob(1);
    ASSERT_TRUE(pdf);
    // PDF files begin with this signature, so the blob is known to hold a PDF without being
    // parsed.
    EXPECT_TRUE(pdf->startsWith("%PDF"));
    // board ranges of the problem links
    const auto views = db.get_page_diagram_views(1, 10);
    // Three views on page 10: the first range ends at row 5, and the second begins at row 5. The
    // size is asserted first because the lines below index the list.
    ASSERT_EQ(views.size(), 3);
    EXPECT_EQ(views[0].row_to, 5);
    EXPECT_EQ(views[1].row_from, 5);
}

// Reads through a plain connection instead of the reader, since styles and presentation are loaded
// by the book code. Both books must carry a style profile at revision 1.
TEST(SampleBookshelf, BooksStoreTheirStylesAndTheFirstItsPresentation) {
    const auto connection = book::Connection::open_sqlite(SHELF, {5.0, true, false});
    for (const qint64 id : {1, 2}) {
        const QVariantMap profile = book::book_text_style_store::load_connection(connection, id);
        EXPECT_EQ(book::book_text_styles::profile_revision(profile), 1) << id;
    }
    const QVariantMap presentation = book::read_presentation(connection, 1);
    EXPECT_EQ(presentation.value("text_inline_book_placements").toMap().value("1"), "Left");
    EXPECT_EQ(presentation.value("text_inline_page_placements").toMap().value("1:10"), "Row of 3");
    // Only the presence of the key is checked, not what is stored under it.
    EXPECT_TRUE(presentation.contains(book::material_structure_key(1)));
    // A book without a presentation reads as an empty map, so the second book also shows that the
    // first one's settings do not leak into it.
    EXPECT_TRUE(book::read_presentation(connection, 2).isEmpty());
    connection->close();
}

// Works from the source folder, not from the bookshelf: each diagram is found by its name and
// replayed to a view, where 0 is the root position and higher numbers are display frames.
TEST(SampleBookshelf, DiagramsShowWhatTheTextSays) {
    const sample::SampleBook book = sample::load_sample_book(EKLO_SAMPLE_SOURCES);
    // Printed diagrams keep the captured stones: the white stone in atari stays drawn with its
    // triangle beside the black stone that takes its last liberty.
    auto before = sample::position_for_view(book.diagram("atari").sgf, 0);
    EXPECT_EQ(before.stones.value(pt("ee")), 'W');
    EXPECT_EQ(before.triangles, QList<QPoint>{pt("ee")});
    // "ef" is the last liberty: empty in the root position, and holding move 1 in the next view.
    EXPECT_FALSE(before.stones.contains(pt("ef")));
    auto atari = sample::position_for_view(book.diagram("atari").sgf, 1);
    EXPECT_EQ(atari.stones.value(pt("ee")), 'W');
    EXPECT_EQ(atari.triangles, QList<QPoint>{pt("ee")});
    EXPECT_EQ(atari.numbers.value(pt("ef")), 1);
    // ko: Black's capturing stone is numbered; the marked stone it takes is still printed
    auto ko = sample::position_for_view(book.diagram("ko").sgf, 1);
    EXPECT_EQ(ko.stones.value(pt("ed")), 'B');
    EXPECT_EQ(ko.numbers.value(pt("ed")), 1);
    EXPECT_EQ(ko.triangles, QList<QPoint>{pt("dd")});
    // the ladder: its first ataris, then the whole chase numbered to the edge
    auto chase = sample::position_for_view(book.diagram("ladder").sgf, 1);
    EXPECT_EQ(chase.stones.value(pt("ef")), 'W');
    // Move 6 is White's, as alternate play from Black's move 1 requires. With exactly six numbers,
    // none of the six moves has lost its label.
    EXPECT_EQ(chase.numbers.value(pt("ef")), 6);
    EXPECT_EQ(chase.numbers.size(), 6);
    auto end = sample::position_for_view(book.diagram("ladder").sgf, 2);
    EXPECT_EQ(end.numbers.size(), 23);
    // "ia" is column 8, row 0, so move 23 stands on the top edge. The size of 23 above shows that
    // this view numbers the chase from its start instead of continuing after move 6.
    EXPECT_EQ(end.numbers.value(pt("ia")), 23);
    // The root position holds just the four stones that stand before the chase.
    EXPECT_EQ(sample::position_for_view(book.diagram("ladder").sgf, 0).stones.size(), 4);
    auto two = sample::position_for_view(book.diagram("two_stones").sgf, 0);
    EXPECT_EQ(two.stones.value(pt("de")), 'W');
    // Stones of the root position carry no numbers; only moves played up to a view do.
    EXPECT_TRUE(two.numbers.isEmpty());
    auto live = sample::position_for_view(book.diagram("problem_live").sgf, 0);
    EXPECT_FALSE(live.stones.contains(pt("bi")));
    EXPECT_EQ(live.stones.size(), 12);
    EXPECT_EQ(sample::position_for_view(book.diagram("problem_kill").sgf, 1).numbers.value(pt("ba")), 1);
    auto corner = sample::position_for_view(book.diagram("problem_corner").sgf, 1);
    // Here number 1 belongs to a white stone, so the numbering must not assume that Black begins.
    EXPECT_EQ(corner.stones.value(pt("ai")), 'W');
    EXPECT_EQ(corner.numbers.value(pt("ai")), 1);
}

// Judges the printed result by counting coloured pixels around single board points of page 4, so
// it catches stones or marks that are present in the data but not drawn.
TEST(SampleBookshelf, ThePrintedAtariDiagramsShowTheMarkedWhiteStoneAndBlacksMove) {
    reader::DatabaseManager db(SHELF);
    const auto boxes = db.get_page_diagrams(1, 4);
    ASSERT_EQ(boxes.size(), 2);
    auto doc = book::MuPdfDocument::open(QFileInfo(SHELF).dir().filePath("first_steps_in_go.pdf"));
    // Pixels per page unit. The pixel counts expected below grow with the square of this value, so
    // changing it means choosing new thresholds.
    const double scale = 4;
    // Index 3 is page 4, the page whose boxes were read above.
    const QImage page = doc->render(3, scale).convertToFormat(QImage::Format_RGB32);
    // Pixel counts by colour class. Blended edge tones and the board colour fall outside the three
    // classes and are not counted.
    struct Ink {
        int white = 0, black = 0, red = 0;
    };
    // A board of `lines` lines centred in its square box, `first` its top-left point.
    const auto ink_at = [&](int diagram, int lines, QPoint first, const char *sgf_point) {
        const auto &box = boxes[diagram];
        // Each line gets a cell of one step, with its point in the middle of the cell. In a box of
        // side 90 with 9 lines the step is 10, and "ee", at (4, 4), lies 45 from the edge, the
        // exact centre.
        const double side = std::min(*box.x1 - *box.x0, *box.y1 - *box.y0), step = side / lines;
        const QPoint p = pt(sgf_point) - first;
        // A box that is not square leaves spare width or height; half of it goes on each side
        // before the cell offset is added.
        const QPointF centre = QPointF(*box.x0 + (*box.x1 - *box.x0 - side) / 2 + step * (p.x() + 0.5),
                                       *box.y0 + (*box.y1 - *box.y0 - side) / 2 + step * (p.y() + 0.5)) *
                               scale;
        // The sampled square reaches 35% of a cell from the centre, which keeps it clear of
        // neighbouring stones. A count above 1000 needs r of at least 16, since r = 15 covers only
        // 31 by 31 = 961 pixels.
        const int r = int(step * scale * 0.35);
        Ink ink;
        for (int dx = -r; dx <= r; ++dx)
            for (int dy = -r; dy <= r; ++dy) {
                const QColor c = page.pixelColor(int(centre.x()) + dx, int(centre.y()) + dy);
                ink.white += c.red() > 235 && c.green() > 235 && c.blue() > 235;
                ink.black += c.red() < 40 && c.green() < 40 && c.blue() < 40;
                ink.red += c.red() > 120 && c.green() < 60 && c.blue() < 60;
            }
        return ink;
    };
    // "Diagram 2. White in atari": the whole board before Black's move.
    const Ink white = ink_at(0, 9, {}, "ee"), liberty = ink_at(0, 9, {}, "ef");
    EXPECT_GT(white.white, 1000) << "the white stone in atari";
    EXPECT_GT(white.red, 10) << "its triangle";
    // Zero white pixels also requires that the empty board is not printed near white; otherwise
    // the white count could not tell a stone from the board.
    EXPECT_EQ(liberty.white + liberty.red, 0) << "its last liberty is empty";
    EXPECT_LT(liberty.black, white.white / 4) << "but for the grid lines";
    // The close-up (columns 3 to 7, rows 3 to 7 from the bottom) after Black 1.
    const Ink taken = ink_at(1, 5, pt("cc"), "ee"), move = ink_at(1, 5, pt("cc"), "ef");
    // The close-up starts at "cc", so "ee" becomes (2, 2), the middle of its five lines, and "ef"
    // the point below it.
    EXPECT_GT(taken.white, 1000) << "the captured stone stays printed";
    EXPECT_GT(taken.red, 5) << "with its triangle";
    EXPECT_GT(move.black, 1000) << "Black's move";
}

// Runs the editor's own audit over book 1 and fails on findings of severity "Error"; other
// severities are let through.
TEST(SampleBookshelf, TheBookEditorsAuditFindsNoErrorInTheSampleBook) {
    book::testing::TemporaryDataHome home;
    QTemporaryDir dir;
    // The audit gets a copy, so nothing it does can alter the bookshelf that the other tests read.
    const QString copy = dir.filePath("bookshelf.db");
    ASSERT_TRUE(QFile::copy(SHELF, copy));
    // The audit call takes a book id and no path, so the copy has to be made the active database
    // first. The temporary home and directory must live until the audit is done.
    book::testing::activate_profile(home, book::DatabaseConfig::create_sqlite(copy));
    // Without a saved import profile the book is audited as a book of tasks and answers.
    QStringList errors;
    for (const book::AuditFinding &f : book::gather_diagrams_audit(1, {}))
        if (f.severity == "Error")
            errors << QStringLiteral("p%1/%2 v%3 %4").arg(f.page).arg(f.position).arg(f.n_var).arg(f.details);
    // The joined findings become the failure message; one on page 4, position 1, view 2 starts
    // with "p4/1 v2".
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Exports book 1, imports the package into a new file and compares both databases page by page in
// Ukrainian.
TEST(SampleBookshelf, PackageOfTheSampleBookImportsIntoAnEmptyBookshelf) {
    QTemporaryDir dir;
    const QString package = dir.filePath("Eklo_Book_1.eklo-book");
    reader::build_book_package(SHELF, 1, package);
    const QString target = dir.filePath("empty.sqlite");
    const QVariantMap result = reader::import_book_package(package, target);
    EXPECT_EQ(result.value("pages").toInt(), 12);
    reader::DatabaseManager original(SHELF, std::nullopt, "uk");
    // The book is read as id 1 on both sides, which relies on the import giving the first book of
    // an empty bookshelf that id.
    reader::DatabaseManager imported(target, std::nullopt, "uk");
    for (int page = 1; page <= 12; ++page) {
        const auto [a_text, a_diagrams] = original.get_page_content(1, page);
        const auto [b_text, b_diagrams] = imported.get_page_content(1, page);
        EXPECT_EQ(a_text, b_text);
        // Has to stop the test on a mismatch, because the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(a_diagrams.size(), b_diagrams.size());
        for (qsizetype i = 0; i < a_diagrams.size(); ++i) {
            EXPECT_EQ(a_diagrams[i].n_var, b_diagrams[i].n_var);
            // Diagram ids may differ between the databases, so each side looks up its own id and
            // the SGF texts are compared.
            EXPECT_EQ(original.get_diagram(a_diagrams[i].dia_id)->sgf, imported.get_diagram(b_diagrams[i].dia_id)->sgf);
        }
        EXPECT_EQ(original.get_page_diagrams(1, page), imported.get_page_diagrams(1, page));
    }
    EXPECT_EQ(original.get_book_pdf_blob(1), imported.get_book_pdf_blob(1));
}

TEST(SampleBookshelf, TheSecondBookReadsInUkrainianAndRussianFromAPasswordProtectedPdf) {
    reader::DatabaseManager db(SHELF, std::nullopt, "uk");
    const auto book = db.get_book(2);
    ASSERT_TRUE(book);
    QStringList languages = db.get_book_text_languages(2);
    // Sorted because the order of languages is not part of this check.
    languages.sort();
    EXPECT_EQ(languages, (QStringList{"ru", "uk"}));
    for (const QString lang : {"uk", "ru"}) {
        db.language = lang;
        // Page 1 has no text in either language while page 2 has some, so an empty page must come
        // back as empty text.
        EXPECT_TRUE(db.get_page_content(2, 1).first.trimmed().isEmpty()) << lang.toStdString();
        EXPECT_FALSE(db.get_page_content(2, 2).first.trimmed().isEmpty()) << lang.toStdString();
    }

    // The stored password opens the PDF beside the bookshelf, and nothing else does.
    const QString password = book->value("Password").toString();
    ASSERT_FALSE(password.isEmpty());
    const QString pdf = QFileInfo(SHELF).dir().filePath(book->value("PDF_Path").toString());
    auto doc = book::MuPdfDocument::open(pdf);
    EXPECT_TRUE(doc->needs_password());
    // The wrong password is tried first, while the document is still locked, so its refusal is a
    // real test.
    EXPECT_FALSE(doc->authenticate("qTz7ybo-3"));
    ASSERT_TRUE(doc->authenticate(password));
    EXPECT_EQ(doc->page_count(), 3);
    // The blob equals the file byte for byte, so the copy inside the bookshelf needs the password
    // as well.
    EXPECT_EQ(db.get_book_pdf_blob(2), core::read_file_bytes(pdf));

    // Views 0 and 1 of a diagram that only sets stones up: no moves, and no problem.
    const auto [text, diagrams] = db.get_page_content(2, 2);
    ASSERT_EQ(diagrams.size(), 2);
    // One diagram is listed twice, as views 0 and 1, instead of being stored as two diagrams.
    EXPECT_EQ(diagrams[0].dia_id, diagrams[1].dia_id);
    EXPECT_EQ(diagrams[0].n_var, 0);
    EXPECT_EQ(diagrams[1].n_var, 1);
    const auto record = db.get_diagram(diagrams[0].dia_id);
    ASSERT_TRUE(record);
    // Looks for a node that opens with a move: ";B[dd]" would match, while the setup ";AB[dd]"
    // does not.
    EXPECT_FALSE(record->sgf.contains(QRegularExpression(";\\s*[BW]\\[")));
    // View 1 sets up four more stones than the root position, so the two views really differ.
    EXPECT_EQ(sample::position_for_view(record->sgf, 1).stones.size(),
              sample::position_for_view(record->sgf, 0).stones.size() + 4);
}

// Ties three things together for each picture: its rectangle in the sources, the token in the
// stored text, and the ink on the rendered page.
TEST(SampleBookshelf, PictureTokensNameThePicturesPrintedInThePdf) {
    const sample::SampleBook sources = sample::load_sample_book(EKLO_SAMPLE_SOURCES);
    reader::DatabaseManager db(SHELF);
    auto doc = book::MuPdfDocument::open(QFileInfo(SHELF).dir().filePath("first_steps_in_go.pdf"));
    static const QRegularExpression token("@IMAGE:[^@]*@");
    int pictures = 0;
    for (const sample::SamplePage &page : sources.pages) {
        for (const QString lang : {"en", "uk"}) {
            db.language = lang;
            QList<QRectF> named;
            auto it = token.globalMatch(db.get_page_content(1, page.number).first);
            while (it.hasNext()) {
                const auto p = book::markup::parse_picture_token(it.next().captured());
                ASSERT_TRUE(p) << page.number;
                // The token holds two opposite corners, so the width is x1 - x0 and the height y1
                // - y0.
                named << QRectF(QPointF(p->x0, p->y0), QPointF(p->x1, p->y1));
                EXPECT_FALSE(p->caption.isEmpty());
            }
            // Compared as lists, so the tokens must follow the order of the pictures in the
            // sources. A page without pictures must have no tokens in either language.
            EXPECT_EQ(named, page.pictures) << page.number << lang.toStdString();
        }
        // Printed: the middle of each rectangle is picture, not paper.
        const QImage image = doc->render(page.number - 1, 1.0);
        for (const QRectF &r : page.pictures) {
            EXPECT_NE(image.pixelColor(r.center().toPoint()), QColor(Qt::white)) << page.number;
            // At scale 1.0 a page unit is a pixel, so the rectangle can be used directly. Four
            // units outside the top left corner must still be paper, which catches a picture drawn
            // too large or shifted.
            EXPECT_EQ(image.pixelColor((r.topLeft() - QPointF(4, 4)).toPoint()), QColor(Qt::white)) << page.number;
            ++pictures;
        }
    }
    // Counted once per page, not per language. It also fails if the sources list no pictures and
    // the checks above never ran.
    EXPECT_EQ(pictures, 2);
}
