/*
 * Checks the rules for profiles as plain functions over JSON: recognising captions in text,
 * formatting them, validating a profile and choosing the scope that holds a page. No database or
 * settings take part; the tests start from defaults() and change copies of it. Larger sets of
 * cases are tables whose results are compared as text, with error messages standing in for results
 * where a call throws. The last test installs a vocabulary shared with the styling code and has to
 * remove it again.
 */
#include "eklo_book/editor/profiles/diagram_profiles.h"

#include "eklo_book/editor/profiles/diagram_profile_vocabulary.h"
#include "eklo_book/styles/diagram_vocabulary.h"

#include "eklo_core/errors.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace dp = eklo::book::editor::diagram_profiles;

namespace {

// Writes each hit as id:number[start-end] with the end exclusive, so "Диа. 3.12" gives
// diagram:3.12[0-9]. No hits give an empty string.
QString hits_text(const QList<dp::CaptionHit> &hits) {
    QStringList out;
    for (const auto &hit : hits)
        out << QStringLiteral("%1:%2[%3-%4]")
                   .arg(hit.kind.value("id").toString(), hit.number)
                   .arg(hit.start)
                   .arg(hit.end);
    return out.join(u' ');
}

// An empty result means that the profile is valid. Only ValueError is caught, so an exception of
// another kind fails the test.
QString validation_error(const QJsonObject &profile) {
    try {
        dp::validate(profile);
    } catch (const eklo::core::ValueError &e) {
        return e.message();
    }
    return {};
}

// The profile comes by value, so the caller's object stays as it was. QJsonArray and QJsonObject
// hand out copies of nested values, so the changed type must be put back into the array and the
// array back into the profile, or the edit is lost.
QJsonObject with_type(QJsonObject profile, int index, const QString &key, const QJsonValue &value) {
    QJsonArray types = profile["types"].toArray();
    QJsonObject type = types[index].toObject();
    type[key] = value;
    types[index] = type;
    profile["types"] = types;
    return profile;
}

// Gives an empty object for an unknown id, so a check on one of its fields then fails on an empty
// value.
QJsonObject type_of(const QJsonObject &profile, const QString &id) {
    for (const auto &value : profile["types"].toArray())
        if (value.toObject()["id"] == id) return value.toObject();
    return {};
}

} // namespace

TEST(DiagramProfiles, DefaultsAndPresetAreValid) {
    const QJsonObject profile = dp::defaults();
    EXPECT_EQ(validation_error(profile), QString());
    const QJsonObject preset = dp::continuous_diagram_preset(profile);
    EXPECT_EQ(validation_error(preset), QString());
    const QJsonObject diagram = type_of(preset, "diagram");
    EXPECT_EQ(diagram["caption"].toString(), "Диаграмма {number}");
    EXPECT_EQ(diagram["numbering"].toString(), "book");
    // "Диаграмма" and "Д." were already aliases: nothing appended twice.
    EXPECT_EQ(diagram["aliases"].toArray().size(), 7);
    EXPECT_EQ(type_of(profile, "diagram")["numbering"].toString(), "chapter") << "argument changed";
    EXPECT_EQ(dp::text_style(type_of(profile, "answer")), "D2");
    EXPECT_EQ(dp::text_style(type_of(profile, "reference")), "D3");
    EXPECT_EQ(dp::number_mode(type_of(profile, "base")), "optional");
}

TEST(DiagramProfiles, RecognisesCaptionsOverTheDefaultVocabulary) {
    // A profile can serve as a scope itself, since both hold their vocabulary under types.
    const QJsonObject scope = dp::defaults();
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {"Д. 12; Фигура. 3; Базовая Диа. 1; Ответ 17б",
         "diagram:12[0-5] figure:3[7-16] base:1[18-32] answer:17б[34-43]"},
        {"Фигура", ""},
        {"Базовая диаграмма", "base:[0-17]"},
        {"см. Диа. 12.", "diagram:12[4-11]"},
        {"Диа. 3.12", "diagram:3.12[0-9]"},
        {"Диа. 12ab", ""},
        {"Задача № 5", "task:5[0-10]"},
        {"Диа. *12*", "diagram:12[0-9]"},
        {"Диа. 4-2, dia. 7", "diagram:4-2[0-8] diagram:7[10-16]"},
        {"Базовая\nДиа. 2", "base:2[0-14]"},
        {"ПоДиа. 5", ""},
        {"Діаграма 3 і Answer 2", "diagram:3[0-10] answer:2[13-21]"},
        {"Диа. 5-x", "diagram:5[0-6]"},
        {"😀 Диа. 5", "diagram:5[2-8]"},
    };
    // Offsets count whole characters, not UTF-16 units: the emoji and the blank after it make 2,
    // so that hit spans 2-8. A type whose number is optional matches without one, while "Фигура"
    // alone does not. Emphasis marks belong to the span but not to the number, and a full stop
    // after the number is left out of both.
    for (const auto &c : cases) EXPECT_EQ(hits_text(dp::matches(c.text, scope)), c.expected) << c.text.toStdString();
    const auto hits = dp::matches("Задача № 5", scope);
    ASSERT_EQ(hits.size(), 1);
    // text holds the words as they stand in the source, not the standard caption of the type.
    EXPECT_EQ(hits[0].text, "Задача № 5");
    EXPECT_EQ(dp::matches("Диа. *12*", scope)[0].text, "Диа. *12*");
}

TEST(DiagramProfiles, ProtectedSpansHideCaptionsUnlessProtectionIsOff) {
    const QJsonObject scope = dp::defaults();
    // Four places shield a caption: the inside of a token, a web address, inline code, and the
    // spot right after an empty token. The third argument switches the shield off, and then the
    // same text yields its hit.
    for (const QString &text : {QStringLiteral("@DIAGRAM2:Диа. 5@"), QStringLiteral("see https://x.org/Диа.5"),
                                QStringLiteral("`Диа. 5`"), QStringLiteral("@DIAGRAM3:@ Диа. 5")}) {
        EXPECT_TRUE(dp::matches(text, scope).isEmpty()) << text.toStdString();
        EXPECT_EQ(dp::matches(text, scope, false).size(), 1) << text.toStdString();
    }
    // A backquote on another line protects nothing.
    EXPECT_EQ(dp::matches("`a\nДиа. 5 `", scope).size(), 1);
}

TEST(DiagramProfiles, ExternalCaptionsFollowEmptyTokens) {
    const QJsonObject scope = dp::defaults();
    const QString text =
        "Text\n@DIAGRAM1:@ **Диа. 4** more\n@diagram2:@ see Диа. 5\n@DIAGRAM3:Диа. 6@\n@DIAGRAM4:@Задача 9";
    // Only tokens 1 and 4 qualify. Blanks and emphasis marks may stand between an empty token and
    // its caption, as after token 1, but the word "see" breaks the link for token 2, and token 3
    // holds its caption inside.
    const auto external = dp::external_caption_hits(text, scope);
    ASSERT_EQ(external.size(), 2);
    EXPECT_EQ(external[0].frame, 1);
    // "Text" and the line break take 5 characters and the token 11, so it spans 5 to 16 with the
    // end exclusive.
    EXPECT_EQ(external[0].token_start, 5);
    EXPECT_EQ(external[0].token_end, 16);
    EXPECT_EQ(external[0].hit.number, "4");
    EXPECT_EQ(text.mid(external[0].hit.start, external[0].hit.end - external[0].hit.start), "Диа. 4");
    EXPECT_EQ(external[1].frame, 4);
    EXPECT_EQ(external[1].hit.kind["id"].toString(), "task");
}

TEST(DiagramProfiles, NumberKeysAndIdentities) {
    // A label that is a single Cyrillic А shares its key with the Latin letter it looks like, so
    // the two count as the same number. Longer labels such as "ВА" keep their script; they only
    // lose blanks and case.
    EXPECT_EQ(dp::number_key("А"), "a");
    EXPECT_EQ(dp::number_key("a"), "a");
    EXPECT_EQ(dp::number_key(" 17 Б "), "17б");
    EXPECT_EQ(dp::number_key("ВА"), "ва");
    EXPECT_EQ(dp::number_key("Straße"), "strasse");

    QJsonObject profile = dp::defaults();
    // Must come before the section is built, because the section copies the types: the task type
    // then counts through the whole book in both places.
    profile = with_type(profile, 3, "numbering", "book");
    QJsonObject section{{"id", "7"}, {"name", "Ch"}, {"first", 10}, {"last", 20}, {"types", profile["types"]}};
    profile["chapters"] = QJsonArray{section};
    EXPECT_EQ(dp::label_identity(profile, 15, "task", "5"), (dp::LabelIdentity{"book", "task", "5"}));
    // With numbering by chapter, the first part of the identity depends on the page. Page 15 lies
    // in section 7, while page 3 lies in none and falls back to book until a chapter range
    // covering pages 1 to 9 is added.
    EXPECT_EQ(dp::label_identity(profile, 15, "diagram", "5"), (dp::LabelIdentity{"7", "diagram", "5"}));
    EXPECT_EQ(dp::label_identity(profile, 3, "diagram", "5"), (dp::LabelIdentity{"book", "diagram", "5"}));
    profile["chapter_ranges"] = QJsonArray{QJsonObject{{"id", "c1"}, {"first", 1}, {"last", 9}}};
    EXPECT_EQ(dp::label_identity(profile, 3, "diagram", "5"), (dp::LabelIdentity{"c1", "diagram", "5"}));
    EXPECT_EQ(dp::label_identity(profile, 15, "diagram", "5"), (dp::LabelIdentity{"7", "diagram", "5"}));
}

TEST(DiagramProfiles, FormatsCaptions) {
    // Builds the smallest type that can be formatted. Without a mode the key is left out
    // altogether, so those rows run on the default, under which an empty label is an error.
    const auto type = [](const QString &caption, const QString &mode = {}) {
        QJsonObject t{{"id", "x"}, {"role", "diagram"}, {"caption", caption}};
        if (!mode.isEmpty()) t["number_mode"] = mode;
        return t;
    };
    const struct {
        QJsonObject type;
        QString label;
        QString expected; // or the error message
    } cases[] = {
        {type("Диа. {LETTER}"), "б", "Диа. Б"},
        {type("Диа. {number|letter}"), "B", "Диа. b"},
        {type("Диа. {number}"), "a", "Диа. a"},
        {type("Диа. {number|LETTER}"), "17б", "Диа. 17б"},
        {type("Диа. {number|LETTER|letter}"), "q", "Диа. q"},
        {type("Базовая Диа. {number}", "optional"), "", "Базовая Диа."},
        {type("Тема", "none"), "5", "This type has no number; leave the number empty"},
        {type("Диа. {number}"), "12x3", "Label examples: 12, 3.12, 17б, A, B"},
        {type("Диа. {number}"), "", "Label examples: 12, 3.12, 17б, A, B"},
        {type("Диа. {letter}"), "12", "This template needs one Latin, Russian or Ukrainian letter: A, b, А, б, І, ї"},
    };
    // {LETTER} turns б into Б and {number|letter} turns B into b, whereas {number} leaves the
    // letter as typed. A label with digits, such as 17б, keeps its case even under
    // {number|LETTER}. An optional number left empty takes the blank before the placeholder away
    // with it.
    for (const auto &c : cases) {
        QString got;
        // The message takes the place of the result, so a row that should be refused but gets
        // formatted fails the comparison too.
        try {
            got = dp::format_caption(c.type, c.label);
        } catch (const eklo::core::ValueError &e) {
            got = e.message();
        }
        EXPECT_EQ(got, c.expected) << c.type["caption"].toString().toStdString() << " / " << c.label.toStdString();
    }
}

TEST(DiagramProfiles, ValidationRefusesBrokenProfiles) {
    const QJsonObject base = dp::defaults();
    QJsonObject no_types = base;
    no_types["types"] = QJsonArray();
    // Ranges include both ends, so page 10 belongs to both sections and they overlap.
    QJsonObject overlapping = base;
    overlapping["chapters"] = QJsonArray{
        QJsonObject{{"id", "a"}, {"first", 5}, {"last", 10}, {"types", base["types"]}},
        QJsonObject{{"id", "b"}, {"first", 10}, {"last", 12}, {"types", base["types"]}}};
    // Pages count from 1, which makes a range starting at 0 invalid.
    QJsonObject page_zero = base;
    page_zero["chapters"] = QJsonArray{QJsonObject{{"id", "a"}, {"first", 0}, {"last", 3}, {"types", base["types"]}}};
    // Aliases are compared without regard to case or the final dot, so "рис" clashes with the
    // "Рис." of another type.
    QJsonObject shared_alias = with_type(base, 0, "aliases", QJsonArray{"Диа.", "рис"});
    // Such a label points to a type that the profile no longer holds, so its caption could not be
    // formatted.
    QJsonObject removed_label = base;
    removed_label["labels"] = QJsonObject{{"12", QJsonObject{{"type_id", "gone"}, {"number", "1"}, {"page", 3}}}};
    QJsonObject bad_label = base;
    bad_label["labels"] = QJsonObject{{"12", QJsonObject{{"type_id", "diagram"}, {"number", "1x2"}, {"page", 3}}}};
    QJsonObject level3 = base;
    level3["section_heading_level"] = 3;
    QJsonObject version2 = base;
    version2["version"] = 2;
    // Shared by two cases: a second placeholder, and an @, which is the character that delimits
    // diagram tokens such as @DIAGRAM2:Диа. 5@.
    const QString placeholder =
        "Caption needs exactly one placeholder: {number}, {LETTER}, {letter}, {number|LETTER}, {number|letter}, "
        "{number|LETTER|letter} (omit for Number = none); no @ is allowed";
    const struct {
        QJsonObject profile;
        QString message;
    } cases[] = {
        {level3, "Diagram sections must use H1 or H2"},
        {version2, "Unsupported diagram profile version"},
        {no_types, "Keep at least one diagram type"},
        {with_type(base, 0, "id", "Diagram"), "Each type needs a unique stable ID: a-z, 0-9, underscore"},
        {with_type(base, 1, "id", "diagram"), "Each type needs a unique stable ID: a-z, 0-9, underscore"},
        {with_type(base, 0, "text_style", "D9"), "Invalid diagram text style"},
        {with_type(base, 0, "insertion", "some"), "Invalid type rules"},
        {with_type(base, 0, "relation", "parent"), "Invalid relation rule"},
        {with_type(base, 0, "name", " "), "Type name and aliases are required"},
        {with_type(base, 0, "number_mode", "maybe"), "Invalid number mode"},
        {with_type(base, 0, "caption", "Диа. {number} {number}"), placeholder},
        {with_type(base, 0, "caption", "Диа. @{number}"), placeholder},
        {with_type(base, 0, "aliases", QJsonArray{"Диа.", "..."}), "Invalid alias"},
        {shared_alias, "Alias 'Рис.' belongs to more than one type"},
        {with_type(base, 0, "caption", "Рис. {number}"),
         "The standard caption must be recognized by the aliases of its own type"},
        {overlapping, "Chapter ranges must be valid and must not overlap"},
        {page_zero, "Chapter ranges must be valid and must not overlap"},
        {removed_label, "A diagram label uses a removed type; reassign or clear the label first"},
        {bad_label, "Label examples: 12, 3.12, 17б, A, B"},
    };
    // Compares the message and not just the refusal, so a profile turned down by a different rule
    // than the intended one fails as well.
    for (const auto &c : cases) EXPECT_EQ(validation_error(c.profile), c.message);
}

TEST(DiagramProfiles, EffectiveScopeIsTheOverrideHoldingThePage) {
    QJsonObject profile = dp::defaults();
    QJsonArray own{type_of(profile, "task")};
    // The first page is given as text and the last as a number; both are accepted, and the section
    // holds pages 4 to 6.
    profile["chapters"] = QJsonArray{QJsonObject{{"id", "s"}, {"first", "4"}, {"last", 6}, {"types", own}}};
    // Page 5 yields the section itself, recognisable by its id. Page 7 lies outside it and yields
    // the book with its six types.
    EXPECT_EQ(dp::effective(profile, 5)["id"].toString(), "s");
    EXPECT_EQ(dp::effective(profile, 7)["types"].toArray().size(), 6);
    // Only the section's vocabulary holds on its pages.
    EXPECT_TRUE(dp::matches("Диа. 3", dp::effective(profile, 5)).isEmpty());
    // The number is folded to lower case in the key, so captions that differ only in the case of
    // the letter compare equal.
    EXPECT_EQ(dp::caption_key(dp::matches("Задача 3\u0411", dp::effective(profile, 5))[0]),
              (dp::CaptionKey{"task", "3\u0431"}));
}

TEST(DiagramProfiles, TheStylingVocabularyFollowsTheRecogniser) {
    namespace bts = eklo::book::book_text_styles;
    // Installation must come first, since diagram_vocabulary below works through what is installed
    // here.
    dp::install_profile_vocabulary();
    QJsonObject profile = dp::defaults();
    profile["chapters"] = QJsonArray{
        QJsonObject{{"id", "s"}, {"first", 4}, {"last", 6}, {"types", QJsonArray{type_of(profile, "task")}}}};
    const auto vocabulary = bts::diagram_vocabulary(profile.toVariantMap());
    EXPECT_TRUE(vocabulary->enabled());
    // Page 1 lies outside the section on pages 4 to 6, so the book's types apply. The caption must
    // open the text but need not fill it: the hit ends after the 14 characters of "Базовая Диа.
    // 1".
    const auto hit = vocabulary->scope(1)->caption_at_start("Базовая Диа. 1 и далее");
    // Stops the test here when nothing was found, because hit is dereferenced below.
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->type.id, "base");
    EXPECT_EQ(hit->type.text_style, "D1");
    EXPECT_EQ(hit->end, 14);
    EXPECT_FALSE(vocabulary->scope(5)->caption_at_start("Диа. 1"));
    EXPECT_EQ(vocabulary->scope(5)->types().size(), 1);
    // The installed vocabulary is global, so it is removed here to keep it from reaching tests
    // that run later in the same process.
    bts::install_diagram_vocabulary(nullptr);
}
