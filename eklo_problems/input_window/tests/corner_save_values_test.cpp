// The values of a corner-database save and its duplicate decision.
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/input_window/corner_save_values.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace eklo::problems::input {
namespace {

// Checks, without a database, the functions that turn typed texts into record values and the one
// that decides whether a new problem repeats a stored one. The hash is a SHA-1 taken after
// carriage returns and outer blanks are removed, so an SGF with other line ends still matches; a
// line break inside the text counts, as the last check of the hash shows.
TEST(CornerSaveValuesTest, TheSgfHashIgnoresCarriageReturnsAndOuterBlanks) {
    const QString expected = QString::fromLatin1(
        QCryptographicHash::hash("(;SZ[19]\nAB[aa])", QCryptographicHash::Sha1).toHex());
    EXPECT_EQ(corner_sgf_hash("(;SZ[19]\nAB[aa])"), expected);
    EXPECT_EQ(corner_sgf_hash("  (;SZ[19]\r\nAB[aa])\r\n"), expected);
    EXPECT_NE(corner_sgf_hash("(;SZ[19]AB[aa])"), expected);
}

TEST(CornerSaveValuesTest, FieldTextsBecomeTheirValues) {
    EXPECT_EQ(corner_question_from_comment("Black to live\nsecond line"), "Black to live");
    EXPECT_EQ(corner_question_from_comment(QString(300, 'q')).size(), 250);
    EXPECT_EQ(corner_question_from_comment(""), "");

    // The type is the text before the bracket; "(odd)" has nothing there and is kept whole, and
    // blank text gives no value.
    const std::pair<QString, std::optional<QString>> types[] = {{"Shikatsu (Шикацу)", QString("Shikatsu")},
                                                                {" Tesuji ", QString("Tesuji")},
                                                                {"(odd)", QString("(odd)")},
                                                                {"", std::nullopt},
                                                                {"  ", std::nullopt}};
    for (const auto &[text, value] : types) EXPECT_EQ(corner_type_value(text), value) << text.toStdString();

    // A list in brackets and comma items give the same tags, and empty items are dropped.
    // "[broken" cannot be read as a list and stays as one plain tag.
    const std::pair<QString, QStringList> tags[] = {{R"(["ko", "seki"])", {"ko", "seki"}},
                                                    {"ko, seki", {"ko", "seki"}},
                                                    {" ko ,, seki ,", {"ko", "seki"}},
                                                    {"[broken", {"[broken"}},
                                                    {"", {}}};
    for (const auto &[text, value] : tags) EXPECT_EQ(corner_tags(text), value) << text.toStdString();

    EXPECT_EQ(corner_n_prob(" 17 "), 17);
    EXPECT_EQ(corner_n_prob("17a"), std::nullopt);
    EXPECT_EQ(corner_n_prob(""), std::nullopt);
}

TEST(CornerSaveValuesTest, TheDuplicateCheckPrefersTheHashThenBothCodesThenOne) {
    const std::vector<SimilarCornerRecord> records{{4, "h4", "b", "x"}, {5, "h5", "b", "w"}, {6, "h", "q", "q"}};
    struct Case {
        const char *name;
        QString hash;
        std::optional<QString> cod_b, cod_w;
        CornerSaveCheck check;
        qint64 id;
    };
    // The kind of match beats the order of the records: the hash finds 6 although 5 has both
    // codes, and both codes find 5 although 4 comes earlier with one. With "z" for white, 4 and 5
    // match equally and the first is named. Missing codes match nothing, and the ID is 0 when no
    // record is named.
    const Case cases[] = {
        {"same SGF", "h", QString("b"), QString("w"), CornerSaveCheck::Duplicate, 6},
        {"same codes", "new", QString("b"), QString("w"), CornerSaveCheck::SamePosition, 5},
        {"one code", "new", QString("b"), QString("z"), CornerSaveCheck::PartialMatch, 4},
        {"no codes", "new", std::nullopt, std::nullopt, CornerSaveCheck::Save, 0},
        {"nothing alike", "new", QString("m"), QString("n"), CornerSaveCheck::Save, 0},
    };
    for (const Case &c : cases) {
        const CornerSaveDecision d = check_new_corner_problem(records, c.hash, c.cod_b, c.cod_w);
        EXPECT_EQ(d.check, c.check) << c.name;
        EXPECT_EQ(d.num_prob, c.id) << c.name;
    }
}

} // namespace
} // namespace eklo::problems::input
