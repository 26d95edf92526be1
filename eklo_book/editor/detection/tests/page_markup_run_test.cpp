/*
 * Tests how the page markup program is named, called and read back: work file names and arguments,
 * the private work folder, boxes parsed from its JSON, and the child process itself. Shell scripts
 * take the place of the program, so exit codes, output streams and a hang can be chosen by the
 * test. Parsing is tested separately on files written by hand. The process tests need a Unix
 * shell, and the last one reads /proc.
 */
#include "eklo_book/editor/detection/page_markup_run.h"

#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

using namespace eklo::book;

namespace {

// Only eklo::core::Error is turned into text; another exception type escapes and fails the test.
// The marker text keeps "did not throw" apart from an empty message.
QString message_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const eklo::core::Error &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// A fake page-markup program: a shell script with the given body.
QString fake_program(const QTemporaryDir &dir, const QString &body) {
    const QString path = dir.filePath("gemini_page_markup");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    // Closing writes the buffered script out before anyone tries to run it.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// A file that cannot be opened reads as empty text, which the hang test below relies on to see
// that a process is gone.
QString read_text(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void write_text(const QString &path, const QByteArray &text) {
    QFile file(path);
    // ASSERT_TRUE returns from this helper only, so it has to be void, and the calling test goes
    // on after a failure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

} // namespace

TEST(PageMarkupRun, WorkFilesAndCommandLine) {
    // Page numbers are padded to three digits and not cut when longer: 7 gives p007 and 1234 stays
    // p1234. Without a book id the word "book" takes its place.
    const struct {
        std::optional<qint64> book;
        int page;
        const char *stem;
    } names[] = {{12, 7, "book_12_p007"}, {12, 1234, "book_12_p1234"}, {std::nullopt, 1, "book_book_p001"}};
    for (const auto &c : names) EXPECT_EQ(page_markup_work_stem(c.book, c.page), QString::fromLatin1(c.stem));
    const PageMarkupWorkFiles files = page_markup_work_files("/w", 12, 7);
    EXPECT_EQ(files.image, "/w/book_12_p007.png");
    EXPECT_EQ(files.output, "/w/book_12_p007_gemini_markup.json");

    EXPECT_EQ(page_markup_arguments("i.png", 7, "m", "o.json", 0),
              QStringList({"--image", "i.png", "--page", "7", "--model", "m", "--output", "o.json"}));
    // An expected count of 0 leaves the option out, as above. mid(8) skips the four fixed options
    // with their values.
    EXPECT_EQ(page_markup_arguments("i.png", 7, "m", "o.json", 3).mid(8), QStringList({"--expected-count", "3"}));
    // Only parts with a space get quotes in this text; "--page" and "7" stay bare.
    EXPECT_EQ(page_markup_command_text("/opt/my tools/gemini_page_markup", {"--image", "a b.png", "--page", "7"}),
              QStringLiteral("\"/opt/my tools/gemini_page_markup\" --image \"a b.png\" --page 7"));
}

TEST(PageMarkupRun, WorkFolderIsTheUsersOwn) {
    QTemporaryDir cache;
    const QByteArray previous = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    const QString folder = page_markup_work_folder();
    // Put back before the checks, so that a failing one cannot leave the temporary folder in the
    // environment.
    qputenv("XDG_CACHE_HOME", previous);
    EXPECT_TRUE(folder.startsWith(cache.path()));
    // The mask picks out the group and other bits; an empty result means that only the owner has
    // access.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                 QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFileDevice::Permissions());
}

TEST(PageMarkupRun, OutputBoxesAreClampedFilteredAndInReadingOrder) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.json");
    // A negative x moves to 0 with the width kept at 100, whereas 350 + 100 passes the right edge
    // at 400 and leaves 50. Starting at 395 leaves 5, under the minimum of 10, so the box is
    // dropped.
    const struct {
        const char *name;
        const char *element;
        std::optional<QRectF> box; // on a 400 x 300 image
    } cases[] = {
        {"moved into the image, not shortened", R"({"x": -5, "y": 10, "w": 100, "h": 100})", QRectF(0, 10, 100, 100)},
        {"numeric strings", R"({"x": "12", "y": " 20 ", "w": "50.5", "h": 40})", QRectF(12, 20, 50.5, 40)},
        {"cut at the right edge", R"({"x": 350, "y": 0, "w": 100, "h": 50})", QRectF(350, 0, 50, 50)},
        {"too narrow", R"({"x": 0, "y": 0, "w": 8, "h": 50})", std::nullopt},
        {"less than 10 left inside", R"({"x": 395, "y": 0, "w": 100, "h": 50})", std::nullopt},
        {"a word for a number", R"({"x": "left", "y": 0, "w": 50, "h": 50})", std::nullopt},
        {"a member missing", R"({"x": 0, "y": 0, "w": 50})", std::nullopt},
        {"not an object", R"([0, 0, 50, 50])", std::nullopt},
    };
    for (const auto &c : cases) {
        // Each element is the sole entry of the list, so a rejected one must give an empty result
        // and not an error.
        write_text(path, QByteArray(R"({"diagrams": [)") + c.element + "]}");
        const Boxes boxes = read_page_markup_output(path, 400, 300);
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1u) << c.name;
            EXPECT_EQ(boxes[0], *c.box) << c.name;
        } else {
            EXPECT_TRUE(boxes.empty()) << c.name;
        }
    }
    write_text(path, R"({"diagrams": [{"x": 200, "y": 150, "w": 50, "h": 50}, {"x": 10, "y": 10, "w": 50, "h": 50},
                                      {"x": 200, "y": 12, "w": 50, "h": 50}], "page": 7})");
    // The file lists the lowest box first; the result goes by tops 10, 12 and 150. The extra
    // "page" member does no harm.
    EXPECT_EQ(read_page_markup_output(path, 400, 300),
              (Boxes{{10, 10, 50, 50}, {200, 12, 50, 50}, {200, 150, 50, 50}}));
    // An empty, absent or null list means no boxes. Only a damaged or unreadable file, tested
    // next, is an error.
    for (const char *nothing : {R"({"diagrams": []})", R"({"boxes": [1]})", R"({"diagrams": null})"}) {
        write_text(path, nothing);
        EXPECT_TRUE(read_page_markup_output(path, 400, 300).empty()) << nothing;
    }
}

TEST(PageMarkupRun, DamagedOutputIsAnError) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.json");
    write_text(path, "[{\"x\": 1}]");
    EXPECT_EQ(message_of([&] { read_page_markup_output(path, 10, 10); }),
              QStringLiteral("The output is not a JSON object."));
    write_text(path, "{\"diagrams\": [");
    EXPECT_TRUE(message_of([&] { read_page_markup_output(path, 10, 10); }).startsWith("Not JSON: "));
    EXPECT_TRUE(message_of([&] {
                    read_page_markup_output(dir.filePath("missing.json"), 10, 10);
                }).startsWith("Cannot read " + dir.filePath("missing.json")));
}

TEST(PageMarkupRun, ChildArgumentsOutputAndExitCode) {
    QTemporaryDir dir;
    const QString program = fake_program(dir, R"(printf '%s\n' "$@" > argv.txt; pwd > cwd.txt
echo "marked"; echo "a warning" >&2; exit 3)");
    QTemporaryDir work;
    // The space in "page one.png" shows that arguments reach the program whole: argv.txt has one
    // line per argument, and a split name would add a line.
    const QStringList args = page_markup_arguments("page one.png", 7, "m", "o.json", 3);
    const PageMarkupResult r = run_page_markup(program, args, work.path());
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.standard_output, "marked\n");
    EXPECT_EQ(r.standard_error, "a warning\n");
    EXPECT_EQ(read_text(work.filePath("argv.txt")), args.join('\n') + '\n');
    // canonicalPath resolves symbolic links, since the temporary folder may be reached through
    // one.
    EXPECT_EQ(read_text(work.filePath("cwd.txt")).trimmed(), QDir(work.path()).canonicalPath());

    const PageMarkupResult missing = run_page_markup(dir.filePath("nothing_here"), args, work.path());
    // -1 marks a run with no exit code of its own, and the reason goes into standard_error.
    EXPECT_EQ(missing.exit_code, -1);
    EXPECT_TRUE(missing.standard_output.isEmpty());
    EXPECT_FALSE(missing.standard_error.isEmpty());
}

TEST(PageMarkupRun, AHangPastTheLimitEndsTheWholeProcessGroup) {
    QTemporaryDir dir;
    // The program leaves a grandchild behind that would outlive it.
    const QString program = fake_program(dir, R"(sleep 300 & echo $! > grandchild.pid; echo started; wait)");
    const PageMarkupResult r = run_page_markup(program, {}, dir.path(), 2);
    EXPECT_EQ(r.exit_code, -1);
    // Empty even when the script got as far as printing "started": output gathered before the
    // limit is not returned.
    EXPECT_TRUE(r.standard_output.isEmpty());
    EXPECT_TRUE(r.standard_error.contains("did not finish within 2 s")) << r.standard_error.toStdString();
    // The grandchild (when the loaded machine let the program start it within the limit) ends with
    // its group: gone, or a zombie nobody waits for that no longer runs.
    const pid_t grandchild = read_text(dir.filePath("grandchild.pid")).trimmed().toInt();
    // The kill is delivered asynchronously: wait for it to land (a grandchild that outlived its group
    // would hang here until the test's own limit).
    if (grandchild > 0) {
        for (;;) {
            const QString state = read_text(QStringLiteral("/proc/%1/stat").arg(grandchild));
            // The third field of the stat line is the process state; Z is a zombie. An empty text
            // means that the entry has gone.
            if (state.isEmpty() || state.section(' ', 2, 2) == "Z") break;
            QThread::msleep(10);
        }
    }
}
