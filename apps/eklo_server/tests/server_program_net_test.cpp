// The built eklo_server program, set up and started from its own command line over the sample
// bookshelf, and the reader's clients against it: sign-in, library, package download and import,
// the server book source, the PDF, sign-out and the stopped server.
#include "eklo_core/stored_files.h"
#include "eklo_core/testing/self_signed_certificate.h"
#include "eklo_reader/auth/server_auth_client.h"
#include "eklo_reader/auth/server_health.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/data/database_manager.h"
#include "eklo_reader/data/flask_database_manager.h"
#include "eklo_reader/data/library_sync.h"
#include "eklo_reader/packages/book_package.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::reader;

namespace {

// Both macros must be string literals set by the build, because QStringLiteral accepts nothing
// else.
const QString PROGRAM = QStringLiteral(EKLO_SERVER_PROGRAM);
const QString SAMPLE_SHELF = QStringLiteral(EKLO_SAMPLE_BOOKSHELF);

// Runs one administration command of the program; its exit code.
int administer(const QStringList &args, const QByteArray &input = {}) {
    QProcess p;
    p.start(PROGRAM, args);
    // A program that cannot be started gives -1, which the callers' check for 0 turns into a
    // failed test.
    if (!p.waitForStarted(10000)) return -1;
    p.write(input);
    // Closing the channel gives the command end of input, so one that reads standard input to its
    // end does not wait for more.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    if (p.exitCode() != 0)
        ADD_FAILURE() << args.join(' ').toStdString() << ": " << p.readAllStandardError().toStdString();
    return p.exitCode();
}

// The program serving until the test ends.
class ServerProcess {
public:
    ServerProcess(const QStringList &args) {
        // With the two streams merged, the "Listening on" line is found whichever one it is
        // written to, and a startup error lands in the same output that the test prints.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(PROGRAM, args);
        // The 10 seconds count anew for each piece of output, not for the whole start. Pieces are
        // gathered because the line may come split, as "Listen" and then "ing on". When the
        // program exits or stays silent, the loop ends without the line and the test stops on
        // that.
        while (process.waitForReadyRead(10000)) {
            output += process.readAll();
            if (output.contains("Listening on")) break;
        }
    }
    // The address the "Listening on" line names (the port the server took); empty without one.
    QString base_url() const {
        const qsizetype at = output.indexOf("Listening on ");
        if (at < 0) return {};
        const qsizetype start = at + qsizetype(qstrlen("Listening on "));
        const qsizetype end = output.indexOf('\n', start);
        return QString::fromUtf8(output.mid(start, end < 0 ? -1 : end - start)).trimmed();
    }
    // The test also calls stop() itself; the state check there makes this second call do nothing.
    ~ServerProcess() { stop(); }
    void stop() {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();
        // The program gets 10 seconds to end by itself before it is killed. A killed process
        // reports CrashExit, so the exit status tells the test which of the two happened.
        if (!process.waitForFinished(10000)) process.kill();
        process.waitForFinished(5000);
    }
    QProcess process;
    // Filled in the constructor alone, so it holds what was read up to the "Listening on" line and
    // nothing the server prints later.
    QByteArray output;
};

} // namespace

TEST(ServerProgram, ReaderClientsAgainstTheProgramOnTheSampleBookshelf) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // Set before any reader class is used, so that the reader's state stays in the temporary
    // folder; the last line of the test unsets it.
    qputenv("EKLO_READER_STATE_DIR", work.filePath("state").toUtf8());
    const auto certificate = eklo::testing::make_self_signed_certificate(work.path());
    const QString packages = work.filePath("packages");
    build_book_package(SAMPLE_SHELF, 1, QDir(packages).filePath("Eklo_Book_1.eklo-book"));

    const QString accounts = work.filePath("accounts.sqlite");
    // The line feed ends the password and is no part of it: the sign-in below sends "pass-word-1"
    // without one.
    ASSERT_EQ(administer({"user-add", "--db", accounts, "--username", "anna", "--password-stdin"}, "pass-word-1\n"), 0);
    ASSERT_EQ(administer({"grant", "--db", accounts, "--username", "anna", "--book", "1"}), 0);
    // Port 0: the server takes a free port and names it, so no other program can take it first.
    const QString port_file = work.filePath("server.port");
    ServerProcess server({"serve", "--db", accounts, "--port", "0", "--port-file", port_file, "--cert",
                          certificate.cert_path, "--key", certificate.key_path, "--bookshelf", SAMPLE_SHELF,
                          "--package-dir", packages});
    ASSERT_TRUE(server.output.contains("Listening on")) << server.output.toStdString();
    // Read only after the "Listening on" line was seen, so the server must have written the port
    // file by then.
    const QString port = QString::fromLatin1(eklo::core::read_file_bytes(port_file));
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(port);
    // An empty or malformed port file turns into 0 here and fails.
    EXPECT_GT(port.toInt(), 0);
    EXPECT_EQ(server.base_url(), base);

    HealthCheckOptions health;
    health.tries = 1;
    // A self-signed certificate is its own issuer, so the client has to be given it as the
    // authority to accept the connection.
    health.ca_file = certificate.cert_path;
    EXPECT_TRUE(check_server_health(base, health));

    ServerAuthClient client(base);
    client.api.ca_file = certificate.cert_path;
    const QVariantMap user = client.login("anna", "pass-word-1");
    EXPECT_EQ(user.value("username").toString(), "anna");
    EXPECT_EQ(user.value("allowed_books").toList(), QVariantList{1});
    EXPECT_TRUE(client.verify_token());

    // The library: the sample book with its package, downloaded, imported and recorded.
    ConfigManager config(work.filePath("state/config.json"), work.filePath("none.json"));
    // The test makes no file here: the first download list is asked for with a path that does not
    // exist yet.
    const QString shelf = work.filePath("my_shelf.sqlite");
    const QList<LibraryBook> library = fetch_library(client);
    ASSERT_EQ(library.size(), 1);
    EXPECT_TRUE(library[0].has_package);
    ASSERT_EQ(books_to_download(config, library, shelf), QList<int>{1});
    const QString package = download_package(client, 1);
    EXPECT_EQ(QFileInfo(package).fileName(), "Eklo_Book_1.eklo-book");
    const QVariantMap imported = import_book_package(package, shelf);
    EXPECT_EQ(imported.value("book_id").toInt(), 1);
    EXPECT_EQ(imported.value("pages").toInt(), 12);
    mark_imported(config, 1, shelf);
    // The same library list gave book 1 before, so the empty answer comes from the import and its
    // record on the reader's side.
    EXPECT_TRUE(books_to_download(config, library, shelf).isEmpty());

    // The server source, the imported copy and the sample bookshelf read alike.
    FlaskAPIClient api = client.api;
    FlaskDatabaseManager remote(api, "uk");
    DatabaseManager sample(SAMPLE_SHELF, std::nullopt, "uk");
    DatabaseManager local(shelf, std::nullopt, "uk");
    const auto book = remote.get_book(1);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->value("Book_Name"), sample.get_book(1)->value("Book_Name"));
    EXPECT_EQ(book->value("Num_pages").toInt(), 12);
    for (int page = 1; page <= 12; ++page) {
        const auto [text, diagrams] = sample.get_page_content(1, page);
        // Without this, empty texts from all three sources would count as equal.
        EXPECT_FALSE(text.isEmpty()) << page;
        EXPECT_EQ(remote.get_page_content(1, page).first, text) << page;
        EXPECT_EQ(local.get_page_content(1, page).first, text) << page;
        EXPECT_EQ(remote.get_page_diagrams(1, page).size(), sample.get_page_diagrams(1, page).size()) << page;
        EXPECT_EQ(local.get_page_content(1, page).second.size(), diagrams.size()) << page;
    }
    EXPECT_EQ(remote.get_book_parts(1).size(), sample.get_book_parts(1).size());
    QTemporaryDir temp;
    const QByteArray old_tmp = qgetenv("TMPDIR");
    // Qt takes its temporary folder from TMPDIR on Unix, so a PDF the call writes there is removed
    // together with temp. The folder itself was made before the switch and lies in the usual
    // place.
    qputenv("TMPDIR", temp.path().toUtf8());
    const auto pdf = remote.get_book_pdf_path(1);
    qputenv("TMPDIR", old_tmp);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(eklo::core::read_file_bytes(*pdf), sample.get_book_pdf_blob(1).value_or(QByteArray()));
    EXPECT_EQ(local.get_book_pdf_blob(1), sample.get_book_pdf_blob(1));

    client.logout();
    // Checked while the server still runs, so the refusal comes from the sign-out and not from a
    // lost connection.
    EXPECT_FALSE(client.verify_token());
    server.stop();
    EXPECT_EQ(server.process.exitStatus(), QProcess::NormalExit);
    EXPECT_FALSE(check_server_health(base, health));
    qunsetenv("EKLO_READER_STATE_DIR");
}
