/*
 * Finds characters that could break or disguise a line of text and rewrites them as visible
 * escapes. Both text functions walk UCS-4 code points, so a character outside the basic plane is
 * judged whole.
 */
#include "apps/eklo_server/core/log_text.h"

#include <QChar>
#include <QList>

namespace eklo::server {

bool is_control_character(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: return false;
    }
}

bool has_control_characters(const QString &text) {
    for (const char32_t c : text.toUcs4())
        if (is_control_character(c)) return true;
    return false;
}

QString escape_for_log(const QString &text, qsizetype max_length) {
    // The cut comes before escaping, so the result can be longer than max_length.
    const QString cut = max_length > 0 ? text.left(max_length) : text;
    QString out;
    out.reserve(cut.size());
    for (const char32_t c : cut.toUcs4()) {
        // Doubling the backslash keeps a typed \x0a apart from a real line feed, which is written
        // as \x0a.
        if (c == U'\\') out += QStringLiteral("\\\\");
        else if (c < 0x100 && is_control_character(c))
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else if (is_control_character(c)) out += QStringLiteral("\\u{%1}").arg(uint(c), 4, 16, QLatin1Char('0'));
        else out += QString::fromUcs4(&c, 1);
    }
    return out;
}

} // namespace eklo::server
