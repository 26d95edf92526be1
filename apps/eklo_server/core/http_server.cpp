#include "apps/eklo_server/core/http_server.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <QFile>
#include <QJsonDocument>
#include <QUrl>
#include <httplib.h>

namespace eklo::server {

namespace {

constexpr size_t MAX_PATH_LENGTH = 2048;
constexpr qint64 CHUNK = 64 * 1024;

const core::Logger &log()
{
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.server.http"));
    return logger;
}

void write_json(httplib::Response &res, int status, const QJsonObject &body)
{
    res.status = status;
    const QByteArray text = QJsonDocument(body).toJson(QJsonDocument::Compact);
    res.set_content(text.toStdString(), "application/json; charset=utf-8");
}

// Paths that carry a credential are logged without it.
QString loggable_path(const QString &path)
{
    static const QString packages = QStringLiteral("/api/reader/packages/");
    if (path.startsWith(packages))
        return packages + QStringLiteral("<ticket>");
    return path.left(200);
}

ApiRequest to_api_request(const httplib::Request &req)
{
    ApiRequest r;
    r.method = QString::fromStdString(req.method);
    r.path = QString::fromStdString(req.path);
    for (const auto &[key, value] : req.params)
        r.query.insert(QString::fromStdString(key), QString::fromStdString(value));
    r.authorization = QString::fromStdString(req.get_header_value("Authorization"));
    r.body = QByteArray::fromStdString(req.body);
    r.remote_address = QString::fromStdString(req.remote_addr);
    return r;
}

void stream_file(httplib::Response &res, const ApiDownload &d, std::shared_ptr<std::atomic<bool>> stopping,
                 int delay_ms)
{
    auto file = std::make_shared<QFile>(d.file_path);
    if (!file->open(QIODevice::ReadOnly)) {
        log().error(QStringLiteral("Cannot open %1 for download").arg(d.file_path));
        write_json(res, 500, {{QStringLiteral("error"), QStringLiteral("Internal server error")}});
        return;
    }
    const auto size = static_cast<size_t>(file->size());
    res.set_content_provider(
        size, d.content_type.toStdString(),
        [file, stopping, delay_ms](size_t offset, size_t length, httplib::DataSink &sink) {
            if (delay_ms > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            if (stopping->load() || !file->seek(static_cast<qint64>(offset)))
                return false;
            const QByteArray chunk = file->read(std::min<qint64>(CHUNK, static_cast<qint64>(length)));
            if (chunk.isEmpty())
                return false;
            return sink.write(chunk.constData(), static_cast<size_t>(chunk.size()));
        },
        [file](bool) { file->close(); });
}

} // namespace

HttpServer::HttpServer(ApiService &service, HttpServerOptions options)
    : service_(service), options_(std::move(options))
{
    tls_ = !options_.cert_path.isEmpty() || !options_.key_path.isEmpty();
    if (tls_) {
        if (options_.cert_path.isEmpty() || options_.key_path.isEmpty())
            throw core::ValueError(QStringLiteral("HTTPS needs both a certificate and a key"));
        auto ssl = std::make_unique<httplib::SSLServer>(QFile::encodeName(options_.cert_path).constData(),
                                                        QFile::encodeName(options_.key_path).constData());
        if (!ssl->is_valid())
            throw core::RuntimeError(QStringLiteral("Cannot load the TLS certificate or key"));
        server_ = std::move(ssl);
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    install_handlers();
}

HttpServer::~HttpServer()
{
    stop();
}

void HttpServer::install_handlers()
{
    server_->set_payload_max_length(static_cast<size_t>(options_.max_body_bytes));
    server_->set_keep_alive_timeout(2);
    server_->set_read_timeout(30);
    server_->set_write_timeout(60);

    server_->set_pre_routing_handler([](const httplib::Request &req, httplib::Response &res) {
        if (req.path.size() > MAX_PATH_LENGTH) {
            write_json(res, 414, {{QStringLiteral("error"), QStringLiteral("Request path too long")}});
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    const auto handler = [this](const httplib::Request &req, httplib::Response &res) {
        const ApiRequest request = to_api_request(req);
        const ApiResponse answer = service_.handle(request);
        for (auto it = answer.headers.cbegin(); it != answer.headers.cend(); ++it)
            res.set_header(it.key().toStdString(), it.value().toStdString());
        if (answer.is_download) {
            const ApiDownload &d = answer.download;
            res.status = 200;
            if (!d.filename.isEmpty())
                res.set_header("Content-Disposition",
                               ("attachment; filename=\"" + d.filename + "\"").toStdString());
            if (d.file_path.isEmpty())
                res.set_content(d.bytes.toStdString(), d.content_type.toStdString());
            else
                stream_file(res, d, stopping_, options_.download_chunk_delay_ms);
        } else {
            write_json(res, answer.status, answer.json);
        }
        log().log(res.status >= 400 ? core::LogLevel::Info : core::LogLevel::Debug,
                  QStringLiteral("%1 %2 %3").arg(request.method, loggable_path(request.path)).arg(res.status));
    };
    for (const char *pattern : {"/.*"}) {
        server_->Get(pattern, handler);
        server_->Post(pattern, handler);
        server_->Put(pattern, handler);
        server_->Patch(pattern, handler);
        server_->Delete(pattern, handler);
    }

    // Answers the library itself made (413, 400 for a bad request line, ...) get a JSON body too.
    server_->set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request &, httplib::Response &res) -> httplib::Server::HandlerResponse {
        if (!res.body.empty() || res.content_length_ > 0)
            return httplib::Server::HandlerResponse::Unhandled;
        QString message = QStringLiteral("Bad request");
        if (res.status == 413)
            message = QStringLiteral("Request body too large");
        else if (res.status == 404)
            message = QStringLiteral("Not found");
        else if (res.status >= 500)
            message = QStringLiteral("Internal server error");
        write_json(res, res.status, {{QStringLiteral("error"), message}});
        return httplib::Server::HandlerResponse::Handled;
    }));
    server_->set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        write_json(res, 500, {{QStringLiteral("error"), QStringLiteral("Internal server error")}});
    });
}

int HttpServer::bind()
{
    const std::string host = options_.host.toStdString();
    if (options_.port == 0) {
        port_ = server_->bind_to_any_port(host);
        if (port_ <= 0)
            throw core::ConnectionError(QStringLiteral("Cannot listen on ") + options_.host);
    } else {
        if (!server_->bind_to_port(host, options_.port))
            throw core::ConnectionError(QStringLiteral("Cannot listen on %1:%2").arg(options_.host).arg(options_.port));
        port_ = options_.port;
    }
    if (service_.config().public_url.isEmpty())
        service_.set_public_url(base_url());
    return port_;
}

QString HttpServer::base_url() const
{
    QString host = options_.host;
    if (host == QLatin1String("0.0.0.0"))
        host = QStringLiteral("127.0.0.1");
    else if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return QStringLiteral("%1://%2:%3").arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"), host).arg(port_);
}

void HttpServer::serve()
{
    log().info(QStringLiteral("Serving %1").arg(base_url()));
    server_->listen_after_bind();
}

int HttpServer::start_in_background()
{
    const int port = bind();
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Wait until the accept loop runs, so a stop() right after cannot be missed.
    for (int i = 0; i < 5000 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port;
}

void HttpServer::stop()
{
    stopping_->store(true);
    if (server_)
        server_->stop();
    if (thread_.joinable())
        thread_.join();
}

} // namespace eklo::server
