/*
 * Checks that a download either replaces the target file whole or leaves it as it was, with no
 * .tmp file behind. A test starts a local server, runs Session::download with the fixture's
 * options and then looks at the bytes on disk. Where an old copy must survive, keep_old_target()
 * has to run before the download, because expect_old_target_and_no_temp() compares with exactly
 * the bytes it wrote.
 */
#include "eklo_core/http/http_error.h"
#include "eklo_core/http/session.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/testing/http_test_server.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace eklo::core::http {
namespace {

using eklo::testing::HttpTestServer;
using eklo::testing::RawHttpServer;

constexpr size_t CHUNK = 64 * 1024;

// The i / 977 term shifts the 256-byte pattern a little further every 977 bytes, so a lost,
// repeated or swapped block changes the comparison. Byte 0 is 0, while byte 65536, the start of
// the second CHUNK, is 67.
std::string payload(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 31 + i / 977) & 0xFF);
    return data;
}

class HttpDownload : public ::testing::Test {
protected:
    // QTemporaryDir does not make "books", so a test that skips keep_old_target() also relies on
    // the download to create the folder.
    QString target() const { return dir.filePath("books/package.bin"); }
    void keep_old_target() { write_file_atomic(target(), "old copy"); }
    void expect_old_target_and_no_temp() const {
        EXPECT_EQ(read_file_bytes(target()), "old copy");
        EXPECT_FALSE(QFileInfo::exists(target() + ".tmp"));
    }
    // With no retries by default, a failure comes from the first attempt. Tests that count
    // attempts pass their own number.
    static SessionOptions options(int retries = 0) {
        SessionOptions o;
        o.timeout = 10;
        o.retries = retries;
        o.backoff_seconds = 0.01;
        return o;
    }

    QTemporaryDir dir;
};

TEST_F(HttpDownload, StreamsToTheTargetReportingProgress) {
    HttpTestServer server;
    const std::string data = payload(1024 * 1024 + 123);
    server.serve_download("/file", data);
    keep_old_target();

    Session session(options());
    // Both start values lie outside what the callback can report: -1 lets a first report of 0 pass
    // as rising, and -2 differs from the -1 that stands for an unknown total.
    qint64 last_received = -1;
    qint64 seen_total = -2;
    bool monotonic = true;
    const Response response = session.download(server.url("/file"), target(), [&](qint64 received, qint64 total) {
        monotonic = monotonic && received >= last_received;
        last_received = received;
        if (total >= 0) seen_total = total;
        return true;
    });
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.body.isEmpty());
    EXPECT_EQ(read_file_bytes(target()), QByteArray::fromStdString(data));
    EXPECT_FALSE(QFileInfo::exists(target() + ".tmp"));
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(last_received, static_cast<qint64>(data.size()));
    EXPECT_EQ(seen_total, static_cast<qint64>(data.size()));
}

TEST_F(HttpDownload, ChunkSizeKeepsTheBodyWhole) {
    HttpTestServer server;
    const std::string data = payload(300 * 1000 + 7);
    server.serve_download("/file", data);
    Session session(options());
    // 300007 bytes is no multiple of either size: 1024 leaves a last piece of 999 bytes, 65536 one
    // of 37863, so the short tail is tested too.
    for (const long chunk : {1024L, static_cast<long>(CHUNK)}) {
        session.download(server.url("/file"), target(), {}, RequestOptions().with_chunk_size(chunk));
        EXPECT_EQ(read_file_bytes(target()), QByteArray::fromStdString(data)) << chunk;
    }
}

TEST_F(HttpDownload, FollowsRedirectsAndKeepsOnlyTheFinalBody) {
    HttpTestServer server;
    const std::string data = payload(3 * CHUNK);
    server.serve_download("/file", data);
    // The redirect carries a body of its own, which would show up in the file if the bytes of both
    // answers were written.
    server.server().Get("/moved", [](const httplib::Request &, httplib::Response &response) {
        response.set_redirect("/file");
        response.set_content("see /file", "text/plain");
    });
    Session session(options());
    const Response response = session.download(server.url("/moved"), target());
    EXPECT_EQ(response.url, server.url("/file"));
    EXPECT_EQ(read_file_bytes(target()), QByteArray::fromStdString(data));
}

TEST_F(HttpDownload, CancelLeavesTheTargetUntouchedAndNoTemporaryFile) {
    HttpTestServer server;
    server.serve_download("/file", payload(64 * CHUNK), 5);
    keep_old_target();

    Session session(options(2));
    // The callback agrees while nothing has arrived and says stop at the first bytes, so the
    // cancel falls inside the body. Two retries are allowed here, which gives the request count
    // below its meaning.
    EXPECT_THROW(session.download(server.url("/file"), target(), [](qint64 received, qint64) { return received == 0; }),
                 CancelledError);
    expect_old_target_and_no_temp();
    EXPECT_EQ(server.request_count(), 1u); // a cancel is not retried
}

TEST_F(HttpDownload, CancelWithNoEarlierCopyLeavesNothing) {
    HttpTestServer server;
    server.serve_download("/file", payload(64 * CHUNK), 5);
    Session session(options());
    EXPECT_THROW(session.download(server.url("/file"), target(), [](qint64 received, qint64) { return received == 0; }),
                 CancelledError);
    EXPECT_FALSE(QFileInfo::exists(target()));
    EXPECT_FALSE(QFileInfo::exists(target() + ".tmp"));
}

TEST_F(HttpDownload, AnErrorFromTheProgressCallbackStopsTheDownload) {
    HttpTestServer server;
    server.serve_download("/file", payload(64 * CHUNK), 5);
    keep_old_target();
    Session session(options());
    EXPECT_THROW(session.download(server.url("/file"), target(),
                                  [](qint64 received, qint64) -> bool {
                                      // Throwing differs from returning false: the caller gets
                                      // this ValueError itself, not a CancelledError.
                                      if (received > 0) throw ValueError("no room left");
                                      return true;
                                  }),
                 ValueError);
    expect_old_target_and_no_temp();
}

TEST_F(HttpDownload, ServerDroppingMidBodyWritesNothing) {
    RawHttpServer server(RawHttpServer::truncated_answer(100000, QByteArray(5000, 'x')));
    keep_old_target();
    Session session(options(1));
    EXPECT_THROW(session.download(server.url("/file"), target()), ConnectionError);
    expect_old_target_and_no_temp();
    EXPECT_EQ(server.connections(), 2); // a GET is retried once before giving up
}

TEST_F(HttpDownload, ErrorStatusRaisesAndKeepsTheTarget) {
    HttpTestServer server;
    server.server().Get("/file", [](const httplib::Request &, httplib::Response &response) {
        response.status = 404;
        response.set_content("gone", "text/plain");
    });
    keep_old_target();
    Session session(options());
    try {
        session.download(server.url("/file"), target());
        FAIL() << "expected HTTPError";
    } catch (const HTTPError &error) {
        EXPECT_EQ(error.status(), 404);
        // The body of a refused answer travels in the exception and must not reach the target.
        EXPECT_EQ(error.body(), "gone");
    }
    expect_old_target_and_no_temp();
}

} // namespace
} // namespace eklo::core::http
