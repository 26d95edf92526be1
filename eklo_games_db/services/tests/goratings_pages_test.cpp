/*
 * Feeds small hand-made HTML tables to the GoRatings parsers, without network or database, and
 * pins which rows count and what is made of them. Player pages go through parse_rating_snapshot
 * and parse_peak_rating, the list of current ratings through parse_current_rating_list. They find
 * the columns by their header text, leave out unreadable rows one at a time and throw ValueError
 * only when nothing usable remains.
 */
#include "eklo_games_db/services/goratings_peak_updater.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::games;

namespace {

// Text that is no valid ISO date gives an invalid QDate, not an error.
QDate d(const char *iso) { return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate); }

// A table with the given header cells and rows of data cells.
QString table(const QStringList &headers, const QList<QStringList> &rows) {
    QString html = "<table><tr>";
    // The spaces around each header make every test depend on the parser trimming header cells.
    for (const QString &h : headers) html += "<th> " + h + " </th>";
    html += "</tr>";
    for (const QStringList &row : rows) {
        html += "<tr>";
        // Cells go in unescaped, so a test can pass markup such as a link, and a row may have
        // fewer cells than there are headers.
        for (const QString &cell : row) html += "<td>" + cell + "</td>";
        html += "</tr>";
    }
    return html + "</table>";
}

} // namespace

// Of the fourteen rows, six are observations. Ratings count from 500 on, so 0 and 400 are dropped
// and 500 stays; 7000 is too high. A date that does not exist, a rating with a letter, a missing
// cell and a table without both headers also give nothing.
TEST(GoRatingsPages, APlayerPageGivesItsDatedObservationsPeakAndCurrent) {
    const QString page = "<html><body>" +
                         table({"Date", "Rating", "Opponent"},
                               {{"2020-01-05", "3000", "a"},
                                {"2021-03-01", "<b> 3100 </b>", "b"}, // pieces trimmed
                                {"2019-06-30", "3100", "c"},          // same top rating earlier
                                {"2021-03-01", "2990", "d"}, // same date as the latest: the first stays current
                                {"2018-01-01", "0", "e"},
                                {"2018-01-02", "400", "f"},
                                {"2018-01-03", "7000", "g"},
                                {"2018-01-04", "500", "h"},
                                {"not a date", "3200", "j"},
                                {"2018-02-30", "3200", "k"},
                                {"2018-01-06", "31x", "l"},
                                {"2018-01-07"}}) +                               // short row
                         table({"Event", "Score"}, {{"2022-01-01", "3500"}}) +   // no date and rating headers
                         table({"RATING", "DATE"}, {{" 2800", "2017-05-05 "}}) + // headers in any case and order
                         "</body></html>";
    const RatingSnapshot s = parse_rating_snapshot(page);
    // 3100 stands at two dates, and the peak takes 2021-03-01, not the earlier 2019-06-30.
    EXPECT_EQ(s.peak_rating, 3100);
    EXPECT_EQ(s.peak_date, d("2021-03-01"));
    // The latest date has two rows, 3100 and 2990, and the first of them on the page gives the
    // current rating.
    EXPECT_EQ(s.current_rating, 3100);
    EXPECT_EQ(s.current_date, d("2021-03-01"));
    // The rows of both usable tables are merged and put in date order. The two of 2021-03-01 stay
    // in the order of the page.
    EXPECT_EQ(s.observations, (QList<std::pair<QDate, int>>{{d("2017-05-05"), 2800},
                                                            {d("2018-01-04"), 500},
                                                            {d("2019-06-30"), 3100},
                                                            {d("2020-01-05"), 3000},
                                                            {d("2021-03-01"), 3100},
                                                            {d("2021-03-01"), 2990}}));
    EXPECT_EQ(parse_peak_rating(page), (PeakRating{3100, d("2021-03-01")}));
    // The bounds are kept: 6000 is the peak, 6001 is no observation.
    const QString bounds = table({"Date", "Rating"}, {{"2010-01-01", "6000"}, {"2011-01-01", "6001"}});
    EXPECT_EQ(parse_peak_rating(bounds), (PeakRating{6000, d("2010-01-01")}));
}

TEST(GoRatingsPages, PagesWithoutObservationsOrListsFail) {
    // The flag "list" chooses the parser. A rating of 9000 under the right headers must give the
    // same message as a page without a table, because no observation remains in either.
    const struct {
        QString html;
        bool list;
        QString message;
    } cases[] = {
        {"<html><p>Player not found</p></html>", false, "GoRatings page contains no dated rating observations"},
        {table({"Date", "Elo"}, {{"2020-01-01", "3000"}}), false,
         "GoRatings page contains no dated rating observations"},
        {table({"Date", "Rating"}, {{"2020-01-01", "9000"}}), false,
         "GoRatings page contains no dated rating observations"},
        {"", true, "GoRatings main page contains no current rating list"},
        {table({"Name", "Elo"}, {{"no link", "3000"}}), true, "GoRatings main page contains no current rating list"},
    };
    for (const auto &c : cases) {
        try {
            if (c.list) parse_current_rating_list(c.html);
            else parse_rating_snapshot(c.html);
            // Reached only when the parser returned normally. Any exception other than ValueError
            // leaves the loop and fails the test.
            ADD_FAILURE() << c.html.toStdString();
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

// Where both columns exist, Elo is read: "Rating" holds only 1, 2, 3 there. Id 1313 appears twice
// and keeps 3860 from its last row. Ids 77, 78 and 79 drop out for a missing cell, a value below
// the lowest accepted and text instead of a number, and about.html names no player.
TEST(GoRatingsPages, TheCurrentListTakesEloOverRatingAndTheLastRowOfAnId) {
    const auto player = [](int id, const char *name) {
        return QStringLiteral("<a href=\"/en/players/%1.html\">%2</a>").arg(id).arg(name);
    };
    const QString page = table({"Rank", "Name", "Rating", "Elo"},
                               {{"1", player(1313, "Shin"), "1", "3850"},
                                {"2", player(1195, "Park"), "2", "3700"},
                                {"3", player(1313, "Shin"), "3", "3860"},
                                {"4", player(77, "Short")},
                                {"5", player(78, "Low"), "5", "450"},
                                {"6", "<a href=\"/en/about.html\">x</a>", "6", "3000"},
                                {"8", "<a href=\"players/90.html\">Rel</a>", "8", "3200"}, // relative to /en/
                                {"7", player(79, "Odd"), "7", "n/a"}}) +
                         table({"Name", "Rating"}, {{player(2000, "Other"), "3100"}});
    // The second table has no Elo column, so its Rating is used, and its player joins those of the
    // first table.
    EXPECT_EQ(parse_current_rating_list(page),
              (QMap<qint64, int>{{1313, 3860}, {1195, 3700}, {90, 3200}, {2000, 3100}}));
}
