/*
 * Passes QString text through ICU for full case folding and compatibility normalization, and
 * filters a string down to letters and digits one code point at a time. Both string classes hold
 * UTF-16, so the conversions copy code units without re-encoding.
 */
#include "eklo_games_db/utils/unicode_text.h"

#include <QList>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace eklo::games {

namespace {
icu::UnicodeString to_icu(const QString &text) {
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
}
QString from_icu(const icu::UnicodeString &s) {
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}
} // namespace

QString full_case_fold(const QString &text) {
    icu::UnicodeString s = to_icu(text);
    // The result can be longer than the input: "ß" folds to "ss".
    s.foldCase();
    return from_icu(s);
}

QString nfkc(const QString &text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *n = icu::Normalizer2::getNFKCInstance(status);
    // If ICU fails, the caller gets its own text back unnormalized, with no error reported.
    if (U_FAILURE(status) || n == nullptr) return text;
    const icu::UnicodeString out = n->normalize(to_icu(text), status);
    return U_FAILURE(status) ? text : from_icu(out);
}

QString nfkd(const QString &text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *n = icu::Normalizer2::getNFKDInstance(status);
    if (U_FAILURE(status) || n == nullptr) return text;
    const icu::UnicodeString out = n->normalize(to_icu(text), status);
    return U_FAILURE(status) ? text : from_icu(out);
}

QString letters_and_digits(const QString &text) {
    QList<uint> kept;
    // UTF-32 keeps a letter beyond U+FFFF whole; its two surrogates tested singly would both be
    // dropped.
    for (const uint c : text.toUcs4())
        if (u_isalpha(static_cast<UChar32>(c)) || u_isdigit(static_cast<UChar32>(c))) kept.append(c);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(kept.constData()), kept.size());
}

} // namespace eklo::games
