#pragma once
// The DGR mark table: characters of DGR cells (code page 1251 glyphs) that stand for SGF marks.
// Every other character is a plain label.
#include <QChar>
#include <QString>

namespace eklo::problems::dgr {

struct DgrMark {
    char16_t character;
    const char *property;
};

inline constexpr DgrMark DGR_MARKS[] = {
    {u'\u00B0', "SQ"}, // "°" square
    {u'\u00B1', "TR"}, // "±" triangle
    {u'\u0456', "MA"}, // "і" cross
    {u'\u0491', "CR"}, // "ґ" circle
};

inline constexpr char16_t DGR_CROSS = u'\u0456';
inline constexpr char16_t DGR_CIRCLE = u'\u0491';

// "SQ", "TR", "MA" or "CR" for a mark character, an empty text for any other.
QString dgr_mark_property(QChar character);

} // namespace eklo::problems::dgr
