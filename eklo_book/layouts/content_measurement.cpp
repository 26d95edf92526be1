/*
 * Estimates how a content unit falls onto pages without drawing it. measure takes the printable
 * area from page size and margins, then branches on the template's mode: storyboards split a frame
 * count, free layouts hand out items page by page, and other modes become a list of item heights
 * that flow_pages stacks. Settings come from JSON mappings, with a default where a key is missing.
 * The measurer keeps no state between calls.
 */
#include "eklo_book/layouts/content_measurement.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace eklo::book::layouts {

namespace {

// Floor for both printable sides. It keeps the divisions by printable height further down away
// from zero when the margins eat up the page.
constexpr double LEAST_PRINTABLE_MM = 20.0;
// No item counts as less than this, so in flow_pages a used height above zero means that the open
// page holds at least one item.
constexpr double LEAST_ITEM_HEIGHT_MM = 4.0;

// The first of the mappings holding the key, as the key's value.
std::optional<QJsonValue> first_present(std::initializer_list<const QJsonObject *> sources, const char *key) {
    const QString name = QLatin1String(key);
    // The list order is the priority. A key that holds null still counts as present and hides the
    // later mappings.
    for (const QJsonObject *source : sources) {
        if (source->contains(name)) return source->value(name);
    }
    return std::nullopt;
}

QJsonObject metadata_json(const ContentBatch &batch) { return QJsonObject::fromVariantMap(batch.metadata()); }

QJsonObject body_style(const LayoutDefinition &definition) {
    return definition.styles.value(QStringLiteral("body")).toObject();
}

// The fallback stands in for a missing key only; a value that is present goes to json_real
// whatever its type.
double real_or(const QJsonObject &o, const char *key, double fallback) {
    const auto v = first_present({&o}, key);
    return v ? json_real(*v) : fallback;
}

QString item_text(const QVariant &value) {
    if (value.isNull() || !value.isValid()) return {};
    return json_text(QJsonValue::fromVariant(value));
}

bool is_mapping(const QVariant &item) {
    return item.typeId() == QMetaType::QVariantMap || item.typeId() == QMetaType::QVariantHash;
}

bool is_list(const QVariant &value) {
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
}

PageMeasurement page(int start, int end, double fill, const QString &note) {
    return PageMeasurement{.item_start = start, .item_end = end, .fill_ratio = fill, .note = note};
}

// Cuts the frame count into runs of per_page, so page ranges count frames rather than batch items.
// Seven frames at three per page give 0-3, 3-6 and 6-7. Without a configured height a frame takes
// its even share of the page, so the last page is then one third full. A count of zero gives no
// pages.
std::vector<PageMeasurement> storyboard_pages(const PageTemplate &page_template, const ContentUnit &unit,
                                              const ContentBatch &batch, double printable_height) {
    const QJsonObject metadata = metadata_json(batch);
    const auto frames = first_present({&unit.options, &unit.source, &metadata}, "frame_count");
    const int frame_count = frames ? json_int(*frames) : batch.count();
    const auto per_page_value = first_present({&unit.options, &page_template.rules}, "frames_per_page");
    // At least one frame per page, since a step of zero would never end the loop and the default
    // height divides by this number.
    const int per_page = std::max(1, per_page_value ? json_int(*per_page_value) : 3);
    const auto height_value = first_present({&unit.options, &page_template.rules}, "frame_height_mm");
    const double frame_height = height_value ? json_real(*height_value) : printable_height / per_page;

    std::vector<PageMeasurement> pages;
    for (int start = 0; start < frame_count; start += per_page) {
        const int end = std::min(start + per_page, frame_count);
        // Capped because a configured frame height can add up to more than the page.
        const double fill = std::min(1.0, (end - start) * frame_height / printable_height);
        pages.push_back(
            page(start, end, fill, QStringLiteral("Estimated storyboard frames %1-%2").arg(start + 1).arg(end)));
    }
    return pages;
}

std::vector<PageMeasurement> free_pages(const ContentUnit &unit, const ContentBatch &batch) {
    const auto count_value = first_present({&unit.options}, "page_count");
    const int page_count = std::max(1, count_value ? json_int(*count_value) : batch.count());
    const double fill = std::clamp(real_or(unit.options, "estimated_fill", 0.75), 0.05, 1.0);
    const int count = batch.count();
    std::vector<PageMeasurement> pages;
    for (int i = 0; i < page_count; ++i) {
        // Pages beyond the last item repeat it: two items on four pages give 0-1, 1-2, 1-2, 1-2.
        // For an empty batch the outer max turns -1 into 0, and the range is the empty 0-0.
        const int start = std::max(0, std::min(i, count - 1));
        pages.push_back(page(start, std::min(i + 1, count), fill, QStringLiteral("Manual page geometry")));
    }
    return pages;
}

// Stacks items greedily in order. With 200 mm printable and heights 120, 90 and 450, the second
// item would reach 210, so page 0-1 closes at 0.6 and page 1-2 at 0.45. The third item then
// becomes three fragments filled 1, 1 and 0.25.
std::vector<PageMeasurement> flow_pages(const std::vector<double> &heights, double printable_height) {
    const QString note = QStringLiteral("Estimated text and diagram flow");
    std::vector<PageMeasurement> pages;
    int start = 0;
    double used = 0.0;
    // Resets the used height but not start; the caller must move start to the first item of the
    // next page.
    const auto close = [&](int end) {
        pages.push_back(page(start, end, used / printable_height, note));
        used = 0.0;
    };
    for (int i = 0; i < static_cast<int>(heights.size()); ++i) {
        const double height = std::max(heights[i], LEAST_ITEM_HEIGHT_MM);
        if (height > printable_height) {
            // An oversized item begins on a fresh page, so whatever is already stacked is closed
            // first.
            if (used > 0) close(i);
            const int fragments = static_cast<int>(std::ceil(height / printable_height));
            for (int k = 1; k <= fragments; ++k) {
                const double left = height - (k - 1) * printable_height;
                PageMeasurement fragment = page(i, i + 1, std::min(printable_height, left) / printable_height,
                                                QStringLiteral("Continued content (%1/%2)").arg(k).arg(fragments));
                fragment.fragment_index = k;
                fragment.fragment_count = fragments;
                pages.push_back(fragment);
            }
            // The used height is still zero here, so the next item opens a new page instead of
            // sharing the last fragment's page.
            start = i + 1;
            continue;
        }
        // The test on used keeps an empty page from being closed. An item that fits exactly stays
        // on the page.
        if (used > 0 && used + height > printable_height) {
            close(i);
            start = i;
        }
        used += height;
    }
    if (used > 0) close(static_cast<int>(heights.size()));
    return pages;
}

} // namespace

PageSizeMM HeuristicContentMeasurer::printable_area(const LayoutDefinition &definition) {
    const PageSizeMM size = page_size_mm(definition.page.format, definition.page.orientation);
    // The margins are stored in the order left, top, right, bottom, and the subtractions below
    // depend on it.
    const auto &[left, top, right, bottom] = definition.page.margins_mm;
    return {std::max(LEAST_PRINTABLE_MM, size.width - left - right),
            std::max(LEAST_PRINTABLE_MM, size.height - top - bottom)};
}

double HeuristicContentMeasurer::estimated_item_height(const LayoutDefinition &definition, const ContentUnit &unit,
                                                       const QVariant &item, double printable_width) {
    // The texts an item prints: each field it has starts a line of its own. An item given as an
    // object holds a title and a text, not six fields of which four are empty lines.
    QStringList texts;
    int diagrams = 0;
    if (is_mapping(item)) {
        const QVariantMap fields = item.toMap();
        for (const char *key : {"title", "text", "question", "explanation", "commentary", "caption"})
            if (QString field = item_text(fields.value(QLatin1String(key))); !field.isEmpty()) texts << field;
        const QVariant listed = fields.value(QStringLiteral("diagrams"));
        if (is_list(listed)) diagrams += static_cast<int>(listed.toList().size());
        // The count adds to the listed diagrams: two in the list and a diagram_count of 1 make
        // three.
        const QVariant counted = fields.value(QStringLiteral("diagram_count"));
        if (counted.isValid() && !counted.isNull()) diagrams += json_int(QJsonValue::fromVariant(counted));
    } else {
        texts << item_text(item);
    }
    const QJsonObject style = body_style(definition);
    const double font_mm = real_or(style, "size_pt", 8.0) * 25.4 / 72.0;
    const double spacing = real_or(style, "line_spacing", 1.15);
    // Estimates a character as 0.52 of the font size, at least 1.2 mm. At 8 pt the font is 2.82 mm
    // high and a character 1.47 mm wide, so 150 mm hold 102 characters.
    const int per_line = std::max(12, static_cast<int>(std::floor(printable_width / std::max(1.2, 0.52 * font_mm))));
    int lines = 0;
    for (const QString &text : std::as_const(texts)) {
        // Counts code points, so a character stored as a surrogate pair is not counted twice.
        const auto length = static_cast<double>(text.toUcs4().size());
        // At 102 characters per line, 250 characters take three lines, and each line break adds
        // one more.
        lines += std::max(1, static_cast<int>(std::ceil(length / per_line))) + static_cast<int>(text.count('\n'));
    }
    // An object with no printable field leaves the list of texts empty and still takes one line.
    lines = std::max(1, lines);
    // Three lines at the defaults give 8 + 3 * 2.82 * 1.15, about 17.7 mm; one diagram raises that
    // to about 75.7 mm.
    return real_or(unit.options, "fixed_height_mm", 8.0) + lines * font_mm * spacing +
           diagrams * real_or(unit.options, "diagram_height_mm", 58.0);
}

std::vector<PageMeasurement> HeuristicContentMeasurer::measure(const LayoutDefinition &definition,
                                                               const PageTemplate &page_template,
                                                               const ContentUnit &unit, const ContentBatch &batch) {
    const PageSizeMM printable = printable_area(definition);
    if (page_template.mode == LayoutMode::STORYBOARD)
        return storyboard_pages(page_template, unit, batch, printable.height);
    if (page_template.mode == LayoutMode::FREE) return free_pages(unit, batch);
    std::vector<double> heights;
    if (batch.has_items()) {
        for (const QVariant &item : batch.items())
            heights.push_back(estimated_item_height(definition, unit, item, printable.width));
    } else {
        // Without items each counted entry gets the same height. At 70 mm, a 200 mm page takes
        // two, as a third would reach 210.
        heights.assign(batch.count(), real_or(unit.options, "estimated_item_height_mm", 70.0));
    }
    return flow_pages(heights, printable.height);
}

BookLayoutEngine measured_layout_engine() {
    return BookLayoutEngine(LayoutPlanner(std::make_shared<HeuristicContentMeasurer>()));
}

} // namespace eklo::book::layouts
