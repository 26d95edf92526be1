#pragma once
// A long text changed inside, as the characters it keeps at either end and the text between: a
// merge adds a branch somewhere inside a problem's tree, and the server rebuilds the stored text
// from what it holds (left(...) || middle || right(...)) instead of reading the whole text again.
#include <QString>

#include <optional>

namespace eklo::problems {

struct TextPatch {
    qsizetype prefix = 0; // code points kept at the start
    qsizetype suffix = 0; // code points kept at the end
    QString middle;       // what stands between them in the new text
};

// The patch from `base` to `text`, counted in code points (as a UTF-8 server counts characters);
// none when either text is not well-formed UTF-16, which the server could not hold as it is.
std::optional<TextPatch> text_patch(const QString &base, const QString &text);

} // namespace eklo::problems
