#include "eklo_reader/auth/flask_api_client.h"

#include "eklo_core/errors.h"

#include <QFile>
#include <QJsonDocument>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace eklo::reader {

namespace {

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

struct Sink {
    QByteArray *memory = nullptr;
    QFile *file = nullptr;
    QByteArray pending; // file downloads are written in whole chunks
    const std::atomic<bool> *cancel = nullptr;
    bool write_failed = false;
    long status = 0;
    CURL *curl = nullptr;

    bool flush(bool all) {
        while (pending.size() >= DOWNLOAD_CHUNK_SIZE || (all && !pending.isEmpty())) {
            const qsizetype n = std::min<qsizetype>(pending.size(), DOWNLOAD_CHUNK_SIZE);
            if (file->write(pending.constData(), n) != n) return false;
            pending.remove(0, n);
        }
        return true;
    }
};

size_t on_data(char *data, size_t size, size_t count, void *user) {
    auto *sink = static_cast<Sink *>(user);
    const size_t n = size * count;
    if (sink->cancel && sink->cancel->load()) return 0;
    if (sink->file) {
        if (sink->status == 0) curl_easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &sink->status);
        if (sink->status != 200) { // an error body: keep it in memory for the message
            sink->memory->append(data, static_cast<qsizetype>(n));
            return n;
        }
        sink->pending.append(data, static_cast<qsizetype>(n));
        if (!sink->flush(false)) {
            sink->write_failed = true;
            return 0;
        }
        return n;
    }
    sink->memory->append(data, static_cast<qsizetype>(n));
    return n;
}

int on_progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto *sink = static_cast<Sink *>(user);
    return sink->cancel && sink->cancel->load() ? 1 : 0;
}

} // namespace

QJsonObject ApiResponse::json() const { return QJsonDocument::fromJson(body).object(); }

QString ApiResponse::error_text() const {
    const QJsonObject obj = json();
    const QString text = obj.value("error").toString();
    if (!text.isEmpty()) return text;
    return QStringLiteral("HTTP %1").arg(status);
}

FlaskAPIClient::FlaskAPIClient(QString base, bool verify) : base_url(std::move(base)), verify_ssl(verify) {
    while (base_url.endsWith('/')) base_url.chop(1);
}

QString FlaskAPIClient::url_for(const QString &path_or_url) const {
    if (path_or_url.startsWith('/')) return base_url + path_or_url;
    return path_or_url;
}

namespace {

struct Transfer {
    std::unique_ptr<CURL, CurlDeleter> curl;
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    QByteArray url;
    QByteArray payload;
    QByteArray ca;
};

void prepare(Transfer &t, const FlaskAPIClient &client, const QString &url, double timeout_seconds, bool send_token,
             bool json_body) {
    global_init();
    t.curl.reset(curl_easy_init());
    if (!t.curl) throw core::RuntimeError("Cannot start an HTTP request");
    CURL *c = t.curl.get();
    t.url = url.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, t.url.constData());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_seconds * 1000));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min(timeout_seconds, 10.0) * 1000));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, client.verify_ssl ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, client.verify_ssl ? 2L : 0L);
    if (!client.ca_file.isEmpty()) {
        t.ca = client.ca_file.toLocal8Bit();
        curl_easy_setopt(c, CURLOPT_CAINFO, t.ca.constData());
    }
    curl_slist *list = curl_slist_append(nullptr, "Accept: application/json");
    if (json_body) list = curl_slist_append(list, "Content-Type: application/json; charset=utf-8");
    if (send_token && !client.token.isEmpty())
        list = curl_slist_append(list, ("Authorization: Bearer " + client.token.toUtf8()).constData());
    t.headers.reset(list);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
}

[[noreturn]] void raise_transfer_error(CURLcode code, const QString &url, const char *detail) {
    const QString text = QStringLiteral("%1: %2").arg(url, QString::fromUtf8(detail && *detail ? detail : curl_easy_strerror(code)));
    if (code == CURLE_OPERATION_TIMEDOUT) throw core::TimeoutError("Request timed out: " + text);
    throw core::ConnectionError("Connection failed: " + text);
}

ApiResponse perform(Transfer &t, const QString &url) {
    ApiResponse response;
    Sink sink;
    sink.memory = &response.body;
    char error[CURL_ERROR_SIZE] = {0};
    CURL *c = t.curl.get();
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK) raise_transfer_error(code, url, error);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    return response;
}

} // namespace

ApiResponse FlaskAPIClient::get(const QString &path, double timeout_seconds) const {
    Transfer t;
    const QString url = url_for(path);
    prepare(t, *this, url, timeout_seconds, true, false);
    curl_easy_setopt(t.curl.get(), CURLOPT_HTTPGET, 1L);
    return perform(t, url);
}

ApiResponse FlaskAPIClient::post(const QString &path, const QJsonObject &body, double timeout_seconds) const {
    Transfer t;
    const QString url = url_for(path);
    prepare(t, *this, url, timeout_seconds, true, true);
    t.payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    curl_easy_setopt(t.curl.get(), CURLOPT_POST, 1L);
    curl_easy_setopt(t.curl.get(), CURLOPT_POSTFIELDS, t.payload.constData());
    curl_easy_setopt(t.curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(t.payload.size()));
    return perform(t, url);
}

void FlaskAPIClient::download(const QString &path_or_url, const QString &destination, double timeout_seconds,
                              const std::atomic<bool> *cancel, bool send_token) const {
    Transfer t;
    const QString url = url_for(path_or_url);
    prepare(t, *this, url, timeout_seconds, send_token, false);
    QFile file(destination);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw core::OSError("Cannot write " + destination + ": " + file.errorString());
    QByteArray error_body;
    Sink sink;
    sink.memory = &error_body;
    sink.file = &file;
    sink.cancel = cancel;
    sink.curl = t.curl.get();
    char error[CURL_ERROR_SIZE] = {0};
    CURL *c = t.curl.get();
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(DOWNLOAD_CHUNK_SIZE));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &sink);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    // Downloads may take long; only a stalled transfer counts as a time-out.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 0L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max(1.0, timeout_seconds)));
    const CURLcode code = curl_easy_perform(c);
    if (cancel && cancel->load()) throw core::CancelledError("Download cancelled");
    if (sink.write_failed) throw core::OSError("Cannot write " + destination + ": " + file.errorString());
    if (code != CURLE_OK) {
        if (code == CURLE_OPERATION_TIMEDOUT) raise_transfer_error(code, url, error);
        throw core::ConnectionError("Download interrupted: " + url + ": " +
                                    QString::fromUtf8(*error ? error : curl_easy_strerror(code)));
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        ApiResponse r{static_cast<int>(status), error_body};
        throw core::ConnectionError(QStringLiteral("Download failed (HTTP %1): %2").arg(status).arg(r.error_text()));
    }
    if (!sink.flush(true) || !file.flush()) throw core::OSError("Cannot write " + destination + ": " + file.errorString());
}

} // namespace eklo::reader
