// Every window of the layout widgets, opened as the layout commands open it, shown offscreen and
// closed (see "Window smoke tests" in the toolkit's README).
#include "eklo_book/layouts/layout_catalog.h"
#include "eklo_book/layouts/widgets/book_structure_editor.h"
#include "eklo_book/layouts/widgets/book_style_editor.h"
#include "eklo_book/layouts/widgets/content_source_dialog.h"
#include "eklo_book/layouts/widgets/layout_comparison.h"
#include "eklo_book/layouts/widgets/layout_history_windows.h"
#include "eklo_book/layouts/widgets/layout_plan_preview.h"
#include "eklo_book/layouts/widgets/preflight_dialog.h"
#include "eklo_book/layouts/widgets/selection_rule_editor.h"
#include "eklo_book/layouts/widgets/template_extraction_dialog.h"
#include "eklo_book/layouts/widgets/template_library_dialog.h"
#include "eklo_book/layouts/widgets/visual_geometry_editor.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"

#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book::layouts;

// Registers an opener for each window with just enough data to fill it, then lets the smoke helper
// run them all. The openers capture local variables by reference and run only at that point, so
// the data must stay alive and unchanged until then.
TEST(LayoutWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    QMainWindow parent;
    parent.show();
    const PreflightReport report{
        .page_count = 2,
        .issues = {{"warning", "page_underfilled", "Estimated page fill is only 8%", "page 2, chapter c"}}};
    eklo::toolkit::WindowOpeners openers;
    openers.add("PreflightDialog", [&] { show_preflight_report(&parent, report); });
    // The ids must agree across the book, the layout and the plan: "L" names the layout and "t"
    // the template used by the planned pages.
    const BookPlan book{.id = "book", .title = "Book", .layout_id = "L"};
    LayoutDefinition layout{.id = "L", .name = "Classic"};
    layout.page_templates = {PageTemplate{.id = "t", .blocks = {BlockTemplate{.id = "body", .type = "text"}}}};
    LayoutPlan plan{.book_id = "book", .layout_id = "L"};
    // Four pages split unit "u" into adjoining slices of six: 0 to 6, 6 to 12, 12 to 18 and 18 to
    // 24.
    for (int i = 1; i <= 4; ++i)
        plan.pages.push_back(PlannedPage{.number = i,
                                         .chapter_id = "c",
                                         .section_id = "s",
                                         .template_id = "t",
                                         .slices = {{"u", (i - 1) * 6, i * 6}}});
    openers.add("LayoutPlanPreview", [&] { show_layout_plan_preview(&parent, book, layout, plan); });
    const QJsonArray rules{QJsonObject{{"id", "compact"}, {"min_items", 7}, {"template_id", "t"}}};
    // The empty last argument stands for the result callback, which a window that is merely opened
    // and closed does not need.
    openers.add("SelectionRuleEditor", [&] { show_selection_rule_editor(&parent, layout, rules, {}); });
    openers.add("ContentSourceDialog", [&] {
        show_content_source_dialog(&parent, QJsonObject{{"type", "games_pg"}, {"game_ids", QJsonArray{1, 2}}}, {});
    });
    GeometryPage page{.number = 1, .width_mm = 148, .height_mm = 210};
    page.blocks = {BlockPlacement{.block_id = "body", .block_type = "text", .rect = {12, 12, 124, 186}}};
    openers.add("VisualGeometryEditor", [&] { show_visual_geometry_editor(&parent, page, {}); });
    // Candidates come from the real extraction, run on one sample page with a single marked
    // rectangle, so the dialog shows data of the form it gets in use.
    const auto candidates = extract_template_candidates({PageMarkupSample{1, 595, 842, 40, {{50, 400, 500, 700}}}},
                                                        layout);
    openers.add("TemplateExtractionDialog", [&] { show_template_extraction(&parent, layout, candidates, {}); });
    QTemporaryDir user_templates; // the library lists this folder, never the user's own
    // The variable has to stay set until the smoke run is over, because the library window is
    // opened there and not at registration.
    qputenv("EKLO_LAYOUT_TEMPLATES_DIR", user_templates.path().toUtf8());
    openers.add("TemplateLibraryDialog", [&] { show_template_library(&parent, "L"); });
    // The body style has no fields of its own, so the editor has to fill its row from the
    // defaults.
    openers.add("BookStyleEditor", [&] { show_book_style_editor(&parent, {{"body", {}}}, {}, {}); });
    const std::vector<LayoutVariantSummary> variants = {{"t", "Text", 1, 0.5, {}, page}};
    openers.add("LayoutComparison", [&] { show_layout_comparison(&parent, variants, {}); });
    // The history windows load their rows through a function, so one minimal record is enough to
    // give each list a line.
    LayoutProjectRecord revision;
    revision.project_id = 1;
    revision.revision = 1;
    revision.status = "draft";
    openers.add("LayoutRevisionHistory", [&] {
        show_layout_revision_history(&parent, 7,
                                     {.load_records = [&] { return std::vector<LayoutProjectRecord>{revision}; }});
    });
    openers.add("LayoutBuildHistory", [&] {
        show_layout_build_history(&parent, 7,
                                  [] { return std::vector<LayoutBuildRecord>{{.build_id = 1, .page_count = 2}}; });
    });
    // The structure editor gets a built-in layout instead of the small one above, and the plan
    // takes its layout_id from it so that the two match.
    const LayoutDefinition classic = builtin_layout_catalog().get("classic_go_book");
    BookPlan structured{.id = "book", .title = "Book", .layout_id = classic.id};
    structured.chapters = {
        Chapter{.id = "c", .title = "Chapter", .sections = {Section{.id = "s", .units = {ContentUnit{.id = "u"}}}}}};
    openers.add("BookStructureEditor", [&] { show_book_structure_editor(&parent, structured, classic); });
    // All openers run here, which is why the temporary folder and the records are still in scope.
    eklo::toolkit::testing::smoke_test_windows(openers);
    const QString folders = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral("../.."));
    qunsetenv("EKLO_LAYOUT_TEMPLATES_DIR");
    // The names passed to add() are compared with the window classes found in the source folder,
    // so they must match the class names exactly. A new window class there needs its own opener
    // above.
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folders}), QStringList());
}
