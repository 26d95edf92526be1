// The label kept from the reader's text: one glyph read as several characters, against numbers
// and letters of several glyphs that stay as read.
#include "eklo_recognition/label_reading.h"

#include <gtest/gtest.h>

using namespace eklo::recognition;

namespace {

struct ReadingCase {
    int glyphs, width, height;
    QString reading, label;
};

TEST(LabelFromReading, OneGlyphKeepsOneCharacterNumbersOfSeveralStay) {
    const ReadingCase cases[] = {
        // One letter with pieces of its erased lines or brackets read beside it.
        {1, 14, 20, "(A", "A"},
        {1, 14, 20, "A'|", "A"},
        {1, 14, 20, "lAl", "A"},
        {1, 14, 20, "IAl", "A"},
        {1, 14, 20, "Al", "A"},
        {1, 12, 20, "4)", "4"},
        {1, 12, 20, "41", "4"},
        {1, 12, 20, "(4)", "4"},
        // The reader's last guess where no character is a stroke, or all are.
        {1, 14, 20, "xX", "X"},
        {1, 14, 20, "CBD", "D"},
        {1, 6, 20, "Il", "l"},
        // Narrow: a letter of two components (the dot of an i).
        {2, 6, 20, "li", "i"},
        // A digit run in a box wide enough for it is a number, even if its digits touch.
        {1, 18, 20, "10", "10"},
        {1, 26, 20, "100", "100"},
        {1, 18, 20, "100", "0"},
        // Several glyphs: numbers stay whole, narrow ones too; the same letter twice is one.
        {2, 20, 20, "10", "10"},
        {2, 13, 20, "11", "11"},
        {3, 30, 20, "123", "123"},
        {3, 30, 20, "999", "999"},
        {2, 20, 20, "aA", "A"},
        {2, 20, 20, "AB", "AB"},
        // Nothing to trim.
        {1, 14, 20, "", ""},
        {1, 14, 20, "B", "B"},
        {1, 14, 20, "()", ""},
    };
    for (const ReadingCase &c : cases)
        EXPECT_EQ(label_from_reading(c.reading, c.glyphs, c.width, c.height), c.label)
            << c.reading.toStdString() << " glyphs " << c.glyphs << " width " << c.width;
}

} // namespace
