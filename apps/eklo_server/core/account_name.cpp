/*
 * Decides which account names may be used and reduces a name to the key that tells whether two
 * names are the same account. The check only reads the name, and the key functions accept any
 * name, refused characters included.
 */
#include "apps/eklo_server/core/account_name.h"

#include <QChar>
#include <QList>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace eklo::server {

bool has_refused_name_characters(const QString &name) {
    for (const char32_t c : name.toUcs4()) {
        // U+2800 is tested by number because Unicode classes it as a symbol, which the category
        // switch below lets through.
        if (u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || c == 0x2800) return true;
        switch (QChar::category(c)) {
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned: return true;
        default: break;
        }
    }
    return false;
}

QString username_key(const QString &name) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    // The ICU instance is shared and must not be deleted. If ICU fails, the first older key stands
    // in, so older_username_keys must keep its normalised key in front.
    if (U_FAILURE(status)) return older_username_keys(name).front();
    const icu::UnicodeString in(reinterpret_cast<const UChar *>(name.utf16()), int32_t(name.size()));
    const icu::UnicodeString out = fold->normalize(in, status);
    if (U_FAILURE(status)) return older_username_keys(name).front();
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

QStringList older_username_keys(const QString &name) {
    // NFKC around Qt's simple case folding, then that folding alone.
    const QString nfkc =
        name.normalized(QString::NormalizationForm_KC).toCaseFolded().normalized(QString::NormalizationForm_KC);
    // For a full-width "A" the first key is a plain "a", the second still a full-width "a".
    return {nfkc, name.toCaseFolded()};
}

} // namespace eklo::server
