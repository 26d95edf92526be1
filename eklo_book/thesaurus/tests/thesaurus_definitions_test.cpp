/*
 * Exercises the editing of a term's definitions, which are stored as a list of versions per
 * language. An edit starts from the stored JSON and shows the last version of each language. Text
 * typed into a box reaches it through capture, or through switch_to when another version is
 * chosen, and use_changes gives the resulting JSON. The tests hold it to one main rule: a change
 * adds a version at the end and leaves the stored ones as they were.
 */
#include "eklo_book/thesaurus/thesaurus_definitions.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book::thesaurus;

namespace {

// A null status or an empty source leaves the key out altogether, which is how the tests reach the
// defaults for incomplete versions.
QJsonObject version(const char *text, const char *status, QJsonObject source = {}) {
    QJsonObject v{{"text", text}};
    if (status) v.insert("status", status);
    if (!source.isEmpty()) v.insert("source", source);
    return v;
}

const QJsonObject IMPORTED{{"kind", "glossary"}, {"book_id", 7}, {"page", 12}};

} // namespace

TEST(DefinitionsEdit, ANewDefinitionIsOneManualDraftVersion) {
    // Japanese is outside the edited languages: the loop below expects empty text for each of
    // those, while "ja" holds a version.
    DefinitionsEdit edit(QJsonObject{{"ja", QJsonArray{version("日本", nullptr)}}});
    for (const QString &language : DEFINITION_LANGUAGES()) {
        EXPECT_EQ(version_labels(edit.versions(language)), QStringList{"New definition"});
        EXPECT_EQ(edit.shown(language).text, QString());
        EXPECT_EQ(edit.shown(language).status, QStringLiteral("draft"));
    }
    edit.capture("en", "   ", "draft");
    // A status alone does not make a version; the box also needs text that is more than blanks.
    edit.capture("uk", "", "checked");
    // The surrounding blanks and the line break are trimmed, and the trimmed text is also kept as
    // the original text of this first version.
    edit.capture("ru", "  Угроза взятия. \n", "draft");
    const QJsonObject result = edit.use_changes();
    // QJsonObject returns its keys sorted, so the order here does not depend on the order of the
    // captures.
    EXPECT_EQ(result.keys(), QStringList({"ja", "ru"})) << "other languages pass through, empty ones are dropped";
    EXPECT_EQ(result.value("ru").toArray(), (QJsonArray{QJsonObject{{"text", "Угроза взятия."},
                                                                    {"status", "draft"},
                                                                    {"source", QJsonObject{{"kind", "manual"}}},
                                                                    {"original_text", "Угроза взятия."}}}));
}

TEST(DefinitionsEdit, ChangesAppendVersionsAndNeverRewriteOne) {
    // The third version has no status and counts as a draft, so capturing "three" as "draft" is no
    // change.
    const QJsonArray three = {version("one", "draft", IMPORTED), version("two", "draft"), version("three", nullptr)};
    // In the second case the text stays "three" but the status moves from draft to checked, which
    // is enough for a fourth version. In the third, the new version takes over the source of
    // version "one" and names "one" as its original text. A blank box adds nothing and does not
    // remove "two", even with another status.
    const struct {
        const char *name;
        int index; // the version edited
        const char *text;
        const char *status;
        QJsonArray appended;
    } cases[] = {
        {"nothing changed", 2, "three", "draft", {}},
        {"status only",
         2,
         "three",
         "checked",
         {QJsonObject{{"text", "three"},
                      {"status", "checked"},
                      {"source", QJsonObject{{"kind", "manual"}}},
                      {"original_text", "three"}}}},
        {"an older version",
         0,
         "one, edited",
         "draft",
         {QJsonObject{{"text", "one, edited"}, {"status", "draft"}, {"source", IMPORTED}, {"original_text", "one"}}}},
        {"a cleared box", 1, " ", "checked", {}},
    };
    for (const auto &c : cases) {
        DefinitionsEdit edit(QJsonObject{{"en", three}});
        EXPECT_EQ(edit.active("en"), 2);
        // Leaving the last version hands back its text and status unchanged, so the switch itself
        // must not count as an edit.
        if (c.index != 2) edit.switch_to("en", c.index, "three", "draft");
        edit.capture("en", c.text, c.status);
        // The whole list is compared, so a stored version that was altered or moved fails the case
        // as well as a wrong addition.
        QJsonArray expected = three;
        for (const QJsonValue &v : c.appended) expected.append(v);
        EXPECT_EQ(edit.use_changes().value("en").toArray(), expected) << c.name;
    }
}

TEST(DefinitionsEdit, SwitchingVersionsKeepsWhatWasTyped) {
    DefinitionsEdit edit(QJsonObject{{"uk", QJsonArray{version("перша", "checked"), version("друга", nullptr)}}});
    EXPECT_EQ(edit.shown("uk").text, QStringLiteral("друга"));
    // switch_to takes the contents of the box being left and returns those of the version being
    // entered. Here the typed text belongs to version 1, though version 0 is asked for.
    const DefinitionsEdit::Shown first = edit.switch_to("uk", 0, "друга, змінена", "checked");
    EXPECT_EQ(first.text, QStringLiteral("перша"));
    EXPECT_EQ(first.status, QStringLiteral("checked"));
    const DefinitionsEdit::Shown second = edit.switch_to("uk", 1, "перша", "checked");
    // Coming back shows the typed text and status instead of the stored "друга", which had no
    // status.
    EXPECT_EQ(second.text, QStringLiteral("друга, змінена"));
    EXPECT_EQ(second.status, QStringLiteral("checked"));
}

TEST(DefinitionsEdit, LabelsAndHistory) {
    QJsonObject source = IMPORTED;
    source.insert("diagrams", QJsonArray{QJsonObject{{"page", 12}, {"diagram_id", 501}, {"variation", 1}}});
    const QJsonArray versions = {
        QJsonObject{{"text", "Edited."}, {"status", "checked"}, {"source", source}, {"original_text", "Imported."}},
        version("Bare.", nullptr)};
    // Version numbers count from 1, a missing status reads as draft, and a missing book or page
    // becomes a dash.
    EXPECT_EQ(version_labels(versions),
              QStringList({"Version 1 · checked · book 7 · page 12", "Version 2 · draft · book — · page —"}));
    EXPECT_EQ(diagram_labels(versions[0].toObject()), QStringList{"Page 12 · diagram 501 · variant 1"});
    EXPECT_TRUE(diagram_labels(versions[1].toObject()).isEmpty());
    // The source is written as key and value pairs in key order. The original text gets its own
    // section when the version has one; without a source, nothing follows the dot after the
    // status.
    EXPECT_EQ(definition_history(versions),
              QStringLiteral("checked · book_id: 7, diagrams: [{\"diagram_id\":501,\"page\":12,\"variation\":1}], "
                             "kind: glossary, page: 12\nEdited.\n\nOriginal imported text:\nImported.\n\n"
                             "draft · \nBare.\n\n"));
    // odd definitions: versions that are not maps, a list that is not a list
    DefinitionsEdit odd(QJsonObject{{"en", QJsonArray{5, "x"}}, {"ru", "not a list"}});
    // The last item is a plain string, so there is no text to show, but it still counts as a
    // version.
    EXPECT_EQ(odd.shown("en").text, QString());
    odd.capture("en", "Text.", "draft");
    // The two odd items are kept and the captured text follows them: 2 + 1 = 3.
    EXPECT_EQ(odd.use_changes().value("en").toArray().size(), 3);
}
