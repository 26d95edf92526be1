/*
 * Takes a diagram's page and index from a map to name its SGF file, and writes SGF text through an
 * atomic file write.
 */
#include "eklo_book/editor/slots/recognition_export.h"

#include "eklo_book/editor/slots/recognition_output.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QFile>

#include <cmath>

namespace eklo::book {

namespace {

// Reads the value as text, so 3, "3" and "3.0" all give 3, while "3.5" or a missing value throws.
// The 1e9 limit keeps the cast within int; numbers below 1 are refused later by sgf_filename.
int slot_number(const QVariant &value) {
    bool ok = false;
    const double d = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d) || d != std::floor(d) || std::abs(d) > 1e9)
        throw core::ValueError(QStringLiteral("SGF export requires a PDF page and a diagram number starting at 1"));
    return int(d);
}

} // namespace

QString sgf_filename(const QString &book, const QVariantMap &diagram) {
    return sgf_filename(book, slot_number(diagram.value(QStringLiteral("page"))),
                        slot_number(diagram.value(QStringLiteral("index"))));
}

QString write_sgf(const QString &path, const QString &text) {
    const QString temp = path + QStringLiteral(".tmp");
    try {
        core::write_file_atomic(path, text.toUtf8());
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    return path;
}

} // namespace eklo::book
