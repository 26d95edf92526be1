#pragma once
// The book editor's settings store: one flat map of named values in "book_editor_config.json",
// written whole on every change.
//
// Every BookEditorSettings opened on the same file shares one map (the launcher, the selector and
// each main window open their own), so a write from one window never puts back another window's
// older values. The file is written atomically; a file that cannot be read is copied aside
// ("<file>.damaged") before the first write replaces it.
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

namespace eklo::book {

inline constexpr const char *BOOK_EDITOR_CONFIG_FILE = "book_editor_config.json";

// The settings file every window of this process opens: "book_editor_config.json" in the per-user
// folder (core::book_editor_config_file(), which takes over a file left in the working folder by
// older versions) unless the program (or a test) points it elsewhere.
QString &book_editor_config_path();

// The text window languages (code, label), "auto" first.
const QList<QPair<QString, QString>> &TEXT_LANGUAGES();

class BookEditorSettings {
public:
    explicit BookEditorSettings(const QString &config_file = book_editor_config_path());

    // The defaults of every key that has one.
    static QJsonObject defaults();

    const QString &config_file() const { return config_file_; }
    // The map shared by every store on this file.
    const QJsonObject &settings() const;

    // Reads the file again: the defaults with the file's entries laid over them.
    QJsonObject load_settings();
    // Writes the whole map; false (logged) when the file was not written.
    bool save_settings();
    // The stored value, or fallback when the key is absent (a stored null is returned as null).
    QJsonValue get(const QString &key, const QJsonValue &fallback = QJsonValue()) const;
    // Stores the value and writes the whole file; false when the file was not written (the map
    // keeps the value).
    bool set(const QString &key, const QJsonValue &value);
    // The error text of the last failed write, empty after a good one.
    QString last_error() const;

    struct Shared;

private:
    QString config_file_;
    std::shared_ptr<Shared> shared_;
};

// The language a book opens in: the book's override, else the global choice; "auto" and codes not
// in TEXT_LANGUAGES give `primary`. Without a store, `primary`.
QString text_window_language(const BookEditorSettings *settings, const std::optional<qint64> &book_id,
                             const QString &primary = QStringLiteral("ru"));

} // namespace eklo::book
