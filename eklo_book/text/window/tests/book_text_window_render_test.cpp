#include "eklo_book/markup/symbol_canvas.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/tagged_text.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::book::markup::GoMark;
using eklo::book::markup::SymbolCanvas;
using eklo::toolkit::TaggedText;

namespace {

// A window on a page with two diagrams, rendering one text into its English tab.
struct Rendered {
    QTemporaryDir dir;
    BookEditorSettings settings{dir.filePath("book_editor_config.json")};
    std::unique_ptr<BookTextWindow> window;
    TaggedText *widget = nullptr;

    explicit Rendered(const QString &text, const QJsonObject &stored = {}) {
        for (auto it = stored.begin(); it != stored.end(); ++it) settings.set(it.key(), it.value());
        BookTextHost host;
        host.settings_manager = &settings;
        window = std::make_unique<BookTextWindow>(host);
        window->book_id = 27;
        window->current_page = 4;
        window->_diagram_items = {{12, 0, std::nullopt}, {13, 1, std::nullopt}};
        widget = window->text_widgets.value("en");
        widget->clear_content();
        window->_configure_markup_tags(widget);
        window->_insert_markup_to_widget(widget, text);
    }
    QString text() const { return widget->get("1.0", "end-1c"); }
    // The texts under a tag, in order.
    QStringList tagged(const char *tag) const {
        QStringList found;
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
                EXPECT_EQ(c->size(), QSize(18, 18));
                found << c->symbol();
            }
        return found;
    }
};

} // namespace

TEST(BookTextRenderer, TokensBecomeButtonsAndTheirCaptions) {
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
    Rendered r(QString::fromUtf8("@GOMARK:square@ @GOMARK:CIRCLE@ ●12 ○ ❸"));
    const QList<SymbolCanvas::Symbol> symbols = r.symbols();
    ASSERT_EQ(symbols.size(), 5);
    EXPECT_EQ(symbols[0].mark, GoMark::WhiteSquare);
    EXPECT_EQ(symbols[1].mark, GoMark::Unknown);
    EXPECT_EQ(symbols[2].kind, SymbolCanvas::Symbol::Kind::Stone);
    EXPECT_TRUE(symbols[2].black);
    EXPECT_EQ(symbols[2].number, 12);
    EXPECT_FALSE(symbols[3].black);
    EXPECT_EQ(symbols[3].number, 0);
    EXPECT_EQ(symbols[4].number, 3);
    EXPECT_EQ(r.window->_embedded_marker_widgets.size(), 5);
}

TEST(BookTextRenderer, HeadingsEmphasisAndLineEnds) {
    Rendered r(QString::fromUtf8("# Title\r\n## Part\u2028### Sub\n> note\n**a** *b* ***c*** <u>u</u>"));
    EXPECT_EQ(r.text(), "Title\nPart\nSub\nnote\na b c u");
    EXPECT_EQ(r.tagged("markup_h1"), QStringList{"Title\n"});
    EXPECT_EQ(r.tagged("markup_h2"), QStringList{"Part\n"});
    EXPECT_EQ(r.tagged("markup_h3"), QStringList{"Sub\n"});
    EXPECT_EQ(r.tagged("markup_note"), QStringList{"note\n"});
    EXPECT_EQ(r.tagged("markup_bold"), QStringList{"a"});
    EXPECT_EQ(r.tagged("markup_italic"), QStringList{"b"});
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
    Rendered bold_only(source, {{bold_only_emphasis_key(27), "yes"}});
    EXPECT_EQ(bold_only.text(), "a *b* ***c***");
    EXPECT_EQ(bold_only.tagged("markup_bold"), QStringList{"a"});
    Rendered other_book(source, {{bold_only_emphasis_key(18), true}});
    EXPECT_EQ(other_book.text(), "a b c");
}
