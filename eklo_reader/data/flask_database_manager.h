#pragma once
// The server book source: books, pages and diagrams through the central server's API. Every
// operation catches its failures, logs them and gives its empty result.
#include "eklo_reader/auth/flask_api_client.h"
#include "eklo_reader/data/book_source.h"

#include <QHash>

namespace eklo::reader {

class FlaskDatabaseManager : public BookSource {
public:
    explicit FlaskDatabaseManager(FlaskAPIClient api_client, const QString &language = "en");

    QList<QVariantMap> get_books() override;
    std::optional<QVariantMap> get_book(int book_id) override;
    QList<QVariantMap> get_book_parts(int book_id) override;
    std::pair<QString, QList<PageDiagram>> get_page_content(int book_id, int page_number) override;
    QList<PageDiagramBox> get_page_diagrams(std::optional<int> book_id, int page_number) override;
    QList<book::PageDiagramLink> get_page_diagram_views(int book_id, int page_number) override;
    // Nothing before set_current_book.
    std::optional<book::Diagram> get_diagram(int dia_id) override;
    std::optional<int> find_later_page_for_diagram(std::optional<int> book_id, std::optional<int> diagram_id,
                                                   int current_page, std::optional<int> n_var = std::nullopt) override;
    void close() override;
    std::unique_ptr<BookSource> clone() const override;

    void set_current_book(std::optional<int> book_id) { current_book_id_ = book_id; }
    // A local copy of the book's PDF: "book_<id>.pdf" in "eklo_pdf_cache" of the temporary folder,
    // reused when present and not empty, else downloaded. Nothing on failure.
    std::optional<QString> get_book_pdf_path(int book_id);

    FlaskAPIClient api_client;

private:
    QString lang_query() const;
    std::optional<QJsonObject> get_json(const QString &path, double timeout_seconds = 30.0);

    std::optional<int> current_book_id_;
    // The raw links of the last page asked for: (book, page) and the link objects.
    std::optional<std::pair<int, int>> links_page_;
    QList<QVariantMap> links_;
};

// The capitalised book record of a server book object.
QVariantMap server_book_record(const QVariantMap &book);

} // namespace eklo::reader
