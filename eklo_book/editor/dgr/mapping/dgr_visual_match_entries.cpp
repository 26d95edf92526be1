/*
 * Turns typed text into checked numbers, finds reserve files beside working folders and words the
 * result of a comparison. The functions keep no state between calls, and bad number input is
 * reported by throwing ValueError with the field's label in the text.
 */
#include "eklo_book/editor/dgr/mapping/dgr_visual_match_entries.h"

#include "eklo_core/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cmath>

namespace eklo::book::dgr {

using core::ValueError;

double geometry_number(const QString &text, const QString &label, bool integer) {
    QString cleaned = text.trimmed();
    // "1,5" becomes "1.5", while "1,234.5" becomes "1.234.5" and is then refused as not a number.
    cleaned.replace(QLatin1Char(','), QLatin1Char('.'));
    if (cleaned.isEmpty())
        throw ValueError(QStringLiteral("%1 is empty. Use Detect grid or enter the value manually.").arg(label));
    bool ok = false;
    const double value = cleaned.toDouble(&ok);
    if (!ok) throw ValueError(QStringLiteral("%1: enter a number.").arg(label));
    // Tested before the general finite check so that "inf" in a whole-number field gets the
    // whole-number message. 3.0 passes, 2.5 does not.
    if (integer && (!std::isfinite(value) || value != std::trunc(value)))
        throw ValueError(QStringLiteral("%1: enter a finite whole number.").arg(label));
    if (!std::isfinite(value)) throw ValueError(QStringLiteral("%1: enter a finite number.").arg(label));
    return value;
}

QStringList unique_paths(const QStringList &paths) {
    QStringList out;
    QSet<QString> seen;
    for (const QString &p : paths)
        if (!seen.contains(p)) {
            seen.insert(p);
            out << p;
        }
    return out;
}

QStringList working_reserve(const QStringList &candidates) {
    QStringList out;
    QSet<QString> folders;
    for (const QString &path : candidates) {
        const QFileInfo info(path);
        const QString folder = info.absolutePath();
        // Many candidates from one working folder list its reserve once. The name test is
        // case-sensitive.
        if (QFileInfo(folder).fileName() != QLatin1String("working") || folders.contains(folder)) continue;
        folders.insert(folder);
        // For /a/working/x.dgr this is /a/reserve.
        const QDir reserve(QFileInfo(folder).absolutePath() + QStringLiteral("/reserve"));
        if (!reserve.exists()) continue;
        for (const QFileInfo &file : reserve.entryInfoList(QDir::Files, QDir::Name))
            if (file.suffix().compare(QLatin1String("dgr"), Qt::CaseInsensitive) == 0 && !file.isSymLink())
                out << file.absoluteFilePath();
    }
    return unique_paths(out);
}

QString difference_note(int count, std::optional<QPoint> shift) {
    QString note = QStringLiteral("%1 cells to review (shape / contour / labels)").arg(count);
    if (shift) {
        // Zero takes a plus: a shift of (-3, 0) reads "; shift (-3, +0)".
        const auto sign = [](int v) {
            return (v < 0 ? QStringLiteral("-") : QStringLiteral("+")) + QString::number(std::abs(v));
        };
        note += QStringLiteral("; shift (%1, %2)").arg(sign(shift->x()), sign(shift->y()));
    }
    return note;
}

} // namespace eklo::book::dgr
