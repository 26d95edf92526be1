/*
 * Starts the reader with a server address that refuses connections, so the tests cover what is
 * left: the local bookshelf, guest mode and the cleared session. The fixture holds the refusing
 * port for the whole test and keeps the health check short. Most tests call start() directly,
 * while the last one goes through run() and its event loop. Results are partly read back through
 * new manager objects, which shows that they reached the disk.
 */
#include "eklo_reader/core/reader_app.h"

#include "eklo_core/stored_files.h"
#include "eklo_reader/data/tests/test_bookshelf.h"
#include "state_dir_fixture.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace eklo::reader;

namespace {

// A local port bound and never listened on while it lives: connecting is refused, and no other
// program can start listening there meanwhile (a port closed again could be taken at once).
class RefusingPort {
public:
    RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        // The zeroed address leaves the port at 0, which asks the system to pick a free one;
        // getsockname() then tells which it was.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        // getsockname() reads this as the buffer size and writes the real size back, so it can't
        // be a constant.
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len);
        // The port is stored in network byte order and has to be converted before it goes into a
        // URL.
        port_ = ntohs(addr.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    RefusingPort(const RefusingPort &) = delete;
    RefusingPort &operator=(const RefusingPort &) = delete;
    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

} // namespace

class ReaderAppTest : public test_support::StateDirTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StateDirTest::SetUp());
        shelf = state_path("shelf.sqlite");
        test_support::make_test_bookshelf(shelf);
        qputenv("EKLO_BOOK_DB_PATH", shelf.toUtf8());
        options.server_url = QStringLiteral("https://127.0.0.1:%1").arg(refusing.port());
        options.shipped_config_path = state_path("none.json");
        // Two short tries are enough for a server that can't answer, and they keep each start
        // quick.
        options.health.tries = 2;
        options.health.interval_seconds = 0.05;
        options.health.timeout_seconds = 0.5;
    }
    void TearDown() override {
        qunsetenv("EKLO_BOOK_DB_PATH");
        StateDirTest::TearDown();
    }
    // Bound when the fixture is constructed, so the port number is ready when SetUp builds the
    // URL.
    RefusingPort refusing;
    QString shelf;
    ReaderAppOptions options;
};

TEST_F(ReaderAppTest, GuestWithOnlyTheLocalBookshelfStartsOnIt) {
    ReaderApp app(options);
    bool asked = false;
    app.choose_source = [&](QWidget *) {
        asked = true;
        return QString();
    };
    const StartupResult result = app.start(nullptr);
    // With a single usable source there is nothing to choose, so the callback must not run.
    EXPECT_FALSE(asked);
    EXPECT_EQ(result.data_source, "sqlite");
    EXPECT_EQ(result.bookshelf_path.value_or(""), shelf);
    EXPECT_TRUE(result.guest);
    EXPECT_TRUE(app.auth->is_guest_mode());
    EXPECT_EQ(app.auth->get_allowed_books(), QList<int>{1});
    EXPECT_EQ(app.config->get("data_source").toString(), "sqlite");
    EXPECT_TRUE(QFile::exists(app.log_file));
}

TEST_F(ReaderAppTest, SavedSignInThatCannotBeCheckedIsCleared) {
    {
        // The inner block ends this manager before the app loads the saved session.
        SessionManager session;
        session.save_user_session(7, "anna", "standard", QVariantList{1}, {});
    }
    ReaderApp app(options);
    app.start(nullptr);
    EXPECT_TRUE(app.auth->is_guest_mode());
    EXPECT_FALSE(SessionManager().get_user_session());
}

TEST_F(ReaderAppTest, NothingAvailableStartsWithoutSource) {
    // Without the variable no local shelf is named, and the server refuses, so both sources are
    // gone.
    qunsetenv("EKLO_BOOK_DB_PATH");
    ReaderApp app(options);
    const StartupResult result = app.start(nullptr);
    EXPECT_EQ(result.data_source, "");
    EXPECT_FALSE(result.bookshelf_path);
}

TEST_F(ReaderAppTest, RunBuildsTheMainWindowAndSavesAtTheEnd) {
    ReaderApp app(options);
    StartupResult seen;
    app.make_main_window = [&](ReaderApp &a, const StartupResult &start) {
        seen = start;
        a.session->set_current_page(4);
        // The quit is queued, so it runs once run() has entered its event loop and not while the
        // window is still being made.
        QTimer::singleShot(0, [&a] { a.quit(); });
        return std::make_unique<QWidget>();
    };
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(seen.data_source, "sqlite");
    // The page was set without an explicit save, so finding it in a new manager shows that run()
    // saved at its end.
    EXPECT_EQ(SessionManager().get_current_page().value_or(0), 4);
    EXPECT_EQ(ConfigManager(state_path("config.json"), state_path("none.json")).get("data_source").toString(),
              "sqlite");
}
