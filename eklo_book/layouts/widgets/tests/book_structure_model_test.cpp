// The structure editor's window-free part: the apply of the form, the item counts of the planning
// actions, the pages a unit's geometry is stored for, the reload's clearing, the custom template
// and the comparison's restored assignment.
#include "eklo_book/layouts/content_measurement.h"
#include "eklo_book/layouts/layout_catalog.h"
#include "eklo_book/layouts/widgets/book_structure_model.h"
#include "eklo_core/errors.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace eklo::book::layouts;

namespace {

// Turns the outcome of f into text so that a test can compare success and failure in one
// expression. Just eklo::core::Error and its subclasses are caught; another exception type leaves
// the helper and fails the running test under its own name.
QString failure(const std::function<void()> &f) {
    try {
        f();
    } catch (const eklo::core::Error &e) {
        return e.message();
    }
    // Reached when f returns normally. The callers compare against this exact text, so changing it
    // means changing them too.
    return "no failure";
}

// Loads the file on the first call and hands out the same object afterwards, so references into
// it, such as the PageTemplate taken in the CustomTemplate test, stay valid until the program
// ends. Tests that need a different definition copy it first.
const LayoutDefinition &classic() {
    // The built-in file itself: the user's own templates play no part here.
    static const LayoutDefinition d = LayoutCatalog().load_file(builtin_layout_templates_dir() +
                                                                "/classic_go_book.json");
    return d;
}

// Two chapters; the first holds a problems section and a text section.
BookPlan two_chapter_book() {
    // The paths in the tests index into this shape from zero: of_unit(0, 0, 0) is the problems
    // unit "p", of_unit(0, 1, 0) is "t", and of_chapter(1) is "c2". Sections and units carry no
    // title, which is what makes the row texts fall back to ids. "t" names no kind and counts as
    // text.
    BookPlan book{.id = "book", .title = "Book", .layout_id = "classic_go_book"};
    book.chapters = {
        Chapter{.id = "c1",
                .title = "One",
                .sections = {Section{.id = "s1", .units = {ContentUnit{.id = "p", .kind = ContentKind::PROBLEMS}}},
                             Section{.id = "s2", .units = {ContentUnit{.id = "t"}}}}},
        Chapter{.id = "c2", .title = "Two"}};
    return book;
}

} // namespace

// Each case edits a form read from a fresh book, applies it and compares the failure text, then
// looks at what the plan holds. A failed apply is not rolled back, so the order in which fields
// are written is part of what is checked.
TEST(StructureForm, ApplyWritesStepByStepAndValidatesThePlan) {
    const StructurePath unit = StructurePath::of_unit(0, 0, 0);
    const StructurePath chapter = StructurePath::of_chapter(1);
    struct Case {
        const char *name;
        StructurePath path;
        std::function<void(StructureForm &)> edit;
        // Left empty when the apply must succeed; the loop turns that into the text failure()
        // gives for success.
        QString error;
        std::function<void(const BookPlan &)> check;
    };
    const std::vector<Case> cases = {
        {"a blank id", chapter, [](StructureForm &f) { f.id = "  "; }, "ID is required",
         [](const BookPlan &b) { EXPECT_EQ(b.chapters[1].id, "c2"); }},
        {"options that are a list: id and source stay written", unit,
         [](StructureForm &f) {
             // The surrounding blanks are trimmed: " renamed " is stored as "renamed". The options
             // are parsed after the id and the source, so their error comes too late to keep those
             // two out of the plan.
             f.id = " renamed ";
             f.source_json = R"({"preview_count": 4})";
             f.options_json = "[1]";
         },
         "Options must be a JSON object",
         [](const BookPlan &b) {
             EXPECT_EQ(b.chapters[0].sections[0].units[0].id, "renamed");
             EXPECT_EQ(b.chapters[0].sections[0].units[0].source.value("preview_count").toInt(), 4);
         }},
        {"a source that is no JSON",
         unit,
         [](StructureForm &f) { f.source_json = "{bad"; },
         "Source: unterminated object (at character 2)",
         {}},
        {"a duplicate chapter id", chapter, [](StructureForm &f) { f.id = "c1"; }, "Duplicate chapter id: c1", {}},
        {"a template that refuses the kind",
         unit,
         [](StructureForm &f) { f.template_override = "text_pages"; },
         "Template 'text_pages' does not accept problems",
         {}},
        {"an empty start and blank boxes", chapter,
         [](StructureForm &f) {
             // An empty start does not stay empty: it becomes the default "next_page". The title
             // loses its blanks on both sides and "  Second  " is stored as "Second".
             f.start_on = "";
             f.title = "  Second  ";
         },
         "",
         [](const BookPlan &b) {
             EXPECT_EQ(b.chapters[1].start_on, "next_page");
             EXPECT_EQ(b.chapters[1].title, "Second");
         }},
        {"a unit's kind, empty boxes and a cleared override", unit,
         [](StructureForm &f) {
             // The kind is changed together with the boxes. A source of one blank and an empty
             // options box both pass as empty objects instead of JSON errors, and an empty
             // override resets the optional rather than storing an empty id.
             f.content_type = "text";
             f.source_json = " ";
             f.options_json = "";
             f.template_override = "";
         },
         "",
         [](const BookPlan &b) {
             const ContentUnit &u = b.chapters[0].sections[0].units[0];
             EXPECT_EQ(u.kind, ContentKind::TEXT);
             EXPECT_TRUE(u.source.isEmpty());
             EXPECT_FALSE(u.template_id.has_value());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case because an apply can change the plan even when it throws; a
        // shared book would carry "renamed" into the following cases.
        BookPlan book = two_chapter_book();
        StructureForm form = structure_form(book, c.path);
        c.edit(form);
        const QString error = failure([&] { apply_structure_form(book, classic(), c.path, form); });
        EXPECT_EQ(error.toStdString(), (c.error.isEmpty() ? "no failure" : c.error).toStdString());
        // Several cases give an empty check, and calling an empty std::function would throw
        // std::bad_function_call.
        if (c.check) c.check(book);
    }
}

// Rows come depth first, a parent directly before its children, and their ids spell the path with
// zero-based indexes: "c0.s1.u0" is the first unit of the second section of the first chapter.
TEST(StructureForm, RowsShowTitlesIdsKindsAndInheritedTemplates) {
    BookPlan book = two_chapter_book();
    // A stored "auto" is shown as it is, whereas a row with no override reads "(inherited)". The
    // two are different states of the assignment.
    book.chapters[0].sections[0].units[0].template_id = "auto";
    // Gives the second section a title so that both branches appear: it shows "Texts", while the
    // untitled first section shows its id "s1".
    book.chapters[0].sections[1].title = "Texts";
    std::vector<QStringList> shown;
    for (const StructurePath &path : structure_rows(book)) {
        const StructureRowText t = structure_row_text(book, path);
        shown.push_back({path.row_id(), t.text, t.content_type, t.template_override});
    }
    const std::vector<QStringList> expected = {
        {"book", "Book", "", "(inherited)"},   {"c0", "One", "", "(inherited)"},
        {"c0.s0", "s1", "", "(inherited)"},    {"c0.s0.u0", "p", "problems", "auto"},
        {"c0.s1", "Texts", "", "(inherited)"}, {"c0.s1.u0", "t", "text", "(inherited)"},
        {"c1", "Two", "", "(inherited)"},
    };
    EXPECT_EQ(shown, expected);
    // The chapter form still gives "{}" for both JSON boxes and not an empty text.
    const StructureForm chapter = structure_form(book, StructurePath::of_chapter(0));
    EXPECT_EQ(chapter.source_json, "{}");
    EXPECT_EQ(chapter.options_json, "{}");
    EXPECT_EQ(chapter.start_on, "next_page");
}

TEST(StructureForm, TargetsOfAddSectionAndAddContent) {
    const BookPlan book = two_chapter_book();
    // Neither a missing selection nor the book row picks a chapter. A chapter, or something inside
    // it, leads to its own index: the unit at (0, 1, 0) gives chapter 0.
    EXPECT_EQ(target_chapter(book, std::nullopt), std::nullopt);
    EXPECT_EQ(target_chapter(book, StructurePath::book()), std::nullopt);
    EXPECT_EQ(target_chapter(book, StructurePath::of_chapter(1)), 1);
    EXPECT_EQ(target_chapter(book, StructurePath::of_unit(0, 1, 0)), 0);
    EXPECT_EQ(target_section(StructurePath::of_chapter(0)), std::nullopt);
    // A unit leads up to the section that holds it, while a chapter row names no section, even
    // though chapter 0 has two.
    EXPECT_EQ(target_section(StructurePath::of_unit(0, 1, 0)), StructurePath::of_section(0, 1));
    BookPlan edited = book;
    // The book row cannot be removed, and the false result reports that nothing was taken out.
    EXPECT_FALSE(remove_structure_row(edited, StructurePath::book()));
    // Removing "s1" takes its unit "p" along and shifts "s2" from index 1 to 0. A StructurePath
    // made before a removal may therefore point to another row afterwards.
    EXPECT_TRUE(remove_structure_row(edited, StructurePath::of_section(0, 0)));
    EXPECT_EQ(edited.chapters[0].sections.size(), 1u);
    EXPECT_EQ(edited.chapters[0].sections[0].id, "s2");
}

// The first place that holds a count decides, even if that count is zero or unreadable; the later
// ones are then not consulted. With no count given the unit has one item.
TEST(StructureProvider, ItemCountsComeFromThePreviewCountsThenTheSourceThenTheOptions) {
    struct Case {
        const char *name;
        QHash<QString, int> preview;
        QJsonObject source, options;
        QString expected; // the count, or the failure
    };
    const std::vector<Case> cases = {
        {"nothing given", {}, {}, {}, "1"},
        {"a caller's zero wins", {{"u", 0}}, {{"preview_count", 5}}, {}, "0"},
        {"a negative count", {{"u", -3}}, {}, {}, "0"},
        {"the source's count as text", {}, {{"preview_count", "7"}}, {{"preview_count", 2}}, "7"},
        {"the options' count", {}, {}, {{"preview_count", 2}}, "2"},
        {"a count that is no number",
         {},
         {{"preview_count", "many"}},
         {},
         "invalid literal for int() with base 10: 'many'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The single unit is called "u", the key that the preview hashes of the cases use.
        BookPlan book{.id = "b", .layout_id = "classic_go_book"};
        book.chapters = {
            Chapter{.id = "c",
                    .sections = {Section{
                        .id = "s", .units = {ContentUnit{.id = "u", .source = c.source, .options = c.options}}}}}};
        QString got;
        const QString error = failure([&] { got = QString::number(unit_item_counts(book, c.preview).value("u")); });
        // Puts both kinds of result into one text, so a case states either a number or an error
        // message in the same field.
        EXPECT_EQ(error == "no failure" ? got : error, c.expected);
    }
}

TEST(StructureProvider, AnEmptyContextGivesBareCountsAndAContextTheSourceBoundProvider) {
    const BookPlan book = two_chapter_book();
    const StructureContentProvider counts = structure_content_provider(book, {{"p", 3}}, {});
    // The null sources tell a caller that the counts alone drive this provider.
    EXPECT_EQ(counts.sources, nullptr);
    EXPECT_EQ(counts.provider->resolve(book.chapters[0].sections[0].units[0]).count(), 3);
    // The context has a key, so it is not empty, although its list of problems is. That is enough
    // to select the source-bound provider.
    const StructureContentProvider bound = structure_content_provider(book, {{"p", 3}}, {{"problems", QVariantList{}}});
    // Asserted instead of expected, so the test ends here when no sources were bound.
    ASSERT_NE(bound.sources, nullptr);
    // The problem source of the unit finds no problems in the context; the text unit has no
    // source and falls back to its count.
    EXPECT_EQ(bound.provider->resolve(book.chapters[0].sections[1].units[0]).count(), 1);
}

// A page shared by two units belongs, for the geometry engine, to the unit of its first slice, and
// a page of the unit without blocks still counts: the stored index must follow that numbering.
TEST(UnitGeometryPages, FollowTheEnginesNumberingOfTheUnitsPages) {
    LayoutPlan plan;
    const auto page = [](int n, std::vector<PageSlice> slices, bool blank = false) {
        return PlannedPage{.number = n, .template_id = "t", .slices = std::move(slices), .blank = blank};
    };
    // Page 1 holds an empty range of "u", page 2 starts with "v" and carries "u" second, page 3 is
    // blank and page 4 belongs to "u" alone. These are the cases in which a simple count of pages
    // mentioning the unit goes astray.
    plan.pages = {page(1, {{"u", 0, 0}}), page(2, {{"v", 0, 3}, {"u", 0, 2}}), page(3, {}, true),
                  page(4, {{"u", 0, 4}})};
    GeometryDocument document;
    // The geometry pages mirror the plan's numbers and blank flag. Page 1 gets no blocks below,
    // while pages[1] and pages[3] are pages 2 and 4.
    for (int n = 1; n <= 4; ++n) document.pages.push_back(GeometryPage{.number = n, .blank = n == 3});
    document.pages[1].blocks = {BlockPlacement{.page_number = 2, .block_id = "body", .unit_id = "v"}};
    document.pages[3].blocks = {BlockPlacement{.page_number = 4, .block_id = "body", .unit_id = "u"}};
    std::vector<std::pair<int, int>> seen; // (index, page number)
    for (const UnitGeometryPage &p : unit_geometry_pages(plan, document, "u"))
        seen.emplace_back(p.index, p.page->number);
    // Page 1 takes index 0 without having blocks, page 2 goes to "v", page 3 is blank, so page 4
    // takes index 1. Counting page 2 for "u" as well would make it 2, and rectangles would be
    // stored under the wrong index.
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 1}, {1, 4}}));
    // A unit that is on no page gives an empty list, not an error.
    EXPECT_TRUE(unit_geometry_pages(plan, document, "w").empty());
}

TEST(UnitGeometryPages, RectanglesStoredForTheSecondOfThreePagesLandOnThatPage) {
    BookPlan book{.id = "b", .layout_id = "classic_go_book"};
    book.chapters = {Chapter{
        .id = "c", .sections = {Section{.id = "s", .units = {ContentUnit{.id = "u", .kind = ContentKind::PROBLEMS}}}}}};
    // standard_problems holds 6 problems a page: 14 give three pages.
    MappingContentProvider provider({{"u", 14}});
    // Planned once and used for both layouts, so a difference between them comes from the unit's
    // options and not from a new distribution of the items.
    const LayoutPlan plan = measured_layout_engine().plan(book, classic(), provider);
    const GeometryDocument before = PageGeometryEngine().layout(book, classic(), plan);
    const std::vector<UnitGeometryPage> pages = unit_geometry_pages(plan, before, "u");
    ASSERT_EQ(pages.size(), 3u);
    // A placement key names a block, not its page. The same key can occur on several pages, which
    // is why the page index is needed as well.
    const QString key = PageGeometryEngine::placement_key(pages[1].page->blocks.front());
    const QJsonObject rects{{key, QJsonArray{20, 30, 40, 50}}};
    ContentUnit &unit = book.chapters[0].sections[0].units[0];
    // Starts from options that already hold an entry for page "0". The new rectangles are added
    // under "1", the unit's second page counted from zero, and the existing entry must survive.
    unit.options = with_page_block_rects(QJsonObject{{"page_block_rects_mm", QJsonObject{{"0", QJsonObject{}}}}},
                                         pages[1].index, rects);
    EXPECT_EQ(unit.options.value("page_block_rects_mm").toObject().keys(), (QStringList{"0", "1"}));
    // The second layout sees the stored rectangles through the changed book; the plan itself was
    // not touched.
    const GeometryDocument after = PageGeometryEngine().layout(book, classic(), plan);
    const int shown = pages[1].page->number;
    for (const GeometryPage &page : after.pages)
        for (const BlockPlacement &block : page.blocks)
            if (PageGeometryEngine::placement_key(block) == key) {
                SCOPED_TRACE(page.number);
                // Compares two truth values and so checks both directions: the block has the
                // stored rectangle on the chosen page, and a block with the same key on another
                // page does not have it.
                EXPECT_EQ(block.rect == (RectMM{20, 30, 40, 50}), page.number == shown);
            }
}

TEST(UserTemplateReload, ClearsOnlyAssignmentsToTemplatesThatAreGone) {
    BookPlan book = two_chapter_book();
    book.chapters[0].template_id = "gone_chapter";
    book.chapters[0].sections[0].template_id = "standard_problems";
    book.chapters[0].sections[0].units[0].template_id = "auto";
    book.chapters[0].sections[1].units[0].template_id = "gone_unit";
    // The result counts the cleared assignments: "gone_chapter" and "gone_unit" make 2. "auto" is
    // kept although it is a choice and not a template to look up.
    EXPECT_EQ(clear_unavailable_templates(book, classic()), 2);
    EXPECT_FALSE(book.chapters[0].template_id.has_value());
    EXPECT_EQ(book.chapters[0].sections[0].template_id, "standard_problems");
    EXPECT_EQ(book.chapters[0].sections[0].units[0].template_id, "auto");
    EXPECT_FALSE(book.chapters[0].sections[1].units[0].template_id.has_value());
}

TEST(CustomTemplate, TakesTheFirstPagesRectanglesElseTheUnitsElseNone) {
    const PageTemplate &base = classic().page_template("standard_problems");
    // The two objects differ in key and numbers, so the result shows which of the two places it
    // was taken from.
    const QJsonObject first{{"diagram:0", QJsonArray{1, 2, 3, 4}}};
    const QJsonObject whole{{"diagram", QJsonArray{5, 6, 7, 8}}};
    struct Case {
        const char *name;
        QJsonObject options;
        QJsonValue expected;
    };
    const std::vector<Case> cases = {
        {"first page", {{"page_block_rects_mm", QJsonObject{{"0", first}, {"1", whole}}}}, first},
        {"an empty first page falls back",
         {{"page_block_rects_mm", QJsonObject{{"0", QJsonObject{}}}}, {"block_rects_mm", whole}},
         whole},
        {"only a later page", {{"page_block_rects_mm", QJsonObject{{"1", first}}}}, base.rules.value("block_rects_mm")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PageTemplate made = custom_page_template(base, "mine", "Mine", c.options);
        EXPECT_EQ(made.id, "mine");
        EXPECT_EQ(made.name, "Mine");
        EXPECT_EQ(made.blocks, base.blocks);
        EXPECT_EQ(made.rules.value("block_rects_mm"), c.expected);
    }
}

TEST(CompareUnitLayouts, SummarisesEveryAcceptingTemplateAndRestoresTheAssignment) {
    BookPlan book = two_chapter_book();
    const StructurePath unit = StructurePath::of_unit(0, 0, 0);
    // The assignment is deliberately the second of the two results, so a comparison that left its
    // last or first trial template in place could be told from one that restores it only by the
    // checks on both paths below.
    unit_at(book, unit).template_id = "compact_problems_3x3";
    // Builds a new provider on each call, with 20 items for "p". It reads book by reference and so
    // sees the unit as it is at the time of the call.
    const auto counts = [&] { return structure_content_provider(book, {{"p", 20}}, {}).provider; };
    const std::vector<LayoutVariantSummary> summaries = compare_unit_layouts(book, unit, classic(), counts);
    std::vector<std::pair<QString, int>> pages;
    for (const LayoutVariantSummary &s : summaries) pages.emplace_back(s.template_id, s.page_count);
    // 6 problems a page on the standard template, 9 on the compact one.
    EXPECT_EQ(pages, (std::vector<std::pair<QString, int>>{{"standard_problems", 4}, {"compact_problems_3x3", 3}}));
    ASSERT_TRUE(summaries[0].first_page.has_value());
    // The page was planned with the template its summary names, not with the one assigned to the
    // unit.
    EXPECT_EQ(summaries[0].first_page->template_id, "standard_problems");
    EXPECT_EQ(unit_at(book, unit).template_id, "compact_problems_3x3");

    int calls = 0;
    const auto failing = [&]() -> std::shared_ptr<ContentProvider> {
        // The second call fails, when the comparison is already under way. The error must reach
        // the caller unchanged, and the assignment must be put back while it passes through.
        if (++calls == 2) throw eklo::core::ValueError("source gone");
        return counts();
    };
    EXPECT_EQ(failure([&] { compare_unit_layouts(book, unit, classic(), failing); }), "source gone");
    EXPECT_EQ(unit_at(book, unit).template_id, "compact_problems_3x3");

    // Changes the unit's kind and keeps just the templates that accept problems. None of them
    // takes a manual page, so the comparison has nothing to try and returns an empty list instead
    // of throwing.
    unit_at(book, unit).kind = ContentKind::MANUAL_PAGE;
    LayoutDefinition problems_only = classic();
    std::erase_if(problems_only.page_templates,
                  [](const PageTemplate &t) { return !t.accepts_kind(ContentKind::PROBLEMS); });
    EXPECT_TRUE(compare_unit_layouts(book, unit, problems_only, counts).empty());
}
