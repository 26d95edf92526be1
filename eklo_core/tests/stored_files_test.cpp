/*
 * Exercises the file helpers on real files: atomic replacement and its two separate steps,
 * permission bits, size limits, error types, and JSON text with its fallback for damaged files. A
 * write goes to a temporary file beside the target, which is then renamed over it, and several
 * tests stop between those steps or look for leftovers. Each test works in its own temporary
 * folder.
 */
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace eklo::core;

namespace {

// Writes the bytes plainly, without the helpers under test, to set up files that they did not
// make.
void put(const QString &path, const QByteArray &data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

TEST(StoredFiles, AtomicWriteReplacesAndLeavesNoTemporary) {
    QTemporaryDir dir;
    // The folder "sub" does not exist yet, so the first write has to make it.
    const QString path = dir.filePath("sub/config.json");
    write_file_atomic(path, "first");
    write_file_atomic(path, "second");
    EXPECT_EQ(read_file_bytes(path), QByteArray("second"));
    EXPECT_FALSE(QFile::exists(path + ".tmp"));
}

// A replaced file keeps its permission bits; a file asked for as owner-only stays owner-only.
TEST(StoredFiles, AReplacedFileKeepsItsPermissions) {
    QTemporaryDir dir;
    // The old file's bits win over the requested 0644: 0600 stays 0600 and 0664 stays 0664. A
    // request for 0600 wins over an existing 0644, so a secret file is never left readable by
    // others.
    const struct {
        int existing; // -1: none
        int requested;
        int expected;
    } cases[] = {
        {0600, 0644, 0600}, {0664, 0644, 0664}, {0640, 0644, 0640}, {0644, 0600, 0600}, {-1, 0600, 0600},
    };
    int n = 0;
    for (const auto &c : cases) {
        const QString path = dir.filePath(QStringLiteral("book%1.db").arg(n++));
        if (c.existing >= 0) {
            write_file_atomic(path, "old");
            // Sets the bits explicitly after the write, so the starting state does not depend on
            // the umask or on the helper.
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(c.existing)), 0);
        }
        // The first call returns the temporary file's path and the second renames it over the
        // target, the same two steps as in an atomic write.
        commit_temp_file(write_temp_beside(path, "new", c.requested), path);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        // The mask keeps the permission bits and drops the file type that st_mode also carries.
        EXPECT_EQ(int(st.st_mode & 07777), c.expected) << std::oct << c.existing << " " << c.requested;
        EXPECT_EQ(read_file_bytes(path), QByteArray("new"));
    }
}

// A file that should be small is refused by its size before it is read: a 2 GiB sparse file, and
// a device that never ends, give an error naming the file instead of a whole read.
TEST(StoredFiles, BoundedReadsRefuseLargeFilesBeforeReading) {
    QTemporaryDir dir;
    const QString huge = dir.filePath("huge.key");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Growing the file by resize sets its length, 2147483648 bytes, without writing that much
        // data.
        ASSERT_TRUE(f.resize(2LL << 30));
    }
    const QString small = dir.filePath("small.key");
    write_file_atomic(small, "0123456789");
    // The limit is inclusive: ten bytes pass with a limit of 10, and the same file is refused
    // below with 9.
    EXPECT_EQ(read_file_bytes(small, 10), QByteArray("0123456789"));
    for (const QString &path : {huge, small, QStringLiteral("/dev/zero")}) {
        try {
            read_file_bytes(path, 9);
            ADD_FAILURE() << path.toStdString() << " was read";
        } catch (const eklo::core::ValueError &e) {
            EXPECT_TRUE(e.message().startsWith("File " + path + " is too large")) << e.message().toStdString();
        }
    }
    // A missing file keeps its own error type even when a limit is given.
    EXPECT_THROW(read_file_bytes(dir.filePath("missing"), 9), eklo::core::FileNotFoundError);
}

// Stands in for a crash by calling only the first of the two steps, so the temporary file is left
// behind.
TEST(StoredFiles, CrashBetweenWriteAndRenameKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("session.json");
    write_file_atomic(path, "old");
    // The process dies after the temporary file is written and before the rename.
    write_temp_beside(path, "new but never committed");
    EXPECT_EQ(read_file_bytes(path), QByteArray("old"));
    // The next save overwrites the stale temporary and lands whole.
    write_file_atomic(path, "newer");
    EXPECT_EQ(read_file_bytes(path), QByteArray("newer"));
    EXPECT_FALSE(QFile::exists(path + ".tmp"));
}

TEST(StoredFiles, ErrorsNameThePath) {
    QTemporaryDir dir;
    EXPECT_THROW(read_file_bytes(dir.filePath("missing")), FileNotFoundError);
    EXPECT_THROW(sync_file(dir.filePath("missing")), FileNotFoundError);
    put(dir.filePath("made elsewhere"), "bytes");
    // Syncing also works on a file that the helpers did not write.
    EXPECT_NO_THROW(sync_file(dir.filePath("made elsewhere")));
    try {
        replace_file(dir.filePath("nope"), dir.filePath("target"), 3, 0.0);
        FAIL();
    } catch (const FileNotFoundError &e) {
        // The source is what is missing, yet the message must name the target, the file the caller
        // wanted to save.
        EXPECT_TRUE(e.message().contains("target"));
    }
    QDir(dir.path()).mkdir("ro");
    // Without the write permission no temporary file can be made in the folder, so the save fails
    // before it reaches the target.
    QFile::setPermissions(dir.filePath("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (::geteuid() != 0) { // root may write anywhere
        EXPECT_THROW(write_file_atomic(dir.filePath("ro/x.json"), "x"), PermissionError);
    }
}

TEST(StoredFiles, JsonKeepsNonAsciiAndHonoursIndent) {
    QJsonObject object{
        {"name", "Гра го ⚫"}, {"list", QJsonArray{1, 2.5, true, QJsonValue()}}, {"empty", QJsonObject{}}};
    // A negative indent gives compact text. The keys come out sorted, as QJsonObject keeps them,
    // and non-ASCII letters stay as UTF-8 instead of being escaped.
    EXPECT_EQ(to_json_text(object, -1), QByteArray("{\"empty\":{},\"list\":[1,2.5,true,null],\"name\":\"Гра го ⚫\"}"));
    EXPECT_EQ(to_json_text(QJsonObject{{"a", QJsonArray{1}}}, 2), QByteArray("{\n  \"a\": [\n    1\n  ]\n}"));
    EXPECT_EQ(to_json_text(QJsonValue("quote \" and \\ and \n"), 2), QByteArray("\"quote \\\" and \\\\ and \\n\""));
    EXPECT_EQ(to_json_text(QJsonValue(QString("tab\tbell") + QChar(7)), 2), QByteArray("\"tab\\tbell\\u0007\""));

    QTemporaryDir dir;
    const QString path = dir.filePath("x.json");
    write_json_file(path, object, 4);
    // Reading back must give an equal object, so the indent changes only the layout.
    EXPECT_EQ(read_json_file(path).toObject(), object);
}

TEST(StoredFiles, MissingOrDamagedJsonGivesTheDefaultAndKeepsACopy) {
    QTemporaryDir dir;
    const QJsonObject fallback{{"default", true}};
    // An absent file simply gives the fallback.
    EXPECT_EQ(read_json_file(dir.filePath("absent.json"), fallback).toObject(), fallback);

    const QString path = dir.filePath("broken.json");
    put(path, "{\"half\": ");
    EXPECT_EQ(read_json_file(path, fallback).toObject(), fallback);
    // The copy holds the damaged bytes exactly, so nothing is lost when the fallback is saved
    // later.
    EXPECT_EQ(read_file_bytes(path + ".damaged"), QByteArray("{\"half\": "));
    // A second read keeps the first copy and makes another.
    EXPECT_EQ(read_json_file(path, fallback).toObject(), fallback);
    // The pattern matches both copies, the plain ".damaged" name and the longer one made by the
    // second read.
    EXPECT_EQ(QDir(dir.path()).entryList({"broken.json.damaged*"}).size(), 2);

    // A UTF-8 byte order mark before the JSON is skipped and does not count as damage.
    put(dir.filePath("bom.json"), "\xEF\xBB\xBF{\"a\": 1}");
    EXPECT_EQ(read_json_file(dir.filePath("bom.json")).toObject().value("a").toInt(), 1);
}
