/*
 * Joins neighbouring emphasis runs while protected stretches pass through as they are.
 * merge_adjacent_emphasis hands merge_in to outside_protected_tokens, which cuts the text at each
 * protected part and calls it on the pieces between, so merge_in never sees a token or code.
 */
#include "eklo_book/editor/wud_text/emphasis.h"

#include "eklo_book/editor/wud_text/text_regex.h"

namespace eklo::book::editor::wud_text {

QString outside_protected_tokens(const QString &text, QString (*change)(const QString &), bool code_blocks) {
    // The fence alternative comes first so that its backquotes are not taken for inline code; an
    // unclosed fence protects the rest of the text.
    const QRegularExpression &protect = code_blocks
                                            ? rx(QStringLiteral("```[\\s\\S]*?(?:```|\\z)|@[^@\\n]*@|`[^`\\n]*`"))
                                            : rx(QStringLiteral("@[^@\\n]*@|`[^`\\n]*`"));
    QString out;
    qsizetype at = 0;
    for (auto it = protect.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += change(text.mid(at, m.capturedStart() - at));
        out += m.captured();
        at = m.capturedEnd();
    }
    out += change(text.mid(at));
    return out;
}

namespace {

QString merge_in(const QString &text) {
    const QRegularExpression &pair = rx(QStringLiteral("(?<![*_])(\\*{1,3}|_{1,3})(?![*_])([^*_\\r\\n]+?)\\1(?![*_])[ "
                                                       "\\x{00A0}]+\\1(?![*_])([^*_\\r\\n]+?)\\1(?![*_])"));
    QString value = text;
    // Each merge shortens the text, so the loop ends: _a_ _b_ _c_ becomes _a b_ _c_, then _a b c_.
    for (qsizetype from = 0;;) {
        const auto m = pair.match(value, from);
        if (!m.hasMatch()) break;
        if (m.captured(2).endsWith(u'\\') || m.captured(3).endsWith(u'\\')) {
            // The lookbehind keeps the rest of this marker from matching as a shorter one.
            from = m.capturedStart() + 1;
            continue;
        }
        const QString mark = m.captured(1);
        const QString merged = mark + m.captured(2) + u' ' + m.captured(3) + mark;
        value.replace(m.capturedStart(), m.capturedLength(), merged);
        from = m.capturedStart(); // the merged run may join the next one
    }
    return value;
}

} // namespace

QString merge_adjacent_emphasis(const QString &text) { return outside_protected_tokens(text, merge_in, true); }

} // namespace eklo::book::editor::wud_text
