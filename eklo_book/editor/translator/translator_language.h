#pragma once
// The Ukrainian-line guard: notices when an editor copied Russian prose from the source into a
// Ukrainian draft and puts the previous Ukrainian line back.
#include <QList>
#include <QPair>
#include <QString>

namespace eklo::book::translator {

// Letters of one language only, in both cases.
inline const QString RUSSIAN_LETTERS = QStringLiteral("ыэёъЫЭЁЪ");
inline const QString UKRAINIAN_LETTERS = QStringLiteral("іїєґІЇЄҐ");

bool copied_russian(const QString &source, const QString &reference, const QString &proposal);
// (proposal with restored lines, restored line numbers from 1)
QPair<QString, QList<int>> preserve_ukrainian(const QString &source, const QString &reference, const QString &proposal);

} // namespace eklo::book::translator
