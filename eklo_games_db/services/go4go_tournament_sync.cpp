/*
 * Fetches tournament and game pages, caches what they say as JSON, and links stored tournaments
 * and games to them where a match is unique. Tournaments take two calls: the catalogue refresh
 * proposes pending candidates, and a later call turns the single exact ones into references. Games
 * are handled for one pair of tournaments at a time: each page is fetched, cached, matched by
 * date, players and winner, and then linked. Pages are fetched before a transaction opens, so the
 * network is not waited for while rows are locked. Every game page commits on its own, so a
 * stopped run keeps the pages already done.
 */
#include "eklo_games_db/services/go4go_tournament_sync.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/http/session.h"
#include "eklo_core/sequence_matcher.h"
#include "eklo_games_db/core/games_base.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QThread>

#include <algorithm>

namespace eklo::games {

namespace {

const QString SOURCE = QStringLiteral("go4go");
// Used for the cheap bound and for the real ratio alike. The two must share one value: a bound
// below the floor then proves that the ratio is below it too.
constexpr double SIMILARITY_FLOOR = 0.72;

// An absent number becomes a JSON null, so the key is present in every cached record.
QJsonValue optional_value(const std::optional<int> &v) { return v ? QJsonValue(*v) : QJsonValue(); }

QJsonObject to_json(const Go4GoTournament &t) {
    return {{"external_id", t.external_id}, {"name", t.name}, {"status", t.status}, {"url", t.url}};
}

QJsonObject to_json(const Go4GoGame &g) {
    return {{"external_id", g.external_id},
            {"game_date", g.game_date ? QJsonValue(g.game_date->toString(Qt::ISODate)) : QJsonValue()},
            {"description", g.description},
            {"edition_number", optional_value(g.edition_number)},
            {"stage_name", g.stage_name ? QJsonValue(*g.stage_name) : QJsonValue()},
            {"round_number", optional_value(g.round_number)},
            {"game_number", optional_value(g.game_number)},
            {"black_name", g.black_name},
            {"white_name", g.white_name},
            {"result", g.result},
            {"url", g.url}};
}

template <class T>
QString json_list(const QList<T> &records) {
    QJsonArray array;
    for (const T &r : records) array.append(to_json(r));
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Keeps one row per resource: writing it again replaces the payload and renews the fetch time. The
// hash is taken from the decoded page text, not from the payload, so a change in how pages are
// parsed alters the payload while the hash stays. The fixed status 200 rests on `fetch` throwing
// for an error status. It does not commit; the caller's transaction does.
void write_cache(book::Connection &c, const QString &type, const QString &external_id, const QString &url,
                 const QString &text, const QString &payload) {
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
    c.run("INSERT INTO external_source_cache (source, resource_type, external_id, source_url, http_status, "
          "content_hash, payload) VALUES (?, ?, ?, ?, 200, ?, CAST(? AS JSONB)) "
          "ON CONFLICT (source, resource_type, external_id) DO UPDATE SET source_url = EXCLUDED.source_url, "
          "fetched_at = now(), http_status = EXCLUDED.http_status, content_hash = EXCLUDED.content_hash, "
          "payload = EXCLUDED.payload",
          {SOURCE, type, external_id, url, hash, payload});
}

// The code points of a name, sorted: the ratio of two names cannot pass twice their common
// characters (counted with repeats) over both lengths.
QList<uint> sorted_code_points(const QString &text) {
    QList<uint> points = text.toUcs4();
    std::sort(points.begin(), points.end());
    return points;
}

// An upper limit for the similarity of two names, far cheaper than the ratio itself. Both lists
// must be sorted, as the walk below advances whichever side has the smaller code point. For "oza"
// and "ooza" it finds 3 common characters and gives 6/7, about 0.86.
double ratio_bound(const QList<uint> &a, const QList<uint> &b) {
    const qsizetype total = a.size() + b.size();
    if (total == 0) return 1.0;
    // The lengths alone can settle it: 4 and 8 characters allow at most 8/12, about 0.67, so the
    // lists are not walked. The 0.0 then means only "below the floor" and is no measure of
    // likeness.
    if (2.0 * static_cast<double>(std::min(a.size(), b.size())) / static_cast<double>(total) < SIMILARITY_FLOOR)
        return 0.0;
    qsizetype common = 0;
    for (qsizetype i = 0, j = 0; i < a.size() && j < b.size();) {
        if (a[i] == b[j]) {
            ++common, ++i, ++j;
        } else if (a[i] < b[j]) {
            ++i;
        } else {
            ++j;
        }
    }
    return 2.0 * static_cast<double>(common) / static_cast<double>(total);
}

} // namespace

// Trailing slashes are removed because every address built from `site_` adds its own.
Go4GoTournamentSync::Go4GoTournamentSync(QVariantMap conn_params, QString site, double timeout_seconds)
    : conn_params_(std::move(conn_params)), site_(std::move(site)), timeout_(timeout_seconds) {
    while (site_.endsWith(u'/')) site_.chop(1);
}

// Any status other than "discontinued" gives the active catalogue.
QString Go4GoTournamentSync::catalogue_url(const QString &status) const {
    return status == QLatin1String("discontinued") ? go4go_discontinued_url(site_) : go4go_catalogue_url(site_);
}

QString Go4GoTournamentSync::tournament_url(qint64 go4go_tournament_id, int offset) const {
    QString url = go4go_catalogue_url(site_) + u'/' + QString::number(go4go_tournament_id);
    // The first page is addressed without an offset.
    if (offset != 0) url += u'/' + QString::number(offset);
    return url;
}

Go4GoTournamentSync::Page Go4GoTournamentSync::fetch(const QString &url) const {
    core::http::SessionOptions options;
    options.timeout = timeout_;
    options.user_agent = "EkloGamesDB/1.0";
    options.retries = 0; // the site is fetched gently: one request per page
    core::http::Session session(options);
    core::http::RequestOptions request;
    request.max_body_bytes = MAX_PAGE_BYTES;
    const core::http::Response response = session.get(url, request);
    // Throws before the body is decoded, so an error page is not parsed and cached as a page
    // without games.
    response.raise_for_status();
    return {url, decode_page(response.body, response.header("Content-Type"))};
}

// Both pages are fetched and parsed before the connection opens, so a failed download leaves the
// database as it was. The cache rows, the removal of old proposals and the new proposals then
// share one transaction, so a reader does not see the candidates half replaced.
Counts Go4GoTournamentSync::refresh_catalogue() const {
    const Page active_page = fetch(catalogue_url("active"));
    const Page discontinued_page = fetch(catalogue_url("discontinued"));
    const QList<Go4GoTournament> active = parse_catalogue(active_page.text, "active", site_);
    const QList<Go4GoTournament> discontinued = parse_catalogue(discontinued_page.text, "discontinued", site_);
    QMap<qint64, Go4GoTournament> merged;
    // Active entries go in second and replace discontinued ones with the same id, so a tournament
    // listed in both counts as active. "total" can therefore be less than the sum of the two
    // lists.
    for (const Go4GoTournament &t : discontinued) merged.insert(t.external_id, t);
    for (const Go4GoTournament &t : active) merged.insert(t.external_id, t);

    const book::ConnectionPtr c = open_games_connection(conn_params_);
    book::Transaction tx(*c);
    write_cache(*c, "catalogue", "active", active_page.url, active_page.text, json_list(active));
    write_cache(*c, "catalogue", "discontinued", discontinued_page.url, discontinued_page.text,
                json_list(discontinued));
    QMap<QString, QList<qint64>> by_canonical;
    QList<std::pair<QString, qint64>> local; // canonical name, tournament id
    // Runs in step with `local`: index i in both is the same name, so they must be appended
    // together.
    QList<QList<uint>> local_points;
    for (const QVariantList &row :
         c->run(
              "SELECT tournament_id, name FROM tournamentnames WHERE is_primary AND lower(trim(language_code)) = 'en' "
              "ORDER BY tournament_id")
             .rows) {
        const qint64 id = row[0].toLongLong();
        const QString key = canonical_name(row[1].toString());
        // A tournament whose names fold to one key is entered once, or it would look ambiguous
        // with itself. `local` still gets one entry per name, so an id can occur there several
        // times.
        if (!by_canonical[key].contains(id)) by_canonical[key].append(id);
        local.append({key, id});
        local_points.append(sorted_code_points(key));
    }
    // Undecided proposals are cleared first, so one whose name no longer matches does not linger;
    // rows with another status stay.
    c->run("DELETE FROM tournament_match_candidates WHERE source = ? AND status = 'pending'", {SOURCE});
    // The last three count catalogue entries, not candidate rows: an entry with three suggestions
    // adds 1 to "suggested".
    Counts counts{{"active", active.size()}, {"discontinued", discontinued.size()},
                  {"total", merged.size()},  {"exact", 0},
                  {"ambiguous", 0},          {"suggested", 0}};
    for (const Go4GoTournament &t : merged) {
        const QString key = canonical_name(t.name);
        QList<std::tuple<qint64, QString, double>> rows;
        // `value` is used because `[]` would add an empty list to the map for every unknown name.
        const QList<qint64> same = by_canonical.value(key);
        if (same.size() == 1) {
            rows.append({same[0], "canonical_exact", 1.0});
            ++counts["exact"];
        } else if (same.size() > 1) {
            for (const qint64 id : same) rows.append({id, "canonical_ambiguous", 1.0});
            ++counts["ambiguous"];
        } else {
            // Pairs that cannot reach the floor are left out: they could never be kept.
            const QList<uint> key_points = sorted_code_points(key);
            QList<std::pair<double, qint64>> scored;
            for (qsizetype i = 0; i < local.size(); ++i)
                if (ratio_bound(key_points, local_points[i]) >= SIMILARITY_FLOOR)
                    scored.append({core::similarity_ratio(key, local[i].first), local[i].second});
            // Pairs compare by ratio and then by id, so of two equal ratios the higher tournament
            // id comes first.
            std::sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a > b; });
            QSet<qint64> proposed;
            // The limit of three applies to scored names, before repeated tournaments are dropped:
            // 0.90 for id 7, 0.85 for id 7 and 0.80 for id 4 propose only 7 and 4. The floor is
            // tested again because a pair may pass the bound while its real ratio is lower.
            for (qsizetype i = 0; i < std::min<qsizetype>(3, scored.size()); ++i)
                if (scored[i].first >= SIMILARITY_FLOOR && !proposed.contains(scored[i].second)) {
                    proposed.insert(scored[i].second);
                    rows.append({scored[i].second, "name_similarity", scored[i].first});
                }
            if (!rows.isEmpty()) ++counts["suggested"];
        }
        const QString details = QString::fromUtf8(
            QJsonDocument(QJsonObject{{"status", t.status}, {"url", t.url}}).toJson(QJsonDocument::Compact));
        for (const auto &[id, method, confidence] : rows)
            c->run("INSERT INTO tournament_match_candidates (source, external_id, external_name, tournament_id, "
                   "match_method, confidence, details, status) VALUES (?, ?, ?, ?, ?, ?, CAST(? AS JSONB), 'pending') "
                   "ON CONFLICT (source, external_id, tournament_id) DO UPDATE SET external_name = "
                   "EXCLUDED.external_name, match_method = EXCLUDED.match_method, confidence = EXCLUDED.confidence, "
                   "details = EXCLUDED.details, status = 'pending'",
                   {SOURCE, QString::number(t.external_id), t.name, id, method, confidence, details});
    }
    tx.commit();
    return counts;
}

int Go4GoTournamentSync::apply_exact_matches() const {
    const book::ConnectionPtr c = open_games_connection(conn_params_);
    book::Transaction tx(*c);
    int updated = 0;
    // HAVING leaves only groups of one row, so min() merely names that row's tournament and
    // chooses nothing.
    for (const QVariantList &row :
         c->run("SELECT external_id, min(tournament_id) FROM tournament_match_candidates WHERE source = ? AND "
                "status = 'pending' AND match_method = 'canonical_exact' GROUP BY external_id HAVING count(*) = 1 "
                "ORDER BY external_id",
                {SOURCE})
             .rows) {
        const QString external_id = row[0].toString();
        // Candidates store the outside id as text while `ref_go4go` is set from a number, so an id
        // that is not numeric is passed over.
        bool numeric = false;
        const qint64 go4go_id = external_id.toLongLong(&numeric);
        if (!numeric) continue;
        const book::StatementResult inserted = c->run(
            "INSERT INTO tournament_external_refs (tournament_id, source, external_id, source_url, is_primary, "
            "verified_at) VALUES (?, ?, ?, ?, true, now()) ON CONFLICT (source, external_id) DO NOTHING "
            "RETURNING ref_id",
            {row[1], SOURCE, external_id, site_ + "/go/games/tournament/" + external_id});
        // No row comes back when the outside id already has a reference. That reference wins, and
        // the tournament is neither changed nor counted.
        if (inserted.rows.isEmpty()) continue;
        c->run("UPDATE tournaments SET ref_go4go = ?, verified_at = now() WHERE tournament_id = ?", {go4go_id, row[1]});
        ++updated;
    }
    // Goes by the ids now stored on tournaments, so it also takes in candidates whose link was
    // made before this call. The cast is needed because the candidate's id is text.
    c->run("UPDATE tournament_match_candidates SET status = 'accepted', reviewed_at = now() WHERE source = ? AND "
           "external_id IN (SELECT ref_go4go::text FROM tournaments WHERE ref_go4go IS NOT NULL)",
           {SOURCE});
    tx.commit();
    return updated;
}

// Takes a page already fetched, which lets the full sync store its first page without asking for
// it twice. The cache key joins tournament and offset: "12:30" is the page at offset 30 of
// tournament 12.
QList<Go4GoGame> Go4GoTournamentSync::cache_games_page(qint64 go4go_tournament_id, int offset, const Page &page) const {
    const QList<Go4GoGame> games = parse_tournament_page(page.text, site_);
    const book::ConnectionPtr c = open_games_connection(conn_params_);
    book::Transaction tx(*c);
    write_cache(*c, "tournament_games", QStringLiteral("%1:%2").arg(go4go_tournament_id).arg(offset), page.url,
                page.text, json_list(games));
    tx.commit();
    return games;
}

QList<Go4GoGame> Go4GoTournamentSync::refresh_tournament_page(qint64 go4go_tournament_id, int offset) const {
    // The fetch is an argument and so finishes before the callee opens its connection.
    return cache_games_page(go4go_tournament_id, offset, fetch(tournament_url(go4go_tournament_id, offset)));
}

// Only reads: for each dated game it collects the stored games of the tournament on that day with
// the same players and winner. A game without a date gets no entry at all, so it does not appear
// as "not_found" either.
QList<Go4GoGameMatch> Go4GoTournamentSync::preview_game_matches(qint64 tournament_id,
                                                                const QList<Go4GoGame> &games) const {
    const book::ConnectionPtr c = open_games_connection(conn_params_);
    QList<Go4GoGameMatch> matches;
    // The names a player is known by, canonical.
    const auto names_of = [&c](const QVariant &player_id, const QString &primary) {
        // Spellings marked incorrect are left out, so such a spelling on the page does not
        // identify the player unless another name folds to the same form.
        QSet<QString> names{canonical_name(primary)};
        for (const QVariantList &r :
             c->run("SELECT name_variant FROM playernamesynonyms WHERE player_id = ? AND NOT is_incorrect", {player_id})
                 .rows)
            names.insert(canonical_name(r[0].toString()));
        return names;
    };
    for (const Go4GoGame &game : games) {
        if (!game.game_date) continue;
        Go4GoGameMatch match{game.external_id, game.description, {}, {}};
        const QString black = canonical_name(game.black_name), white = canonical_name(game.white_name);
        for (const QVariantList &r :
             c->run("SELECT g.game_id, g.black_player_id, pb.player_name, g.white_player_id, pw.player_name, g.result "
                    "FROM gogames g JOIN gamesinfo i ON i.game_id = g.game_id "
                    "JOIN players pb ON pb.player_id = g.black_player_id "
                    "JOIN players pw ON pw.player_id = g.white_player_id "
                    "WHERE i.tournament_id = ? AND g.game_date = ? ORDER BY g.game_id",
                    {tournament_id, *game.game_date})
                 .rows) {
            const qint64 id = r[0].toLongLong();
            // The join can return a game more than once; counted twice, a unique match would turn
            // "ambiguous".
            if (match.local_game_ids.contains(id)) continue;
            // Black is compared with black and white with white, so a game stored with the colours
            // swapped is not found. The stored result goes first and must name a winner, so a
            // stored game without one cannot match.
            if (names_of(r[1], r[2].toString()).contains(black) && names_of(r[3], r[4].toString()).contains(white) &&
                soft_result_match(r[5].toString(), game.result))
                match.local_game_ids.append(id);
        }
        // These texts are also the keys under which `link_exact_games` counts, so they must change
        // together.
        match.status = match.local_game_ids.size() == 1 ? "exact"
                       : match.local_game_ids.isEmpty() ? "not_found"
                                                        : "ambiguous";
        matches.append(match);
    }
    // Ends the transaction that the reads were made in; there is nothing to keep.
    c->rollback();
    return matches;
}

Counts Go4GoTournamentSync::link_exact_games(qint64 tournament_id, const QList<Go4GoGame> &games) const {
    const QList<Go4GoGameMatch> preview = preview_game_matches(tournament_id, games);
    // A match carries only the outside id, so the full record is looked up here; of two records
    // with one id the later is used.
    QMap<qint64, Go4GoGame> by_id;
    for (const Go4GoGame &g : games) by_id.insert(g.external_id, g);
    Counts counts{{"linked", 0}, {"already_linked", 0}, {"not_found", 0}, {"ambiguous", 0}};
    const book::ConnectionPtr c = open_games_connection(conn_params_);
    book::Transaction tx(*c);
    for (const Go4GoGameMatch &m : preview) {
        if (m.status != QLatin1String("exact")) {
            ++counts[m.status];
            continue;
        }
        const Go4GoGame game = by_id.value(m.go4go_game_id);
        const qint64 local_id = m.local_game_ids[0];
        // One link per game and source: a game already linked under another id keeps its first link.
        const bool has_link = !c->run("SELECT 1 FROM game_external_refs WHERE game_id = ? AND source = ?",
                                      {local_id, SOURCE})
                                   .rows.isEmpty();
        // The first test guards the game's side and ON CONFLICT the outside id's side. Either one
        // ends as "already_linked", including a link that another client made after the preview.
        const bool inserted =
            !has_link &&
            !c->run(
                  "INSERT INTO game_external_refs (game_id, source, external_id, source_url, match_method, confidence, "
                  "verified_at, raw_payload) VALUES (?, ?, ?, ?, 'date_ordered_players_winner', 0.9900, now(), ?) "
                  "ON CONFLICT (source, external_id) DO NOTHING RETURNING ref_id",
                  {local_id, SOURCE, QString::number(game.external_id), game.url,
                   QString::fromUtf8(QJsonDocument(to_json(game)).toJson(QJsonDocument::Compact))})
                 .rows.isEmpty();
        ++counts[inserted ? "linked" : "already_linked"];
        // Done for games already linked too, so a repeated run can fill a number that was missing
        // before; a stored number is kept.
        if (game.game_number)
            c->run("UPDATE gamesinfo SET game_number = ? WHERE game_id = ? AND game_number IS NULL",
                   {*game.game_number, local_id});
        // Edition 0 is treated as none. The edition is stored on the tournament part, so the first
        // game that has one fills it, and later games of that part find it set.
        if (game.edition_number && *game.edition_number != 0) {
            c->run("UPDATE tournamentparts SET edition_number = ? WHERE edition_number IS NULL AND part_id IN "
                   "(SELECT tournamentpart_id FROM gamesinfo WHERE game_id = ?)",
                   {*game.edition_number, local_id});
            c->run("UPDATE tournamentparts SET source = ? WHERE source IS NULL AND part_id IN "
                   "(SELECT tournamentpart_id FROM gamesinfo WHERE game_id = ?)",
                   {SOURCE, local_id});
        }
    }
    tx.commit();
    return counts;
}

Counts Go4GoTournamentSync::sync_all_game_pages(qint64 tournament_id, qint64 go4go_tournament_id,
                                                const PageProgress &progress, double pause_seconds,
                                                const core::StopSignal *stop) const {
    // Stands in for an absent signal, so the loop can ask without testing a pointer each time.
    const core::StopSignal never;
    const core::StopSignal &stopping = stop ? *stop : never;
    // Fetched ahead of the loop, and even when a stop is already requested, because its links tell
    // which pages exist.
    const Page first = fetch(tournament_url(go4go_tournament_id));
    const QList<int> offsets = parse_page_offsets(first.text, go4go_tournament_id);
    // "pages" is the number of pages planned and is not lowered when the run stops early; the
    // first argument of `progress` tells how many are done.
    Counts totals{{"pages", offsets.size()}, {"games", 0},     {"linked", 0},
                  {"already_linked", 0},     {"not_found", 0}, {"ambiguous", 0}};
    for (qsizetype i = 0; i < offsets.size() && !stopping.stop_requested(); ++i) {
        QList<Go4GoGame> games;
        if (offsets[i] == 0) {
            games = cache_games_page(go4go_tournament_id, 0, first);
        } else {
            // The pause stands before every fetch but the first, so offsets 0, 30 and 60 make two
            // pauses. A stop during the pause ends the run before another page is requested.
            if (stopping.wait_for(pause_seconds)) break;
            games = refresh_tournament_page(go4go_tournament_id, offsets[i]);
        }
        const Counts linked = link_exact_games(tournament_id, games);
        // Counts every game read, also those without a date, so it can exceed the sum of the four
        // link counts.
        totals["games"] += games.size();
        for (auto it = linked.begin(); it != linked.end(); ++it) totals[it.key()] += it.value();
        // Called once the page's links are committed, so the totals it reports are already stored.
        if (progress) progress(static_cast<int>(i + 1), static_cast<int>(offsets.size()), totals);
    }
    return totals;
}

} // namespace eklo::games
