/*
 * Computes where each block of a planned page lies, as rectangles in millimetres from the page's
 * top left corner, and checks the result. The content area is the page less its margins; the
 * template's mode then decides whether blocks fill grid cells, two groups of stacks or a cascade
 * of insets. Configured rectangles replace the computed ones last, so they win in each mode. Grid
 * and two-group pages first cut a header band off the content area and lay out the body in what is
 * left. The validation is a separate pass that reports problems and moves nothing.
 */
#include "eklo_book/layouts/page_geometry.h"

#include "eklo_book/layouts/page_sizes.h"
#include "eklo_core/errors.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace eklo::book::layouts {

namespace {

// Sizes ending in _MM that have a matching _SHARE are upper limits: the smaller of the two
// applies. A content area 250 mm high gets a header band of 14 mm, as 12 percent would be 30; one
// 100 mm high gets 12 mm.
constexpr double HEADER_BAND_MM = 14.0;
constexpr double HEADER_BAND_SHARE = 0.12;
constexpr double HEADER_GAP_MM = 2.0;
constexpr double DEFAULT_CELL_GAP_MM = 3.0;
constexpr double CELL_INSET_MM = 1.0;
constexpr double CELL_HEADING_MM = 9.0;
constexpr double CELL_HEADING_SHARE = 0.12;
constexpr double CELL_TEXT_MM = 18.0;
constexpr double CELL_TEXT_SHARE = 0.23;
constexpr double CELL_LEAST_REST_MM = 4.0;
constexpr double CELL_BLOCK_GAP_MM = 1.0;
constexpr double STACK_BLOCK_GAP_MM = 2.0;
// Keeps computed heights positive in crowded areas. It lies below LEAST_BLOCK_SIDE_MM, so a block
// held up at this height is still reported as too small by validate_geometry.
constexpr double LEAST_BLOCK_HEIGHT_MM = 2.0;
constexpr double FREE_INSET_STEP_MM = 4.0;
constexpr double FREE_INSET_SHARE = 0.15;
constexpr double LEAST_BLOCK_SIDE_MM = 3.0;
// Measured against the smaller of the two blocks, so a small block hidden under a large one counts
// as a full overlap.
constexpr double OVERLAP_RATIO = 0.2;

// In grid cells, headings and texts get limited heights and blocks of other types share the rest.
// A type missing from these lists is treated as one of those others.
const QStringList HEADING_TYPES = {QStringLiteral("caption"), QStringLiteral("heading"),
                                   QStringLiteral("answer_heading"), QStringLiteral("problem_heading")};
const QStringList TEXT_TYPES = {QStringLiteral("text"), QStringLiteral("text_flow")};
// These two lists pick the second group in place_two_groups: floating types form the right column
// of flow pages, frame types the upper part of storyboard pages.
const QStringList FLOATING_TYPES = {QStringLiteral("go_diagram"), QStringLiteral("anchored_diagrams")};
const QStringList FRAME_TYPES = {QStringLiteral("go_diagram"), QStringLiteral("go_storyboard"),
                                 QStringLiteral("go_variant_group")};

using Blocks = std::vector<const BlockTemplate *>;

bool missing(const QJsonValue &v) { return v.isUndefined() || v.isNull(); }

// Python truth of a JSON value.
bool truthy(const QJsonValue &v) {
    switch (v.type()) {
    case QJsonValue::Bool: return v.toBool();
    case QJsonValue::Double: return v.toDouble() != 0;
    case QJsonValue::String: return !v.toString().isEmpty();
    case QJsonValue::Array: return !v.toArray().isEmpty();
    case QJsonValue::Object: return !v.toObject().isEmpty();
    default: return false;
    }
}

std::optional<QJsonArray> list_of(const QJsonValue &v, qsizetype size) {
    if (!v.isArray() || v.toArray().size() != size) return std::nullopt;
    return v.toArray();
}

// The four numbers are x, y, width and height, not two corners: [10, 20, 80, 40] ends at 90 and
// 60. Any other shape gives no rectangle, and callers then keep the computed one.
std::optional<RectMM> rect_of(const QJsonValue &v) {
    const auto values = list_of(v, 4);
    if (!values) return std::nullopt;
    return RectMM{json_real(values->at(0)), json_real(values->at(1)), json_real(values->at(2)),
                  json_real(values->at(3))};
}

// Holds a reference to the planned page, so it must not outlive the plan; layout builds one for
// each page and drops it after placing the blocks.
struct PageContext {
    int number;
    QString unit_id;
    const PlannedPage &planned;
};

// A block stands either for one item or for the page's items. With an item index the item range
// stays empty; without one it is taken from the page's first slice, and a page without slices gets
// neither.
BlockPlacement placement(const PageContext &page, const BlockTemplate &block, const RectMM &rect, const QString &style,
                         std::optional<int> item_index = std::nullopt) {
    return BlockPlacement{
        .page_number = page.number,
        .block_id = block.id,
        .block_type = block.type,
        .source = block.source,
        .rect = rect,
        .unit_id = page.unit_id,
        .item_index = item_index,
        .page_items = item_index || page.planned.slices.empty()
                          ? std::nullopt
                          : std::optional<std::pair<int, int>>(
                                {page.planned.slices.front().item_start, page.planned.slices.front().item_end}),
        .style = style};
}

// Gives the blocks equal shares of the height, from top to bottom in their given order, with the
// gap taken off each block's own share. Three blocks in 90 mm start at 0, 30 and 60 and are 28 mm
// high. When a share falls below the least height, neighbouring blocks overlap.
void stack(std::vector<BlockPlacement> &out, const PageContext &page, const Blocks &blocks, const RectMM &area,
           const QString &style) {
    if (blocks.empty()) return;
    const double share = area.height / static_cast<double>(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        const RectMM rect{area.x, area.y + static_cast<double>(i) * share, area.width,
                          std::max(LEAST_BLOCK_HEIGHT_MM, share - STACK_BLOCK_GAP_MM)};
        out.push_back(placement(page, *blocks[i], rect, style));
    }
}

// Places the header blocks and returns the body blocks with the body rectangle.
std::pair<Blocks, RectMM> split_header(std::vector<BlockPlacement> &out, const PageContext &page,
                                       const PageTemplate &page_template, const RectMM &content) {
    // Both lists hold pointers into the template's block vector and keep its order, so the
    // template must stay alive and unchanged until the page is placed.
    Blocks header, body;
    for (const BlockTemplate &block : page_template.blocks)
        (block.area == QStringLiteral("header") ? header : body).push_back(&block);
    if (header.empty()) return {body, content};
    // The header stack is kept shorter than the band, which leaves a gap above the body. With 250
    // mm of content the band is 14 mm, the stack gets 12, a single header block is 10 high and the
    // body starts at 14 with 236 mm left.
    const double band = std::min(HEADER_BAND_MM, HEADER_BAND_SHARE * content.height);
    stack(out, page, header, RectMM{content.x, content.y, content.width, band - HEADER_GAP_MM}, QStringLiteral("h2"));
    return {body, RectMM{content.x, content.y + band, content.width, content.height - band}};
}

// Looks up rows and columns in the same order as LayoutPlanner::grid_capacity, so that the cells
// drawn match the items planned for the page. A change to one lookup has to be made in the other
// as well.
std::pair<int, int> grid_size(const LayoutDefinition &definition, const PageTemplate &page_template,
                              const QJsonObject &options, int count) {
    QJsonValue rows, columns;
    if (const auto fixed = list_of(page_template.rules.value(QStringLiteral("fixed_grid")), 2)) {
        rows = fixed->at(0);
        columns = fixed->at(1);
    } else {
        rows = options.value(QStringLiteral("rows"));
        columns = options.value(QStringLiteral("columns"));
    }
    if (missing(rows) || missing(columns)) {
        const QJsonValue grid = page_template.rules.value(QStringLiteral("grid"));
        const auto by_format = grid.isObject() ? list_of(grid.toObject()
                                                             .value(QStringLiteral("defaults_by_format"))
                                                             .toObject()
                                                             .value(definition.page.format),
                                                         2)
                                               : std::nullopt;
        if (by_format) {
            if (missing(rows)) rows = by_format->at(0);
            if (missing(columns)) columns = by_format->at(1);
        } else {
            // With no format default, a nearly square grid is derived from the item count and
            // replaces both values. Seven items give 3 columns, the square root rounded up, and (7
            // + 2) / 3 = 3 rows. For a count of 0 the lower bounds keep it at 1 x 1.
            const int c = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count)))));
            columns = c;
            rows = std::max(1, (count + c - 1) / c);
        }
    }
    return {std::max(1, json_int(rows)), std::max(1, json_int(columns))};
}

void place_grid(std::vector<BlockPlacement> &out, const PageContext &page, const LayoutDefinition &definition,
                const PageTemplate &page_template, const QJsonObject &options, const RectMM &content) {
    const auto [body_blocks, body] = split_header(out, page, page_template, content);
    const PageSlice *slice = page.planned.slices.empty() ? nullptr : &page.planned.slices.front();
    const int count = slice ? slice->count() : 0;
    const auto [rows, columns] = grid_size(definition, page_template, options, count);
    const QJsonValue gap_value = options.value(QStringLiteral("gap_mm"));
    // Testing for the key lets an explicit gap of 0 stand, while an absent one gets the default.
    const double gap = options.contains(QStringLiteral("gap_mm")) ? json_real(gap_value) : DEFAULT_CELL_GAP_MM;
    // Gaps lie only between cells, hence one fewer than there are columns: a body 180 mm wide with
    // 3 columns and a gap of 3 gives cells of (180 - 6) / 3 = 58 mm.
    const double cell_width = (body.width - gap * (columns - 1)) / columns;
    const double cell_height = (body.height - gap * (rows - 1)) / rows;
    if (body_blocks.empty()) return;
    // Cells fill row by row; with 3 columns, item 4 of the page, counted from 0, lands in row 1,
    // column 1. A page with fewer items than cells leaves the last cells without blocks.
    for (int i = 0; i < count; ++i) {
        const int row = i / columns;
        const int column = i % columns;
        const RectMM cell = RectMM{body.x + column * (cell_width + gap), body.y + row * (cell_height + gap), cell_width,
                                   cell_height}
                                .inset(CELL_INSET_MM);
        // Heights are worked out per cell before anything is placed, because the other blocks
        // divide what headings and texts leave. A cell 60 mm high gives a heading 7.2, a text 13.8
        // and a single other block the remaining 39.
        const double heading = std::min(CELL_HEADING_MM, CELL_HEADING_SHARE * cell.height);
        const double text = std::min(CELL_TEXT_MM, CELL_TEXT_SHARE * cell.height);
        double fixed = 0;
        int others = 0;
        for (const BlockTemplate *block : body_blocks) {
            if (HEADING_TYPES.contains(block->type)) fixed += heading;
            else if (TEXT_TYPES.contains(block->type)) fixed += text;
            else ++others;
        }
        // The minimum is for all other blocks together, not for each. It applies when headings and
        // texts use up the cell, and the last blocks may then reach below its edge.
        const double other_share = others ? std::max(CELL_LEAST_REST_MM, cell.height - fixed) / others : 0.0;
        double y = cell.y;
        for (const BlockTemplate *block : body_blocks) {
            const bool is_heading = HEADING_TYPES.contains(block->type);
            const double share = is_heading ? heading : TEXT_TYPES.contains(block->type) ? text : other_share;
            const RectMM rect{cell.x, y, cell.width, std::max(LEAST_BLOCK_HEIGHT_MM, share - CELL_BLOCK_GAP_MM)};
            // The index counts within the unit's whole content, not the page: on a page with items
            // 4 to 8 the second cell carries 5. Override keys use the same number.
            out.push_back(placement(page, *block, rect, is_heading ? QStringLiteral("h3") : QStringLiteral("body"),
                                    slice->item_start + i));
            y += share;
        }
    }
}

// Flow and storyboard pages: the body blocks of one group in the first area, of the other in the
// second, or all of them in the whole body when a group is empty.
void place_two_groups(std::vector<BlockPlacement> &out, const PageContext &page, const PageTemplate &page_template,
                      const RectMM &content, const QStringList &second_types, const RectMM &first_share,
                      const RectMM &second_share) {
    const auto [body_blocks, body] = split_header(out, page, page_template, content);
    Blocks first, second;
    for (const BlockTemplate *block : body_blocks)
        (second_types.contains(block->type) ? second : first).push_back(block);
    // Without both groups there is nothing to set side by side, so the blocks stack over the whole
    // body and no empty column or band remains.
    if (first.empty() || second.empty()) {
        stack(out, page, body_blocks, body, QStringLiteral("body"));
        return;
    }
    const RectMM whole = body;
    // The shares are fractions of the body, not millimetres. For a body at x 20 and 170 wide, a
    // share starting at 0.65 with width 0.35 starts at 130.5 and is 59.5 wide.
    const auto area = [&whole](const RectMM &share) {
        return RectMM{whole.x + share.x * whole.width, whole.y + share.y * whole.height, share.width * whole.width,
                      share.height * whole.height};
    };
    stack(out, page, first, area(first_share), QStringLiteral("body"));
    stack(out, page, second, area(second_share), QStringLiteral("body"));
}

// Cuts off no header band: blocks of the header area are treated like the rest. A block's own
// rect_mm is used as page coordinates and is not shifted by the margins.
void place_free(std::vector<BlockPlacement> &out, const PageContext &page, const PageTemplate &page_template,
                const RectMM &content) {
    for (size_t i = 0; i < page_template.blocks.size(); ++i) {
        const BlockTemplate &block = page_template.blocks[i];
        std::optional<RectMM> rect = rect_of(block.options.value(QStringLiteral("rect_mm")));
        if (!rect) {
            // Blocks without a rectangle are inset further with each position, up to 15 percent of
            // the shorter side. In a content area of 100 x 160 the insets are 0, 4, 8, 12 and then
            // 15, so blocks from the fifth on share one rectangle.
            const double step = std::min({FREE_INSET_STEP_MM * static_cast<double>(i), FREE_INSET_SHARE * content.width,
                                          FREE_INSET_SHARE * content.height});
            rect = content.inset(step);
        }
        out.push_back(placement(page, block, *rect, QStringLiteral("body")));
    }
}

// Takes one map of rectangles: the unit's entry for this page, else the unit's general map, else
// the template's. The maps are not merged, so a block absent from the chosen map keeps its
// computed place even if a later map names it.
void apply_overrides(std::vector<BlockPlacement> &blocks, const QJsonObject &options, const PageTemplate &page_template,
                     int page_index) {
    QJsonValue chosen;
    const QJsonValue per_page = options.value(QStringLiteral("page_block_rects_mm"));
    // Keys are the page's position among the unit's own pages, counted from "0", not the printed
    // page number.
    if (per_page.isObject()) chosen = per_page.toObject().value(QString::number(page_index));
    // An empty map counts as not set and lets the next source apply. A non-empty value that is no
    // object stops the search and changes nothing.
    if (!truthy(chosen)) chosen = options.value(QStringLiteral("block_rects_mm"));
    if (!truthy(chosen)) chosen = page_template.rules.value(QStringLiteral("block_rects_mm"));
    if (!chosen.isObject()) return;
    const QJsonObject rects = chosen.toObject();
    for (BlockPlacement &block : blocks) {
        const QString key = PageGeometryEngine::placement_key(block);
        // A key for one item, such as "board:5", goes before the plain block id. On grid pages the
        // plain id matches the block in each cell and puts them all on the same rectangle. If the
        // item's entry is malformed, the plain id is not tried.
        const QJsonValue value = rects.contains(key) ? rects.value(key) : rects.value(block.block_id);
        if (const auto rect = rect_of(value)) block.rect = *rect;
    }
}

// Negative sides count as 0, so two of them cannot multiply into a positive area.
double area_of(const RectMM &r) { return std::max(0.0, r.width) * std::max(0.0, r.height); }

// Rectangles that only share an edge give 0, as do those apart in one direction; the sign test
// keeps two negative distances from passing as an overlap.
double overlap_of(const RectMM &a, const RectMM &b) {
    const double w = std::min(a.right(), b.right()) - std::max(a.x, b.x);
    const double h = std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0.0;
}

} // namespace

// Shrinks at most to the middle of the shorter side, so an ordinary rectangle never turns inside
// out: 10 x 40 inset by 8 moves in by 5 and becomes 0 x 30. A negative amount leaves it unchanged.
RectMM RectMM::inset(double amount) const {
    const double limit = std::max(0.0, std::min(width, height) / 2.0);
    const double a = std::min(std::max(0.0, amount), limit);
    return RectMM{x + a, y + a, width - 2 * a, height - 2 * a};
}

// The key under which apply_overrides looks for a rectangle, so its format is part of the layout
// settings: the block id alone, or with ":" and the item index for blocks in grid cells.
QString PageGeometryEngine::placement_key(const BlockPlacement &placement) {
    if (placement.item_index) return QStringLiteral("%1:%2").arg(placement.block_id).arg(*placement.item_index);
    return placement.block_id;
}

GeometryDocument PageGeometryEngine::layout(const BookPlan &book, const LayoutDefinition &definition,
                                            const LayoutPlan &page_plan) const {
    const PageSizeMM size = page_size_mm(definition.page.format, definition.page.orientation);
    const auto &[left, top, right, bottom] = definition.page.margins_mm;
    const RectMM content{left, top, size.width - left - right, size.height - top - bottom};

    // The pointers lead into the book's own vectors, which must not change during the call.
    QHash<QString, const ContentUnit *> units;
    for (const Chapter &chapter : book.chapters)
        for (const Section &section : chapter.sections)
            for (const ContentUnit &unit : section.units) units.insert(unit.id, &unit);

    GeometryDocument document{.book_id = book.id, .layout_id = definition.id};
    // Counts the pages met so far for each unit, which yields the page index for the overrides. A
    // unit's pages must therefore come in reading order.
    QHash<QString, int> pages_of_unit;
    for (const PlannedPage &planned : page_plan.pages) {
        GeometryPage page{.number = planned.number,
                          .width_mm = size.width,
                          .height_mm = size.height,
                          .template_id = planned.template_id,
                          .blank = planned.blank};
        // Blank pages keep their number and size but get no blocks. They leave before the template
        // lookup, so their template id is never looked up.
        if (planned.blank) {
            document.pages.push_back(std::move(page));
            continue;
        }
        const PageTemplate &page_template = definition.page_template(planned.template_id);
        const ContentUnit *unit = nullptr;
        QString unit_id;
        int page_index = 0;
        // Only the first slice decides the unit, its options and its items. A page without slices
        // is still laid out, with empty options and page index 0.
        if (!planned.slices.empty()) {
            unit_id = planned.slices.front().unit_id;
            unit = units.value(unit_id, nullptr);
            if (!unit) throw core::KeyError(QStringLiteral("Unknown content unit: %1").arg(unit_id));
            page_index = pages_of_unit[unit_id]++;
        }
        const QJsonObject options = unit ? unit->options : QJsonObject();
        const PageContext context{planned.number, unit_id, planned};
        switch (page_template.mode) {
        case LayoutMode::GRID: place_grid(page.blocks, context, definition, page_template, options, content); break;
        case LayoutMode::STORYBOARD:
            // The first rectangle is for the blocks that are not frames and lies below; frames
            // take the upper 70 percent, with 2 percent left between the two. Flow pages likewise
            // leave 3 percent of the width between text and floating blocks.
            place_two_groups(page.blocks, context, page_template, content, FRAME_TYPES, RectMM{0, 0.72, 1, 0.28},
                             RectMM{0, 0, 1, 0.70});
            break;
        case LayoutMode::FREE: place_free(page.blocks, context, page_template, content); break;
        case LayoutMode::FLOW:
            place_two_groups(page.blocks, context, page_template, content, FLOATING_TYPES, RectMM{0, 0, 0.62, 1},
                             RectMM{0.65, 0, 0.35, 1});
            break;
        }
        // Must follow the placing, since it rewrites rectangles of blocks that already exist and
        // adds none.
        apply_overrides(page.blocks, options, page_template, page_index);
        document.pages.push_back(std::move(page));
    }
    return document;
}

// Works on the final rectangles, overrides included. Only leaving the page is an error; small and
// overlapping blocks are warnings. The margins are not checked.
std::vector<GeometryIssue> validate_geometry(const GeometryDocument &document) {
    std::vector<GeometryIssue> issues;
    for (const GeometryPage &page : document.pages) {
        if (page.blank) continue;
        for (const BlockPlacement &block : page.blocks) {
            const RectMM &r = block.rect;
            // A block that ends exactly on the page's edge still passes.
            if (r.x < 0 || r.y < 0 || r.right() > page.width_mm || r.bottom() > page.height_mm)
                issues.push_back({QStringLiteral("error"),
                                  QStringLiteral("block_outside_page"),
                                  QStringLiteral("Block '%1' extends outside the page").arg(block.block_id),
                                  page.number,
                                  {block.block_id}});
            if (r.width < LEAST_BLOCK_SIDE_MM || r.height < LEAST_BLOCK_SIDE_MM)
                issues.push_back({QStringLiteral("warning"),
                                  QStringLiteral("block_too_small"),
                                  QStringLiteral("Block '%1' is smaller than 3 mm").arg(block.block_id),
                                  page.number,
                                  {block.block_id}});
        }
        for (size_t i = 0; i < page.blocks.size(); ++i) {
            // Starting after i compares each pair once and no block with itself.
            for (size_t j = i + 1; j < page.blocks.size(); ++j) {
                const BlockPlacement &a = page.blocks[i];
                const BlockPlacement &b = page.blocks[j];
                const double smaller = std::min(area_of(a.rect), area_of(b.rect));
                // A block without area cannot cover anything, and skipping it avoids a division by
                // zero.
                if (smaller <= 0) continue;
                // Blocks of 40 x 10 and 50 x 50 that share 10 x 10 give 100 / 400 = 0.25 and are
                // reported; a ratio of exactly 0.2 is not.
                if (overlap_of(a.rect, b.rect) / smaller > OVERLAP_RATIO)
                    issues.push_back({QStringLiteral("warning"),
                                      QStringLiteral("blocks_overlap"),
                                      QStringLiteral("Blocks '%1' and '%2' overlap").arg(a.block_id, b.block_id),
                                      page.number,
                                      {a.block_id, b.block_id}});
            }
        }
    }
    return issues;
}

} // namespace eklo::book::layouts
