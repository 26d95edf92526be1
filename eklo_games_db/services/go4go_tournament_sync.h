#pragma once
// Keeps the games base in step with the Go4Go tournament catalogue and game pages: every fetched
// page is cached with its records, tournaments are proposed by name, and links are written only
// when an exact rule finds exactly one local record. Every operation opens its own connection.
#include "eklo_core/stop_signal.h"
#include "eklo_games_db/services/go4go_pages.h"

#include <QMap>
#include <QVariantMap>

#include <functional>

namespace eklo::games {

struct Go4GoGameMatch {
    qint64 go4go_game_id = 0;
    QString description;
    QList<qint64> local_game_ids;
    QString status; // "exact", "ambiguous" or "not_found"
};

// The public site, the default of the site address setting.
inline const QString GO4GO_SITE = QStringLiteral("https://www.go4go.net");
// The active catalogue at a site; the discontinued tournaments are listed under the id 9999.
inline QString go4go_catalogue_url(const QString &site) { return site + QStringLiteral("/go/games/tournament"); }
inline QString go4go_discontinued_url(const QString &site) {
    return go4go_catalogue_url(site) + QStringLiteral("/9999");
}
// The two catalogues at the default site.
inline const QString CATALOGUE_URL = go4go_catalogue_url(GO4GO_SITE);
inline const QString DISCONTINUED_URL = go4go_discontinued_url(GO4GO_SITE);

using Counts = QMap<QString, qint64>;
using PageProgress = std::function<void(int page, int pages, const Counts &totals)>;

class Go4GoTournamentSync {
public:
    // Bodies larger than this fail their step.
    static constexpr qint64 MAX_PAGE_BYTES = 8 * 1024 * 1024;

    // `site` is the site address setting (scheme and host); every address is built from it.
    explicit Go4GoTournamentSync(QVariantMap conn_params, QString site = GO4GO_SITE, double timeout_seconds = 30.0);

    Counts refresh_catalogue() const;
    int apply_exact_matches() const;
    QList<Go4GoGame> refresh_tournament_page(qint64 go4go_tournament_id, int offset = 0) const;
    QList<Go4GoGameMatch> preview_game_matches(qint64 tournament_id, const QList<Go4GoGame> &games) const;
    Counts link_exact_games(qint64 tournament_id, const QList<Go4GoGame> &games) const;
    // A stop asked on `stop` ends the sync before the next page, also during the pause before it.
    Counts sync_all_game_pages(qint64 tournament_id, qint64 go4go_tournament_id, const PageProgress &progress = {},
                               double pause_seconds = 0.4, const core::StopSignal *stop = nullptr) const;

    // The catalogue of "active" or "discontinued" tournaments at the site.
    QString catalogue_url(const QString &status) const;
    QString tournament_url(qint64 go4go_tournament_id, int offset = 0) const;

private:
    struct Page {
        QString url;
        QString text;
    };
    Page fetch(const QString &url) const;
    QList<Go4GoGame> cache_games_page(qint64 go4go_tournament_id, int offset, const Page &page) const;

    QVariantMap conn_params_;
    QString site_;
    double timeout_;
};

} // namespace eklo::games
