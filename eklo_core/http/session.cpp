/*
 * Sends blocking HTTP requests through libcurl and turns the outcome into a Response or an
 * exception. The verb methods and download() lead to perform(), which runs the retry loop; each
 * attempt uses a fresh easy handle in perform_once(), while cookies, connections, DNS results and
 * TLS sessions live in a share object that outlasts it. Callbacks record what happened in an
 * Exchange, because exceptions must not pass through curl's C code, and the outcome is raised
 * after the transfer returns. A download goes to a temporary file and is committed to its target
 * after a 2xx answer.
 */
#include "eklo_core/http/session.h"

#include "eklo_core/errors.h"
#include "eklo_core/http/http_error.h"
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace eklo::core::http {

// State of one download, kept across its retries. download() owns the descriptor and closes it;
// the curl callbacks fill in the rest.
struct DownloadTransfer {
    QString temp_path;
    int fd = -1;
    // Bytes written in the current attempt; perform_once() sets it back to 0.
    qint64 received = 0;
    const ProgressCallback *progress = nullptr;
    // Also set when the progress callback threw, so callback_error has to be looked at first.
    bool cancelled = false;
    // Stays 0 unless write() failed, which is how classify() tells a disk error from other write
    // aborts.
    int write_errno = 0;
    std::exception_ptr callback_error; // thrown by the progress callback, raised after the transfer
};

namespace {

const Logger &log() {
    static const Logger logger = get_logger("eklo.core.http");
    return logger;
}

CURL *handle(void *curl) { return static_cast<CURL *>(curl); }

struct EasyDeleter {
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};

void ensure_curl_initialised() {
    // A function-local static is initialised exactly once, even when threads race to it.
    static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    // The static keeps the first result, so after a failed initialisation each later session
    // throws here too.
    if (rc != CURLE_OK) throw RuntimeError(QString("Cannot initialise libcurl: ") + curl_easy_strerror(rc));
}

struct SlistDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// A line break would start another header line, and a NUL would cut the text short, since curl
// takes C strings.
void check_header_text(const QByteArray &text) {
    if (text.contains('\r') || text.contains('\n') || text.contains('\0'))
        throw ValueError("HTTP header contains a line break: " + QString::fromUtf8(text.left(40)));
}

// Replaces every entry of that name, whatever its case. An empty value just removes the header,
// which lets one request drop a header set on the session.
void put_header(HeaderList &list, const QByteArray &name, const QByteArray &value) {
    list.removeIf([&](const auto &entry) { return entry.first.compare(name, Qt::CaseInsensitive) == 0; });
    if (!value.isEmpty()) list.append({name, value});
}

// State of one attempt, seen by the curl callbacks.
struct Exchange {
    CURL *curl = nullptr;
    Response *response = nullptr;
    DownloadTransfer *download = nullptr; // not null while streaming into a file
    int status_seen = -1;                 // the status at the first body byte
    const RequestOptions *options = nullptr;
    int header_status = 0;          // of the response whose headers are arriving
    bool too_large = false;         // a 2xx body past max_body_bytes
    bool truncated = false;         // another answer's body cut at max_body_bytes
    std::exception_ptr check_error; // thrown by the connect check
};

bool is_success(int status) { return status >= 200 && status < 300; }

// Gives 0 as long as no status line has arrived.
long current_status(CURL *curl) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

size_t on_header(char *data, size_t size, size_t count, void *user) {
    auto *exchange = static_cast<Exchange *>(user);
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * count)).trimmed();
    // "HTTP/1.1 200 OK" splits into three parts, and the second gives 200. Resetting status_seen
    // makes on_body() read the status anew for this response.
    if (line.startsWith("HTTP/")) {
        // A new response (after a redirect or "100 Continue"): only the last one counts.
        exchange->response->headers.clear();
        exchange->response->body.clear();
        exchange->status_seen = -1;
        const QList<QByteArray> parts = line.split(' ');
        exchange->header_status = parts.size() > 1 ? parts.at(1).toInt() : 0;
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        const QByteArray name = line.left(colon).trimmed(), value = line.mid(colon + 1).trimmed();
        exchange->response->headers.append({name, value});
        const auto &limit = exchange->options->max_body_bytes;
        if (limit && is_success(exchange->header_status) && name.compare("content-length", Qt::CaseInsensitive) == 0) {
            bool number = false;
            const qint64 length = value.toLongLong(&number);
            // Refuses the body before any of it is transferred. Returning 0 makes curl stop with a
            // write error, which perform_once() turns into ResponseTooLargeError by way of the
            // flag.
            if (number && length > *limit) {
                exchange->too_large = true;
                return 0;
            }
        }
    }
    return size * count;
}

// Loops because write() may accept fewer bytes than asked; a call interrupted by a signal is
// repeated. On failure the errno is saved at once, before another call can change it.
bool write_all(int fd, const char *data, size_t size, int &error_number) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_number = errno;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

size_t on_body(char *data, size_t size, size_t count, void *user) {
    auto *exchange = static_cast<Exchange *>(user);
    const size_t bytes = size * count;
    if (exchange->status_seen < 0) exchange->status_seen = static_cast<int>(current_status(exchange->curl));
    // Only a 2xx body goes into the file. An error page is collected in the response instead,
    // where raise_for_status() can pass it on.
    const bool to_file = exchange->download && exchange->status_seen >= 200 && exchange->status_seen < 300;
    if (!to_file) {
        QByteArray &body = exchange->response->body;
        // With a limit of 10, 8 bytes held and 5 arriving, a 2xx answer is refused as too large,
        // while another answer keeps 2 more bytes and is marked truncated. Returning 0 ends the
        // transfer in both cases.
        if (const auto &limit = exchange->options->max_body_bytes;
            limit && body.size() + static_cast<qint64>(bytes) > *limit) {
            if (is_success(exchange->status_seen)) exchange->too_large = true;
            else {
                body.append(data, static_cast<qsizetype>(*limit - body.size()));
                exchange->truncated = true;
            }
            return 0;
        }
        body.append(data, static_cast<qsizetype>(bytes));
        return bytes;
    }
    DownloadTransfer &transfer = *exchange->download;
    // Returning fewer bytes than were offered makes curl fail with CURLE_WRITE_ERROR; write_errno
    // then identifies the cause.
    if (!write_all(transfer.fd, data, bytes, transfer.write_errno)) return 0;
    transfer.received += static_cast<qint64>(bytes);
    return bytes;
}

// Curl calls this repeatedly during a transfer, also while no data flows, so a download can be
// cancelled before the answer begins: the status is still 0 then and the callback runs with 0
// bytes.
int on_progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto *exchange = static_cast<Exchange *>(user);
    DownloadTransfer &transfer = *exchange->download;
    if (!transfer.progress || !*transfer.progress) return 0;
    const long status = current_status(exchange->curl);
    if (status != 0 && (status < 200 || status >= 300)) return 0; // an error body is not the download
    curl_off_t length = -1;
    curl_easy_getinfo(exchange->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    bool go_on = false;
    try {
        // A length of -1 tells the callback that the server did not announce the size.
        go_on = (*transfer.progress)(transfer.received, length >= 0 ? static_cast<qint64>(length) : -1);
    } catch (...) {
        transfer.callback_error = std::current_exception(); // never let it cross curl's C frames
    }
    // A callback that threw left go_on false, so it stops the transfer just as a refusal does.
    if (go_on) return 0;
    transfer.cancelled = true;
    return 1;
}

// Runs once a connection is made but before the request is sent, and again for redirects, so the
// check sees the address really connected to rather than the one in the URL.
int on_prerequest(void *user, char *primary_ip, char *, int primary_port, int) {
    auto *exchange = static_cast<Exchange *>(user);
    try {
        exchange->options->connect_check(QString::fromLatin1(primary_ip), primary_port);
    } catch (...) {
        exchange->check_error = std::current_exception(); // never let it cross curl's C frames
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

// Tells whether a request may be repeated when it is unknown if the server already acted on it.
// The comparison is case-sensitive, so methods must be upper-case.
bool is_idempotent(const QByteArray &method) {
    return method == "GET" || method == "HEAD" || method == "PUT" || method == "DELETE" || method == "OPTIONS";
}

enum class Failure { Timeout, Cancelled, WriteFailed, BadAddress, Fatal, NotConnected, Broken };

// Maps curl's result to what perform() does next: NotConnected and Broken may be retried, the
// others are raised at once. The download record separates a cancellation or a disk error from a
// transfer that merely broke off.
Failure classify(int code, const DownloadTransfer *download) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return Failure::Timeout;
    case CURLE_ABORTED_BY_CALLBACK: return download && download->cancelled ? Failure::Cancelled : Failure::Broken;
    case CURLE_WRITE_ERROR: return download && download->write_errno ? Failure::WriteFailed : Failure::Broken;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: return Failure::BadAddress;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return Failure::NotConnected;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CIPHER:
    case CURLE_TOO_MANY_REDIRECTS: return Failure::Fatal;
    // The request may have reached the server before the failure, so perform() repeats it only for
    // idempotent methods.
    default: return Failure::Broken;
    }
}

// Doubles the wait with each attempt up to the ceiling: 0.5 s with a maximum of 3 s gives 0.5, 1,
// 2, 3, 3.
double backoff_delay(const SessionOptions &options, int attempt) {
    return std::min(options.max_backoff_seconds, options.backoff_seconds * std::pow(2.0, attempt));
}

// Negative times become 0. For the total time curl reads 0 as no limit, for connecting as its
// built-in default.
long milliseconds(double seconds) { return std::max(0L, std::lround(seconds * 1000.0)); }

} // namespace

Session::Session(SessionOptions options) : options_(std::move(options)) {
    ensure_curl_initialised();
    // No lock callbacks are registered on the share, so a session and its requests must stay on
    // one thread at a time.
    CURLSH *share = curl_share_init();
    CURL *jar = share ? curl_easy_init() : nullptr;
    if (!jar) {
        curl_share_cleanup(share);
        throw RuntimeError("Cannot create an HTTP session");
    }
    for (const curl_lock_data data :
         {CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION})
        curl_share_setopt(share, CURLSHOPT_SHARE, data);
    // The jar handle never performs a transfer. It gives the cookie methods access to the shared
    // cookies between requests, when no other easy handle exists.
    curl_easy_setopt(jar, CURLOPT_SHARE, share);
    curl_easy_setopt(jar, CURLOPT_COOKIEFILE, ""); // the in-memory cookie engine
    share_ = share;
    jar_ = jar;
}

Session::~Session() {
    curl_easy_cleanup(handle(jar_)); // before the share, which refuses to go while in use
    curl_share_cleanup(static_cast<CURLSH *>(share_));
}

void Session::set_header(const QByteArray &name, const QByteArray &value) {
    check_header_text(name);
    check_header_text(value);
    put_header(headers_, name, value);
}

// Checked here since the token later becomes part of a header line; an empty token means no
// Authorization header is added for it.
void Session::set_bearer_token(const QString &token) {
    check_header_text(token.toUtf8());
    token_ = token;
}

QList<QByteArray> Session::cookies() const {
    curl_slist *list = nullptr;
    curl_easy_getinfo(handle(jar_), CURLINFO_COOKIELIST, &list);
    // The caller must free the list curl returns. The lines are copied into QByteArrays, so they
    // outlive it; without cookies the list is null and the result empty.
    const Slist owner(list);
    QList<QByteArray> lines;
    for (curl_slist *item = list; item; item = item->next) lines.append(item->data);
    return lines;
}

void Session::set_cookie(const QByteArray &host, const QByteArray &name, const QByteArray &value) {
    for (const QByteArray &text : {host, name, value}) {
        check_header_text(text);
        // A tab separates the fields of a cookie line, so one inside a value would shift those
        // after it.
        if (text.contains('\t')) throw ValueError("Cookie fields may not contain tabs");
    }
    // Netscape cookie file format: domain, subdomains too, path, secure, expiry, name, value.
    // Expiry 0 makes it a session cookie.
    const QByteArray line = host + "\tFALSE\t/\tFALSE\t0\t" + name + "\t" + value;
    curl_easy_setopt(handle(jar_), CURLOPT_COOKIELIST, line.constData());
}

QByteArray Session::cookie_value(const QByteArray &name) const {
    for (const QByteArray &line : cookies()) {
        const QList<QByteArray> fields = line.split('\t');
        // Name and value are the sixth and seventh fields. The first match wins, whatever its host
        // or path.
        if (fields.size() >= 7 && fields.at(5) == name) return fields.at(6);
    }
    return {};
}

// Empties the shared store, so later requests send none of the old cookies; headers and token
// stay.
void Session::clear_cookies() { curl_easy_setopt(handle(jar_), CURLOPT_COOKIELIST, "ALL"); }

Response Session::get(const QString &url, const RequestOptions &options) {
    return request("GET", url, std::nullopt, options);
}
Response Session::head(const QString &url, const RequestOptions &options) {
    return request("HEAD", url, std::nullopt, options);
}
Response Session::post(const QString &url, const RequestBody &body, const RequestOptions &options) {
    return request("POST", url, body, options);
}
Response Session::put(const QString &url, const RequestBody &body, const RequestOptions &options) {
    return request("PUT", url, body, options);
}
Response Session::del(const QString &url, const RequestOptions &options) {
    return request("DELETE", url, std::nullopt, options);
}
Response Session::del(const QString &url, const RequestBody &body, const RequestOptions &options) {
    return request("DELETE", url, body, options);
}

Response Session::request(const QByteArray &method, const QString &url, const std::optional<RequestBody> &body,
                          const RequestOptions &options) {
    return perform(method, url, body, options, nullptr);
}

Response Session::download(const QString &url, const QString &target, const ProgressCallback &progress,
                           const RequestOptions &options) {
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) throw OSError("Cannot create folder: " + folder);
    DownloadTransfer transfer;
    // Placed beside the target, so an existing file there stays untouched while the transfer runs.
    transfer.temp_path = target + ".tmp";
    transfer.progress = &progress;
    const QByteArray temp_name = QFile::encodeName(transfer.temp_path);
    // O_TRUNC discards leftovers of an earlier run, and O_CLOEXEC keeps the descriptor out of
    // programs started meanwhile.
    transfer.fd = ::open(temp_name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (transfer.fd < 0)
        throw OSError("Cannot write " + transfer.temp_path + " (" + QString::fromLocal8Bit(std::strerror(errno)) + ")");
    try {
        Response response = perform("GET", url, std::nullopt, options, &transfer);
        // Must come before the commit: perform() can return an answer such as 404, whose body
        // never went into the file.
        response.raise_for_status();
        // Write errors that the system had delayed surface here, before the file is committed.
        if (::fsync(transfer.fd) != 0)
            throw OSError("Cannot write " + transfer.temp_path + " (" + QString::fromLocal8Bit(std::strerror(errno)) +
                          ")");
        ::close(transfer.fd);
        // Marks the descriptor as closed, so that the handler below does not close it again if the
        // commit throws.
        transfer.fd = -1;
        commit_temp_file(transfer.temp_path, target);
        return response;
    } catch (...) {
        if (transfer.fd >= 0) ::close(transfer.fd);
        ::unlink(temp_name.constData());
        throw;
    }
}

// Runs attempts until one gives an answer to return or an error to raise. With retries at 2 there
// are up to three attempts, numbered 0 to 2, and the calling thread sleeps between them.
Response Session::perform(const QByteArray &method, const QString &url, const std::optional<RequestBody> &body,
                          const RequestOptions &options, DownloadTransfer *download) {
    const int retries = std::max(0, options.retries.value_or(options_.retries));
    const QString what = QString::fromLatin1(method) + " " + loggable_url(url);
    for (int attempt = 0;; ++attempt) {
        const bool last = attempt >= retries;
        const QString attempts = attempt > 0 ? " after " + QString::number(attempt + 1) + " attempts" : QString();
        int code = CURLE_OK;
        Response response = perform_once(method, url, body, options, download, code);
        QString reason;
        if (code == CURLE_OK) {
            const bool server_error = response.status >= 500 && response.status <= 599;
            // With retries off, or for a method such as POST, the caller gets the 5xx answer
            // itself. Otherwise it is retried, and the last one becomes a ConnectionError, not a
            // Response.
            if (retries == 0 || !server_error || !is_idempotent(method)) return response;
            reason = "HTTP " + QString::number(response.status);
            if (last) throw ConnectionError(what + " failed" + attempts + ": " + reason);
        } else {
            reason = response.text(); // perform_once leaves curl's message in the body
            const Failure failure = classify(code, download);
            switch (failure) {
            case Failure::Timeout: throw TimeoutError(what + " timed out: " + reason);
            case Failure::Cancelled:
                // The callback's own exception takes precedence over the general cancellation
                // error.
                if (download->callback_error) std::rethrow_exception(download->callback_error);
                throw CancelledError("Download cancelled: " + loggable_url(url));
            case Failure::WriteFailed:
                throw OSError("Cannot write " + download->temp_path + " (" +
                              QString::fromLocal8Bit(std::strerror(download->write_errno)) + ")");
            case Failure::BadAddress: throw ValueError("Cannot use the address " + loggable_url(url) + ": " + reason);
            case Failure::Fatal: throw ConnectionError(what + " failed: " + reason);
            case Failure::NotConnected:
                // Retried for every method, POST included, because without a connection the server
                // cannot have received the request.
                if (last) throw NotConnectedError(what + " failed" + attempts + ": " + reason);
                break;
            case Failure::Broken:
                if (last || !is_idempotent(method)) throw ConnectionError(what + " failed" + attempts + ": " + reason);
                break;
            }
        }
        const double delay = backoff_delay(options_, attempt);
        log().warning("Retrying " + what + " in " + QString::number(delay) + " s (" + reason + ")");
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    }
}

// Makes one attempt. A curl failure is reported through curl_code with its message in the body and
// the status left at 0, so perform() can decide on a retry; exceptions thrown here are not
// retried.
Response Session::perform_once(const QByteArray &method, const QString &url, const std::optional<RequestBody> &body,
                               const RequestOptions &options, DownloadTransfer *download, int &curl_code) {
    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) throw RuntimeError("Cannot create an HTTP request");
    CURL *curl = easy.get();
    curl_easy_setopt(curl, CURLOPT_SHARE, share_);
    Response response;
    Exchange exchange;
    exchange.curl = curl;
    exchange.response = &response;
    exchange.download = download;
    exchange.options = &options;
    if (download) {
        // A failed attempt may have left part of the body in the file; the next one has to start
        // from an empty file at offset 0.
        if (::ftruncate(download->fd, 0) != 0 || ::lseek(download->fd, 0, SEEK_SET) != 0)
            throw OSError("Cannot write " + download->temp_path);
        download->received = 0;
    }

    const QByteArray address = url.toUtf8();
    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    // Keeps libcurl from using signals for time-outs, which would disturb a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    // Other schemes, also as the target of a redirect, fail with CURLE_UNSUPPORTED_PROTOCOL, which
    // ends as a ValueError.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options_.follow_redirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options_.user_agent.constData());
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, options_.verify_tls ? 1L : 0L);
    // The value 2 requires the certificate to match the host name; PEER above checks its chain of
    // trust.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, options_.verify_tls ? 2L : 0L);
    const QByteArray ca_bundle = QFile::encodeName(options_.ca_bundle);
    if (!ca_bundle.isEmpty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_bundle.constData());
    // The flag limits the warning to one per session, however many requests and retries follow.
    if (!options_.verify_tls && !warned_unverified_) {
        log().warning("TLS certificate checks are off for this session (first request: " + loggable_url(url) + ")");
        warned_unverified_ = true;
    }

    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     milliseconds(options.connect_timeout.value_or(options_.connect_timeout)));
    const double timeout = options.timeout.value_or(options_.timeout);
    if (download && !options.timeout) {
        // A download may rightly take longer than a request; it fails when it stalls instead.
        if (timeout > 0) {
            // Less than 1 byte per second for the whole period counts as a time-out. The period is
            // at least 1 second, because 0 would switch the check off.
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, std::lround(timeout)));
        }
    } else {
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, milliseconds(timeout));
    }
    // An empty string offers every encoding curl can decode, and on_body() then counts decoded
    // bytes against the limit. Downloads leave this out, so the bytes written can be compared with
    // Content-Length.
    if (!download) curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (options.chunk_size) curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, *options.chunk_size);
    // Set after the block above, so an explicit stall time replaces the one derived from the
    // timeout; for other requests it applies alongside the total limit.
    if (options.stall_timeout) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, std::lround(*options.stall_timeout)));
    }
    // An empty proxy also overrides the proxy environment variables, which curl would otherwise
    // follow.
    if (!options_.use_proxies) curl_easy_setopt(curl, CURLOPT_PROXY, "");
    if (options.connect_check) {
        curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, on_prerequest);
        curl_easy_setopt(curl, CURLOPT_PREREQDATA, &exchange);
    }

    if (method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        // Tells curl not to wait for a body; changing just the method name would leave it waiting
        // for the announced length.
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.constData());
    }
    // A POST without a body still needs an empty one set, or curl would try to read the data from
    // its read callback.
    if (body || method == "POST") {
        const char *data = body ? body->data.constData() : "";
        // The explicit size lets the data contain NUL bytes. Curl does not copy the data, so the
        // body must stay alive until the transfer ends.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? body->data.size() : 0));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, data);
    }

    // Works on a copy, so additions for this request do not stay on the session. Later entries
    // win: session headers, token, content type, then the request's own headers.
    HeaderList headers = headers_;
    if (!token_.isEmpty()) put_header(headers, "Authorization", "Bearer " + token_.toUtf8());
    if (body && !body->content_type.isEmpty()) put_header(headers, "Content-Type", body->content_type);
    for (const auto &[name, value] : options.headers) {
        check_header_text(name);
        check_header_text(value);
        put_header(headers, name, value);
    }
    Slist header_list;
    auto add_line = [&](const QByteArray &line) {
        // On failure the old list is intact and still owned by header_list. On success the result
        // includes the old nodes, so ownership is released before the reset, which would otherwise
        // free them.
        curl_slist *grown = curl_slist_append(header_list.get(), line.constData());
        if (!grown) throw RuntimeError("Out of memory building HTTP headers");
        (void)header_list.release();
        header_list.reset(grown);
    };
    for (const auto &[name, value] : headers) add_line(name + ": " + value);
    add_line("Expect:"); // no "100-continue" round trip before a body
    // Curl keeps the pointer without copying the list, so header_list must live until the transfer
    // is over.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());

    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    if (download) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);
        // Progress calls are off by default; without this on_progress() would never run.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }

    CURLcode code = curl_easy_perform(curl);
    // Checked before the curl code, which would show just an aborted transfer and could lead
    // perform() to retry a connection the check had refused.
    if (exchange.check_error) std::rethrow_exception(exchange.check_error);
    if (exchange.too_large)
        throw ResponseTooLargeError("The answer of " + loggable_url(url) + " exceeds " +
                                    QString::number(*options.max_body_bytes) + " bytes");
    // The cut was deliberate, so the caller gets a normal answer with its real status and a
    // shortened body.
    if (exchange.truncated && code == CURLE_WRITE_ERROR) code = CURLE_OK;
    curl_code = code;
    char *effective = nullptr;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
    // The string belongs to the easy handle and is copied before that goes away.
    response.url = effective ? QString::fromUtf8(effective) : url;
    const long status = current_status(curl);
    if (code != CURLE_OK) {
        // The error buffer has more detail but can be empty, in which case the general text for
        // the code is used.
        response.body = error_text[0] ? QByteArray(error_text) : QByteArray(curl_easy_strerror(code));
        return response;
    }
    response.status = static_cast<int>(status);
    return response;
}

} // namespace eklo::core::http
