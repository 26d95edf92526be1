#pragma once
// Brings the u-go player archive into the players of the games base in three steps kept apart:
// the archive is downloaded and read; the raw cache table is replaced with its records; every
// local player is previewed against the cache, and only unambiguous exact matches are applied.
// Every operation opens its own connection.
#include <QDate>
#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace eklo::games {

// Where the u-go and Go Ratings sites are; settings, the public sites by default.
struct UGoAddresses {
    QString ugo_site = QStringLiteral("https://u-go.net");
    QString ugo_player_pages = QStringLiteral("https://u-go.net/playerdb");
    QString goratings_site = QStringLiteral("https://www.goratings.org");

    QString archive_url() const { return ugo_site + QStringLiteral("/media/playerdb/archive/playerdb-latest.json.gz"); }
    QString player_url(qint64 ref_u_go) const { return ugo_player_pages + u'/' + QString::number(ref_u_go) + u'/'; }
    QString goratings_url(qint64 id) const {
        return goratings_site + QStringLiteral("/en/players/") + QString::number(id) + QStringLiteral(".html");
    }
};

// The archive's address at the default site.
inline const QString UGO_ARCHIVE_URL = UGoAddresses{}.archive_url();

// Marks every players, name and rank row written from the archive.
inline const QString UGO_SOURCE_TAG = QStringLiteral("u-go playerdb");

struct MatchPreview {
    qint64 player_id = 0;
    QString local_name;
    std::optional<qint64> ref_u_go;
    std::optional<QString> ugo_name;
    QString status; // "linked", "exact", "merge", "missing-cache", "ambiguous", "review", "unmatched"
    QStringList changed_fields;
    bool operator==(const MatchPreview &) const = default;
};

struct UGoArchive {
    QList<QJsonObject> records;
    QString sha256; // of the file as stored
};

class UGoPlayerSync {
public:
    static constexpr qint64 MAX_ARCHIVE_BYTES = qint64(64) * 1024 * 1024;
    static constexpr qint64 MAX_DECOMPRESSED_BYTES = qint64(512) * 1024 * 1024;

    explicit UGoPlayerSync(QVariantMap conn_params, UGoAddresses addresses = {});

    // Saves the archive at `destination` (folders made); a failed or oversized download leaves
    // nothing there. An empty address is the archive's address.
    QString download_archive(const QString &destination, const QString &url = {}, double timeout_seconds = 60) const;
    // The records of a ".gz" (any case) or plain JSON archive.
    static UGoArchive read_archive(const QString &path);
    qint64 replace_cache(const QList<QJsonObject> &records, const QString &archive_sha256,
                         const std::optional<QDate> &archive_date = std::nullopt) const;
    // The cached records, by ascending u-go id.
    QList<QJsonObject> load_cache() const;
    // One preview per local player, by player id. A record date whose digits are no calendar date
    // counts as absent; `warnings` receives a line naming its u-go id.
    QList<MatchPreview> preview_matches(QStringList *warnings = nullptr) const;
    // Applies the "exact" and "linked" previews (a fresh preview when none are given) in one
    // transaction; counts "applied" and "locked".
    QMap<QString, qint64> apply_exact_matches(const QList<MatchPreview> &previews = {},
                                              QStringList *warnings = nullptr) const;

    const UGoAddresses &addresses() const { return addresses_; }

private:
    QVariantMap conn_params_;
    UGoAddresses addresses_;
};

// A new folder of the system's temporary folder that only its owner may enter, with the name the
// archive is saved under inside it; the caller removes the folder when done.
QString private_archive_path();

} // namespace eklo::games
