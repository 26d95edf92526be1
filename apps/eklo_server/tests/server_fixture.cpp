#include "apps/eklo_server/tests/server_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <httplib.h>

namespace eklo::server::test {

void make_bookshelf(const QString &path, const QString &pdf_dir)
{
    const QString name = QStringLiteral("fixture_bookshelf");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        const QStringList statements{
            "CREATE TABLE books (book_id INTEGER PRIMARY KEY, book_name TEXT, primary_language TEXT,"
            " pdf_path TEXT, password TEXT, pdf BLOB, publisher TEXT, year INTEGER, isbn TEXT)",
            "CREATE TABLE book_translations (translation_id INTEGER PRIMARY KEY, book_id INTEGER,"
            " language TEXT, title TEXT, author TEXT)",
            "CREATE TABLE book_pages (page_id INTEGER PRIMARY KEY, book_id INTEGER, page_number INTEGER)",
            "CREATE TABLE page_translations (page_translation_id INTEGER PRIMARY KEY, page_id INTEGER,"
            " language TEXT, content TEXT)",
            "CREATE TABLE book_diagrams (diagram_id INTEGER PRIMARY KEY, book_id INTEGER, dia_name TEXT,"
            " sgf TEXT, board_part TEXT, symmetry INTEGER, w INTEGER, h INTEGER)",
            "CREATE TABLE page_diagram_links (link_id INTEGER PRIMARY KEY, page_id INTEGER, diagram_id INTEGER,"
            " position_on_page INTEGER, n_var INTEGER, x0 INTEGER, y0 INTEGER, x1 INTEGER, y1 INTEGER,"
            " col_from INTEGER, col_to INTEGER, row_from INTEGER, row_to INTEGER,"
            " is_arbitrary INTEGER NOT NULL DEFAULT 0)",
            "CREATE TABLE book_contents (content_id INTEGER PRIMARY KEY, book_id INTEGER, num_page INTEGER,"
            " level INTEGER)",
            "CREATE TABLE content_translations (content_id INTEGER, language TEXT, name TEXT)",
            "INSERT INTO books VALUES (1, 'Basic Go', 'en', NULL, NULL, NULL, 'Eklo', 2026, '978-0')",
            "INSERT INTO books VALUES (2, 'Ladders', 'ru', 'C:\\books\\ladders.pdf', 'pw2', NULL, NULL, NULL, NULL)",
            "INSERT INTO books VALUES (3, 'Ko', '', '../../etc/passwd', NULL, NULL, NULL, NULL, NULL)",
            "INSERT INTO book_translations VALUES (1, 1, 'en', 'Basic Go', 'A. Author')",
            "INSERT INTO book_translations VALUES (2, 1, 'ru', 'Основы го', 'А. Автор')",
            "INSERT INTO book_translations VALUES (3, 2, 'ru', 'Лестницы', NULL)",
            "INSERT INTO book_pages VALUES (1, 1, 1)",
            "INSERT INTO book_pages VALUES (2, 1, 2)",
            "INSERT INTO book_pages VALUES (3, 1, 3)",
            "INSERT INTO book_pages VALUES (4, 2, 1)",
            "INSERT INTO page_translations VALUES (1, 1, 'en', 'Liberties @DIAGRAM10:Dia 1@ pg2')",
            "INSERT INTO page_translations VALUES (2, 1, 'ru', 'Дамэ')",
            "INSERT INTO page_translations VALUES (3, 2, 'ru', 'Только по-русски')",
            "INSERT INTO page_translations VALUES (4, 2, 'en', '  ')",
            "INSERT INTO page_translations VALUES (5, 4, 'ru', 'Лестница')",
            "INSERT INTO book_diagrams VALUES (10, 1, 'Dia 1', '(;SZ[19]AB[dd])', 'corner', 0, 19, 19)",
            "INSERT INTO book_diagrams VALUES (11, 1, 'Dia 2', '(;SZ[19]AW[pp])', NULL, NULL, NULL, NULL)",
            "INSERT INTO book_diagrams VALUES (20, 2, 'Лестница 1', '(;SZ[9])', NULL, NULL, 9, 9)",
            "INSERT INTO page_diagram_links VALUES (2, 1, 11, 2, 1, 0, 0, 0, 0, 1, 10, 1, 10, 1)",
            "INSERT INTO page_diagram_links VALUES (1, 1, 10, 1, NULL, 40, 100, 300, 360, NULL, NULL, NULL, NULL, 0)",
            "INSERT INTO book_contents VALUES (1, 1, 1, 1)",
            "INSERT INTO book_contents VALUES (2, 1, 2, 2)",
            "INSERT INTO book_contents VALUES (3, 1, 3, NULL)",
            "INSERT INTO content_translations VALUES (1, 'en', 'Liberties')",
            "INSERT INTO content_translations VALUES (1, 'ru', 'Дамэ')",
            "INSERT INTO content_translations VALUES (2, 'uk', 'Драбина')",
        };
        for (const QString &s : statements)
            ASSERT_TRUE(q.exec(s)) << s.toStdString() << ": " << q.lastError().text().toStdString();
        q.prepare(QStringLiteral("UPDATE books SET pdf = ? WHERE book_id = 1"));
        q.addBindValue(BOOK1_PDF);
        ASSERT_TRUE(q.exec());
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    QDir().mkpath(pdf_dir);
    QFile pdf(QDir(pdf_dir).filePath(QStringLiteral("ladders.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write(BOOK2_PDF);
}

QByteArray make_package(const QString &dir, qint64 book_id, int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator rng(static_cast<quint32>(book_id));
    for (char &c : bytes)
        c = static_cast<char>(rng.bounded(256));
    QFile f(QDir(dir).filePath(PackageStore::file_name(book_id)));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return bytes;
}

QString Reply::header(const char *name) const
{
    for (const auto &[key, value] : headers)
        if (QString::fromStdString(key).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QString::fromStdString(value);
    return {};
}

Client::Client(const testing::TestServer &server)
    : client_(std::make_unique<httplib::Client>(server.base_url().toStdString()))
{
    if (!server.ca_cert_path().isEmpty()) {
        client_->set_ca_cert_path(server.ca_cert_path().toStdString().c_str());
        client_->enable_server_certificate_verification(true);
    }
    client_->set_connection_timeout(5);
    client_->set_read_timeout(20);
}

Client::~Client() = default;

Reply Client::send(const std::string &method, const QString &path, const QByteArray &body, const QString &token)
{
    httplib::Headers headers;
    if (!token.isEmpty())
        headers.emplace("Authorization", "Bearer " + token.toStdString());
    httplib::Result result(nullptr, httplib::Error::Unknown);
    const std::string p = path.toStdString();
    if (method == "GET")
        result = client_->Get(p, headers);
    else if (method == "POST")
        result = client_->Post(p, headers, body.toStdString(), "application/json");
    else if (method == "PUT")
        result = client_->Put(p, headers, body.toStdString(), "application/json");
    else if (method == "DELETE")
        result = client_->Delete(p, headers);
    Reply reply;
    if (!result)
        return reply;
    reply.status = result->status;
    reply.body = QByteArray::fromStdString(result->body);
    for (const auto &[name, value] : result->headers)
        reply.headers.emplace(name, value);
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (doc.isObject())
        reply.json = doc.object();
    return reply;
}

Reply Client::get(const QString &path, const QString &token)
{
    return send("GET", path, {}, token);
}

Reply Client::post(const QString &path, const QByteArray &body, const QString &token)
{
    return send("POST", path, body, token);
}

Reply Client::post(const QString &path, const QJsonObject &body, const QString &token)
{
    return send("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), token);
}

QString Client::login(const QString &username, const QString &password)
{
    const Reply r = post(QStringLiteral("/api/auth/login"),
                         QJsonObject{{QStringLiteral("username"), username}, {QStringLiteral("password"), password}});
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return r.json.value(QStringLiteral("token")).toString();
}

} // namespace eklo::server::test
