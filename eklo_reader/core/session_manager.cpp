#include "eklo_reader/core/session_manager.h"

#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"
#include "eklo_reader/core/reader_state_dir.h"

#include <QDir>
#include <QJsonArray>

namespace eklo::reader {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger("eklo.reader.session");
    return logger;
}

const char *const USER_KEYS[] = {"user_id",       "username",    "access_level",
                                 "allowed_books", "permissions", "session_expires_at"};

std::optional<int> as_int(const QJsonValue &value) {
    if (value.isDouble()) return value.toInt();
    if (value.isString()) {
        bool ok = false;
        const int n = value.toString().toInt(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

} // namespace

QJsonObject SessionManager::empty_state() {
    QJsonObject s;
    for (const char *key : {"current_db", "current_book_id", "current_page", "window_geometry", "last_diagram"})
        s.insert(key, QJsonValue::Null);
    s.insert("bookmarks", QJsonArray());
    s.insert("pdf_open", false);
    for (const char *key : USER_KEYS) s.insert(key, QJsonValue::Null);
    return s;
}

SessionManager::SessionManager(const QString &session_path)
    : state(empty_state()),
      session_path_(session_path.isEmpty() ? QDir(reader_state_dir()).filePath("session.json") : session_path) {
    const QJsonObject obj = core::read_json_object_file(session_path_);
    for (auto it = obj.begin(); it != obj.end(); ++it) state.insert(it.key(), it.value());
    if (!state.value("bookmarks").isArray()) state.insert("bookmarks", QJsonArray());
}

bool SessionManager::save() const {
    if (!save_enabled) return true;
    try {
        core::write_json_file(session_path_, state, 2);
        return true;
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Error saving session: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

std::pair<std::optional<QString>, std::optional<int>> SessionManager::get_current_book() const {
    const QJsonValue db = state.value("current_db");
    std::optional<QString> source;
    if (db.isString() && !db.toString().isEmpty()) source = db.toString();
    return {source, as_int(state.value("current_book_id"))};
}

void SessionManager::set_current_book(const QString &source, int book_id) {
    state.insert("current_db", source);
    state.insert("current_book_id", book_id);
    save();
}

void SessionManager::set_current_page(int page) { state.insert("current_page", page); }

std::optional<int> SessionManager::get_current_page() const { return as_int(state.value("current_page")); }

void SessionManager::set_pdf_open(bool open) {
    state.insert("pdf_open", open);
    save();
}

bool SessionManager::was_pdf_open() const { return state.value("pdf_open").toBool(false); }

void SessionManager::save_window_geometry(const QString &geometry) { state.insert("window_geometry", geometry); }

std::optional<QString> SessionManager::get_window_geometry() const {
    const QJsonValue g = state.value("window_geometry");
    if (g.isString() && !g.toString().isEmpty()) return g.toString();
    return std::nullopt;
}

void SessionManager::add_bookmark(int book_id, int page, const QString &title) {
    if (bookmarks_home) {
        bookmarks_home->add_bookmark(book_id, page, title);
        if (!bookmarks_home->bookmarks_home) bookmarks_home->save();
        return;
    }
    QJsonArray kept;
    for (const QJsonValue &entry : state.value("bookmarks").toArray()) {
        const QJsonObject b = entry.toObject();
        if (as_int(b.value("book_id")) == book_id && as_int(b.value("page")) == page) continue;
        kept.append(entry);
    }
    kept.append(QJsonObject{{"book_id", book_id}, {"page", page}, {"title", title}});
    state.insert("bookmarks", kept);
}

QList<QVariantMap> SessionManager::get_bookmarks(std::optional<int> book_id) const {
    if (bookmarks_home) return bookmarks_home->get_bookmarks(book_id);
    QList<QVariantMap> out;
    for (const QJsonValue &entry : state.value("bookmarks").toArray()) {
        const QJsonObject b = entry.toObject();
        if (book_id && as_int(b.value("book_id")) != *book_id) continue;
        out.append(b.toVariantMap());
    }
    return out;
}

void SessionManager::save_user_session(int user_id, const QString &username, const QString &access_level,
                                       const QVariant &allowed_books, const QVariantMap &permissions) {
    state.insert("user_id", user_id);
    state.insert("username", username);
    state.insert("access_level", access_level);
    state.insert("allowed_books", QJsonValue::fromVariant(allowed_books));
    state.insert("permissions", QJsonObject::fromVariantMap(permissions));
    save();
}

void SessionManager::clear_user_session() {
    for (const char *key : USER_KEYS) state.insert(key, QJsonValue::Null);
    save();
}

std::optional<QVariantMap> SessionManager::get_user_session() const {
    const QJsonValue name = state.value("username");
    if (!name.isString() || name.toString().isEmpty()) return std::nullopt;
    QVariantMap user;
    user.insert("user_id", as_int(state.value("user_id")).value_or(-1));
    user.insert("username", name.toString());
    user.insert("access_level", state.value("access_level").toString());
    user.insert("allowed_books", state.value("allowed_books").toVariant());
    user.insert("permissions", state.value("permissions").toObject().toVariantMap());
    return user;
}

} // namespace eklo::reader
