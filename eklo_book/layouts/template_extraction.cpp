/*
 * Turns measured pages into free-mode page templates. Samples are grouped by diagram count, rows,
 * columns, text band and orientation, and larger groups come out first. Within a group the boxes
 * are averaged as page fractions, and their spread together with the number of pages gives the
 * confidence. The averages are then scaled to the definition's page. Where the pages had text,
 * free_text_rect looks for room around the averaged boxes, since a sample carries a text length
 * but no text position.
 */
#include "eklo_book/layouts/template_extraction.h"

#include "eklo_book/layouts/page_sizes.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace eklo::book::layouts {

namespace {

// This and the next four constants are fractions of the page, not sample units: on a page 595
// wide, 0.12 is 71.4.
constexpr double GROUP_TOLERANCE = 0.12;
constexpr double PAGE_MARGIN = 0.04;
constexpr double DIAGRAM_GAP = 0.02;
constexpr double MIN_TEXT_WIDTH = 0.18;
constexpr double MIN_TEXT_HEIGHT = 0.1;
constexpr int LONG_TEXT = 500;

using Signature = std::tuple<int, int, int, int, QString>; // diagrams, rows, columns, text band, orientation

// Rows and columns are counted from box centres, so boxes of different sizes on one line still
// share a row. Centres at x 0.25 and 0.75 make two columns, as 0.5 exceeds the tolerance. A square
// page counts as portrait.
Signature signature_of(const PageMarkupSample &sample) {
    std::vector<double> columns, rows;
    for (const MarkupDiagram &d : sample.diagrams) {
        columns.push_back((d.x0 + d.x1) / (2 * sample.width));
        rows.push_back((d.y0 + d.y1) / (2 * sample.height));
    }
    const int band = sample.text_length <= 0 ? 0 : sample.text_length < LONG_TEXT ? 1 : 2;
    return {int(sample.diagrams.size()), value_group_count(rows), value_group_count(columns), band,
            sample.width > sample.height ? QStringLiteral("landscape") : QStringLiteral("portrait")};
}

UnitRect normalised(const MarkupDiagram &d, const PageMarkupSample &sample) {
    return {d.x0 / sample.width, d.y0 / sample.height, (d.x1 - d.x0) / sample.width, (d.y1 - d.y0) / sample.height};
}

QJsonArray in_mm(const UnitRect &r, double width_mm, double height_mm) {
    return QJsonArray{r[0] * width_mm, r[1] * height_mm, r[2] * width_mm, r[3] * height_mm};
}

} // namespace

int value_group_count(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    int groups = 1;
    double last = values.front();
    for (double v : values) {
        // The comparison is with the preceding value, not the start of the group, so close values
        // chain: 0.1, 0.2 and 0.3 make one group though they span 0.2.
        if (v - last > GROUP_TOLERANCE) ++groups;
        last = v;
    }
    return groups;
}

std::optional<UnitRect> free_text_rect(const std::vector<UnitRect> &diagrams) {
    if (diagrams.empty()) return UnitRect{PAGE_MARGIN, PAGE_MARGIN, 1 - 2 * PAGE_MARGIN, 1 - 2 * PAGE_MARGIN};
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    for (const UnitRect &r : diagrams) {
        left = std::min(left, r[0]);
        top = std::min(top, r[1]);
        right = std::max(right, r[0] + r[2]);
        bottom = std::max(bottom, r[1] + r[3]);
    }
    const double inner = PAGE_MARGIN + DIAGRAM_GAP;
    // With bottom at 0.6, the place below starts at 0.62 and is 0.34 high, ending at the lower
    // margin, 0.96. The side places are only as high as the box around all diagrams.
    const std::array<UnitRect, 4> places = {
        UnitRect{PAGE_MARGIN, PAGE_MARGIN, 1 - 2 * PAGE_MARGIN, top - inner},
        UnitRect{PAGE_MARGIN, bottom + DIAGRAM_GAP, 1 - 2 * PAGE_MARGIN, 1 - PAGE_MARGIN - DIAGRAM_GAP - bottom},
        UnitRect{PAGE_MARGIN, top, left - inner, bottom - top},
        UnitRect{right + DIAGRAM_GAP, top, 1 - PAGE_MARGIN - DIAGRAM_GAP - right, bottom - top}};
    std::optional<UnitRect> best;
    for (const UnitRect &place : places) {
        // Sizes go negative where diagrams reach the page edge. They must be dropped before areas
        // are compared, as two negative sides would multiply to a positive area.
        if (place[2] < MIN_TEXT_WIDTH || place[3] < MIN_TEXT_HEIGHT) continue;
        if (!best || place[2] * place[3] > (*best)[2] * (*best)[3]) best = place;
    }
    return best;
}

std::vector<ExtractedTemplateCandidate> extract_template_candidates(const std::vector<PageMarkupSample> &samples,
                                                                    const LayoutDefinition &definition) {
    std::map<Signature, std::vector<const PageMarkupSample *>> groups;
    for (const PageMarkupSample &sample : samples)
        if (!sample.diagrams.empty() || sample.text_length > 0) groups[signature_of(sample)].push_back(&sample);
    std::vector<std::pair<Signature, std::vector<const PageMarkupSample *>>> ordered(groups.begin(), groups.end());
    // The map yields signatures in ascending order, and the stable sort keeps that order among
    // groups of equal size.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto &a, const auto &b) { return a.second.size() > b.second.size(); });

    const PageSizeMM page = page_size_mm(definition.page.format, definition.page.orientation);
    std::vector<ExtractedTemplateCandidate> out;
    int serial = 0;
    for (const auto &[signature, members] : ordered) {
        ++serial;
        const auto &[n, rows, columns, band, orientation] = signature;
        std::vector<UnitRect> averages;
        std::vector<double> deviations;
        // Boxes are paired by their index, so members must list them in the same order for a mean
        // to describe one box. The signature holds the diagram count, so index k exists in every
        // member.
        for (int k = 0; k < n; ++k) {
            UnitRect mean{0, 0, 0, 0};
            std::vector<UnitRect> rects;
            for (const PageMarkupSample *sample : members)
                rects.push_back(normalised(sample->diagrams[size_t(k)], *sample));
            for (const UnitRect &r : rects)
                for (size_t c = 0; c < 4; ++c) mean[c] += r[c] / double(rects.size());
            for (size_t c = 0; c < 4; ++c) {
                double sum = 0;
                for (const UnitRect &r : rects) sum += (r[c] - mean[c]) * (r[c] - mean[c]);
                // Dividing by the count, not the count less one, gives a group of one page a
                // deviation of 0.
                deviations.push_back(std::sqrt(sum / double(rects.size())));
            }
            averages.push_back(mean);
        }
        double mean_deviation = 0;
        for (double d : deviations) mean_deviation += d / double(deviations.size());
        // The score reaches 0 at a mean deviation of 0.125. A text-only group has no deviations
        // and scores 1.
        const double coordinate_score = deviations.empty() ? 1.0 : std::max(0.0, 1 - 8 * mean_deviation);
        // One page gives 0.5, four or more give 1. A single page thus reaches at most 0.55 + 0.45
        // * 0.5 = 0.775, and about 0.659 after the text factor below.
        const double support_score = std::min(1.0, std::sqrt(double(members.size()) / 4.0));
        double confidence = coordinate_score * (0.55 + 0.45 * support_score);
        QStringList notes{QStringLiteral("Measured from %1 page(s).").arg(members.size())};
        if (band != 0) {
            confidence *= 0.85;
            notes << QStringLiteral("Text coordinates are inferred from the free page area.");
        }

        PageTemplate t;
        // The serial keeps ids apart when groups differ just in text band or orientation, which
        // the id does not show.
        t.id = QStringLiteral("extracted_%1d_%2x%3_%4").arg(n).arg(rows).arg(columns).arg(serial);
        t.name = QStringLiteral("Extracted %1 diagrams, %2x%3").arg(n).arg(rows).arg(columns);
        t.accepts = {ContentKind::ARTICLE, ContentKind::DIAGRAM_GROUP, ContentKind::MIXED};
        t.mode = LayoutMode::FREE;
        QJsonObject rects;
        for (int i = 1; i <= n; ++i) {
            const QString id = QStringLiteral("diagram_%1").arg(i);
            t.blocks.push_back(BlockTemplate{id, QStringLiteral("go_diagram"), QStringLiteral("page.%1").arg(id)});
            rects[id] = in_mm(averages[size_t(i - 1)], page.width, page.height);
        }
        if (band != 0) {
            if (const std::optional<UnitRect> text = free_text_rect(averages)) {
                t.blocks.push_back(
                    BlockTemplate{QStringLiteral("text"), QStringLiteral("text_flow"), QStringLiteral("page.text")});
                rects[QStringLiteral("text")] = in_mm(*text, page.width, page.height);
            } else {
                notes << QStringLiteral("No reliable free text rectangle was found.");
                confidence *= 0.8;
            }
        }
        QJsonArray source_pages;
        std::vector<int> numbers;
        for (const PageMarkupSample *sample : members) {
            source_pages.append(sample->page_number);
            numbers.push_back(sample->page_number);
        }
        t.rules = QJsonObject{{QStringLiteral("block_rects_mm"), rects},
                              {QStringLiteral("extraction"),
                               QJsonObject{{QStringLiteral("source_pages"), source_pages},
                                           {QStringLiteral("confidence"), std::round(confidence * 10000) / 10000},
                                           {QStringLiteral("text_geometry"),
                                            band != 0 ? QStringLiteral("inferred") : QStringLiteral("none")}}}};
        out.push_back({t, numbers, std::clamp(confidence, 0.0, 1.0), notes});
    }
    return out;
}

} // namespace eklo::book::layouts
