#include "apps/eklo_server/core/account_name.h"

#include <QChar>
#include <QList>

namespace eklo::server {

bool has_refused_name_characters(const QString &name) {
    for (const char32_t c : name.toUcs4()) {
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
    return name.normalized(QString::NormalizationForm_KC).toCaseFolded().normalized(QString::NormalizationForm_KC);
}

QString legacy_username_key(const QString &name) { return name.toCaseFolded(); }

} // namespace eklo::server
