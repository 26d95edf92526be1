#include "eklo_reader/core/reader_app.h"

#include "eklo_core/logging.h"
#include "eklo_core/permissions.h"
#include "eklo_reader/auth/login_dialog.h"
#include "eklo_reader/core/reader_logging.h"

#include <QApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QMessageBox>
#include <QPushButton>
#include <QThreadPool>
#include <QWidget>

namespace eklo::reader {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger("eklo.reader.app");
    return logger;
}

QString ask_source(QWidget *parent) {
    QMessageBox box(QMessageBox::Question, "Choose Database Source",
                    "Select which database you want to use:", QMessageBox::NoButton, parent);
    QPushButton *local = box.addButton(QString::fromUtf8("📁 Local SQLite Database"), QMessageBox::AcceptRole);
    QPushButton *server = box.addButton(QString::fromUtf8("🌐 Remote PostgreSQL Server"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.exec();
    if (box.clickedButton() == local) return SOURCE_SQLITE;
    if (box.clickedButton() == server) return SOURCE_SERVER;
    return {};
}

bool show_sign_in(QWidget *parent, ReaderApp &app) {
    if (!app.users_repo) return false;
    LoginDialog dialog(parent, app.auth.get(), app.users_repo.get());
    dialog.wait();
    return dialog.authenticated;
}

QList<int> guest_books(const ConfigManager &config) {
    return core::book_id_list(config.get("guest.allowed_books").toVariant()).value_or(QList<int>{});
}

} // namespace

ReaderApp::ReaderApp(ReaderAppOptions options)
    : choose_source(ask_source), sign_in(show_sign_in), options_(std::move(options)) {
    config = std::make_unique<ConfigManager>(options_.config_path, options_.shipped_config_path);
    if (config->get("guest.allowed_books").isNull()) config->set("guest.allowed_books", QJsonArray{1});
    log_file = setup_reader_logging(*config);
    interface_language = config->get("interface_language", "en").toString();
    session = std::make_unique<SessionManager>(options_.session_path);
    try {
        auto client = std::make_unique<ServerAuthClient>(options_.server_url);
        client->api.ca_file = options_.ca_file;
        users_repo = std::make_unique<FlaskUsersRepository>(std::move(client));
    } catch (const std::exception &e) {
        log().error(QStringLiteral("The sign-in service could not be set up: ") + QString::fromUtf8(e.what()));
    }
    auth = std::make_unique<AuthManager>(users_repo.get(), guest_books(*config));
    log().info(QStringLiteral("Eklo Vuvaro starting; log file %1").arg(log_file));
}

ReaderApp::~ReaderApp() = default;

std::optional<QString> ReaderApp::local_bookshelf_path() const {
    QStringList candidates{qEnvironmentVariable("EKLO_BOOK_DB_PATH")};
    candidates << config->get("database.path").toString() << config->get("database.last_sqlite_path").toString();
    for (const QString &path : candidates)
        if (!path.isEmpty() && QFileInfo(path).isFile()) return QFileInfo(path).absoluteFilePath();
    return std::nullopt;
}

bool ReaderApp::server_available() const {
    if (!users_repo) return false;
    HealthCheckOptions health = options_.health;
    if (health.ca_file.isEmpty()) health.ca_file = options_.ca_file;
    return check_server_health(users_repo->client->SERVER_URL, health);
}

StartupResult ReaderApp::start(QWidget *root) {
    StartupResult result;
    // A saved sign-in counts only when the server still accepts its token.
    if (const auto saved = session->get_user_session()) {
        bool verified = false;
        if (users_repo && users_repo->client->token()) verified = users_repo->client->verify_token();
        if (verified) {
            const QVariantMap user = users_repo->client->cached_user().value_or(*saved);
            auth->set_current_user(user, true);
            session->save_user_session(user.value("user_id", -1).toInt(), user.value("username").toString(),
                                       user.value("access_level", "full").toString(), user.value("allowed_books"),
                                       core::normalize_permissions(user.value("permissions")));
            session->state.insert("session_expires_at",
                                  users_repo->client->token_cache().value("expires_at").toString());
            session->save();
            log().info("Signed in as " + user.value("username").toString());
        } else {
            log().info("The saved sign-in is no longer valid; continuing as a guest");
            session->clear_user_session();
        }
    }
    if (!auth->current_user()) auth->activate_guest_mode();

    const std::optional<QString> shelf = local_bookshelf_path();
    result.bookshelf_path = shelf;
    const QString saved_pref = config->get("data_source").toString();
    const std::optional<QString> preference = saved_pref.isEmpty() ? std::nullopt : std::optional<QString>(saved_pref);
    SourceAvailability available{shelf.has_value(), false};
    // The server is asked only when its answer can change the choice.
    if (!(preference == SOURCE_SQLITE && available.local)) available.server = server_available();

    QString chosen;
    switch (decide_data_source(preference, available, auth->is_guest_mode())) {
    case SourceDecision::Local: chosen = SOURCE_SQLITE; break;
    case SourceDecision::Server: chosen = SOURCE_SERVER; break;
    case SourceDecision::Ask: chosen = choose_source ? choose_source(root) : QString(); break;
    case SourceDecision::None: break;
    }
    if (chosen == SOURCE_SERVER && auth->is_guest_mode()) {
        const bool signed_in = sign_in && sign_in(root, *this);
        if (!signed_in) {
            log().info("Sign-in cancelled; the server is not used");
            chosen = available.local ? QString(SOURCE_SQLITE) : QString();
            if (!auth->current_user()) auth->activate_guest_mode();
        } else if (auth->current_user() && !auth->is_guest_mode()) {
            const QVariantMap &user = *auth->current_user();
            session->save_user_session(user.value("user_id", -1).toInt(), user.value("username").toString(),
                                       user.value("access_level", "full").toString(), user.value("allowed_books"),
                                       core::normalize_permissions(user.value("permissions")));
        }
    }
    if (!chosen.isEmpty()) config->set("data_source", chosen);
    result.data_source = chosen;
    result.guest = auth->is_guest_mode();
    log().info(QStringLiteral("Data source: %1").arg(chosen.isEmpty() ? QString("none") : chosen));
    return result;
}

int ReaderApp::run() {
    StartupResult result;
    {
        auto root = std::make_unique<QWidget>();
        root->setWindowTitle("Eklo Vuvaro");
        result = start(root.get());
    } // the hidden root is gone before the main window appears
    int code = 0;
    if (!make_main_window) {
        log().warning("No main reader window is available in this build");
    } else {
        owned_main_window_ = make_main_window(*this, result);
        main_window = owned_main_window_.get();
        if (main_window) {
            main_window->show();
            code = QApplication::exec();
        }
    }
    // Workers report to the main thread; let them finish before the windows and the state go.
    QThreadPool::globalInstance()->waitForDone();
    save_state();
    owned_main_window_.reset();
    return code;
}

void ReaderApp::quit() {
    if (main_window) main_window->close();
    QApplication::quit();
}

void ReaderApp::save_state() {
    session->save();
    config->save();
}

} // namespace eklo::reader
