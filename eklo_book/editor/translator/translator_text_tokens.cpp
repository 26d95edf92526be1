/*
 * Splits book text into typed tokens with one regular expression; what lies between two tokens is
 * prose. The number of the capture group that matched is cast straight to TextTokenClass, which
 * ties the order of the alternatives to the order of the enum. visible() and embedded() then sort
 * the classes into text, widgets and, when both are false, hidden markup.
 */
#include "eklo_book/editor/translator/translator_text_tokens.h"

#include <QRegularExpression>

namespace eklo::book::translator {

namespace {

// One alternative per class, in the order they are tried; the leftmost match wins and, at one
// position, the first alternative.
const QRegularExpression &token_pattern() {
    // A new alternative needs its enum value at the same place, and groups inside an alternative
    // have to stay non-capturing, or the later numbers shift. Order also settles overlaps: "@12"
    // is an AtNumber because that is tried before LoneAt.
    static const QRegularExpression re(
        QStringLiteral("(</?u>)"
                       "|(@GOMARK:[A-Z_]+@)"
                       "|(@DIAGRAM\\d+\\s*:)"
                       "|((?<!\\w)pg\\d+(?!\\w))"
                       "|((?m:^)(?:\\[(?:H[0-6]|D[0-3]|TOC[1-6])\\][ \\t]|#{1,6}[ \\t]|>[ \\t]))"
                       "|(\\*{1,3})"
                       "|(_{1,3})"
                       "|(`[^`]*`)"
                       "|(!\\[[^\\]]*\\]\\([^)]*\\))"
                       "|(\\[(?=[^\\]\\r\\n]+\\]\\())"
                       "|(\\]\\([^)]*\\))"
                       "|(@\\d+(?!\\w))"
                       "|(@)"
                       "|((?<!\\w)[A-Ta-t]\\d{1,2}(?!\\w))"
                       "|(\\d+)"
                       "|(\\r\\n|\\r|\\n)"
                       "|([●○\\x{2776}-\\x{277F}\\x{24EB}-\\x{24F4}\\x{2460}-\\x{2473}\\x{24F5}-\\x{24FE}])"
                       "|([\\x{3251}-\\x{325F}\\x{32B1}-\\x{32BF}])"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

} // namespace

bool TextToken::visible() const {
    switch (kind) {
    case TextTokenClass::Code:
    case TextTokenClass::Coordinate:
    case TextTokenClass::Digits:
    case TextTokenClass::LineBreak:
    case TextTokenClass::CircledNumber: return true;
    default: return false;
    }
}

bool TextToken::embedded() const {
    return kind == TextTokenClass::GoMark || kind == TextTokenClass::Diagram || kind == TextTokenClass::PageLink ||
           kind == TextTokenClass::Stone;
}

QList<TextToken> text_tokens(const QString &text) {
    QList<TextToken> out;
    for (auto it = token_pattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength() == 0) continue;
        // Groups that took no part report a start of -1: for "pg12" groups 1 to 3 are passed over
        // and 4 is PageLink.
        int group = 1;
        while (group <= m.lastCapturedIndex() && m.capturedStart(group) < 0) ++group;
        out.append({m.capturedStart(), m.capturedEnd(), static_cast<TextTokenClass>(group)});
    }
    return out;
}

} // namespace eklo::book::translator
