/*
 * These tests render one marked-up string at a time into the English text widget of a window and
 * read back what a reader would see. A local fixture builds settings, window and page state, then
 * runs the string through the window's own insertion code by way of the test peer. Each test
 * compares the plain text left in the widget, the texts under named tags, and the buttons or drawn
 * symbols embedded between them. Settings, a style profile or host functions are handed in at
 * construction, because the text is rendered before the constructor returns.
 */
#include "eklo_book/markup/symbol_canvas.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/styles/style_profile.h"
#include "eklo_book/styles/style_tags.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_book/text/window/tests/book_text_window_test_peer.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::book::markup::GoMark;
using eklo::book::markup::SymbolCanvas;
using eklo::toolkit::TaggedText;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// A window on a page with two diagrams, rendering one text into its English tab.
struct Rendered {
    // Member order matters here: the settings path comes from the directory, and the window holds
    // a pointer to the settings. Destruction runs in reverse, so the window goes first and the
    // directory last.
    QTemporaryDir dir;
    BookEditorSettings settings{dir.filePath("book_editor_config.json")};
    std::unique_ptr<BookTextWindow> window;
    // Borrowed from the window, which must outlive any use of it.
    TaggedText *widget = nullptr;

    explicit Rendered(const QString &text, const QJsonObject &stored = {},
                      const std::optional<QVariantMap> &style_profile = std::nullopt, BookTextHost host = {}) {
        // Stored values go in before the window is built, so it meets them from its construction
        // on.
        for (auto it = stored.begin(); it != stored.end(); ++it) settings.set(it.key(), it.value());
        // Replaces whatever settings the caller's host carried; its other functions are kept.
        host.settings_manager = &settings;
        window = std::make_unique<BookTextWindow>(host);
        window->book_id = 27;
        window->current_page = 4;
        // Tokens count diagrams from 1, so @DIAGRAM1 means the record 12, 0 and @DIAGRAM2 the
        // record 13, 1.
        BookTextWindowTestPeer(*window).diagram_items() = {{12, 0, std::nullopt}, {13, 1, std::nullopt}};
        widget = window->text_widgets.value("en");
        widget->clear_content();
        BookTextWindowTestPeer(*window).book_text_style_profile() = style_profile;
        // The profile has to reach both the window, which chooses tags by it, and the widget,
        // which needs those tags configured before text arrives.
        if (style_profile) book_text_styles::configure(*widget, *style_profile);
        BookTextWindowTestPeer(*window).configure_markup_tags(widget);
        BookTextWindowTestPeer(*window).insert_markup_to_widget(widget, text);
    }
    // The range stops one character short of the end, so expected strings carry no closing
    // newline.
    QString text() const { return widget->get("1.0", "end-1c"); }
    // The texts under a tag, in order.
    QStringList tagged(const char *tag) const {
        QStringList found;
        // One entry per range: a tag laid on two separate stretches gives two strings, not one
        // joined text.
        for (const auto &r : widget->tag_ranges(tag)) found << widget->get(r.first.to_string(), r.last.to_string());
        return found;
    }
    QStringList buttons() const {
        QStringList texts;
        for (QWidget *w : widget->embedded_widgets())
            if (auto *b = qobject_cast<QPushButton *>(w)) texts << b->text();
        return texts;
    }
    QList<SymbolCanvas::Symbol> symbols() const {
        QList<SymbolCanvas::Symbol> found;
        for (QWidget *w : widget->embedded_widgets())
            if (auto *c = qobject_cast<SymbolCanvas *>(w)) {
                // A failure is recorded and the loop goes on; a fatal ASSERT cannot be used in a
                // function that returns a value.
                EXPECT_EQ(c->size(), QSize(18, 18));
                found << c->symbol();
            }
        return found;
    }
};

} // namespace

TEST(BookTextRenderer, TokensBecomeButtonsAndTheirCaptions) {
    // An embedded button adds no character to the text. "See @DIAGRAM2:Dia. 2@." therefore reads
    // "See ", the button, " Dia. 2" and ".", which leaves two spaces in a row. A repeated mention
    // gets neither button nor leading space. Number 5 exceeds the two diagrams of the page and has
    // no caption, so a placeholder stands in; number 9 falls back on its caption.
    const struct {
        const char *name;
        const char *source;
        const char *text;
        QStringList buttons;
    } cases[] = {
        {"diagram with caption", "See @DIAGRAM2:Dia. 2@.", "See  Dia. 2.", {" 2"}},
        {"first mention only", "@DIAGRAM2:Dia. 2@ and @DIAGRAM2:Dia. 2@", " Dia. 2 and Dia. 2", {" 2"}},
        {"past the page's diagrams", "@DIAGRAM5:@ and @DIAGRAM9:Рис. 9@", "[диагр. 5] and Рис. 9", {}},
        {"page links", "pg7 or pg0, not pg12345", " or pg0, not pg12345", {" 7"}},
        {"lower-case diagram token", "@diagram1:x@", " x", {" 1"}},
    };
    for (const auto &c : cases) {
        Rendered r(QString::fromUtf8(c.source));
        EXPECT_EQ(r.text(), QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(r.buttons(), c.buttons) << c.name;
    }
}

TEST(BookTextRenderer, GoMarksAndNumberedStonesAreDrawn) {
    // The digits after ● belong to the stone and make one symbol, while ❸ carries its number in
    // the character itself.
    Rendered r(QString::fromUtf8("@GOMARK:square@ @GOMARK:CIRCLE@ ●12 ○ ❸"));
    const QList<SymbolCanvas::Symbol> symbols = r.symbols();
    // Fatal, since the lines below index the list.
    ASSERT_EQ(symbols.size(), 5);
    EXPECT_EQ(symbols[0].mark, GoMark::WhiteSquare);
    // A name that is not recognised still takes up a canvas, so it counts among the five.
    EXPECT_EQ(symbols[1].mark, GoMark::Unknown);
    EXPECT_EQ(symbols[2].kind, SymbolCanvas::Symbol::Kind::Stone);
    EXPECT_TRUE(symbols[2].black);
    EXPECT_EQ(symbols[2].number, 12);
    EXPECT_FALSE(symbols[3].black);
    // Zero stands for a stone without a number.
    EXPECT_EQ(symbols[3].number, 0);
    EXPECT_EQ(symbols[4].number, 3);
    EXPECT_EQ(BookTextWindowTestPeer(*r.window).embedded_marker_widgets().size(), 5);
}

TEST(BookTextRenderer, HeadingsEmphasisAndLineEnds) {
    // Three kinds of line end are mixed on purpose: CR LF, the Unicode line separator and a plain
    // LF. Each must come out as exactly one newline.
    Rendered r(QString::fromUtf8("# Title\r\n## Part\u2028### Sub\n> note\n**a** *b* ***c*** <u>u</u>"));
    EXPECT_EQ(r.text(), "Title\nPart\nSub\nnote\na b c u");
    // Paragraph tags include the closing newline, whereas the emphasis tags below cover just the
    // words.
    EXPECT_EQ(r.tagged("markup_h1"), QStringList{"Title\n"});
    EXPECT_EQ(r.tagged("markup_h2"), QStringList{"Part\n"});
    EXPECT_EQ(r.tagged("markup_h3"), QStringList{"Sub\n"});
    EXPECT_EQ(r.tagged("markup_note"), QStringList{"note\n"});
    EXPECT_EQ(r.tagged("markup_bold"), QStringList{"a"});
    EXPECT_EQ(r.tagged("markup_italic"), QStringList{"b"});
    // Triple asterisks have a tag of their own: "c" appears under neither the bold nor the italic
    // tag.
    EXPECT_EQ(r.tagged("markup_bold_italic"), QStringList{"c"});
    EXPECT_EQ(r.tagged("markup_underline"), QStringList{"u"});
    const auto h1 = r.widget->tag_style("markup_h1");
    ASSERT_TRUE(h1);
    EXPECT_EQ(h1->size, 15.0);
    EXPECT_EQ(h1->spacing_above, 8);
}

// Bold-only emphasis is a setting of one book, off unless set, whatever the book's id.
TEST(BookTextRenderer, BoldOnlyEmphasisIsAPerBookSetting) {
    const QString source = QString::fromUtf8("**a** *b* ***c***");
    Rendered normal(source);
    EXPECT_EQ(normal.text(), "a b c") << "book 27 reads every emphasis by default";
    // The string "yes" switches the setting on just as a JSON true would. Single and triple
    // asterisks then stay in the text as typed.
    Rendered bold_only(source, {{bold_only_emphasis_key(27), "yes"}});
    EXPECT_EQ(bold_only.text(), "a *b* ***c***");
    EXPECT_EQ(bold_only.tagged("markup_bold"), QStringList{"a"});
    // The key names book 18 while the window shows book 27, so nothing changes.
    Rendered other_book(source, {{bold_only_emphasis_key(18), true}});
    EXPECT_EQ(other_book.text(), "a b c");
}

// A saved paragraph style profile styles every paragraph by its prefix, emphasis in the paragraph's
// font; without one the simple heading forms hold and bracket prefixes take the default styles.
TEST(BookTextRenderer, ParagraphStylesOfTheBook) {
    QVariantMap saved = book_text_styles::defaults();
    // An entry that is no paragraph style travels in the same map and must not disturb the
    // styling.
    saved.insert("_revision", 3);
    const QString source = QString::fromUtf8("## Part **b**\n[D1] Диаграмма 1\nplain");
    Rendered styled(source, {}, saved);
    EXPECT_EQ(styled.text(), QString::fromUtf8("Part b\nДиаграмма 1\nplain"));
    EXPECT_EQ(styled.tagged("book_H2"), QStringList{"Part b\n"});
    EXPECT_EQ(styled.tagged("book_D1"), QStringList{QString::fromUtf8("Диаграмма 1\n")});
    // No newline here, because the source ends without one.
    EXPECT_EQ(styled.tagged("book_Body"), QStringList{"plain"});
    // Emphasis inside a styled paragraph gets a tag combining style and markup. It lies on top of
    // book_H2, whose range still covers the whole of "Part b".
    EXPECT_EQ(styled.tagged("book_inline_H2_markup_bold"), QStringList{"b"});
    EXPECT_TRUE(styled.tagged("markup_h2").isEmpty());
    EXPECT_TRUE(styled.tagged("markup_bold").isEmpty());
    EXPECT_EQ(BookTextWindowTestPeer(*styled.window).active_book_style(), "Body") << "the style of the last paragraph";

    Rendered plain(source);
    EXPECT_EQ(plain.tagged("markup_h2"), QStringList{"Part b\n"});
    EXPECT_EQ(plain.tagged("markup_bold"), QStringList{"b"});
    EXPECT_EQ(plain.tagged("book_D1"), QStringList{QString::fromUtf8("Диаграмма 1\n")});
    EXPECT_TRUE(plain.widget->tag_style("book_D1")) << "the default styles configured";
    // Without a profile, a paragraph that has no prefix gets no book style at all.
    EXPECT_TRUE(plain.tagged("book_Body").isEmpty());
}

// Photos: an icon with its caption, cut first so emphasis around it shows its asterisks; a click
// without a PDF says so, with one it opens the photo of the current page.
TEST(BookTextRenderer, PhotoIcons) {
    ScriptedDialogs boxes;
    boxes.allow_messages();
    // The photo token is cut out first and leaves "**a " and " b**", neither of which holds a
    // closed pair, so the asterisks survive. The second token has two numbers where the first has
    // four, and stays as plain text.
    const QString source = QString::fromUtf8("**a @IMAGE:10,20,110,220:Фото@ b** @IMAGE:1,2:bad@");
    Rendered no_pdf(source);
    EXPECT_EQ(no_pdf.text(), QString::fromUtf8("**a [🖼] Фото b** @IMAGE:1,2:bad@"));
    EXPECT_EQ(no_pdf.tagged("photo_1_4"), QStringList{QString::fromUtf8("[🖼]")});
    EXPECT_EQ(no_pdf.tagged("markup_italic"), QStringList{QString::fromUtf8(" Фото")});
    EXPECT_TRUE(no_pdf.widget->simulate_tag_event("1.5", eklo::toolkit::TagEvent::Click));
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].title, "Photo");
    EXPECT_EQ(boxes.calls()[0].message, "This book has no PDF to show the photo from.");

    struct Opened {
        QString path;
        int page = 0;
        markup::PictureToken photo;
    } opened;
    // The function refers to the local record above, so it must be taken out again before the test
    // ends.
    install_photo_opener([&](QWidget *, const QString &path, const std::optional<QString> &, int page,
                             const markup::PictureToken &photo) {
        opened = {path, page, photo};
    });
    BookTextHost host;
    host.pdf_path = [] { return QStringLiteral("/books/b.pdf"); };
    Rendered with_pdf(source, {}, std::nullopt, host);
    EXPECT_TRUE(with_pdf.widget->simulate_tag_event("1.5", eklo::toolkit::TagEvent::Click));
    install_photo_opener({});
    // Still the one box from the first window: opening the photo shows no message.
    EXPECT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(opened.path, "/books/b.pdf");
    // The page the fixture set on the window.
    EXPECT_EQ(opened.page, 4);
    EXPECT_EQ(opened.photo, (markup::PictureToken{10, 20, 110, 220, QString::fromUtf8("Фото")}));
}

// With every mention carrying its token off, printed references in running text link to the
// diagram whose caption they name; with only the first mention kept (the default) they stay text.
TEST(BookTextRenderer, PrintedReferencesLinkToTheirDiagram) {
    const QString source = QString::fromUtf8(
        "@DIAGRAM1:Диаграмма 1@ @DIAGRAM2:Диаграмма 2@ Как показывает Диаграмма 2, так и здесь.");
    Rendered linked(source, {{"diagram_first_mention", false}});
    ASSERT_TRUE(BookTextWindowTestPeer(*linked.window).diagram_reference_context());
    QStringList links;
    // Cutting at the third underscore drops the field right after diagram_link_ from the
    // comparison. The joined texts show how many ranges share a tag: diagram 2 has its caption,
    // with a leading space, and the printed reference.
    for (const QString &tag : linked.widget->tag_names())
        if (tag.startsWith("diagram_link_")) links << tag.section('_', 3) + ":" + linked.tagged(tag.toUtf8()).join("|");
    // The reference shares the link of the token's caption (one tag per diagram of the page).
    EXPECT_EQ(links, (QStringList{QString::fromUtf8("1_12_0_0: Диаграмма 1"),
                                  QString::fromUtf8("2_13_1_0: Диаграмма 2|Диаграмма 2")}));
    Rendered first_only(source);
    int link_tags = 0;
    // Each match adds 1; the two tokens account for both tags.
    for (const QString &tag : first_only.widget->tag_names()) link_tags += tag.startsWith("diagram_link_");
    EXPECT_EQ(link_tags, 2);
}
