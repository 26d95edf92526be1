/*
 * Turns the program's arguments into one run of a command and an exit status. run_command_line
 * parses them and passes them to serve, which builds the account store, service and HTTP server
 * and blocks until a stop, or to admin, which carries out one account command and returns. Both
 * open the store through open_store and take settings from config_from, so equal options give both
 * the same service settings. The option helpers throw core::ValueError for a bad value, which
 * becomes status 2; other core errors become status 1.
 */
#include "apps/eklo_server/core/command_line.h"

#include "apps/eklo_server/core/api_service.h"
#include "apps/eklo_server/core/bookshelf.h"
#include "apps/eklo_server/core/download_links.h"
#include "apps/eklo_server/core/http_server.h"
#include "apps/eklo_server/core/mail_dir_delivery.h"
#include "apps/eklo_server/core/package_store.h"
#include "apps/eklo_server/core/postgres_account_store.h"
#include "apps/eklo_server/core/sqlite_account_store.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <csignal>
#include <memory>
#include <pthread.h>
#include <set>
#include <thread>

namespace eklo::server {

namespace {

// Printed to err when the arguments cannot be parsed, when there is not exactly one command, or
// when the database choice is unclear. The names here are plain text, so a renamed option has to
// be changed here and in Options.
const QString USAGE = QStringLiteral(
    "Usage: eklo_server COMMAND [options]\n"
    "Commands:\n"
    "  serve        run the server (--db, --host, --port (0: a free one), --port-file, --cert, --key,\n"
    "               --bookshelf, --package-dir, --pdf-dir, --public-url, --mail-dir, --token-days,\n"
    "               --no-register, --log-file,\n"
    "               --login-max-failures, --login-max-failures-per-address, --login-max-failures-per-name,\n"
    "               --login-backoff, --max-connections, --max-connections-per-address,\n"
    "               --max-downloads-per-address, --link-key-file)\n"
    "  user-add     create an account (--username, --email, --full-access, --password-stdin);\n"
    "               without a password it prints a set-up token\n"
    "  grant        let an account read books (--username, --book ID ...)\n"
    "  revoke       take books away from an account (--username, --book ID ...)\n"
    "  subscribe    give an account a library subscription (--username, --plan, --days, --max-loans,\n"
    "               --loan-days, --max-renewals)\n"
    "  products     switch products and flags (--username, --reader, --study, --games-db, --problems,\n"
    "               --study-web, --full-access-flag, --disabled; each on or off)\n"
    "  issue-reset  print a password reset token for an account (--username)\n"
    "Every command takes --db PATH, the account database (SQLite, created when missing), or the\n"
    "PostgreSQL options --pg-database, --pg-host, --pg-port, --pg-user and --pg-schema with the\n"
    "password in the environment variable EKLO_SERVER_PG_PASSWORD.\n");

inline constexpr const char *PG_PASSWORD_ENV = "EKLO_SERVER_PG_PASSWORD";

// One option list shared by all commands: grant with --port 1 still parses, and the port is simply
// not read. The defaults named in the help texts are only words; the working ones are the
// fallbacks passed to int_option, the checks in the code below, or the initial values of the
// settings structs.
struct Options {
    QCommandLineParser parser;
    Options() {
        parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The command"));
        // An option added through value needs an argument and fails to parse without one; one
        // added through flag takes none and is read with isSet alone.
        const auto value = [this](const char *name, const char *help) {
            parser.addOption(QCommandLineOption(QLatin1String(name), QLatin1String(help), QStringLiteral("value")));
        };
        const auto flag = [this](const char *name, const char *help) {
            parser.addOption(QCommandLineOption(QLatin1String(name), QLatin1String(help)));
        };
        value("db", "Account database file");
        value("pg-database", "PostgreSQL database of the accounts");
        value("pg-host", "PostgreSQL host (default 127.0.0.1)");
        value("pg-port", "PostgreSQL port (default 5432)");
        value("pg-user", "PostgreSQL user");
        value("pg-schema", "PostgreSQL schema (default eklo_server)");
        value("host", "Address to listen on (default 127.0.0.1)");
        value("port", "Port to listen on (default 8443; 0: a free port the system chooses)");
        value("port-file", "File the port listened on is written to once the server listens (whole, for port 0)");
        value("cert", "TLS certificate (PEM)");
        value("key", "TLS private key (PEM)");
        value("bookshelf", "Bookshelf SQLite file whose books are served");
        value("package-dir", "Folder of book packages");
        value("pdf-dir", "Folder of the books' PDF files");
        value("public-url", "Base address of package links (https://...)");
        value("mail-dir", "Folder for password reset messages");
        value("link-key-file", "File of the key that signs download links (default: <db>.link-key, made when missing)");
        value("token-days", "Lifetime of sign-in tokens in days (default 30)");
        value("log-file", "Log file");
        value("pbkdf2-iterations", "Password hash cost");
        flag("no-register", "Refuse registrations");
        value("login-max-failures", "Failed sign-ins per name from one address before a back-off (default 5)");
        value("login-max-failures-per-name",
              "Failed sign-ins per name from all addresses before a back-off for addresses that failed (default 50)");
        value("login-max-failures-per-address", "Failed sign-ins per client address before a back-off (default 20)");
        value("login-backoff", "First back-off after repeated failed sign-ins, seconds (default 60)");
        value("max-connections", "Open connections at most (default 4096)");
        value("max-connections-per-address", "Open connections per client address at most (default 64)");
        value("max-downloads-per-address", "Downloads sent at once per client address at most (default 8)");
        value("username", "Account name");
        value("email", "E-mail address");
        flag("full-access", "The account may read every book");
        flag("password-stdin", "Read the password from standard input");
        value("book", "Book id (repeatable)");
        value("plan", "Subscription plan name (default basic)");
        value("days", "Subscription length in days (default 365)");
        value("max-loans", "Loans at a time (default 3)");
        value("loan-days", "Loan length in days (default 14)");
        value("max-renewals", "Renewals per loan (default 2)");
        // These take a value instead of being flags so that "not given" stays distinct from "off":
        // products changes only the switches that were named.
        for (const char *p : {"reader", "study", "games-db", "problems", "study-web", "full-access-flag", "disabled"})
            value(p, "on or off");
    }
};

// Ends the command with exit status 2, as run_command_line catches ValueError. Because it is
// [[noreturn]], functions such as switch_option and admin can end with it instead of a return
// value.
[[noreturn]] void usage_error(const QString &message) { throw core::ValueError(message); }

// Both bounds are allowed values. With 0 to 65535, "70000" is refused for its range, and "80x" or
// an empty value because toInt fails. The fallback is returned as it is, without a range check, so
// callers must pass a sensible one.
int int_option(const QCommandLineParser &p, const QString &name, int fallback, int min, int max) {
    if (!p.isSet(name)) return fallback;
    bool ok = false;
    const int v = p.value(name).toInt(&ok);
    if (!ok || v < min || v > max)
        usage_error(QStringLiteral("--%1 must be a whole number from %2 to %3").arg(name).arg(min).arg(max));
    return v;
}

// Three results: true, false, or nullopt when the option is absent, which callers take as "leave
// as it is". Letter case does not matter, and a word outside the two lists is an error, not off.
std::optional<bool> switch_option(const QCommandLineParser &p, const QString &name) {
    if (!p.isSet(name)) return std::nullopt;
    const QString v = p.value(name).toLower();
    if (v == QLatin1String("on") || v == QLatin1String("yes") || v == QLatin1String("true")) return true;
    if (v == QLatin1String("off") || v == QLatin1String("no") || v == QLatin1String("false")) return false;
    usage_error(QStringLiteral("--%1 takes on or off").arg(name));
}

// Accepts repeated options and comma lists alike: "--book 3,5 --book 5" gives {3, 5}, as the set
// drops duplicates and empty parts between commas are skipped. One bad id throws, so the caller
// gets a complete set or none. "--book ," leaves no ids and is refused too.
std::set<qint64> book_options(const QCommandLineParser &p) {
    std::set<qint64> ids;
    for (const QString &value : p.values(QStringLiteral("book")))
        for (const QString &part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const auto id = parse_id(part.trimmed());
            if (!id) usage_error(QStringLiteral("Invalid book id: ") + part);
            ids.insert(*id);
        }
    if (ids.empty()) usage_error(QStringLiteral("Give at least one --book"));
    return ids;
}

// Relies on run_command_line having checked that exactly one of --db and --pg-database is set, so
// without the latter --db has been given.
std::unique_ptr<AccountStore> open_store(const QCommandLineParser &p) {
    if (!p.isSet(QStringLiteral("pg-database")))
        return std::make_unique<SqliteAccountStore>(p.value(QStringLiteral("db")));
    PostgresSettings pg;
    pg.database = p.value(QStringLiteral("pg-database"));
    // Host and schema are assigned only when given, which leaves the defaults of PostgresSettings
    // in place; assigning an unset option would overwrite them with an empty string.
    if (p.isSet(QStringLiteral("pg-host"))) pg.host = p.value(QStringLiteral("pg-host"));
    pg.port = int_option(p, QStringLiteral("pg-port"), 5432, 1, 65535);
    pg.user = p.value(QStringLiteral("pg-user"));
    if (p.isSet(QStringLiteral("pg-schema"))) pg.schema = p.value(QStringLiteral("pg-schema"));
    // Comes from the environment, not from an option, as command-line arguments can show up in
    // process listings.
    pg.password = qEnvironmentVariable(PG_PASSWORD_ENV);
    return std::make_unique<PostgresAccountStore>(pg);
}

// Returns a copy of the record as it is now; later changes through the store do not alter it. An
// absent option and an unknown name both end as usage errors, so callers get an existing account.
UserRecord user_option(AccountStore &store, const QCommandLineParser &p) {
    if (!p.isSet(QStringLiteral("username"))) usage_error(QStringLiteral("--username is required"));
    const auto user = store.find_user_by_name(p.value(QStringLiteral("username")).trimmed());
    if (!user) usage_error(QStringLiteral("No such user: ") + p.value(QStringLiteral("username")));
    return *user;
}

// Shared by serve and admin, so it must stay free of side effects such as making the link key
// file; serve adds that key itself.
ServerConfig config_from(const QCommandLineParser &p) {
    ServerConfig config;
    // Days become seconds: the default 30 gives 2592000.
    config.token_lifetime = qint64(int_option(p, QStringLiteral("token-days"), 30, 1, 3650)) * 24 * 3600;
    config.pbkdf2_iterations = int_option(p, QStringLiteral("pbkdf2-iterations"), config.pbkdf2_iterations, 1000,
                                          10000000);
    config.registration_enabled = !p.isSet(QStringLiteral("no-register"));
    // Mind the names: --login-max-failures sets max_failures_per_name, the limit for a name from
    // one address, while --login-max-failures-per-name sets max_failures_per_name_all_addresses
    // further down.
    config.login_limits.max_failures_per_name = int_option(p, QStringLiteral("login-max-failures"),
                                                           config.login_limits.max_failures_per_name, 1, 1000000);
    config.login_limits.max_failures_per_address = int_option(p, QStringLiteral("login-max-failures-per-address"),
                                                              config.login_limits.max_failures_per_address, 1, 1000000);
    config.login_limits.max_failures_per_name_all_addresses = int_option(
        p, QStringLiteral("login-max-failures-per-name"), config.login_limits.max_failures_per_name_all_addresses, 1,
        1000000);
    config.login_limits.backoff = int_option(p, QStringLiteral("login-backoff"), int(config.login_limits.backoff), 1,
                                             86400);
    // Keeps the cap from falling below the first back-off: with --login-backoff 86400, a smaller
    // max_backoff is raised to 86400.
    config.login_limits.max_backoff = std::max(config.login_limits.max_backoff, config.login_limits.backoff);
    // All trailing slashes are cut, not just one. An unset option gives an empty string, which
    // ends the loop at once.
    config.public_url = p.value(QStringLiteral("public-url"));
    while (config.public_url.endsWith(QLatin1Char('/'))) config.public_url.chop(1);
    if (p.isSet(QStringLiteral("mail-dir"))) {
        const QString dir = p.value(QStringLiteral("mail-dir"));
        // The folder is captured by value because the callback lives on in the config after this
        // function has returned.
        config.reset_delivery = [dir](const PasswordResetMessage &m) { write_reset_message(dir, m); };
    }
    return config;
}

// The key that signs download links, the same at every start so that links outlive a restart.
QByteArray link_key(const QCommandLineParser &p, QTextStream &out) {
    // A named key file wins with either kind of database.
    if (p.isSet(QStringLiteral("link-key-file")))
        return load_or_create_link_key(p.value(QStringLiteral("link-key-file")));
    // With SQLite the key sits beside the database: accounts.db gets accounts.db.link-key.
    if (!p.isSet(QStringLiteral("pg-database")))
        return load_or_create_link_key(p.value(QStringLiteral("db")) + QStringLiteral(".link-key"));
    // A PostgreSQL database has no local path to put a key beside. The empty key returned here is
    // one that DownloadLinks replaces with random bytes, which no later run can repeat.
    out << "Warning: no --link-key-file given; download links stop working when the server stops" << Qt::endl;
    return {};
}

// SIGINT and SIGTERM stop the server from a thread of their own (a signal handler may not).
void serve_until_signal(HttpServer &server) {
    // The signals are blocked before the waiter starts because a new thread inherits its creator's
    // mask. sigwait needs them blocked, and an unblocked SIGTERM would by default end the process
    // without server.stop().
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::thread waiter([&server, stop_signals] {
        int received = 0;
        sigwait(&stop_signals, &received);
        server.stop();
    });
    // Blocks this thread until the server ends, either through the waiter's stop() or by itself.
    // In the second case the waiter is still in sigwait, and it calls stop() after serve() has
    // returned, so stop() must tolerate that.
    server.serve();
    // The server ended by itself: wake the waiter so it can finish.
    pthread_kill(waiter.native_handle(), SIGTERM);
    // Needed before the thread object goes out of scope: destroying a joinable std::thread ends
    // the process. It also keeps the server reference valid for as long as the waiter uses it.
    waiter.join();
}

// A folder option, when given, names a folder that exists: a file's name or a typing mistake
// would otherwise only show when a book or a message is first asked for.
void check_folder_option(const QCommandLineParser &p, const QString &name) {
    // An absent option passes, as the folders are optional.
    if (!p.isSet(name)) return;
    const QFileInfo folder(p.value(name));
    if (!folder.exists())
        throw core::ValueError(QStringLiteral("--%1: the folder %2 does not exist").arg(name, folder.filePath()));
    if (!folder.isDir())
        throw core::ValueError(QStringLiteral("--%1: %2 is a file, not a folder").arg(name, folder.filePath()));
}

// Order matters here: logging first, then the folder checks, then the store, so a mistyped folder
// stops the start before a database is opened or a key file made. Local objects are destroyed in
// reverse order, so the server goes before the service, and the service before the store,
// bookshelf and packages it was given.
int serve(const QCommandLineParser &p, QTextStream &out) {
    core::LogConfig log_config;
    log_config.file_path = p.value(QStringLiteral("log-file"));
    core::configure_logging(log_config);
    for (const char *name : {"package-dir", "pdf-dir", "mail-dir"}) check_folder_option(p, QString::fromLatin1(name));
    if (p.isSet(QStringLiteral("mail-dir"))) {
        if (const int removed = remove_stale_reset_temporaries(p.value(QStringLiteral("mail-dir"))))
            out << "Removed " << removed << " unfinished reset message file(s) left by an earlier run" << Qt::endl;
    }

    const std::unique_ptr<AccountStore> store_owner = open_store(p);
    AccountStore &store = *store_owner;
    // Stays null without --bookshelf, and the service is then built with a null bookshelf. In that
    // case --pdf-dir is checked as a folder but otherwise not used.
    std::unique_ptr<Bookshelf> bookshelf;
    if (p.isSet(QStringLiteral("bookshelf")))
        bookshelf = std::make_unique<Bookshelf>(p.value(QStringLiteral("bookshelf")),
                                                p.value(QStringLiteral("pdf-dir")));
    PackageStore packages(p.value(QStringLiteral("package-dir")));
    ServerConfig config = config_from(p);
    // Set here and not in config_from, so that an admin command neither creates a key file nor
    // prints the warning about a missing one. It must happen before the config is moved into the
    // service.
    config.link_key = link_key(p, out);
    ApiService service(store, bookshelf.get(), packages, std::move(config));

    HttpServerOptions options;
    options.host = p.isSet(QStringLiteral("host")) ? p.value(QStringLiteral("host")) : QStringLiteral("127.0.0.1");
    options.port = int_option(p, QStringLiteral("port"), 8443, 0, 65535);
    options.cert_path = p.value(QStringLiteral("cert"));
    options.key_path = p.value(QStringLiteral("key"));
    // The struct's own initial value serves as the fallback, so the default is kept in
    // HttpServerOptions alone; the same goes for the two limits below.
    options.max_connections = int_option(p, QStringLiteral("max-connections"), options.max_connections, 1, 1000000);
    options.max_connections_per_address = int_option(p, QStringLiteral("max-connections-per-address"),
                                                     options.max_connections_per_address, 1, 1000000);
    options.max_downloads_per_address = int_option(p, QStringLiteral("max-downloads-per-address"),
                                                   options.max_downloads_per_address, 1, 1000000);
    HttpServer server(service, options);
    // Binding comes before the port file and the "Listening" line: with --port 0 the real port is
    // known only now, and a failed bind must not announce a port.
    server.bind();
    // Written under a temporary name and renamed: a reader that finds the file finds the whole port.
    if (p.isSet(QStringLiteral("port-file")))
        core::write_file_atomic(p.value(QStringLiteral("port-file")), QByteArray::number(server.port()));
    out << "Listening on " << server.base_url() << Qt::endl;
    if (!server.tls())
        out << "Warning: no --cert/--key given; serving plain HTTP, and readers refuse http package links" << Qt::endl;
    serve_until_signal(server);
    return 0;
}

// Runs against the database directly, with no HTTP server. The service gets no bookshelf and an
// empty package folder; it is here for adding users, issuing tokens and reading the clock, while
// rights and subscriptions go straight to the store.
int admin(const QString &command, const QCommandLineParser &p, QTextStream &out, QTextStream &in) {
    const std::unique_ptr<AccountStore> store_owner = open_store(p);
    AccountStore &store = *store_owner;
    PackageStore packages({});
    ApiService service(store, nullptr, packages, config_from(p));

    // Handled before user_option, which demands an account that already exists.
    if (command == QLatin1String("user-add")) {
        if (!p.isSet(QStringLiteral("username"))) usage_error(QStringLiteral("--username is required"));
        QString password;
        if (p.isSet(QStringLiteral("password-stdin"))) {
            // Only the first line is read, without its line ending. Empty input has size 0 and is
            // refused, so an empty password further down means that --password-stdin was not
            // given.
            password = in.readLine();
            if (password.size() < 6) usage_error(QStringLiteral("Password must be at least 6 characters"));
        }
        const qint64 id = service.add_user(p.value(QStringLiteral("username")), p.value(QStringLiteral("email")),
                                           password);
        // A second step after the account is made: the record is read back whole, changed in one
        // field and written again, so its other rights stay as add_user left them.
        if (p.isSet(QStringLiteral("full-access"))) {
            UserRecord user = *store.find_user(id);
            user.all_books = true;
            store.update_rights(user);
        }
        out << "Created user " << p.value(QStringLiteral("username")).trimmed() << " (id " << id << ")" << Qt::endl;
        // An account made without a password gets a token instead, with which its owner can set
        // one.
        if (password.isEmpty())
            out << "Set-up token (valid 7 days, usable once): " << service.issue_setup_token(id) << Qt::endl;
        return 0;
    }
    // From here on each command works on an existing account named by --username.
    const UserRecord user = user_option(store, p);
    if (command == QLatin1String("grant") || command == QLatin1String("revoke")) {
        // Parsed completely before the store is touched, so a bad id changes nothing. The count
        // printed below is that of distinct ids asked for, not of rights that really changed.
        const std::set<qint64> books = book_options(p);
        if (command == QLatin1String("grant")) store.grant_books(user.user_id, books);
        else store.revoke_books(user.user_id, books);
        out << (command == QLatin1String("grant") ? "Granted " : "Revoked ") << books.size() << " book(s) for "
            << user.username << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("subscribe")) {
        Subscription s;
        s.plan = p.isSet(QStringLiteral("plan")) ? p.value(QStringLiteral("plan")) : QStringLiteral("basic");
        // Widened to qint64 before multiplying: the longest length, 36500 days, is 3153600000
        // seconds, more than a 32-bit int holds. The time starts now, so a repeated command does
        // not add to days still left.
        s.expires_at = service.now() + qint64(int_option(p, QStringLiteral("days"), 365, 1, 36500)) * 24 * 3600;
        s.max_loans = int_option(p, QStringLiteral("max-loans"), 3, 0, 1000);
        s.loan_days = int_option(p, QStringLiteral("loan-days"), 14, 1, 3650);
        s.max_renewals = int_option(p, QStringLiteral("max-renewals"), 2, 0, 1000);
        store.set_subscription(user.user_id, s);
        out << "Subscription " << s.plan << " for " << user.username << " until " << iso_time(s.expires_at) << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("products")) {
        // A working copy; the untouched original is needed below to see whether disabled has
        // changed. The table holds pointers into this copy, so the copy must outlive it.
        UserRecord u = user;
        const std::pair<const char *, bool *> switches[] = {
            {"reader", &u.reader},     {"study", &u.study},         {"games-db", &u.games_db},
            {"problems", &u.problems}, {"study-web", &u.study_web}, {"full-access-flag", &u.all_books},
            {"disabled", &u.disabled}};
        // A switch that was not given yields nullopt and keeps its present value. A bad value
        // throws inside the loop, before update_rights, so nothing is stored.
        for (const auto &[name, field] : switches)
            if (const auto v = switch_option(p, QLatin1String(name))) *field = *v;
        store.update_rights(u);
        // Sessions are ended only on the step from enabled to disabled. "--disabled on" for an
        // account already disabled, or a change of other switches, leaves them alone.
        if (u.disabled && !user.disabled) store.revoke_user_sessions(u.user_id);
        out << "Updated " << u.username << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("issue-reset")) {
        out << "Reset token (valid 1 hour, usable once): " << service.issue_reset_token(user.user_id) << Qt::endl;
        return 0;
    }
    usage_error(QStringLiteral("Unknown command: ") + command);
}

} // namespace

int run_command_line(const QStringList &arguments, QTextStream &out, QTextStream &err, QTextStream &in) {
    Options options;
    // parse() reports an unknown option or a missing value by returning false, unlike process(),
    // which would end the program itself; the caller therefore gets a status in each case.
    if (!options.parser.parse(arguments)) {
        err << options.parser.errorText() << "\n" << USAGE;
        return 2;
    }
    const QStringList positional = options.parser.positionalArguments();
    if (positional.size() != 1) {
        err << USAGE;
        return 2;
    }
    const QString command = positional.front();
    // Equal answers mean both or neither were given, and both cases are refused. open_store
    // depends on this check.
    if (options.parser.isSet(QStringLiteral("db")) == options.parser.isSet(QStringLiteral("pg-database"))) {
        err << "Give either --db or --pg-database\n" << USAGE;
        return 2;
    }
    // Handlers are tried in order, so ValueError has to come before the general Error to get
    // status 2. Exceptions that are not core errors pass on to the caller.
    try {
        if (command == QLatin1String("serve")) return serve(options.parser, out);
        return admin(command, options.parser, out, in);
    } catch (const core::ValueError &e) {
        err << e.message() << "\n";
        return 2;
    } catch (const core::Error &e) {
        err << e.message() << "\n";
        return 1;
    }
}

} // namespace eklo::server
