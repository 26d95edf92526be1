/*
 * Reduces a line to its bare wording by stripping marks from the outside in, so the order of the
 * removals matters.
 */
#include "eklo_book/editor/translation_memory.h"

#include <QRegularExpression>

namespace eklo::book::translator {

QString phrase(const QString &text) {
    constexpr auto UNICODE = QRegularExpression::UseUnicodePropertiesOption;
    static const QRegularExpression heading(QStringLiteral("^\\s*#{1,6}\\s+"), UNICODE);
    // Anchored at the start, hence the trim before it; an asterisk is no bullet here, as it may
    // open an emphasis.
    static const QRegularExpression bullet(QStringLiteral("^[-+•]\\s*"), UNICODE);
    static const QRegularExpression page_ref(QStringLiteral("\\s+pg\\d+\\s*$"), UNICODE);
    static const QRegularExpression spaces(QStringLiteral("[ \\t\\x{00A0}]+"), UNICODE);
    QString out = text;
    out.remove(heading);
    out = out.trimmed();
    out.remove(bullet);
    out.remove(page_ref);
    out = out.trimmed();
    // Longest mark first: "**a**" gives "a", while trying "*" first would leave "*a*".
    for (const char *mark : {"***", "**", "*", "___", "__", "_"}) {
        const QString m = QString::fromLatin1(mark);
        if (out.size() > 2 * m.size() && out.startsWith(m) && out.endsWith(m)) {
            out = out.mid(m.size(), out.size() - 2 * m.size()).trimmed();
            break;
        }
    }
    out.replace(spaces, QStringLiteral(" "));
    return out;
}

} // namespace eklo::book::translator
