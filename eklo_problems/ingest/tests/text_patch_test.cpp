#include "eklo_problems/ingest/text_patch.h"

#include <gtest/gtest.h>

using eklo::problems::text_patch;

namespace {

// What the server makes of a patch: the first and last characters (code points) of `base` kept
// around the middle.
QString applied(const QString &base, const eklo::problems::TextPatch &p) {
    const QList<uint> points = base.toUcs4();
    const QList<uint> head = points.first(p.prefix), tail = points.last(p.suffix);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(head.constData()), head.size()) + p.middle +
           QString::fromUcs4(reinterpret_cast<const char32_t *>(tail.constData()), tail.size());
}

} // namespace

TEST(TextPatch, RebuildsTheNewTextFromTheOldOneInCodePoints) {
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"), grin = QString::fromUtf8("\xF0\x9F\x98\x81");
    const struct {
        QString base, text;
        qsizetype prefix, suffix;
    } cases[] = {
        {"(;B[aa](;W[bb]))", "(;B[aa](;W[bb])(;W[cc]))", 15, 1},
        {"(;B[aa])", "(;B[aa])", 8, 0},
        {"abc", "xabc", 0, 3},
        {"abc", "abcx", 3, 0},
        {"aaaa", "aaaaa", 4, 0},                              // the ends never overlap
        {"C[" + smile + "]", "C[" + smile + "];B[aa]", 4, 0}, // a character outside the first plane
        {"C[" + smile + "]", "C[" + grin + "]", 2, 1},        // changed in its second half
        {smile + "x" + smile, smile + "yx" + smile, 1, 2},    // counted once each
        {QString::fromUtf8("C[黒先]"), QString::fromUtf8("C[黒先白]"), 4, 1},
    };
    for (const auto &c : cases) {
        const auto patch = text_patch(c.base, c.text);
        ASSERT_TRUE(patch) << c.text.toStdString();
        EXPECT_EQ(patch->prefix, c.prefix) << c.text.toStdString();
        EXPECT_EQ(patch->suffix, c.suffix) << c.text.toStdString();
        EXPECT_EQ(applied(c.base, *patch), c.text) << c.text.toStdString();
    }
    // A lone surrogate is no text the server could hold as it is.
    EXPECT_FALSE(text_patch(QString(QChar(0xD83D)) + "a", "a"));
    EXPECT_FALSE(text_patch("a", "a" + QString(QChar(0xDE00))));
}
