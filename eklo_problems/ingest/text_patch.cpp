/*
 * Finds the longest shared start and end in UTF-16 units, moves either cut off a split surrogate
 * pair, and only then counts the kept ends in code points.
 */
#include "eklo_problems/ingest/text_patch.h"

#include <algorithm>

namespace eklo::problems {

namespace {

qsizetype code_points(QStringView s) {
    qsizetype n = s.size();
    for (const QChar c : s)
        if (c.isLowSurrogate()) --n;
    return n;
}

} // namespace

std::optional<TextPatch> text_patch(const QString &base, const QString &text) {
    if (!QStringView(base).isValidUtf16() || !QStringView(text).isValidUtf16()) return std::nullopt;
    const qsizetype shorter = std::min(base.size(), text.size());
    qsizetype prefix = 0;
    while (prefix < shorter && base[prefix] == text[prefix]) ++prefix;
    // Never inside a surrogate pair: the pair is a character of its own.
    if (prefix > 0 && base[prefix - 1].isHighSurrogate()) --prefix;
    // The suffix may use only what the prefix left of the shorter text, so the two never overlap:
    // "aa" to "aaa" gives prefix 2, suffix 0, middle "a".
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && base[base.size() - 1 - suffix] == text[text.size() - 1 - suffix]) ++suffix;
    if (suffix > 0 && base[base.size() - suffix].isLowSurrogate()) --suffix;
    return TextPatch{code_points(QStringView(base).first(prefix)), code_points(QStringView(base).last(suffix)),
                     text.mid(prefix, text.size() - prefix - suffix)};
}

} // namespace eklo::problems
