#pragma once
// Keeps the rating fields of games-base players in step with the Go Ratings site. Players are tied
// to the site by their Go Ratings id (`ref_goratings`). The current list refreshes every linked
// player's current rating in one request and one transaction; the yearly check visits the page of
// every player not checked for a year, records the dated history and updates current and peak
// rating, one transaction per player, the fetches spaced by a pause.
#include "eklo_core/stop_signal.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace eklo::core::http {
class Session;
}

namespace eklo::games {

// The public site, the default of the site address setting.
inline const QString GORATINGS_SITE = QStringLiteral("https://www.goratings.org");

struct PeakRating {
    int rating = 0;
    std::optional<QDate> achieved_on;
    bool operator==(const PeakRating &) const = default;
};

struct RatingSnapshot {
    int current_rating = 0;
    QDate current_date;
    int peak_rating = 0;
    QDate peak_date;                           // the latest date of the peak rating
    QList<std::pair<QDate, int>> observations; // sorted by date, equal dates in page order
    bool operator==(const RatingSnapshot &) const = default;
};

// Ratings outside 500..6000 are not observations.
inline constexpr int MIN_RATING = 500;
inline constexpr int MAX_RATING = 6000;

// ValueError "GoRatings page contains no dated rating observations".
RatingSnapshot parse_rating_snapshot(const QString &html);
PeakRating parse_peak_rating(const QString &html);
// Go Ratings id to current rating; ValueError "GoRatings main page contains no current rating list".
// Link targets are read as resolved against `page_url` (the list's "/en/"), so a relative
// "players/1313.html" is the player's page as much as "/en/players/1313.html".
QMap<qint64, int> parse_current_rating_list(const QString &html, const QString &page_url = QStringLiteral("/en/"));

using RatingCounts = QMap<QString, int>;

class GoRatingsPeakUpdater {
public:
    static constexpr double MIN_PAUSE_SECONDS = 0.5;
    // `site`: the site address setting (scheme and host). A pause below 0.5 s is raised to 0.5 s.
    explicit GoRatingsPeakUpdater(QVariantMap conn_params, double pause_seconds = 0.75, QString site = GORATINGS_SITE);
    ~GoRatingsPeakUpdater();

    double pause_seconds() const { return pause_; }
    QString list_url() const;                           // LIST_URL: site + "/en/"
    QString player_url(const QString &player_id) const; // BASE_URL: site + "/en/players/{player_id}.html"

    RatingSnapshot fetch_snapshot(const QString &goratings_id);
    PeakRating fetch_peak(const QString &goratings_id);
    // "listed" (entries of the list) and "updated" (local players updated); fails as a whole.
    RatingCounts update_current_from_list();
    // The players the yearly check would visit now.
    int count_due();
    // "due", "updated", "failed"; a limit of 0 or none visits every due player.
    RatingCounts update_due(std::optional<int> limit = std::nullopt);

    // A stop asked on `stop` (from any thread) ends update_due before the next player: the pause
    // between fetches waits on it instead of sleeping the pause out.
    void set_stop_signal(std::shared_ptr<const core::StopSignal> stop) { stop_ = std::move(stop); }
    // Tests wait through this instead of sleeping (it receives the pause in seconds).
    void set_wait_for_tests(std::function<void(double)> wait) { wait_ = std::move(wait); }

private:
    QString fetch(const QString &url);
    QString due_sql(bool with_limit) const;

    QVariantMap conn_params_;
    double pause_;
    QString site_;
    std::unique_ptr<core::http::Session> session_;
    std::function<void(double)> wait_;
    std::shared_ptr<const core::StopSignal> stop_;
};

} // namespace eklo::games
