#pragma once
// Page sizes of the book formats in millimetres, shared by measurement, geometry and the
// problem-book generator.
#include <QString>

#include <array>
#include <utility>

namespace eklo::book::layouts {

struct PageSizeMM {
    double width = 0;
    double height = 0;
    bool operator==(const PageSizeMM &) const = default;
};

// Width x height in portrait orientation.
inline constexpr std::array<std::pair<const char *, std::pair<double, double>>, 4> PAGE_SIZES_MM = {{
    {"A4", {210.0, 297.0}},
    {"A5", {148.0, 210.0}},
    {"A6", {105.0, 148.0}},
    {"A7", {74.0, 105.0}},
}};

// The format's size (A4 for a name not in the table), width and height swapped for "landscape".
PageSizeMM page_size_mm(const QString &format, const QString &orientation);

} // namespace eklo::book::layouts
