// Tournament and catalogue pages as other programs write them: the site's own markup (upper-case
// tags, unquoted attributes, comments, entities, an explicit <tbody>), and the same pages saved
// again by LibreOffice, which wraps long lines inside cells and puts each cell's text in a <p>.
#include "eklo_core/concurrency/child_process.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_games_db/services/go4go_pages.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace eklo::games;

namespace {

// Relative links such as /go/games/sgfview/1001 are completed with this address. The second game
// of TOURNAMENT writes it out in an absolute link, so a change here has to be made there too.
const QString SITE = QStringLiteral("http://127.0.0.1:1");

// A row holding only a bracketed date and an event gives the date and description of the games
// below it, up to the next such row. The ranks ("9p", "AI 10d") must vanish from the names, runs
// of spaces and &nbsp; must shrink to one space, and game 999 must stay unseen because its row is
// inside a comment.
const QByteArray TOURNAMENT = R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">
<HTML><HEAD>
<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=utf-8">
<TITLE>12th Sample Cup - games</TITLE></HEAD>
<BODY BGCOLOR=#FFFFFF>
<!-- the games of this page, newest first -->
<TABLE BORDER=0 CELLPADDING=3 WIDTH="100%">
<TBODY>
<TR><TD COLSPAN=4 ALIGN=center><B>[2024-03-15]&nbsp;12th Sample&nbsp;Cup,   Final&nbsp;3</B></TD></TR>
<TR CLASS=odd>
  <TD>Black&#32;One 9p</TD>
  <TD>White One AI 10d</TD>
  <TD> B+R </TD>
  <TD><A HREF="/go/games/sgfview/1001" TARGET=_blank>view</A></TD></TR>
<!-- <TR><TD>Commented Out</TD><TD>Row</TD><TD>B+R</TD><TD><A HREF="/go/games/sgfview/999">view</A></TD></TR> -->
<TR><TD>Alexandrina Konstantinopolskaya-Wiśniewska 5p</TD>
    <TD>&#x401;&#x43B;&#x43A;&#x438;&#x43D; Кирилл 1d</TD><TD>W+0.5</TD>
    <TD><A HREF='http://127.0.0.1:1/go/games/sgfview/1002/'>view</A></TD></TR>
<TR><TD COLSPAN=4>[2024-03-16] 3rd Sample League, Round 5</TD></TR>
<TR><TD>A &amp; B</TD><TD>Maximiliano Bartholomew Featherstonehaugh-Smythe 7d</TD><TD>Jigo</TD>
    <TD><A HREF="/go/games/sgfview/1003">view</A></TD></TR>
</TBODY></TABLE>
</BODY></HTML>
)";

// Id 12 stands before id 8, so the test sees that records come back ordered by id. The link to
// 9999 leads to another list and must not be read as a tournament.
const QByteArray CATALOGUE = R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">
<HTML><HEAD><META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=utf-8"><TITLE>Tournaments</TITLE></HEAD>
<BODY>
<!-- catalogue -->
<P><A HREF="/go/games/tournament/12">Zeta Cup</A><BR>
<A HREF="/go/games/tournament/8">The International Sample Ladder Championship of Both Hemispheres &amp; Beyond</A><BR>
<A HREF="/go/games/tournament/9999">Discontinued tournaments</A></P>
</BODY></HTML>
)";

// One line per game, every field in it, so that a difference shows as text.
QStringList summary(const QList<Go4GoGame> &games) {
    // A missing number shows as "-", which keeps it apart from a real 0.
    const auto number = [](std::optional<int> n) { return n ? QString::number(*n) : QStringLiteral("-"); };
    QStringList out;
    for (const Go4GoGame &g : games)
        out << QStringList{QString::number(g.external_id),
                           g.game_date ? g.game_date->toString(Qt::ISODate) : QStringLiteral("-"),
                           g.description,
                           number(g.edition_number),
                           g.stage_name.value_or("-"),
                           number(g.round_number),
                           number(g.game_number),
                           g.black_name,
                           g.white_name,
                           g.result,
                           g.url}
                   .join(u'|');
    return out;
}

// "12th Sample Cup, Final 3" gives edition 12, stage "final" and game 3 without a round, while
// "3rd Sample League, Round 5" gives edition 3, stage "round" and round 5 without a game. The
// slash that ends the link of game 1002 is kept.
const QStringList EXPECTED_GAMES = {
    "1001|2024-03-15|12th Sample Cup, Final 3|12|final|-|3|Black One|White One|B+R|" + SITE + "/go/games/sgfview/1001",
    QStringLiteral("1002|2024-03-15|12th Sample Cup, Final 3|12|final|-|3|Alexandrina Konstantinopolskaya-Wiśniewska|"
                   "Ёлкин Кирилл|W+0.5|") +
        SITE + "/go/games/sgfview/1002/",
    "1003|2024-03-16|3rd Sample League, Round 5|3|round|5|-|A & B|Maximiliano Bartholomew Featherstonehaugh-Smythe|"
    "Jigo|" +
        SITE + "/go/games/sgfview/1003",
};

// The page saved by LibreOffice through `filter` ("html" or "html:FILTER NAME"); empty with the
// reason in `why` when LibreOffice is missing or fails.
QByteArray saved_by_libreoffice(const QByteArray &page, const QString &filter, QString *why) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // The callers assert that the result is not empty, so a machine without LibreOffice fails
    // these tests instead of skipping them.
    if (soffice.isEmpty()) {
        *why = "LibreOffice (soffice, Debian package libreoffice-writer-nogui) is not installed";
        return {};
    }
    // The page, the profile and the output all live in this directory, which is deleted on return,
    // so the result has to leave as bytes and not as a path.
    QTemporaryDir dir;
    QFile source(dir.filePath("page.html"));
    if (!source.open(QIODevice::WriteOnly) || source.write(page) != page.size()) {
        *why = "cannot write the page";
        return {};
    }
    // LibreOffice opens the page by name, so the buffered bytes must have reached the file before
    // it starts.
    source.close();
    // A profile of its own, so runs in parallel do not wait on each other's.
    const QString profile = QUrl::fromLocalFile(dir.filePath("profile")).toString();
    const QString out = dir.filePath("out");
    eklo::core::ProcessOptions options;
    options.own_process_group = true;
    // UserInstallation expects a file URL, not a plain path. The output keeps the base name of the
    // source and takes the extension before the first colon of the filter, so both filters end in
    // out/page.html.
    const eklo::core::ProcessResult r = eklo::core::run_process(
        soffice,
        {"-env:UserInstallation=" + profile, "--headless", "--convert-to", filter, "--outdir", out, source.fileName()},
        {}, 120, options);
    QFile saved(QDir(out).filePath("page.html"));
    // An exit code of 0 does not prove that a file was written, so opening the result is part of
    // the check.
    if (r.exit_code != 0 || !saved.open(QIODevice::ReadOnly)) {
        *why = "LibreOffice failed: " + QString::fromUtf8(r.standard_error);
        return {};
    }
    return saved.readAll();
}

TEST(Go4GoSavedPages, SiteMarkupAndLibreOfficeCopiesGiveTheSameGames) {
    // Parsing the untouched page first shows whether a later difference comes from LibreOffice's
    // markup or from the parser itself.
    EXPECT_EQ(summary(parse_tournament_page(decode_page(TOURNAMENT), SITE)), EXPECTED_GAMES);
    for (const QString &filter : {QStringLiteral("html"), QStringLiteral("html:XHTML Writer File:UTF8")}) {
        QString why;
        const QByteArray saved = saved_by_libreoffice(TOURNAMENT, filter, &why);
        // An empty copy ends the test here, so a failed conversion is reported with its reason and
        // not as a list of missing games.
        ASSERT_FALSE(saved.isEmpty()) << why.toStdString();
        EXPECT_EQ(summary(parse_tournament_page(decode_page(saved), SITE)), EXPECTED_GAMES) << filter.toStdString();
    }
}

TEST(Go4GoSavedPages, CatalogueNamesWrappedByLibreOfficeReadAsOnScreen) {
    const auto names = [](const QList<Go4GoTournament> &records) {
        QStringList out;
        for (const Go4GoTournament &t : records) out << QString::number(t.external_id) + "|" + t.name + "|" + t.url;
        return out;
    };
    // The long name must come back on one line with single spaces and a plain "&", although the
    // saved copy may break it inside the link.
    const QStringList expected = {
        "8|The International Sample Ladder Championship of Both Hemispheres & Beyond|" + SITE +
            "/go/games/tournament/8",
        "12|Zeta Cup|" + SITE + "/go/games/tournament/12",
    };
    EXPECT_EQ(names(parse_catalogue(decode_page(CATALOGUE), "active", SITE)), expected);
    QString why;
    const QByteArray saved = saved_by_libreoffice(CATALOGUE, "html", &why);
    ASSERT_FALSE(saved.isEmpty()) << why.toStdString();
    EXPECT_EQ(names(parse_catalogue(decode_page(saved), "active", SITE)), expected);
}

} // namespace
