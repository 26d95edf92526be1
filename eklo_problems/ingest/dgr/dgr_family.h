#pragma once
// DGR families: a base diagram with the answer files named like it ("12.dgr" with "12a.dgr",
// "12-1.dgr", "12_2.dgr" ...), and the answers that continue the answer before them.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace eklo::problems::dgr {

struct DgrFamily {
    QString key;       // path text of the first file: the base, or the first answer without a base
    QStringList files; // base first, then answers: numbered suffixes by number, then letters
    // (variation number, first printed move number) of answers shown as continuations; the
    // variation number is the file's index in `files` (the base is 0), which is its display frame.
    QList<QPair<int, int>> continuation_starts;

    bool operator==(const DgrFamily &) const = default;
};

// Families of the existing ".dgr" files (any letter case) among the paths, resolved and without
// duplicates, sorted by case-folded key. In each folder a file whose name ends in "-N", "_N" or one
// letter is an answer of the file named by the part before the suffix (compared case-folded).
// Answers without their base stay single unless at least two share a base name that itself ends in
// such a suffix. Every such file lies in exactly one family.
QList<DgrFamily> collect_dgr_families(const QStringList &paths);

// The families, formed over every ".dgr" file in the folders of the paths, that hold one of the
// given files, in key order. A given file that is not a ".dgr" file belongs to none.
QList<DgrFamily> families_for_selection(const QStringList &paths);

// (variation number, first printed move number) for the answers from the second on that continue
// the answer before them: their first number is above 1 and above the previous answer's last, or
// their unnumbered stones match a position partway along the previous answer more closely than the
// base position. Empty for fewer than three files. Reading errors pass on.
QList<QPair<int, int>> detect_dgr_continuations(const DgrFamily &family);

} // namespace eklo::problems::dgr
