/*
 * Checks how web answers become articles and how robots rules judge URLs, with answers built in
 * memory or read from the test data folder. Most tests are tables of named cases run in one loop.
 * blocks_of writes the parser's blocks as "ordinal kind:text" strings, so one list comparison
 * covers number, kind, text and order. Markup goes straight to parse_article_html where only the
 * reading of HTML matters, and through article_from_answer where status, content type, charset and
 * links count too. The robots tests parse one rules text and then ask can_fetch about pairs of
 * agent and URL.
 */
#include "eklo_knowledge/html_article.h"
#include "eklo_knowledge/robots_rules.h"
#include "eklo_knowledge/web_sources.h"

#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>

namespace eklo::knowledge {
namespace {

QStringList blocks_of(const QString &html) {
    QStringList out;
    // The kind and text are filled in by one arg call, so a text that itself holds "%3" is not
    // taken for a place marker. Ordinal 1, kind "heading" and text "Ko fights" give "1 heading:Ko
    // fights".
    for (const ArticleBlock &b : parse_article_html(html).blocks)
        out << QString("%1 %2:%3").arg(b.ordinal).arg(b.kind, b.text);
    return out;
}

TEST(ArticleParser, BlocksPreferMainOrArticleAndSkipPageFurniture) {
    // Every piece holds text inside a skipped region, and the script holds a paragraph inside a
    // string. A leak from any of them would add a block and shift the ordinals of those after it.
    const QString furniture = R"(<header><h1>Site</h1><p>Menu</p></header><nav><li>Home</li></nav>
        <aside><p>Ad</p></aside><script>var p = "<p>not text</p>";</script><footer><p>(c)</p></footer>)";
    // In the references case "&copy" works without its semicolon, hexadecimal 41 is A and decimal
    // 66 is B. "&notit;" is read as "&not" followed by "it;", while the unknown "&bogus;" stays as
    // written. In the nesting case the inner paragraph cuts its list item in two, and "tail"
    // becomes a block of its own after it.
    const struct {
        const char *what;
        QString html;
        QStringList blocks;
    } cases[] = {
        {"article wins over the rest",
         furniture + "<p>Outside</p><article><H2>Ko  fights</H2><p>First\n  line &amp; more</p></article><p>After</p>",
         {"1 heading:Ko fights", "2 paragraph:First line & more"}},
        {"without main or article every unskipped block counts",
         furniture + "<div><p>One</p><blockquote>Two</blockquote><figcaption>Three</figcaption></div>",
         {"1 paragraph:One", "2 paragraph:Two", "3 paragraph:Three"}},
        {"a block inside a block keeps the outer block's own text around it",
         "<main><ul><li>kept <p>Inner</p> tail</li><li>Item</li></ul></main>",
         {"1 paragraph:kept", "2 paragraph:Inner", "3 paragraph:tail", "4 paragraph:Item"}},
        {"empty blocks and blocks in skipped regions are dropped",
         "<p> \n </p><form><p>field</p></form><p>Kept<svg><text>icon</text></svg> too</p>",
         {"1 paragraph:Kept too"}},
        {"end tags below zero depth change nothing", "</article></nav><p>Text</p>", {"1 paragraph:Text"}},
        {"references in text and attributes",
         "<p title=\"&lt;\">&copy 2024 &#x41;&#66;&notit; &bogus;</p>",
         {QString::fromUtf8("1 paragraph:© 2024 AB¬it; &bogus;")}},
        {"comments and declarations", "<!DOCTYPE html><!-- <p>no</p> --><p>yes</p>", {"1 paragraph:yes"}},
    };
    for (const auto &c : cases) {
        // The trace adds the case's name to a failure, since all cases fail on the same line.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(blocks_of(c.html), c.blocks);
    }
}

// Text in any element is read, not only in paragraphs: bare text in the body, divs and their line
// breaks, spans, sections; main or article only when it holds the page's text; what the reader
// never sees, and furniture named so, is left out.
TEST(ArticleParser, TextOutsideParagraphsIsRead) {
    // One line break is a space, but two with only white space between them end the paragraph, so
    // "One<br>two<br>\n<br>Three" gives "One two" and "Three". A hidden span leaves no gap: "The "
    // and "game" join as "The game". The class "sidebar-left" drops a div, while "has-sidebar" on
    // the body must not drop the whole page. A header inside an article is kept for its title,
    // unlike the page header of the test above.
    const struct {
        const char *what;
        QString html;
        QStringList blocks;
    } cases[] = {
        {"divs and a line break",
         "<html><body><div>Text in a div, no paragraph.</div><div>Line one<br>line two</div></body></html>",
         {"1 paragraph:Text in a div, no paragraph.", "2 paragraph:Line one line two"}},
        {"bare text around a paragraph",
         "<html><body>Bare text in the body.<p>A paragraph.</p>Text after it.</body></html>",
         {"1 paragraph:Bare text in the body.", "2 paragraph:A paragraph.", "3 paragraph:Text after it."}},
        {"spans and sections",
         "<html><body><article><div><span>Span text inside a div.</span></div><section>Section "
         "text.</section></article></body></html>",
         {"1 paragraph:Span text inside a div.", "2 paragraph:Section text."}},
        {"an article element that is a teaser beside the story",
         "<html><body><div class=\"content\"><p>The real article text is here.</p><p>A second paragraph of "
         "it.</p></div><aside></aside><div><article><h2>Related teaser</h2></article></div></body></html>",
         {"1 paragraph:The real article text is here.", "2 paragraph:A second paragraph of it."}},
        {"center and font, paragraphs parted by two line breaks",
         "<center><font size=2>One<br>two<br>\n<br>Three</font></center>",
         {"1 paragraph:One two", "2 paragraph:Three"}},
        {"hidden elements",
         "<p>The <span style=\"DISPLAY: none\">junk</span>game<span hidden>x</span></p>"
         "<div style=\"visibility:hidden\">y</div>",
         {"1 paragraph:The game"}},
        {"furniture by class, id and role, never the page's own wrappers",
         "<body class=\"has-sidebar comments-open\"><div class=\"sidebar-left\">Links</div><div "
         "id=\"related_posts\">Other</div><div class=\"story\">Story</div><div role=\"navigation\">Menu</div></body>",
         {"1 paragraph:Story"}},
        {"an article's header holds its title",
         "<article><header><h1>Title</h1></header><p>Body</p><footer>Tags</footer></article>",
         {"1 heading:Title", "2 paragraph:Body"}},
        {"blocks of no word", "<div>Home</div><div> | </div><p>* * *</p>", {"1 paragraph:Home"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Comparing whole lists also catches surplus blocks, which matters here because half the
        // point is what gets left out.
        EXPECT_EQ(blocks_of(c.html), c.blocks);
    }
}

// Pages as people write them: end tags left out, lists in lists, words in inline markup, text in
// preformatted blocks, table cells and definition lists.
TEST(ArticleParser, BlocksAsHtmlNestsThem) {
    // A new paragraph, div, list item or cell ends the open one of its kind without an end tag,
    // but a list opened inside an item does not swallow that item's text. Inline tags add no
    // space, so "ko<i>mi</i>" reads "komi", while a line break adds one. The soft hyphen vanishes
    // and the reference to character 0 becomes U+FFFD.
    const struct {
        const char *what;
        QString html;
        QStringList blocks;
    } cases[] = {
        {"paragraphs without end tags",
         "<p>One<p>Two<div>Three</div><p>Four",
         {"1 paragraph:One", "2 paragraph:Two", "3 paragraph:Three", "4 paragraph:Four"}},
        {"a list item holding a list keeps its own text",
         "<ul><li>Chapter 1<ul><li>Section 1.1<li>Section 1.2</ul><li>Chapter 2</ul>",
         {"1 paragraph:Chapter 1", "2 paragraph:Section 1.1", "3 paragraph:Section 1.2", "4 paragraph:Chapter 2"}},
        {"inline markup does not split words or blocks",
         "<p>Go <b>ban</b> and ko<i>mi</i>, <a href='/x'>hane</a><br>next</p>",
         {"1 paragraph:Go ban and komi, hane next"}},
        {"preformatted text, cells and definitions",
         "<pre>1. D4\n2. Q16</pre><table><tr><td>Black<td>White<tr><th>ko</table><dl><dt>Atari<dd>One liberty</dl>",
         {"1 paragraph:1. D4 2. Q16", "2 paragraph:Black", "3 paragraph:White", "4 paragraph:ko", "5 paragraph:Atari",
          "6 paragraph:One liberty"}},
        {"a heading's end tag of another level closes it",
         "<h2>Title</h3><p>Body</p>",
         {"1 heading:Title", "2 paragraph:Body"}},
        {"soft hyphens and NUL references are not kept",
         "<p>sto&shy;rony&#0;x</p>",
         {QStringLiteral("1 paragraph:storony\uFFFDx")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(blocks_of(c.html), c.blocks);
    }
}

// A page written by a word processor (LibreOffice's HTML of the documents' sample): its charset
// from the meta element, paragraphs in table cells, spans around words, a soft hyphen.
TEST(ArticleParser, WordProcessorHtml) {
    QFile file(QDir(QStringLiteral(EKLO_KNOWLEDGE_TEST_DATA)).filePath("lesson.html"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The header names no charset, so the Cyrillic and Chinese text below comes out right only if
    // the declaration inside the page is found.
    WebArticleFetcher::Answer answer{
        200, "http://go.example/lesson.html", {{"content-type", "text/html"}}, file.readAll()};
    QStringList blocks;
    for (const ArticleBlock &b : article_from_answer("http://go.example/lesson.html", answer).blocks)
        blocks << b.kind + ":" + b.text;
    // The characters are kept as they are, not folded: the ligature in "ﬁghts" and the
    // non-breaking hyphen U+2011 survive. The footnote mark stays joined to its word as
    // "стороны.1", and the footnote's own block starts with the same 1.
    EXPECT_EQ(blocks,
              (QStringList{QStringLiteral("heading:Основы игры"), "paragraph:Before after next line and spaces.",
                           QStringLiteral("paragraph:Сначала углы — потом стороны.1 Then the centre."),
                           QStringLiteral("paragraph:围棋 is played on 19×19 lines; Kō ﬁghts."),
                           "paragraph:A box follows.", "paragraph:Cell one", "paragraph:second paragraph",
                           "paragraph:Cell two", QStringLiteral("paragraph:Non\u2011breaking hyphen end."),
                           "paragraph:1A footnote about corners."}));
}

// A manual's table of contents: nested lists, every title kept.
TEST(ArticleParser, ContentsOfNestedListsKeepEveryTitle) {
    QString html = "<html><body><ol>";
    QStringList expected;
    for (int chapter = 1; chapter <= 20; ++chapter) {
        // No list item is closed, neither the inner ones nor the chapter's own, so the parser has
        // to tell by nesting which item a new one ends. A single arg call fills every %1: chapter
        // 3 gives "Chapter 3", "Part 3.1" and "Part 3.2".
        html += QString("<li><a href='c%1.html'>Chapter %1</a><ol><li>Part %1.1<li>Part %1.2</ol>").arg(chapter);
        expected << QString("Chapter %1").arg(chapter) << QString("Part %1.1").arg(chapter)
                 << QString("Part %1.2").arg(chapter);
    }
    html += "</ol></body></html>";
    QStringList texts;
    for (const ArticleBlock &b : parse_article_html(html).blocks) texts << b.text;
    // Twenty chapters of three titles make 60 texts, and their order must match too.
    EXPECT_EQ(texts, expected);
}

// The words of a text, in lower case, with how often each occurs.
QHash<QString, int> word_counts(const QString &text) {
    // Runs of letters and digits in any script count as words, so punctuation, spacing and line
    // ends do not affect the score. Being static, the pattern is compiled once for all pages.
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    QHash<QString, int> counts;
    // A word not seen before is inserted with count 0 by the subscript and then raised to 1.
    for (auto it = word.globalMatch(text); it.hasNext();) ++counts[it.next().captured().toLower()];
    return counts;
}

// Pages written the way sites write them (an old club site of tables, center and font, one in
// Russian, a blog with comments and widgets, a news story in divs among article teasers, a forum,
// problems in a div of line breaks, a guide with bare text in sections, hidden words glued into
// others), each with the words its article holds: the blocks keep nearly all of those words and
// little else.
TEST(ArticleParser, PagesOfRealSitesGiveTheirArticleWords) {
    const QDir data(QDir(QStringLiteral(EKLO_KNOWLEDGE_TEST_DATA)).filePath("articles"));
    const QStringList pages = data.entryList({"*.html"}, QDir::Files, QDir::Name);
    // A folder that is absent gives an empty list, and the loop would then check nothing. Adding
    // or removing a page means changing this number.
    ASSERT_EQ(pages.size(), 8);
    double recall_sum = 0, precision_sum = 0;
    for (const QString &name : pages) {
        SCOPED_TRACE(name.toStdString());
        // Each page is paired with a text file of the same base name. The name is copied first
        // because replace changes the string it is called on.
        QFile html(data.filePath(name)), expected(data.filePath(QString(name).replace(".html", ".txt")));
        ASSERT_TRUE(html.open(QIODevice::ReadOnly));
        ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
        QString text;
        // The line end keeps the last word of one block from fusing with the first word of the
        // next.
        for (const ArticleBlock &b : parse_article_html(QString::fromUtf8(html.readAll())).blocks)
            text += b.text + u'\n';
        const QHash<QString, int> got = word_counts(text), want = word_counts(QString::fromUtf8(expected.readAll()));
        int wanted = 0, given = 0, common = 0;
        for (auto it = want.cbegin(); it != want.cend(); ++it) {
            wanted += it.value();
            // Words are matched with their frequency: if the article has "ko" 5 times and the
            // blocks give it 3 times, 3 count as common. A word the blocks lack counts 0.
            common += std::min(it.value(), got.value(it.key()));
        }
        for (const int n : got) given += n;
        // Recall is the share of wanted words that were kept, precision the share of given words
        // that were wanted. With 200 wanted, 240 given and 196 common they are 0.98 and about
        // 0.82. When no words are given, precision is set to 1 to avoid dividing by zero, and
        // recall, then 0, fails the page.
        const double recall = double(common) / wanted, precision = given ? double(common) / given : 1;
        EXPECT_GE(recall, 0.95);
        recall_sum += recall;
        precision_sum += precision;
        // The figures of each page go into the test report, so a drop in the means can be traced
        // to its page.
        RecordProperty(name.toStdString(), QString("recall %1 precision %2").arg(recall).arg(precision).toStdString());
    }
    // The means are held to a stricter recall than a single page. Precision is bounded only as a
    // mean, so one page with much surplus text can be offset by the others.
    EXPECT_GE(recall_sum / pages.size(), 0.98);
    EXPECT_GE(precision_sum / pages.size(), 0.85);
    std::printf("article words kept %.3f, precision %.3f\n", recall_sum / pages.size(), precision_sum / pages.size());
}

TEST(ArticleParser, TitleMetaLinksAndStructuredArticles) {
    // Of the four JSON-LD scripts, one describes no article, one holds an article inside a graph,
    // one is not JSON and one is an array that starts with a number. The broken one must not cost
    // the script after it.
    const ParsedArticlePage page = parse_article_html(R"(<html><head><title> The   page </title>
        <meta property="OG:Title" content=" Open "><meta name="author" content="Meta Author">
        <meta itemprop="x" content=""><link rel="Canonical alternate" href=" /go/ko ">
        <link rel="license" href="/cc"><script type="application/ld+json">{"@type": "WebPage"}</script>
        <script type="Application/LD+JSON">{"@graph": [{"@type": "Organization"},
            {"@type": ["Thing", "NewsArticle"], "headline": "Graph", "author": [{"name": " A "}, "", "B"]}]}</script>
        <script type="application/ld+json">{not json</script>
        <script type="application/ld+json">[1, {"@type": "BlogPosting", "headline": "Second"}]</script>
        </head><body><p>x</p></body></html>)");
    EXPECT_EQ(page.title, "The page");
    // Names of meta elements are kept in lower case and their values trimmed, so look-ups must use
    // lower case keys.
    EXPECT_EQ(page.meta.value("og:title"), "Open");
    EXPECT_EQ(page.meta.value("author"), "Meta Author");
    EXPECT_FALSE(page.meta.contains("x"));
    // The rel attribute is a list of words compared without regard to case, so "Canonical
    // alternate" counts. The link is trimmed but stays relative here; article_from_answer resolves
    // it.
    EXPECT_EQ(page.canonical_link, "/go/ko");
    EXPECT_EQ(page.license_link, "/cc");
    // An article is recognised by any entry of its type list, and the results keep the order of
    // the page.
    ASSERT_EQ(page.json_ld_articles.size(), 2);
    EXPECT_EQ(page.json_ld_articles[0].value("headline").toString(), "Graph");
    // Authors may be objects with a name or plain strings. Names are trimmed, empty ones dropped
    // and the rest joined, so " A ", "" and "B" give "A, B".
    EXPECT_EQ(json_ld_person_name(page.json_ld_articles[0].value("author")), "A, B");
    EXPECT_EQ(page.json_ld_articles[1].value("headline").toString(), "Second");
}

TEST(ArticleParser, DamagedInputIsReadWithoutFailing) {
    // 10^5 open elements: no tree is built, so the depth costs nothing.
    QString deep;
    for (int i = 0; i < 100'000; ++i) deep += "<div><article>";
    deep += "<p>Deep</p>";
    // None of the articles is ever closed, yet the paragraph inside them is read as the article's
    // text.
    EXPECT_EQ(blocks_of(deep), QStringList{"1 paragraph:Deep"});
    // Broken UTF-8 arrives as replacement characters; an unterminated tag or attribute ends the
    // text, and the block still open at the end keeps what it had.
    EXPECT_EQ(blocks_of(QString::fromUtf8("<p>ok \xff\xfe end</p>")),
              QStringList{QString::fromUtf8("1 paragraph:ok \uFFFD\uFFFD end")});
    // The unfinished link adds nothing, and the space before it is trimmed from the block.
    EXPECT_EQ(blocks_of("<p>open <a href=\"never"), QStringList{"1 paragraph:open"});
    // A "<" followed by a space cannot open a tag and stays as text, while the one at the very end
    // yields no block.
    EXPECT_EQ(blocks_of("<p>a < b</p><"), QStringList{"1 paragraph:a < b"});
}

TEST(PlainTextArticle, ParagraphsSplitAtBlankLines) {
    WebArticleFetcher::Answer answer;
    answer.status = 200;
    answer.final_url = "http://go.example/notes.txt";
    answer.headers = {{"content-type", "text/plain; charset=\"windows-1251\""}};
    // A line holding only a space counts as blank, and several blank lines in a row make one
    // break. Tabs and single line ends shrink to one space. The last word is in Windows-1251
    // bytes, so it is readable only if the quoted charset label in the header is understood.
    answer.body = "First\tline\r\n  continues\r\n \r\n\r\n\xc2\xf2\xee\xf0\xee\xe9\n\n";
    const WebArticle article = article_from_answer("http://go.example/notes.txt", answer);
    EXPECT_EQ(article.content_type, "text/plain");
    // Plain text offers no title of its own, so the URL takes its place.
    EXPECT_EQ(article.title, "http://go.example/notes.txt");
    EXPECT_EQ(article.canonical_url, "http://go.example/notes.txt");
    ASSERT_EQ(article.blocks.size(), 2);
    EXPECT_EQ(article.blocks[0], (ArticleBlock{"paragraph", "First line continues", 1}));
    EXPECT_EQ(article.blocks[1].text, QString::fromUtf8("Второй"));
}

TEST(ArticleFromAnswer, TypesCharsetsAndLinks) {
    // Success and failure both become one string: either the five fields joined by bars or the
    // kind and message of the error. An empty field shows as nothing between its bars.
    const auto outcome = [](QHash<QString, QString> headers, const QByteArray &body, int status = 200) -> QString {
        // The final URL has a capital in its host, and the results below show the host in lower
        // case.
        WebArticleFetcher::Answer answer{status, "http://Go.example/a/b?x=1", std::move(headers), body};
        try {
            const WebArticle a = article_from_answer("http://go.example/a/b?x=1", answer);
            return a.title + " | " + a.canonical_url + " | " + a.license_url + " | " + a.author + " | " +
                   a.published_at;
        } catch (const core::Error &e) {
            return QString(e.kind()) + ": " + e.message();
        }
    };
    const QByteArray page =
        R"(<title>T</title><link rel="canonical" href="../c#frag"><link rel="license" href="//cc.example/by">
        <meta name="author" content="M"><meta property="article:published_time" content="2024-01-02">
        <script type="application/ld+json">{"@type": "TechArticle", "headline": " H ", "author": {"name": "S"},
        "datePublished": "2023"}</script>)";
    // JSON-LD wins over the title and meta elements: H over T, S over M, 2023 over the meta date.
    // "../c#frag" seen from "/a/b" leads to "/c" and loses its fragment, and "//cc.example/by"
    // takes the page's scheme.
    EXPECT_EQ(outcome({{"content-type", "text/html"}}, page),
              "H | http://go.example/c | http://cc.example/by | S | 2023");
    // Without a canonical link the page's own address is used, query included.
    EXPECT_EQ(outcome({{"content-type", "application/xhtml+xml"}}, "<title>T</title>"),
              "T | http://go.example/a/b?x=1 |  |  | ");
    // The type is reported in lower case and without its parameters.
    EXPECT_EQ(outcome({{"content-type", "Application/JSON; charset=utf-8"}}, "{}"),
              "ValueError: Unsupported web source content type: application/json");
    EXPECT_EQ(outcome({}, "x"), "ValueError: Unsupported web source content type: unknown");
    // A charset label nobody knows is passed over, as browsers do: the page is read as UTF-8.
    EXPECT_EQ(outcome({{"content-type", "text/html; charset=klingon-8"}}, "<title>\xc3\xa9</title>"),
              QString::fromUtf8("\xc3\xa9 | http://go.example/a/b?x=1 |  |  | "));
    // A canonical link of another scheme makes the whole call fail; it does not fall back to the
    // page's own address.
    EXPECT_EQ(outcome({{"content-type", "text/html"}}, "<link rel=canonical href=\"ftp://x/\">"),
              "ValueError: A public http(s) URL is required");
    // Even a status in the 2xx range is refused here when it is 203.
    EXPECT_EQ(outcome({{"content-type", "text/html"}}, "x", 203), "RuntimeError: Web source returned HTTP 203");
}

// Decoding as browsers do: a byte-order mark, the header's charset, a meta declaration; then what
// the bytes show, as for a local document.
TEST(ArticleFromAnswer, CharsetFromMarkHeaderMetaOrBytes) {
    // The title is a handy probe for decoding: a wrong charset turns its accented or Cyrillic
    // letters into others.
    const auto title = [](const QString &content_type, const QByteArray &body) {
        WebArticleFetcher::Answer answer{200, "http://go.example/m", {{"content-type", content_type}}, body};
        return article_from_answer("http://go.example/m", answer).title;
    };
    const QString e_acute = QStringLiteral("Caf\u00e9");
    // The byte E9 is é in ISO-8859-1 but not valid UTF-8 before "<", whereas C3 A9 is é in UTF-8
    // and two characters in ISO-8859-1, so each case shows which charset won. The UTF-16 title is
    // 17 characters, hence 34 bytes, and its mark FF FE requires the literal to be stored with the
    // low byte first. The bytes 93 and 94 are curly quotes in Windows-1252 but control characters
    // in ISO-8859-1.
    const struct {
        const char *what;
        QString content_type;
        QByteArray body;
        QString title;
    } cases[] = {
        {"meta charset", "text/html", "<meta charset=\"iso-8859-1\"><title>Caf\xe9</title>", e_acute},
        {"meta http-equiv", "text/html",
         "<meta http-equiv=Content-Type content='text/html; charset=windows-1251'><title>\xcf\xf0\xe8</title>",
         QStringLiteral("При")},
        {"a meta declaration in a comment does not count", "text/html",
         "<!-- <meta charset=koi8-r> --><title>Caf\xc3\xa9</title>", e_acute},
        {"the header's charset before the meta", "text/html; charset=utf-8",
         "<meta charset=iso-8859-1><title>Caf\xc3\xa9</title>", e_acute},
        {"a byte-order mark before the header", "text/html; charset=iso-8859-1",
         "\xEF\xBB\xBF<title>Caf\xc3\xa9</title>", e_acute},
        {"UTF-16 by its mark", "text/html",
         "\xFF\xFE" + QByteArray(reinterpret_cast<const char *>(u"<title>Go</title>"), 34), "Go"},
        {"no declaration, not UTF-8: Windows-1252", "text/html", "<title>Caf\xe9 \x93q\x94</title>",
         QStringLiteral("Caf\u00e9 \u201cq\u201d")},
        {"ISO-8859-1 in the header reads as Windows-1252", "text/html; charset=ISO-8859-1", "<title>\x93q\x94</title>",
         QStringLiteral("\u201cq\u201d")},
    };
    for (const auto &c : cases) EXPECT_EQ(title(c.content_type, c.body), c.title) << c.what;

    // Undeclared pages and texts of other code pages are read as local documents of the same bytes.
    const auto first_block = [](const QString &content_type, const QByteArray &body) {
        WebArticleFetcher::Answer answer{200, "http://go.example/m", {{"content-type", content_type}}, body};
        const WebArticle article = article_from_answer("http://go.example/m", answer);
        // Calling first() on an empty list is not allowed, so an article without blocks gives an
        // empty string and the comparison fails normally.
        return article.blocks.isEmpty() ? QString() : article.blocks.first().text;
    };
    QFile russian(QDir(QStringLiteral(EKLO_KNOWLEDGE_TEST_DATA)).filePath("ru-cp1251-nometa.html"));
    ASSERT_TRUE(russian.open(QIODevice::ReadOnly));
    const QByteArray russian_bytes = russian.readAll();
    EXPECT_EQ(first_block("text/html", russian_bytes), QStringLiteral("Го - древняя"));
    // KOI8-U: "Ґо - стародавня настільна гра. Чорні та білі по черзі ставлять камені."
    const QByteArray ukrainian = "\xbd\xcf - \xd3\xd4\xc1\xd2\xcf\xc4\xc1\xd7\xce\xd1 \xce\xc1\xd3\xd4\xa6\xcc\xd8\xce"
                                 "\xc1 \xc7\xd2\xc1. \xfe\xcf\xd2\xce\xa6 \xd4\xc1 \xc2\xa6\xcc\xa6 \xd0\xcf "
                                 "\xde\xc5\xd2\xda\xa6 \xd3\xd4\xc1\xd7\xcc\xd1\xd4\xd8 \xcb\xc1\xcd\xc5\xce\xa6.";
    // The bytes A6 and BD are "і" and "Ґ" in KOI8-U but box-drawing characters in KOI8-R, so this
    // sentence tells the two code pages apart.
    EXPECT_EQ(first_block("text/plain", ukrainian),
              QStringLiteral("Ґо - стародавня настільна гра. Чорні та білі по черзі ставлять камені."));
}

// Rules by RFC 9309: the longest match decides and Allow wins a tie; "*" and "$" patterns; the
// group of the most specific agent name applies.
TEST(RobotsRules, LongestMatchWildcardsAndTheMostSpecificAgent) {
    // The last "User-agent: *" follows a rule with no blank line between, and still starts a new
    // group: "/merged" belongs to "*", not to EkloKnowledge.
    const RobotsRules rules = RobotsRules::parse(R"(User-agent: *
Allow: /
Disallow: /private
Disallow: /*.pdf$
Allow: /tie
Disallow: /tie
Disallow: /search*q=

User-agent: eklo
Disallow: /eklo-only

User-agent: EkloKnowledge
Disallow: /knowledge-only
User-agent: *
Disallow: /merged
)");
    const struct {
        const char *agent, *url;
        bool allowed;
    } cases[] = {
        {"SomeBot", "http://go.example/private/page", false}, // "Allow: /" comes first but is shorter
        {"SomeBot", "http://go.example/public", true},
        {"SomeBot", "http://go.example/books/a.pdf", false},
        {"SomeBot", "http://go.example/books/a.pdf?x=1", true},
        {"SomeBot", "http://go.example/tie", true},
        {"SomeBot", "http://go.example/search?lang=en&q=ko", false},
        {"SomeBot", "http://go.example/merged/x", false}, // a second "*" group merges into the first
        {"SomeBot", "http://go.example/robots.txt", true},
        {"EkloKnowledge", "http://go.example/knowledge-only", false},
        {"EkloKnowledge", "http://go.example/eklo-only", true}, // the exact name beats the shorter one
        {"EkloKnowledge", "http://go.example/private", true},   // its own group, not "*"
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.agent) + " " + c.url);
        EXPECT_EQ(rules.can_fetch(c.agent, c.url), c.allowed);
    }
    EXPECT_TRUE(robots_pattern_matches("/a*b*c$", "/axxbyyc"));
    // The "$" ties the pattern to the end of the path, so one character more is enough to fail.
    EXPECT_FALSE(robots_pattern_matches("/a*b*c$", "/axxbyycd"));
    // Many stars against a long path still answer at once.
    EXPECT_FALSE(
        robots_pattern_matches(QString("/") + QString("*a").repeated(50) + "$", "/" + QString(5000, u'a') + "b"));
}

TEST(RobotsRules, GroupsOfOneAgentMergeWhereverTheyStandAmongManyOthers) {
    // Agent lines that follow one another share the rules below them, so "/x" is forbidden to both
    // a and b.
    QString text = "User-agent: a\nUser-agent: b\nDisallow: /x\n";
    for (int i = 0; i < 2000; ++i) text += QStringLiteral("User-agent: bot%1\nDisallow: /p%1\n").arg(i);
    // Agent b returns here after 2000 other groups, this time together with c, and bot1999 gets a
    // second group right after its first.
    text += "User-agent: b\nUser-agent: c\nDisallow: /y\nUser-agent: bot1999\nDisallow: /q\n";
    const RobotsRules rules = RobotsRules::parse(text);
    // b must gather both "/x" and "/y", while a keeps only "/x" and c only "/y": merging joins the
    // rules of one agent, not the agents that once shared a group.
    const struct {
        const char *agent, *path;
        bool allowed;
    } cases[] = {
        {"a", "/x", false},       {"a", "/y", true},       {"b", "/x", false},
        {"b", "/y", false},       {"c", "/x", true},       {"c", "/y", false},
        {"bot0", "/p0", false},   {"bot0", "/p1", true},   {"bot1999", "/p1999", false},
        {"bot1999", "/q", false}, {"bot1998", "/q", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.agent) + " " + c.path);
        EXPECT_EQ(rules.can_fetch(c.agent, c.path), c.allowed);
    }
}

TEST(RobotsRules, AgentRecordBeforeStarAndFirstMatchingRule) {
    // EkloKnowledge has no record of its own here and falls under "eklo", as BlockedBot falls
    // under "Blocked": a record's name need only be part of the agent's.
    const RobotsRules rules = RobotsRules::parse(R"(# comment
User-agent: *
Disallow: /private
Disallow: /tmp/ # trailing comment

User-agent: OtherBot
User-agent: eklo
Allow: /private/open
Disallow: /private
Disallow: /%7Euser

User-agent: Blocked
Disallow: /
)");
    // "/private/open" has 13 characters against 8 for "/private", so the Allow wins. "%7E" in a
    // rule matches a plain "~" in the URL. Rules match from the start of the path, so "/private"
    // inside a query does not count.
    const struct {
        const char *agent, *url;
        bool allowed;
    } cases[] = {
        {"EkloKnowledge", "http://go.example/private/open/x", true},
        {"EkloKnowledge", "http://go.example/private/x", false},
        {"EkloKnowledge", "http://go.example/tmp/x", true}, // its own record, not "*"
        {"EkloKnowledge", "http://go.example/~user/page", false},
        {"SomeBot", "http://go.example/tmp/x", false},
        {"SomeBot", "http://go.example/public?q=/private", true},
        {"BlockedBot", "http://go.example/", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.agent) + " " + c.url);
        EXPECT_EQ(rules.can_fetch(c.agent, c.url), c.allowed);
    }
    // With no rules at all, everything may be fetched.
    EXPECT_TRUE(RobotsRules::parse("").can_fetch("EkloKnowledge", "http://go.example/x"));
    // A Disallow with no path forbids nothing.
    EXPECT_TRUE(RobotsRules::parse("User-agent: *\nDisallow:\n").can_fetch("EkloKnowledge", "http://go.example/x"));
    // A rule before the first agent line belongs to no group and is passed over.
    EXPECT_TRUE(RobotsRules::parse("Disallow: /\n").can_fetch("EkloKnowledge", "http://go.example/x"));
}

} // namespace
} // namespace eklo::knowledge
