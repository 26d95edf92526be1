/*
 * Checks how a stored problem book is read back: the text that follows a diagram marker in page
 * markup, and the options and problem snapshots kept as JSON. The round trips write an object with
 * its own writer, add or change keys, read it back and compare the JSON of both sides. The tables
 * of damaged input hold exact messages, so rewording one in the reader breaks them.
 */
#include "eklo_book/problem_book/problem_book_rebuild.h"
#include "eklo_book/problem_book/problem_book_stored_options.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace eklo::book::problem_book;

namespace {

TEST(MarkupTextAfterDiagram, TheTextOfASlotRunsToTheNextMarker) {
    // The number goes together with its asterisks, but the emphasis of the text stays: '**7.**
    // *Black to live*' gives '*Black to live*'. The hashes in front of the next marker belong to
    // that marker, and the lower-case '@diagram3' counts as a marker too.
    const QString page = "### @DIAGRAM2:Problem 7@\n**7.** *Black to live*\n\n"
                         "  ## @diagram3:Problem 8@\n*White first*\n";
    struct Case {
        QString content;
        int slot;
        QString text;
    };
    // A leading number is dropped when a full stop closes it, so '3.2. Seki' gives 'Seki'. Slots
    // are found by number, not by place: slot 12 may stand before slot 1. An unknown slot gives an
    // empty text.
    const std::vector<Case> cases{
        {page, 2, "*Black to live*"},
        {page, 3, "*White first*"},
        {page, 4, ""},
        {"", 1, ""},
        {"@DIAGRAM1:a@ 12. Ko first @DIAGRAM2:b@ 3.2. Seki", 1, "Ko first"},
        {"@DIAGRAM1:a@ 12. Ko first @DIAGRAM2:b@ 3.2. Seki", 2, "Seki"},
        {"@DIAGRAM1:a@ 12 stones live", 1, "12 stones live"}, // no full stop: a number of the text
        {"@DIAGRAM1:a@ *12.* Tesuji", 1, "Tesuji"},
        {"@DIAGRAM1:a@ one @DIAGRAM1:again@ two", 1, "one"}, // the slot's first marker
        {"@DIAGRAM1:@ no caption is no marker", 1, ""},
        {"@DIAGRAM12:x@\nTwelve\n@DIAGRAM1:y@One", 12, "Twelve"},
        {"####### @DIAGRAM1:x@ Seven hashes", 1, "Seven hashes"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(markup_text_after_diagram(c.content, c.slot), c.text) << c.content.toStdString() << " / " << c.slot;
}

TEST(StoredProblemBookOptions, StoredOptionsReadBackAsWritten) {
    ProblemBookOptions o;
    o.title = "Ко і життя";
    o.secondary_language = "en";
    o.book_info_text = "Info";
    o.tasks_per_page = 6;
    o.pdf_h1_scale = 1.75;
    // The empty text, the repeated 4 and the unset viewport value must survive the round trip.
    o.booklet_blank_page_texts = {"a", ""};
    o.selected_solution_variations = {{"101", {2, 4, 4}}};
    o.solution_viewport_overrides = {{"101:2", ViewportOverride{"side", 9, std::nullopt}}};
    o.solution_text_overrides = {{"101:2:uk", "Так"}};
    o.output_dir = "/tmp/books";
    QJsonObject stored = problem_book_options_json(o);
    // These keys are laid over the written object and must not disturb the options read from it.
    stored.insert("book_layout_plan", QJsonObject{{"id", "x"}});
    stored.insert("pending_selected_solution_variations", QJsonObject{});
    EXPECT_EQ(problem_book_options_json(problem_book_options_from_json(stored)), problem_book_options_json(o));
    // An empty directory gives the same default as an absent one, while a JSON null means no value
    // and is not an error.
    stored.insert("output_dir", "");
    stored.insert("tasks_per_page", QJsonValue());
    const ProblemBookOptions read = problem_book_options_from_json(stored);
    EXPECT_EQ(read.output_dir, "output/pdf");
    EXPECT_EQ(read.tasks_per_page, std::nullopt);
    EXPECT_EQ(problem_book_options_from_json({}).output_dir, "output/pdf");
}

TEST(StoredProblemBookOptions, DamagedValuesNameTheirKey) {
    struct Case {
        const char *json;
        QString message;
    };
    // Text that does not parse as a whole number gets the int() message; a value of another JSON
    // type names its key. So true is not taken as the number 1, nor 'yes' as a boolean.
    const std::vector<Case> cases{
        {R"({"title": 5})", "Stored option 'title' has the wrong type"},
        {R"({"fixed_solutions": "many"})", "invalid literal for int() with base 10: 'many'"},
        {R"({"fixed_solutions": [2]})", "Stored option 'fixed_solutions' has the wrong type"},
        {R"({"pad_for_booklet": "yes"})", "Stored option 'pad_for_booklet' has the wrong type"},
        {R"({"booklet_blank_page_texts": "x"})", "Stored option 'booklet_blank_page_texts' has the wrong type"},
        {R"({"selected_solution_variations": {"1": 2}})",
         "Stored option 'selected_solution_variations' has the wrong type"},
        {R"({"solution_viewport_overrides": {"1:1": {"width": "w"}}})", "invalid literal for int() with base 10: 'w'"},
        {R"({"solution_text_overrides": []})", "Stored option 'solution_text_overrides' has the wrong type"},
        {R"({"pdf_regular_size": true})", "Stored option 'pdf_regular_size' has the wrong type"},
    };
    for (const Case &c : cases) {
        try {
            problem_book_options_from_json(QJsonDocument::fromJson(c.json).object());
            ADD_FAILURE() << c.json;
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), c.message) << c.json;
        }
    }
    EXPECT_THROW(problem_snapshot_from_json(QJsonDocument::fromJson(R"({"rating": {}})").object()),
                 eklo::core::ValueError);
}

TEST(StoredProblemBookOptions, SnapshotsReadBackWithoutTheirSgf) {
    ProblemSnapshot s;
    s.problem_id = 12;
    s.title = "Life";
    s.rating = 1800;
    s.metadata = QJsonObject{{"k", 1}};
    s.source_question = "Чорні";
    QJsonObject stored = s.json_snapshot();
    // An SGF found in the stored object is ignored, so the snapshot comes back with an empty one.
    stored.insert("canonical_sgf", "(;B[aa])");
    const ProblemSnapshot read = problem_snapshot_from_json(stored);
    EXPECT_EQ(read.json_snapshot(), s.json_snapshot());
    EXPECT_EQ(read.canonical_sgf, "");
}

} // namespace
