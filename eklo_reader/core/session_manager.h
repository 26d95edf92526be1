#pragma once
// The reader's "session.json": the open book and page, bookmarks, window geometry and the
// signed-in user of the last run.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>
#include <utility>

namespace eklo::reader {

class SessionManager {
public:
    // Empty path: "session.json" in reader_state_dir().
    explicit SessionManager(const QString &session_path = {});

    static QJsonObject empty_state();

    bool save() const;

    std::pair<std::optional<QString>, std::optional<int>> get_current_book() const;
    // `source` is a bookshelf file path, or "postgresql" for the server. Saves at once.
    void set_current_book(const QString &source, int book_id);
    void set_current_page(int page);
    std::optional<int> get_current_page() const;
    void set_pdf_open(bool open);
    bool was_pdf_open() const;
    void save_window_geometry(const QString &geometry);
    std::optional<QString> get_window_geometry() const;

    // Replaces a bookmark of the same book and page; not saved, unless the bookmarks live in a
    // shared session (below), which is then saved at once.
    void add_bookmark(int book_id, int page, const QString &title);
    // Records with "book_id", "page", "title"; all of them without a book id.
    QList<QVariantMap> get_bookmarks(std::optional<int> book_id = std::nullopt) const;

    void save_user_session(int user_id, const QString &username, const QString &access_level,
                           const QVariant &allowed_books, const QVariantMap &permissions);
    void clear_user_session();
    // The saved user ("user_id", "username", "access_level", "allowed_books", "permissions"), or
    // nothing when no user is saved.
    std::optional<QVariantMap> get_user_session() const;

    const QString &session_path() const { return session_path_; }

    QJsonObject state;
    // False for a window's private copy: its save writes nothing.
    bool save_enabled = true;
    // A window's private copy reads and adds its bookmarks here: the application's session.
    SessionManager *bookmarks_home = nullptr;

private:
    QString session_path_;
};

} // namespace eklo::reader
