/*
 * Runs the server's command line inside the test process, with strings in place of the standard
 * streams, and checks exit status, output and stored results. The account test issues a series of
 * commands against one database file and then opens it through the account store to see what they
 * left behind. The other tests cover arguments that must be refused and the file that holds the
 * link key.
 */
#include "apps/eklo_server/core/command_line.h"
#include "apps/eklo_server/core/download_links.h"
#include "apps/eklo_server/core/sqlite_account_store.h"
#include "eklo_core/errors.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::server;

namespace {

struct CommandRun {
    int status;
    QString out;
    QString err;
};

// Puts a program name in front, as in argv, so callers pass only the command and its options. The
// input is copied because a text stream needs a string it may modify.
CommandRun run(const QStringList &args, const QString &input = {}) {
    QString out_text, err_text, in_text = input;
    QTextStream out(&out_text), err(&err_text), in(&in_text);
    const int status = run_command_line(QStringList{"eklo_server"} + args, out, err, in);
    // Text streams buffer, so without the flushes the strings copied into the result could lack
    // the last output.
    out.flush();
    err.flush();
    return {status, out_text, err_text};
}

} // namespace

// The commands build on each other: each finds in the database what the earlier ones wrote, so
// their order matters.
TEST(CommandLine, SetsUpAccounts) {
    QTemporaryDir dir;
    const QString db = dir.filePath("accounts.sqlite");
    // The low iteration count keeps password hashing quick. The options are passed to every
    // command here, including those that hash nothing.
    const QStringList common{"--db", db, "--pbkdf2-iterations", "1000"};

    // With no password given, the command prints a set-up token instead. Its 43 characters are
    // what 32 bytes take in unpadded base64url: 256 bits at 6 a character, rounded up.
    const CommandRun added = run(QStringList{"user-add"} + common +
                                 QStringList{"--username", "anna", "--email", "a@x.org"});
    ASSERT_EQ(added.status, 0) << added.err.toStdString();
    EXPECT_TRUE(QRegularExpression("Set-up token \\(valid 7 days, usable once\\): [A-Za-z0-9_-]{43}")
                    .match(added.out)
                    .hasMatch())
        << added.out.toStdString();
    // Names are unique regardless of case, so ANNA collides with anna.
    EXPECT_EQ(run(QStringList{"user-add"} + common + QStringList{"--username", "ANNA"}).status, 2);

    const CommandRun with_password = run(QStringList{"user-add"} + common +
                                             QStringList{"--username", "boris", "--password-stdin", "--full-access"},
                                         "secret12\n");
    ASSERT_EQ(with_password.status, 0) << with_password.err.toStdString();
    EXPECT_FALSE(with_password.out.contains("token"));

    // Repeated --book options add up, and each may hold a list: 1,2 and 5 grant {1, 2, 5}.
    // Revoking 2 then leaves the {1, 5} checked below.
    EXPECT_EQ(
        run(QStringList{"grant"} + common + QStringList{"--username", "anna", "--book", "1,2", "--book", "5"}).status,
        0);
    EXPECT_EQ(run(QStringList{"revoke"} + common + QStringList{"--username", "anna", "--book", "2"}).status, 0);
    EXPECT_EQ(run(QStringList{"subscribe"} + common + QStringList{"--username", "anna", "--max-loans", "1"}).status, 0);
    EXPECT_EQ(run(QStringList{"products"} + common + QStringList{"--username", "anna", "--study", "on"}).status, 0);
    const CommandRun reset = run(QStringList{"issue-reset"} + common + QStringList{"--username", "anna"});
    EXPECT_TRUE(reset.out.startsWith("Reset token (valid 1 hour, usable once): "));

    // Read back from the file itself, so these checks cover what was saved and not just what the
    // commands reported.
    SqliteAccountStore store(db);
    const auto anna = store.find_user_by_name("anna");
    ASSERT_TRUE(anna);
    EXPECT_EQ(store.granted_books(anna->user_id), (std::set<qint64>{1, 5}));
    EXPECT_EQ(store.subscription(anna->user_id)->max_loans, 1);
    EXPECT_TRUE(anna->study);
    EXPECT_FALSE(anna->all_books);
    EXPECT_TRUE(store.find_user_by_name("boris")->all_books);
    EXPECT_FALSE(store.find_user_by_name("boris")->password_hash.isEmpty());
}

TEST(CommandLine, RefusesBadArguments) {
    QTemporaryDir dir;
    const QString db = dir.filePath("accounts.sqlite");
    // The run without a password gets empty input from the default argument of run. Port 99999 is
    // above 65535, the highest a port can be.
    const QList<QStringList> bad{
        {},
        {"user-add", "--username", "anna"}, // no --db
        {"frobnicate", "--db", db},
        {"grant", "--db", db, "--username", "nobody", "--book", "1"},
        {"user-add", "--db", db, "--username", "an"},
        {"user-add", "--db", db, "--username", "anna", "--password-stdin"}, // empty password
        {"serve", "--db", db, "--port", "99999"},
        {"serve", "--db", db, "--cert", dir.filePath("missing.pem"), "--key", dir.filePath("missing.pem")},
    };
    // The serve cases have to be refused before serving starts, as the call must return for the
    // test to go on.
    for (const QStringList &args : bad) {
        const CommandRun r = run(args);
        EXPECT_NE(r.status, 0) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    // A folder option naming a file or a folder that is not there is refused before serving.
    QFile plain(dir.filePath("plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Three options with two bad paths each give six runs. The message must name the option as
    // well as the reason, so the user can tell which folder is meant.
    for (const char *option : {"--package-dir", "--pdf-dir", "--mail-dir"}) {
        for (const auto &[path, says] : {std::pair{plain.fileName(), QStringLiteral("is a file, not a folder")},
                                         std::pair{dir.filePath("absent"), QStringLiteral("does not exist")}}) {
            const CommandRun r = run({"serve", "--db", db, "--port", "1", option, path});
            EXPECT_NE(r.status, 0) << option;
            EXPECT_TRUE(r.err.contains(QString::fromLatin1(option) + ": ")) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(says)) << r.err.toStdString();
        }
    }
}

// The first call creates the key and the second must return the same bytes.
TEST(LinkKeyFile, MadeOwnerOnlyOnceThenReadAndATooShortOneRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath("accounts.sqlite.link-key");
    const QByteArray key = eklo::server::load_or_create_link_key(path);
    EXPECT_GE(key.size(), 32);
    EXPECT_EQ(eklo::server::load_or_create_link_key(path), key);
    EXPECT_FALSE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QFile short_key(dir.filePath("short"));
    ASSERT_TRUE(short_key.open(QIODevice::WriteOnly));
    // 10 bytes with the line break, well under the 32 a created key has at least.
    short_key.write("too short\n");
    short_key.close();
    EXPECT_THROW(eklo::server::load_or_create_link_key(short_key.fileName()), eklo::core::RuntimeError);
    // A 2 GiB file is refused by its size, not read whole.
    QFile huge(dir.filePath("huge"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // 2,147,483,648 bytes, one more than a 32-bit int can hold, hence the LL on the constant.
    // Resizing sets the length without writing any data.
    ASSERT_TRUE(huge.resize(2LL << 30));
    huge.close();
    // Caught by hand because the message is checked too: it shows that the size was the reason for
    // the refusal.
    try {
        eklo::server::load_or_create_link_key(huge.fileName());
        ADD_FAILURE() << "a 2 GiB key file was taken";
    } catch (const eklo::core::RuntimeError &e) {
        EXPECT_TRUE(e.message().contains("is too large")) << e.message().toStdString();
    }
}
