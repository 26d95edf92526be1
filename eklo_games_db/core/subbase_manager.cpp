/*
 * Keeps the list of sub-bases in memory, fills it from a JSON file and writes the whole file back
 * after each change. JSON records become configs through from_json, which checks field shapes and
 * the table prefix, and to_dict turns them back on saving. Loading may read a different file from
 * the one saved to: the path read moves to the saved file once a write has succeeded. Records that
 * fail the checks are held apart as raw JSON, so saving does not lose them. The remaining
 * functions look up entries, derive new ids and describe an entry's filters as text.
 */
#include "eklo_games_db/core/subbase_manager.h"

#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_games_db/core/fuseki_tables.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace eklo::games {

namespace {

using core::OrderedJson;

const QString MAIN_ID = QStringLiteral("main");

// The flush makes the line appear at once even when stdout is a pipe or a file, where output is
// otherwise held in a buffer.
void print_line(const QString &line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Only a missing key gives the fallback. A key that is present with null is refused like a number
// or a list, because null is not a string.
QString text_field(const OrderedJson &record, const char *key, const QString &fallback) {
    const OrderedJson *v = record.find(QLatin1String(key));
    if (!v) return fallback;
    if (v->object || v->array || !v->scalar.isString()) {
        throw core::ValueError(QStringLiteral("Sub-base field \"%1\" is not a text").arg(QLatin1String(key)));
    }
    return v->scalar.toString();
}

OrderedJson map_field(const OrderedJson &record, const char *key) {
    const OrderedJson *v = record.find(QLatin1String(key));
    if (!v) return OrderedJson::make_object();
    if (!v->object) {
        throw core::ValueError(QStringLiteral("Sub-base field \"%1\" is not an object").arg(QLatin1String(key)));
    }
    return *v;
}

void check_prefix(const QString &prefix) {
    if (!is_valid_table_prefix(prefix)) throw core::ValueError(QStringLiteral("Invalid table prefix: %1").arg(prefix));
}

// Decides by JSON kind whether a filter counts as not set: {}, [], null, "", false and 0 do, while
// the text "0" counts as set.
bool is_empty_filter(const OrderedJson &v) {
    if (v.object) return v.members.isEmpty();
    if (v.array) return v.items.isEmpty();
    if (v.scalar.isNull() || v.scalar.isUndefined()) return true;
    if (v.scalar.isString()) return v.scalar.toString().isEmpty();
    if (v.scalar.isBool()) return !v.scalar.toBool();
    return v.scalar.toDouble() == 0;
}

// A text is returned bare because to_text would put it in JSON quotes; other values appear as
// their JSON text.
QString as_text(const OrderedJson &v) {
    if (!v.object && !v.array && v.scalar.isString()) return v.scalar.toString();
    return QString::fromUtf8(v.to_text(-1));
}

// A list filter's names; a lone text counts as one name.
QStringList names_of(const OrderedJson &v) {
    if (!v.array) return {as_text(v)};
    QStringList out;
    for (const OrderedJson &item : v.items) out << as_text(item);
    return out;
}

// Up to and including `shown` names are listed, above that only their number: with a limit of 3,
// three players are named and four give "Players: 4 selected".
QString names_part(const QString &label, const OrderedJson &v, int shown) {
    const QStringList names = names_of(v);
    if (names.size() <= shown) return label + QStringLiteral(": ") + names.join(QStringLiteral(", "));
    return QStringLiteral("%1: %2 selected").arg(label).arg(names.size());
}

// Written anew with every save and not read by load, so an edit made to these lines in the file
// does not last.
OrderedJson notes() {
    return OrderedJson::make_array(
        {QStringLiteral("=== SUB-DATABASES ==="), QString(),
         QStringLiteral("SubBases are subsets of the main games database with custom filters."),
         QStringLiteral("They use separate PostgreSQL schemas in the same database for isolation.")});
}

} // namespace

// Tries to build the table names and takes a ValueError as "no", so the naming rule stays in
// FusekiTableNames alone.
bool is_valid_table_prefix(const QString &table_prefix) {
    try {
        FusekiTableNames::for_prefix(table_prefix);
        return true;
    } catch (const core::ValueError &) {
        return false;
    }
}

QString user_subbases_path() {
    return QDir(core::user_data_dir(QStringLiteral("eklo_games_db"))).filePath(QStringLiteral("subbases.json"));
}

QString bundled_subbases_path() {
    return QDir(QStringLiteral(EKLO_GAMES_DB_DIR)).filePath(QStringLiteral("subbases.json"));
}

// The config's own initial values serve as fallbacks, so a record without "db_type" gets "joseki".
// Keys outside the eight are not carried over, and the next save leaves them out of an accepted
// record.
SubBaseConfig SubBaseConfig::from_json(const OrderedJson &record) {
    if (!record.object) throw core::ValueError(QStringLiteral("Sub-base record is not an object"));
    SubBaseConfig c;
    c.id = text_field(record, "id", c.id);
    c.name = text_field(record, "name", c.name);
    c.description = text_field(record, "description", c.description);
    c.db_type = text_field(record, "db_type", c.db_type);
    c.table_prefix = text_field(record, "table_prefix", c.table_prefix);
    c.created_date = text_field(record, "created_date", c.created_date);
    c.filters = map_field(record, "filters");
    c.stats = map_field(record, "stats");
    check_prefix(c.table_prefix);
    return c;
}

// These keys also decide which members update() accepts.
OrderedJson SubBaseConfig::to_dict() const {
    return OrderedJson::make_object({{QStringLiteral("id"), id},
                                     {QStringLiteral("name"), name},
                                     {QStringLiteral("description"), description},
                                     {QStringLiteral("db_type"), db_type},
                                     {QStringLiteral("table_prefix"), table_prefix},
                                     {QStringLiteral("created_date"), created_date},
                                     {QStringLiteral("filters"), filters},
                                     {QStringLiteral("stats"), stats}});
}

QString SubBaseConfig::get_table_name(const QString &base_name) const {
    // Checked again here because table_prefix is a public member and may have been changed since
    // from_json checked it.
    check_prefix(table_prefix);
    return table_prefix + base_name;
}

SubBaseManager::SubBaseManager(std::optional<QString> path) {
    if (path) {
        config_file = *path;
        read_path_ = *path;
    } else {
        config_file = user_subbases_path();
        read_path_ = QFile::exists(config_file) ? config_file : bundled_subbases_path();
    }
    load();
}

void SubBaseManager::load() {
    subbases.clear();
    refused_records_.clear();
    if (!QFile::exists(read_path_)) return;
    QList<OrderedJson> records;
    try {
        const OrderedJson doc = core::parse_ordered_json(core::read_file_bytes(read_path_));
        if (!doc.object) throw core::ValueError(QStringLiteral("the file does not hold a JSON object"));
        const OrderedJson *list = doc.find(QStringLiteral("subbases"));
        if (list && !list->array) throw core::ValueError(QStringLiteral("\"subbases\" is not a list"));
        // An object without a "subbases" member is accepted as an empty list, with no message.
        if (list) records = list->items;
    } catch (const core::Error &e) {
        print_line(QStringLiteral("Error loading subbases config: %1").arg(e.message()));
        return;
    }
    for (qsizetype i = 0; i < records.size(); ++i) {
        // Each record has its own try, so one damaged record does not stop those after it from
        // loading.
        try {
            subbases.append(SubBaseConfig::from_json(records[i]));
        } catch (const core::ValueError &e) {
            print_line(
                QStringLiteral("Skipped sub-base record %1 of the subbases config: %2").arg(i + 1).arg(e.message()));
            refused_records_.append(records[i]);
        }
    }
}

void SubBaseManager::save() {
    QList<OrderedJson> records;
    for (const SubBaseConfig &c : subbases) records << c.to_dict();
    // Refused records go after the good ones: a file holding A, damaged B, C is saved as A, C, B.
    records << refused_records_;
    const OrderedJson doc = OrderedJson::make_object(
        {{QStringLiteral("subbases"), OrderedJson::make_array(records)}, {QStringLiteral("notes"), notes()}});
    try {
        core::write_file_atomic(config_file, doc.to_text(2));
        // Reached only when the write did not throw. From here a later load() reads the saved
        // file, even if the list first came from the bundled copy.
        read_path_ = config_file;
    } catch (const core::Error &e) {
        print_line(QStringLiteral("Error saving subbases config: %1").arg(e.message()));
    }
}

// The pointer leads into `subbases`, so it must not be kept across a call that changes the list,
// such as add, remove or load. With duplicate ids the first record wins.
const SubBaseConfig *SubBaseManager::get_by_id(const QString &id) const {
    for (const SubBaseConfig &c : subbases)
        if (c.id == id) return &c;
    return nullptr;
}

QList<SubBaseConfig> SubBaseManager::get_by_type(const QString &db_type) const {
    QList<SubBaseConfig> out;
    for (const SubBaseConfig &c : subbases)
        if (c.db_type == db_type) out << c;
    return out;
}

SubBaseConfig SubBaseManager::add(const QString &name, const QString &description, const QString &db_type,
                                  const QString &table_prefix, const OrderedJson &filters) {
    check_prefix(table_prefix);
    if (!filters.object) throw core::ValueError(QStringLiteral("Sub-base field \"filters\" is not an object"));
    SubBaseConfig c;
    c.id = _generate_id(name);
    c.name = name;
    c.description = description;
    c.db_type = db_type;
    c.table_prefix = table_prefix;
    c.created_date = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    c.filters = filters;
    c.stats = OrderedJson::make_object({{QStringLiteral("total_games"), 0},
                                        {QStringLiteral("total_sequences"), 0},
                                        {QStringLiteral("last_updated"), QJsonValue()}});
    subbases.append(c);
    save();
    return c;
}

// Changes the first record with the id. A member replaces the old value whole: new "filters" are
// not merged with the earlier ones.
void SubBaseManager::update(const QString &id, const OrderedJson &fields) {
    qsizetype index = -1;
    for (qsizetype i = 0; i < subbases.size() && index < 0; ++i)
        if (subbases[i].id == id) index = i;
    if (index < 0) return;
    OrderedJson merged = subbases[index].to_dict();
    for (const auto &member : fields.members) {
        if (merged.find(member.first)) merged.set(member.first, member.second);
    }
    // The merged record passes through from_json for the same checks as a loaded one; a throw
    // there comes before the assignment and the save.
    subbases[index] = SubBaseConfig::from_json(merged);
    save();
}

void SubBaseManager::remove(const QString &id) {
    subbases.removeIf([&](const SubBaseConfig &c) { return c.id == id; });
    save();
}

// Lower-cases the name, turns spaces, hyphens and underscores into "_" and drops whatever else is
// no letter or digit: "My Base-1!" gives "my_base_1". If that id is taken, "my_base_1_1" is tried,
// then "my_base_1_2" and so on.
QString SubBaseManager::_generate_id(const QString &name) const {
    QString base;
    // Walks whole code points, so a letter stored as a surrogate pair is tested and copied as one
    // character.
    for (const char32_t cp : name.toLower().toUcs4()) {
        if (cp == U' ' || cp == U'-' || cp == U'_') {
            base += QLatin1Char('_');
        } else if (QChar::isLetterOrNumber(cp)) {
            base += QString::fromUcs4(&cp, 1);
        }
    }
    if (!get_by_id(base)) return base;
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1_%2").arg(base).arg(n);
        if (!get_by_id(candidate)) return candidate;
    }
}

// An unknown id gets the same answer as "main", so a caller that must tell them apart has to ask
// get_by_id first.
QString SubBaseManager::get_table_prefix(const QString &id) const {
    if (id == MAIN_ID) return {};
    const SubBaseConfig *c = get_by_id(id);
    return c ? c->table_prefix : QString();
}

QString SubBaseManager::get_filter_description(const QString &id) const {
    const QString all = QStringLiteral("All games");
    const SubBaseConfig *c = get_by_id(id);
    if (!c || c->filters.members.isEmpty()) return all;
    const auto filter = [&](const char *key) { return c->filters.value(QLatin1String(key)); };
    const auto present = [&](const char *key) { return !is_empty_filter(filter(key)); };
    QStringList parts;
    if (present("players")) parts << names_part(QStringLiteral("Players"), filter("players"), 3);
    if (present("ranks")) parts << QStringLiteral("Ranks: ") + as_text(filter("ranks"));
    // One bound is enough; the open side is shown as dots, as in "Dates: 2001-01-01 - ...".
    if (present("date_from") || present("date_to")) {
        const QString from = present("date_from") ? as_text(filter("date_from")) : QStringLiteral("...");
        const QString to = present("date_to") ? as_text(filter("date_to")) : QStringLiteral("...");
        parts << QStringLiteral("Dates: %1 - %2").arg(from, to);
    }
    if (present("tournaments")) parts << names_part(QStringLiteral("Tournaments"), filter("tournaments"), 2);
    if (present("result")) parts << QStringLiteral("Result: ") + as_text(filter("result"));
    // Still empty when each filter named above is missing or empty, for example {"players": []},
    // or when the object holds only other keys.
    return parts.isEmpty() ? all : parts.join(QStringLiteral("; "));
}

} // namespace eklo::games
