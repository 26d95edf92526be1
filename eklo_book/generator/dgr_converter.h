#pragma once
// One DGR diagram family to one SGF game tree. Not built yet: every conversion raises
// NotImplementedError, which the tools that call it show as a failed action.
#include <QString>
#include <QStringList>

namespace eklo::book {

class DGRBatchConverter {
public:
    // NotImplementedError "DGR batch conversion is not available yet".
    QString convert_family(const QString &base_file, const QStringList &variant_files) const;
};

} // namespace eklo::book
