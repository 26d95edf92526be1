/*
 * Checks the functions that interpret a single u-go record, without database or network. Each test
 * feeds small literals to one function, mostly from a table of cases, and compares the result:
 * name forms for matching, partial dates, the flattened names, preferred names per language,
 * goratings ids and country codes. Many cases pin down what odd input gives: an empty result in
 * most of them, an exception for impossible dates.
 */
#include "eklo_games_db/services/ugo_records.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace eklo::games;

namespace {

// Text that does not parse gives an empty object, so a broken literal looks like a record without
// fields.
QJsonObject record(const char *json) { return QJsonDocument::fromJson(json).object(); }

// The strict form trims the ends, folds case and unifies Unicode variants, but keeps inner spaces
// and punctuation. The loose form also drops those, except the underscore: "Lee Sedol-9p!" becomes
// "leesedol9p". A name made of punctuation alone has an empty loose form, so callers must not
// treat two empty forms as the same name.
TEST(UGoNameForms, StrictAndLooseForms) {
    struct Case {
        QString name, strict, loose;
    };
    const QList<Case> cases{
        {"  Cho Chikun ", "cho chikun", "chochikun"},
        {QStringLiteral("ＩＹＡＭＡ Yuta"), "iyama yuta", "iyamayuta"},                           // full-width letters
        {QStringLiteral("Stra\u00DFe"), "strasse", "strasse"},                                    // full case folding
        {QStringLiteral("Cafe\u0301"), QStringLiteral("caf\u00E9"), QStringLiteral("caf\u00E9")}, // composed
        {"Lee Sedol-9p!", "lee sedol-9p!", "leesedol9p"},
        {"snake_case name", "snake_case name", "snake_casename"},
        {QStringLiteral("井山 裕太"), QStringLiteral("井山 裕太"), QStringLiteral("井山裕太")},
        {"", "", ""},
        {"  - . ", "- .", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(normalize_name(c.name), c.strict) << c.name.toStdString();
        EXPECT_EQ(loose_name(c.name), c.loose) << c.name.toStdString();
    }
}

TEST(UGoPartialDates, FormsPrecisionsAndNonDates) {
    struct Case {
        QString text;
        PartialDate expected;
    };
    // Missing parts are filled with 1, so "2015-03" becomes 1 March 2015, and the precision
    // records how much was really given. Text in another form yields a default PartialDate without
    // an error, including a single-digit month and a date followed by a time.
    const QList<Case> cases{
        {"1953-05-20", {QDate(1953, 5, 20), "day"}},
        {" 2015-03 ", {QDate(2015, 3, 1), "month"}},
        {"1990", {QDate(1990, 1, 1), "year"}},
        {"", {}},
        {"1990-5", {}},
        {"19900520", {}},
        {"about 1990", {}},
        {QStringLiteral("١٩٩٠"), {}}, // digits of another script
        {"1990-05-20T00:00", {}},
    };
    for (const Case &c : cases) EXPECT_EQ(parse_partial_date(c.text), c.expected) << c.text.toStdString();
    // These have the right form but name no calendar day or month, so they throw. Callers can thus
    // tell a bad date from text that is no date.
    for (const char *bad : {"2023-02-30", "2023-13", "2023-00-10"})
        EXPECT_THROW(parse_partial_date(bad), eklo::core::ValueError) << bad;
}

// Each simple name carries values of its group: B gets valid_from 2001 and group_standard true
// from the first group. The third group has no simplenames and adds nothing, which leaves three
// names.
TEST(UGoRecords, SimpleNamesCarryTheirGroup) {
    const QJsonObject r = record(R"({"names": [
        {"standard": true, "valid_from": "2001", "simplenames": [{"id": 1, "name": "A"}, {"id": 2, "name": "B"}]},
        {"simplenames": [{"id": 3, "name": "C"}]}, {"standard": false}]})");
    const QList<QJsonObject> names = iter_simple_names(r);
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(names[1].value("name").toString(), "B");
    EXPECT_TRUE(names[1].value("group_standard").toBool());
    EXPECT_EQ(names[1].value("valid_from").toString(), "2001");
    EXPECT_EQ(names[1].value("valid_to").toString(), "");
    EXPECT_FALSE(names[2].value("group_standard").toBool());
    EXPECT_TRUE(iter_simple_names(record("{}")).isEmpty());
}

TEST(UGoRecords, PreferredNamesByFlagThenByScript) {
    struct Case {
        const char *json;
        QMap<QString, QString> expected;
    };
    // Codes come out in lower case, so "EN" and "en" compete for one entry and "Right" wins by
    // coming first. A language without the preferred flag, like "de", gives none. For unflagged
    // names the script decides: ideographs go to ja for JPN and to zh for CHN or TWN, while KOR
    // gives no entry. In the last CHN case the flagged name takes ja and the unflagged one still
    // fills zh.
    const QList<Case> cases{
        // The first preferred name per code wins; incorrect and empty names give none.
        {R"({"names": [{"simplenames": [
            {"name": "Wrong", "incorrect": true, "languages": [{"language": "EN", "preferred": true}]},
            {"name": "Right", "languages": [{"language": "EN", "preferred": true}, {"language": "de"}]},
            {"name": "Later", "languages": [{"language": "en", "preferred": true}]},
            {"name": "", "languages": [{"language": "fr", "preferred": true}]}]}]})",
         {{"en", "Right"}}},
        // Hangul, kana, then ideographs by citizenship; a flagged name is not replaced.
        {R"({"citizenship": "jpn", "names": [{"simplenames": [
            {"name": "井山裕太"}, {"name": "이야마 유타"}, {"name": "いやま"}]}]})",
         {{"ja", "井山裕太"}, {"ko", "이야마 유타"}}},
        {R"({"citizenship": "TWN", "names": [{"simplenames": [{"name": "王立誠"}]}]})", {{"zh", "王立誠"}}},
        {R"({"citizenship": "KOR", "names": [{"simplenames": [{"name": "曺薰鉉"}]}]})", {}},
        {R"({"citizenship": "CHN", "names": [{"simplenames": [
            {"name": "古力", "languages": [{"language": "ja", "preferred": true}]}, {"name": "古力"}]}]})",
         {{"ja", "古力"}, {"zh", "古力"}}},
        {R"({"citizenship": "JPN", "names": [{"simplenames": [{"name": "誤", "incorrect": true}]}]})", {}},
    };
    for (const Case &c : cases) EXPECT_EQ(preferred_names(record(c.json)), c.expected) << c.json;
}

TEST(UGoRecords, GoRatingsIdsDistinctAscending) {
    // Numbers and numeric strings both count, so "17" is read as 17 and the repeated 812 is kept
    // once. Blank, non-numeric, null, missing and fractional values are skipped without an error.
    EXPECT_EQ(goratings_ids(record(R"({"names": [{"goratings": 812}, {"goratings": "17"}, {"goratings": ""},
        {"goratings": "x"}, {"goratings": null}, {}, {"goratings": 812}, {"goratings": 2.5}]})")),
              (QList<qint64>{17, 812}));
    EXPECT_TRUE(goratings_ids(record("{}")).isEmpty());
}

TEST(UGoRecords, CountryCodes) {
    const QStringList golden{"ARG AR", "AUS AU", "AUT AT", "BEL BE", "BRA BR", "CAN CA", "CHE CH", "CHN CN", "CZE CZ",
                             "DEU DE", "DNK DK", "ESP ES", "FIN FI", "FRA FR", "GBR GB", "HKG HK", "HUN HU", "IDN ID",
                             "IND IN", "IRL IE", "ISR IL", "ITA IT", "JPN JP", "KOR KR", "MEX MX", "MNG MN", "NLD NL",
                             "NOR NO", "NZL NZ", "POL PL", "PRT PT", "ROU RO", "RUS RU", "SGP SG", "SVK SK", "SWE SE",
                             "THA TH", "TWN TW", "UKR UA", "USA US", "VNM VN", "ZAF ZA"};
    // Catches an entry lost from the table, which the loop alone would not notice.
    ASSERT_EQ(golden.size(), 42);
    for (const QString &pair : golden) EXPECT_EQ(country_iso2(pair.left(3)), pair.right(2)) << pair.toStdString();
    // Input is trimmed and upper-cased. Two letters pass through without a lookup, so even "XX" is
    // returned; three letters must be in the table, and PRK is not, so it gives an empty string,
    // as does input of another length.
    const QList<std::pair<QString, QString>> others{{" jpn ", "JP"}, {"kr", "KR"}, {"XX", "XX"}, {"PRK", ""},
                                                    {"", ""},        {"J", ""},    {"JAPAN", ""}};
    for (const auto &[code, expected] : others) EXPECT_EQ(country_iso2(code), expected) << code.toStdString();
}

} // namespace
