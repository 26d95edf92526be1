/*
 * Tests the functions behind the rule and content source forms without opening a window. Rules and
 * sources are JSON objects, forms are lists of key and text pairs, and the checks run in both
 * directions: JSON to the text shown in a field, and typed text back to JSON. Refused input
 * arrives as a thrown core error whose exact message is compared. Expected objects are compared
 * whole, so an extra or missing key fails just like a wrong value.
 */
#include "eklo_book/layouts/widgets/rule_and_source_forms.h"
#include "eklo_core/errors.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace eklo::book::layouts;

namespace {

// Text that does not parse gives an empty object rather than an error, so a typo in a literal
// shows up as a failed comparison.
QJsonObject json(const char *text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// Returns the message of a thrown core error, or a fixed text when nothing was thrown, so a
// missing failure reads clearly in the test output. Exceptions of other types pass through and
// fail the test.
QString failure(const std::function<void()> &f) {
    try {
        f();
    } catch (const eklo::core::Error &e) {
        return e.message();
    }
    return "no failure";
}

QStringList ids(const QJsonArray &rules) {
    QStringList out;
    for (const QJsonValue &rule : rules) out << rule.toObject().value("id").toString();
    return out;
}

} // namespace

TEST(RuleForms, ConditionTexts) {
    // The last case holds the edge rules. An empty string sets no condition, but a zero does:
    // min_items "" vanishes while min_diagrams 0 gives "dia>=0". max_items is given twice and the
    // later 9 replaces the null. The parts come out in a fixed order, whatever the order of the
    // keys.
    const std::vector<std::pair<const char *, QString>> cases = {
        {R"({"min_items": 7, "page_side": "recto"})", "items>=7, recto"},
        {R"({"page_side": "any"})", "always"},
        {R"({})", "always"},
        {R"({"max_diagrams": 2, "min_text_chars": 60, "max_items": null, "min_items": "", "page_side": "verso",
             "max_text_chars": 900, "min_diagrams": 0, "max_items": 9})",
         "items<=9, text>=60, text<=900, dia>=0, dia<=2, verso"},
    };
    for (const auto &[rule, text] : cases) EXPECT_EQ(rule_condition_text(json(rule)), text) << rule;
}

TEST(RuleForms, PresetCopiesGetTheFirstFreeSuffix) {
    const QJsonArray preset{json(R"({"id": "compact-problems-3x3", "min_items": 7})")};
    QJsonArray rules = with_preset_rules({}, preset);
    // The output of one call is the input of the next, so the id added before now counts as taken
    // and the copy gets "-2".
    rules = with_preset_rules(rules, preset);
    EXPECT_EQ(ids(rules), (QStringList{"compact-problems-3x3", "compact-problems-3x3-2"}));
    rules = with_preset_rules(rules, preset);
    EXPECT_EQ(ids(rules).last(), "compact-problems-3x3-3");

    // Taken suffixes are skipped, and a preset repeating an id within itself is counted too.
    const QJsonArray existing{json(R"({"id": "a"})"), json(R"({"id": "a-2"})")};
    // Against the existing "a" and "a-2", the first "a" becomes "a-3". That id is then taken as
    // well, so the second "a" becomes "a-4", while "b" is free and keeps its name.
    const QJsonArray twice{json(R"({"id": "a"})"), json(R"({"id": "a"})"), json(R"({"id": "b"})")};
    EXPECT_EQ(ids(with_preset_rules(existing, twice)), (QStringList{"a", "a-2", "a-3", "a-4", "b"}));
    EXPECT_EQ(with_preset_rules(existing, twice).at(4).toObject(), json(R"({"id": "b"})"));
}

TEST(RuleForms, ApplyingTheFormKeepsOtherKeysAndRefusesBadFields) {
    // "note" has no field in the form and has to survive; "priority" and "min_items" have values
    // that the blank fields below must clear.
    const QJsonObject rule = json(R"({"id": "r", "priority": 30, "min_items": 7, "note": "kept"})");
    // Texts as a user might leave them, with stray blanks. A field of blanks counts as empty, and
    // " 12 " must become the number 12.
    std::vector<std::pair<QString, QString>> form = {
        {"priority", " "},      {"content_kind", " problems "}, {"min_items", ""},    {"max_items", " 12 "},
        {"min_text_chars", ""}, {"max_text_chars", ""},         {"min_diagrams", ""}, {"max_diagrams", ""},
        {"page_side", "recto"}, {"template_id", "g33"}};
    const QJsonObject applied = applied_rule_form(rule, false, form);
    // Blank number fields are stored as null, not removed, so the priority of 30 turns into null.
    // The enabled flag comes from the separate argument, and the id is taken over from the rule.
    EXPECT_EQ(applied, json(R"({"id": "r", "enabled": false, "priority": null, "content_kind": "problems",
        "min_items": null, "max_items": 12, "min_text_chars": null, "max_text_chars": null, "min_diagrams": null,
        "max_diagrams": null, "page_side": "recto", "template_id": "g33", "note": "kept"})"));
    // The nulls written by the form count as no condition, so the old minimum of 7 is gone from
    // the text.
    EXPECT_EQ(rule_condition_text(applied), "items<=12, recto");
    EXPECT_EQ(rule_field_text(applied, "priority"), "");
    EXPECT_EQ(rule_field_text(applied, "max_items"), "12");

    // Copies the valid form and changes one field, so each refused case below has a single reason
    // to fail.
    auto with = [&](const QString &key, const QString &text) {
        auto changed = form;
        for (auto &[k, v] : changed)
            if (k == key) v = text;
        return changed;
    };
    // A template id of blanks counts as missing. Number fields take whole numbers, so "2.5" is
    // refused like "seven", and the message quotes the text as typed.
    const std::vector<std::pair<std::vector<std::pair<QString, QString>>, QString>> refused = {
        {with("template_id", "  "), "Select a target template"},
        {with("min_items", "seven"), "invalid literal for int() with base 10: 'seven'"},
        {with("priority", "2.5"), "invalid literal for int() with base 10: '2.5'"},
    };
    for (const auto &[fields, message] : refused)
        EXPECT_EQ(failure([&] { applied_rule_form(rule, true, fields); }), message);
}

TEST(SourceForms, FieldsAndInitialTexts) {
    // Collects the keys in form order, so the comparisons below pin the order of the fields as
    // well as their presence.
    auto keys = [](const QString &type) {
        QStringList out;
        for (const SourceField &f : content_source_form(type).fields) out << f.key;
        return out;
    };
    EXPECT_EQ(keys("inline"), (QStringList{"preview_count", "title", "text", "sgf"}));
    EXPECT_EQ(keys("problem_snapshots"), (QStringList{"preview_count", "problem_ids"}));
    EXPECT_EQ(keys("book_text_pg"),
              (QStringList{"preview_count", "book_id", "language", "page_from", "page_to", "page_numbers", "schema"}));
    EXPECT_EQ(keys("games_pg"), (QStringList{"preview_count", "game_ids", "table", "id_column", "sgf_column",
                                             "metadata_columns", "schema", "limit", "board_size"}));
    // An unknown type still gets a usable form with the preview count, plus a note, instead of an
    // error.
    EXPECT_EQ(keys("custom"), (QStringList{"preview_count"}));
    EXPECT_EQ(content_source_form("custom").note, "This source type has no specialized form.");
    EXPECT_EQ(content_source_form("problem_snapshots").note,
              "Leave empty to use all problems supplied by the book generator.");
    // The fields are picked by index, so moving a field in the sgf form breaks these checks even
    // when its height stays the same.
    EXPECT_EQ(content_source_form("sgf").fields[2].text_lines, 7);
    EXPECT_EQ(content_source_form("sgf").fields[3].text_lines, 6);

    // Built for the fallbacks: the ids sit under "ids" instead of "game_ids", "board_size" is
    // absent, and table, limit and schema are present but empty, zero and null.
    const QJsonObject source = json(R"({"type": "games_pg", "ids": [4, 9], "table": "", "limit": 0,
        "metadata_columns": ["event", "date"], "preview_count": 3, "schema": null})");
    // Each field is given as label, key and, where it has one, default text. The default applies
    // to an absent key; a key that is present but empty gives an empty text, as "table" shows.
    const std::vector<std::pair<SourceField, QString>> cases = {
        {{"Game IDs:", "game_ids"}, "4, 9"},         // falls back to "ids"
        {{"Table:", "table", "gogames"}, ""},        // empty value, not the default
        {{"Maximum games:", "limit", "100"}, ""},    // zero shows empty
        {{"Board size:", "board_size", "19"}, "19"}, // absent: the default
        {{"Metadata columns:", "metadata_columns"}, "event, date"},
        {{"Preview item count:", "preview_count", "1"}, "3"},
        {{"PostgreSQL schema:", "schema"}, ""},
    };
    for (const auto &[field, text] : cases)
        EXPECT_EQ(source_field_text(source, field), text) << field.key.toStdString();
    EXPECT_EQ(source_field_text(json(R"({"problem_ids": [3, 5, 8]})"), {"Problem IDs:", "problem_ids"}), "3, 5, 8");
}

TEST(SourceForms, BuildingTheSource) {
    // Commas and semicolons both separate numbers, and empty parts are skipped, so "3; 5,, 8"
    // gives 3, 5 and 8.
    EXPECT_EQ(built_content_source("problem_snapshots", {{"preview_count", "1"}, {"problem_ids", "3; 5,, 8"}}),
              json(R"({"type": "problem_snapshots", "preview_count": 1, "problem_ids": [3, 5, 8]})"));
    // Blank texts leave their key out of the source altogether, here "game_ids" and "schema".
    // Lists of names drop their empty parts too, so "event, , date," keeps two entries.
    EXPECT_EQ(
        built_content_source("games_pg", {{"preview_count", "2"},
                                          {"game_ids", ""},
                                          {"table", " gogames "},
                                          {"metadata_columns", "event, , date,"},
                                          {"schema", "  "},
                                          {"limit", "50"},
                                          {"board_size", "13"}}),
        json(R"({"type": "games_pg", "preview_count": 2, "table": "gogames", "metadata_columns": ["event", "date"],
                       "limit": 50, "board_size": 13})"));
    // The builder works from the texts it is handed: with no preview count passed in, none is
    // added. Filling in defaults belongs to the step that produces the initial texts.
    EXPECT_EQ(built_content_source("book_text_pg", {{"book_id", "12"}, {"page_numbers", "4,7"}, {"page_from", ""}}),
              json(R"({"type": "book_text_pg", "book_id": 12, "page_numbers": [4, 7]})"));

    // Each case passes just the one bad field, which shows that the other fields are not required.
    // Number lists are refused with a message naming the field, single numbers with the general
    // conversion message.
    const std::vector<std::tuple<QString, QString, QString, QString>> refused = {
        {"problem_snapshots", "problem_ids", "3, x", "Problem IDs must contain comma-separated numbers"},
        {"book_text_pg", "page_numbers", "1;2.5", "Page numbers must contain comma-separated numbers"},
        {"games_pg", "game_ids", "a", "Game IDs must contain comma-separated numbers"},
        {"games_pg", "limit", "many", "invalid literal for int() with base 10: 'many'"},
        {"inline", "preview_count", "1.5", "invalid literal for int() with base 10: '1.5'"},
    };
    for (const auto &[type, key, text, message] : refused)
        EXPECT_EQ(failure([&] { built_content_source(type, {{key, text}}); }), message) << key.toStdString();
}
