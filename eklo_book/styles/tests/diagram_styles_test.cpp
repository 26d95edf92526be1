/*
 * Checks which lines count as diagram headings, which style prefix such lines receive, and when a
 * link inside a line is shown as text. The tables pair a line with its expected result, first for
 * the fixed forms and the default vocabulary, then for profiles with their own types and page
 * sections. The last two tests swap the installed heading test and the installed vocabulary, which
 * later calls share, so each puts null back before it ends.
 */
#include "eklo_book/styles/diagram_styles.h"
#include "eklo_book/styles/heading_test.h"
#include "eklo_book/styles/inline_links.h"
#include "eklo_book/styles/style_profile.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book::book_text_styles;

namespace {

// Without a style the "text_style" key is left out altogether instead of being stored empty.
QVariantMap type(const QString &id, const QString &role, const QStringList &aliases, const QString &style = {},
                 const QString &caption = "{number}") {
    QVariantMap t{{"id", id}, {"role", role}, {"aliases", aliases}, {"caption", caption}};
    if (!style.isEmpty()) t["text_style"] = style;
    return t;
}

TEST(HeadingTest, FixedFormsAndProfileCaptions) {
    const BuiltinHeadingTest test;
    // The null scope leaves just the fixed forms. Markup around the line does not matter, but what
    // follows the number does: "Diagram 7 Then black plays" is a heading, while "Диа. 5 потом"
    // with its lower-case word is running text.
    const struct {
        const char *line;
        bool heading;
    } fixed[] = {
        {"Диа. 5", true},
        {"**Fig. 12**", true},
        {"Рис. 3: Начало партии", true},
        {"Diagram 7 Then black plays", true},
        {"[D1] диаграмма 4.", true},
        {"## dia 9", true},
        {"  Діа. 2  ", true},
        {"Базовая диаграмма", true},
        {"ТЕМАТИЧНА ДІАГРАМА", true},
        {"Initial diagram shows", true},
        {"Диа. 5 потом", false},
        {"Смотри диа. 5", false},
        {"Диа. 12ab", false},
        {"Diagram", false},
        {"Basic diagrams", false},
        {"Задача 12", false}, // not a fixed form; only a profile knows it
    };
    for (const auto &c : fixed) EXPECT_EQ(test.is_heading(QString::fromUtf8(c.line), nullptr), c.heading) << c.line;

    const ProfileDiagramVocabulary defaults;
    // is_heading() gets a plain pointer to this scope, so the owner has to live until the loop
    // below is done.
    const auto scope = defaults.scope(1);
    // "Задача 12", refused above with a null scope, is a heading here. After the number a move
    // mark or a range such as "(1–50)" may follow, but not words in brackets such as "(см. выше)".
    const struct {
        const char *line;
        bool heading;
    } scoped[] = {
        {"Задача 12", true},
        {"Задача 12 ●1", true},
        {"Задача 12 \u2776", true},
        {"Задача 12 (1–50)", true},
        {"Задача 12 (1 - 50).", true},
        {"Ответ 17б: Черные", true},
        {"**Задача 3.** Белые начинают", true},
        {"Задача 12 белые", false},
        {"Задача 12 (см. выше)", false},
        {"Фигура", false}, // a figure needs its number
        {"Задачник 12", false},
    };
    for (const auto &c : scoped)
        EXPECT_EQ(test.is_heading(QString::fromUtf8(c.line), scope.get()), c.heading) << c.line;
}

TEST(DiagramStyles, CaptionLinesTakeTheirTypesStyle) {
    // The prefix shows which type matched. An existing "###" is replaced, as in "### Ответ 17б",
    // while a line with "##" stays as it is. Bold that closes right after the number sets the
    // caption apart, so "**Диа. 5** показывает ход" is styled and the same words without bold are
    // not.
    const struct {
        const char *line;
        const char *result;
    } cases[] = {
        {"Диа. 5", "[D1] Диа. 5"},
        {"Д. 12:", "[D1] Д. 12:"},
        {"Фиг. 3. Атака на угол", "[D2] Фиг. 3. Атака на угол"},
        {"Рис. 3 — Начало", "[D2] Рис. 3 — Начало"},
        {"**Диа. 5** показывает ход", "[D1] **Диа. 5** показывает ход"},
        {"### Ответ 17б", "[D2] Ответ 17б"},
        {"Справочная диаграмма 4", "[D3] Справочная диаграмма 4"},
        {"Базовая Диа. 1", "[D1] Базовая Диа. 1"},
        {"@DIAGRAM2:Диа. 7@", "[D1] @DIAGRAM2:Диа. 7@"},
        {"@DIAGRAM2:@ Задача 5", "[D1] @DIAGRAM2:@ Задача 5"},
        // Running text and references inside it stay.
        {"Диа. 5 показывает ход", "Диа. 5 показывает ход"},
        {"На диа. 5 видно", "На диа. 5 видно"},
        {"Фигура без номера", "Фигура без номера"},
        {"Диа. 12ab", "Диа. 12ab"},
        // Lines of these styles are never changed.
        {"[H1] Диа. 5", "[H1] Диа. 5"},
        {"## Диа. 5", "## Диа. 5"},
        {"> Диа. 5", "> Диа. 5"},
        {"[D0] Диа. 5", "[D0] Диа. 5"},
        {"[TOC2] Диа. 5", "[TOC2] Диа. 5"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(assign_diagram_styles(QString::fromUtf8(c.line)), QString::fromUtf8(c.result)) << c.line;
}

TEST(DiagramStyles, UncaptionedHeadingsScopesAndLineBreaks) {
    // The four styles differ (D3 and D0 for the book, D2 and H4 for the section), so the prefix in
    // a result tells both the role and the list it came from.
    const QVariantList book_types = {type("diagram", "diagram", {"Diagram"}, "D3"),
                                     type("base", "base", {"Base"}, "D0")};
    const QVariantList chapter_types = {type("diagram", "diagram", {"Diagram"}, "D2"),
                                        type("base", "base", {"Base"}, "H4")};
    const QVariantMap profile{
        {"enabled", true},
        {"types", book_types},
        {"chapters", QVariantList{QVariantMap{{"first", 10}, {"last", 12}, {"types", chapter_types}}}}};
    // Uncaptioned headings: base words give the base type, the rest the diagram type.
    EXPECT_EQ(assign_diagram_styles("Initial diagram\nDia 5\nDiagram 6\nprose", profile, 1),
              QString("[D0] Initial diagram\n[D3] Dia 5\n[D3] Diagram 6\nprose"));
    // The alias of the base type is "Base", which this line does not contain; the fixed base words
    // lead to the type through its role.
    EXPECT_EQ(assign_diagram_styles("Тематическая диаграмма", profile, 1), QString("[D0] Тематическая диаграмма"));
    // Pages 10 to 12 use the section's own types.
    EXPECT_EQ(assign_diagram_styles("Diagram 6\r\nThematic diagram\r\n", profile, 11),
              QString("[D2] Diagram 6\r\n#### Thematic diagram\r\n"));
    // Page 13 lies just past the section's last page, 12, so the book's D3 applies again and not
    // the section's D2.
    EXPECT_EQ(assign_diagram_styles("Diagram 6", profile, 13), QString("[D3] Diagram 6"));

    QVariantMap disabled = profile;
    disabled["enabled"] = false;
    EXPECT_EQ(assign_diagram_styles("Diagram 6", disabled, 1), QString("Diagram 6"));

    // A profile without a type of the needed role leaves the heading alone.
    const QVariantMap only_base{{"types", QVariantList{type("base", "base", {"Base"}, "D0")}}};
    // "Dia 5" needs a type with the diagram role, and the base type does not stand in for it.
    EXPECT_EQ(assign_diagram_styles("Dia 5", only_base, 1), QString("Dia 5"));
}

class NoHeadings : public HeadingTest {
public:
    // Refuses whatever line it is given, so a changed answer below can be traced to the heading
    // test.
    bool is_heading(const QString &, const CaptionScope *) const override { return false; }
};

TEST(InlineLinks, TextStyleOnlyForBodyAndNoteLinesThatAreNotHeadings) {
    // The flag is off in the defaults; with it on, the outcome in the table depends on the line
    // alone.
    QVariantMap on = defaults();
    on["inline_diagram_links_as_text"] = true;
    const struct {
        const char *line;
        bool as_text;
    } cases[] = {
        {"См. @DIAGRAM1:Диа. 1@ и далее", true}, {"> Заметка @DIAGRAM1:x@", true},   {"@DIAGRAM1: Диа. 1 @", false},
        {"  @DIAGRAM1:@ Диа. 3", false},         {"# См. @DIAGRAM1:Диа. 1@", false}, {"[D1] См. @DIAGRAM1:x@", false},
    };
    // A link within Body or Note text counts as text. A line that is itself a caption does not,
    // whether the caption stands inside the link or after an empty one, and neither does a line
    // with a heading or diagram prefix.
    for (const auto &c : cases) EXPECT_EQ(inline_links_as_text(on, QString::fromUtf8(c.line)), c.as_text) << c.line;
    EXPECT_FALSE(inline_links_as_text(defaults(), "См. @DIAGRAM1:x@"));
    // An empty profile answers false here, where validate() would raise KeyError for it.
    EXPECT_FALSE(inline_links_as_text(QVariantMap(), "См. @DIAGRAM1:x@"));

    // The heading test is the installed one.
    install_heading_test(std::make_shared<NoHeadings>());
    // The line is nothing but a captioned link. It counts as text now because no line is a heading
    // any more; the last check of this test shows the answer turning back.
    EXPECT_TRUE(inline_links_as_text(on, "@DIAGRAM1:Диа. 1@"));
    EXPECT_EQ(assign_diagram_styles("Basic diagram"), QString("Basic diagram"));
    // Null brings the built-in test back. EXPECT carries on after a failed check, so this reset is
    // reached even when one above fails.
    install_heading_test(nullptr);
    EXPECT_FALSE(inline_links_as_text(on, "@DIAGRAM1:Диа. 1@"));
}

TEST(DiagramStyles, InstalledVocabularyIsUsed) {
    // The factory ignores the profile it is handed and builds its vocabulary from its own single
    // type.
    install_diagram_vocabulary([](const std::optional<QVariantMap> &) {
        QVariantMap p{{"types", QVariantList{type("task", "task", {"Kata"}, "D0")}}};
        return std::make_unique<ProfileDiagramVocabulary>(p);
    });
    // Neither the role nor the alias is a built-in one, and the profile has no "enabled" key; the
    // type still applies and gives D0.
    EXPECT_EQ(assign_diagram_styles("Kata 4"), QString("[D0] Kata 4"));
    install_diagram_vocabulary(nullptr);
    // After the reset "Kata" is an unknown word again, so the line comes back unchanged.
    EXPECT_EQ(assign_diagram_styles("Kata 4"), QString("Kata 4"));
}

} // namespace
