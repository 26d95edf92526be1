// The Go Ratings updater against a games base of its own and a local fixture site.
#include "eklo_games_db/services/goratings_peak_updater.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/http_test_server.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_games_db/core/tests/games_base_fixture.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

using namespace eklo::games;
using eklo::games::testing::TestGamesBase;
using eklo::testing::HttpTestServer;

namespace {

// Pages by path (body bytes, content type, status); other paths answer 404.
class FakeRatingsSite {
public:
    // Requests are answered on the server's threads while a test may be replacing a page, so the
    // handler and set() share the mutex. The content type is sent as it was set, which lets a test
    // declare another charset.
    FakeRatingsSite() {
        server_.server().Get(R"(/en/.*)", [this](const httplib::Request &request, httplib::Response &response) {
            std::lock_guard lock(mutex_);
            const auto it = pages_.find(request.path);
            if (it == pages_.end()) {
                response.status = 404;
                return;
            }
            response.status = it->second.status;
            response.set_content(it->second.body, it->second.type);
        });
    }
    void set(const std::string &path, const QByteArray &body, int status = 200,
             const std::string &type = "text/html; charset=utf-8") {
        std::lock_guard lock(mutex_);
        // The braces fill Page in the order of its members, body, type, status, which is not the
        // order of the parameters.
        pages_[path] = {body.toStdString(), type, status};
    }
    QString site() const { return server_.url("/").chopped(1); }
    std::vector<eklo::testing::RecordedRequest> requests() const { return server_.requests(); }

private:
    struct Page {
        std::string body, type;
        int status = 200;
    };
    HttpTestServer server_;
    std::mutex mutex_;
    std::map<std::string, Page> pages_;
};

// The headers are exactly the two that the parser needs to accept the table.
QByteArray history(const QList<std::pair<QString, int>> &rows) {
    QByteArray html = "<html><table><tr><th>Date</th><th>Rating</th></tr>";
    for (const auto &[date, rating] : rows)
        html += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>").arg(date).arg(rating).toUtf8();
    return html + "</table></html>";
}

class GoRatingsUpdater : public ::testing::Test {
protected:
    TestGamesBase base;
    FakeRatingsSite site;
    // Filled by a test that replaces the real waiting, so the pauses can be compared without being
    // spent.
    QList<double> waits;

    void SetUp() override { ASSERT_TRUE(base.ok()); }
    GoRatingsPeakUpdater updater(double pause = 0.75) {
        return GoRatingsPeakUpdater(base.conn_params(), pause, site.site());
    }
    // checked, peak and peak_date are pasted into the statement as SQL, so they may be expressions
    // such as LOCALTIMESTAMP - interval '2 years', and literals need their own quotes. The name
    // and the reference are bound as values; a missing reference becomes a null of type int.
    qint64 player(const QString &name, std::optional<int> ref, const QString &checked = "null",
                  const QString &peak = "null", const QString &peak_date = "null") {
        auto c = base.connect();
        const auto r = c->run(QStringLiteral("INSERT INTO players (Player_Name, ref_goratings, rating_checked_at, "
                                             "peak_rating, peak_rating_date) VALUES (?, ?, %1, %2, %3) "
                                             "RETURNING player_id")
                                  .arg(checked, peak, peak_date),
                              {name, ref ? QVariant(*ref) : QVariant(QMetaType::fromType<int>())});
        c->commit();
        return r.rows.value(0).value(0).toLongLong();
    }
    // Gives current rating, its date, peak rating, its date and whether a check was recorded, with
    // "-" for null. The time of the check is reduced to true or false because it differs from run
    // to run.
    QString state(qint64 id) {
        return base
            .rows("SELECT coalesce(current_rating::text, '-'), coalesce(current_rating_date::text, '-'), "
                  "coalesce(peak_rating::text, '-'), coalesce(peak_rating_date::text, '-'), "
                  "rating_checked_at IS NOT NULL FROM players WHERE player_id = ?",
                  {id})
            .value(0);
    }
};

// Due are the linked players whose last check is missing or more than a year old: 3 and 5, then 4
// (three years) and 2 (two years). Player 1 was checked 11 months ago and "Unlinked" has no
// reference, so neither is visited.
TEST_F(GoRatingsUpdater, TheYearlyCheckVisitsDuePlayersInOrderAndKeepsHigherStoredPeaks) {
    const qint64 recent = player("Recent", 1, "LOCALTIMESTAMP - interval '11 months'");
    const qint64 old = player("Old", 2, "LOCALTIMESTAMP - interval '2 years'", "2900", "'2015-01-01'");
    const qint64 never = player("Never", 3);
    const qint64 equal = player("Equal", 4, "LOCALTIMESTAMP - interval '3 years'", "3000", "'2014-02-02'");
    const qint64 broken = player("Broken", 5);
    player("Unlinked", std::nullopt);
    site.set("/en/players/2.html", history({{"2019-01-01", 2800}, {"2020-01-01", 2700}}));
    site.set("/en/players/3.html", history({{"2020-05-05", 3100}, {"2021-05-05", 3050}}));
    site.set("/en/players/4.html", history({{"2018-01-01", 3000}}));
    site.set("/en/players/5.html", "<html>gone</html>", 500);
    auto u = updater(0.1); // raised to the floor
    EXPECT_EQ(u.pause_seconds(), 0.5);
    // Takes the place of the real pause and notes the seconds asked for.
    u.set_wait_for_tests([&](double s) { waits << s; });
    EXPECT_EQ(u.count_due(), 4);

    const RatingCounts counts = u.update_due(0); // 0: no limit
    EXPECT_EQ(counts, (RatingCounts{{"due", 4}, {"updated", 3}, {"failed", 1}}));
    // Four visits have three pauses between them. The second visit fails, so a failure neither
    // ends the run nor skips the pause.
    EXPECT_EQ(waits, (QList<double>{0.5, 0.5, 0.5}));
    QStringList paths;
    for (const auto &r : site.requests()) paths << QString::fromStdString(r.path);
    // Never checked first, then the oldest check.
    EXPECT_EQ(paths,
              (QStringList{"/en/players/3.html", "/en/players/5.html", "/en/players/4.html", "/en/players/2.html"}));
    EXPECT_EQ(QString::fromStdString(site.requests().front().header("User-Agent")),
              "Eklo-Games/1.0 (annual rating check)");
    // The current rating is the latest observation, 3050, while the peak is the higher 3100 of the
    // year before.
    EXPECT_EQ(state(never), "3050|2021-05-05|3100|2020-05-05|true");
    // The page reaches only 2800, so the stored peak of 2900 stays together with its date.
    EXPECT_EQ(state(old), "2700|2020-01-01|2900|2015-01-01|true");
    // The page's best equals the stored peak of 3000. Only a higher one replaces it, so the date
    // from 2014 stays.
    EXPECT_EQ(state(equal), "3000|2018-01-01|3000|2014-02-02|true");
    EXPECT_EQ(state(broken), "-|-|-|-|false"); // due again next run
    EXPECT_EQ(state(recent), "-|-|-|-|true");
    EXPECT_EQ(base.rows("SELECT rating_date, rating, source, is_approximate FROM player_ratings WHERE player_id = ? "
                        "ORDER BY rating_date",
                        {never}),
              (QStringList{"2020-05-05|3100|goratings|false", "2021-05-05|3050|goratings|false"}));

    // A second visit keeps one row per observation; a limit takes the first due player only.
    site.set("/en/players/5.html", history({{"2022-02-02", 2500}}));
    // The failed visit left no time of check, so player 5 is the only one still due.
    EXPECT_EQ(u.update_due(1), (RatingCounts{{"due", 1}, {"updated", 1}, {"failed", 0}}));
    EXPECT_EQ(state(broken), "2500|2022-02-02|2500|2022-02-02|true");
    // With nobody due the run ends with zero counts and no error.
    EXPECT_EQ(u.update_due(), (RatingCounts{{"due", 0}, {"updated", 0}, {"failed", 0}}));
}

TEST_F(GoRatingsUpdater, AStopAskedDuringTheYearlyCheckEndsItBeforeTheNextPlayer) {
    player("Never", 3);
    player("Broken", 5);
    player("Old", 2, "LOCALTIMESTAMP - interval '2 years'");
    site.set("/en/players/3.html", history({{"2020-05-05", 3100}}));
    auto u = updater(3600);
    auto stop = std::make_shared<eklo::core::StopSignal>();
    u.set_stop_signal(stop);
    // Asked before the check starts: no player is visited.
    stop->request_stop();
    // "due" is counted before the first visit, so it is 3 although nobody was visited.
    EXPECT_EQ(u.update_due(0), (RatingCounts{{"due", 3}, {"updated", 0}, {"failed", 0}}));
    EXPECT_TRUE(site.requests().empty());

    // The first signal stays set once requested, so the second run needs a new one.
    auto fresh = std::make_shared<eklo::core::StopSignal>();
    u.set_stop_signal(fresh);
    // The stop is asked in the first pause, that is after player 3 and before the next, which
    // gives one update.
    u.set_wait_for_tests([&](double) { fresh->request_stop(); });
    EXPECT_EQ(u.update_due(0), (RatingCounts{{"due", 3}, {"updated", 1}, {"failed", 0}}));
    // The first run sent no request, so the single one recorded belongs to the second.
    EXPECT_EQ(site.requests().size(), 1u);
}

// Two players share the reference 1313, and the one row of the list updates both. Hence four
// listed ids give three updates, as nobody has 42 or 43.
TEST_F(GoRatingsUpdater, TheCurrentListUpdatesEveryLinkedPlayerInOneTransaction) {
    const qint64 a = player("A", 1313);
    const qint64 twin = player("A twin", 1313);
    const qint64 b = player("B", 1195, "null", "3900", "'2016-01-01'");
    const QString list = "<html><table><tr><th>Name</th><th>Elo</th></tr>"
                         "<tr><td><a href=\"/en/players/1313.html\">A</a></td><td>3850</td></tr>"
                         "<tr><td><a href=\"players/1195.html\">B</a></td><td>3700</td></tr>"
                         "<tr><td><a href=\"/en/players/42.html\">Nobody</a></td><td>3000</td></tr>"
                         "<tr><td><a href=\"/en/players/43.html\">Пётр</a></td><td>3001</td></tr></table></html>";
    // Declared as windows-1251: the name is decoded by that charset, not as UTF-8.
    site.set("/en/", QStringEncoder("windows-1251").encode(list), 200, "text/html; charset=windows-1251");
    auto u = updater();
    EXPECT_EQ(u.update_current_from_list(), (RatingCounts{{"listed", 4}, {"updated", 3}}));
    // The list carries no date of its own, so its ratings are stored under the day of the run.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // The last value stays false: reading the list does not count as the yearly check, so the
    // player is still due for it.
    EXPECT_EQ(state(a), "3850|" + today + "|-|-|false");
    EXPECT_EQ(state(twin), "3850|" + today + "|-|-|false");
    EXPECT_EQ(state(b), "3700|" + today + "|3900|2016-01-01|false"); // peak untouched
    // The second run reports the same updates again, yet the count below stays at three rows, one
    // for each player on that day.
    EXPECT_EQ(u.update_current_from_list(), (RatingCounts{{"listed", 4}, {"updated", 3}}));
    EXPECT_EQ(base.rows("SELECT count(*), min(source), min(source_url) FROM player_ratings"),
              QStringList{"3|goratings-current-list|" + site.site() + "/en/"});

    // An error status or an empty list writes nothing.
    {
        // With the current ratings cleared, anything written by the two failing calls would show
        // in the last count.
        auto c = base.connect();
        c->run("UPDATE players SET current_rating = NULL");
        c->commit();
    }
    site.set("/en/", "<html></html>");
    EXPECT_THROW(u.update_current_from_list(), eklo::core::ValueError);
    // The body is a complete list, so only the status 503 can make this call fail.
    site.set("/en/", list.toUtf8(), 503);
    EXPECT_ANY_THROW(u.update_current_from_list());
    EXPECT_EQ(base.rows("SELECT count(*) FROM players WHERE current_rating IS NOT NULL"), QStringList{"0"});
}

} // namespace
