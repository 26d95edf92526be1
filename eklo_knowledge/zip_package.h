#pragma once
// The members of a ZIP package (DOCX, ODT), read one at a time when asked for. A member whose
// stated size is over the cap is refused before anything is inflated; while inflating, the size is
// capped per member and over every member read from the package, so a small archive cannot expand
// without bound whatever its headers say.
#include "eklo_knowledge/document_extraction.h"
#include "eklo_knowledge/xml_stream.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace eklo::knowledge::detail {

class ZipPackage {
public:
    // DocumentRefused "Not a ZIP package: <name>" for anything libarchive does not read as ZIP.
    ZipPackage(const QString &path, const ExtractionLimits &limits);

    bool contains(const QString &member) const { return sizes_.contains(member); }
    // The member's bytes; DocumentRefused "<name> has no part <member>: it is not a document of the
    // kind its name says" (an EPUB renamed .docx: no later attempt finds the part either);
    // DocumentRefused "ZIP member <member> of <name> inflates past <n> bytes" or "The ZIP members
    // of <name> inflate past <n> bytes" when a cap is reached (or stated to be).
    const QByteArray &member(const QString &member);
    // The same, not kept: for a part that is read once.
    QByteArray take(const QString &member);

    // Characters of text the package's XML may still hand out (max_member_bytes in all): every
    // member may be under its cap, and the text they make together is capped too.
    TextBudget &text_budget() { return text_budget_; }

private:
    QByteArray read(const QString &member);

    QString path_;
    QString name_;
    ExtractionLimits limits_;
    QHash<QString, qint64> sizes_; // regular members and their stated sizes (-1 when not stated)
    QHash<QString, QByteArray> read_;
    qint64 total_ = 0;
    TextBudget text_budget_;
};

} // namespace eklo::knowledge::detail
