/*
 * Turns the central server's JSON answers into the book, part, page and diagram records the reader
 * works with. JSON requests go through get_json, which reduces a failure to an empty optional that
 * each caller maps to its own empty result. get_page_diagrams also keeps the raw links of the page
 * it asked for, and get_page_diagram_views works from that copy when the page matches. get_diagram
 * needs the current book to be set first. The PDF takes a separate path: it is downloaded to a
 * cache file and handed out as a file path.
 */
#include "eklo_reader/data/flask_database_manager.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QUrl>
#include <unistd.h>

namespace eklo::reader {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger("eklo.reader.server_source");
    return logger;
}

// Tells "no number" apart from zero: a missing key, a JSON null or non-numeric text gives nothing,
// while a real 0 gives 0. A plain toInt would give 0 for them all.
std::optional<int> opt_int(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// A missing or unreadable corner counts as zero here, because toInt falls back to 0. A link
// without any corners is therefore "all zero" too.
bool all_corners_zero(const QVariantMap &link) {
    for (const char *key : {"x0", "y0", "x1", "y1"})
        if (link.value(key).toInt() != 0) return false;
    return true;
}

// Stricter than all_corners_zero: all four corners must be readable numbers and at least one must
// differ from 0. Corners 0, 0, 120, 80 pass; the same link without y1 fails here, although
// all_corners_zero is false for it.
bool has_rectangle(const QVariantMap &link) {
    for (const char *key : {"x0", "y0", "x1", "y1"})
        if (!opt_int(link.value(key))) return false;
    return !all_corners_zero(link);
}

} // namespace

// Fields the server left out still get their key, with an invalid value. The spelling of the keys
// matters: find_later_page_for_diagram reads "Num_pages" from this record.
QVariantMap server_book_record(const QVariantMap &b) {
    return {{"Book_ID", b.value("book_id")},
            {"Book_Name", b.value("title")},
            {"Author", b.value("author")},
            {"Publisher", b.value("publisher")},
            {"Year", b.value("year")},
            {"ISBN", b.value("isbn")},
            {"Num_pages", b.value("num_pages")},
            {"Description", b.value("description")},
            {"PDF_Path", b.value("pdf_path")},
            {"Password", b.value("password")},
            {"Cover_Image", b.value("cover_image")},
            {"Language", b.value("language")},
            {"Primary_Language", b.value("primary_language")},
            {"Difficulty", b.value("difficulty")},
            {"Tags", b.value("tags")},
            {"Has_PDF", b.value("has_pdf")},
            {"Has_Package", b.value("has_package")}};
}

FlaskDatabaseManager::FlaskDatabaseManager(FlaskAPIClient client, const QString &lang) : api_client(std::move(client)) {
    language = lang;
}

// Begins with "?", so it can only follow a path that has no query yet. The encoded text is plain
// ASCII, which makes the Latin-1 conversion lossless.
QString FlaskDatabaseManager::lang_query() const {
    return "?lang=" + QString::fromLatin1(QUrl::toPercentEncoding(language.isEmpty() ? QString("en") : language));
}

std::optional<QJsonObject> FlaskDatabaseManager::get_json(const QString &path, double timeout_seconds) {
    try {
        const ApiResponse r = api_client.get(path, timeout_seconds);
        // Exactly 200 counts as success; other 2xx answers are logged and dropped as well.
        if (r.status != 200) {
            log().warning(QStringLiteral("GET %1: %2").arg(path, r.error_text()));
            return std::nullopt;
        }
        // Read inside the try, so an exception raised while reading the body also ends as an empty
        // result.
        return r.json();
    } catch (const std::exception &e) {
        log().error(QStringLiteral("GET %1 failed: %2").arg(path, QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

// A failed request and an empty library look the same to the caller: both give an empty list.
QList<QVariantMap> FlaskDatabaseManager::get_books() {
    QList<QVariantMap> out;
    if (const auto answer = get_json("/api/reader/books"))
        for (const QJsonValue &b : answer->value("books").toArray())
            out.append(server_book_record(b.toObject().toVariantMap()));
    return out;
}

std::optional<QVariantMap> FlaskDatabaseManager::get_book(int book_id) {
    const auto answer = get_json(QStringLiteral("/api/reader/books/%1").arg(book_id));
    // An answer without a "book" object gives nothing, rather than a record whose fields are all
    // empty.
    if (!answer || !answer->value("book").isObject()) return std::nullopt;
    return server_book_record(answer->value("book").toObject().toVariantMap());
}

QList<QVariantMap> FlaskDatabaseManager::get_book_parts(int book_id) {
    QList<QVariantMap> out;
    const auto answer = get_json(QStringLiteral("/api/reader/books/%1/contents").arg(book_id) + lang_query());
    if (!answer) return out;
    for (const QJsonValue &v : answer->value("contents").toArray()) {
        const QVariantMap c = v.toObject().toVariantMap();
        // A missing, null or non-numeric level becomes 1; a numeric one is passed on in the type
        // the server sent.
        const QVariant level = opt_int(c.value("level")) ? c.value("level") : QVariant(1);
        const QVariant name = c.value("part_name").isNull() ? QVariant(QString()) : c.value("part_name");
        // Name, page and level are stored under two spellings with equal values, so a change to
        // one must be made to the other. The book_id argument fills in only when the key is
        // absent, not when it is null.
        out.append({{"Part_ID", c.value("part_id")},
                    {"Book_ID", c.value("book_id", book_id)},
                    {"Part_Name", name},
                    {"part_name", name},
                    {"N_Page", c.value("n_page")},
                    {"n_page", c.value("n_page")},
                    {"Level", level},
                    {"level", level}});
    }
    return out;
}

std::pair<QString, QList<PageDiagram>> FlaskDatabaseManager::get_page_content(int book_id, int page_number) {
    const auto answer = get_json(QStringLiteral("/api/reader/books/%1/pages/%2").arg(book_id).arg(page_number) +
                                 lang_query());
    if (!answer) return {};
    QList<PageDiagram> diagrams;
    for (const QJsonValue &v : answer->value("diagrams").toArray()) {
        const QVariantMap link = v.toObject().toVariantMap();
        // Links without a complete rectangle are left out of the page content.
        if (!has_rectangle(link)) continue;
        diagrams.append(
            PageDiagram{link.value("diagram_id").toInt(), opt_int(link.value("n_var")).value_or(0), std::nullopt});
    }
    return {answer->value("text").toString(), diagrams};
}

QList<PageDiagramBox> FlaskDatabaseManager::get_page_diagrams(std::optional<int> book_id, int page_number) {
    if (!book_id) return {};
    // The page is recorded and the old links dropped before the request. If it fails, this page is
    // left with no links, instead of the previous page's links staying under the new key.
    links_page_ = std::pair{*book_id, page_number};
    links_.clear();
    const auto answer = get_json(
        QStringLiteral("/api/reader/books/%1/pages/%2/diagrams").arg(*book_id).arg(page_number), 10.0);
    if (!answer) return {};
    QList<PageDiagramBox> out;
    for (const QJsonValue &v : answer->value("links").toArray()) {
        const QVariantMap link = v.toObject().toVariantMap();
        // Kept before the corner check, so get_page_diagram_views also sees the links that are
        // skipped below.
        links_.append(link);
        if (all_corners_zero(link)) continue;
        out.append(PageDiagramBox{link.value("diagram_id").toInt(), opt_int(link.value("n_var")).value_or(0),
                                  opt_int(link.value("x0")), opt_int(link.value("y0")), opt_int(link.value("x1")),
                                  opt_int(link.value("y1"))});
    }
    return out;
}

// After get_page_diagrams(7, 12), asking for the views of page 12 makes no new request; asking for
// page 13 fetches it and replaces the kept links.
QList<book::PageDiagramLink> FlaskDatabaseManager::get_page_diagram_views(int book_id, int page_number) {
    if (links_page_ != std::pair{book_id, page_number}) get_page_diagrams(book_id, page_number);
    if (links_page_ != std::pair{book_id, page_number}) return {};
    QList<book::PageDiagramLink> out;
    for (const QVariantMap &link : std::as_const(links_)) out.append(book::PageDiagramLink::from_json(link));
    return out;
}

std::optional<book::Diagram> FlaskDatabaseManager::get_diagram(int dia_id) {
    // The request path contains the book id, so a diagram cannot be asked for by its own id alone.
    if (!current_book_id_) return std::nullopt;
    const auto answer = get_json(QStringLiteral("/api/reader/books/%1/diagrams/%2").arg(*current_book_id_).arg(dia_id));
    if (!answer || !answer->value("diagram").isObject()) return std::nullopt;
    return book::Diagram::from_json(answer->value("diagram").toObject());
}

// Makes one request per page until a match. From page 10 of 14 with the diagram on page 13, it
// asks for pages 11, 12 and 13 and returns 13. Without n_var any box of the diagram matches. The
// search goes through get_page_diagrams, so the kept links afterwards belong to the last page
// searched.
std::optional<int> FlaskDatabaseManager::find_later_page_for_diagram(std::optional<int> book_id,
                                                                     std::optional<int> diagram_id, int current_page,
                                                                     std::optional<int> n_var) {
    if (!book_id || !diagram_id) return std::nullopt;
    try {
        const auto book = get_book(*book_id);
        if (!book) return std::nullopt;
        const int pages = book->value("Num_pages").toInt();
        for (int page = current_page + 1; page <= pages; ++page) {
            for (const PageDiagramBox &box : get_page_diagrams(*book_id, page)) {
                if (box.diagram_id != *diagram_id) continue;
                if (n_var && box.n_var.value_or(0) != *n_var) continue;
                return page;
            }
        }
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Error resolving page link for diagram %1: %2")
                        .arg(*diagram_id)
                        .arg(QString::fromUtf8(e.what())));
    }
    return std::nullopt;
}

std::optional<QString> FlaskDatabaseManager::get_book_pdf_path(int book_id) {
    const QString dir = QDir(QDir::tempPath()).filePath("eklo_pdf_cache");
    const QString path = QDir(dir).filePath(QStringLiteral("book_%1.pdf").arg(book_id));
    // The temporary folder is shared: a cache folder that another account made could hold
    // anything, so it is neither read nor written.
    if (QFileInfo(dir).exists() && QFileInfo(dir).ownerId() != ::geteuid()) {
        log().error("The PDF cache " + dir + " belongs to another user; the PDF is not fetched");
        return std::nullopt;
    }
    // The size of a missing file is 0, so a missing and an empty file both lead to a download.
    if (QFileInfo(path).size() > 0) return path;
    // The download goes to a side file because the check above accepts any non-empty file: a
    // partial PDF under the final name would be reused as complete.
    const QString part = path + ".part";
    try {
        // The cache sits in the shared temporary folder: only its owner may read or plant files.
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        api_client.download(QStringLiteral("/api/reader/books/%1/pdf").arg(book_id), part, 30.0);
        // QFile::rename does not overwrite, so an empty leftover has to go first.
        QFile::remove(path);
        if (!QFile::rename(part, path)) throw core::OSError("Cannot move the PDF to " + path);
        return path;
    } catch (const std::exception &e) {
        QFile::remove(part);
        log().error(
            QStringLiteral("PDF of book %1 could not be fetched: %2").arg(book_id).arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

void FlaskDatabaseManager::close() { log().debug("Server book source closed"); }

// The copy gets its own client and the current book, but not the kept links, so its first
// get_page_diagram_views asks the server.
std::unique_ptr<BookSource> FlaskDatabaseManager::clone() const {
    auto copy = std::make_unique<FlaskDatabaseManager>(api_client, language);
    copy->current_book_id_ = current_book_id_;
    return copy;
}

} // namespace eklo::reader
