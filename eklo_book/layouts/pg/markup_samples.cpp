/*
 * Reads page texts and diagram links with one query and folds the rows into one sample per page
 * number. The ordered map both merges rows of the same page and yields the samples in page order,
 * after which each sample gets its size.
 */
#include "eklo_book/layouts/pg/markup_samples.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_core/errors.h"

#include <map>

namespace eklo::book::layouts {

namespace {

constexpr double DEFAULT_WIDTH = 595;
constexpr double DEFAULT_HEIGHT = 842;

} // namespace

std::vector<PageMarkupSample> load_postgres_markup_samples(const ConnectionPtr &connection, const QString &schema,
                                                           qint64 book_id, const PageSizeProvider &page_size_provider) {
    if (!is_identifier(schema)) throw core::ValueError(QStringLiteral("Invalid PostgreSQL schema: '%1'").arg(schema));
    // Left joins keep pages without text or links. Grouping by link folds the translations: texts
    // of 300 and 420 characters with three links make six joined rows but three results, each with
    // length 420. The schema is inserted as text because a name cannot be a bound parameter.
    const auto rows = connection
                          ->run(QStringLiteral(
                                    "SELECT p.page_number, COALESCE(MAX(char_length(t.content)), 0), l.x0, l.y0, l.x1, "
                                    "l.y1, COALESCE(l.position_on_page, 0), l.link_id FROM %1.book_pages p "
                                    "LEFT JOIN %1.page_translations t ON t.page_id = p.page_id "
                                    "LEFT JOIN %1.page_diagram_links l ON l.page_id = p.page_id WHERE p.book_id = ? "
                                    "GROUP BY p.page_number, l.x0, l.y0, l.x1, l.y1, l.position_on_page, l.link_id "
                                    "ORDER BY p.page_number, COALESCE(l.position_on_page, 0), l.link_id")
                                    .arg(schema),
                                {book_id})
                          .rows;
    std::map<int, PageMarkupSample> pages;
    for (const QVariantList &row : rows) {
        const int number = row.value(0).toInt();
        PageMarkupSample &sample = pages[number];
        sample.page_number = number;
        // Several page rows may share a number, so the longest text over all of them is kept. This
        // runs before the box check, so a page without diagrams still gets its sample.
        sample.text_length = std::max(sample.text_length, row.value(1).toInt());
        bool complete = true;
        for (int c = 2; c <= 5; ++c) complete = complete && !row.value(c).isNull();
        if (!complete) continue;
        const MarkupDiagram box{row.value(2).toDouble(), row.value(3).toDouble(), row.value(4).toDouble(),
                                row.value(5).toDouble()};
        if (box.x1 > box.x0 && box.y1 > box.y0) sample.diagrams.push_back(box);
    }
    std::vector<PageMarkupSample> out;
    out.reserve(pages.size());
    for (auto &[number, sample] : pages) {
        double width = 0, height = 0;
        if (page_size_provider) std::tie(width, height) = page_size_provider(number);
        else std::tie(width, height) = std::pair{DEFAULT_WIDTH, DEFAULT_HEIGHT};
        // Each side falls back by itself: a provider answer of 0 by 700 becomes 595 by 700.
        sample.width = width > 0 ? width : DEFAULT_WIDTH;
        sample.height = height > 0 ? height : DEFAULT_HEIGHT;
        out.push_back(std::move(sample));
    }
    return out;
}

} // namespace eklo::book::layouts
