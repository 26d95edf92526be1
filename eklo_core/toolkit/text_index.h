#pragma once
// Positions in a TaggedText: lines counted from 1, columns from 0.
//
// A column counts characters (Unicode code points), so a Cyrillic letter, a CJK ideograph, a Go
// symbol such as ❶ or ▲ and an emoji such as 📄 (two UTF-16 units) are one column each; an embedded
// widget or image is one column too. Extracted text is a QString (UTF-16), so code that searches it
// maps the found offsets back with TaggedText::index_of_offset().
#include <QString>
#include <QStringView>
#include <compare>

namespace eklo::toolkit {

struct TextIndex {
    int line = 1;
    int column = 0;
    // "line.column", e.g. "3.14".
    QString to_string() const { return QStringLiteral("%1.%2").arg(line).arg(column); }
    auto operator<=>(const TextIndex &) const = default;
};

// UTF-16 offset of the given column in a line's text; columns past the end give the line's length.
int offset_of_column(QStringView line, int column);
// Column of a UTF-16 offset; an offset inside a surrogate pair counts as the pair's column.
int column_of_offset(QStringView line, int offset);
// Number of columns of a text.
int column_count(QStringView text);

} // namespace eklo::toolkit
