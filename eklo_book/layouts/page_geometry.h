#pragma once
// The page geometry engine: a layout plan becomes block rectangles in millimetres (origin at the
// top left of the page, y downwards), one placement per block of the page template and per
// content item on grid pages, by fixed proportions; the unit's stored rectangles override them.
// validate_geometry reports blocks outside the page, too small or overlapping.
#include "eklo_book/layouts/layout_plan.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace eklo::book::layouts {

struct RectMM {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double right() const { return x + width; }
    double bottom() const { return y + height; }
    // Shrunk by the amount on every side, the amount kept between 0 and half the smaller side.
    RectMM inset(double amount) const;
    bool operator==(const RectMM &) const = default;
};

struct BlockPlacement {
    int page_number = 1;
    QString block_id = {};
    QString block_type = {};
    QString source = {};
    RectMM rect = {};
    QString unit_id = {};
    std::optional<int> item_index = {}; // grid cells: the item's index within the whole unit
    // Blocks of other pages: the items of the unit the page holds, [first, end). A text block shows
    // all of them, so none is lost when a page holds several.
    std::optional<std::pair<int, int>> page_items = {};
    QString style = QStringLiteral("body");
    bool operator==(const BlockPlacement &) const = default;
};

struct GeometryPage {
    int number = 1;
    double width_mm = 0;
    double height_mm = 0;
    QString template_id = {};
    std::vector<BlockPlacement> blocks = {};
    bool blank = false;
};

struct GeometryDocument {
    QString book_id = {};
    QString layout_id = {};
    std::vector<GeometryPage> pages = {};
};

struct GeometryIssue {
    QString level = {}; // "error" or "warning"
    QString code = {};
    QString message = {};
    int page_number = 1;
    QStringList block_ids = {};
    bool operator==(const GeometryIssue &) const = default;
};

class PageGeometryEngine {
public:
    // The definition is the effective one. Throws core::KeyError "Unknown page template: {id}" or
    // "Unknown content unit: {unit_id}", and core::ValueError for option values that hold no number.
    GeometryDocument layout(const BookPlan &book, const LayoutDefinition &definition,
                            const LayoutPlan &page_plan) const;

    // "{block_id}:{item_index}" for grid cells, else the block id.
    static QString placement_key(const BlockPlacement &placement);
};

// The issues of every non-blank page in order; never throws.
std::vector<GeometryIssue> validate_geometry(const GeometryDocument &document);

} // namespace eklo::book::layouts
