/*
 * Chooses connection settings for the knowledge and games databases, opening no connection and
 * keeping no state between calls. Candidates are tried from the most explicit to a built-in
 * default, and the first PostgreSQL one wins. The active profile is judged through the book
 * library's own reader, while the later steps use a second, order-keeping read because file order
 * breaks ties between profiles. The games lookup tries its own named profile first and otherwise
 * borrows the server and login of the knowledge choice.
 */
#include "eklo_knowledge/database.h"

#include "eklo_book/db/database_selector.h"
#include "eklo_core/errors.h"
#include "eklo_core/ordered_json.h"
#include "eklo_core/stored_files.h"

#include <QFileInfo>
#include <QJsonObject>

#include <algorithm>
#include <optional>

namespace eklo::knowledge {

namespace {

using book::DatabaseConfig;
using book::DatabaseType;
using core::OrderedJson;

// The profiles in file order (QJsonObject would sort them); nullopt without the file. A file whose
// top level or "profiles" is not an object has no profiles.
std::optional<OrderedJson::Members> read_profiles_in_order() {
    const QString path = book::profiles_file_path();
    if (!QFileInfo::exists(path)) return std::nullopt;
    const OrderedJson file = core::parse_ordered_json(core::read_file_bytes(path), path);
    const OrderedJson *profiles = file.object ? file.find("profiles") : nullptr;
    if (!profiles || !profiles->object) return OrderedJson::Members{};
    return profiles->members;
}

// Also the guard for to_config: an entry that is not an object fails here and is never converted.
bool is_postgresql_profile(const OrderedJson &profile) {
    return profile.object && profile.value("db_type").scalar.toString().compare("postgresql", Qt::CaseInsensitive) == 0;
}

DatabaseConfig to_config(const OrderedJson &profile) { return book::profile_to_config(profile.to_value().toObject()); }

// The pointer leads into the caller's list, so it must not outlive that list.
const OrderedJson *named_profile(const OrderedJson::Members &profiles, const QString &name) {
    for (const auto &[key, value] : profiles)
        if (key == name) return &value;
    return nullptr;
}

std::optional<DatabaseConfig> active_postgresql_profile() {
    try {
        const QJsonObject file = book::read_profiles();
        const QString active = file.value("active_profile").toString();
        // Without an active profile the selector falls back to its own file, which step four reads.
        if (active.isEmpty() || !file.value("profiles").toObject().value(active).isObject()) return std::nullopt;
        // Any exception here or above ends in nullopt, as does an active SQLite profile, so the
        // caller moves on to the named profiles. A malformed profile file therefore surfaces only
        // in read_profiles_in_order, which is called outside this try.
        const DatabaseConfig config = book::get_active_config();
        if (config.db_type == DatabaseType::POSTGRESQL) return config;
    } catch (...) {
    }
    return std::nullopt;
}

std::optional<DatabaseConfig> fallback_candidate(const OrderedJson::Members &profiles) {
    QList<const OrderedJson *> candidates;
    for (const auto &entry : profiles) {
        const OrderedJson &profile = entry.second;
        if (!is_postgresql_profile(profile)) continue;
        const OrderedJson for_editor = profile.value("for_editor");
        // An absent or null flag counts as meant for the editor; an explicit false excludes the
        // profile.
        if (!for_editor.is_null() && !for_editor.scalar.toBool(true)) continue;
        if (profile.value("requires_ssh_tunnel").scalar.toBool(false)) continue;
        candidates.append(&profile);
    }
    // False sorts before true, so a match ranks first and the database outweighs the schema:
    // "eklo_db" with schema "public" gives (false, true) and beats another database with
    // "books_schema", (true, false). The stable sort leaves equal ranks in file order.
    const auto rank = [](const OrderedJson *profile) {
        return std::pair(profile->value("pg_database").scalar.toString() != "eklo_db",
                         profile->value("pg_schema").scalar.toString() != "books_schema");
    };
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const OrderedJson *a, const OrderedJson *b) { return rank(a) < rank(b); });
    if (candidates.isEmpty()) return std::nullopt;
    return to_config(*candidates.first());
}

std::optional<DatabaseConfig> saved_selector_config() {
    if (!QFileInfo::exists(book::DatabaseSelector::config_path())) return std::nullopt;
    const DatabaseConfig config = book::DatabaseSelector::load_config();
    if (config.db_type != DatabaseType::POSTGRESQL) return std::nullopt;
    return config;
}

} // namespace

DatabaseConfig load_knowledge_database_config() {
    if (auto active = active_postgresql_profile()) return *active;
    if (const auto profiles = read_profiles_in_order()) {
        for (const char *name : {KNOWLEDGE_PROFILE, LOCAL_POSTGRESQL_PROFILE}) {
            const OrderedJson *profile = named_profile(*profiles, QString::fromLatin1(name));
            // A profile of the right name but another database type is passed over, and the search
            // goes on.
            if (profile && is_postgresql_profile(*profile)) return to_config(*profile);
        }
        if (auto candidate = fallback_candidate(*profiles)) return *candidate;
    }
    if (auto saved = saved_selector_config()) return *saved;
    return DatabaseConfig::create_postgresql("localhost", "eklo_db", "postgres",
                                             qEnvironmentVariable(book::DEFAULT_PG_PASSWORD_ENV), book::DEFAULT_PG_PORT,
                                             "books_schema");
}

DatabaseConfig load_games_database_config() {
    if (const auto profiles = read_profiles_in_order()) {
        const OrderedJson *profile = named_profile(*profiles, QString::fromLatin1(GAMES_PROFILE));
        if (profile && is_postgresql_profile(*profile)) return to_config(*profile);
    }
    const DatabaseConfig knowledge = load_knowledge_database_config();
    // Only an empty host or user is replaced; password and port are carried over as they are. A
    // knowledge configuration on host "db1" with no user gives "eklo_games" on "db1" as
    // "postgres".
    return DatabaseConfig::create_postgresql(knowledge.pg_host.isEmpty() ? "localhost" : knowledge.pg_host,
                                             "eklo_games", knowledge.pg_user.isEmpty() ? "postgres" : knowledge.pg_user,
                                             knowledge.pg_password, knowledge.pg_port, "public");
}

} // namespace eklo::knowledge
