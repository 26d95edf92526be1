/*
 * Brings titles and search texts into forms that can be compared, using ICU for normalization and
 * folding and a Qt pattern for separators. Nothing is stored between calls apart from the compiled
 * pattern.
 */
#include "eklo_problems/ingest/catalog_title.h"

#include <QRegularExpression>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace eklo::problems {

// Normalizing before folding lets wide letters match plain ones: a full-width "ＧＯ！" ends as "go".
QString normalize_catalog_title(const QString &title) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfkc = icu::Normalizer2::getNFKCInstance(status);
    icu::UnicodeString text(reinterpret_cast<const UChar *>(title.utf16()), static_cast<int32_t>(title.size()));
    QString folded = title;
    // If ICU reports an error, the title goes on unfolded and only the separators are levelled.
    if (U_SUCCESS(status)) {
        icu::UnicodeString normal = nfkc->normalize(text, status);
        if (U_SUCCESS(status)) {
            normal.foldCase(U_FOLD_CASE_DEFAULT);
            folded = QString(reinterpret_cast<const QChar *>(normal.getBuffer()), normal.length());
        }
    }
    static const QRegularExpression separators(QStringLiteral(R"([^\p{L}\p{N}_]+)"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    folded.replace(separators, QStringLiteral(" "));
    return folded.trimmed();
}

QString full_case_fold(const QString &text) {
    icu::UnicodeString u(reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
    u.foldCase(U_FOLD_CASE_DEFAULT);
    return QString(reinterpret_cast<const QChar *>(u.getBuffer()), u.length());
}

} // namespace eklo::problems
