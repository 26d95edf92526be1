// The Japanese book's inventory over a small source folder: three blank scans, a PDF of three
// pages, scripted grid proposals and a scripted text reader.
#include "eklo_book/book_workflows/japanese_book_pilot.h"
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::workflows;
using eklo::core::OrderedJson;

namespace {

// Pixel size of the scans. The PDF pages made in SetUp are 500 by 700, so PDF coordinates are
// exactly half of the scan's, which the expected boxes rely on.
constexpr int W = 1000, H = 1400;

GridProposal board(double x, double y) { return GridProposal{QRectF(x, y, 240, 220), 19, 19, 13, 1.0, {}}; }

// Gives three boards for every top edge, from right to left, the order in which the rows are read.
// Two tops make six boards, three make the full body page of nine.
QList<GridProposal> body(const QList<double> &tops) {
    QList<GridProposal> out;
    for (double y : tops)
        for (double x : {700.0, 430.0, 160.0}) out << board(x, y);
    return out;
}

// Returns an empty string when nothing is thrown, so a missing exception fails the comparison with
// the expected message. Exceptions outside eklo::core::Error are not caught.
QString message_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const eklo::core::Error &e) {
        return e.message();
    }
    return {};
}

class Pilot : public ::testing::Test {
protected:
    // The map and the scans must agree with the PDF: three entries, three images, three pages. The
    // tests then replace single parts, such as one scan or one detector.
    void SetUp() override {
        source = dir.filePath("source");
        output = dir.filePath("output");
        QDir().mkpath(source + "/" + SCAN_FOLDER);
        // The order keys 3, 4 and 7 are increasing but leave a gap, which the summary must report
        // as 5 and 6.
        write_map(R"([{"pdf_page": 1, "jpg": "a.jpg", "order_key": 3}, {"pdf_page": 2, "jpg": "b.jpg", "order_key": 4},
                      {"pdf_page": 3, "jpg": "c.jpg", "order_key": 7}])");
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"}) scan(name, Qt::white);
        auto pdf = MuPdfDocument::create();
        for (int i = 0; i < 3; ++i) pdf->insert_blank_page(i, QSizeF(500, 700));
        pdf->save_full(source + "/" + BOOK_PDF);
        QFile report(source + "/" + SCAN_REPORT);
        ASSERT_TRUE(report.open(QIODevice::WriteOnly));
        // The two missing pages are separated from their words by a blank and by a tab, and both
        // must be found in the report.
        report.write("Проверка.\nОтсутствует печатная страница 12\nОтсутствует печатная страница\t40\n");
        // A third row is left out on purpose, so the page still fits the nine-board template but
        // has three unresolved slots.
        options.detectors.detect = [](const cv::Mat &) { return body({150, 530}); };
        options.detectors.skew = [](const cv::Mat &) { return std::pair{0.0, 0.0}; };
        // Counts how often a reader is made, apart from how often it reads. The lambdas hold the
        // fixture by pointer, so options must not be used after it is gone.
        options.make_reader = [this] {
            ++readers;
            return TextReader([this](const QImage &area) {
                ++reads;
                // The count runs over the whole test and not per run, so the fourth area fails
                // once, in the first run that reads text.
                if (reads == 4) throw eklo::core::TimeoutError("Tesseract gave no result in time");
                // Text boxes lower than 30 pixels are rejected before reading; an area that slips
                // through would show up here as an OCR error.
                if (area.height() < 30) throw eklo::core::ValueError("too small to be asked for");
                return QString(" 黒先 ");
            });
        };
    }
    void write_map(const QByteArray &json) {
        QFile f(source + "/" + PAGE_MAP);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }
    // Writing the same name again with another colour changes the source behind an existing
    // proposal.
    void scan(const char *name, Qt::GlobalColor colour) {
        QImage image(W, H, QImage::Format_RGB888);
        image.fill(colour);
        ASSERT_TRUE(image.save(source + "/" + SCAN_FOLDER + "/" + name, "JPEG"));
    }
    // Parses the saved file afresh on every call, so a test sees what is on disk after the latest
    // run. The number is padded to four digits: page 2 is page_0002.json.
    OrderedJson page(int n) {
        QFile f(output + QString("/page_%1.json").arg(n, 4, 10, QChar('0')));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return eklo::core::parse_ordered_json(f.readAll());
    }

    QTemporaryDir dir;
    QString source, output;
    PilotOptions options;
    int readers = 0, reads = 0;
};

} // namespace

TEST(JapanesePilotMap, ChecksOfThePageMap) {
    QTemporaryDir dir;
    struct Case {
        QByteArray json;
        QString message;
    };
    const Case cases[] = {
        {"[]", "Page map is empty"},
        {R"([{"pdf_page": 1, "jpg": "a.jpg", "order_key": 1}, {"pdf_page": 3, "jpg": "b.jpg", "order_key": 2}])",
         "PDF page numbers in the source map are not contiguous"},
        {R"([{"pdf_page": 1, "jpg": "a.jpg", "order_key": 1}, {"pdf_page": 2, "jpg": "a.jpg", "order_key": 2}])",
         "The source map contains duplicate JPG names"},
        {R"([{"pdf_page": 1, "jpg": "a.jpg", "order_key": 2}, {"pdf_page": 2, "jpg": "b.jpg", "order_key": 2}])",
         "Source order keys must be strictly increasing"},
        {R"([{"pdf_page": 1, "jpg": "../secret.jpg", "order_key": 1}])",
         "Page 1: the scan must be a file name in the scan folder: ../secret.jpg"},
        {R"([{"pdf_page": 1, "jpg": "/etc/a.jpg", "order_key": 1}])",
         "Page 1: the scan must be a file name in the scan folder: /etc/a.jpg"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        QFile f(dir.filePath("pages.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.json);
        // Closed before load_page_map opens it, or the text could still sit in the buffer.
        f.close();
        EXPECT_EQ(message_of([&] { load_page_map(dir.filePath("pages.json")); }), c.message);
    }
}

TEST(JapanesePilotAreas, TextAreasAndPrintedRows) {
    // below a board, bounded by the next row or 45 pixels above the bottom edge
    EXPECT_EQ(text_box(QRectF(100, 100, 240, 220), QList<QRectF>{QRectF(0, 500, 10, 10), QRectF(0, 480, 9, 9)}, W, H),
              QRect(88, 324, 264, 144));
    // The board ends at 1322, so the text would run from 1326 to 1355, which is too low to read.
    EXPECT_EQ(text_box(QRectF(100, 1102, 240, 220), std::nullopt, W, H), std::nullopt) << "29 pixels high";
    EXPECT_EQ(text_box(QRectF(100, 1000, 240, 220), std::nullopt, W, H), QRect(88, 1224, 264, 131));
    // A left edge of -32 is clamped to the image.
    EXPECT_EQ(text_box(QRectF(-20, 100.5, 240, 220), std::nullopt, W, H)->left(), 0);
    // beside a board
    EXPECT_EQ(lead_text_box(QRectF(100, 50, 280, 400), W, H), QRect(392, 50, 528, 400));
    // The board ends at 900 and the text would start at 912, leaving 8 pixels up to the right
    // limit of 920 seen above.
    EXPECT_EQ(lead_text_box(QRectF(600, 50, 300, 400), W, H), std::nullopt);
    // printed rows, each from the right
    const QList<QList<GridProposal>> rows = grid_rows({board(100, 160), board(400, 150), board(700, 530)}, H);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][0].box.x(), 400);
    EXPECT_EQ(rows[0][1].box.x(), 100);
    EXPECT_TRUE(grid_rows({}, H).isEmpty());
}

TEST_F(Pilot, APilotRunWritesUnreviewedProposalsAndReusesThem) {
    const OrderedJson summary = run_pilot(source, output, {2}, options);
    EXPECT_EQ(QString::fromUtf8(summary.value("missing_source_order_keys").to_text(-1)), "[5,6]");
    EXPECT_EQ(QString::fromUtf8(summary.value("missing_printed_pages").to_text(-1)), "[12,40]");
    EXPECT_EQ(
        QString::fromUtf8(summary.value("pilot_pages").to_text(-1)),
        R"([{"pdf_page":2,"frames":6,"template":"body_3x3","unresolved":3,"flagged":1,"page_flags":["unresolved_slots"]}])");
    EXPECT_EQ(summary.value("note").scalar.toString(),
              "OCR and detected frames are unreviewed proposals; nothing was saved to the book database.");
    const OrderedJson p = page(2);
    EXPECT_EQ(p.members.front().first, "pdf_page");
    EXPECT_EQ(QString::fromUtf8(p.value("jpg_size").to_text(-1)), "[1000,1400]");
    EXPECT_EQ(QString::fromUtf8(p.value("pdf_size").to_text(-1)), "[500,700]");
    const OrderedJson frame = p.value("frames").items[0];
    // The first board is the right one of the top row: 700 + 240 = 940 and 150 + 220 = 370. Its
    // text ends at 518, 12 above the second row at 530.
    EXPECT_EQ(QString::fromUtf8(frame.value("grid_jpg_xyxy").to_text(-1)), "[700,150,940,370]");
    EXPECT_EQ(QString::fromUtf8(frame.value("grid_pdf_xyxy").to_text(-1)), "[350,75,470,185]");
    EXPECT_EQ(QString::fromUtf8(frame.value("text_jpg_xyxy").to_text(-1)), "[688,374,952,518]");
    EXPECT_EQ(frame.value("japanese_ocr").scalar.toString(), "黒先") << "trimmed";
    EXPECT_TRUE(frame.value("ocr_error").is_null());
    // the fourth area read fails; the unresolved bottom row reads down to 45 pixels above the edge
    const OrderedJson lower = p.value("frames").items[3];
    EXPECT_EQ(lower.value("ocr_error").scalar.toString(), "Tesseract gave no result in time");
    EXPECT_EQ(QString::fromUtf8(lower.value("review_flags").to_text(-1)), R"(["ocr_error"])");
    // The slot's place follows from the rows found: 150 and 530 are 380 apart, so the third row is
    // expected at 910, and its text starts at 910 + 220 + 4 = 1134.
    EXPECT_EQ(p.value("unresolved_slots").items[0].value("status").scalar.toString(), "needs_frame_review");
    EXPECT_EQ(QString::fromUtf8(p.value("unresolved_slots").items[0].value("text_jpg_xyxy").to_text(-1)),
              "[688,1134,952,1355]");
    // Six frames and three unresolved slots, the failed read included, with one reader for the
    // run.
    EXPECT_EQ(reads, 9);
    EXPECT_EQ(readers, 1);
    EXPECT_TRUE(QFile::exists(output + "/page_0002.jpg"));
    EXPECT_EQ(QImage(output + "/page_0002.jpg").size(), QSize(1000, 1400)) << "never enlarged";

    // a second run reuses the proposal; force recreates an unreviewed one, never a reviewed one
    const int before = reads;
    run_pilot(source, output, {2}, options);
    EXPECT_EQ(reads, before);
    PilotOptions no_ocr = options;
    no_ocr.ocr = false;
    no_ocr.force = true;
    run_pilot(source, output, {2}, no_ocr);
    // The first run had stored 黒先 here, so the empty text proves that force wrote the page again.
    EXPECT_EQ(page(2).value("frames").items[0].value("japanese_ocr").scalar.toString(), "");
    QFile f(output + "/page_0002.json");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The pattern ends with a closing brace at the start of a line, so it meets the status of the
    // page itself and not one nested deeper.
    QByteArray text = f.readAll().replace(R"("status": "unreviewed"
})",
                                          R"("status": "reviewed"
})");
    f.close();
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    // force is still set here, and the reviewed status must win over it.
    EXPECT_EQ(message_of([&] { run_pilot(source, output, {2}, no_ocr); }),
              "Page 2: reviewed result cannot be overwritten");
    // A changed scan is refused even without force, because reusing the old proposal would pair it
    // with another image.
    scan("b.jpg", Qt::gray);
    no_ocr.force = false;
    EXPECT_EQ(message_of([&] { run_pilot(source, output, {2}, no_ocr); }),
              "Page 2: source changed; inspect and archive the previous proposal before rerunning");
}

TEST_F(Pilot, PageListsAndTheLayoutAudits) {
    struct Case {
        QList<int> pages;
        QString message;
    };
    for (const Case &c :
         {Case{{}, "Specify pilot pages with --pages; full-book OCR must be run in reviewed batches"},
          Case{{1, 1}, "Pilot page numbers must be unique"}, Case{{0}, "Pilot page numbers must be between 1 and 3"},
          Case{{4}, "Pilot page numbers must be between 1 and 3"}})
        EXPECT_EQ(message_of([&] { run_pilot(source, output, c.pages, options); }), c.message);
    // The page list is checked before a reader is made or a summary written, so a refused call
    // leaves no trace of a run.
    EXPECT_EQ(readers, 0);
    EXPECT_FALSE(QFile::exists(output + "/summary.json"));

    int calls = 0;
    TemplateDetectors d = options.detectors;
    // The second call finds no boards, which leaves page 2 unclassified; this counts on one
    // detection per page, in page order.
    d.detect = [&calls](const cv::Mat &) { return ++calls == 2 ? QList<GridProposal>() : body({150, 530, 910}); };
    const OrderedJson audit = audit_layouts(source, output, d);
    EXPECT_EQ(
        QString::fromUtf8(audit.to_text(-1)),
        R"({"pages":3,"templates":{"body_3x3":2,"unclassified":1},"unclassified_pages":[2],"unresolved_slots":0})");
    QFile lines(output + "/layout_audit.jsonl");
    ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
    // The audit file has one JSON object a line in page order, which refine_layout_audit reads
    // back below. Page 1 carries order key 3 from the map.
    EXPECT_TRUE(lines.readAll().startsWith(
        "{\"pdf_page\": 1, \"source_order_key\": 3, \"template\": \"body_3x3\", \"slots\": 9, \"confirmed\": 9, "
        "\"unresolved\": 0, \"deskew_angle\": 0, \"warnings\": []}\n"));
    calls = 0;
    d.detect = [&calls](const cv::Mat &) {
        ++calls;
        return body({150, 530, 910});
    };
    // The earlier audit must already be in the output folder. Page 2 now fits, so the list of
    // unclassified pages becomes empty.
    EXPECT_EQ(refine_layout_audit(source, output, d).value("unclassified_pages").items.size(), 0);
    EXPECT_EQ(calls, 1) << "only the unclassified page is fitted again";
    // The result still counts the two pages that were not fitted again.
    EXPECT_EQ(refine_layout_audit(source, output, d).value("pages").scalar.toInt(), 3);
    EXPECT_EQ(calls, 1) << "the refined audit reads its own output";
}

TEST(JapanesePilotOcr, TheVerticalReaderReadsABlankAreaAsNothing) {
    // Uses the real reader, not the scripted one of the fixture. Blanks around the result are
    // trimmed, so a stray line break would not count as text.
    const TextReader read = japanese_vertical_ocr();
    QImage blank(200, 400, QImage::Format_Grayscale8);
    blank.fill(255);
    EXPECT_EQ(read(blank).trimmed(), "");
}
