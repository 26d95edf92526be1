#pragma once
// Marks and labels on the points of a detected grid. Marks (triangle, square, circle, cross) are
// told by the shape of their outline; numbers and letters are read by Tesseract one point at a
// time, light-on-dark numbers of black stones inverted first, with a whitelist for each kind; the
// numbers of a board are then read against their sequence (number_sequence.h).
#include "eklo_recognition/stone_recognition.h"
#include "eklo_recognition/types.h"

#include <opencv2/core.hpp>

#include <QVariantMap>

#include <memory>
#include <set>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace eklo::recognition {

inline const QString MARK_TRIANGLE_LABEL = QStringLiteral("triangle");
inline const QString MARK_SQUARE_LABEL = QStringLiteral("square");
inline const QString MARK_CIRCLE_LABEL = QStringLiteral("circle");
inline const QString MARK_CROSS_LABEL = QStringLiteral("cross");

// The shape of one binary mark patch (ink 255): a mark label, "text" for anything else that is
// large enough to be writing, or empty for nothing (specks, star points). With `closed_fours`
// (writing on a stone), a triangle taller than wide is a 4 whose counter is closed, and a mark's
// outline holds one wide inside (touching digits hold several small ones).
QString classify_mark_shape(const cv::Mat &content, double cell, bool closed_fours = false);

class MarkupRecognizer {
public:
    // Settings read: `content_type` ("stones_only" reads nothing), `label_whitelist`,
    // `ocr_language`, `move_number_digits`.
    explicit MarkupRecognizer(QVariantMap settings = {});
    ~MarkupRecognizer();
    MarkupRecognizer(const MarkupRecognizer &) = delete;
    MarkupRecognizer &operator=(const MarkupRecognizer &) = delete;

    // Raw grid point -> label: digits for move numbers, letters, or a mark label. RuntimeError
    // "Tesseract could not be started: ..." when text must be read and OCR is unavailable.
    PointTexts detect_markups(const cv::Mat &image, const GridInfo &grid, const PointTexts &stones,
                              const std::map<GridPoint, OcrHint> &ocr_hints = {});

    // Reads one dark-on-light text patch (grey, 8 bit) with a whitelist, scaled so that the patch
    // stands `height` pixels high; "" when nothing is read.
    QString read_text(const cv::Mat &dark_on_light, const QString &whitelist, bool single_char, double height = 40);
    // The digits of the glyphs of `glyphs` (dark on light) that `mask` holds (its origin at
    // `offset` in `glyphs`), read one by one from left to right, glyphs that touch cut apart; empty
    // unless each is one digit. `by_shape` tells whether a digit the reader saw nothing in was told
    // by its shape (a 0 by its counter).
    QString digits_one_by_one(const cv::Mat &glyphs, const cv::Mat &mask, cv::Point offset, bool *by_shape = nullptr);

    // Numbers of the last call read with little certainty: as many digits as glyphs were not
    // seen, or the reader itself was unsure. A reviewer should look at them first.
    std::set<GridPoint> weak_readings;

private:
    tesseract::TessBaseAPI &ocr();
    PointTexts read_markups(const cv::Mat &grey, const GridInfo &grid, const PointTexts &stones);
    QVariantMap settings_;
    std::unique_ptr<tesseract::TessBaseAPI> api_;
    bool denoise_ = false;    // the current image is noisy (a scan)
    bool evened_ = false;     // the current image's light was evened (a photographed page)
    int last_confidence_ = 0; // the reader's own certainty of its last reading, 0 to 100
    // The middle column of each character of the last reading, in the patch read; none where the
    // reader gave no places for them all.
    std::vector<double> last_centres_;
};

} // namespace eklo::recognition
