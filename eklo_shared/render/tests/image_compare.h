#pragma once
// Comparison of drawn images with checked-in reference PNGs, tolerant of the small differences
// that font rasterisation brings from machine to machine.
//
// The drawn image is always written to the test's output folder (for a look). With
// EKLO_UPDATE_REFERENCE_IMAGES=1 in the environment the reference is (re)written instead of compared.
#include <QImage>
#include <QString>

namespace eklo::shared::testing {

struct ImageTolerance {
    int channel = 48;               // largest difference of one colour channel that still matches
    double differing_share = 0.004; // share of pixels allowed to differ by more
};

// Empty when the image matches the reference `name` (a file in `reference_dir`), else the reason.
QString compare_with_reference(const QImage &image, const QString &reference_dir, const QString &name,
                               const ImageTolerance &tolerance = {});

} // namespace eklo::shared::testing
