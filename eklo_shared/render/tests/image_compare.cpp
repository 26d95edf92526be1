/*
 * Compares a drawn image with a stored one pixel by pixel and returns an empty string or the
 * reason for a mismatch. The drawn image is saved before the first check, so it can be looked at
 * after a failure as well.
 */
#include "image_compare.h"

#include <QDir>
#include <QStandardPaths>

#include <cstdlib>

namespace eklo::shared::testing {

QString compare_with_reference(const QImage &drawn, const QString &reference_dir, const QString &name,
                               const ImageTolerance &tolerance) {
    // Both images get the same 32-bit format, which the reading of whole rows as QRgb below relies
    // on.
    const QImage image = drawn.convertToFormat(QImage::Format_RGB32);
    const QString out_dir = QDir::temp().filePath(QStringLiteral("eklo-render-images"));
    QDir().mkpath(out_dir);
    image.save(QDir(out_dir).filePath(name));
    const QString reference_path = QDir(reference_dir).filePath(name);
    if (qEnvironmentVariable("EKLO_UPDATE_REFERENCE_IMAGES") == u"1") {
        image.save(reference_path);
        return {};
    }
    const QImage reference = QImage(reference_path).convertToFormat(QImage::Format_RGB32);
    // A missing or unreadable file gives a null image, reported here before the sizes are
    // compared.
    if (reference.isNull()) return QStringLiteral("no reference image %1").arg(reference_path);
    if (reference.size() != image.size())
        return QStringLiteral("size %1x%2, reference %3x%4")
            .arg(image.width())
            .arg(image.height())
            .arg(reference.width())
            .arg(reference.height());
    qint64 differing = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *a = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        const QRgb *b = reinterpret_cast<const QRgb *>(reference.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int d = qMax(qAbs(qRed(a[x]) - qRed(b[x])),
                               qMax(qAbs(qGreen(a[x]) - qGreen(b[x])), qAbs(qBlue(a[x]) - qBlue(b[x]))));
            if (d > tolerance.channel) ++differing;
        }
    }
    const double share = double(differing) / (double(image.width()) * image.height());
    // A 620 by 620 image has 384400 pixels, so with the default share 1537 may differ and 1538
    // fail.
    if (share > tolerance.differing_share)
        return QStringLiteral("%1% of the pixels differ from %2 (drawn image in %3)")
            .arg(share * 100, 0, 'f', 2)
            .arg(reference_path, out_dir);
    return {};
}

} // namespace eklo::shared::testing
