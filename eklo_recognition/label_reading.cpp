#include "eklo_recognition/label_reading.h"

#include <algorithm>

namespace eklo::recognition {

namespace {
// The reader's guesses for a bracket or a bar beside a glyph.
const QString STROKE_LIKE = QStringLiteral("IlijJ1|");

constexpr double ONE_CHARACTER_WIDTH = 0.75; // of the height: wider holds at least two
constexpr double DIGIT_WIDTH = 0.375;        // of the height, with the space between digits

bool all_digits(const QString &s) {
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}
} // namespace

QString label_from_reading(const QString &reading, int glyphs, int width, int height) {
    if (reading.size() <= 1) return reading;
    // Digits of several components are a number even in a narrow box ("11").
    const bool several_glyphs = glyphs >= 2 && (width >= ONE_CHARACTER_WIDTH * height || all_digits(reading));
    if (several_glyphs) {
        if (reading.size() == 2 && reading[0].isLetter() && reading[0].toLower() == reading[1].toLower())
            return reading.right(1);
        return reading;
    }
    QString valid;
    for (QChar c : reading)
        if (c.isLetterOrNumber()) valid += c;
    if (valid.size() <= 1) return valid;
    if (all_digits(valid) && width >= DIGIT_WIDTH * valid.size() * height) return valid;
    QString firm;
    for (QChar c : valid)
        if (!STROKE_LIKE.contains(c)) firm += c;
    return (firm.isEmpty() ? valid : firm).right(1);
}

} // namespace eklo::recognition
