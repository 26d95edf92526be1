#pragma once
// Public web articles as corpus sources. A fetch is guarded: http(s) URLs without credentials,
// hosts whose every address is public (checked again on the address each connection reached, and
// for each redirect, which is followed by hand), pages that robots.txt allows for USER_AGENT, HTML
// or plain text only, at most MAX_RESPONSE_BYTES after content decoding, no proxies. The raw page
// is kept as a snapshot file named by its SHA-256, its headings and paragraphs become fragments
// tied to that snapshot, and the HTTP validators make the next fetch conditional. Writes go through
// the repository on the caller's connection; nothing here commits.
#include "eklo_knowledge/html_article.h"
#include "eklo_knowledge/repository.h"
#include "eklo_knowledge/web_address.h"

#include "eklo_core/errors.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace eklo::core::http {
class Session;
}

namespace eklo::knowledge {

inline constexpr const char *USER_AGENT = "EkloKnowledge/1.0 (curated Go knowledge research)";
inline constexpr qint64 MAX_RESPONSE_BYTES = 12 * 1024 * 1024;
inline constexpr qint64 MAX_ROBOTS_BYTES = 512 * 1024;
inline constexpr double DEFAULT_WEB_TIMEOUT = 20.0;
inline constexpr int MAX_REDIRECTS = 10;
extern const QStringList ALLOWED_CONTENT_TYPES; // "text/html", "text/plain", "application/xhtml+xml"

// The remote article still matches the stored validators.
class WebNotModified : public core::RuntimeError {
public:
    WebNotModified() : core::RuntimeError(QStringLiteral("Web article has not changed")) {}
    const char *kind() const noexcept override { return "WebNotModified"; }
};

struct WebArticle {
    QString requested_url;
    QString final_url;
    QString canonical_url;
    QString title;
    QString author;
    QString published_at;
    QString license_url;
    QString content_type;
    QByteArray html; // the raw response bytes
    QList<ArticleBlock> blocks;
    QHash<QString, QString> headers; // lower-case names; of repeated headers the last
};

class WebArticleFetcher {
public:
    // `guard` decides which addresses may be reached (the system resolver, nothing admitted, unless
    // a test hands in another); the time-out bounds connecting and each wait for more bytes.
    explicit WebArticleFetcher(double timeout = DEFAULT_WEB_TIMEOUT, qint64 max_bytes = MAX_RESPONSE_BYTES,
                               AddressGuard guard = AddressGuard());
    ~WebArticleFetcher();

    // False when robots.txt (of the URL's scheme and host) disallows the URL for USER_AGENT or
    // cannot be read: a 4xx answer allows, any other failure refuses.
    bool robots_allowed(const QString &url);
    // PermissionError "Access is disallowed by robots.txt or robots.txt is unreachable";
    // WebNotModified for a 304; HTTPError for other failing statuses; RuntimeError "Web source
    // returned HTTP <n>" for another success status; ValueError for the guard, the size limit
    // ("Web source exceeds the configured size limit"), an unsupported content type
    // ("Unsupported web source content type: <type>") or an unknown charset.
    WebArticle fetch(const QString &url, const QString &etag = {}, const QString &last_modified = {});

    struct Answer {
        int status = 0;
        QString final_url;
        QHash<QString, QString> headers;
        QByteArray body;
    };

private:
    Answer request(const QString &url, qint64 max_bytes, const QList<std::pair<QByteArray, QByteArray>> &extra);

    double timeout_;
    qint64 max_bytes_;
    AddressGuard guard_;
    std::unique_ptr<core::http::Session> session_;
};

// The article of a fetched page (the parsing steps of a fetch, without the network).
WebArticle article_from_answer(const QString &requested_url, const WebArticleFetcher::Answer &answer);

class WebArticleImporter {
public:
    WebArticleImporter(GoKnowledgeRepository &repository, QString snapshot_root);

    // The source id of the web source with this (normalised) URL, registered when new.
    qint64 register_source(const QString &url, const QString &title = {}, const QString &language = {},
                           const QString &rights_status = QStringLiteral("unknown"));
    // The stored article, or nullopt when it has not changed. The outcome is recorded on the web
    // resource row before a failure is passed on. ValueError "Source <id> is not a registered web
    // article".
    std::optional<WebArticle> fetch_and_extract(qint64 source_id, WebArticleFetcher *fetcher = nullptr);

private:
    void store(qint64 source_id, const WebArticle &article);

    GoKnowledgeRepository &repository_;
    QString snapshot_root_;
};

} // namespace eklo::knowledge
