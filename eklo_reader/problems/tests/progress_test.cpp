/*
 * Covers the local progress store without a server: file names and problem keys, recording and
 * resetting, reloading, damaged files, syncing with no token, and the choice of account. The
 * fixture's stores for one account share a file in a temporary directory, so making a second store
 * shows what a restart would read back.
 */
#include "eklo_reader/problems/progress.h"

#include "eklo_core/stored_files.h"
#include "eklo_reader/auth/auth_manager.h"
#include "eklo_reader/auth/server_auth_client.h"
#include "eklo_reader/auth/tests/auth_test_peers.h"
#include "eklo_reader/problems/catalog.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace eklo::reader;

namespace {

class ProgressTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    qint64 clock = 0;
    std::unique_ptr<ProblemProgress> store(const QString &account = "anna") {
        auto s = std::make_unique<ProblemProgress>(account, dir.path());
        // Moves one second per reading, so the second record in a test is stamped 00:00:01.
        s->now = [this] { return QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(clock++); };
        return s;
    }
};

} // namespace

TEST(ProblemKeys, FileNamesAndKeys) {
    struct Case {
        QString account, stem;
    } cases[] = {
        {"Vuvaro One/Team", "vuvaro_one_team"},
        {"..", "guest"},
        {"../../etc", ".._.._etc"},
        {"", "guest"},
        {"Anna.B@mail-x", "anna.b@mail-x"},
        {"Ганна Коваль", "ганна_коваль"},
        {QString(100, u'a'), QString(80, u'a')},
    };
    // Stems are lower-cased, slashes and spaces become underscores, and letters of other alphabets
    // stay. With the slashes gone, "../../etc" is a plain file name inside the directory; an empty
    // name or ".." falls back to guest, and long names are cut at 80 characters.
    for (const Case &c : cases) EXPECT_EQ(progress_file_stem(c.account), c.stem) << c.account.toStdString();
    ProblemProgress slash("Vuvaro One/Team", "/tmp/x");
    EXPECT_EQ(slash.path, "/tmp/x/vuvaro_one_team.json");

    Problem p;
    p.page = 12;
    p.position = 3;
    EXPECT_EQ(problem_key(p), "12-3");
    p.position = 0;
    // Position 0 means the problem has no place on its page. Rank 1 adds nothing to the key and
    // rank 2 adds "-2", so two such problems on a page get different keys.
    p.unplaced_rank = 1;
    EXPECT_EQ(problem_key(p), "12-0");
    p.unplaced_rank = 2;
    EXPECT_EQ(problem_key(p), "12-0-2");
}

TEST_F(ProgressTest, RecordsKeepTheFirstStatusUntilAReset) {
    auto s = store();
    EXPECT_FALSE(s->status(5, "12-3"));
    s->record(5, "12-3", "failed", 3);
    // The id as text addresses the same book as the number 5.
    s->record("5", "12-3", "solved", 0);
    EXPECT_EQ(s->status(5, "12-3"), "solved");
    EXPECT_EQ(s->result(5, "12-3")->value("first").toString(), "failed");
    EXPECT_EQ(s->result(5, "12-3")->value("at").toString(), "2026-01-01T00:00:01");
    s->record(5, "12-4", "shown", 0);

    const QStringList keys{"12-3", "12-4", "13-1"};
    // 13-1 was never recorded and counts as new; a status with no results is still listed, with 0.
    EXPECT_EQ(s->summary(5, keys),
              (QMap<QString, int>{{"total", 3}, {"solved", 1}, {"failed", 0}, {"shown", 1}, {"new", 1}}));
    // Counts the keys that have a result, so 13-1 is left out.
    EXPECT_EQ(s->reset(5, keys), 2);
    EXPECT_EQ(s->reset(5, keys), 2); // cleared results are still results
    EXPECT_FALSE(s->status(5, "12-3"));
    EXPECT_EQ(s->summary(5, keys).value("new"), 3);
    s->record(5, "12-3", "solved_after_mistakes", 1);
    // The reset dropped the old first status, so the next record sets it anew instead of keeping
    // "failed".
    EXPECT_EQ(s->result(5, "12-3")->value("first").toString(), "solved_after_mistakes");

    // A later start finds everything, the unsent set included.
    auto again = store();
    EXPECT_EQ(again->books(), s->books());
    // A result is listed once however often it changed, and the cleared 12-4 is there too, since a
    // reset must also reach the server.
    EXPECT_EQ(again->unsent(), (std::set<ProblemProgress::Key>{{"5", "12-3"}, {"5", "12-4"}}));
    const QJsonObject file = QJsonDocument::fromJson(eklo::core::read_file_bytes(s->path)).object();
    EXPECT_EQ(file.value("account").toString(), "anna");
}

TEST_F(ProgressTest, ADamagedFileIsKeptAsideBeforeTheNextSave) {
    QDir().mkpath(dir.path());
    const QString path = dir.filePath("anna.json");
    // One text is cut-off JSON, the other is valid JSON with an array at the top instead of an
    // object.
    for (const QByteArray &damage : {QByteArray("{\"books\": {"), QByteArray("[1, 2]")}) {
        QFile::remove(path);
        QFile::remove(path + ".damaged");
        {
            // The inner scope closes the file, so the bytes are on disk before the store reads
            // them.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(damage);
        }
        auto s = store();
        EXPECT_TRUE(s->books().isEmpty());
        // Recording saves at once, and that save must first move the unreadable file aside.
        s->record(1, "1-1", "solved", 0);
        EXPECT_EQ(eklo::core::read_file_bytes(path + ".damaged"), damage);
        EXPECT_EQ(store()->status(1, "1-1"), "solved");
    }
}

TEST_F(ProgressTest, WithoutATokenNothingIsSent) {
    auto s = store("guest");
    s->record(1, "1-1", "solved", 0);
    ServerAuthClient client("https://127.0.0.1:1", dir.filePath("cache.json"));
    // No login took place, so there is no token; sync returns false and the result waits for a
    // later one.
    EXPECT_FALSE(s->sync(client));
    EXPECT_EQ(s->unsent().size(), 1u);
}

TEST(ProblemAccounts, TheSignedInUserElseTheCurrentUserElseGuest) {
    QTemporaryDir dir;
    ServerAuthClient client("https://127.0.0.1:1", dir.filePath("cache.json"));
    AuthManager auth(nullptr, {}, dir.filePath("auth.json"));
    EXPECT_EQ(account_name(nullptr, nullptr), "guest");
    // A current user who is the guest gives the same name as having no user at all.
    AuthManagerTestPeer::current_user(auth) = AuthManager::guest_user();
    EXPECT_EQ(account_name(&client, &auth), "guest");
    AuthManagerTestPeer::current_user(auth) = QVariantMap{{"username", "olena"}, {"user_id", 4}};
    EXPECT_EQ(account_name(&client, &auth), "olena");
    // The token cache now names another user than the auth manager, and the signed-in one takes
    // precedence.
    ServerAuthClientTestPeer::token_cache(client) = QVariantMap{{"token", "t"}, {"username", "anna"}};
    EXPECT_EQ(account_name(&client, &auth), "anna");
}
