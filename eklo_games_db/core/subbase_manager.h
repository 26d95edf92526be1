#pragma once
// Sub-bases: named subsets of the games base whose tables share one database under a table prefix
// (prefix + "gogames", prefix + "fuseki", ...). The list lives in "subbases.json" in the per-user
// folder "eklo_games_db"; while the user has none, the copy beside the games-database code is read.
#include "eklo_core/ordered_json.h"

#include <QList>
#include <QString>

#include <optional>

namespace eklo::games {

struct SubBaseConfig {
    QString id;
    QString name;
    QString description;
    QString db_type = QStringLiteral("joseki");
    QString table_prefix;
    QString created_date;                                         // local time, "yyyy-MM-dd HH:mm:ss"
    core::OrderedJson filters = core::OrderedJson::make_object(); // descriptive only
    core::OrderedJson stats = core::OrderedJson::make_object();

    // Each field from the member of the same key, the default when the key is missing. ValueError
    // for a record that is no object, a text field that is no text, filters or stats that are no
    // object, and a prefix that would not give plain table names.
    static SubBaseConfig from_json(const core::OrderedJson &record);
    // The eight fields in their file order.
    core::OrderedJson to_dict() const;
    // ValueError "Invalid table prefix: {prefix}" for a prefix that is not identifier-safe.
    QString get_table_name(const QString &base_name) const;
};

// True when every table name made from the prefix (games table and trees) is a plain identifier.
bool is_valid_table_prefix(const QString &table_prefix);

// "subbases.json" in the per-user folder "eklo_games_db" (where changes are saved).
QString user_subbases_path();
// "subbases.json" beside the games-database code (read only while the user has no file).
QString bundled_subbases_path();

class SubBaseManager {
public:
    // Loads at once. Without a path: the per-user file, or the bundled one while that is missing.
    explicit SubBaseManager(std::optional<QString> config_file = std::nullopt);

    QString config_file;
    QList<SubBaseConfig> subbases; // in file order

    // Replaces the list by the file's records. A missing file gives an empty list; an unreadable
    // or damaged one prints "Error loading subbases config: {error}" and gives an empty list; a
    // damaged record prints one line and is left out of the list (and written back unchanged).
    void load();
    // Writes the whole file through a temporary file; a failure prints "Error saving subbases
    // config: {error}" and the changes stay in memory.
    void save();

    const SubBaseConfig *get_by_id(const QString &id) const;
    QList<SubBaseConfig> get_by_type(const QString &db_type) const;
    // A new record with a generated id, the current time and empty stats, appended and saved.
    // ValueError for a prefix that is not identifier-safe (nothing changes).
    SubBaseConfig add(const QString &name, const QString &description, const QString &db_type,
                      const QString &table_prefix, const core::OrderedJson &filters = core::OrderedJson::make_object());
    // Members of `fields` named like one of the eight fields replace it; other names are ignored.
    // An id that is not listed changes and saves nothing. ValueError (nothing changes) for a value
    // of the wrong shape or a prefix that is not identifier-safe.
    void update(const QString &id, const core::OrderedJson &fields);
    // Removes every record with the id and saves, also when none was removed.
    void remove(const QString &id);

    // "" for "main" and for an id that is not listed.
    QString get_table_prefix(const QString &id) const;
    QString get_filter_description(const QString &id) const;

protected:
    QString _generate_id(const QString &name) const;

private:
    QString read_path_;
    QList<core::OrderedJson> refused_records_; // damaged records, kept for the next save
};

} // namespace eklo::games
