/*
 * Checks the default profile, the faults validate() reports and the form a profile has after a
 * trip through JSON. Most cases start from defaults() and change one thing, so the message can be
 * traced to that change. Wrong values are expected as ValueError with the text of the first fault,
 * missing parts as KeyError with the path of the part. Two helpers carry the table of faults:
 * with_style_field() makes the changed profile and validation_message() turns the outcome into a
 * string.
 */
#include "eklo_book/styles/paragraph_style.h"
#include "eklo_book/styles/style_profile.h"
#include "eklo_core/errors.h"

#include "eklo_core/testing/qt_printers.h"
#include <QJsonDocument>
#include <functional>

#include <gtest/gtest.h>

using namespace eklo::book::book_text_styles;
namespace core = eklo::core;

namespace {

// Changes one field of one style in a copy of the profile; the caller's profile stays as it was.
// An invalid QVariant removes the key instead, while false or 0 are valid values and are stored.
QVariantMap with_style_field(QVariantMap profile, const QString &style, const QString &key, const QVariant &value) {
    QVariantMap styles = profile["styles"].toMap();
    QVariantMap record = styles[style].toMap();
    if (value.isValid()) record[key] = value;
    else record.remove(key);
    // toMap() returned copies, so the changed record has to go back into the styles and the styles
    // into the profile; without both steps the change would be lost.
    styles[style] = record;
    profile["styles"] = styles;
    return profile;
}

// Catches ValueError alone. A KeyError passes through and fails the test, so a missing part cannot
// be mistaken for a wrong value.
QString validation_message(const QVariantMap &profile) {
    try {
        validate(profile);
    } catch (const core::ValueError &e) {
        return e.message();
    }
    return "valid";
}

TEST(StyleProfile, DefaultsAreValidAndFreshEachTime) {
    QVariantMap p = defaults();
    EXPECT_NO_THROW(validate(p));
    EXPECT_EQ(p["version"].toInt(), 1);
    EXPECT_FALSE(p["inline_diagram_links_as_text"].toBool());
    EXPECT_FALSE(p.contains(REVISION_KEY));
    // A sample across the style families: a colour, emphasis, sizes, spacing and indents.
    const QVariantMap note = style_record(p, "Note"), h1 = style_record(p, "H1"), toc3 = style_record(p, "TOC3");
    EXPECT_EQ(note["color"].toString(), QString("#44546A"));
    EXPECT_TRUE(note["italic"].toBool());
    EXPECT_EQ(note["indent"].toInt(), 18);
    EXPECT_EQ(h1["size"].toInt(), 18);
    EXPECT_TRUE(h1["bold"].toBool());
    EXPECT_EQ(h1["before"].toInt(), 8);
    // The widget test finds 42 for TOC4, so the indent grows by 14 from this level to the next.
    EXPECT_EQ(toc3["indent"].toInt(), 28);
    EXPECT_FALSE(toc3["bold"].toBool());
    EXPECT_EQ(style_record(p, "H2")["size"].toInt(), 14);
    EXPECT_EQ(style_record(p, "D3")["after"].toInt(), 4);
    // Changing this copy must not reach the profile that the next defaults() call returns.
    p["version"] = 2;
    EXPECT_EQ(defaults()["version"].toInt(), 1);
}

TEST(StyleProfile, ValidateNamesTheFirstFault) {
    const QVariantMap base = defaults();
    // QVariant converts freely between types, so several rows hold a value that would pass after
    // conversion: the size "12" as text, the indent true, which converts to 1, or bold given as 1.
    // They have to be refused by their type. The colour with a line break at its end guards
    // against a pattern whose end anchor tolerates one.
    const struct {
        const char *what;
        // The lambdas take the base profile by reference and run in the loop below, while it still
        // exists.
        std::function<QVariantMap()> make;
        const char *message;
    } cases[] = {
        {"version 2",
         [&] {
             auto p = base;
             p["version"] = 2;
             return p;
         },
         "Unsupported text style profile version."},
        {"version text",
         [&] {
             auto p = base;
             // The text "1" converts to the right number, but the version has to be a number
             // already.
             p["version"] = "1";
             return p;
         },
         "Unsupported text style profile version."},
        {"link flag text",
         [&] {
             auto p = base;
             p["inline_diagram_links_as_text"] = "yes";
             return p;
         },
         "Invalid inline diagram link setting."},
        {"link flag number",
         [&] {
             auto p = base;
             // The number 1 would convert to true; the setting accepts a flag and nothing else.
             p["inline_diagram_links_as_text"] = 1;
             return p;
         },
         "Invalid inline diagram link setting."},
        {"blank family", [&] { return with_style_field(base, "Body", "family", "   "); }, "Enter a font family."},
        {"family number", [&] { return with_style_field(base, "H3", "family", 12); }, "Enter a font family."},
        {"size 5", [&] { return with_style_field(base, "Note", "size", 5); }, "Font size must be between 6 and 96 pt."},
        {"size 96.5", [&] { return with_style_field(base, "H0", "size", 96.5); },
         "Font size must be between 6 and 96 pt."},
        {"size text", [&] { return with_style_field(base, "H0", "size", "12"); },
         "Font size must be between 6 and 96 pt."},
        {"align justify", [&] { return with_style_field(base, "D1", "align", "justify"); }, "Invalid alignment."},
        {"align Left", [&] { return with_style_field(base, "D1", "align", "Left"); }, "Invalid alignment."},
        {"colour short", [&] { return with_style_field(base, "TOC2", "color", "#000"); },
         "Use a color such as #000000."},
        {"colour name", [&] { return with_style_field(base, "TOC2", "color", "black"); },
         "Use a color such as #000000."},
        {"colour trailing", [&] { return with_style_field(base, "TOC2", "color", "#000000\n"); },
         "Use a color such as #000000."},
        {"before negative", [&] { return with_style_field(base, "H4", "before", -1); },
         "Spacing and indent must be between 0 and 200."},
        {"after 201", [&] { return with_style_field(base, "H4", "after", 201); },
         "Spacing and indent must be between 0 and 200."},
        {"indent flag", [&] { return with_style_field(base, "H4", "indent", true); },
         "Spacing and indent must be between 0 and 200."},
        {"bold number", [&] { return with_style_field(base, "TOC6", "bold", 1); }, "Invalid font emphasis."},
        {"underline text", [&] { return with_style_field(base, "TOC6", "underline", "false"); },
         "Invalid font emphasis."},
        // Styles are checked in id order and fields in a fixed order: the size of Body comes before
        // the colour of Note, and the size before the colour within one style.
        {"first fault wins",
         [&] { return with_style_field(with_style_field(base, "Note", "color", "red"), "Body", "size", 1); },
         "Font size must be between 6 and 96 pt."},
        {"field order",
         [&] { return with_style_field(with_style_field(base, "H1", "color", "red"), "H1", "size", 200); },
         "Font size must be between 6 and 96 pt."},
        {"bounds allowed",
         [&] {
             // The limits belong to the range: 96 and 6 points and a spacing of 200 pass. The size
             // may be a whole number or a fraction type, and the colour may mix upper and lower
             // case.
             auto p = with_style_field(base, "Body", "size", 96);
             p = with_style_field(p, "Note", "size", 6.0);
             p = with_style_field(p, "H1", "before", 200);
             return with_style_field(p, "H1", "color", "#a0B1c2");
         },
         "valid"},
    };
    for (const auto &c : cases) EXPECT_EQ(validation_message(c.make()), QString(c.message)) << c.what;
}

TEST(StyleProfile, MissingPartsAreLookupErrors) {
    const QVariantMap base = defaults();
    QVariantMap no_version = base;
    no_version.remove("version");
    QVariantMap no_styles = base;
    no_styles.remove("styles");
    QVariantMap styles_list = base;
    // A value of the wrong kind in place of the mapping is reported as if "styles" itself were
    // missing, not as a missing style inside it.
    styles_list["styles"] = QVariantList{1, 2};
    QVariantMap no_toc6 = base;
    QVariantMap styles = no_toc6["styles"].toMap();
    styles.remove("TOC6");
    // The style was removed from a copy of the mapping, which takes effect in the profile with
    // this assignment.
    no_toc6["styles"] = styles;
    const QVariantMap no_indent = with_style_field(base, "D0", "indent", QVariant());
    // The path names the outermost part that is missing. An empty profile lacks everything and
    // reports "version", the part looked up first.
    const struct {
        QVariantMap profile;
        const char *path;
    } cases[] = {{no_version, "version"},  {no_styles, "styles"},           {styles_list, "styles"},
                 {no_toc6, "styles.TOC6"}, {no_indent, "styles.D0.indent"}, {QVariantMap(), "version"}};
    for (const auto &c : cases) {
        try {
            validate(c.profile);
            // Reached when validate() accepts the profile; a ValueError would escape the catch
            // below and fail the test as well.
            ADD_FAILURE() << c.path;
        } catch (const core::KeyError &e) {
            EXPECT_EQ(e.message(), "Missing text style setting: " + QString(c.path));
        }
    }
}

TEST(StyleProfile, ProfileReadFromJsonKeepsItsTypes) {
    // The form a stored profile arrives in: JSON numbers and flags.
    const QByteArray json = QJsonDocument::fromVariant(defaults()).toJson();
    // JSON has one kind of number, so a value stored as an int may come back as another numeric
    // type. validate() has to accept it, and still tell numbers from flags.
    const QVariantMap parsed = QJsonDocument::fromJson(json).toVariant().toMap();
    EXPECT_NO_THROW(validate(parsed));
    QVariantMap revised = parsed;
    // The revision is added to a copy, so the parsed profile still lacks the key and shows the
    // fallback of 0.
    revised[REVISION_KEY] = 7;
    EXPECT_EQ(profile_revision(revised), 7);
    EXPECT_EQ(profile_revision(parsed), 0);
}

} // namespace
