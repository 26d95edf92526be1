#pragma once
// The members of a ZIP package (DOCX, ODT) read whole, with the inflated size capped per member
// and per package while inflating, so a small archive cannot expand without bound.
#include "eklo_knowledge/document_extraction.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace eklo::knowledge::detail {

class ZipPackage {
public:
    // ValueError "Not a ZIP package: <name>" for anything libarchive does not read as ZIP;
    // ValueError "ZIP member <member> of <name> inflates past <n> bytes" (or "The ZIP members of
    // <name> inflate past <n> bytes") when a cap is reached.
    ZipPackage(const QString &path, const ExtractionLimits &limits);

    bool contains(const QString &member) const { return members_.contains(member); }
    // The member's bytes; ValueError "There is no item named '<member>' in the archive".
    const QByteArray &member(const QString &member) const;

private:
    QHash<QString, QByteArray> members_;
};

} // namespace eklo::knowledge::detail
