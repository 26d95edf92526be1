/*
 * Cuts a SQL script into statements in one pass over its characters, with two flags telling
 * whether the position is inside a quote or a dollar-quoted body. A semicolon or comment mark
 * counts only while both are off.
 */
#include "eklo_problems/ingest/sql_script.h"

namespace eklo::problems {

QStringList split_sql_script(const QString &script) {
    QStringList out;
    QString current;
    bool in_quote = false, in_dollar = false;
    const qsizetype n = script.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = script[i];
        if (!in_quote && !in_dollar && c == u'-' && i + 1 < n && script[i + 1] == u'-') {
            while (i < n && script[i] != u'\n') ++i;
            // The line break stays, so the words on either side of a comment do not run together.
            current += u'\n';
            continue;
        }
        // A doubled quote, as in 'it''s', switches the flag off and on again, so the text stays
        // quoted.
        if (!in_dollar && c == u'\'') in_quote = !in_quote;
        if (!in_quote && c == u'$' && i + 1 < n && script[i + 1] == u'$') {
            in_dollar = !in_dollar;
            current += QStringLiteral("$$");
            ++i;
            continue;
        }
        if (!in_quote && !in_dollar && c == u';') {
            if (!current.trimmed().isEmpty()) out.append(current.trimmed());
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.trimmed().isEmpty()) out.append(current.trimmed());
    return out;
}

} // namespace eklo::problems
