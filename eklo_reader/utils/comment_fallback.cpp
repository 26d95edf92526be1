/*
 * Hands the comment and language to the shared SGF text code in the reader's comment form.
 */
#include "eklo_reader/utils/comment_fallback.h"

#include "eklo_shared/sgf/multilingual_text.h"

namespace eklo::reader {

QString get_comment_with_fallback(const QString &comment_text, const QString &user_lang) {
    return shared::comment_for_language(comment_text, user_lang, shared::READER_COMMENT_FORM);
}

} // namespace eklo::reader
