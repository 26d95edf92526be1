/*
 * Replaces each diagram token by its trimmed label and copies the text around it unchanged: "See
 * @DIAGRAM12: Black wins @ now" becomes "See Black wins now".
 */
#include "eklo_book/styles/caption_text.h"

#include <QRegularExpression>

namespace eklo::book::book_text_styles {

QString diagram_tokens_as_labels(const QString &text) {
    static const QRegularExpression token("@DIAGRAM\\d+:([^@]*)@");
    QString out;
    qsizetype last = 0;
    for (auto it = token.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += m.captured(1).trimmed();
        last = m.capturedEnd();
    }
    // Adds what follows the last token, or the whole text if there was none.
    out += QStringView(text).mid(last);
    return out;
}

} // namespace eklo::book::book_text_styles
