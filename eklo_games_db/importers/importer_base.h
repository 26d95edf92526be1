#pragma once
// The contract of importers that bring games from one source into the local games file: a result
// record of counts, errors and warnings, a base with statistics and a duplicate test against the
// file, and specialisations for network and file sources. The PostgreSQL importer is independent
// of it and is exported beside it.
#include "eklo_core/http/session.h"
#include "eklo_games_db/data/games_database.h"
#include "eklo_games_db/importers/postgresql_games_importer.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <utility>

namespace eklo::games::importers {

using eklo::games::PostgreSQLGamesImporter;

struct ImportResult {
    bool success = false;
    int games_imported = 0;
    int games_skipped = 0;
    int games_updated = 0;
    QStringList errors;
    QStringList warnings;
    QList<qint64> game_ids;
    double import_time = 0.0; // seconds
    QString source_name;

    int total_processed() const { return games_imported + games_skipped + games_updated; }
    // "[HH:MM:SS] " (local time of the call) and the text.
    void add_error(const QString &text);
    void add_warning(const QString &text);
    // The lines of the summary: the counts, the time, the first five errors and how many more.
    QString to_string() const;
};

// (valid, message when not).
using Validation = std::pair<bool, std::optional<QString>>;
using ImporterStats = QMap<QString, int>; // "total_attempts", "total_success", "total_errors"

class ImporterBase {
public:
    // `db`: the local games file the games go to (not owned; it outlives the importer).
    explicit ImporterBase(GamesDatabase &db);
    virtual ~ImporterBase() = default;

    virtual QString source_name() const { return QStringLiteral("Unknown Source"); }
    virtual bool requires_network() const { return false; }
    virtual bool supports_batch() const { return true; }

    virtual ImportResult import_games(const QVariantMap &parameters) = 0;
    virtual Validation validate_params(const QVariantMap &parameters) = 0;
    virtual QStringList get_required_params() const = 0;
    virtual QVariantMap get_optional_params() const { return {}; }

    // The stored game that is this game (same opening moves, board size and setup stones), or
    // nothing (also for a text without moves, which is not looked up). A failure prints a warning
    // and answers nothing.
    std::optional<qint64> check_duplicate(const QString &sgf_text);

    ImporterStats get_stats() const { return stats_; }
    void reset_stats();
    // "{source_name} Importer".
    QString to_string() const;
    // "<ClassName(source='{source_name}')>".
    QString debug_string() const;

    GamesDatabase &db;

protected:
    // Counts an attempt and its success or error; an error with a message is printed.
    void _log_import_attempt(bool success = true, const std::optional<QString> &error = std::nullopt);
    virtual QString class_name() const { return QStringLiteral("ImporterBase"); }

private:
    friend class ImporterBaseTestPeer;
    ImporterStats stats_;
};

class NetworkImporterBase : public ImporterBase {
public:
    using ImporterBase::ImporterBase;
    ~NetworkImporterBase() override;
    bool requires_network() const override { return true; }

    QString base_url;
    double timeout = 30.0;         // seconds
    double rate_limit_delay = 0.5; // seconds between requests
    void close();

protected:
    virtual core::http::Response _make_request(const QString &endpoint,
                                               const std::optional<QVariantMap> &parameters = std::nullopt) = 0;
    bool _check_network() const { return true; }
    QString class_name() const override { return QStringLiteral("NetworkImporterBase"); }
    // Nothing until a subclass opens one.
    std::unique_ptr<core::http::Session> session;

private:
    friend class ImporterBaseTestPeer;
};

class FileImporterBase : public ImporterBase {
public:
    using ImporterBase::ImporterBase;
    bool requires_network() const override { return false; }

    QStringList supported_extensions{QStringLiteral(".sgf")};
    // (false, "File not found: {path}" / "Not a file: {path}" / "Unsupported file extension: {ext}")
    // or (true, nothing).
    Validation validate_file(const QString &path) const;
    // Files with a supported extension (any letter case): the folder's own regular files, or with
    // `recursive` the whole tree's.
    QStringList scan_directory(const QString &folder, bool recursive = false) const;

protected:
    QString class_name() const override { return QStringLiteral("FileImporterBase"); }
};

} // namespace eklo::games::importers
