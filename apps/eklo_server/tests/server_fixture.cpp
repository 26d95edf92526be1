/*
 * Supplies the HTTP tests with data and with two ways to talk to a server. make_bookshelf and
 * make_package write fixed content that tests compare replies with. Client sends well-formed
 * requests through httplib and gathers the answer in a Reply, while Raw works on a bare socket,
 * for tests that choose the source address or the exact bytes. Failures to connect come back as
 * values, so callers have to check the status or the result.
 */
#include "apps/eklo_server/tests/server_fixture.h"

#include "apps/eklo_server/core/sqlite_account_store.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/connection.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <tuple>
#include <unistd.h>

namespace eklo::server::test {

// Writes a small bookshelf whose gaps are deliberate: missing translations, empty columns and odd
// paths, each met by some test. Changing a row can break tests in other files.
void make_bookshelf(const QString &path, const QString &pdf_dir) {
    book::SqliteOpenOptions options;
    options.create = true;
    const book::ConnectionPtr db = book::Connection::open_sqlite(path, options);
    book::create_bookshelf_schema(db);
    const auto row = [&](const char *sql, const QVariantList &values) { db->run(QLatin1String(sql), values); };
    const QVariant null;
    const char *book = "INSERT INTO books (book_id, book_name, primary_language, pdf_path, password, pdf, publisher,"
                       " year, isbn) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
    row(book, {1, "Basic Go", "en", null, null, BOOK1_PDF, "Eklo", 2026, "978-0"});
    row(book, {2, "Ladders", "ru", "C:\\books\\ladders.pdf", "pw2", null, null, null, null});
    // An empty primary language and a path that leads out of the PDF folder; no translation and no
    // pages follow for this book.
    row(book, {3, "Ko", "", "../../etc/passwd", null, null, null, null, null});
    const char *title = "INSERT INTO book_translations (book_id, language, title, author) VALUES (?, ?, ?, ?)";
    row(title, {1, "en", "Basic Go", "A. Author"});
    row(title, {1, "ru", QString::fromUtf8("Основы го"), QString::fromUtf8("А. Автор")});
    row(title, {2, "ru", QString::fromUtf8("Лестницы"), null});
    for (const auto &[page_id, book_id, number] : {std::tuple{1, 1, 1}, {2, 1, 2}, {3, 1, 3}, {4, 2, 1}})
        row("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (?, ?, ?)", {page_id, book_id, number});
    const char *text = "INSERT INTO page_translations (page_id, language, content) VALUES (?, ?, ?)";
    row(text, {1, "en", "Liberties @DIAGRAM10:Dia 1@ pg2"});
    row(text, {1, "ru", QString::fromUtf8("Дамэ")});
    row(text, {2, "ru", QString::fromUtf8("Только по-русски")});
    // Blank on purpose: a text of spaces must count as no translation when a language is chosen.
    row(text, {2, "en", "  "});
    row(text, {4, "ru", QString::fromUtf8("Лестница")});
    const char *diagram = "INSERT INTO book_diagrams (diagram_id, book_id, dia_name, sgf, board_part, symmetry, w, h)"
                          " VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
    row(diagram, {10, 1, "Dia 1", "(;SZ[19]AB[dd])", "corner", 0, 19, 19});
    row(diagram, {11, 1, "Dia 2", "(;SZ[19]AW[pp])", null, null, null, null});
    row(diagram, {20, 2, QString::fromUtf8("Лестница 1"), "(;SZ[9])", null, null, 9, 9});
    const char *link = "INSERT INTO page_diagram_links (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0,"
                       " x1, y1, col_from, col_to, row_from, row_to, is_arbitrary)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    // Inserted before link 1, so that a query without an order would show. Its box is all zeros,
    // and the reader's client leaves such a link out.
    row(link, {2, 1, 11, 2, 1, 0, 0, 0, 0, 1, 10, 1, 10, true});
    row(link, {1, 1, 10, 1, null, 40, 100, 300, 360, null, null, null, null, false});
    row("INSERT INTO book_contents (content_id, book_id, num_page, level) VALUES (?, ?, ?, ?)", {1, 1, 1, 1});
    row("INSERT INTO book_contents (content_id, book_id, num_page, level) VALUES (?, ?, ?, ?)", {2, 1, 2, 2});
    row("INSERT INTO book_contents (content_id, book_id, num_page) VALUES (?, ?, ?)", {3, 1, 3});
    const char *name = "INSERT INTO content_translations (content_id, language, name) VALUES (?, ?, ?)";
    row(name, {1, "en", "Liberties"});
    row(name, {1, "ru", QString::fromUtf8("Дамэ")});
    row(name, {2, "uk", QString::fromUtf8("Драбина")});
    // The connection is committed and closed before the function returns, because the server opens
    // the same file afterwards.
    db->commit();
    db->close();

    QDir().mkpath(pdf_dir);
    QFile pdf(QDir(pdf_dir).filePath(QStringLiteral("ladders.pdf")));
    // ASSERT_TRUE returns from the function on failure, which gtest allows only in functions
    // returning void.
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write(BOOK2_PDF);
}

// Reads in pieces of the given size until read gives 0. A negative result fails the test and also
// ends the loop, so an error cannot make it run forever.
QByteArray read_stream(DownloadStream &stream, int piece) {
    QByteArray out;
    QByteArray buffer(piece, '\0');
    while (true) {
        const qint64 n = stream.read(buffer.data(), piece);
        EXPECT_GE(n, 0);
        if (n <= 0) return out;
        out.append(buffer.constData(), n);
    }
}

// Takes the resident memory of this process from the kernel's status text, where it stands in kB:
// "VmRSS: 2048 kB" gives 2048 * 1024 = 2097152. The result is 0 if the file or the line is
// missing.
qint64 resident_bytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

QByteArray make_package(const QString &dir, qint64 book_id, int size) {
    QByteArray bytes(size, '\0');
    // Seeded with the book id, so the same id and size give the same bytes on every run, and
    // different books differ.
    QRandomGenerator rng(static_cast<quint32>(book_id));
    for (char &c : bytes) c = static_cast<char>(rng.bounded(256));
    QFile f(QDir(dir).filePath(PackageStore::file_name(book_id)));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return bytes;
}

// Header names are compared without case, as HTTP requires. The first match is returned, or an
// empty string if there is none.
QString Reply::header(const char *name) const {
    for (const auto &[key, value] : headers)
        if (QString::fromStdString(key).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QString::fromStdString(value);
    return {};
}

Client::Client(const testing::TestServer &server)
    : client_(std::make_unique<httplib::Client>(server.base_url().toStdString())) {
    // A server without TLS has no CA path, and verification is then left alone. With one, the
    // certificate is really checked, so a wrong CA makes requests fail.
    if (!server.ca_cert_path().isEmpty()) {
        client_->set_ca_cert_path(server.ca_cert_path().toStdString().c_str());
        client_->enable_server_certificate_verification(true);
    }
    client_->set_connection_timeout(5);
    client_->set_read_timeout(20);
}

// Defined here, where httplib.h makes the type complete, as the unique_ptr needs to delete the
// client.
Client::~Client() = default;

Reply Client::send(const std::string &method, const QString &path, const QByteArray &body, const QString &token) {
    httplib::Headers headers;
    if (!token.isEmpty()) headers.emplace("Authorization", "Bearer " + token.toStdString());
    // Starts as a failure, so a method that is not in the list below ends like a failed
    // connection.
    httplib::Result result(nullptr, httplib::Error::Unknown);
    const std::string p = path.toStdString();
    if (method == "GET") result = client_->Get(p, headers);
    else if (method == "POST") result = client_->Post(p, headers, body.toStdString(), "application/json");
    else if (method == "PUT") result = client_->Put(p, headers, body.toStdString(), "application/json");
    else if (method == "DELETE") result = client_->Delete(p, headers);
    else if (method == "OPTIONS") result = client_->Options(p, headers);
    Reply reply;
    if (!result) return reply;
    reply.status = result->status;
    reply.body = QByteArray::fromStdString(result->body);
    for (const auto &[name, value] : result->headers) reply.headers.emplace(name, value);
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    // json is filled when the body is an object. For an array or for text such as a PDF it stays
    // empty, and the test has to look at body.
    if (doc.isObject()) reply.json = doc.object();
    return reply;
}

Reply Client::get(const QString &path, const QString &token) { return send("GET", path, {}, token); }

Reply Client::post(const QString &path, const QByteArray &body, const QString &token) {
    return send("POST", path, body, token);
}

Reply Client::post(const QString &path, const QJsonObject &body, const QString &token) {
    return send("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), token);
}

// A refused login fails the calling test but does not stop it; the token returned is then empty,
// and send leaves out the Authorization header for it.
QString Client::login(const QString &username, const QString &password) {
    const Reply r = post(QStringLiteral("/api/auth/login"),
                         QJsonObject{{QStringLiteral("username"), username}, {QStringLiteral("password"), password}});
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return r.json.value(QStringLiteral("token")).toString();
}

// Connects to the loopback address on the given port. With a source, the socket is bound to it
// first, which lets one machine appear as several clients, for instance as 127.0.0.2. The source
// port stays 0, so the kernel picks a free one. If the bind fails, no connection is tried.
Raw::Raw(int port, const char *source) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (source) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source, &from.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0) return;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
}

Raw::~Raw() { ::close(fd_); }

bool Raw::send(const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to
        // a closed connection into an error; otherwise SIGPIPE would end the whole test program.
        const ssize_t n = ::send(fd_, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// Collects bytes until the given text has arrived, the peer closes, or the time is up, and returns
// what came so far in all three cases. With an empty text it goes on to the close or the deadline.
// closed_ is set when recv reports an end or an error, not on a timeout.
QByteArray Raw::read(std::chrono::milliseconds wait, const QByteArray &until) {
    using namespace std::chrono;
    QByteArray got;
    const auto end = steady_clock::now() + wait;
    while (steady_clock::now() < end && (until.isEmpty() || !got.contains(until))) {
        pollfd p{fd_, POLLIN, 0};
        const auto left = duration_cast<milliseconds>(end - steady_clock::now()).count();
        // Waits at least 1 ms, because a remainder below that rounds down to 0 and would make poll
        // return at once. A timeout or an interrupted poll goes back to the loop condition, which
        // checks the clock.
        if (::poll(&p, 1, int(std::max<long long>(left, 1))) <= 0) continue;
        char buffer[65536];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            closed_ = true;
            break;
        }
        got.append(buffer, n);
    }
    return got;
}

Reply post_from(int port, const char *source, const QByteArray &path, const QJsonObject &body) {
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    Raw raw(port, source);
    // "Connection: close" matters: the read below waits for no particular text, so without it a
    // kept-open connection would cost the full 20 seconds.
    raw.send("POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nConnection: close\r\n" +
             "Content-Length: " + QByteArray::number(json.size()) + "\r\n\r\n" + json);
    const QByteArray answer = raw.read(std::chrono::seconds(20));
    Reply reply;
    if (!answer.startsWith("HTTP/1.1 ")) return reply;
    // "HTTP/1.1 " is 9 characters long, so in "HTTP/1.1 409 Conflict" the three from index 9 are
    // 409. The body starts 4 characters after the start of the blank line.
    reply.status = answer.mid(9, 3).toInt();
    reply.body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
    reply.json = QJsonDocument::fromJson(reply.body).object();
    return reply;
}

testing::TestServerOptions plain_server_over(const QString &accounts) {
    testing::TestServerOptions o;
    o.tls = false;
    // The path is captured by value because the store is made later, when this function's argument
    // is gone. Servers given the same path open the same account file.
    o.make_store = [accounts] { return std::make_unique<SqliteAccountStore>(accounts); };
    return o;
}

} // namespace eklo::server::test
