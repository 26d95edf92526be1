/*
 * Turns a node's per-language texts into a plain QMap for the shared section joiners, and reads a
 * single language's text straight from LanguageTexts.
 */
#include "eklo_problems/input_window/file_mixin.h"

#include "eklo_shared/sgf/multilingual_text.h"

#include <QMap>

namespace eklo::problems::input_window {

namespace {
QMap<QString, QString> as_map(const LanguageTexts &texts) {
    QMap<QString, QString> out;
    // Codes are keys here, so a repeated code would keep its later text.
    for (const auto &[code, text] : texts.entries()) out.insert(code, text);
    return out;
}
} // namespace

QString _format_multilang_comment(const LanguageTexts &comments) {
    return shared::join_comment_sections(as_map(comments));
}

QString _format_multilang_title(const LanguageTexts &titles) { return shared::join_title_sections(as_map(titles)); }

QString _get_comment_for_language(const LanguageTexts &comments, const QString &language) {
    // An empty code skips the lookup and gives an empty text.
    return language.isEmpty() ? QString() : comments.get(language);
}

QString _get_title_for_language(const LanguageTexts &titles, const QString &language) {
    return language.isEmpty() ? QString() : titles.get(language);
}

} // namespace eklo::problems::input_window
