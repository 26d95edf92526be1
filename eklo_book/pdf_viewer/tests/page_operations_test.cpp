// The page operations on real PDF files, read back with poppler (pdftotext, pdfinfo).
#include "eklo_book/pdf_viewer/page_operations.h"
#include "eklo_book/pdf_viewer/page_orders.h"
#include "eklo_book/pdf_viewer/tests/pdf_viewer_fixtures.h"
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

// Comparing whole files also reveals a rewrite that would leave the pages looking the same.
QByteArray bytes_of(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Only the application's own errors become text; another kind of exception passes through and
// fails the test. What fn returns is not looked at, so "no error" means only that nothing was
// thrown.
std::string error_of(const std::function<void()> &fn) {
    try {
        fn();
    } catch (const eklo::core::Error &e) {
        return e.message().toStdString();
    }
    return "no error";
}

// Hidden files are listed too, so a leftover temporary file with a leading dot would show up.
// Sorting by name lets the tests compare against a fixed list.
QStringList files_in(const QTemporaryDir &dir) {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// An opener that cancels the password prompt of one file.
PdfOpener cancelling(const QString &cancelled) {
    // A null document stands for a cancelled prompt, which the operations report by returning
    // false, unlike a file that cannot be opened, which throws. The path is captured by value
    // because the opener outlives the argument it was made from.
    return [cancelled](const QString &path, const MuPdfDocument *sharing) -> std::unique_ptr<MuPdfDocument> {
        if (path == cancelled) return nullptr;
        return plain_pdf_opener()(path, sharing);
    };
}

// The directory is new for each test, so the tests can check its complete list of files.
class PageOperations : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};

} // namespace

TEST_F(PageOperations, SplitsEachSpreadIntoItsHalvesWithTheTextInPlace) {
    write_spread_pdf(path("spreads.pdf"), 3);
    struct Case {
        bool right_first;
        QStringList texts;
    };
    // right_first swaps the halves within a spread; the spreads themselves keep their order.
    const Case cases[] = {{false, {"L1", "R1", "L2", "R2", "L3", "R3"}}, {true, {"R1", "L1", "R2", "L2", "R3", "L3"}}};
    for (const Case &c : cases) {
        const QString out = path(c.right_first ? "right.pdf" : "left.pdf");
        ASSERT_TRUE(split_vertical_pdf(path("spreads.pdf"), out, c.right_first, plain_pdf_opener()));
        EXPECT_EQ(page_texts(out), c.texts);
        // Three spreads of 400 x 300 give six pages, each of half the width and the full height.
        EXPECT_EQ(page_sizes(out), QList<QSizeF>(6, QSizeF(200, 300)));
        // Still text (not a picture), each word where it stood within its half: L at x 40, R at
        // 260 - 200, baselines 100 and 200 (Helvetica 12 rises about 9 points above them).
        const QList<QList<FoundWord>> words = read_words(out);
        for (const QList<FoundWord> &page : words) {
            ASSERT_EQ(page.size(), 1);
            const bool left = page[0].text.startsWith('L');
            // R stood at x 260 in the spread. Its half starts at 200, so it has to come out at 60:
            // the half's own corner becomes the new origin.
            EXPECT_NEAR(page[0].box.left(), left ? 40 : 60, 1) << page[0].text.toStdString();
            EXPECT_NEAR(page[0].box.bottom(), left ? 100 : 200, 4) << page[0].text.toStdString();
        }
    }
}

TEST_F(PageOperations, SplitsRotatedAndShiftedPagesByTheirDisplayedHalves) {
    struct Case {
        const char *name;
        TextPage page;
        QStringList texts;
        QSizeF half;
    };
    // A is left of the middle and B right of it on the unturned page. The shifted page has to give
    // the same halves as an unshifted one, so the middle is taken from the displayed page and not
    // from x 0. The odd width 333 is cut at 166.5, without rounding to whole points.
    const QList<Word> words = {{"A", QPointF(40, 100)}, {"B", QPointF(260, 200)}};
    // Turned a quarter clockwise, the 400 x 300 page shows 300 x 400: A (40, 100) comes to (200, 40)
    // in the right half, B (260, 200) to (100, 260) in the left one.
    const Case cases[] = {
        {"rotated", TextPage{QSizeF(400, 300), words, 90}, {"B", "A"}, QSizeF(150, 400)},
        {"shifted", TextPage{QSizeF(400, 300), words, 0, QPointF(100, 50)}, {"A", "B"}, QSizeF(200, 300)},
        {"odd size",
         TextPage{QSizeF(333, 211), {{"C", QPointF(20, 50)}, {"D", QPointF(300, 150)}}},
         {"C", "D"},
         QSizeF(166.5, 211)}};
    for (const Case &c : cases) {
        const QString source = path(QString::fromLatin1(c.name) + ".pdf");
        write_text_pdf(source, {c.page});
        const QString out = path(QString::fromLatin1(c.name) + "_split.pdf");
        ASSERT_TRUE(split_vertical_pdf(source, out, false, plain_pdf_opener())) << c.name;
        EXPECT_EQ(page_texts(out), c.texts) << c.name;
        const QList<QSizeF> sizes = page_sizes(out);
        ASSERT_EQ(sizes.size(), 2) << c.name;
        for (const QSizeF &s : sizes) {
            // The tolerance covers sizes that are rounded on writing or reading, yet is far too
            // small to let a wrong half or an unturned page through.
            EXPECT_NEAR(s.width(), c.half.width(), 0.6) << c.name;
            EXPECT_NEAR(s.height(), c.half.height(), 0.6) << c.name;
        }
    }
}

TEST_F(PageOperations, SortsBookletsIntoReadingOrderByTheirPrintedNumbers) {
    struct Case {
        QString layout;
        QList<int> printed; // the printed page number on each source page
    };
    // With high_left the eight source pages show 8 1 2 7 6 3 4 5, so reading from 1 to 8 takes
    // source pages 2, 3, 6, 7, 8, 5, 4, 1. With low_first they show 1 8 2 7 3 6 4 5, and reading
    // takes 1, 3, 5, 7, 8, 6, 4, 2. The last case has 6 pages, which low_first accepts because it
    // needs only an even count.
    const Case cases[] = {{"high_left", {8, 1, 2, 7, 6, 3, 4, 5}},
                          {"low_first", {1, 8, 2, 7, 3, 6, 4, 5}},
                          {"low_first", {1, 6, 2, 5, 3, 4}}};
    // Every case writes to the same two paths, so the sort also has to replace the output of the
    // case before.
    for (const Case &c : cases) {
        QList<TextPage> pages;
        for (int printed : c.printed)
            pages.append(TextPage{QSizeF(200, 300), {{QStringLiteral("P%1").arg(printed), {30, 60}}}});
        write_text_pdf(path("booklet.pdf"), pages);
        const QString out = path("sorted.pdf");
        ASSERT_TRUE(sort_booklet_pdf(path("booklet.pdf"), out, c.layout, plain_pdf_opener()));
        QStringList reading;
        // Whatever the layout, a correct result reads P1, P2 and so on up to the page count.
        for (int i = 1; i <= c.printed.size(); ++i) reading.append(QStringLiteral("P%1").arg(i));
        EXPECT_EQ(page_texts(out), reading) << c.layout.toStdString() << " " << c.printed.size();
    }
}

TEST_F(PageOperations, RefusesBookletsItCannotSortAndWritesNothing) {
    // The order of the checks matters to the user: 1 page is not divisible by 4 either, yet the
    // message is the one about the minimum. 6 pages are even and would do for low_first, but
    // high_left puts four pages on each sheet.
    const std::tuple<int, const char *, const char *> cases[] = {
        {1, "high_left", "PDF must contain at least 2 pages."},
        {7, "low_first", "Booklet sorting expects an even number of pages."},
        {6, "high_left", "High-page-first booklet sorting expects a page count divisible by 4."}};
    for (const auto &[count, layout_name, message] : cases) {
        const QString layout = QString::fromLatin1(layout_name);
        write_numbered_pdf(path("in.pdf"), count);
        EXPECT_EQ(error_of([&] { sort_booklet_pdf(path("in.pdf"), path("out.pdf"), layout, plain_pdf_opener()); }),
                  message);
        // The refusal comes without an output file, not even an empty one.
        EXPECT_EQ(files_in(dir), QStringList{"in.pdf"});
    }
}

TEST_F(PageOperations, SplitAndSortUsesAPrivateTemporaryFileRemovedInEveryCase) {
    // Two spreads give 4 halves, the smallest count that high_left can sort.
    write_spread_pdf(path("spreads.pdf"), 2);
    // A user's file with the name a fixed temporary name would take is left alone.
    QFile user(path("out_tmp_split.pdf"));
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    user.write("mine");
    user.close();
    ASSERT_TRUE(
        split_and_sort_booklet_pdf(path("spreads.pdf"), path("out.pdf"), false, "high_left", plain_pdf_opener()));
    // The halves L1 R1 L2 R2 are source pages 1..4; high_left reads them 2, 3, 4, 1.
    EXPECT_EQ(page_texts(path("out.pdf")), QStringList({"R1", "L2", "R2", "L1"}));
    EXPECT_EQ(bytes_of(path("out_tmp_split.pdf")), "mine");
    // Only the output has been added: the file that held the halves between the two steps is gone.
    EXPECT_EQ(files_in(dir), QStringList({"out.pdf", "out_tmp_split.pdf", "spreads.pdf"}));

    // 3 spreads give 6 halves, which high_left cannot sort: no output, no temporary file.
    write_spread_pdf(path("three.pdf"), 3);
    EXPECT_EQ(error_of([&] {
                  split_and_sort_booklet_pdf(path("three.pdf"), path("bad.pdf"), false, "high_left",
                                             plain_pdf_opener());
              }),
              "High-page-first booklet sorting expects a page count divisible by 4.");
    EXPECT_EQ(files_in(dir), QStringList({"out.pdf", "out_tmp_split.pdf", "spreads.pdf", "three.pdf"}));
}

// Each operation has input that it would otherwise accept, so the output path is the only reason
// left to refuse.
TEST_F(PageOperations, NoOperationWritesOverASource) {
    write_numbered_pdf(path("a.pdf"), 4);
    write_numbered_pdf(path("b.pdf"), 2);
    const QByteArray a = bytes_of(path("a.pdf"));
    // A symbolic link is a different path even after cleaning; only resolving it shows that it
    // leads to a.pdf.
    ASSERT_EQ(::symlink(path("a.pdf").toLocal8Bit().constData(), path("link.pdf").toLocal8Bit().constData()), 0);
    // Each entry fixes its sources and leaves the output open, so one loop can try every operation
    // with every spelling.
    const std::pair<const char *, std::function<void(const QString &)>> operations[] = {
        {"split", [&](const QString &out) { split_vertical_pdf(path("a.pdf"), out, false, plain_pdf_opener()); }},
        {"sort", [&](const QString &out) { sort_booklet_pdf(path("a.pdf"), out, "high_left", plain_pdf_opener()); }},
        {"split + sort",
         [&](const QString &out) {
             split_and_sort_booklet_pdf(path("a.pdf"), out, false, "high_left", plain_pdf_opener());
         }},
        {"reorder",
         [&](const QString &out) {
             // A valid order of the 4 pages, so the refusal cannot come from the check of the
             // order.
             save_reordered_pdf(path("a.pdf"), out, {1, 0, 2, 3}, plain_pdf_opener());
         }},
        {"merge",
         [&](const QString &out) {
             // a.pdf comes second here, so comparing the output with the first source alone would
             // not be enough.
             merge_pdf_files({path("b.pdf"), path("a.pdf")}, out, plain_pdf_opener());
         }},
    };
    for (const auto &[name, operation] : operations) {
        // A structured binding cannot be captured by a lambda in C++17, so the operation gets an
        // ordinary name first.
        const std::function<void(const QString &)> &run = operation;
        // The directory sub does not exist, so "sub/.." has to be resolved as text and not by
        // visiting it.
        for (const QString &out : {path("a.pdf"), dir.path() + "/./sub/../a.pdf", path("link.pdf")}) {
            EXPECT_EQ(error_of([&] { run(out); }), OVER_SOURCE_MESSAGE.toStdString()) << name;
        }
    }
    EXPECT_EQ(bytes_of(path("a.pdf")), a);
    EXPECT_EQ(files_in(dir), QStringList({"a.pdf", "b.pdf", "link.pdf"}));
}

// Checked before opening, a refused output asks no password; checked after, a source the library
// cannot open is what the user hears of first.
TEST_F(PageOperations, TheMergeOutputIsComparedBeforeOrAfterOpeningTheSources) {
    write_numbered_pdf(path("a.pdf"), 2);
    write_numbered_pdf(path("b.pdf"), 1);
    const QByteArray a = bytes_of(path("a.pdf"));
    struct Case {
        const char *what;
        OutputCheck check;
        QStringList sources;
        QString output;
        // Counts the calls of the opener, including one that fails, because each call could show a
        // password prompt.
        int opened;
        bool over_source; // else the library's own error
    };
    // With BeforeOpening the missing file is never noticed: the output is refused after 0 calls.
    // With AfterOpening a.pdf opens, missing.pdf fails as call 2, and its error ends the merge
    // before the output is compared.
    const std::vector<Case> cases = {
        {"before, over the first", OutputCheck::BeforeOpening, {path("a.pdf"), path("b.pdf")}, path("a.pdf"), 0, true},
        {"after, over the first", OutputCheck::AfterOpening, {path("a.pdf"), path("b.pdf")}, path("a.pdf"), 2, true},
        {"after, over the second", OutputCheck::AfterOpening, {path("b.pdf"), path("a.pdf")}, path("a.pdf"), 2, true},
        {"before, a missing second",
         OutputCheck::BeforeOpening,
         {path("a.pdf"), path("missing.pdf")},
         path("a.pdf"),
         0,
         true},
        {"after, a missing second",
         OutputCheck::AfterOpening,
         {path("a.pdf"), path("missing.pdf")},
         path("a.pdf"),
         2,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int opened = 0;
        const PdfOpener counting = [&opened](const QString &file, const MuPdfDocument *sharing) {
            // Counted before the real opener runs, so that a call that throws is included.
            ++opened;
            return plain_pdf_opener()(file, sharing);
        };
        const std::string error = error_of([&] { merge_pdf_files(c.sources, c.output, counting, c.check); });
        EXPECT_EQ(opened, c.opened);
        // The library's wording is not fixed here; it only has to be a message other than the one
        // about the source.
        if (c.over_source) EXPECT_EQ(error, OVER_SOURCE_MESSAGE.toStdString());
        else EXPECT_FALSE(error.empty() || error == OVER_SOURCE_MESSAGE.toStdString()) << error;
    }
    EXPECT_EQ(bytes_of(path("a.pdf")), a);
    EXPECT_EQ(files_in(dir), QStringList({"a.pdf", "b.pdf"}));
}

TEST_F(PageOperations, MergesInOrderAndACancelledPasswordWritesNothing) {
    // The three sources differ in page size, so the sizes read back show that each page kept its
    // own and was not fitted to the first.
    write_numbered_pdf(path("a.pdf"), 2, QSizeF(200, 300));
    write_text_pdf(path("b.pdf"), {TextPage{QSizeF(420, 595), {{"B1", {30, 60}}}}});
    write_numbered_pdf(path("c.pdf"), 1, QSizeF(300, 200));
    ASSERT_TRUE(merge_pdf_files({path("a.pdf"), path("b.pdf"), path("c.pdf")}, path("out.pdf"), plain_pdf_opener()));
    EXPECT_EQ(page_texts(path("out.pdf")), QStringList({"P1", "P2", "B1", "P1"}));
    EXPECT_EQ(page_sizes(path("out.pdf")),
              QList<QSizeF>({QSizeF(200, 300), QSizeF(200, 300), QSizeF(420, 595), QSizeF(300, 200)}));

    // a.pdf has no prompt to cancel, so the merge stops at its second source. A cancel is the
    // user's choice and gives false, not an error.
    EXPECT_FALSE(merge_pdf_files({path("a.pdf"), path("b.pdf")}, path("other.pdf"), cancelling(path("b.pdf"))));
    EXPECT_FALSE(QFile::exists(path("other.pdf")));
}

TEST_F(PageOperations, InsertsDeletesAndReordersPages) {
    QList<TextPage> base, inserted;
    for (int i = 1; i <= 5; ++i) base.append(TextPage{QSizeF(200, 300), {{QStringLiteral("B%1").arg(i), {30, 60}}}});
    for (int i = 1; i <= 3; ++i)
        inserted.append(TextPage{QSizeF(200, 300), {{QStringLiteral("I%1").arg(i), {30, 60}}}});
    write_text_pdf(path("base.pdf"), base);
    write_text_pdf(path("insert.pdf"), inserted);
    // The position is the 1-based number that the first inserted page will have: 3 puts I1 after
    // B2. With 5 pages, 6 is one past the end and appends.
    const std::pair<int, QStringList> insertions[] = {{1, {"I1", "I2", "I3", "B1", "B2", "B3", "B4", "B5"}},
                                                      {3, {"B1", "B2", "I1", "I2", "I3", "B3", "B4", "B5"}},
                                                      {6, {"B1", "B2", "B3", "B4", "B5", "I1", "I2", "I3"}}};
    for (const auto &[position, texts] : insertions) {
        // Inserting changes the document in memory, so each case opens the base file again.
        auto doc = MuPdfDocument::open(path("base.pdf"), nullptr);
        // Declared after doc, so it is destroyed first, while the document it was opened to share
        // with still exists.
        auto other = MuPdfDocument::open(path("insert.pdf"), doc.get());
        insert_document_pages(*doc, *other, position);
        _save_pdf_doc_as(*doc, path("inserted.pdf"));
        EXPECT_EQ(page_texts(path("inserted.pdf")), texts) << position;
    }

    // A page named three times is deleted once, and the pages behind it do not shift into its
    // place. "5-4;1" shows that a range may run backwards and that a semicolon separates as well
    // as a comma: pages 1, 4 and 5 go, B2 and B3 stay.
    const std::pair<QString, QStringList> deletions[] = {{"3, 3, 3", {"B1", "B2", "B4", "B5"}},
                                                         {"5-4;1", {"B2", "B3"}}};
    for (const auto &[spec, texts] : deletions) {
        auto doc = MuPdfDocument::open(path("base.pdf"), nullptr);
        delete_document_pages(*doc, _parse_pages_spec(spec, 5));
        _save_pdf_doc_as(*doc, path("deleted.pdf"));
        EXPECT_EQ(page_texts(path("deleted.pdf")), texts) << spec.toStdString();
    }
    auto doc = MuPdfDocument::open(path("base.pdf"), nullptr);
    // The spec itself is valid for 5 pages. It is the deletion that refuses, because it would
    // leave a document without pages.
    EXPECT_EQ(error_of([&] { delete_document_pages(*doc, _parse_pages_spec("1-5", 5)); }), "Cannot delete all pages.");

    // Page 2 is taken out and ends up as page 4, so pages 3 and 4 each move one place forward: 1 3
    // 4 2 5.
    ASSERT_TRUE(save_reordered_pdf(path("base.pdf"), path("moved.pdf"), move_page_order(5, 2, 4), plain_pdf_opener()));
    EXPECT_EQ(page_texts(path("moved.pdf")), QStringList({"B1", "B3", "B4", "B2", "B5"}));
    ASSERT_TRUE(
        save_reordered_pdf(path("base.pdf"), path("swapped.pdf"), swap_with_next_order(5, 4), plain_pdf_opener()));
    // Swapping page 4 with the next one exchanges the last two pages only.
    EXPECT_EQ(page_texts(path("swapped.pdf")), QStringList({"B1", "B2", "B3", "B5", "B4"}));
    EXPECT_EQ(error_of([&] {
                  // The indices are 0-based and must name each page once. This list has the right
                  // length, but 1 appears twice and 4 is absent, so saving it would repeat one
                  // page and lose another.
                  save_reordered_pdf(path("base.pdf"), path("bad.pdf"), {0, 1, 1, 2, 3}, plain_pdf_opener());
              }),
              "Internal page order is invalid.");
    EXPECT_FALSE(QFile::exists(path("bad.pdf")));
}

TEST_F(PageOperations, BlankPagesTakeTheSizeOfThePageTheyPrecede) {
    write_text_pdf(path("mixed.pdf"),
                   {TextPage{QSizeF(420, 595), {{"A", {30, 60}}}}, TextPage{QSizeF(300, 200), {{"B", {30, 60}}}}});
    // At position 2 the blank page stands before B and takes its 300 x 200, not the size of A in
    // front of it. At position 3 no page follows, so the last page gives the size.
    const std::tuple<int, QStringList, QList<QSizeF>> cases[] = {
        {1, {"", "A", "B"}, {QSizeF(420, 595), QSizeF(420, 595), QSizeF(300, 200)}},
        {2, {"A", "", "B"}, {QSizeF(420, 595), QSizeF(300, 200), QSizeF(300, 200)}},
        {3, {"A", "B", ""}, {QSizeF(420, 595), QSizeF(300, 200), QSizeF(300, 200)}}};
    for (const auto &[position, texts, sizes] : cases) {
        auto doc = MuPdfDocument::open(path("mixed.pdf"), nullptr);
        insert_blank_page(*doc, position);
        _save_pdf_doc_as(*doc, path("blank.pdf"));
        EXPECT_EQ(page_texts(path("blank.pdf")), texts) << position;
        EXPECT_EQ(page_sizes(path("blank.pdf")), sizes) << position;
    }
    auto empty = MuPdfDocument::create();
    // A document without pages has no size to copy, so A4 in points is used.
    EXPECT_EQ(blank_page_size(*empty, 1), QSizeF(595, 842));
}

TEST_F(PageOperations, TheStandardSaveKeepsEncryptionAndLeavesNoHalfFile) {
    write_numbered_pdf(path("plain.pdf"), 2);
    write_encrypted_pdf(path("plain.pdf"), path("locked.pdf"), "secret", "owner");
    auto locked = MuPdfDocument::open(path("locked.pdf"), nullptr);
    // The pages of an encrypted file can be changed only after its password has been accepted.
    ASSERT_TRUE(locked->authenticate("secret"));
    // The file has 2 pages, so position 3 appends the blank one, which is later read back as the
    // empty text.
    insert_blank_page(*locked, 3);
    _save_pdf_doc_as(*locked, path("locked_out.pdf"));
    EXPECT_EQ(page_texts(path("locked_out.pdf"), "secret"), QStringList({"P1", "P2", ""}));
    // Opened again without a password, the copy still asks for one: saving has not removed the
    // encryption.
    EXPECT_TRUE(MuPdfDocument::open(path("locked_out.pdf"))->needs_password());

    // Through a private temporary file, yet with the permissions a new file has, or those of the
    // file it replaces.
    const auto everyone_reads = QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;
    // Qt reports the owner's rights both as Owner and as User flags. The mask drops the Owner
    // group and keeps user, group and other.
    EXPECT_EQ(QFile::permissions(path("locked_out.pdf")) & 0x0fff, everyone_reads);
    // Takes the right to read away from others, so the next save shows whether it keeps the rights
    // of the file it replaces or goes back to the default.
    QFile::setPermissions(path("locked_out.pdf"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    _save_pdf_doc_as(*locked, path("locked_out.pdf"));
    EXPECT_EQ(QFile::permissions(path("locked_out.pdf")) & 0x0fff,
              QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);

    // A save that fails part way (the file size limit stops the writer) leaves the file that stood
    // at the output, and no temporary file.
    QFile old(path("out.pdf"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the user's old file");
    old.close();
    auto doc = MuPdfDocument::open(path("plain.pdf"), nullptr);
    // Fifty more pages make the file far larger than the 600 bytes allowed below, so the save is
    // bound to fail.
    for (int i = 0; i < 50; ++i) insert_blank_page(*doc, 1);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error, which the save can then report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit keeps its value, so the process may raise the
    // soft one again afterwards.
    small.rlim_cur = 600;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for every file the process writes, so the error is only stored here and
    // checked once the limit and the signal handling are restored.
    const std::string error = error_of([&] { _save_pdf_doc_as(*doc, path("out.pdf")); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    // The wording depends on the system and the library, so the test asks only that the failure is
    // reported.
    EXPECT_NE(error, "no error");
    // The old content survives because the new file is written elsewhere and takes this name only
    // when it is complete.
    EXPECT_EQ(bytes_of(path("out.pdf")), "the user's old file");
    EXPECT_EQ(files_in(dir), QStringList({"locked.pdf", "locked_out.pdf", "out.pdf", "plain.pdf"}));
}
