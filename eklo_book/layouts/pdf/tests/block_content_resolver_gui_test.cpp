/*
 * Renders go_diagram blocks through LayoutBlockContentResolver and checks the decoded pictures by
 * size and by pixel. Each test puts its items behind a one-unit book with resolver_for, asks for a
 * block by item index with diagram_block, and decodes the answer with picture. No reference images
 * are compared: the checks rest on dimensions, on two pictures differing, and on cells being white
 * or not.
 */
#include "eklo_book/layouts/pdf/block_content_resolver.h"

#include <QImage>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace eklo::book::layouts;
using namespace eklo::book::layouts::pdf;

namespace {

const QString SGF = "(;SZ[9]AB[cc][dd]AW[ee](;B[ff];W[gg])(;B[hh]))";

// The unit's source type "given" must match the name registered below, as that is how the provider
// finds the items. The lambda holds its own copy of them because it can be called after this
// function has returned.
LayoutBlockContentResolver resolver_for(QVariantList items, int pixels = 900) {
    ContentUnit unit{.id = "u", .source = QJsonDocument::fromJson(R"({"type": "given"})").object()};
    SourceRegistry registry;
    registry.register_source(
        "given", [items](const ContentUnit &, const QVariantMap &) { return ContentBatch::of_items(items); });
    BookPlan book{.id = "b", .chapters = {Chapter{.id = "c", .sections = {Section{.id = "s", .units = {unit}}}}}};
    return LayoutBlockContentResolver(book, std::make_shared<SourceContentProvider>(QVariantMap{}, registry), pixels);
}

// Missing content or bytes become a null QImage, so a size check fails instead of an empty
// optional being read.
QImage picture(const std::optional<PdfBlockContent> &content) {
    if (!content || !content->image_bytes) return {};
    return QImage::fromData(*content->image_bytes, "PNG");
}

// Whether the square cell (in pixels) holds anything but white.
bool drawn(const QImage &image, int left, int top, int side) {
    // The cell must lie inside the image: pixelColor gives an invalid colour outside it, which
    // differs from white and would count as drawn.
    for (int y = top; y < top + side; ++y)
        for (int x = left; x < left + side; ++x)
            if (image.pixelColor(x, y) != QColor(Qt::white)) return true;
    return false;
}

BlockPlacement diagram_block(const QString &source, int index = 0) {
    return BlockPlacement{
        .block_id = "d", .block_type = "go_diagram", .source = source, .unit_id = "u", .item_index = index};
}

} // namespace

TEST(BlockContentDiagrams, SquarePicturesOfTheSetupOrTheAnswersLine) {
    const QVariantMap snapshot{{"canonical_sgf", SGF}};
    const QVariantMap answer{{"problem", snapshot}, {"sgf", SGF}, {"variation_path", QVariantList{1}}};
    const LayoutBlockContentResolver resolver = resolver_for({snapshot, answer});
    const QImage setup = picture(resolver(diagram_block("problem.initial_position")));
    EXPECT_EQ(setup.size(), QSize(900, 900));
    const QImage line = picture(resolver(diagram_block("answer.sgf_frame", 1)));
    EXPECT_EQ(line.size(), QSize(900, 900));
    EXPECT_NE(setup, line); // the answer shows its variation's moves
    EXPECT_FALSE(resolver(diagram_block("answer.sgf_frame", 1))->text.size());
}

TEST(BlockContentDiagrams, SheetsOfUpToFourDiagramsInTwoColumns) {
    const QVariantMap item{{"diagrams", QVariantList{QVariantMap{{"sgf", SGF}}, SGF, QVariantMap{{"sgf", SGF}}}}};
    // The 100 pixels asked for are raised to the floor of 160, which is why each of the two
    // columns is 160 / 2 = 80 wide.
    const LayoutBlockContentResolver resolver = resolver_for({item}, 100);
    const QImage sheet = picture(resolver(diagram_block("")));
    ASSERT_FALSE(sheet.isNull());
    EXPECT_EQ(sheet.size(), QSize(160, 160)); // cells of 80 pixels, two columns, two rows
    EXPECT_TRUE(drawn(sheet, 0, 0, 80));
    EXPECT_TRUE(drawn(sheet, 80, 0, 80));
    EXPECT_TRUE(drawn(sheet, 0, 80, 80));
    EXPECT_FALSE(drawn(sheet, 80, 80, 80)); // the fourth cell stays white
    const QVariantMap six{{"diagrams", QVariantList{SGF, SGF, SGF, SGF, SGF, SGF}}};
    // Six diagrams would need a third row and a height of 240; the unchanged 160 shows that those
    // after the fourth add none.
    EXPECT_EQ(picture(resolver_for({six}, 100)(diagram_block(""))).size(), QSize(160, 160));
}
