#pragma once
// Book text as atoms: each visible character with its emphasis flags and whether it belongs to a
// protected reference (diagram token, Go mark, code span, page reference). Emphasis marks give no
// atoms; rendering writes them again from the flags, so a replacement inside emphasis keeps it.
#include <QList>
#include <QString>

namespace eklo::book::text {

enum Emphasis : unsigned { BOLD = 1, ITALIC = 2, UNDERLINE = 4 };

struct Atom {
    QString character; // one code point (two UTF-16 units beyond the BMP)
    unsigned flags = 0;
    bool protected_ = false;
    bool operator==(const Atom &) const = default;
};

QList<Atom> atoms(const QString &text, unsigned flags = 0);
// The same atoms, with the place in `text` of each atom's first UTF-16 unit in `positions`.
QList<Atom> atoms_at(const QString &text, QList<qsizetype> &positions, unsigned flags = 0);
QString render(const QList<Atom> &atoms);
// The characters of the atoms, marks dropped.
QString visible(const QList<Atom> &atoms);

} // namespace eklo::book::text
