#pragma once
// Shared fixtures of the server tests: a small bookshelf file, package files and a JSON client.
#include "apps/eklo_server/testing/test_server.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <memory>

namespace httplib {
class Client;
}

namespace eklo::server::test {

// A bookshelf in the current schema with books 1 ("Basic Go", en, PDF stored in the file, pages
// 1-3, diagrams 10 and 11), 2 ("Лестницы", ru, PDF file "ladders.pdf" in pdf_dir) and 3 ("Ko", no
// PDF). Writes the bookshelf at path and the PDF file into pdf_dir.
void make_bookshelf(const QString &path, const QString &pdf_dir);
inline const QByteArray BOOK1_PDF = QByteArrayLiteral("%PDF-1.4 book one");
inline const QByteArray BOOK2_PDF = QByteArrayLiteral("%PDF-1.4 book two");

// Every byte of the stream, read `piece` bytes at a time; the test fails when a read fails.
QByteArray read_stream(DownloadStream &stream, int piece = 64 * 1024);

// The resident memory of this process (which runs the test server), in bytes.
qint64 resident_bytes();

// A package file of `size` pseudo-random bytes for the book; returns the bytes.
QByteArray make_package(const QString &dir, qint64 book_id, int size);

struct Reply {
    int status = 0; // 0: no answer (connection failed)
    QJsonObject json;
    QByteArray body;
    QString header(const char *name) const;
    std::multimap<std::string, std::string> headers;
};

// A client of the test server (HTTPS trusting its certificate, or HTTP).
class Client {
public:
    explicit Client(const testing::TestServer &server);
    ~Client();
    Reply get(const QString &path, const QString &token = {});
    Reply post(const QString &path, const QByteArray &body, const QString &token = {});
    Reply post(const QString &path, const QJsonObject &body, const QString &token = {});
    Reply send(const std::string &method, const QString &path, const QByteArray &body, const QString &token = {});
    // Signs in and returns the token (fails the test on any other answer).
    QString login(const QString &username, const QString &password);

private:
    std::unique_ptr<httplib::Client> client_;
};

// A plain TCP connection to the server, for bytes no HTTP client would send; `source` is the
// loopback address it comes from (127.0.0.1 unless given).
class Raw {
public:
    explicit Raw(int port, const char *source = nullptr);
    ~Raw();
    Raw(const Raw &) = delete;
    Raw &operator=(const Raw &) = delete;

    bool connected() const { return connected_; }
    bool send(const QByteArray &bytes);
    // Reads until the server closes, `until` appears or `wait` passes.
    QByteArray read(std::chrono::milliseconds wait, const QByteArray &until = {});
    bool closed() const { return closed_; }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
};

// A plain HTTP server over the SQLite account file `accounts` (made when missing), so a second one
// over the same file is the first restarted.
testing::TestServerOptions plain_server_over(const QString &accounts);

// A JSON POST over a connection of its own from the loopback address `source`; the answer's status
// (0: none) and body.
Reply post_from(int port, const char *source, const QByteArray &path, const QJsonObject &body);

} // namespace eklo::server::test
