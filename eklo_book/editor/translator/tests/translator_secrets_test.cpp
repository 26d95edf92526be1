/*
 * Checks how translator API keys are kept on disk and chosen for use. SecretStore turns a map of
 * keys into a file through a protector, and the tests swap the protector or damage the file to
 * reach each failure. A wrong key file, changed bytes and badly shaped content all end in the same
 * unlock message. provider_key() then decides between a stored map and the environment.
 */
#include "eklo_book/editor/translator/translator_secrets.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/testing/test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace eklo::book::translator;

namespace {

// Gives the text of a thrown Error so that tests can compare it exactly. A call that does not
// throw yields a marker unlike the expected messages; an exception of another type passes through
// and fails the test.
QString message_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const eklo::core::Error &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

using eklo::testing::read_file;

const QString UNLOCK = QStringLiteral("Saved API keys cannot be unlocked. Re-enter them in Settings and save again.");

} // namespace

TEST(SecretStore, KeysAreStoredProtectedAndComeBack) {
    QTemporaryDir dir;
    auto protector = std::make_shared<UserKeyProtector>(dir.filePath("data/translator_keys.key"));
    const QString path = dir.filePath("translation_sessions/api_keys.dpapi");
    SecretStore store(path, protector);
    // A file that does not exist yet loads as an empty map, not as an error.
    EXPECT_TRUE(store.load().isEmpty());
    // The empty value has to survive the round trip, because provider_key() treats an empty entry
    // differently from an absent one. The Cyrillic entries check that text outside ASCII survives
    // too.
    const QMap<QString, QString> keys = {
        {"deepl", "dl-secret-0042:fx"}, {"agent", ""}, {"gemini", "gm-секрет"}, {"ключ", "v"}};
    store.save(keys);
    EXPECT_EQ(store.load(), keys);
    const QByteArray bytes = read_file(path);
    EXPECT_FALSE(bytes.contains("dl-secret-0042")) << "a key on disk in clear";
    // Provider names must not be readable either, so encrypting the values alone would not pass.
    EXPECT_FALSE(bytes.contains("deepl"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(protector->key_file()).constData(), &info), 0);
    // The mask 077 covers the group and other bits: 0600 leaves 0, while 0644 would leave 044.
    EXPECT_EQ(info.st_mode & 077, 0u);
    EXPECT_TRUE(QDir(dir.filePath("translation_sessions")).entryList({"*.encrypted.tmp"}).isEmpty());

    // another user's key (a different key file) and damaged bytes
    SecretStore other(path, std::make_shared<UserKeyProtector>(dir.filePath("other/translator_keys.key")));
    EXPECT_EQ(message_of([&] { other.load(); }), UNLOCK);
    QFile damaged(path);
    damaged.open(QIODevice::ReadWrite);
    damaged.seek(20);
    char byte = 0;
    ASSERT_TRUE(damaged.getChar(&byte));
    // getChar() moved the position to 21, so without this second seek the next byte would be
    // overwritten instead.
    damaged.seek(20);
    damaged.putChar(static_cast<char>(byte ^ 0x5a)); // always a different byte
    damaged.close();
    EXPECT_EQ(message_of([&] { store.load(); }), UNLOCK);
    // These contents are encrypted with the right key, so decryption succeeds and the refusal
    // comes from the shape: an array, a value that is not a string, and text that is not JSON.
    for (const QByteArray &plain : {QByteArray("[1]"), QByteArray("{\"deepl\": 3}"), QByteArray("not json")}) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(protector->protect(plain));
        f.close();
        EXPECT_EQ(message_of([&] { store.load(); }), UNLOCK) << plain.toStdString();
    }
    // a key file others can read is refused
    ::chmod(QFile::encodeName(protector->key_file()).constData(), 0644);
    EXPECT_EQ(message_of([&] { store.save(keys); }),
              QStringLiteral("Windows could not unlock/save the API keys for this user."));
}

TEST(SecretStore, RefusingServiceAndFailedWrites) {
    QTemporaryDir dir;
    const QString path = dir.filePath("api_keys.dpapi");
    SecretStore refusing(path, std::make_shared<RefusingProtector>());
    EXPECT_EQ(message_of([&] {
                  refusing.save({{"deepl", "k"}});
              }),
              QStringLiteral("Persistent keys require Windows DPAPI on this installation."));
    EXPECT_FALSE(QFile::exists(path));
    SecretStore store(path, std::make_shared<UserKeyProtector>(dir.filePath("k/key")));
    // The file has to exist before the refusing load below, since a missing file can load as empty
    // without needing the protector.
    store.save({{"deepl", "old"}});
    EXPECT_EQ(message_of([&] { refusing.load(); }), UNLOCK);

    // A non-empty folder cannot be replaced by a file, so the write fails whatever the permissions
    // of the user running the test.
    QDir().mkpath(dir.filePath("blocked/api_keys.dpapi/inner")); // the target is a non-empty folder
    SecretStore blocked(dir.filePath("blocked/api_keys.dpapi"),
                        std::make_shared<UserKeyProtector>(dir.filePath("k/key")));
    EXPECT_THROW(blocked.save({{"deepl", "new"}}), eklo::core::OSError);
    EXPECT_TRUE(QDir(dir.filePath("blocked")).entryList({"*.encrypted.tmp"}).isEmpty());
    // Both stores share one key file, so this also shows that the failed save left that key
    // usable.
    EXPECT_EQ(store.load().value("deepl"), QStringLiteral("old"));
}

TEST(SecretStore, StoredValuesWinOverTheEnvironment) {
    qputenv("DEEPL_API_KEY", "env-deepl");
    qputenv("GEMINI_API_KEY", "env-gemini");
    qunsetenv("EKLO_TRANSLATOR_AGENT_KEY");
    const QMap<QString, QString> stored = {{"deepl", ""}};
    // An entry that is present but empty still wins, so a key cleared in the settings is not
    // brought back by the environment. Only an absent entry falls back to the variable.
    EXPECT_EQ(provider_key(stored, "deepl"), QString());
    EXPECT_EQ(provider_key(stored, "gemini"), QStringLiteral("env-gemini"));
    EXPECT_EQ(provider_key(stored, "agent"), QString());
    EXPECT_EQ(provider_key({}, "deepl"), QStringLiteral("env-deepl"));
    // The environment belongs to the whole process, so the variables are removed for the tests
    // that follow.
    qunsetenv("DEEPL_API_KEY");
    qunsetenv("GEMINI_API_KEY");
}
