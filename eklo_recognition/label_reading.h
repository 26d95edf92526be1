#pragma once
// The label kept from the reader's text for the writing at one point.
#include <QString>

namespace eklo::recognition {

// The label in `reading` for writing of `glyphs` ink components in a box `width` by `height`
// pixels. The box holds one glyph when it has at most one component or, unless the reading is all
// digits, is narrower than two characters of that height (0.75 of it); a reading of several characters is then cut to one:
// brackets, quotes and other signs are dropped, then stroke-like guesses (I, l, i, j, J, 1, |) give
// way to any other character, and of those left the last, the reader's best guess, is kept. A run
// of digits stays whole as a number when the box is wide enough for all of them (0.375 of the
// height per digit). A reading of several glyphs stays as it is, except the same letter read
// twice ("xX"), which is one letter.
QString label_from_reading(const QString &reading, int glyphs, int width, int height);

} // namespace eklo::recognition
