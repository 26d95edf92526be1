/*
 * Looks the format up by its exact, case-sensitive name, starting from the table's first entry so
 * that an unknown name still yields a size.
 */
#include "eklo_book/layouts/page_sizes.h"

namespace eklo::book::layouts {

PageSizeMM page_size_mm(const QString &format, const QString &orientation) {
    std::pair<double, double> size = PAGE_SIZES_MM[0].second;
    for (const auto &[name, dims] : PAGE_SIZES_MM) {
        if (format == QLatin1String(name)) size = dims;
    }
    if (orientation == QStringLiteral("landscape")) return {size.second, size.first};
    return {size.first, size.second};
}

} // namespace eklo::book::layouts
