/*
 * Reads rating tables out of Go Ratings HTML and writes the ratings to the players and
 * player_ratings tables. The parsers work on page text alone and throw when a page yields no
 * usable rating, so an unexpected page stops its update before a write. The updater fetches
 * through one session, and each database operation opens a connection of its own. The list refresh
 * sets current ratings only. The yearly check goes through single player pages, stores their
 * history, raises peaks and stamps rating_checked_at, the column that decides who is due.
 */
#include "eklo_games_db/services/goratings_peak_updater.h"

#include "eklo_core/errors.h"
#include "eklo_core/http/session.h"
#include "eklo_games_db/core/games_base.h"
#include "eklo_games_db/services/go4go_pages.h"
#include "eklo_games_db/services/html_tree.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace eklo::games {

namespace {

constexpr qint64 MAX_PAGE_BYTES = 16 * 1024 * 1024;

// The folded texts of a table's header cells, in order.
QStringList headers_of(html::Node table) {
    // A header's position here is later used as an index into a row's td cells, so the two must
    // line up column by column.
    QStringList out;
    for (html::Node th : html::descendants(table, QStringLiteral("th"))) out << html::text(th).toCaseFolded();
    return out;
}

// Text with anything beside a sign and digits gives nullopt, as does a number too large for int,
// which toInt reports through ok.
std::optional<int> whole_number(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral("^[+-]?\\d+$"));
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// The pattern fixes the shape and isValid checks the calendar: "2024-02-30" passes the first and
// is refused by the second.
std::optional<QDate> iso_date(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    const QDate d = QDate::fromString(text, Qt::ISODate);
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

bool in_range(int rating) { return rating >= MIN_RATING && rating <= MAX_RATING; }

QList<html::Node> data_cells(html::Node row) { return html::children(row, {QStringLiteral("td")}); }

} // namespace

// Gathers the usable rows of each table that has both a "date" and a "rating" header, then finds
// peak and current rating in one pass. Other tables and unreadable rows are skipped silently; only
// a page without a single usable row is an error.
RatingSnapshot parse_rating_snapshot(const QString &page) {
    const html::Document doc(page);
    QList<std::pair<QDate, int>> seen; // page order
    for (html::Node table : doc.elements(QStringLiteral("table"))) {
        const QStringList headers = headers_of(table);
        const qsizetype date_at = headers.indexOf(QStringLiteral("date"));
        const qsizetype rating_at = headers.indexOf(QStringLiteral("rating"));
        if (date_at < 0 || rating_at < 0) continue;
        for (html::Node row : html::descendants(table, QStringLiteral("tr"))) {
            const QList<html::Node> cells = data_cells(row);
            // Also drops the header row, whose th cells are not counted as data cells.
            if (cells.size() <= std::max(date_at, rating_at)) continue;
            const auto date = iso_date(html::text(cells[date_at]));
            const auto rating = whole_number(html::text(cells[rating_at]));
            if (!date || !rating || !in_range(*rating)) continue;
            seen.append({*date, *rating});
        }
    }
    if (seen.isEmpty()) throw core::ValueError(QStringLiteral("GoRatings page contains no dated rating observations"));
    RatingSnapshot s;
    // The first observation seeds both results, which is why the empty case has to throw before
    // this point.
    s.peak_rating = seen.front().second;
    s.peak_date = seen.front().first;
    s.current_date = seen.front().first;
    s.current_rating = seen.front().second;
    for (const auto &[date, rating] : seen) {
        // On equal ratings the later date wins: 3500 on 2020-01-01 and again on 2021-01-01 gives a
        // peak dated 2021-01-01.
        if (rating > s.peak_rating || (rating == s.peak_rating && date > s.peak_date)) {
            s.peak_rating = rating;
            s.peak_date = date;
        }
        if (date > s.current_date) { // equal dates: the first in page order stays
            s.current_date = date;
            s.current_rating = rating;
        }
    }
    s.observations = seen;
    // The sort must be stable to keep equal dates in page order. It runs on the copy, since the
    // tie rule for the current rating relies on page order in `seen`.
    std::stable_sort(s.observations.begin(), s.observations.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    return s;
}

PeakRating parse_peak_rating(const QString &page) {
    const RatingSnapshot s = parse_rating_snapshot(page);
    return {s.peak_rating, s.peak_date};
}

// Takes the player id from a row's link and the rating from the "elo" column, or from "rating" if
// there is no "elo". Rows lacking either value are passed over, and an empty result throws.
QMap<qint64, int> parse_current_rating_list(const QString &page, const QString &page_url) {
    const QUrl base(page_url);
    // A relative target is read as resolved against the page: "players/1313.html" on "/en/" is
    // "/en/players/1313.html", and so is "../players/1313.html" (as "/players/1313.html").
    static const QRegularExpression player_link(QStringLiteral("(?:^|/)players/(\\d+)\\.html"));
    const html::Document doc(page);
    QMap<qint64, int> out;
    for (html::Node table : doc.elements(QStringLiteral("table"))) {
        const QStringList headers = headers_of(table);
        qsizetype rating_at = headers.indexOf(QStringLiteral("elo"));
        if (rating_at < 0) rating_at = headers.indexOf(QStringLiteral("rating"));
        if (rating_at < 0) continue;
        for (html::Node row : html::descendants(table, QStringLiteral("tr"))) {
            const QList<html::Node> cells = data_cells(row);
            std::optional<qint64> id;
            for (html::Node a : html::descendants(row, QStringLiteral("a"))) {
                const QString href = html::attribute(a, "href");
                // The raw href is tried first. Resolution helps a target such as "1313.html" on a
                // page under "/en/players/", which becomes "/en/players/1313.html". Targets with a
                // colon, such as mailto links, are not resolved.
                auto m = player_link.match(href);
                // Only a target the pattern misses needs the (slower) resolution against the page.
                if (!m.hasMatch() && !href.contains(u':')) m = player_link.match(base.resolved(QUrl(href)).path());
                if (!m.hasMatch()) continue;
                bool ok = false;
                const qint64 n = m.captured(1).toLongLong(&ok);
                if (ok) id = n;
                // The first link that matches settles the row, even if its number does not fit
                // qint64; the row then has no id and is skipped.
                break;
            }
            if (!id || cells.size() <= rating_at) continue;
            const auto rating = whole_number(html::text(cells[rating_at]));
            if (!rating || !in_range(*rating)) continue;
            // A repeated id overwrites the earlier rating, so each id occurs once in the map and
            // later in just one VALUES row of the update.
            out.insert(*id, *rating);
        }
    }
    if (out.isEmpty()) throw core::ValueError(QStringLiteral("GoRatings main page contains no current rating list"));
    return out;
}

GoRatingsPeakUpdater::GoRatingsPeakUpdater(QVariantMap conn_params, double pause_seconds, QString site)
    : conn_params_(std::move(conn_params)), pause_(std::max(pause_seconds, MIN_PAUSE_SECONDS)), site_(std::move(site)) {
    while (site_.endsWith(u'/')) site_.chop(1);
    core::http::SessionOptions options;
    options.timeout = 30.0;
    options.retries = 0; // one request per page; a failed player is due again next run
    options.user_agent = "Eklo-Games/1.0 (annual rating check)";
    session_ = std::make_unique<core::http::Session>(options);
    session_->set_header("User-Agent", "Eklo-Games/1.0 (annual rating check)");
}

// Defined here because the header only forward-declares Session, and unique_ptr needs the complete
// type to delete it.
GoRatingsPeakUpdater::~GoRatingsPeakUpdater() = default;

QString GoRatingsPeakUpdater::list_url() const { return site_ + QStringLiteral("/en/"); }

QString GoRatingsPeakUpdater::player_url(const QString &player_id) const {
    return site_ + QStringLiteral("/en/players/") + player_id + QStringLiteral(".html");
}

// The body limit goes with the request, and the status is checked before the body is decoded for
// the parsers.
QString GoRatingsPeakUpdater::fetch(const QString &url) {
    core::http::RequestOptions request;
    request.max_body_bytes = MAX_PAGE_BYTES;
    const core::http::Response response = session_->get(url, request);
    response.raise_for_status();
    return decode_page(response.body, response.header("Content-Type"));
}

RatingSnapshot GoRatingsPeakUpdater::fetch_snapshot(const QString &goratings_id) {
    return parse_rating_snapshot(fetch(player_url(goratings_id)));
}

PeakRating GoRatingsPeakUpdater::fetch_peak(const QString &goratings_id) {
    const RatingSnapshot s = fetch_snapshot(goratings_id);
    return {s.peak_rating, s.peak_date};
}

// Fetches and parses before connecting, so no transaction is open during the request and a bad
// page leaves the database untouched. Peaks and rating_checked_at are not changed, so a list
// refresh does not postpone a player's yearly check.
RatingCounts GoRatingsPeakUpdater::update_current_from_list() {
    const QString url = list_url();
    const QMap<qint64, int> listed = parse_current_rating_list(fetch(url), url);
    auto conn = open_games_connection(conn_params_);
    QSet<qint64> updated;
    try {
        // In chunks of rows, every value bound: one statement per chunk instead of one per entry.
        const QList<qint64> ids = listed.keys();
        constexpr int CHUNK = 500;
        // 1200 entries make three statements of 500, 500 and 200 rows. The casts in each row give
        // the bound values their types, which a bare placeholder in VALUES would not have.
        for (qsizetype start = 0; start < ids.size(); start += CHUNK) {
            QStringList rows;
            QVariantList values;
            for (qsizetype i = start; i < std::min<qsizetype>(start + CHUNK, ids.size()); ++i) {
                rows << QStringLiteral("(?::bigint, ?::numeric)");
                values << ids[i] << listed.value(ids[i]);
            }
            const auto result = conn->run(
                QStringLiteral("UPDATE players p SET current_rating = l.rating, current_rating_date = CURRENT_DATE "
                               "FROM (VALUES %1) AS l(goratings_id, rating) WHERE p.ref_goratings = l.goratings_id "
                               "RETURNING p.player_id, l.rating")
                    .arg(rows.join(QStringLiteral(", "))),
                values);
            QStringList marks;
            QVariantList inserts;
            // RETURNING yields only rows that matched a local player, so listed ids unknown to the
            // base get no history entry and are not counted as updated.
            for (const QVariantList &row : result.rows) {
                updated.insert(row.value(0).toLongLong());
                marks << QStringLiteral("(?::integer, CURRENT_DATE, ?::numeric, 'goratings-current-list', false, ?, "
                                        "LOCALTIMESTAMP)");
                inserts << row.value(0) << row.value(1) << url;
            }
            // A chunk may match no local player, and VALUES without rows is not valid SQL.
            if (marks.isEmpty()) continue;
            // The rating is part of the conflict key: a second run on the same day refreshes an
            // unchanged entry, while a changed rating adds another row for that day.
            conn->run(QStringLiteral("INSERT INTO player_ratings (player_id, rating_date, rating, source, "
                                     "is_approximate, source_url, checked_at) VALUES %1 ON CONFLICT (player_id, "
                                     "rating_date, rating, source) DO UPDATE SET checked_at = LOCALTIMESTAMP, "
                                     "source_url = EXCLUDED.source_url")
                          .arg(marks.join(QStringLiteral(", "))),
                      inserts);
        }
        // The one commit comes after the last chunk, so an error in any chunk undoes the earlier
        // ones too.
        conn->commit();
    } catch (...) {
        conn->rollback();
        throw;
    }
    return {{QStringLiteral("listed"), static_cast<int>(listed.size())},
            {QStringLiteral("updated"), static_cast<int>(updated.size())}};
}

// False sorts before true, so players never checked come first, then those checked longest ago,
// with player_id settling ties. A limited run thus takes the head of that queue. count_due wraps
// the same text, which keeps both on one definition of due.
QString GoRatingsPeakUpdater::due_sql(bool with_limit) const {
    QString sql = QStringLiteral(
        "SELECT player_id, ref_goratings FROM players WHERE ref_goratings IS NOT NULL AND "
        "(rating_checked_at IS NULL OR rating_checked_at < LOCALTIMESTAMP - interval '1 year') "
        "ORDER BY rating_checked_at IS NOT NULL, rating_checked_at, player_id");
    if (with_limit) sql += QStringLiteral(" LIMIT ?");
    return sql;
}

int GoRatingsPeakUpdater::count_due() {
    auto conn = open_games_connection(conn_params_);
    const auto result = conn->run(QStringLiteral("SELECT count(*) FROM (%1) due").arg(due_sql(false)));
    conn->rollback();
    return result.rows.value(0).value(0).toInt();
}

// Selects the due players once, then handles them one by one. A failure is counted and the loop
// goes on; the failed player's rating_checked_at stays as it was.
RatingCounts GoRatingsPeakUpdater::update_due(std::optional<int> limit) {
    auto conn = open_games_connection(conn_params_);
    const bool limited = limit && *limit > 0;
    const auto due = conn->run(due_sql(limited), limited ? QVariantList{*limit} : QVariantList{}).rows;
    // Ends the read transaction, so that it does not stay open across the slow page fetches.
    conn->rollback();
    int updated = 0, failed = 0;
    for (qsizetype i = 0; i < due.size() && !(stop_ && stop_->stop_requested()); ++i) {
        const qint64 player_id = due[i].value(0).toLongLong();
        const QString goratings_id = due[i].value(1).toString();
        try {
            const QString url = player_url(goratings_id);
            const RatingSnapshot s = parse_rating_snapshot(fetch(url));
            QStringList marks;
            QVariantList values;
            for (const auto &[date, rating] : s.observations) {
                marks << QStringLiteral("(?::integer, ?::date, ?::numeric, 'goratings', false, ?, LOCALTIMESTAMP)");
                values << player_id << date << rating << url;
            }
            // History and player row are written in the same transaction, so the check time is not
            // stamped without the observations it stands for.
            conn->run(QStringLiteral("INSERT INTO player_ratings (player_id, rating_date, rating, source, "
                                     "is_approximate, source_url, checked_at) VALUES %1 ON CONFLICT (player_id, "
                                     "rating_date, rating, source) DO UPDATE SET is_approximate = false, "
                                     "source_url = EXCLUDED.source_url, checked_at = LOCALTIMESTAMP")
                          .arg(marks.join(QStringLiteral(", "))),
                      values);
            // The stored peak stays unless the page's is higher; its date moves only with it.
            conn->run(QStringLiteral("UPDATE players SET current_rating = ?, current_rating_date = ?, "
                                     "peak_rating_date = CASE WHEN peak_rating IS NULL OR ?::numeric > peak_rating "
                                     "THEN ?::date ELSE peak_rating_date END, "
                                     "peak_rating = GREATEST(COALESCE(peak_rating, ?::numeric), ?::numeric), "
                                     "rating_checked_at = LOCALTIMESTAMP WHERE player_id = ?"),
                      {s.current_rating, s.current_date, s.peak_rating, s.peak_date, s.peak_rating, s.peak_rating,
                       player_id});
            conn->commit();
            ++updated;
        } catch (const std::exception &) {
            // The rollback clears the aborted transaction for the next player. An error from the
            // rollback itself is swallowed so that it does not end the whole run.
            try {
                conn->rollback();
            } catch (const std::exception &) {
            }
            ++failed;
        }
        // The pause follows failures as well as successes, but not the last player. Without a stop
        // signal, a temporary one that nobody can trigger serves as the timer.
        if (i + 1 < due.size()) {
            if (wait_) wait_(pause_);
            else if (stop_) stop_->wait_for(pause_);
            else core::StopSignal().wait_for(pause_);
        }
    }
    // "due" is the number selected, after any limit, so a stopped run can report more due than
    // updated and failed together.
    return {{QStringLiteral("due"), static_cast<int>(due.size())},
            {QStringLiteral("updated"), updated},
            {QStringLiteral("failed"), failed}};
}

} // namespace eklo::games
