/*
 * Fetches web articles, extracts their text and stores them as a snapshot file, a document node
 * and fragments. WebArticleFetcher::fetch() asks robots.txt, then request() downloads the page,
 * following redirects itself so that the address guard sees every hop; article_from_answer()
 * decodes and parses the body without touching network or database. WebArticleImporter ties this
 * to the database: register_source() creates the row that fetch_and_extract() needs, and that
 * method records the outcome there and passes a new article to store(). The SHA-256 checksum of
 * the raw body links file, node and fragments, and the stored ETag and Last-Modified make the next
 * fetch conditional.
 */
#include "eklo_knowledge/web_sources.h"

#include "eklo_knowledge/checksums.h"
#include "eklo_knowledge/document_extraction.h"
#include "eklo_knowledge/robots_rules.h"
#include "eklo_knowledge/text_codecs.h"

#include "eklo_core/http/http_error.h"
#include "eklo_core/http/session.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <chrono>

namespace eklo::knowledge {

namespace {

using core::http::HTTPError;

const QString SIZE_LIMIT = QStringLiteral("Web source exceeds the configured size limit");
const QString ROBOTS_REFUSED = QStringLiteral("Access is disallowed by robots.txt or robots.txt is unreachable");

// 304 is left out on purpose of the test in request(): it has to end there as an HTTPError, which
// fetch() turns into WebNotModified.
bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The charset a label names, as browsers read labels: ISO-8859-1 and ASCII mean Windows-1252,
// the legacy CJK names their supersets; nullopt for an empty or unknown label, which is passed over.
std::optional<QByteArray> charset_of_label(QString label) {
    label = label.trimmed().toLower();
    while (!label.isEmpty() && (label.front() == u'"' || label.front() == u'\'')) label.remove(0, 1);
    while (!label.isEmpty() && (label.back() == u'"' || label.back() == u'\'')) label.chop(1);
    if (label.isEmpty()) return std::nullopt;
    static const QHash<QString, QByteArray> aliases{
        {"utf8", "UTF-8"},
        {"unicode-1-1-utf-8", "UTF-8"},
        {"iso-8859-1", "CP1252"},
        {"iso8859-1", "CP1252"},
        {"latin1", "CP1252"},
        {"l1", "CP1252"},
        {"ascii", "CP1252"},
        {"us-ascii", "CP1252"},
        {"iso_8859-1", "CP1252"},
        {"windows-1252", "CP1252"},
        {"cp1252", "CP1252"},
        {"x-cp1252", "CP1252"},
        {"gb2312", "GBK"},
        {"gb_2312", "GBK"},
        {"x-gbk", "GBK"},
        {"shift_jis", "CP932"},
        {"sjis", "CP932"},
        {"windows-31j", "CP932"},
        {"x-sjis", "CP932"},
        {"euc-kr", "CP949"},
        {"ks_c_5601-1987", "CP949"},
        {"big5", "BIG5-HKSCS"},
        {"tis-620", "CP874"},
        {"iso-8859-9", "CP1254"},
        {"latin5", "CP1254"},
        {"iso-8859-8-i", "ISO-8859-8"},
    };
    // A label missing from the table is returned as it stands, lower-cased. Whether a decoder
    // exists for it is found out in decode_body() by decoding an empty input.
    QByteArray charset = aliases.value(label, label.toLatin1());
    const QByteArray upper = charset.toUpper();
    // One spelling for UTF-8, because decode_body() compares with exactly "UTF-8".
    if (upper == "UTF-8") return upper;
    return charset;
}

// The charset a page declares in a meta element among its first 1024 bytes (comments skipped).
std::optional<QByteArray> meta_charset(const QByteArray &body) {
    // The "$" alternative removes a comment that is still open at the end of the text, which
    // happens when the 1024-byte cut falls inside it.
    static const QRegularExpression comment(QStringLiteral("<!--.*?(?:-->|$)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression meta(QStringLiteral("<meta[\\s/]([^>]*)>?"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attribute(
        QStringLiteral("([^\\s=/>]+)\\s*(?:=\\s*(\"[^\"]*\"|'[^']*'|[^\\s>]*))?"));
    static const QRegularExpression in_content(QStringLiteral("charset\\s*=\\s*[\"']?([^\"';\\s]+)"),
                                               QRegularExpression::CaseInsensitiveOption);
    // Latin-1 maps each byte to one character, so the ASCII markup can be matched before the real
    // charset is known.
    QString head = QString::fromLatin1(body.left(1024));
    head.remove(comment);
    for (auto it = meta.globalMatch(head); it.hasNext();) {
        const QString attributes = it.next().captured(1);
        QString charset, content;
        bool content_type = false;
        for (auto a = attribute.globalMatch(attributes); a.hasNext();) {
            const auto m = a.next();
            const QString name = m.captured(1).toLower();
            QString value = m.captured(2);
            if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\''))
                value = value.mid(1, value.size() - 2);
            // The first non-empty charset and content of an element win. The content value counts
            // only when http-equiv says content-type, in whichever order the attributes stand.
            if (name == QLatin1String("charset") && charset.isEmpty()) charset = value;
            else if (name == QLatin1String("content") && content.isEmpty()) content = value;
            else if (name == QLatin1String("http-equiv")) content_type = value.trimmed().toLower() == u"content-type";
        }
        // A charset attribute beats the content form. For http-equiv="Content-Type"
        // content="text/html; charset=windows-1251" the second branch picks out windows-1251.
        std::optional<QByteArray> found;
        if (!charset.isEmpty()) found = charset_of_label(charset);
        else if (content_type) {
            if (const auto m = in_content.match(content); m.hasMatch()) found = charset_of_label(m.captured(1));
        }
        // An element without a usable label, such as a viewport or description meta, does not end
        // the search.
        if (!found) continue;
        // A page cannot declare UTF-16 in its own bytes: such a declaration means UTF-8.
        if (found->toUpper().startsWith("UTF-16")) return QByteArray("UTF-8");
        return found;
    }
    return std::nullopt;
}

// The body decoded the way browsers decode it: a byte-order mark, else the Content-Type header's
// charset, else (for HTML) a meta declaration, else what the bytes themselves show, as for a local
// document (UTF-8, or the code page the charset detector finds among the suite's languages and
// Chinese, Japanese and Korean; a browser would guess from the reader's locale instead). Bad
// sequences are replaced.
QString decode_body(const QByteArray &body, const QString &content_type_header, bool html) {
    // The mark is cut off before decoding, so it does not end up as a character at the start of
    // the text. It outranks the header and the meta declaration.
    if (body.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(body.mid(3));
    if (body.startsWith("\xFF\xFE")) return decode_lenient("UTF-16LE", QByteArrayView(body).sliced(2));
    if (body.startsWith("\xFE\xFF")) return decode_lenient("UTF-16BE", QByteArrayView(body).sliced(2));
    static const QRegularExpression charset_pattern(QStringLiteral("charset=([^;\\s]+)"),
                                                    QRegularExpression::CaseInsensitiveOption);
    std::optional<QByteArray> charset;
    if (const auto m = charset_pattern.match(content_type_header); m.hasMatch())
        charset = charset_of_label(m.captured(1));
    // A label without a decoder is dropped here so that the meta declaration still gets its turn;
    // the same test below sends an undecodable meta charset on to detection.
    if (charset && !try_decode_lenient(*charset, QByteArrayView()).has_value()) charset.reset();
    if (!charset && html) charset = meta_charset(body);
    if (charset && !try_decode_lenient(*charset, QByteArrayView()).has_value()) charset.reset();
    if (!charset) return decode_document_text(body).first;
    if (*charset == "UTF-8") return QString::fromUtf8(body);
    return decode_lenient(*charset, body);
}

QString resolved(const QString &base, const QString &link) {
    return QUrl(base).resolved(QUrl(link)).toString(QUrl::FullyEncoded);
}

// Gives an empty host instead of an exception, so a URL that cannot be split does not stop a
// database write.
QString host_of(const QString &url) {
    try {
        return split_web_url(url).host;
    } catch (const core::ValueError &) {
        return {};
    }
}

// Empty for a null text: the text columns are not null.
QString text(const QString &value) { return value.isNull() ? QStringLiteral("") : value; }

QJsonObject headers_json(const QHash<QString, QString> &headers) {
    QJsonObject out;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) out.insert(it.key(), it.value());
    return out;
}

} // namespace

const QStringList ALLOWED_CONTENT_TYPES{"text/html", "text/plain", "application/xhtml+xml"};

WebArticleFetcher::WebArticleFetcher(double timeout, qint64 max_bytes, AddressGuard guard)
    : timeout_(timeout), max_bytes_(max_bytes), guard_(std::move(guard)) {
    core::http::SessionOptions options;
    options.connect_timeout = timeout;
    options.timeout = timeout; // each request(), redirects included, is bounded by its own deadline below
    options.retries = 0;
    options.verify_tls = true;
    options.user_agent = USER_AGENT;
    // Redirects are left to request(), which puts each target through the guard before connecting
    // to it.
    options.follow_redirects = false;
    // Through a proxy the connected peer would be the proxy, and the check in request() would
    // judge its address instead of the web host's.
    options.use_proxies = false;
    session_ = std::make_unique<core::http::Session>(options);
}

WebArticleFetcher::~WebArticleFetcher() = default;

// Returns the first successful answer, with the URL it finally came from. Other statuses become
// HTTPError carrying the status, which robots_allowed() and fetch() read; an oversized body
// becomes ValueError and a spent deadline TimeoutError.
WebArticleFetcher::Answer WebArticleFetcher::request(const QString &url, qint64 max_bytes,
                                                     const QList<std::pair<QByteArray, QByteArray>> &extra) {
    guard_.assert_public_url(url);
    core::http::RequestOptions options;
    options.with_header("User-Agent", USER_AGENT).with_header("Accept", "text/html,text/plain;q=0.9");
    for (const auto &[name, value] : extra) options.with_header(name, value);
    options.max_body_bytes = max_bytes;
    options.stall_timeout = timeout_;
    // Complements the check by name above: this one sees the address the connection really
    // reached.
    options.connect_check = [this](const QString &address, int port) { guard_.check_connected(address, port); };
    // The time-out bounds the whole transfer: a server that drips its answer a byte at a time
    // must not hold the worker for longer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_);
    QString current = url;
    for (int redirects = 0;; ++redirects) {
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            throw core::TimeoutError(QStringLiteral("Web source did not answer within %1 seconds").arg(timeout_));
        // Each hop gets what is left of the common deadline, not a fresh time-out: with 20 seconds
        // in total and 12 used by earlier hops, the next request may take 8.
        options.timeout = left;
        core::http::Response response;
        try {
            response = session_->get(current, options);
        } catch (const core::http::ResponseTooLargeError &) {
            throw core::ValueError(SIZE_LIMIT);
        }
        // A redirect status without a Location header has nowhere to go and falls through to the
        // HTTPError below.
        if (is_redirect(response.status) && response.has_header("Location")) {
            // The count starts at 0, so MAX_REDIRECTS redirects are followed and the next one
            // raises the error.
            if (redirects >= MAX_REDIRECTS)
                throw HTTPError("HTTP Error " + QString::number(response.status) +
                                    ": The HTTP server returned a redirect error that would lead to an infinite loop",
                                response.status);
            // Location may be relative; it is resolved against the hop that sent it, not against
            // the first URL.
            current = resolved(current, QString::fromUtf8(response.header("Location")));
            guard_.assert_public_url(current);
            continue;
        }
        if (!response.ok())
            throw HTTPError("HTTP Error " + QString::number(response.status), response.status, response.body);
        Answer answer;
        answer.status = response.status;
        answer.final_url = current;
        // Names are lower-cased because later lookups use "content-type", "etag" and
        // "last-modified". When a name occurs more than once, the last value stays.
        for (const auto &[name, value] : response.headers)
            answer.headers.insert(QString::fromLatin1(name).toLower(), QString::fromUtf8(value));
        answer.body = response.body;
        return answer;
    }
}

// Reads robots.txt from the same scheme, host and port as the page. An answer of 400 to 499 means
// there are no rules and allows the fetch; a server error, a time-out, an oversized file or a
// refused address counts as unreachable and forbids it. The file is requested anew at each call.
bool WebArticleFetcher::robots_allowed(const QString &url) {
    QString robots_url;
    try {
        const UrlParts parts = split_web_url(url);
        const QString host = parts.host.contains(u':') ? "[" + parts.host + "]" : parts.host;
        robots_url = parts.scheme + "://" + host + (parts.port ? ":" + QString::number(*parts.port) : QString()) +
                     "/robots.txt";
    } catch (const core::Error &) {
        return false;
    }
    Answer answer;
    try {
        answer = request(robots_url, MAX_ROBOTS_BYTES, {});
    } catch (const HTTPError &e) {
        return e.status() >= 400 && e.status() <= 499;
    } catch (const core::Error &) {
        return false;
    }
    // Rules are matched by product name without version: a user agent of the form "name/1.0" is
    // looked up as "name".
    const QString agent = QString::fromLatin1(USER_AGENT).section(u'/', 0, 0);
    return RobotsRules::parse(QString::fromUtf8(answer.body)).can_fetch(agent, url);
}

// The URL is normalised first, so robots.txt and the page request work on the same text. Throws
// PermissionError when robots.txt forbids the page and WebNotModified when the server answers 304.
WebArticle WebArticleFetcher::fetch(const QString &url, const QString &etag, const QString &last_modified) {
    const QString requested = normalize_url(url);
    // Checked here although request() checks again: robots_allowed() turns a refused address into
    // a plain false, and the caller would then see a robots refusal instead of the real reason.
    guard_.assert_public_url(requested);
    if (!robots_allowed(requested)) throw core::PermissionError(ROBOTS_REFUSED);
    QList<std::pair<QByteArray, QByteArray>> extra;
    // With an empty validator its header is not sent; with neither, the server has no condition to
    // test and sends the full page.
    if (!etag.isEmpty()) extra.append({"If-None-Match", etag.toUtf8()});
    if (!last_modified.isEmpty()) extra.append({"If-Modified-Since", last_modified.toUtf8()});
    Answer answer;
    try {
        answer = request(requested, max_bytes_, extra);
    } catch (const HTTPError &e) {
        if (e.status() == 304) throw WebNotModified();
        throw;
    }
    return article_from_answer(requested, answer);
}

// Works on the answer alone. Metadata is taken from the most specific place that has it: the title
// from the JSON-LD headline, then og:title, then the title element, and at last the final URL, so
// it is not left empty for lack of a declared title.
WebArticle article_from_answer(const QString &requested_url, const WebArticleFetcher::Answer &answer) {
    // request() lets through every status that counts as success; here anything but 200, for
    // instance 204 without a body, is refused.
    if (answer.status != 200) throw core::RuntimeError("Web source returned HTTP " + QString::number(answer.status));
    const QString content_type_header = answer.headers.value("content-type");
    // "Text/HTML; charset=utf-8" becomes "text/html". A missing header gives an empty type, which
    // is not in the list and is reported as "unknown".
    const QString content_type = content_type_header.section(u';', 0, 0).trimmed().toLower();
    if (!ALLOWED_CONTENT_TYPES.contains(content_type))
        throw core::ValueError("Unsupported web source content type: " +
                               (answer.headers.contains("content-type") ? content_type : QStringLiteral("unknown")));
    // As stored: no NUL or other control, no soft hyphen.
    const QString text = clean_stored_text(
        decode_body(answer.body, content_type_header, content_type != QLatin1String("text/plain")));

    const ParsedArticlePage page = parse_article_html(text);
    // When a page describes several articles in JSON-LD, the first one counts.
    const QJsonObject structured = page.json_ld_articles.isEmpty() ? QJsonObject() : page.json_ld_articles.first();
    const auto structured_text = [&](const char *key) {
        // JSON-LD comes from the page and may hold a number, list or object here; such a value
        // counts as missing and the next source is tried.
        const QJsonValue v = structured.value(QLatin1String(key));
        return v.isString() ? v.toString().trimmed() : QString();
    };
    WebArticle article;
    article.requested_url = requested_url;
    article.final_url = normalize_url(answer.final_url);
    article.title = structured_text("headline");
    if (article.title.isEmpty()) article.title = page.meta.value("og:title").trimmed();
    if (article.title.isEmpty()) article.title = page.title.trimmed();
    article.author = json_ld_person_name(structured.value("author"));
    if (article.author.isEmpty()) article.author = page.meta.value("author");
    article.published_at = structured_text("datePublished");
    if (article.published_at.isEmpty()) article.published_at = page.meta.value("article:published_time");
    // Links in the page may be relative, so they are resolved against the address the page finally
    // came from, after redirects.
    article.canonical_url = normalize_url(
        page.canonical_link.isEmpty() ? answer.final_url : resolved(answer.final_url, page.canonical_link));
    article.license_url = page.license_link.isEmpty() ? QString() : resolved(answer.final_url, page.license_link);
    if (article.title.isEmpty()) article.title = answer.final_url;
    article.content_type = content_type;
    article.html = answer.body;
    article.headers = answer.headers;
    if (content_type == QLatin1String("text/plain")) {
        // A line of nothing but white space also separates paragraphs. "a\nb\n\nc" gives "a b" as
        // block 1 and "c" as block 2, simplified() having joined the lines of the first.
        static const QRegularExpression blank_line(QStringLiteral("\\n\\s*\\n"));
        for (const QString &piece : text.split(blank_line)) {
            const QString paragraph = piece.simplified();
            // Empty pieces are skipped before numbering, so the ordinals run from 1 without gaps.
            if (!paragraph.isEmpty())
                article.blocks.append({QStringLiteral("paragraph"), paragraph, int(article.blocks.size()) + 1});
        }
    } else {
        article.blocks = page.blocks;
    }
    // Cleaning the page text earlier is not enough for these fields: a JSON escape can still
    // produce a control character when the JSON-LD is parsed.
    article.title = clean_stored_text(article.title);
    article.author = clean_stored_text(article.author);
    article.published_at = clean_stored_text(article.published_at);
    return article;
}

WebArticleImporter::WebArticleImporter(GoKnowledgeRepository &repository, QString snapshot_root)
    : repository_(repository), snapshot_root_(std::move(snapshot_root)) {}

qint64 WebArticleImporter::register_source(const QString &url, const QString &title, const QString &language,
                                           const QString &rights_status) {
    const QString requested = normalize_url(url);
    book::Connection &conn = repository_.connection();
    const auto existing =
        conn.run("SELECT source_id FROM knowledge_sources.web_resources WHERE requested_url = ? ORDER BY source_id "
                 "LIMIT 1",
                 {requested})
            .rows;
    if (!existing.isEmpty()) return existing.first().first().toLongLong();
    SourceFields fields;
    fields.workflow_status = QStringLiteral("selected");
    fields.trust_level = QStringLiteral("unreviewed");
    fields.language = language;
    fields.rights_status = rights_status;
    fields.metadata = {{"requested_url", requested}};
    // The URL stands in for a blank title until store() writes the title of the fetched article.
    const QString shown = title.trimmed().isEmpty() ? requested : title.trimmed();
    const qint64 source_id = repository_.register_source(QStringLiteral("web_article"), shown, fields).source_id;
    conn.run("INSERT INTO knowledge_sources.web_resources (source_id, requested_url, host_name) VALUES (?, ?, ?) "
             "ON CONFLICT (source_id) DO UPDATE SET requested_url = EXCLUDED.requested_url, "
             "host_name = EXCLUDED.host_name, updated_at = now()",
             {source_id, requested, host_of(requested)});
    return source_id;
}

// Returns the stored article, or nullopt when the server reports the page unchanged. Other
// failures of the fetch are recorded in the source's row and then passed on. The source must have
// a row in web_resources, as register_source() creates it.
std::optional<WebArticle> WebArticleImporter::fetch_and_extract(qint64 source_id, WebArticleFetcher *fetcher) {
    book::Connection &conn = repository_.connection();
    const auto rows = conn.run("SELECT requested_url, etag, last_modified FROM knowledge_sources.web_resources "
                               "WHERE source_id = ?",
                               {source_id})
                          .rows;
    if (rows.isEmpty())
        throw core::ValueError("Source " + QString::number(source_id) + " is not a registered web article");
    const QVariantList &row = rows.first();
    // A null column becomes an empty string, for which fetch() sends no conditional header.
    const auto value = [](const QVariant &v) { return v.isNull() ? QString() : v.toString(); };
    // Owns the fetcher made when the caller passes none, and keeps it alive until the method
    // returns; a fetcher passed in stays the caller's.
    std::unique_ptr<WebArticleFetcher> own;
    if (!fetcher) {
        own = std::make_unique<WebArticleFetcher>();
        fetcher = own.get();
    }
    WebArticle article;
    try {
        article = fetcher->fetch(value(row[0]), value(row[1]), value(row[2]));
    } catch (const WebNotModified &) {
        // The snapshot, checksum and validators of the earlier fetch are left as they are, since
        // they still describe the page.
        conn.run("UPDATE knowledge_sources.web_resources SET fetch_status = 'not_modified', robots_allowed = true, "
                 "fetched_at = now(), error_message = '', updated_at = now() WHERE source_id = ?",
                 {source_id});
        return std::nullopt;
    } catch (const std::exception &e) {
        // PermissionError is how fetch() reports a robots refusal. It stores robots_allowed as
        // false; after another failure the column becomes null, because the exception does not
        // tell what robots.txt said.
        const bool blocked = dynamic_cast<const core::PermissionError *>(&e) != nullptr;
        conn.run("UPDATE knowledge_sources.web_resources SET fetch_status = ?, robots_allowed = ?, "
                 "error_message = ?, updated_at = now() WHERE source_id = ?",
                 {blocked ? "blocked" : "failed", blocked ? QVariant(false) : QVariant(QMetaType::fromType<bool>()),
                  QString::fromUtf8(e.what()).left(2000), source_id});
        throw;
    }
    store(source_id, article);
    return article;
}

// Writes the snapshot file before touching the database, so a failed write leaves no row pointing
// to a missing file. The node comes before the fragments because they refer to its id, and the
// fragment states are set once the new fragments exist.
void WebArticleImporter::store(qint64 source_id, const WebArticle &article) {
    // Taken over the raw bytes, not the decoded text, so it also verifies the file. A page fetched
    // twice with identical bytes gets the same file name and the same node and fragment keys.
    const QString checksum = sha256_hex(article.html);
    const QString folder = QDir(snapshot_root_).filePath(QString::number(source_id));
    const QString snapshot = QFileInfo(QDir(folder).filePath(checksum + ".html")).absoluteFilePath();
    // The name is derived from the content, so an existing file already holds these bytes and is
    // not written again.
    if (!QFileInfo::exists(snapshot)) {
        if (!QDir().mkpath(folder)) throw core::OSError("Cannot create folder: " + folder);
        // A unique temporary file renamed into place: the snapshot is never seen half written.
        QSaveFile file(snapshot);
        // Only commit() puts the file in place; when open, write or commit fails, QSaveFile
        // discards its temporary file.
        if (!file.open(QIODevice::WriteOnly) || file.write(article.html) != article.html.size() || !file.commit())
            throw core::OSError("Cannot write " + snapshot + ": " + file.errorString());
    }

    DocumentNodeFields node;
    node.node_key = "web:article:" + checksum;
    node.title = article.title;
    node.ordinal = 1;
    node.author = article.author;
    node.metadata = {{"canonical_url", article.canonical_url},
                     {"published_at", article.published_at},
                     {"snapshot_checksum", checksum}};
    const qint64 node_id = repository_.add_document_node(source_id, QStringLiteral("article"), node);
    for (const ArticleBlock &block : article.blocks) {
        FragmentFields fragment;
        fragment.document_node_id = node_id;
        // Combines snapshot and position: block 3 gets "web:<checksum>:block:3", so blocks of
        // different versions of a page do not share a key.
        fragment.fragment_key = "web:" + checksum + ":block:" + QString::number(block.ordinal);
        fragment.ordinal = block.ordinal;
        fragment.original_text = block.text;
        fragment.content_checksum = text_sha256(block.text);
        fragment.extracted_data = {{"canonical_url", article.canonical_url}, {"snapshot_checksum", checksum}};
        fragment.confidence = 1.0;
        repository_.add_fragment(source_id, block.kind, fragment);
    }
    book::Connection &conn = repository_.connection();
    // Fragments of the current snapshot become extracted and those of other snapshots superseded;
    // none are deleted. If a page returns to an earlier content, its old fragments are set back to
    // extracted. Fragments without a snapshot_checksum did not come from here and are left alone
    // by the last condition.
    conn.run("UPDATE knowledge_sources.fragments SET extraction_status = CASE WHEN extracted_data ->> "
             "'snapshot_checksum' = ? THEN 'extracted' ELSE 'superseded' END, updated_at = now() "
             "WHERE source_id = ? AND extracted_data ->> 'snapshot_checksum' IS NOT NULL",
             {checksum, source_id});
    // The etag and last_modified written here are what fetch_and_extract() reads for the next
    // conditional request. A header the server did not send is stored as an empty string through
    // text().
    conn.run("UPDATE knowledge_sources.web_resources SET canonical_url = ?, final_url = ?, host_name = ?, "
             "fetch_status = 'fetched', robots_allowed = true, http_status = 200, content_type = ?, etag = ?, "
             "last_modified = ?, article_title = ?, article_author = ?, published_at = ?, license_url = ?, "
             "snapshot_path = ?, content_checksum = ?, fetched_at = now(), error_message = '', "
             "metadata = ?::jsonb, updated_at = now() WHERE source_id = ?",
             {text(article.canonical_url), text(article.final_url), text(host_of(article.canonical_url)),
              text(article.content_type), text(article.headers.value("etag")),
              text(article.headers.value("last-modified")), text(article.title), text(article.author),
              text(article.published_at), text(article.license_url), snapshot, checksum,
              compact_json(
                  QJsonObject{{"headers", headers_json(article.headers)}, {"block_count", int(article.blocks.size())}}),
              source_id});
    // Replaces the title given at registration with the one found in the article.
    conn.run("UPDATE knowledge_sources.sources SET title = ?, author = ?, workflow_status = 'structured', "
             "updated_at = now() WHERE source_id = ?",
             {text(article.title), text(article.author), source_id});
}

} // namespace eklo::knowledge
