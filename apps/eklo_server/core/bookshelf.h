#pragma once
// Read-only access to the bookshelf file whose books the server serves: books, contents, page
// texts, page-diagram links, diagrams and PDFs, answered as the API's JSON records. Columns that
// older files lack read as null. Each thread reads through a connection of its own.
#include "apps/eklo_server/core/api_types.h"
#include "eklo_book/db/connection.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace eklo::server {

struct PageContent {
    qint64 page_id = 0;
    QString text;
    QString language; // empty when the page has no text
    QJsonArray links;
};

struct BookPdf {
    std::shared_ptr<DownloadStream> stored; // the PDF stored in the bookshelf, opened for reading, or
    QString file_path;                      // a file in the PDF folder
};

class Bookshelf {
public:
    // DatabaseError when the file cannot be opened or has no books table; FileNotFoundError when
    // it does not exist. `pdf_dir` is where the books' PDF files are looked up by file name.
    Bookshelf(const QString &path, const QString &pdf_dir);
    ~Bookshelf();
    Bookshelf(const Bookshelf &) = delete;
    Bookshelf &operator=(const Bookshelf &) = delete;

    std::set<qint64> book_ids();
    bool has_book(qint64 book_id);
    // Book records (without has_package, which the caller adds), ordered by title.
    std::vector<QJsonObject> books(const std::set<qint64> &only);
    std::optional<QJsonObject> book(qint64 book_id);
    QJsonArray contents(qint64 book_id, const QString &language);
    std::optional<PageContent> page(qint64 book_id, int page_number, const QString &language);
    std::optional<QJsonObject> diagram(qint64 book_id, qint64 diagram_id);
    // The PDF stored in the file is opened as a stream, never read whole.
    std::optional<BookPdf> pdf(qint64 book_id);

private:
    struct BookRow;
    QJsonObject book_json(const BookRow &row);
    std::vector<BookRow> book_rows(std::optional<qint64> only);
    bool has_column(const QString &table, const QString &column) const;
    bool has_table(const QString &table) const;
    QString column_or_null(const QString &table, const QString &column, const QString &alias = {}) const;

    // Rows of one statement on this thread's connection (prepared once per connection and kept);
    // DatabaseError when it fails.
    QList<QVariantList> rows(const QString &sql, const QVariantList &params = {});
    book::Connection &connection();

    // Each thread reads through a connection of its own (the file is opened read-only).
    std::thread::id creator_ = std::this_thread::get_id();
    std::unique_ptr<class ThreadConnections> threads_;
    QString connection_name_;
    QSqlDatabase db_;
    book::ConnectionPtr own_; // the creator thread's, over db_
    QString path_;
    QString pdf_dir_;
    std::set<QString> tables_;
    std::set<QString> columns_; // "table.column", lower case
};

} // namespace eklo::server
