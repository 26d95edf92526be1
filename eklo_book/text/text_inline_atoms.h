#pragma once
// Book text as atoms: each visible character with its emphasis flags and whether it belongs to a
// protected reference (diagram token, Go mark, code span, page reference). Emphasis marks give no
// atoms; rendering writes them again from the flags, so a replacement inside emphasis keeps it.
#include <QList>
#include <QString>

namespace eklo::book::text {

enum Emphasis : unsigned { BOLD = 1, ITALIC = 2, UNDERLINE = 4 };

struct Atom {
    // One code point; a lone surrogate of a damaged text is kept as its one unit.
    char32_t code = 0;
    unsigned flags = 0;
    bool protected_ = false;
    // Its UTF-16 units: one, or two beyond the BMP.
    qsizetype size() const { return code > 0xFFFF ? 2 : 1; }
    QString character() const;
    bool operator==(const Atom &) const = default;
};

// Appends the atom's character to `text`.
void append_character(QString &text, const Atom &atom);

QList<Atom> atoms(const QString &text, unsigned flags = 0);
// The same atoms, with the place in `text` of each atom's first UTF-16 unit in `positions`.
QList<Atom> atoms_at(const QString &text, QList<qsizetype> &positions, unsigned flags = 0);
QString render(const QList<Atom> &atoms);
// The characters of the atoms, marks dropped.
QString visible(const QList<Atom> &atoms);

} // namespace eklo::book::text
