#pragma once
// The reader application: its configuration, session and account, the start-up road up to the
// main reader window, and the saving of session and configuration at the end.
#include "eklo_reader/auth/auth_manager.h"
#include "eklo_reader/auth/flask_users_repository.h"
#include "eklo_reader/auth/server_health.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/data_source_choice.h"
#include "eklo_reader/core/session_manager.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace eklo::reader {

// What start-up decided, handed to the main reader window.
struct StartupResult {
    QString data_source;                   // SOURCE_SQLITE, SOURCE_SERVER, or empty: none yet
    std::optional<QString> bookshelf_path; // the local bookshelf file when there is one
    bool guest = true;
};

struct ReaderAppOptions {
    QString config_path; // empty: in the state folder
    QString shipped_config_path;
    QString session_path;
    QString server_url; // empty: resolve_server_url()
    QString ca_file;    // certificate authority of a server with its own certificate
    HealthCheckOptions health;
};

class ReaderApp {
public:
    // Asks the user to choose between the local bookshelf and the server; SOURCE_SQLITE,
    // SOURCE_SERVER or empty (cancelled).
    using SourceChooser = std::function<QString(QWidget *parent)>;
    // Shows the sign-in dialog; true when the user signed in (or chose to go on as a guest).
    using SignInPrompt = std::function<bool(QWidget *parent, ReaderApp &app)>;
    // Makes the main reader window after start-up.
    using MainWindowFactory = std::function<std::unique_ptr<QWidget>(ReaderApp &app, const StartupResult &start)>;

    explicit ReaderApp(ReaderAppOptions options = {});
    ~ReaderApp();
    ReaderApp(const ReaderApp &) = delete;
    ReaderApp &operator=(const ReaderApp &) = delete;

    // The start-up road up to the main window: load the session, verify its token (a failed check
    // clears the session) or enter guest mode, choose the data source, sign in a guest who chose
    // the server.
    StartupResult start(QWidget *root);
    // start() with a hidden root window, then the main window and its event loop; saves the
    // session and the configuration at the end. The exit code of the event loop.
    int run();
    void quit();
    void save_state();

    // The local bookshelf file: "$EKLO_BOOK_DB_PATH", else the configuration's "database.path" or
    // "database.last_sqlite_path", when the file exists.
    std::optional<QString> local_bookshelf_path() const;
    bool server_available() const;

    std::unique_ptr<ConfigManager> config;
    std::unique_ptr<SessionManager> session;
    std::unique_ptr<FlaskUsersRepository> users_repo; // null when it could not be made
    std::unique_ptr<AuthManager> auth;
    QPointer<QWidget> main_window;
    QString interface_language;
    QString log_file;

    SourceChooser choose_source;
    SignInPrompt sign_in;
    MainWindowFactory make_main_window;

private:
    ReaderAppOptions options_;
    std::unique_ptr<QWidget> owned_main_window_;
};

} // namespace eklo::reader
