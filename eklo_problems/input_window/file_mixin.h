#pragma once
// The texts of one node as the problem SGF writer packs them: every language in one value, or one
// language alone. The packing is the suite's one multilingual codec; these are its forms over a
// node's per-language map.
#include "eklo_problems/domain/problem_node.h"

#include <QString>

namespace eklo::problems::input_window {

// "EN: text" lines in the order en, ru, uk, cn, ja, ko (English alone as stored); "" for nothing.
QString _format_multilang_comment(const LanguageTexts &comments);
// "EN:text|RU:text" parts in the same order (English alone as stored).
QString _format_multilang_title(const LanguageTexts &titles);
// The code's own text (looked up in lower case), never another language's; "" without one.
QString _get_comment_for_language(const LanguageTexts &comments, const QString &language);
QString _get_title_for_language(const LanguageTexts &titles, const QString &language);

} // namespace eklo::problems::input_window
