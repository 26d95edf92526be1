/*
 * Checks how two versions of a text are split into tokens, paired into changes and put back piece
 * by piece. Tokens are compared first, and each stretch between matched runs becomes one Change
 * with a range in both texts. Those ranges are offsets into the original strings, which decides
 * the order in which changes may be undone.
 */
#include "eklo_book/editor/translator/translator_review_changes.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book::translator;

namespace {

// A change written as the two fragments it pairs, "[left|right]" with the left text's offset.
QStringList described(const QString &before, const QString &after) {
    QStringList out;
    for (const Change &c : paired_changes(before, after))
        out << QStringLiteral("%1[%2|%3]")
                   .arg(c.left_start)
                   .arg(before.mid(c.left_start, c.left_end - c.left_start),
                        after.mid(c.right_start, c.right_end - c.right_start));
    return out;
}

} // namespace

TEST(PairedChanges, TokensAreWordRunsSingleMarksAndBlankRuns) {
    const QString text = QStringLiteral("Чорні 3-й  хід_2,\t«ко»!");
    QStringList tokens;
    // Letters, digits and the underscore form one word, so "хід_2" stays whole while "3-й" gives
    // three tokens. Two blanks in a row are one token.
    for (const Range &t : change_tokens(text)) tokens << text.mid(t.first, t.second - t.first);
    EXPECT_EQ(tokens, (QStringList{"Чорні", " ", "3", "-", "й", "  ", "хід_2", ",", "\t", "«", "ко", "»", "!"}));
    EXPECT_TRUE(change_tokens(QString()).isEmpty());
}

TEST(PairedChanges, ChangesPairTheFragmentsBetweenMatchedRuns) {
    const struct {
        const char *name;
        QString before, after;
        QStringList changes;
    } cases[] = {
        {"identical", "Білі ходять першими.", "Білі ходять першими.", {}},
        {"both empty", "", "", {}},
        {"a word replaced", "Білі ходять першими.", "Чорні ходять першими.", {"0[Білі|Чорні]"}},
        {"a word deleted, with the blank before it", "Білі швидко ходять.", "Білі ходять.", {"4[ швидко|]"}},
        {"a word inserted at the end", "Білі ходять", "Білі ходять першими", {"11[| першими]"}},
        {"a doubled blank alone", "Білі ходять", "Білі  ходять", {"4[ |  ]"}},
        {"a mark", "Так, ні", "Так; ні", {"3[,|;]"}},
        {"everything", "ко", "атарі", {"0[ко|атарі]"}},
        {"from nothing", "", "атарі", {"0[|атарі]"}},
        {"two separate changes", "a b c d e", "a x c d y", {"2[b|x]", "8[e|y]"}},
        // The longest run matches first, earliest in the left text: the repeated "a" pairs with the
        // later one.
        {"earliest longest run", "a b", "a c a b", {"0[|a c ]"}},
    };
    // A change may have an empty side: a deletion has nothing on the right, an insertion nothing
    // on the left. Since a blank run is one token, doubling a blank shows as a replacement.
    for (const auto &c : cases) EXPECT_EQ(described(c.before, c.after), c.changes) << c.name;
}

TEST(PairedChanges, RestoringEachChangeFromEitherSideGivesBackTheLeftText) {
    // The three changes are the deleted " швидко", the comma turned into a semicolon, and the
    // inserted " тут".
    const QString before = QStringLiteral("Білі швидко ходять, а чорні стоять.");
    const QString after = QStringLiteral("Білі ходять; а чорні стоять тут.");
    const QList<Change> changes = paired_changes(before, after);
    ASSERT_EQ(changes.size(), 3);
    const auto [left, right] = changed_ranges(before, after);
    EXPECT_EQ(left.size(), 2) << "the insertion has no left side";
    EXPECT_EQ(right.size(), 2) << "the deletion has no right side";
    QString restored = after;
    // Works from the last change to the first. Each restoration can alter the length of the text
    // after it, but the right-hand offsets of earlier changes stay valid; going forwards would
    // shift them.
    for (qsizetype i = changes.size() - 1; i >= 0; --i) restored = restore_fragment(before, restored, changes[i]);
    EXPECT_EQ(restored, before);
    EXPECT_EQ(restore_fragment(before, after, changes[0]), QStringLiteral("Білі швидко ходять; а чорні стоять тут."));
    EXPECT_EQ(restore_fragment(before, after, changes[2]), QStringLiteral("Білі ходять; а чорні стоять."));
}
