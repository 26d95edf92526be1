/*
 * Checks what LayoutBlockContentResolver gives for a block placement, mostly as text and without
 * decoding a picture. The fixtures build a book of one unit "u" whose source hands back a fixed
 * list of items, and block makes placements that point at that unit. Most tests are tables of
 * placements and expected results, where std::nullopt means the resolver gives no content at all,
 * which is distinct from content with an empty text. The static helpers source_value and
 * value_text are also called directly, without a book.
 */
#include "eklo_book/layouts/pdf/block_content_resolver.h"
#include "eklo_core/errors.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace eklo::book::layouts;
using namespace eklo::book::layouts::pdf;

namespace {

// Text that does not parse as a JSON object gives an empty object, not an error.
QJsonObject json(const char *text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// A book of one section "Openings" with the units given (id, kind, source).
BookPlan book_of(std::vector<ContentUnit> units) {
    return BookPlan{
        .id = "b",
        .chapters = {Chapter{.id = "c", .sections = {Section{.id = "s", .title = "Openings", .units = units}}}}};
}

const QString SGF = "(;SZ[9]AB[aa](;B[bb]))";

// The "given" in the unit's source and the name registered below must stay equal, or the provider
// has no source for the unit. The items are captured by value since the local list ends with this
// function.
LayoutBlockContentResolver resolver_for(QVariantList items, ContentKind kind = ContentKind::TEXT) {
    const ContentUnit unit{.id = "u", .kind = kind, .source = json(R"({"type": "given"})")};
    SourceRegistry registry;
    registry.register_source(
        "given", [items](const ContentUnit &, const QVariantMap &) { return ContentBatch::of_items(items); });
    return LayoutBlockContentResolver(book_of({unit}),
                                      std::make_shared<SourceContentProvider>(QVariantMap{}, registry));
}

// Without an index the placement names no item, and the cases below expect the first item's text
// then. The default unit is the one resolver_for puts in the book.
BlockPlacement block(const QString &type, const QString &source, std::optional<int> index = std::nullopt,
                     const QString &unit = "u") {
    return BlockPlacement{.block_id = "b", .block_type = type, .source = source, .unit_id = unit, .item_index = index};
}

// Keeps absent content apart from content whose text is empty; comparing bare strings would merge
// the two results.
std::optional<QString> text_of(const std::optional<PdfBlockContent> &c) {
    if (!c) return std::nullopt;
    return c->text;
}

} // namespace

TEST(BlockContent, HeadingsSectionTitlesAndMissingItems) {
    const QVariantMap untitled_answer{{"solution_number", 2}, {"problem", QVariantMap{{"title", "P"}}}};
    // The items sit at indexes 0 to 3, so index 9 below is past the end. The first and third are
    // empty maps, for headings and texts that have no title to show.
    const LayoutBlockContentResolver resolver = resolver_for(
        {QVariantMap{}, QVariantMap{{"title", "Ladder"}}, QVariantMap{}, untitled_answer});
    struct Case {
        BlockPlacement placement;
        std::optional<QString> text;
    };
    // Heading numbers are the item index plus one: index 3 with solution_number 2 gives "Answer
    // 4-2.", and the title "P" of the nested problem is not added. The section title comes from
    // the book, so it is found even at index 7, where the batch has no item.
    const std::vector<Case> cases = {
        {block("problem_heading", "", 0), "Problem 1."},
        {block("answer_heading", "", 1), "Answer 2. Ladder"},
        {block("answer_heading", "", 3), "Answer 4-2."},
        {block("caption", "section.title", 7), "Openings"},
        {block("text", "title", 9), std::nullopt},     // index beyond the batch
        {block("text", "title", 0, ""), std::nullopt}, // no unit
        {block("text", "title", 0, "other"), std::nullopt},
        {block("text", "answer.title"), ""},            // text types give even an empty text
        {block("label", "answer.title"), std::nullopt}, // others only a non-empty one
        {block("label", "title", 1), "Ladder"},
    };
    for (const Case &c : cases) {
        // EXPECT_EQ lets the loop go on after a failure, so the trace tells which row failed.
        SCOPED_TRACE((c.placement.block_type + " " + c.placement.source).toStdString());
        EXPECT_EQ(text_of(resolver(c.placement)), c.text);
    }
}

TEST(BlockContent, SourcePathsReadThroughTheProblem) {
    const QVariantMap snapshot{{"canonical_sgf", SGF}, {"question", "Black to live"}, {"title", "T"}};
    const QVariantMap answer{{"problem", snapshot}, {"title", "Own"}, {"sgf", "(;B[aa])"}};
    struct Case {
        QVariant item;
        QString source;
        QVariant value;
    };
    // The prefix "problem." or "answer." names the item itself, and initial_position is read from
    // canonical_sgf. For answer.sgf_frame the result is an invalid QVariant: the answer's own sgf
    // "(;B[aa])" is not put in its place. Other paths walk nested maps, so "a.b" reaches "deep".
    const std::vector<Case> cases = {
        {snapshot, "problem.initial_position", SGF},
        {answer, "answer.question", "Black to live"},
        {answer, "answer.title", "Own"},          // the answer's own field first
        {answer, "answer.sgf_frame", QVariant()}, // "sgf_frame" is no answer field: the snapshot's sgf
        {answer, "answer.initial_position", SGF}, // a field it lacks: from its snapshot
        {QVariantMap{{"a", QVariantMap{{"b", "deep"}}}}, "a.b", "deep"},
        {QVariantMap{{"a", ""}}, "a.b", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        EXPECT_EQ(LayoutBlockContentResolver::source_value(c.item, c.source), c.value);
    }
    // With nothing after the prefix the whole answer comes back.
    EXPECT_EQ(LayoutBlockContentResolver::source_value(answer, "answer."), QVariant(answer));
    // List entries are joined by a blank line, and an invalid entry turns into an empty text but
    // keeps its separator, hence the trailing "\n\n".
    EXPECT_EQ(LayoutBlockContentResolver::value_text(QVariantList{"a", 2, QVariant()}), "a\n\n2\n\n");
    EXPECT_EQ(LayoutBlockContentResolver::value_text(QVariant()), "");
}

TEST(BlockContent, DiagramPixelsHaveAFloorAndDiagramsWithoutSgfGiveNothing) {
    const ContentUnit unit{.id = "u"};
    // 100 is below the smallest picture side, so 160 is used.
    EXPECT_EQ(
        LayoutBlockContentResolver(book_of({unit}), std::make_shared<SourceContentProvider>(), 100).diagram_pixels(),
        160);
    // An empty diagram list leaves nothing to draw, and the result is no content instead of a
    // blank picture.
    const LayoutBlockContentResolver resolver = resolver_for({QVariantMap{{"diagrams", QVariantList{}}}});
    EXPECT_FALSE(resolver(block("go_diagram", "diagram", 0)));
}

TEST(BlockContent, ABlockOfAPageShowsTheItemsThatPageHolds) {
    // Bare texts and items with fields, three on the unit, the page holding the last two; a title
    // stands above its item's text.
    const LayoutBlockContentResolver resolver = resolver_for(
        {QString("First text."), QString("Second text."), QVariantMap{{"title", "Third"}, {"text", "Third text."}}});
    struct Case {
        const char *type;
        std::optional<std::pair<int, int>> page_items;
        std::optional<QString> text;
    };
    // The pair is a half-open range of item indexes: {1, 3} takes items 1 and 2, and {0, 9} is cut
    // to the three there are. Items are separated by a blank line, while a title and its own text
    // are one line break apart.
    const std::vector<Case> cases = {
        {"text_flow", std::pair{1, 3}, "Second text.\n\nThird\nThird text."},
        {"text", std::pair{0, 3}, "First text.\n\nSecond text.\n\nThird\nThird text."},
        {"text", std::pair{0, 9}, "First text.\n\nSecond text.\n\nThird\nThird text."}, // past the batch
        {"caption", std::pair{1, 3}, "Second text."}, // one line: the page's first item
        {"text", std::nullopt, "First text."},
    };
    for (const Case &c : cases) {
        BlockPlacement placement = block(c.type, "text");
        // block leaves page_items at its default, so the range is set afterwards; the last row
        // sets none and gets only the first item.
        placement.page_items = c.page_items;
        EXPECT_EQ(text_of(resolver(placement)), c.text) << c.type;
    }
}
