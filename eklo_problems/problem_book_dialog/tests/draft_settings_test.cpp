/*
 * Checks the draft record in its three roles: as defaults, as something read from and written to
 * stored settings, and as the source of the generator's options. The record holds the labels shown
 * in the dialog, while the generator's options hold codes, so several expectations pair one with
 * the other. Reading is lenient and keeps defaults for values it cannot take, but building the
 * options throws on a template name it does not know.
 */
#include "eklo_problems/problem_book_dialog/draft_settings.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace eklo::problems::problem_book {
namespace {

TEST(DraftSettings, TheRecordHasThirtySevenKeysWithTheirDefaults) {
    const QVariantMap d = default_draft_settings();
    EXPECT_EQ(d.size(), 37);
    // Together with the size above, this catches a key that is listed but has no default.
    for (const QString &key : DRAFT_OPTION_KEYS()) EXPECT_TRUE(d.contains(key)) << key.toStdString();
    EXPECT_TRUE(QDir::isAbsolutePath(d.value("output_dir").toString()));
    EXPECT_TRUE(d.value("output_dir").toString().endsWith("output/pdf"));
    // The four numbers are task rows, task columns, solution rows and solution columns.
    EXPECT_EQ(default_grids("A6"), (std::array<int, 4>{3, 1, 2, 1}));
    EXPECT_EQ(default_grids("A5"), (std::array<int, 4>{4, 2, 3, 2}));
}

TEST(DraftSettings, AStoredRecordIsTakenWhereItsControlsCanTakeIt) {
    const DraftSettings defaults = DraftSettings::defaults();
    // Mixes values that fit with values that do not, to show that one bad entry leaves the rest of
    // the record usable.
    const AppliedDraft a = apply_draft_record(
        defaults, QVariantMap{{"solution_policy", "fixed"},
                              {"task_diagram_area", "Full board"},
                              {"task_diagram_width", 13},
                              {"task_diagram_height", 9},
                              {"task_rows", 12},                  // beyond the spin box: skipped
                              {"bilingual", "yes"},               // not a truth value: skipped
                              {"answer_placement", "after_book"}, // a code where a label belongs
                              {"selected_solution_variations", QVariantMap{{"7", QVariantList{3, "1"}}, {"8", 2}}},
                              {"solution_viewport_overrides",
                               QVariantMap{{"7:3", QVariantMap{{"area", "side"}}}, {"7:4", "bad"}}}});
    // The policy is accepted as a code and turned into its label.
    EXPECT_EQ(a.values.to_json().value("solution_policy"), "Same number for every problem");
    EXPECT_EQ(a.values.to_json().value("task_diagram_area"), "Full board");
    EXPECT_EQ(a.values.to_json().value("task_diagram_width"), 13);
    // The defaults, 5 rows and not bilingual, survive the two values that were skipped.
    EXPECT_EQ(a.values.to_json().value("task_rows"), 5);
    EXPECT_EQ(a.values.to_json().value("bilingual"), false);
    EXPECT_EQ(a.values.to_json().value("answer_placement"), "All problems, then all answers");
    // Only the text that matches no offered choice is reported; the number out of range and the
    // wrong type are skipped silently.
    EXPECT_EQ(a.warnings, QStringList{"answer_placement: after_book"});
    // The text "1" becomes the number 1, and the entry for problem 8 is dropped because its value
    // is no list.
    EXPECT_EQ(a.values.to_json().value("selected_solution_variations").toMap(),
              (QVariantMap{{"7", QVariantList{3, 1}}}));
    EXPECT_EQ(a.values.to_json().value("solution_viewport_overrides").toMap().keys(), QStringList{"7:3"});
    // A record that is no map at all changes nothing.
    EXPECT_EQ(apply_draft_record(defaults, QVariant(5)).values, defaults);
}

TEST(DraftSettings, TheGeneratorsOptionsFollowTheRecord) {
    DraftSettings r = DraftSettings::defaults();
    r.title = "  Ladders ";
    r.secondary_language = "en";
    r.secondary_title = "Second";
    r.task_diagram_area = "Side - bottom";
    r.solution_policy = "Variable count (start with one answer)";
    r.selected_solution_variations = {{7, {2}}};
    // The key is the problem id and the answer number. This area reaches the options although the
    // policy here is not the one that selects answers.
    r.solution_viewport_overrides = {{"7:2", QVariantMap{{"area", "side"}, {"width", 19}, {"height", 6}}}};
    r.answer_placement = "Answers after each problem page";
    r.output_dir = "~/books";
    auto o = book_options_from_record(r);
    EXPECT_EQ(o.title, "Ladders");
    // The second language and title are set in the record but must not reach the generator until
    // the book is bilingual.
    EXPECT_EQ(o.secondary_language, std::nullopt); // not bilingual
    EXPECT_EQ(o.secondary_title, "");
    EXPECT_EQ(o.task_diagram_area, "side");
    EXPECT_EQ(o.solution_policy, "variable");
    EXPECT_TRUE(o.selected_solution_variations.isEmpty()); // only under the selected policy
    EXPECT_EQ(o.solution_viewport_overrides.value("7:2").width, 19);
    EXPECT_EQ(o.answer_placement, "after_task_page");
    EXPECT_EQ(o.problem_page_template, "standard_problems");
    // A leading "~" is expanded here; the record itself keeps the path as typed.
    EXPECT_EQ(o.output_dir, QDir::homePath() + "/books");
    EXPECT_EQ(o.source_language, "en");

    // The same record with the two switches turned on: the values held back above now come
    // through.
    r.bilingual = true;
    r.solution_policy = "Selected answers per problem";
    o = book_options_from_record(r);
    EXPECT_EQ(o.secondary_language, "en");
    EXPECT_EQ(o.secondary_title, "Second");
    EXPECT_EQ(o.selected_solution_variations.value("7"), QList<int>{2});
    // The name matches no template, and this is an error rather than a silent default, unlike in
    // reading a stored record.
    r.answer_template = "Nowhere";
    EXPECT_THROW(book_options_from_record(r), core::ValueError);
}

// A draft as the dialog stored it in the editor's settings file (every key, the answer choices and
// areas, a key of a later version) reads into the record and writes back as the same JSON.
TEST(DraftSettings, AStoredDraftReadAndWrittenBackIsTheSameJson) {
    const QByteArray stored = R"({
        "title": "Задачі го: сітки", "author": "Р. Ткач", "language": "ru", "source_language": "en",
        "machine_translate": false, "bilingual": true, "secondary_language": "en", "secondary_title": "Nets",
        "pdf_font_family": "Arial", "page_format": "A5", "task_rows": 4, "task_columns": 2,
        "solution_rows": 3, "solution_columns": 2, "task_diagram_area": "Side - bottom",
        "task_diagram_width": 19, "task_diagram_height": 7, "solution_diagram_area": "Full board",
        "solution_diagram_width": 19, "solution_diagram_height": 19,
        "selected_solution_variations": {"7": [3, 1], "12": []},
        "solution_viewport_overrides": {"7:3": {"area": "side", "width": 19, "height": 6}},
        "start_number": 101, "solution_policy": "Same number for every problem", "fixed_solutions": 2,
        "prefer_commented_correct_answer": false, "include_questions": true, "show_content_frames": true,
        "answer_placement": "Answers after each problem page", "problem_template": "",
        "answer_template": "", "preface_enabled": true, "author_page_enabled": false,
        "pad_for_booklet": false, "sort_field": "Rating", "sort_direction": "Descending",
        "output_dir": "~/books/nets", "cover_image": {"path": "nets.png", "dpi": 300}
    })";
    QJsonObject json = QJsonDocument::fromJson(stored).object();
    // The 37 known keys and "cover_image".
    ASSERT_EQ(json.size(), 38);
    // The templates under the names the layout catalogue gives them.
    json["problem_template"] = DraftSettings::defaults().problem_template;
    json["answer_template"] = DraftSettings::defaults().answer_template;
    QStringList warnings;
    const DraftSettings read = DraftSettings::from_json(json.toVariantMap(), &warnings);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(", ").toStdString();
    // Compared as JSON objects, so key order plays no part. The empty answer list of problem 12
    // must survive as well.
    EXPECT_EQ(QJsonObject::fromVariantMap(read.to_json()), json);
    EXPECT_EQ(read.title, QString::fromUtf8("Задачі го: сітки"));
    EXPECT_EQ(read.start_number, 101);
    // Problem ids are text keys in JSON and numbers in the record.
    EXPECT_EQ(read.selected_solution_variations.value(7), (QList<int>{3, 1}));
    EXPECT_EQ(read.unknown.keys(), QStringList{"cover_image"});
    // A second pass must give an equal record, including the unknown key, which to_json writes
    // back beside the known ones.
    EXPECT_EQ(DraftSettings::from_json(read.to_json()), read);
}

} // namespace
} // namespace eklo::problems::problem_book
