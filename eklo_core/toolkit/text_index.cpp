/*
 * Converts between columns, counted in code points, and UTF-16 offsets by walking the line from
 * its start, so the cost grows with the position.
 */
#include "eklo_core/toolkit/text_index.h"

namespace eklo::toolkit {

namespace {
// A lone surrogate is no pair and counts as one column.
bool starts_pair(QStringView s, int i) {
    return i + 1 < s.size() && s[i].isHighSurrogate() && s[i + 1].isLowSurrogate();
}
} // namespace

int offset_of_column(QStringView line, int column) {
    int offset = 0;
    for (int c = 0; c < column && offset < line.size(); ++c) offset += starts_pair(line, offset) ? 2 : 1;
    return offset;
}

int column_of_offset(QStringView line, int offset) {
    int column = 0;
    int i = 0;
    while (i < offset && i < line.size()) {
        const int step = starts_pair(line, i) ? 2 : 1;
        // For 📄 and offset 1, 0 + 2 > 1 stops at column 0.
        if (i + step > offset) break; // inside a pair
        i += step;
        ++column;
    }
    return column;
}

int column_count(QStringView text) { return column_of_offset(text, int(text.size())); }

} // namespace eklo::toolkit
