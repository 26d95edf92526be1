/*
 * Checks how a u-go archive gets from stored bytes to JSON records. The helpers compress data with
 * zlib and write it to temporary files; the tests then call gunzip directly or go through
 * UGoPlayerSync::read_archive, and compare records, digests and error texts. The last test covers
 * the folder that private_archive_path creates. None of them needs a database.
 */
#include "eklo_games_db/services/gzip_reader.h"
#include "eklo_games_db/services/ugo_player_sync.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace eklo::games;

namespace {

// Adding 16 to MAX_WBITS makes zlib write a gzip header and trailer instead of its own. The buffer
// is sized with deflateBound so that one deflate call with Z_FINISH can complete.
QByteArray gzip(const QByteArray &data) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// The QFile closes on return, so the bytes are on disk before a reader opens the path. EXPECT is
// used because gtest's ASSERT macros need a function that returns void.
QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QString sha256(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

TEST(Gunzip, MembersLimitsAndDamage) {
    const QByteArray text(100000, 'x');
    // A limit equal to the inflated size is still accepted; the check below with one byte less
    // must throw.
    EXPECT_EQ(gunzip(gzip(text), text.size()), text);
    EXPECT_EQ(gunzip(gzip("ab") + gzip("cd"), 10), "abcd");
    // A small body that inflates far past the limit stops at the limit, not at the end.
    EXPECT_THROW(gunzip(gzip(text), text.size() - 1), eklo::core::ValueError);
    for (const QByteArray &bad : {QByteArray("[1, 2]"), gzip(text).left(40), QByteArray()})
        EXPECT_THROW(gunzip(bad, 1 << 20), eklo::core::ValueError) << bad.toHex().toStdString();
}

TEST(UGoArchiveReading, CompressedOrPlainWithTheStoredFilesDigest) {
    QTemporaryDir dir;
    const QByteArray json = R"([{"id": 1, "key_name": "Cho Chikun"}, {"id": "2"}])";
    for (const QString &name : QStringList{"a.json.gz", "b.JSON.GZ", "c.json"}) {
        // The suffix test is case-sensitive, so b.JSON.GZ is stored compressed and shows that the
        // reader accepts an upper-case suffix.
        const QByteArray stored = name.endsWith(".json") ? json : gzip(json);
        const UGoArchive archive = UGoPlayerSync::read_archive(write(dir, name, stored));
        ASSERT_EQ(archive.records.size(), 2) << name.toStdString();
        EXPECT_EQ(archive.records[0].value("key_name").toString(), "Cho Chikun");
        // The digest covers the file as stored, so for the gzip cases it is that of the compressed
        // bytes, not of the JSON.
        EXPECT_EQ(archive.sha256, sha256(stored)) << name.toStdString();
    }
}

TEST(UGoArchiveReading, DamagedArchivesFailWithTheirReason) {
    QTemporaryDir dir;
    const QList<std::pair<QByteArray, QString>> cases{
        {gzip(R"({"id": 1})"), "u-go archive root must be a JSON list"},
        {gzip("[1, 2"), "u-go archive is not valid JSON"},
        {gzip("[\"\xff\xfe\"]"), "u-go archive is not valid UTF-8"},
        {"[{\"id\": 1}]", "Not valid gzip data"}, // named .gz, stored plain
        {gzip(R"([{"id": 1}, 7])"), "u-go archive entry 1 is not a JSON object"},
    };
    // Opening with WriteOnly truncates, so each case replaces the previous archive under the same
    // name.
    for (const auto &[bytes, message] : cases) {
        try {
            UGoPlayerSync::read_archive(write(dir, "archive.json.gz", bytes));
            ADD_FAILURE() << "no error for " << message.toStdString();
        } catch (const eklo::core::ValueError &e) {
            // Comparing just the start leaves room for details, such as a parser position, after
            // the fixed reason.
            EXPECT_TRUE(e.message().startsWith(message)) << e.message().toStdString();
        }
    }
    EXPECT_THROW(UGoPlayerSync::read_archive(dir.filePath("missing.json.gz")), eklo::core::FileNotFoundError);
}

TEST(UGoArchiveReading, SavedInAFolderOnlyItsOwnerMayEnter) {
    const QString first = private_archive_path();
    const QString second = private_archive_path();
    const QFileInfo folder(QFileInfo(first).absolutePath());
    EXPECT_EQ(QFileInfo(first).fileName(), "eklo-playerdb-latest.json.gz");
    EXPECT_NE(folder.absoluteFilePath(), QFileInfo(second).absolutePath());
    EXPECT_TRUE(folder.isDir());
    // Masks out the owner bits; what remains must be empty, so group and others have no read,
    // write or enter right.
    EXPECT_EQ(folder.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    QDir(folder.absoluteFilePath()).removeRecursively();
    QDir(QFileInfo(second).absolutePath()).removeRecursively();
}

} // namespace
