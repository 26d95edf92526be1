/*
 * Checks the bookkeeping of rebuild runs without rebuilding a PDF, then page format detection and
 * printing through a fake lpr. A true result from request or complete tells the caller to start a
 * run; false from request means the callback waits behind the present run. The tests play the
 * worker themselves: they call complete with an outcome and compare the callbacks that were
 * reported, and their order, with what is expected.
 */
#include "eklo_book/editor/problem_pages/book_printing.h"
#include "eklo_book/editor/problem_pages/book_rebuild_queue.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace eklo::book::problem_pages;
using Outcome = BookRebuildQueue::Outcome;

namespace {

// Logs callbacks as "name path" or "name error". The callbacks hold a pointer to this object, so
// it has to outlive any call made through the queue.
struct Calls {
    QStringList seen;
    RebuildCallback named(const QString &name) {
        return [this, name](const std::optional<RebuiltPdf> &result, std::exception_ptr error) {
            seen << name + (result ? " " + result->path : QString()) + (error ? " error" : "");
        };
    }
};

} // namespace

TEST(BookRebuildQueue, RequestsDuringARunShareOneFurtherRun) {
    BookRebuildQueue queue;
    Calls calls;
    ASSERT_TRUE(queue.request(calls.named("first")));
    const auto store = queue.store_test();
    EXPECT_TRUE(store());
    for (const char *edit : {"a", "b", "c"}) EXPECT_FALSE(queue.request(calls.named(edit)));
    EXPECT_TRUE(queue.pending());
    // The same store object follows the queue's state: it turns false once requests are pending
    // and true again when the further run has taken them over.
    EXPECT_FALSE(store()); // the running thread must not store a stale PDF
    // The first run ends: its own callback only, then the pending requests start one run.
    EXPECT_TRUE(queue.complete(Outcome::Stored, RebuiltPdf{"one.pdf", 3}, nullptr));
    EXPECT_EQ(calls.seen, QStringList{"first one.pdf"});
    EXPECT_TRUE(queue.running());
    EXPECT_TRUE(store());
    EXPECT_FALSE(queue.complete(Outcome::Stored, RebuiltPdf{"two.pdf", 3}, nullptr));
    EXPECT_EQ(calls.seen, (QStringList{"first one.pdf", "a two.pdf", "b two.pdf", "c two.pdf"}));
    EXPECT_FALSE(queue.running());
}

TEST(BookRebuildQueue, ASupersededRunStartsAgainWithItsCallbacksFirst) {
    BookRebuildQueue queue;
    Calls calls;
    ASSERT_TRUE(queue.request(calls.named("first")));
    EXPECT_FALSE(queue.request(calls.named("later")));
    // A superseded run reports to nobody. Its callback joins the waiting one in the run that
    // starts at once, so nothing is pending afterwards, and the failure below reaches both.
    EXPECT_TRUE(queue.complete(Outcome::Superseded, std::nullopt, nullptr));
    EXPECT_TRUE(calls.seen.isEmpty());
    EXPECT_FALSE(queue.pending());
    EXPECT_FALSE(queue.complete(Outcome::Failed, std::nullopt, std::make_exception_ptr(std::runtime_error("x"))));
    EXPECT_EQ(calls.seen, (QStringList{"first error", "later error"})); // each once, in order
}

TEST(BookRebuildQueue, AFailingCallbackDoesNotStopTheOthers) {
    BookRebuildQueue queue;
    Calls calls;
    queue.request([](const std::optional<RebuiltPdf> &, std::exception_ptr) { throw std::runtime_error("boom"); });
    queue.request(calls.named("after")); // no run started yet: queued for the next one
    QStringList reported;
    // The last argument receives what a callback throws, so the exception does not leave complete.
    queue.complete(Outcome::Stored, RebuiltPdf{"p.pdf", 1}, nullptr,
                   [&](const std::exception &e) { reported << QString::fromUtf8(e.what()); });
    EXPECT_EQ(reported, QStringList{"boom"});
}

// Width 600 is within 5 points of A4's 595 and matches, 601 is 6 away and does not. Either
// orientation counts, and a missing imposition is treated as a booklet.
TEST(BookPrinting, IsoFormatsWithinFivePointsEitherWay) {
    const struct {
        double w, h;
        std::optional<QString> format;
    } cases[] = {{595, 842, "A4"},         {842, 595, "A4"},    {600, 846.8, "A4"}, {601, 842, std::nullopt},
                 {419.5, 595.3, "A5"},     {298, 420, "A6"},    {420, 298, "A6"},   {210, 298, "A7"},
                 {612, 792, std::nullopt}, {0, 0, std::nullopt}};
    for (const auto &c : cases) EXPECT_EQ(detect_iso_page_format(c.w, c.h), c.format) << c.w << " x " << c.h;
    EXPECT_EQ(booklet_artifact_type({{"imposition", "duplex"}}), "print_pdf");
    EXPECT_EQ(booklet_artifact_type({{"imposition", "booklet"}}), "booklet_pdf");
    EXPECT_EQ(booklet_artifact_type({}), "booklet_pdf");
}

TEST(BookPrinting, LprGetsTheAbsolutePathAndItsFailureIsReported) {
    QTemporaryDir dir;
    const QString argv_file = dir.filePath("argv.txt");
    const QString fake = dir.filePath("lpr");
    // Writes a shell script that appends its arguments to argv.txt, one a line, and on request
    // fails with a message on stderr. The file is closed before it is run, since an executable
    // still open for writing may be refused by the system.
    const auto write_fake = [&](int exit_code) {
        QFile f(fake);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n")
                    .arg(argv_file)
                    .toUtf8());
        if (exit_code != 0) f.write("echo 'lpr: Error - No default destination.' >&2\nexit 1\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    const QString cwd = QDir::currentPath();
    // The relative names below resolve against the current directory. It is set back before the
    // checks, so a fatal assertion cannot leave later tests in a deleted directory.
    QDir::setCurrent(dir.path());
    write_fake(0);
    // A name with a leading hyphen would look like an option to lpr; as an absolute path it starts
    // with a slash.
    const PrintOutcome sent = send_to_default_printer("-book one.pdf", 10, fake);
    write_fake(1);
    const PrintOutcome refused = send_to_default_printer("book.pdf", 10, fake);
    const PrintOutcome missing = send_to_default_printer("book.pdf", 10, dir.filePath("no-such-lpr"));
    QDir::setCurrent(cwd);

    EXPECT_TRUE(sent.sent);
    EXPECT_FALSE(refused.sent);
    EXPECT_EQ(refused.error, "lpr: Error - No default destination.");
    EXPECT_FALSE(missing.sent);
    EXPECT_FALSE(missing.error.isEmpty());
    // Two lines are expected from three calls: the refused run still logged its argument, and the
    // missing program never ran.
    QFile argv(argv_file);
    ASSERT_TRUE(argv.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(argv.readAll()).split(u'\n', Qt::SkipEmptyParts),
              (QStringList{QDir(dir.path()).filePath("-book one.pdf"), QDir(dir.path()).filePath("book.pdf")}));
}
