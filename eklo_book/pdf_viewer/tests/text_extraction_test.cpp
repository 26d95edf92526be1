// Which pages a text extraction takes, the exact form of its records, and the file it writes.
#include "eklo_book/pdf_viewer/tests/pdf_viewer_fixtures.h"
#include "eklo_book/pdf_viewer/text_extraction.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace eklo::book;
using namespace eklo::book::pdf_viewer;
using namespace eklo::book::pdf_viewer::testing;

namespace {

// A file that cannot be opened reads as empty, so a missing file fails a comparison with non-empty
// contents without a check of its own.
QByteArray bytes_of(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Built apart from the rule in page_record, so a change of its length or character there fails
// these tests.
const QString RULE(80, QLatin1Char('='));

} // namespace

// Each case runs on a file of 10 pages. A list that is not blank decides alone; start and count
// matter only in the rows without one.
TEST(TextExtractionPages, ListsKeepTheirWrittenOrderAndRangesAreCutAtTheLastPage) {
    struct Case {
        QString specific;
        int start, count;
        QList<int> pages;
        QString description;
    };
    // In "7-9; 2, 8" the range has already taken 8, so its second mention is dropped and 2 comes
    // last. "9-7" is read upwards. Start 5 with count 100 would end at 104 and is cut to 10.
    const std::vector<Case> cases = {
        {"3, 1, 3", 1, 10, {3, 1}, "3, 1"},
        {"7-9; 2, 8", 1, 10, {7, 8, 9, 2}, "7, 8, 9, 2"},
        {"9-7", 1, 10, {7, 8, 9}, "7, 8, 9"},
        {"", 5, 100, {5, 6, 7, 8, 9, 10}, "5-10"},
        {"   ", 2, 2, {2, 3}, "2-3"}, // blanks only: the range is used
        {"", 4, 0, {4}, "4-4"},       // a typed count below 1 still takes the start page
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.specific.toStdString());
        const ExtractionPages got = select_extraction_pages(c.specific, c.start, c.count, 10);
        EXPECT_EQ(got.pages, c.pages);
        EXPECT_EQ(got.description, c.description);
    }
}

TEST(TextExtractionPages, BadRequestsNameTheirFault) {
    struct Case {
        QString specific;
        int start;
        std::string message;
    };
    // ", ;" holds separators and no number, so the parser returns an empty list and the refusal
    // comes from the check after it. The blank rows try the starts just outside 1-10, 0 and 11.
    const std::vector<Case> cases = {
        {"1, x", 1, "Invalid page number: x"},   {"2-y", 1, "Invalid page range: 2-y"},
        {"4, 12", 1, "Page 12 is outside 1-10"}, {"0", 1, "Page 0 is outside 1-10"},
        {", ;", 1, "No valid pages specified"},  {"", 0, "Invalid start page (1-10)"},
        {"", 11, "Invalid start page (1-10)"},
    };
    for (const Case &c : cases) {
        try {
            select_extraction_pages(c.specific, c.start, 3, 10);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.specific.toStdString() << " was accepted";
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(e.message().toStdString(), c.message) << c.specific.toStdString();
        }
    }
}

TEST(TextExtractionRecords, AnEmptyPageStillGetsItsHeader) {
    const QString record = page_record(7, QString());
    EXPECT_EQ(record, "\n" + RULE + "\nPAGE 7\n" + RULE + "\n\n");
    // The sum follows the record piece by piece: break, rule, break, "PAGE ", one digit, break,
    // rule, two breaks, 171 characters in all.
    EXPECT_EQ(record.size(), 1 + 80 + 1 + 5 + 1 + 1 + 80 + 2);
    EXPECT_EQ(page_record(12, "a\nb\n"), "\n" + RULE + "\nPAGE 12\n" + RULE + "\n\na\nb\n");
}

TEST(TextExtractionRecords, PagesAreReadInTheChosenOrderAndWrittenAsUtf8WithoutAMark) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("numbered.pdf");
    write_numbered_pdf(pdf, 3);
    // A page with no text set, to show that extraction still writes its header.
    write_text_pdf(dir.filePath("blank.pdf"), {TextPage()});
    const auto document = MuPdfDocument::open(pdf);
    QList<int> seen;
    const QString text = extract_page_records(*document, {3, 1},
                                              [&](int index, int count, int page) { seen << index << count << page; });
    // Two calls of three numbers each: the running index, the count, then the page's own number.
    // Page 3 is first of 2, page 1 second.
    EXPECT_EQ(seen, QList<int>({1, 2, 3, 2, 2, 1}));
    EXPECT_EQ(text,
              "\n" + RULE + "\nPAGE 3\n" + RULE + "\n\nP3\n\n" + "\n" + RULE + "\nPAGE 1\n" + RULE + "\n\nP1\n\n");
    const auto blank = MuPdfDocument::open(dir.filePath("blank.pdf"));
    EXPECT_EQ(extract_page_records(*blank, {1}), page_record(1, QString()));

    const QString cyrillic = page_record(2, QString::fromUtf8("Задача 1\n"));
    // The result counts characters, not bytes: each of the six Cyrillic letters takes two bytes in
    // UTF-8, so the file is longer than the number returned.
    EXPECT_EQ(write_text_file(dir.filePath("out.txt"), cyrillic), cyrillic.size());
    EXPECT_EQ(bytes_of(dir.filePath("out.txt")), cyrillic.toUtf8());
}

TEST(TextExtractionRecords, AFailedWriteLeavesTheOldFileAndNoTemporaryOne) {
    QTemporaryDir dir;
    QFile old(dir.filePath("out.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the user's old text");
    old.close();
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the file size limit raises SIGXFSZ, which by default ends the process. Ignored,
    // it lets the write return an error that the code can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit drops, to 100 bytes against the 1000 to be written; the hard limit
    // stays, so the old value can be set again below.
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    try {
        write_text_file(dir.filePath("out.txt"), QString(1000, QLatin1Char('x')));
    } catch (const eklo::core::Error &) {
        // Kept in a flag so that the limit and the signal handler are restored before the outcome
        // is checked.
        failed = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(failed);
    EXPECT_EQ(bytes_of(dir.filePath("out.txt")), "the user's old text");
    // Hidden files are listed too, so a leftover temporary file with a leading dot would also
    // show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.txt"});
    EXPECT_THROW(write_text_file(dir.filePath("missing/out.txt"), "x"), eklo::core::Error);
}
