/*
 * Checks the data model of layouts and books: reading from JSON, writing back, validation, the
 * choice of a template and the overlay of styles. Most tests start from the shared LAYOUT text,
 * turn it into a LayoutDefinition and then work on plain structs that they change between checks.
 * Failures are compared as text of the form kind and message, so the wording of the errors is part
 * of what is tested.
 */
#include "eklo_book/layouts/layout_model.h"
#include "eklo_core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace eklo::book::layouts;

namespace {

// Text that does not parse as an object gives an empty object and no error, so a slip in a test's
// JSON shows up as "layout.id is required".
QJsonObject json(const char *text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// Returns a fixed text when nothing is thrown, so a missing exception shows as an ordinary
// mismatch. Exceptions that are not eklo::core::Error pass through to the test framework.
template <typename F>
QString failure(F &&f) {
    try {
        f();
    } catch (const eklo::core::Error &e) {
        return QString::fromLatin1(e.kind()) + ": " + e.message();
    }
    return "no failure";
}

// The lower-case format and the padded orientation are there to be normalised. Template "s"
// accepts text, but defaults has no entry for text; the resolution test depends on that gap.
const char *LAYOUT = R"({"id": "y", "name": "Y",
  "page": {"format": "a5", "orientation": " Landscape "},
  "styles": {"body": {"font_family": "Georgia", "size_pt": 8}},
  "page_templates": [
    {"id": "p", "name": "Problems", "accepts": ["problems"], "mode": "grid",
     "blocks": [{"id": "d", "type": "go_diagram", "source": "sgf"}]},
    {"id": "answers", "name": "Answers", "accepts": ["problem_answers"]},
    {"id": "s", "name": "S", "accepts": ["problems", "text"]},
    {"id": "c", "name": "C", "accepts": ["problems"]}],
  "defaults": {"problems": "p", "problem_answers": "answers"}})";

} // namespace

TEST(LayoutModel, ReadsWritesAndReadsBackEqual) {
    const LayoutDefinition d = LayoutDefinition::from_mapping(json(LAYOUT));
    EXPECT_EQ(d.page.format, "A5");
    EXPECT_EQ(d.page.orientation, "landscape");
    // The text gives no margins, nor an area for the block below, so both checks show defaults
    // being filled in.
    EXPECT_EQ(d.page.margins_mm, DEFAULT_PAGE_MARGINS_MM);
    EXPECT_EQ(d.page_templates[0].mode, LayoutMode::GRID);
    EXPECT_EQ(d.page_templates[0].blocks[0].area, "content");
    const QJsonObject written = d.to_mapping();
    EXPECT_EQ(written["defaults"].toObject()["problems"].toString(), "p");
    // Equality holds because the writer puts out the normalised values, "A5" and "landscape",
    // which read back unchanged.
    EXPECT_EQ(LayoutDefinition::from_mapping(written), d);

    const BookPlan b = BookPlan::from_mapping(json(R"({"id": "b", "title": "B", "layout_id": "y",
      "chapters": [{"id": "c1", "title": "One", "start_on": null, "sections": [{"id": "s1", "title": null,
        "units": [{"id": "u", "kind": "problems", "template_id": " auto ", "options": {"rows": 3}}]}]}]})"));
    // An explicit null for start_on counts as not given and yields the default. The unit's
    // template id is trimmed.
    EXPECT_EQ(b.chapters[0].start_on, "next_page");
    EXPECT_EQ(b.chapters[0].sections[0].units[0].template_id, "auto");
    // An absent key would read as undefined, for which isNull() is false. So the unset template id
    // is written out as null, not left out.
    EXPECT_TRUE(b.to_mapping()["chapters"].toArray()[0].toObject()["template_id"].isNull());
    EXPECT_EQ(BookPlan::from_mapping(b.to_mapping()), b);

    // written text keeps every record's fields in declaration order, not sorted
    const auto order_of = [](const QByteArray &text, const QStringList &keys) {
        qsizetype last = -1;
        for (const QString &key : keys) {
            const qsizetype at = text.indexOf(("\"" + key + "\":").toUtf8(), last + 1);
            // indexOf gives -1 for a key that is not found, and last is never below -1, so an
            // absent key also ends here.
            if (at <= last) return false;
            last = at;
        }
        return true;
    };
    const QByteArray layout_text = d.to_ordered().to_text();
    const QStringList layout_keys = {"id",          "name",       "schema_version", "page",           "format",
                                     "orientation", "margins_mm", "styles",         "page_templates", "id",
                                     "name",        "accepts",    "mode",           "blocks",         "id",
                                     "type",        "source",     "area",           "options",        "rules",
                                     "defaults",    "metadata"};
    EXPECT_TRUE(order_of(layout_text, layout_keys)) << layout_text.toStdString();
    // QJsonObject sorts its keys, so it can only confirm the content; the order has to be checked
    // on the text.
    EXPECT_EQ(QJsonDocument::fromJson(layout_text).object(), written);
    // The three template_id entries belong to the unit, the section and the chapter. They appear
    // from the inside out because a record writes its nested list before its own template id.
    EXPECT_TRUE(order_of(b.to_ordered().to_text(),
                         {"id",      "title",       "layout_id", "chapters",    "id",       "title",     "sections",
                          "id",      "title",       "units",     "id",          "kind",     "source",    "template_id",
                          "options", "template_id", "options",   "template_id", "start_on", "numbering", "metadata"}));
}

TEST(LayoutModel, ReadingFailuresNameTheFirstBadKey) {
    // Several inputs have more than one fault, and the expected message fixes which one is found
    // first. The margins case also lacks an id, so the page is read before it. In the case with
    // block id 0 the template has no id either, so blocks are read before their template's id, and
    // 0 counts as no id. "__blank__" is refused because the planner gives that id to blank pages.
    const std::vector<std::pair<const char *, QString>> cases = {
        {"{}", "ValueError: layout.id is required"},
        {R"({"page": {"margins_mm": [1, 2, 3]}})", "ValueError: page.margins_mm must contain left, top, right, bottom"},
        {R"({"page": {"orientation": "sideways"}})", "ValueError: page.orientation must be portrait or landscape"},
        {R"({"page": 5, "id": "x"})", "ValueError: page must be an object"},
        {R"({"id": "x", "name": "X", "page_templates": [{"id": "t", "name": "T"}]})",
         "ValueError: Page template 't' accepts no content kinds"},
        {R"({"id": "x", "name": "X", "page_templates": [{"id": "t", "name": "T", "accepts": ["text"],
            "blocks": [{"id": "b", "type": "text"}, {"id": "b", "type": "text"}]}]})",
         "ValueError: Page template 't' contains duplicate block ids"},
        {R"({"id": "x", "name": "X", "page_templates": [{"name": "T", "blocks": [{"id": 0, "type": "x"}]}]})",
         "ValueError: block.id is required"},
        {R"({"id": "x", "name": "X", "page_templates": [7]})", "ValueError: page_templates[] must be an object"},
        {R"({"id": "x", "name": "X", "page_templates": [{"id": "t", "name": "T", "accepts": ["novel"]}]})",
         "ValueError: 'novel' is not a valid ContentKind"},
        {R"({"id": "x", "name": "X", "schema_version": 2})", "ValueError: Unsupported layout schema version: 2"},
        {R"({"id": "x", "name": "X", "page_templates": [{"id": "t", "name": "T", "accepts": ["text"]},
            {"id": "t", "name": "U", "accepts": ["text"]}]})",
         "ValueError: Layout 'x' contains duplicate page template ids"},
        {R"({"id": "x", "name": "X", "defaults": {"problems": "none"}})",
         "ValueError: Default template 'none' for problems is missing"},
        {R"({"id": "x", "name": "X", "page_templates": [{"id": "answers", "name": "A", "accepts": ["problem_answers"]}],
            "defaults": {"problems": "answers"}})",
         "ValueError: Template 'answers' does not accept problems"},
        {R"({"id": "x", "name": "X", "page_templates": [{"id": "__blank__", "name": "B", "accepts": ["text"]}]})",
         "ValueError: Page template id '__blank__' is reserved"},
        {R"({"id": "x", "name": "X", "styles": {"body": 3}})", "ValueError: styles.body must be an object"},
    };
    for (const auto &entry : cases) {
        const char *text = entry.first;
        EXPECT_EQ(failure([&] { LayoutDefinition::from_mapping(json(text)); }), entry.second) << text;
    }
    // The section has no title and that is accepted. The failure is the unit's absent kind,
    // reported as 'None'.
    EXPECT_EQ(failure([] {
                  BookPlan::from_mapping(json(R"({"id": "b", "title": "T", "layout_id": "y",
        "chapters": [{"id": "c", "title": "C", "sections": [{"id": "s", "units": [{"id": "u"}]}]}]})"));
              }),
              "ValueError: 'None' is not a valid ContentKind");
}

TEST(LayoutModel, TemplateResolutionAndPlanValidation) {
    const LayoutDefinition d = LayoutDefinition::from_mapping(json(LAYOUT));
    Chapter chapter{.id = "c1", .title = "C"};
    Section section{.id = "s1"};
    // On a unit "auto" means no choice of its own, so the search goes on to the section, the
    // chapter and then the layout's defaults.
    ContentUnit unit{.id = "u", .kind = ContentKind::PROBLEMS, .template_id = "auto"};
    BookPlan book{.id = "b", .title = "B", .layout_id = "y"};
    // Captures by reference, so every call sees the latest changes to the unit, section and
    // chapter.
    const auto resolved = [&] { return book.resolve_template(d, chapter, section, unit).id; };
    chapter.template_id = "c";
    section.template_id = "s";
    EXPECT_EQ(resolved(), "s");
    section.template_id.reset();
    EXPECT_EQ(resolved(), "c");
    chapter.template_id.reset();
    EXPECT_EQ(resolved(), "p");
    // Template "s" would accept text, but only the defaults are consulted at this point; the
    // templates are not searched for one that fits.
    unit.kind = ContentKind::TEXT;
    EXPECT_EQ(failure(resolved), "ValueError: No page template is configured for text");
    // The word has its special meaning on the unit only. On a section it is looked up as an
    // ordinary template id.
    section.template_id = "auto";
    EXPECT_EQ(failure(resolved), "KeyError: Unknown page template: auto");
    section.template_id = "answers";
    EXPECT_EQ(failure(resolved), "ValueError: Template 'answers' does not accept text");

    unit.kind = ContentKind::PROBLEMS;
    section.template_id.reset();
    // From here on each step adds one fault, and the next step removes it before adding another,
    // so validate() has a single fault to report.
    section.units = {unit, unit};
    // The section and the chapter are copied into their parents, so later changes have to go
    // through book.chapters; changing the local variables would have no effect.
    chapter.sections = {section};
    book.chapters = {chapter};
    EXPECT_EQ(failure([&] { book.validate(d); }), "ValueError: Duplicate content unit id in s1: u");
    book.chapters[0].sections[0].units.pop_back();
    book.chapters.push_back(book.chapters[0]);
    EXPECT_EQ(failure([&] { book.validate(d); }), "ValueError: Duplicate chapter id: c1");
    book.chapters[1].id = "c2";
    book.chapters[1].sections.push_back(book.chapters[1].sections[0]);
    EXPECT_EQ(failure([&] { book.validate(d); }), "ValueError: Duplicate section id in c2: s1");
    book.chapters[1].sections.pop_back();
    book.validate(d); // the same section and unit ids under other parents are fine
    book.layout_id = "x";
    EXPECT_EQ(failure([&] { book.validate(d); }), "ValueError: Book requests layout 'x', not 'y'");
}

TEST(LayoutModel, StyleOverridesLayOverTheDefinitionStyles) {
    const LayoutDefinition d = LayoutDefinition::from_mapping(json(LAYOUT));
    BookPlan book{.id = "b", .title = "B", .layout_id = "y"};
    EXPECT_EQ(effective_layout_definition(book, d), d);
    book.metadata = json(R"({"style_overrides": {"body": {"size_pt": 9}, "h2": {"bold": true}, "h3": 4}})");
    const LayoutDefinition e = effective_layout_definition(book, d);
    // The override replaces size_pt only, and the font family comes from the layout.
    EXPECT_EQ(e.styles["body"].toObject(), json(R"({"font_family": "Georgia", "size_pt": 9})"));
    EXPECT_EQ(e.styles["h2"].toObject(), json(R"({"bold": true})"));
    // An override that is no object is dropped silently, whereas the same fault in a layout's own
    // styles is an error on reading.
    EXPECT_FALSE(e.styles.contains("h3"));
    // The overlay works on a copy: the definition passed in keeps its size of 8.
    EXPECT_EQ(d.styles["body"].toObject()["size_pt"].toInt(), 8);
}
