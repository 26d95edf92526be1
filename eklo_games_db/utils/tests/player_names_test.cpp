/*
 * Checks the name comparison key, the script detection and the known players loader, which uses
 * that detection for names it does not find. The key and script tests work on literals alone. The
 * KnownPlayers fixture writes small JSON files into a temporary directory for loaders to read.
 */
#include "eklo_games_db/utils/known_players_loader.h"
#include "eklo_games_db/utils/player_name_normalization.h"

#include "eklo_core/testing/qt_printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QFile>

using namespace eklo::games;

namespace {

// "Straße" needs full case folding, which makes "ss" of one letter; plain lower-casing would keep
// the "ß" and miss "STRASSE". The digit in "Iyama Yuta 2" has to survive, as it can tell two names
// apart.
TEST(EastAsianNameKey, WidthSpacingPunctuationAndCase) {
    const std::pair<const char *, const char *> cases[] = {
        {"ＡＢＣ　Ｄ", "abcd"},         {"A-B.C", "abc"},       {"A·B", "ab"},         {"A・B", "ab"},
        {"Iyama Yuta 2", "iyamayuta2"}, {"STRASSE", "strasse"}, {"Straße", "strasse"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(east_asian_name_key(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    EXPECT_EQ(east_asian_name_key(QString()), QString());
}

TEST(EastAsianNameKey, JapaneseTraditionalAndSimplifiedFormsMeet) {
    // Without the OpenCC tables 澤 and 泽 would keep different keys, so the test stops here with the
    // cause instead of failing in the comparisons below.
    ASSERT_TRUE(chinese_conversion_available()) << "OpenCC with its tables (libopencc-data) is needed";
    const QString japanese = east_asian_name_key(QStringLiteral("小沢"));
    EXPECT_EQ(east_asian_name_key(QStringLiteral("小澤")), japanese);
    EXPECT_EQ(east_asian_name_key(QStringLiteral("小泽")), japanese);
    EXPECT_EQ(east_asian_name_key(QStringLiteral("黒田")), east_asian_name_key(QStringLiteral("黑田")));
    // Guards against a key that is too coarse: two names sharing just the family name must stay
    // apart.
    EXPECT_NE(east_asian_name_key(QStringLiteral("李昌镐")), east_asian_name_key(QStringLiteral("李世乭")));
}

TEST(NameScripts, CjkAndNameLanguage) {
    // Hangul syllables start at U+AC00, above the tested range, and hiragana lies below it; a
    // single ideograph among kana is enough for true.
    EXPECT_FALSE(contains_cjk(QStringLiteral("이창호")));
    EXPECT_FALSE(contains_cjk(QString()));
    EXPECT_FALSE(contains_cjk(QStringLiteral("ひらがな")));
    EXPECT_TRUE(contains_cjk(QStringLiteral("いの田")));
    // Ideographs alone count as Chinese, while any kana or hangul beside them decides otherwise.
    // "ㇰ" (U+31F0) lies outside the main kana block and covers the second kana range.
    const std::pair<const char *, const char *> cases[] = {
        {"", "Player_Name"},
        {"Lee Changho", "Player_Name"},
        {"이창호", "Player_Name_KR"},
        {"井山裕太", "Player_Name_CN"},
        {"井山ゆうた", "Player_Name_JP"},
        {"李昌鎬 이창호", "Player_Name_KR"},
        {"ㇰ", "Player_Name_JP"},
    };
    for (const auto &[in, out] : cases) EXPECT_EQ(detect_name_language(QString::fromUtf8(in)), out) << in;
}

class KnownPlayers : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Returns the path so that a call can stand directly as the loader's argument; the file is
    // already closed by then, as f ends with the function.
    QString write(const QByteArray &json) {
        const QString path = dir.filePath("known_players.json");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
        return path;
    }
};

TEST_F(KnownPlayers, LookupsByEveryFormAndTheLaterPlayerOwnsASharedForm) {
    const KnownPlayersLoader loader(write(R"({"players": [
        {"name_en": "Example Player", "name_jp": "例 選手", "name_cn": "例选手", "country": "JP", "aliases": ["E. Player", "Shared"]},
        {"name_en": "Other One", "name_kr": "다른", "aliases": ["shared"], "extra": 1},
        "not a record"
    ]})"));
    // The bare string in the array is skipped, and the unknown "extra" key does not stop its
    // record from loading.
    EXPECT_EQ(loader.players().size(), 2);
    for (const char *query : {"example player", "EXAMPLE PLAYER", "e. PLAYER", "例 選手", "例选手"}) {
        const auto p = loader.find_player(QString::fromUtf8(query));
        ASSERT_TRUE(p) << query;
        EXPECT_EQ(p->name_en, "Example Player");
    }
    EXPECT_FALSE(loader.find_player(QString()));
    // "Shared" and "shared" become the same lower-case key, and the second player, indexed later,
    // replaces the first.
    EXPECT_EQ(loader.find_player("SHARED")->name_en, "Other One");
    const auto [variants, known] = loader.normalize_player_name("Example Player");
    EXPECT_TRUE(known);
    EXPECT_EQ(variants, (NameVariants{"Example Player", QStringLiteral("例 選手"), QStringLiteral("例选手"),
                                      std::nullopt, "JP"}));
    // Not in the list, so just the Korean field is filled and the country stays unset.
    const auto [korean, found] = loader.normalize_player_name(QStringLiteral("이창호"));
    EXPECT_FALSE(found);
    EXPECT_EQ(korean, (NameVariants{std::nullopt, std::nullopt, std::nullopt, QStringLiteral("이창호"), std::nullopt}));
    EXPECT_EQ(loader.normalize_player_name("Nobody").first.name_en, "Nobody");
}

TEST_F(KnownPlayers, MissingOrBrokenFilesLeaveTheListEmpty) {
    EXPECT_TRUE(KnownPlayersLoader(dir.filePath("absent.json")).players().isEmpty());
    EXPECT_TRUE(KnownPlayersLoader(write("{\"players\": [")).players().isEmpty());
    // Valid JSON whose root is not an object: nothing is reported, the list stays empty and the
    // lookup misses.
    EXPECT_FALSE(KnownPlayersLoader(write("[1, 2]")).find_player("x"));
    // The list shipped with the games database reads.
    KnownPlayersLoader shipped;
    EXPECT_TRUE(QFile::exists(shipped.json_path()));
}

} // namespace
