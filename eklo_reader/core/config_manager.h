#pragma once
// The reader configuration: a tree of nested JSON objects read and written by dotted keys
// ("window.width"). Built-in defaults, overlaid by a "config.json" shipped beside the executable,
// overlaid by the user's "config.json" in the reader's state folder.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace eklo::reader {

class ConfigManager {
public:
    // Empty paths mean: the user's file in reader_state_dir(), the shipped file beside the
    // running executable.
    explicit ConfigManager(const QString &config_path = {}, const QString &shipped_path = {});

    static QJsonObject defaults();

    QJsonValue get(const QString &key, const QJsonValue &fallback = QJsonValue()) const;
    void set(const QString &key, const QJsonValue &value);
    // Writes the whole tree (indent 4); false, logged, on failure.
    bool save() const;
    void add_recent_file(const QString &path);

    const QString &config_path() const { return config_path_; }

    QJsonObject config;
    // False for a window's private copy: its save writes nothing.
    bool save_enabled = true;
    // The folder of the executable when a shipped configuration was found there, else empty.
    QString base_dir;

private:
    QString config_path_;
};

inline constexpr int MAX_RECENT_FILES = 10;

} // namespace eklo::reader
