// The server book source (books, contents, pages, links, diagrams, PDFs) and problem progress.
#include "apps/eklo_server/core/api_service.h"

#include "apps/eklo_server/core/json_request.h"

#include <QFileInfo>
#include <QJsonArray>

namespace eklo::server {

// Lists the bookshelf books the account may read. Books that exist only as packages do not appear
// here, unlike in library, and without a bookshelf the list is empty.
ApiResponse ApiService::reader_books(const ApiRequest &request, const Params &) {
    const UserRecord user = authenticate(request);
    QJsonArray books;
    if (bookshelf_) {
        std::set<qint64> ids = bookshelf_->book_ids();
        // Entered only when access is limited; no value means every book, so the ids stay as they
        // are. Otherwise both sets must contain the id: bookshelf {1, 2, 3} and readable {2, 5}
        // leave {2}.
        if (const auto readable = readable_books(user)) {
            std::set<qint64> both;
            for (const qint64 id : ids)
                if (readable->count(id)) both.insert(id);
            ids = both;
        }
        for (QJsonObject book : bookshelf_->books(ids)) {
            book.insert(QStringLiteral("has_package"),
                        packages_.has_package(book.value(QStringLiteral("book_id")).toInteger()));
            books.append(book);
        }
    }
    return ApiResponse::ok({{QStringLiteral("books"), books}});
}

ApiResponse ApiService::reader_book(const ApiRequest &request, const Params &params) {
    const UserRecord user = authenticate(request);
    const qint64 book_id = book_param(params[0]);
    // Must come before any use of bookshelf_, since it throws when there is none. The other
    // bookshelf routes depend on the same order.
    check_bookshelf_book(user, book_id);
    auto book = bookshelf_->book(book_id);
    // has_book and book are separate calls, so the record is tested again before it is
    // dereferenced.
    if (!book) throw ApiError(404, QStringLiteral("Book not found"));
    book->insert(QStringLiteral("has_package"), packages_.has_package(book_id));
    return ApiResponse::ok({{QStringLiteral("book"), *book}});
}

ApiResponse ApiService::reader_contents(const ApiRequest &request, const Params &params) {
    const UserRecord user = authenticate(request);
    const qint64 book_id = book_param(params[0]);
    // Parsed before the book is checked, so a malformed language gives 400 even for a book that
    // does not exist.
    const QString language = language_param(request);
    check_bookshelf_book(user, book_id);
    return ApiResponse::ok({{QStringLiteral("contents"), bookshelf_->contents(book_id, language)}});
}

ApiResponse ApiService::reader_page(const ApiRequest &request, const Params &params) {
    const UserRecord user = authenticate(request);
    const qint64 book_id = book_param(params[0]);
    const auto page_number = parse_id(params[1]);
    // The upper bound also keeps the later cast to int lossless, since parse_id can return a
    // larger number.
    if (!page_number || *page_number > 1000000) throw ApiError(400, QStringLiteral("Invalid page number"));
    const QString language = language_param(request);
    check_bookshelf_book(user, book_id);
    const auto page = bookshelf_->page(book_id, static_cast<int>(*page_number), language);
    if (!page) throw ApiError(404, QStringLiteral("Page not found"));
    return ApiResponse::ok(
        {{QStringLiteral("book_id"), book_id},
         {QStringLiteral("page_number"), *page_number},
         {QStringLiteral("page_id"), page->page_id},
         {QStringLiteral("language"), page->language.isEmpty() ? QJsonValue() : QJsonValue(page->language)},
         {QStringLiteral("text"), page->text},
         {QStringLiteral("diagrams"), page->links}});
}

ApiResponse ApiService::reader_page_links(const ApiRequest &request, const Params &params) {
    const UserRecord user = authenticate(request);
    const qint64 book_id = book_param(params[0]);
    const auto page_number = parse_id(params[1]);
    if (!page_number || *page_number > 1000000) throw ApiError(400, QStringLiteral("Invalid page number"));
    check_bookshelf_book(user, book_id);
    // The language is fixed here and a lang query is ignored, so this route returns the links of
    // the "en" lookup, while reader_page uses the requested language.
    const auto page = bookshelf_->page(book_id, static_cast<int>(*page_number), QStringLiteral("en"));
    if (!page) throw ApiError(404, QStringLiteral("Page not found"));
    return ApiResponse::ok({{QStringLiteral("links"), page->links}});
}

ApiResponse ApiService::reader_diagram(const ApiRequest &request, const Params &params) {
    const UserRecord user = authenticate(request);
    const qint64 book_id = book_param(params[0]);
    const auto diagram_id = parse_id(params[1]);
    if (!diagram_id) throw ApiError(400, QStringLiteral("Invalid diagram id"));
    check_bookshelf_book(user, book_id);
    // Looked up by book and diagram together, so the access check on the book covers the diagram
    // that is returned.
    const auto diagram = bookshelf_->diagram(book_id, *diagram_id);
    if (!diagram) throw ApiError(404, QStringLiteral("Diagram not found"));
    return ApiResponse::ok({{QStringLiteral("diagram"), *diagram}});
}

ApiResponse ApiService::reader_pdf(const ApiRequest &request, const Params &params) {
    const UserRecord user = authenticate(request);
    const qint64 book_id = book_param(params[0]);
    check_bookshelf_book(user, book_id);
    const auto pdf = bookshelf_->pdf(book_id);
    if (!pdf) throw ApiError(404, QStringLiteral("PDF not found"));
    ApiDownload download;
    download.content_type = QStringLiteral("application/pdf");
    download.filename = QStringLiteral("book_%1.pdf").arg(book_id);
    // A PDF comes either as a stored stream or as a file on disk. Just one of stream and file_path
    // is set, and the size is taken from the same source.
    if (pdf->stored) {
        download.stream = pdf->stored;
        download.size = pdf->stored->size();
    } else {
        download.file_path = pdf->file_path;
        download.size = QFileInfo(pdf->file_path).size();
    }
    return ApiResponse::file(download);
}

// Merges the client's results into the account's and answers with the merged list, so one call
// both uploads and downloads. An empty batch simply returns the stored list.
ApiResponse ApiService::progress_sync(const ApiRequest &request, const Params &) {
    const UserRecord user = authenticate(request);
    const std::vector<ProgressItem> items = parse_progress_items(parse_json_object(request.body));
    // Results are kept only for books the account may read, as every other book route checks.
    if (const auto readable = readable_books(user))
        for (const ProgressItem &item : items)
            if (!readable->count(item.book_id))
                throw ApiError(403, QStringLiteral("No access to this book"),
                               QJsonObject{{QStringLiteral("book_id"), item.book_id}});
    // Each comparison and its write belong to one transaction, so that a parallel sync cannot slip
    // a newer result in between and have it overwritten.
    store_.transaction([&] {
        for (const ProgressItem &item : items) {
            const auto stored = store_.find_progress(user.user_id, item.book_id, item.key);
            // The later result wins; times are compared as texts, as the readers write them.
            if (!stored || item.at > stored->at) store_.put_progress(user.user_id, item);
        }
    });
    // Authenticates the request a second time and reads from the store again, so the answer
    // includes results sent earlier by other clients. The empty params are fine because
    // progress_list does not use them.
    return progress_list(request, {});
}

ApiResponse ApiService::progress_list(const ApiRequest &request, const Params &) {
    const UserRecord user = authenticate(request);
    QJsonArray items;
    // There is no filter by readable books here, so results for a book whose loan has ended can
    // still be listed.
    for (const ProgressItem &item : store_.progress(user.user_id)) items.append(progress_item_json(item));
    return ApiResponse::ok({{QStringLiteral("items"), items}});
}

} // namespace eklo::server
