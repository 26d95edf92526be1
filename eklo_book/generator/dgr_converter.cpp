/*
 * Raises NotImplementedError for each conversion; the parameters are unnamed because nothing reads
 * them.
 */
#include "eklo_book/generator/dgr_converter.h"

#include "eklo_core/errors.h"

namespace eklo::book {

QString DGRBatchConverter::convert_family(const QString &, const QStringList &) const {
    throw core::NotImplementedError(QStringLiteral("DGR batch conversion is not available yet"));
}

} // namespace eklo::book
