#include "eklo_reader/utils/comment_fallback.h"

#include <gtest/gtest.h>

using eklo::reader::get_comment_with_fallback;

TEST(CommentFallback, Table) {
    struct Case {
        const char *comment;
        const char *lang;
        const char *expected;
    };
    // The comments hold the two characters backslash and "n", as stored in SGF comments.
    const Case cases[] = {
        {"", "en", ""},
        {"Just a note", "uk", "Just a note"},
        {"  spaced  ", "uk", "spaced"},
        {"EN: Black lives\\nUK: Чорні живуть", "uk", "Чорні живуть"},
        {"EN: Black lives\\nUK: Чорні живуть", "ru", "Black lives"},
        {"RU: Живые\\nUK: Живі", "de", "Живые"},
        {"EN: first\\nsecond line\\nRU: x", "en", "first\\nsecond line"},
        {"EN:\\nbody on next line", "en", "body on next line"},
        // a real line break does not cut
        {"EN: one\ntwo\\nRU: x", "en", "one\ntwo"},
        // the text before the first section is dropped when sections exist
        {"intro\\nEN: hello", "uk", "hello"},
        // a section that got no line is not kept
        {"EN:\\nRU: privet", "en", "privet"},
        // a later section of the same language replaces the earlier one
        {"EN: old\\nRU: r\\nEN: new", "en", "new"},
        {"EN: old\\nRU: r\\nEN: new", "de", "new"},
        // lower-case or letterless prefixes open nothing
        {"en: lower", "en", "en: lower"},
        {"12: numbers", "en", "12: numbers"},
        {"E1: mixed", "e1", "mixed"},
        // user language is matched without case
        {"EN: a\\nUK: b", "UK", "b"},
        // only empty sections: nothing kept
        {"EN:\\nUK:", "en", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(get_comment_with_fallback(QString::fromUtf8(c.comment), c.lang), QString::fromUtf8(c.expected))
            << c.comment << " / " << c.lang;
}
