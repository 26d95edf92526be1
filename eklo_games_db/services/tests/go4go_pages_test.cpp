/*
 * Checks how names, results and descriptions are normalised and how a game site's catalogue and
 * tournament pages are turned into records. The pages are strings written inline, and SITE serves
 * only as the base that relative links are resolved against. The small text helpers are tested
 * first, then the page parsers that yield their results as record fields. Two tests compare the
 * code with a slower reference, a regular expression and QUrl, so a change of rule must be made on
 * both sides.
 */
#include "eklo_games_db/services/go4go_pages.h"

#include "eklo_core/sequence_matcher.h"
#include "eklo_core/testing/qt_printers.h"

#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <random>

using namespace eklo::games;

namespace {

const QString SITE = QStringLiteral("http://127.0.0.1:1");

TEST(Go4GoNames, CanonicalNameStripRankAndWinnerForms) {
    // Case, macrons, spaces, hyphens and quotation marks vanish, and variants fold together: ß
    // becomes ss, a full-width １ becomes 1 and Ё becomes е.
    const std::pair<QString, QString> canonical[] = {
        {QStringLiteral("Ōza"), "oza"},
        {"OZA", "oza"},
        {"Sample Ki-in Cup", "samplekiincup"},
        {QStringLiteral("Straße Cup"), "strassecup"},
        {QStringLiteral("第１回 名人戦"), QStringLiteral("第1回名人戦")},
        {QStringLiteral("Кубок «Ё»"), QStringLiteral("кубоке")},
        {"", ""},
    };
    for (const auto &[in, out] : canonical) EXPECT_EQ(canonical_name(in), out) << in.toStdString();

    // A rank is one or two digits and a letter with white space before it, so "123p" and a bare
    // "9p" stay. "AI" goes only when white space parts it from the rank.
    const std::pair<QString, QString> ranks[] = {
        {"Sample Player 9p", "Sample Player"},
        {"  Sample Player AI 10d ", "Sample Player"},
        {"Sample Player 123p", "Sample Player 123p"},
        {"Sample Player 3K", "Sample Player"},
        {"Sample Player", "Sample Player"},
        {"9p", "9p"},
        {"Sample Player ai10d", "Sample Player ai10d"},
    };
    for (const auto &[in, out] : ranks) EXPECT_EQ(strip_rank(in), out) << in.toStdString();

    // A winner needs a lone B or W followed by a plus sign; what comes after the plus may be
    // missing.
    const std::pair<QString, QString> winners[] = {
        {"B+R", "B"}, {"b + 3.5", "B"}, {"B+", "B"}, {" W+T", "W"}, {"w+0.5", "W"}, {"Jigo", ""},
        {"0", ""},    {"?", ""},        {"", ""},    {"B 3.5", ""}, {"Black+", ""},
    };
    for (const auto &[in, out] : winners) EXPECT_EQ(result_winner(in), out) << in.toStdString();

    EXPECT_TRUE(soft_result_match("B+R", "B+3.5"));
    // Two results without a winner do not match, even when their texts are equal; otherwise two
    // empty winners would count as agreement.
    EXPECT_FALSE(soft_result_match("Jigo", "Jigo"));
    EXPECT_FALSE(soft_result_match("W+R", "B+R"));
    EXPECT_FALSE(soft_result_match("B+R", ""));
}

// The rank suffix is matched by hand; it must remove what the pattern of the rule removes.
TEST(Go4GoNames, StripRankRemovesWhatTheRankPatternRemoves) {
    const QRegularExpression rank(QStringLiteral(R"(\s+(?:ai\s+)?\d{1,2}[pkd]\s*$)"),
                                  QRegularExpression::CaseInsensitiveOption);
    // The alphabet holds the characters where a hand-written match easily differs from the
    // pattern. U+00A0 and U+3000 are removed by trimmed() but are not \s without the Unicode
    // option; the Kelvin sign U+212A matches k when case is ignored, while U+0130 and U+0131 do
    // not match i.
    const QString alphabet = QStringLiteral(" \t\n\v\u00a0\u3000aAiIxX019pPkKdD\u212a\u0130\u0131");
    std::mt19937 rng(97);
    std::uniform_int_distribution<int> length(0, 9), pick(0, int(alphabet.size()) - 1);
    for (int n = 0; n < 200000; ++n) {
        QString name;
        for (int i = length(rng); i > 0; --i) name += alphabet[pick(rng)];
        ASSERT_EQ(strip_rank(name), name.trimmed().remove(rank)) << name.toStdString();
    }
}

TEST(Go4GoNames, DescriptionParts) {
    using D = Go4GoDescription;
    // The fields are edition, stage, round and game number. A closing number is the round when the
    // stage ends in "round", else the game: "Final 3" gives game 3. In "Cup, Match 2, Round 7" the
    // 7 is the round, the 2 the game, and the stage keeps "match 2, round".
    const std::pair<QString, D> cases[] = {
        {"12th Sample Cup, Final 3", D{12, QString("final"), std::nullopt, 3}},
        {"3rd Sample League, Round 5", D{3, QString("round"), 5, std::nullopt}},
        {"Sample Open, Semi-final", D{std::nullopt, QString("semi-final"), std::nullopt, std::nullopt}},
        {"21st Sample Cup", D{21, std::nullopt, std::nullopt, std::nullopt}},
        {"21st Sample Cup, ", D{21, std::nullopt, std::nullopt, std::nullopt}},
        {QStringLiteral("1ST\u00a0Cup,\u00a0 Preliminary  Round   2 "),
         D{1, QString("preliminary round"), 2, std::nullopt}},
        {"2nda Cup, Game 4", D{std::nullopt, QString("game"), std::nullopt, 4}},
        {"Cup, Match 2, Round 7", D{std::nullopt, QString("match 2, round"), 7, 2}},
        {"Cup, Quarterfinal", D{std::nullopt, QString("quarterfinal"), std::nullopt, std::nullopt}},
    };
    for (const auto &[in, out] : cases) EXPECT_EQ(parse_description(in), out) << in.toStdString();
}

TEST(Go4GoNames, SimilarityRatioGoldenPairs) {
    // The ratio is twice the matched characters over both lengths together: "abcd" and "bcde"
    // share "bcd", so 6 / 8 = 0.75; "kisei" and "meijin" share "ei", so 4 / 11. Two empty strings
    // count as equal, avoiding 0 / 0.
    const std::tuple<QString, QString, double> pairs[] = {
        {"samplecup", "samplecup", 1.0},
        {"abcd", "bcde", 0.75},
        {"kisei", "meijin", 4.0 / 11},
        {"13thsamplecup", "14thsamplecup", 24.0 / 26},
        {"", "", 1.0},
        {"oza", "", 0.0},
    };
    for (const auto &[a, b, ratio] : pairs)
        EXPECT_DOUBLE_EQ(eklo::core::similarity_ratio(a, b), ratio) << a.toStdString();
}

TEST(Go4GoPages, CatalogueKeepsTournamentLinksOnceSortedAndSkipsTheDiscontinuedLink) {
    const QString html = R"(<html><body>
      <a href="/go/games/tournament/12">  Zeta   <b>Cup</b> </a>
      <a href="http://other.example/go/games/tournament/7/">alpha open</a>
      <a href="/go/games/tournament/12">Zeta Cup (renamed)</a>
      <a href="/go/games/tournament/9999">Discontinued tournaments</a>
      <a href="/go/games/tournament/5"> </a>
      <a href="/go/games/tournament/5x">Broken</a>
      <a href="/go/games/tournament/">No id</a>
      <a>No target</a>
      <a href="/go/games/tournament/3?x=1">Query</a>
      <a href="/go/games/tournament/8">Beta Ladder</a>
    </body></html>)";
    const QList<Go4GoTournament> records = parse_catalogue(html, "active", SITE);
    // Tournament 12 is linked twice and the later text wins. Links with blank text, no target, or
    // anything but an optional slash after the id are left out. The order is ascending by id and
    // also alphabetical when case is ignored.
    const QList<Go4GoTournament> expected = {
        {7, "alpha open", "active", "http://other.example/go/games/tournament/7/"},
        {8, "Beta Ladder", "active", SITE + "/go/games/tournament/8"},
        {12, "Zeta Cup (renamed)", "active", SITE + "/go/games/tournament/12"},
    };
    EXPECT_EQ(records, expected);
    EXPECT_TRUE(parse_catalogue("<p>nothing here</p>", "discontinued", SITE).isEmpty());
}

TEST(Go4GoPages, TournamentPageReadsGamesUnderTheirHeaders) {
    const QString html = QStringLiteral(R"(<table>
      <tr><td>[2024-03-15] 12th Sample Cup, Final 3</td></tr>
      <tr><td>Black One 9p</td><td>White One AI 10d</td><td> B+R </td>
          <td><a href="/go/games/sgfview/1001">view</a></td></tr>
      <tr><td>No link</td><td>Here</td><td>W+R</td></tr>
      <tr><td>Two cells</td><td><a href="/go/games/sgfview/1002">view</a></td></tr>
      <tr><td>Query</td><td>Link</td><td>B+1.5</td><td><a href="/go/games/sgfview/1003?lang=en">v</a></td></tr>
      <tr><td>[2024-02-30]&nbsp;3rd Sample League, Round 5</td></tr>
      <tr><th>Black Two</th><td>White Two 1k</td><td>W+0.5</td><td><a href="/go/games/sgfview/1004/">v</a></td></tr>
      <tr><td>[2024-03-16] header</td><td>with two cells</td></tr>
      <tr><td>Black Three</td><td>White Three</td><td>Jigo</td><td><a href="/go/games/sgfview/1005">v</a></td></tr>
    </table>)");
    const QList<Go4GoGame> games = parse_tournament_page(html, SITE);
    ASSERT_EQ(games.size(), 3);
    // Fields not set here keep their defaults, so the comparison also proves that no round number
    // was read.
    Go4GoGame first;
    first.external_id = 1001;
    first.game_date = QDate(2024, 3, 15);
    first.description = "12th Sample Cup, Final 3";
    first.edition_number = 12;
    first.stage_name = "final";
    first.game_number = 3;
    first.black_name = "Black One";
    first.white_name = "White One";
    first.result = "B+R";
    first.url = SITE + "/go/games/sgfview/1001";
    EXPECT_EQ(games[0], first);
    // An impossible date leaves the games beneath it undated, with the header's description.
    EXPECT_EQ(games[1].external_id, 1004);
    EXPECT_EQ(games[1].game_date, std::nullopt);
    EXPECT_EQ(games[1].description, "3rd Sample League, Round 5");
    EXPECT_EQ(games[1].round_number, 5);
    EXPECT_EQ(games[1].black_name, "Black Two");
    EXPECT_EQ(games[1].white_name, "White Two");
    // A header-like row with two cells is no header: the date stays.
    EXPECT_EQ(games[2].external_id, 1005);
    EXPECT_EQ(games[2].game_date, std::nullopt);
}

TEST(Go4GoPages, GameIdsAndAddressesFromTheLinkForms) {
    const auto row = [](const QString &href) {
        return QStringLiteral("<table><tr><td>A</td><td>B</td><td>B+R</td><td><a href=\"%1\">v</a></td></tr></table>")
            .arg(href);
    };
    // After the digits at most one slash and then one line feed (&#10;) may follow. Of "7/sgf/42"
    // the last number counts. Twenty nines do not fit a qint64, so that row yields no game, which
    // the loop below shows as 0.
    const std::pair<QString, qint64> ids[] = {
        {"/go/games/sgfview/1001", 1001},
        {"/go/games/sgfview/1001/", 1001},
        {"/go/games/sgfview/1001&#10;", 1001},
        {"/go/games/sgfview/1001/&#10;", 1001},
        {"/go/games/sgfview/1001&#10;&#10;", 0},
        {"/go/games/sgfview/1001//", 0},
        {"/go/games/sgfview/1001#top", 0},
        {"/go/games/sgfview/x/1001", 0},
        {"/go/games/sgfview/7/sgf/42", 42},
        {"/x/go/games/sgfview/9", 9},
        {"/go/games/sgfview/99999999999999999999", 0},
    };
    for (const auto &[href, id] : ids) {
        const QList<Go4GoGame> games = parse_tournament_page(row(href), SITE);
        EXPECT_EQ(games.isEmpty() ? 0 : games[0].external_id, id) << href.toStdString();
    }
    // Every address is the link resolved against the site as a URL resolves it.
    const QString sites[] = {SITE,
                             "",
                             "HTTP://Example.COM:80/base/page?q=1#f",
                             "http://user:pw@h:8080",
                             "127.0.0.1",
                             "http://[bad",
                             QStringLiteral("http://пример.рф/")};
    const QString hrefs[] = {
        "/go/games/sgfview/5",         "/go/games/sgfview/5/",      "//other.example/go/games/sgfview/5",
        "x/go/games/sgfview/5",        "/x/../go/games/sgfview/5",  "/./go/games/sgfview/5",
        "/%7Ex/go/games/sgfview/5",    "/a b/go/games/sgfview/5",   "/a//go/games/sgfview/5",
        "http://h/go/games/sgfview/5", "/go/games/sgfview/5?x=1/5", QStringLiteral("/gö/go/games/sgfview/5")};
    for (const QString &site : sites)
        for (const QString &href : hrefs) {
            const QList<Go4GoGame> games = parse_tournament_page(row(href), site);
            // Each link must give a game whatever the site is, even an empty or malformed one; the
            // ASSERT also guards games[0].
            ASSERT_EQ(games.size(), 1) << href.toStdString();
            EXPECT_EQ(games[0].url, QUrl(site).resolved(QUrl(href)).toString())
                << site.toStdString() << " " << href.toStdString();
        }
}

TEST(Go4GoPages, PageOffsetsFillEveryThirtyUpToTheLargest) {
    const auto page = [](const QStringList &hrefs) {
        QString html;
        for (const QString &h : hrefs) html += QStringLiteral("<a href=\"%1\">p</a>").arg(h);
        return html;
    };
    // Offsets run in steps of 30 up to the largest one linked for tournament 55: 90 also brings
    // the unlinked 60, and 45 ends at 30. Links of tournaments 56 and 555, a query after the
    // number and a number too large for an int add nothing, and the first page, 0, is there even
    // without links.
    const std::pair<QStringList, QList<int>> cases[] = {
        {{}, {0}},
        {{"/go/games/tournament/55/30", "/go/games/tournament/55/90/"}, {0, 30, 60, 90}},
        {{"/go/games/tournament/56/300", "/go/games/tournament/55/45"}, {0, 30}},
        {{"/go/games/tournament/55/60?x", "/go/games/tournament/555/300"}, {0}},
        {{"/go/games/tournament/55/99999999999"}, {0}},
    };
    for (const auto &[hrefs, offsets] : cases)
        EXPECT_EQ(parse_page_offsets(page(hrefs), 55), offsets) << hrefs.join(' ').toStdString();
}

TEST(Go4GoPages, DamagedInputNeverFails) {
    const QString deep = QString("<div>").repeated(100000) + "<table><tr><td>[2024-01-01] x</td></tr></table>";
    EXPECT_TRUE(parse_tournament_page(deep, SITE).isEmpty());
    // The broken bytes become replacement characters, so the link still has a text and is kept.
    EXPECT_TRUE(parse_catalogue(QString::fromUtf8("\xff\xfe<a href='/go/games/tournament/1'>\xc3</a>"), "active", SITE)
                    .size() == 1);
    // A page declared cp1251 is read in that charset; an unknown charset falls back to UTF-8.
    const QByteArray cp1251 =
        "<meta charset=\"windows-1251\"><a href=\"/go/games/tournament/4\">\xca\xf3\xe1\xee\xea</a>";
    // value(0) gives a default record for an empty list, so a failed parse shows as a wrong name
    // and not as a crash.
    EXPECT_EQ(parse_catalogue(decode_page(cp1251), "active", SITE).value(0).name, QStringLiteral("Кубок"));
    EXPECT_EQ(decode_page("caf\xc3\xa9", "text/html; charset=no-such-charset"), QStringLiteral("café"));
    // A lone 0xE9 is not valid UTF-8, so the right text proves that the header's charset was used.
    EXPECT_EQ(decode_page("caf\xe9", "text/html; charset=ISO-8859-1"), QStringLiteral("café"));
}

TEST(Go4GoPages, OnlyOpenElementsCountTowardsTheNestingLimit) {
    const QString games = QStringLiteral("<table><tr><td>[2024-01-01] 1st Cup</td></tr><tr><td>A</td><td>B</td>"
                                         "<td>B+R</td><td><a href=\"/go/games/sgfview/7\">v</a></td></tr></table>");
    // The limit is 1000 open elements. After 1001 divs the table's tags are dropped and no game is
    // found; after 990 the table, row, cell and link reach only 994. Closed divs lower the depth
    // again, and br, img, hr and self-closed tags never raise it, in either letter case.
    const struct {
        QString before;
        qsizetype games;
    } cases[] = {
        {QString("<div>").repeated(1001), 0},
        {QString("<div>").repeated(990), 1},
        {QString("<div>").repeated(1200) + QString("</div>").repeated(1200), 1},
        {QString("<p><br><IMG src='a.png'><span/><hr/></P>").repeated(1200), 1},
        // Not tags: no name, a name running into "_", a name starting with a digit.
        {QString("< div><a_b><1>").repeated(1200), 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse_tournament_page(c.before + games, SITE).size(), c.games) << c.before.left(40).toStdString();
}

} // namespace
