/*
 * Carries u-go player records from an archive file into a cache table, and from there into the
 * local player rows. The records read from the file are stored as raw JSON, and matching works
 * from that table rather than from the file. Each local player is compared with the cached records
 * by stored u-go id or, failing that, by folded names, which gives a preview with a status.
 * Applying reloads the cache, looks up each chosen preview by id and writes through RecordApplier
 * inside one transaction. The cache must therefore be filled first, and a record that leaves it
 * between preview and apply stops the whole run.
 */
#include "eklo_games_db/services/ugo_player_sync.h"

#include "eklo_games_db/core/games_base.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"
#include "eklo_core/http/session.h"
#include "eklo_games_db/services/gzip_reader.h"
#include "eklo_games_db/services/ugo_records.h"
#include "eklo_games_db/utils/rank_codes.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>

namespace eklo::games {

namespace {

// Each cache row binds six parameters, so a full batch binds 3000 in one INSERT. With 1200
// records, replace_cache sends batches of 500, 500 and 200.
constexpr int BATCH_ROWS = 500;

// Empty text becomes SQL NULL because the COALESCE calls in the player update skip only NULL; an
// empty string would count as a value and blank out a stored name.
QVariant nullable(const QString &text) { return text.isEmpty() ? QVariant() : QVariant(text); }
QVariant nullable(const std::optional<qint64> &n) { return n ? QVariant(*n) : QVariant(); }
QVariant nullable(const std::optional<QDate> &d) { return d ? QVariant(d->toString(Qt::ISODate)) : QVariant(); }

// A record with id 42 and no key_name is shown and cached as "u-go #42". RecordApplier reads
// key_name directly, so this label does not end up as a player's name.
QString cache_key_name(const QJsonObject &record, qint64 id) {
    const QString name = json_text(record.value("key_name"));
    return name.isEmpty() ? QStringLiteral("u-go #") + QString::number(id) : name;
}

// The id keys both the cache and the matching, so a record without one throws instead of being
// skipped. The message quotes at most 200 characters of the record.
qint64 record_id(const QJsonObject &record) {
    const auto id = json_integer(record.value("id"));
    if (!id)
        throw core::ValueError(
            QStringLiteral("u-go record without an integer id: %1")
                .arg(QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)).left(200)));
    return *id;
}

// A record date; digits that are no calendar date count as absent, with a warning.
PartialDate record_date(const QJsonObject &record, const char *key, QStringList *warnings) {
    // Only text of the right form that names no real day throws, such as "1985-02-30". Free text
    // such as "about 1985" comes back empty and leaves no warning.
    try {
        return parse_partial_date(json_text(record.value(key)));
    } catch (const core::ValueError &e) {
        if (warnings)
            warnings->append(QStringLiteral("u-go #%1: %2 ignored (%3)")
                                 .arg(json_text(record.value("id")), QString::fromLatin1(key), e.message()));
        return {};
    }
}

// One players row together with its synonyms, as the matcher needs it. Optional fields keep a NULL
// column distinct from a stored value.
struct LocalPlayer {
    qint64 id = 0;
    QString name, name_jp, name_cn, name_kr, country;
    std::optional<qint64> ref_u_go, ref_goratings;
    std::optional<QDate> birth, death;
    QStringList variants;
};

// toLongLong() would turn NULL into 0, and a player without a link would then look linked to u-go
// id 0.
std::optional<qint64> variant_integer(const QVariant &v) {
    return v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong());
}
std::optional<QDate> variant_date(const QVariant &v) {
    if (v.isNull()) return std::nullopt;
    // Accepts the column as a QDate or as ISO text, whichever form the query result holds.
    const QDate d = v.typeId() == QMetaType::QDate ? v.toDate() : QDate::fromString(v.toString(), Qt::ISODate);
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

QList<LocalPlayer> read_local_players(book::Connection &c) {
    QList<LocalPlayer> players;
    // Holds positions in the list rather than pointers, since appending can move the elements. It
    // lets one query over all synonyms fill every player without a query per player.
    QHash<qint64, qsizetype> index;
    for (const QVariantList &r :
         c.run("SELECT player_id, player_name, player_name_jp, player_name_cn, player_name_kr, country_code, "
               "ref_u_go, ref_goratings, birth_date, death_date FROM players ORDER BY player_id")
             .rows) {
        LocalPlayer p;
        p.id = r[0].toLongLong();
        p.name = r[1].toString();
        p.name_jp = r[2].toString();
        p.name_cn = r[3].toString();
        p.name_kr = r[4].toString();
        p.country = r[5].toString();
        p.ref_u_go = variant_integer(r[6]);
        p.ref_goratings = variant_integer(r[7]);
        p.birth = variant_date(r[8]);
        p.death = variant_date(r[9]);
        index.insert(p.id, players.size());
        players.append(p);
    }
    for (const QVariantList &r :
         c.run("SELECT player_id, name_variant FROM playernamesynonyms ORDER BY player_id, synonym_id").rows) {
        const auto it = index.constFind(r[0].toLongLong());
        // A synonym whose player was not in the first result is skipped.
        if (it != index.constEnd()) players[*it].variants.append(r[1].toString());
    }
    return players;
}

// Lists the fields where the record offers a value that differs from the local one. A listed field
// is not always overwritten: for the Japanese, Chinese and Korean names, the dates and
// ref_goratings, RecordApplier fills only columns that are NULL.
QStringList changed_fields(const LocalPlayer &p, const QJsonObject &record, QStringList *warnings) {
    QStringList fields;
    const QMap<QString, QString> preferred = preferred_names(record);
    const auto differs = [](const QString &ugo, const QString &local) { return !ugo.isEmpty() && ugo != local; };
    if (differs(json_text(record.value("key_name")), p.name)) fields << "player_name";
    if (differs(preferred.value("ja"), p.name_jp)) fields << "player_name_jp";
    if (differs(preferred.value("zh"), p.name_cn)) fields << "player_name_cn";
    if (differs(preferred.value("ko"), p.name_kr)) fields << "player_name_kr";
    const QList<qint64> goratings = goratings_ids(record);
    // The ids are sorted, so the lowest one is compared, the same one that RecordApplier offers to
    // the column. A local NULL also counts as different.
    if (!goratings.isEmpty() && p.ref_goratings != goratings.first()) fields << "ref_goratings";
    const PartialDate birth = record_date(record, "date_of_birth", warnings);
    if (birth.date && p.birth != birth.date) fields << "birth_date";
    const PartialDate death = record_date(record, "date_of_death", warnings);
    if (death.date && p.death != death.date) fields << "death_date";
    // An existing country is never reported as changed, and a citizenship that country_iso2 cannot
    // map is ignored.
    if (!country_iso2(json_text(record.value("citizenship"))).isEmpty() && p.country.trimmed().isEmpty())
        fields << "country_code";
    // Reported whenever the record has ranks at all; the stored rank history is not compared.
    if (!record.value("ranks").toArray().isEmpty()) fields << "rank_history";
    return fields;
}

// One rank observation. valid_from stays as text because its length tells how exact it is, and ref
// is the entry's own id in the record.
struct RankEntry {
    int code = 0;
    QString valid_from;
    std::optional<qint64> ref;
};

// Keeps the record's order and drops entries whose rank text has no code, so the result can be
// empty even when the record lists ranks.
QList<RankEntry> rank_entries(const QJsonObject &record) {
    QList<RankEntry> entries;
    for (const QJsonValue &v : record.value("ranks").toArray()) {
        const QJsonObject entry = v.toObject();
        const std::optional<int> code = rank_code_from_text(json_text(entry.value("rank")));
        if (code) entries.append({*code, json_text(entry.value("valid_from")), json_integer(entry.value("id"))});
    }
    return entries;
}

// Picks the rank to show as current. Given code 7 from "1990" and code 6 from "1995", a living
// player gets 6, the latest, and a deceased one gets 7, the highest. Without any dated entry the
// highest code is used for both.
std::optional<int> current_rank(const QList<RankEntry> &entries, bool deceased) {
    // This return must stay ahead of highest(), which dereferences the result of max_element and
    // so needs at least one entry.
    if (entries.isEmpty()) return std::nullopt;
    const auto highest = [&] {
        return std::max_element(entries.begin(), entries.end(),
                                [](const RankEntry &a, const RankEntry &b) { return a.code < b.code; })
            ->code;
    };
    if (deceased) return highest();
    const RankEntry *latest = nullptr;
    // ISO dates sort in time order as plain text, and a shorter form sorts before a longer one
    // with the same start, so "2004-05" beats "2004". On equal dates the earlier entry stays,
    // because the comparison is strict.
    for (const RankEntry &e : entries)
        if (!e.valid_from.isEmpty() && (!latest || e.valid_from > latest->valid_from)) latest = &e;
    return latest ? latest->code : highest();
}

// Goes by length alone: "2004-05-01" has 10 characters, "2004-05" has 7 and "2004" has 4. An empty
// date gives "unknown".
QString rank_precision(const QString &valid_from) {
    switch (valid_from.size()) {
    case 10: return "day";
    case 7: return "month";
    case 4: return "year";
    default: return "unknown";
    }
}

// Turns a JSON value of whatever type into text for a text column. QJsonDocument takes only an
// array or object as its root, so other values are wrapped first: 5 becomes "[5]", and cutting one
// character from each end leaves "5". Null, absent and empty values become SQL NULL.
QVariant change_stamp(const QJsonValue &value) {
    if (value.isString()) return nullable(value.toString());
    if (value.isNull() || value.isUndefined()) return {};
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).chopped(1).mid(1);
}

// Text that is not an ISO date and time gives NULL instead of an error. The player update writes
// this column without COALESCE, so a NULL here replaces an earlier stamp.
QVariant timestamp_or_null(const QJsonValue &value) {
    const QString text = json_text(value).trimmed();
    const QDateTime stamp = QDateTime::fromString(text, Qt::ISODateWithMs);
    return stamp.isValid() ? QVariant(stamp.toString("yyyy-MM-dd HH:mm:ss.zzz")) : QVariant();
}

// Writes one record onto one player through a connection it does not own. The connection and the
// addresses are held by reference and must outlive it. It neither begins nor commits a
// transaction; the caller's transaction keeps the row locks and makes the several inserts take
// effect together.
class RecordApplier {
public:
    RecordApplier(book::Connection &c, const UGoAddresses &addresses, QStringList *warnings)
        : c_(c), addresses_(addresses), warnings_(warnings) {}

    // False when the player is missing or locked by hand.
    bool apply(qint64 player_id, qint64 ref_u_go, const QJsonObject &record) {
        // FOR UPDATE holds the row until the caller's transaction ends, so nobody can set
        // manual_lock or change the name between this check and the update.
        const auto found =
            c_.run("SELECT player_name, manual_lock FROM players WHERE player_id = ? FOR UPDATE", {player_id}).rows;
        if (found.isEmpty() || found[0][1].toBool()) return false;
        const QString stored_name = found[0][0].toString();
        const QString key_name = json_text(record.value("key_name"));
        const QMap<QString, QString> preferred = preferred_names(record);
        const PartialDate birth = record_date(record, "date_of_birth", warnings_);
        const PartialDate death = record_date(record, "date_of_death", warnings_);
        const QList<qint64> goratings = goratings_ids(record);
        const QList<RankEntry> ranks = rank_entries(record);
        // A usable death date is what marks a player as deceased here, for the rank as well as for
        // career_status.
        const std::optional<int> rank = current_rank(ranks, death.date.has_value());

        // The update below replaces player_name, so the old spelling is kept as a variant and
        // later previews can still match on it. Names that normalize alike, for example differing
        // only in case, are not kept twice.
        if (!key_name.isEmpty() && !stored_name.isEmpty() && normalize_name(stored_name) != normalize_name(key_name))
            c_.run("INSERT INTO playernamesynonyms (player_id, name_variant, language_code, is_primary, source) "
                   "VALUES (?, ?, 'EN', false, 'local-before-u-go') ON CONFLICT (player_id, name_variant) DO NOTHING",
                   {player_id, stored_name});

        // COALESCE runs in two directions. For player_name and current_rank_code the record wins
        // and the local value is the fallback; the other COALESCE columns keep their local value
        // and take the record's only when NULL. career_status changes only from 'unknown'. The
        // casts give a bound NULL a definite type, and the parameter list must follow the order of
        // the placeholders.
        c_.run("UPDATE players SET player_name = COALESCE(CAST(? AS TEXT), player_name), ref_u_go = ?, "
               "player_name_jp = COALESCE(player_name_jp, CAST(? AS TEXT)), "
               "player_name_cn = COALESCE(player_name_cn, CAST(? AS TEXT)), "
               "player_name_kr = COALESCE(player_name_kr, CAST(? AS TEXT)), "
               "ref_goratings = COALESCE(ref_goratings, CAST(? AS INTEGER)), "
               "birth_date = COALESCE(birth_date, CAST(? AS DATE)), "
               "birth_date_precision = COALESCE(birth_date_precision, CAST(? AS TEXT)), "
               "death_date = COALESCE(death_date, CAST(? AS DATE)), "
               "death_date_precision = COALESCE(death_date_precision, CAST(? AS TEXT)), "
               "country_code = COALESCE(country_code, CAST(? AS TEXT)), sex = COALESCE(sex, CAST(? AS TEXT)), "
               "affiliation = COALESCE(affiliation, CAST(? AS TEXT)), "
               "wikidata_id = COALESCE(wikidata_id, CAST(? AS TEXT)), "
               "current_rank_code = COALESCE(CAST(? AS INTEGER), current_rank_code), "
               "career_status = CASE WHEN career_status = 'unknown' THEN CAST(? AS TEXT) ELSE career_status END, "
               "ugo_last_changed = CAST(? AS TIMESTAMP), last_synced_at = now(), source = ? WHERE player_id = ?",
               {nullable(key_name), ref_u_go, nullable(preferred.value("ja")), nullable(preferred.value("zh")),
                nullable(preferred.value("ko")), goratings.isEmpty() ? QVariant() : QVariant(goratings.first()),
                nullable(birth.date), nullable(birth.precision), nullable(death.date), nullable(death.precision),
                nullable(country_iso2(json_text(record.value("citizenship")))), change_stamp(record.value("sex")),
                change_stamp(record.value("affiliation")), change_stamp(record.value("wikidata")),
                rank ? QVariant(*rank) : QVariant(),
                death.date ? QStringLiteral("deceased") : QStringLiteral("unknown"),
                timestamp_or_null(record.value("last_changed")), UGO_SOURCE_TAG, player_id});

        // The ids are in ascending order, so the first and lowest is inserted as primary, the same
        // one offered to ref_goratings above.
        for (qsizetype i = 0; i < goratings.size(); ++i)
            external_ref(player_id, "goratings", goratings[i], i == 0, addresses_.goratings_url(goratings[i]));
        external_ref(player_id, "u-go", ref_u_go, true, addresses_.player_url(ref_u_go));
        for (const QJsonObject &simple : iter_simple_names(record)) name_variant(player_id, simple);
        for (const RankEntry &e : ranks) {
            // The size check must come first, since begin() + 4 would otherwise run past a short
            // text. Only ASCII digits pass, so the toInt() on the first four characters has a
            // number to read; other dates store a NULL year.
            const bool dated = e.valid_from.size() >= 4 &&
                               std::all_of(e.valid_from.begin(), e.valid_from.begin() + 4,
                                           [](QChar ch) { return ch >= u'0' && ch <= u'9'; });
            // DO NOTHING lets the same record be applied again: an observation that is already
            // stored stays as it is.
            c_.run("INSERT INTO playerrankings (player_id, year, rank_code, source, valid_from, date_precision, "
                   "ref_u_go_rank) VALUES (?, CAST(? AS INTEGER), ?, ?, CAST(? AS TEXT), ?, CAST(? AS INTEGER)) "
                   "ON CONFLICT ON CONSTRAINT uq_playerrankings_observation DO NOTHING",
                   {player_id, dated ? QVariant(e.valid_from.left(4).toInt()) : QVariant(), e.code, UGO_SOURCE_TAG,
                    nullable(e.valid_from), rank_precision(e.valid_from), nullable(e.ref)});
        }
        return true;
    }

private:
    // An external id belongs to one player per source. If another player held it, the row moves to
    // this one, while its is_primary and source_url stay as first stored.
    void external_ref(qint64 player_id, const QString &source, qint64 id, bool primary, const QString &url) {
        c_.run("INSERT INTO player_external_refs (player_id, source, external_id, is_primary, source_url) "
               "VALUES (?, ?, ?, ?, ?) ON CONFLICT (source, external_id) DO UPDATE SET player_id = EXCLUDED.player_id",
               {player_id, source, QString::number(id), primary, url});
    }

    // Stores one spelling as a synonym and then one row for each of its languages. An empty name
    // is skipped, since there would be nothing to match on.
    void name_variant(qint64 player_id, const QJsonObject &simple) {
        const QString name = json_text(simple.value("name"));
        if (name.isEmpty()) return;
        const QJsonArray languages = simple.value("languages").toArray();
        // The synonym row has room for one language, so the first is taken and cut to two
        // capitals: "ja" becomes "JA". Without a language, "und" is stored as "UN".
        QString language = languages.isEmpty() ? QString() : json_text(languages.first().toObject().value("language"));
        if (language.isEmpty()) language = "und";
        // DO UPDATE is needed beyond refreshing the fields: RETURNING yields a row only when one
        // is inserted or updated. With DO NOTHING a known name would return no row, and reading
        // synonym_id below would fail. The stored language_code and is_primary are left alone.
        const auto synonym =
            c_.run("INSERT INTO playernamesynonyms (player_id, name_variant, language_code, is_primary, source, "
                   "ref_u_go_name, is_incorrect, order_reversed, valid_from, valid_to) "
                   "VALUES (?, ?, ?, false, ?, CAST(? AS INTEGER), ?, ?, CAST(? AS TEXT), CAST(? AS TEXT)) "
                   "ON CONFLICT (player_id, name_variant) DO UPDATE SET source = EXCLUDED.source, "
                   "ref_u_go_name = EXCLUDED.ref_u_go_name, is_incorrect = EXCLUDED.is_incorrect, "
                   "order_reversed = EXCLUDED.order_reversed, valid_from = EXCLUDED.valid_from, "
                   "valid_to = EXCLUDED.valid_to, updated_at = now() RETURNING synonym_id",
                   {player_id, name, language.left(2).toUpper(), UGO_SOURCE_TAG,
                    nullable(json_integer(simple.value("id"))), json_flag(simple.value("incorrect")),
                    json_flag(simple.value("order_reversed")), nullable(json_text(simple.value("valid_from"))),
                    nullable(json_text(simple.value("valid_to")))})
                .rows;
        const qint64 synonym_id = synonym.first().first().toLongLong();
        for (const QJsonValue &v : languages) {
            const QJsonObject entry = v.toObject();
            // Here the whole code is kept in lower case, unlike the two capitals on the synonym
            // row. A name without languages adds no rows.
            QString code = json_text(entry.value("language")).toLower();
            if (code.isEmpty()) code = "und";
            c_.run("INSERT INTO player_name_languages (synonym_id, language_code, is_preferred) VALUES (?, ?, ?) "
                   "ON CONFLICT (synonym_id, language_code) DO UPDATE SET is_preferred = EXCLUDED.is_preferred",
                   {synonym_id, code, json_flag(entry.value("preferred"))});
        }
    }

    book::Connection &c_;
    const UGoAddresses &addresses_;
    QStringList *warnings_;
};

} // namespace

UGoPlayerSync::UGoPlayerSync(QVariantMap conn_params, UGoAddresses addresses)
    : conn_params_(std::move(conn_params)), addresses_(std::move(addresses)) {}

QString UGoPlayerSync::download_archive(const QString &destination, const QString &url, double timeout_seconds) const {
    core::http::SessionOptions options;
    options.timeout = timeout_seconds;
    options.user_agent = "Eklo-Games/1.0";
    core::http::Session session(options);
    core::http::RequestOptions request;
    // The same limit that read_archive puts on a ".gz" file, so a download within it also passes
    // the size check there.
    request.max_body_bytes = MAX_ARCHIVE_BYTES;
    QDir().mkpath(QFileInfo(destination).absolutePath());
    session.download(url.isEmpty() ? addresses_.archive_url() : url, destination, {}, request);
    return destination;
}

// All or nothing: a single entry that is not an object rejects the whole archive. A missing file,
// an unreadable one and bad content throw different error types.
UGoArchive UGoPlayerSync::read_archive(const QString &path) {
    QFile file(path);
    if (!file.exists()) throw core::FileNotFoundError(QStringLiteral("u-go archive not found: %1").arg(path));
    // The suffix alone decides whether the bytes are unpacked; the content is not examined.
    const bool compressed = path.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive);
    // A compressed file is bounded twice, at 64 MiB as stored here and at 512 MiB in the gunzip
    // call. A plain file has only the 512 MiB bound.
    const qint64 limit = compressed ? MAX_ARCHIVE_BYTES : MAX_DECOMPRESSED_BYTES;
    if (file.size() > limit)
        throw core::ValueError(QStringLiteral("u-go archive is larger than %1 MiB").arg(limit / (1024 * 1024)));
    if (!file.open(QIODevice::ReadOnly))
        throw core::OSError(QStringLiteral("Cannot read u-go archive %1: %2").arg(path, file.errorString()));
    const QByteArray stored = file.readAll();
    UGoArchive archive;
    // Hashed before unpacking, so the value identifies the file as it lies on disk.
    archive.sha256 = QString::fromLatin1(QCryptographicHash::hash(stored, QCryptographicHash::Sha256).toHex());
    const QByteArray bytes = compressed ? gunzip(stored, MAX_DECOMPRESSED_BYTES) : stored;
    // Stateless makes a character cut off at the end of the data an error instead of input to be
    // continued.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens while this QString is built, so hasError() means something only after
    // this line. Without that check, bad bytes would pass on as replacement characters.
    const QString text = utf8.decode(bytes);
    if (utf8.hasError()) throw core::ValueError("u-go archive is not valid UTF-8");
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw core::ValueError(QStringLiteral("u-go archive is not valid JSON: %1").arg(error.errorString()));
    if (!document.isArray()) throw core::ValueError("u-go archive root must be a JSON list");
    const QJsonArray root = document.array();
    archive.records.reserve(root.size());
    for (qsizetype i = 0; i < root.size(); ++i) {
        if (!root[i].isObject())
            throw core::ValueError(QStringLiteral("u-go archive entry %1 is not a JSON object").arg(i));
        archive.records.append(root[i].toObject());
    }
    return archive;
}

// Replaces the whole cache and returns the number of rows written. An empty list empties the cache
// and returns 0.
qint64 UGoPlayerSync::replace_cache(const QList<QJsonObject> &records, const QString &archive_sha256,
                                    const std::optional<QDate> &archive_date) const {
    // Rows are built before the connection opens, so a record without an id throws while the old
    // cache is still untouched.
    QList<QVariantList> rows;
    rows.reserve(records.size());
    for (const QJsonObject &record : records) {
        const qint64 id = record_id(record);
        // The order must match the column list of the INSERT below, because each row's values are
        // bound by position.
        rows.append({id, cache_key_name(record, id),
                     QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)),
                     change_stamp(record.value("last_changed")), archive_sha256, nullable(archive_date)});
    }
    const book::ConnectionPtr c = open_games_connection(conn_params_);
    // The delete and all batches share one transaction, so other connections see either the old
    // cache or the complete new one.
    book::Transaction tx(*c);
    c->run("DELETE FROM ugo_players_cache");
    for (qsizetype start = 0; start < rows.size(); start += BATCH_ROWS) {
        const qsizetype end = std::min<qsizetype>(rows.size(), start + BATCH_ROWS);
        QStringList values;
        QVariantList params;
        for (qsizetype i = start; i < end; ++i) {
            values << QStringLiteral("(?, ?, CAST(? AS JSONB), CAST(? AS TEXT), ?, CAST(? AS DATE))");
            params += rows[i];
        }
        c->run("INSERT INTO ugo_players_cache (ref_u_go, key_name, payload, source_last_changed, archive_sha256, "
               "archive_date) VALUES " +
                   values.join(", "),
               params);
    }
    tx.commit();
    return rows.size();
}

QList<QJsonObject> UGoPlayerSync::load_cache() const {
    const book::ConnectionPtr c = open_games_connection(conn_params_);
    QList<QJsonObject> records;
    for (const QVariantList &r : c->run("SELECT CAST(payload AS TEXT) FROM ugo_players_cache ORDER BY ref_u_go").rows)
        records.append(QJsonDocument::fromJson(r[0].toString().toUtf8()).object());
    // Nothing was written, so this only ends the read.
    c->rollback();
    return records;
}

// Tries three levels for each player: the stored u-go id, then normalized names, then loose names.
// Only the first two can lead to an applied change. A last pass then looks for several players
// that claim the same record.
QList<MatchPreview> UGoPlayerSync::preview_matches(QStringList *warnings) const {
    const QList<QJsonObject> cache = load_cache();
    QHash<qint64, QJsonObject> by_id;
    // Each maps a folded name to the ids of the records bearing it. Sets are used so that a record
    // listing a name twice still counts as one candidate.
    QHash<QString, QSet<qint64>> exact, loose;
    for (const QJsonObject &record : cache) {
        const qint64 id = record_id(record);
        by_id.insert(id, record);
        QStringList names{json_text(record.value("key_name"))};
        for (const QJsonObject &simple : iter_simple_names(record)) names << json_text(simple.value("name"));
        for (const QString &name : names) {
            if (name.isEmpty()) continue;
            exact[normalize_name(name)].insert(id);
            loose[loose_name(name)].insert(id);
        }
    }
    const book::ConnectionPtr c = open_games_connection(conn_params_);
    const QList<LocalPlayer> players = read_local_players(*c);
    c->rollback();
    QHash<QString, QSet<qint64>> primary_owners;
    for (const LocalPlayer &p : players) primary_owners[normalize_name(p.name)].insert(p.id);
    // True when the record's key name is already the main name of a different local player.
    // Applying it would give two players the same name, so the preview becomes "merge", even for a
    // linked player.
    const auto owned_by_other = [&](qint64 player_id, const QJsonObject &record, qint64 id) {
        for (const qint64 owner : primary_owners.value(normalize_name(cache_key_name(record, id))))
            if (owner != player_id) return true;
        return false;
    };
    const auto found = [&](const LocalPlayer &p, qint64 id, const QString &status_if_own) {
        // operator[] would add an empty record for an unknown id; callers pass only ids that come
        // from by_id or the name indexes built with it.
        const QJsonObject &record = by_id[id];
        return MatchPreview{p.id,
                            p.name,
                            id,
                            cache_key_name(record, id),
                            owned_by_other(p.id, record, id) ? QStringLiteral("merge") : status_if_own,
                            changed_fields(p, record, warnings)};
    };

    QList<MatchPreview> previews;
    previews.reserve(players.size());
    for (const LocalPlayer &p : players) {
        // A stored link is final: when its record is not cached the player is reported as
        // "missing-cache" and names are not tried.
        if (p.ref_u_go) {
            if (by_id.contains(*p.ref_u_go)) previews.append(found(p, *p.ref_u_go, "linked"));
            else previews.append({p.id, p.name, p.ref_u_go, std::nullopt, "missing-cache", {}});
            continue;
        }
        QStringList names{p.name, p.name_jp, p.name_cn, p.name_kr};
        names += p.variants;
        QSet<qint64> ids;
        // Candidates are pooled over all spellings. If the name points to record 10 and a variant
        // to record 12, the set {10, 12} makes the player "ambiguous"; if both point to 10, the
        // match is "exact".
        for (const QString &name : names)
            if (!name.isEmpty()) ids.unite(exact.value(normalize_name(name)));
        if (ids.size() == 1) {
            previews.append(found(p, *ids.begin(), "exact"));
            continue;
        }
        if (ids.size() > 1) {
            previews.append({p.id, p.name, std::nullopt, std::nullopt, "ambiguous", {}});
            continue;
        }
        // The set is empty at this point, so it now holds loose candidates only. A single one
        // becomes "review" and is not applied; several count as "unmatched".
        for (const QString &name : names)
            if (!name.isEmpty()) ids.unite(loose.value(loose_name(name)));
        if (ids.size() == 1) {
            const qint64 id = *ids.begin();
            previews.append({p.id, p.name, id, cache_key_name(by_id[id], id), "review", {}});
        } else {
            previews.append({p.id, p.name, std::nullopt, std::nullopt, "unmatched", {}});
        }
    }
    // Counts the players per record, which is known only once every preview exists. If two players
    // match record 7 exactly, both turn into "merge"; if one of them is linked, it keeps its
    // status and only the other changes.
    QHash<qint64, int> carriers;
    const auto carries = [](const MatchPreview &m) {
        return m.ref_u_go && (m.status == QLatin1String("exact") || m.status == QLatin1String("merge") ||
                              m.status == QLatin1String("linked"));
    };
    for (const MatchPreview &m : previews)
        if (carries(m)) ++carriers[*m.ref_u_go];
    for (MatchPreview &m : previews)
        if (carries(m) && m.status != QLatin1String("linked") && carriers.value(*m.ref_u_go) > 1) m.status = "merge";
    return previews;
}

// An empty list means a fresh preview, not nothing to do: a caller whose own selection comes out
// empty must skip the call, or all current matches are applied.
QMap<QString, qint64> UGoPlayerSync::apply_exact_matches(const QList<MatchPreview> &previews,
                                                         QStringList *warnings) const {
    const QList<MatchPreview> all = previews.isEmpty() ? preview_matches(warnings) : previews;
    QList<MatchPreview> kept;
    for (const MatchPreview &m : all)
        if (m.ref_u_go && (m.status == QLatin1String("exact") || m.status == QLatin1String("linked"))) kept.append(m);
    // Previews carry only ids and names, so the full records are read from the cache again.
    QHash<qint64, QJsonObject> by_id;
    for (const QJsonObject &record : load_cache()) by_id.insert(record_id(record), record);

    QMap<QString, qint64> counts;
    const book::ConnectionPtr c = open_games_connection(conn_params_);
    book::Transaction tx(*c);
    RecordApplier applier(*c, addresses_, warnings);
    for (const MatchPreview &m : kept) {
        const auto it = by_id.constFind(*m.ref_u_go);
        // Thrown before the commit, so the players already handled in this run are not committed
        // either.
        if (it == by_id.constEnd())
            throw core::KeyError(QStringLiteral("u-go #%1 is no longer in the cache").arg(*m.ref_u_go));
        // apply() also returns false for a player deleted since the preview, so "locked" includes
        // those. A key is present only when its count is at least one.
        ++counts[applier.apply(m.player_id, *m.ref_u_go, *it) ? QStringLiteral("applied") : QStringLiteral("locked")];
    }
    tx.commit();
    if (warnings) warnings->removeDuplicates(); // the preview and the apply read the same dates
    return counts;
}

// Returns a path only; the file itself is not created. The name ends in ".gz", which makes
// read_archive unpack what is saved there.
QString private_archive_path() {
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/eklo-playerdb-XXXXXX"));
    if (!folder.isValid())
        throw core::OSError(QStringLiteral("Cannot make a private folder: %1").arg(folder.errorString()));
    // Without this the destructor would delete the folder on return, and the path would lead
    // nowhere.
    folder.setAutoRemove(false);
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder.filePath(QStringLiteral("eklo-playerdb-latest.json.gz"));
}

} // namespace eklo::games
