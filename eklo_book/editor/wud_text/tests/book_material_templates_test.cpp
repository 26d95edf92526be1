// The material templates applied to page texts: the layout of a page with and without a material
// block, style rules per book or per layout, the per-page diagram profile, the import history and
// the restyling and caption shaping of a page.
#include "eklo_book/editor/wud_text/book_material_templates.h"

#include "eklo_book/editor/profiles/caption_placement.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/testing/qt_printers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace ms = eklo::book::editor::book_material_structure;
namespace dp = eklo::book::editor::diagram_profiles;

namespace {

// Book 5 with its own settings file. The directory comes first because the settings need its path,
// and the owner's viewer points to the settings.
struct Book {
    QTemporaryDir dir;
    BookEditorSettings settings{dir.filePath("editor.json")};
    ms::MaterialOwner owner{{5, &settings, {}, {}}, std::nullopt, std::nullopt};

    // Pages 3 and 4 hold positions with variations, page 8 a description.
    explicit Book(const std::function<void(QJsonObject &)> &change = {}) {
        // Load, assign, change, save: the extra change comes after the assignments, so a test can
        // add pages or clear them all. It is checked first because calling an empty std::function
        // throws.
        QJsonObject profile = ms::load_profile(owner.viewer);
        ms::assign_pages(profile, {3, 4}, "examples");
        ms::assign_pages(profile, {8}, "description");
        if (change) change(profile);
        ms::save_profile(owner.viewer, profile);
    }
};

// Edits the profile in place. The objects read from it are copies, so both levels are written back
// after the change.
void edit_template(QJsonObject &profile, const QString &layout, const std::function<void(QJsonObject &)> &change) {
    QJsonObject templates = profile["templates"].toObject();
    QJsonObject entry = templates[layout].toObject();
    change(entry);
    templates[layout] = entry;
    profile["templates"] = templates;
}

// Finds the first caption kind with the given role. Without a match the result is an empty object,
// whose fields read as undefined, so the comparisons fail without a crash.
QJsonObject kind(const QJsonObject &chapter, const QString &role) {
    for (const QJsonValue &value : chapter["types"].toArray())
        if (value["role"].toString() == role) return value.toObject();
    return {};
}

} // namespace

TEST(MaterialTemplates, TheBlockDecidesTheLayoutAndOwnsItsStyleRules) {
    Book book;
    EXPECT_EQ(ms::material_layout(book.owner, 3), std::optional<QString>("examples"));
    EXPECT_EQ(ms::material_layout(book.owner, 5), std::nullopt);
    ASSERT_TRUE(book.settings.set("wud_pdf_style_rules_5", QJsonArray{"book rule"}));
    EXPECT_EQ(ms::style_rules(book.owner), QJsonArray{"book rule"});
    EXPECT_TRUE(ms::has_style_rules(book.owner));

    // The block covers pages 2 to 6. Page 3 lies inside and takes answer_run over its own
    // examples; page 8 lies outside and keeps description.
    book.owner.block = ms::MaterialOwner::Block{"answer_run", 2, 6};
    EXPECT_EQ(ms::material_layout(book.owner, 3), std::optional<QString>("answer_run"));
    EXPECT_EQ(ms::material_layout(book.owner, 8), std::optional<QString>("description"));
    EXPECT_EQ(ms::style_rules(book.owner), QJsonArray{"book rule"}) << "a layout without rules starts from the book's";
    EXPECT_FALSE(ms::has_style_rules(book.owner));
    // With a block set, rules are saved for the block's layout and not for the book. An empty list
    // is stored as a real choice, so the book's rules no longer show through, and the book's own
    // setting stays as it was.
    ms::save_style_rules(book.owner, QJsonArray());
    EXPECT_TRUE(ms::has_style_rules(book.owner)) << "an empty list of its own counts";
    EXPECT_EQ(ms::style_rules(book.owner), QJsonArray());
    EXPECT_EQ(book.settings.get("wud_pdf_style_rules_5").toArray(), QJsonArray{"book rule"});
}

TEST(MaterialTemplates, DiagramProfileGetsAChapterPerAssignedPage) {
    Book book([](QJsonObject &profile) {
        edit_template(profile, "examples", [](QJsonObject &e) {
            QJsonObject positions = e["position_options"].toObject();
            positions["variant_continuation"] = true;
            e["position_options"] = positions;
        });
    });
    QJsonObject base = dp::defaults();
    // A chapter of the book for pages 1 to 100. It covers the assigned pages 3, 4 and 8, so each
    // of them must get a chapter of its own placed before it.
    QJsonObject wide = dp::defaults();
    wide.remove("chapters");
    wide["id"] = "part1";
    wide["first"] = 1;
    wide["last"] = 100;
    base["chapters"] = QJsonArray{wide};
    const QJsonObject result = *ms::generator_diagram_profile(book.owner, base);
    const QJsonArray chapters = result["chapters"].toArray();
    ASSERT_EQ(chapters.size(), 4); // pages 3, 4, 8, then the book's chapter
    EXPECT_EQ(chapters[0]["first"].toInt(), 3);
    EXPECT_EQ(chapters[0]["last"].toInt(), 3);
    // A page's chapter keeps the id of the book chapter around it, here part1, although its range
    // is a single page.
    EXPECT_EQ(chapters[0]["id"].toString(), "part1");
    EXPECT_EQ(chapters[1]["first"].toInt(), 4);
    EXPECT_EQ(chapters[3].toObject(), wide);
    // The book's original chapters stay available under a key of their own, without the page
    // chapters added to them.
    EXPECT_EQ(result["chapter_ranges"].toArray(), QJsonArray{wide});

    const QJsonObject base_kind = kind(chapters[0].toObject(), "base");
    const QJsonObject diagram_kind = kind(chapters[0].toObject(), "diagram");
    EXPECT_EQ(base_kind["text_style"].toString(), "D1");
    EXPECT_EQ(diagram_kind["text_style"].toString(), "D2");
    EXPECT_TRUE(base_kind["aliases"].toArray().contains("Позиция"));
    const QJsonArray aliases = diagram_kind["aliases"].toArray();
    EXPECT_EQ(aliases.last().toString(), "Continuation");
    // Counted from the default list, so new default aliases do not break this line. A change in
    // the seven that the template adds does.
    EXPECT_EQ(aliases.count(), dp::defaults()["types"][0]["aliases"].toArray().count() + 3 + 4);
    EXPECT_EQ(diagram_kind["number_mode"].toString(), "optional");
    EXPECT_FALSE(kind(chapters[0].toObject(), "reference").contains("text_style")) << "references keep theirs";
    EXPECT_EQ(kind(chapters[2].toObject(), "answer")["text_style"].toString(), "D1") << "description: base style";

    // With no assigned pages the profile passes through as it came, and a missing one stays
    // missing.
    Book empty([](QJsonObject &profile) { profile["pages"] = QJsonObject{}; });
    EXPECT_EQ(ms::generator_diagram_profile(empty.owner, std::nullopt), std::nullopt);
    EXPECT_EQ(ms::generator_diagram_profile(empty.owner, base), base);
}

TEST(MaterialTemplates, AChangedLayoutIsToldByTheHistoryOrByForeignDiagramStyles) {
    Book book([](QJsonObject &profile) {
        // Makes D2 foreign to the description template, while examples still uses it. The first
        // case below depends on this difference.
        edit_template(profile, "description", [](QJsonObject &e) { e["variant_style"] = "D1"; });
    });
    // Without a recorded import only the styles on diagram links can tell. D2 on page 8 belongs to
    // another template and counts as a change; D3 belongs to none and does not. A page without a
    // layout is never reported here.
    const struct Case {
        const char *name;
        int page;
        QString saved;
        bool changed;
    } cases[] = {
        {"a style of another template", 8, "[D2] @DIAGRAM1:Диа. 1@\nтекст", true},
        {"the template's own style", 8, "[D1] @DIAGRAM1:Диа. 1@", false},
        {"a style no template uses", 8, "[D3] @DIAGRAM1:Диа. 1@", false},
        {"no diagram lines", 8, "[D2] Диа. 1", false},
        {"a page without a layout", 6, "[D2] @DIAGRAM1:Диа. 1@", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ms::material_import_changed(book.owner, c.page, c.saved), c.changed) << c.name;

    // Page 6 has no layout, so only page 8 enters the history. From then on the recorded layout is
    // compared and the D2 in the text no longer matters.
    ms::record_material_import(book.owner, {{8, "x"}, {6, "y"}}, "ru");
    const QJsonObject history = ms::load_profile(book.owner.viewer)["imported_layouts"].toObject();
    EXPECT_EQ(history, (QJsonObject{{"ru", QJsonObject{{"8", "description"}}}}));
    EXPECT_FALSE(ms::material_import_changed(book.owner, 8, "[D2] @DIAGRAM1:Диа. 1@")) << "the history decides";
    // The block turns page 8 into tasks while the history says description, so the page counts as
    // changed even with an empty text. For "en" nothing is recorded and there are no diagram
    // lines, hence no change.
    book.owner.block = ms::MaterialOwner::Block{"tasks", 8, 8};
    EXPECT_TRUE(ms::material_import_changed(book.owner, 8, ""));
    EXPECT_FALSE(ms::material_import_changed(book.owner, 8, "", "en")) << "history is per language";
}

TEST(MaterialTemplates, StylesFollowThePagesTemplate) {
    Book book([](QJsonObject &profile) {
        edit_template(profile, "examples", [](QJsonObject &e) {
            e["heading_style"] = "H4";
            e["body_style"] = "Note";
        });
        edit_template(profile, "description", [](QJsonObject &e) {
            // An empty rule list still counts as rules of its own. That is why H5 is not applied
            // to page 8 further down.
            e["heading_style"] = "H5";
            e["style_rules"] = QJsonArray();
        });
    });
    const QJsonObject profile = dp::defaults();
    // One line for each situation: a heading, body text, a bold task title that becomes a heading,
    // a diagram with a style that is kept, a diagram without one that gets D1, and a blank line
    // that stays blank.
    const QString page = "### Раздел\nТекст позиции.\n**Задача 5**\n[D3] @DIAGRAM1:Диа. 2@\n@DIAGRAM2:@\n\n";
    EXPECT_EQ(ms::apply_material_styles(book.owner, page, 3, profile),
              "#### Раздел\n> Текст позиции.\n#### **Задача 5**\n[D3] @DIAGRAM1:Диа. 2@\n[D1] @DIAGRAM2:@\n\n");
    EXPECT_EQ(ms::apply_material_styles(book.owner, "[D3] @DIAGRAM1:Фиг. 2@", 3, profile, true),
              "[D2] @DIAGRAM1:Фиг. 2@")
        << "forced: the caption kind's style";
    // With preserve off an existing style is replaced without the forced flag: the same D3 caption
    // that was kept above now becomes D1.
    book.owner.preserve = false;
    EXPECT_EQ(ms::apply_material_styles(book.owner, "[D3] @DIAGRAM1:Диа. 2@", 3, profile), "[D1] @DIAGRAM1:Диа. 2@");
    EXPECT_EQ(ms::apply_material_styles(book.owner, "### Раздел", 8, profile), "### Раздел")
        << "a template with its own rules keeps the headings";
    EXPECT_EQ(ms::apply_material_styles(book.owner, "### Раздел", 6, profile), "### Раздел") << "no layout";
}

TEST(MaterialTemplates, CaptionPolicyMovesShortTitlesIntoLinks) {
    Book book([](QJsonObject &profile) {
        edit_template(profile, "game", [](QJsonObject &e) {
            QJsonObject import = e["import_options"].toObject();
            import["caption_outside"] = true;
            e["import_options"] = import;
        });
        ms::assign_pages(profile, {9}, "game");
    });
    const QJsonObject profile = dp::defaults();
    // Exactly the longest title that still moves into the link. One more character, 41 in all, and
    // the line stays as it is.
    const QString title40 = QString(40, u'а');
    // A title moves only if the link holds a real caption, a dash or colon separates the two, and
    // the title does not end in a full stop. The separator moves into the link with it.
    const struct Case {
        const char *name;
        QString line;
        QString result;
    } cases[] = {
        {"short title", "[D1] @DIAGRAM1:Диа. 5@ — Жертва камня", "[D1] @DIAGRAM1:Диа. 5 — Жертва камня@"},
        {"forty characters", "@DIAGRAM1:Диа. 5@: " + title40, "@DIAGRAM1:Диа. 5: " + title40 + "@"},
        {"forty-one characters", "@DIAGRAM1:Диа. 5@ - " + title40 + "б", "@DIAGRAM1:Диа. 5@ - " + title40 + "б"},
        {"a full stop at the end", "@DIAGRAM1:Диа. 5@ — Жертва камня.", "@DIAGRAM1:Диа. 5@ — Жертва камня."},
        {"no dash", "@DIAGRAM1:Диа. 5@ Жертва", "@DIAGRAM1:Диа. 5@ Жертва"},
        {"not a caption", "@DIAGRAM1:Жертва@ — камня", "@DIAGRAM1:Жертва@ — камня"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ms::apply_material_caption_policy(book.owner, c.line + "\n", 3, profile), c.result + "\n") << c.name;

    const QString linked = "@DIAGRAM1:Диа. 5 — Жертва камня@\n";
    EXPECT_EQ(ms::apply_material_caption_policy(book.owner, linked, 8, profile),
              eklo::book::editor::caption_placement::limit_diagram_caption_titles(linked, profile, 0))
        << "description keeps titles out of links";
    // The expected text above is computed by another function. This line makes sure that the text
    // really changes, since the comparison would also hold if neither function did anything.
    EXPECT_NE(ms::apply_material_caption_policy(book.owner, linked, 8, profile), linked);
    // On page 3 so short a title would move into the link. The game template turns on
    // caption_outside, which prevents it.
    EXPECT_EQ(ms::apply_material_caption_policy(book.owner, "@DIAGRAM1:Диа. 5@ — Жертва\n", 9, profile),
              "@DIAGRAM1:Диа. 5@ — Жертва\n")
        << "captions outside the link";
    EXPECT_EQ(ms::apply_material_caption_policy(book.owner, "@DIAGRAM1:Диа. 5@ — Жертва\n", 6, profile),
              "@DIAGRAM1:Диа. 5@ — Жертва\n")
        << "no layout";
}
