/*
 * Drives the placement dialog through its public fields and methods and checks what reaches the
 * settings file object. An Owner supplies the settings, the book, the current page and a callback
 * that counts rebuilds. Tests set the choosers, call apply or apply_style_rules, and then compare
 * the stored maps and the counter. Message boxes are answered by ScriptedDialogs, so a refused
 * range can be checked without a user.
 */
#include "eklo_book/editor/profiles/inline_placement_dialog.h"

#include "eklo_book/editor/profiles/inline_placement_batch.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ip = eklo::book::editor::inline_placements;
using eklo::book::BookEditorSettings;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

QJsonObject json(const char *text) { return QJsonDocument::fromJson(text).object(); }

struct Owner {
    QTemporaryDir dir;
    BookEditorSettings settings{dir.filePath("book_editor_config.json")};
    int rebuilt = 0;
    // The result holds a pointer to settings and a lambda that captures this, so the Owner must
    // outlive any dialog that may still call back. Book 7 and page 4 give the page key "7:4"
    // expected below.
    ip::PlacementOwner owner() {
        return {&settings, 7, 4, [this] { ++rebuilt; }};
    }
};

TEST(PlacementDialog, StyleRulesFromTheChoosers) {
    Owner o;
    o.settings.set(ip::STYLE_PLACEMENTS_KEY, json(R"({"7": {"D3": "Right"}, "8": {"D1": "Left"}})"));
    auto *dialog = new ip::PlacementDialog(nullptr, o.owner());
    EXPECT_EQ(dialog->style_choices[3]->currentText(), "Right"); // the saved rule is shown
    EXPECT_EQ(dialog->style_choices[0]->currentText(), "Default");
    // The preset changes D1 and D2 and leaves D3 as it was loaded, so applying stores three rules
    // for book 7.
    dialog->preset_d1_block_d2_left();
    dialog->apply_style_rules();
    EXPECT_EQ(o.settings.get(ip::STYLE_PLACEMENTS_KEY).toObject(),
              json(R"({"7": {"D1": "Block", "D2": "Left", "D3": "Right"}, "8": {"D1": "Left"}})"));
    EXPECT_EQ(o.rebuilt, 1);
    auto *again = new ip::PlacementDialog(nullptr, o.owner());
    for (QComboBox *choice : again->style_choices) choice->setCurrentText("Default");
    again->apply_style_rules(); // every chooser on Default removes the book's rules
    EXPECT_EQ(o.settings.get(ip::STYLE_PLACEMENTS_KEY).toObject(), json(R"({"8": {"D1": "Left"}})"));
}

TEST(PlacementDialog, ScopesAndARefusedRange) {
    Owner o;
    auto *page = new ip::PlacementDialog(nullptr, o.owner());
    // With nothing stored, the dialog offers Left and fills the range start with the current page.
    EXPECT_EQ(page->placement_choice->currentText(), "Left");
    EXPECT_EQ(page->from_field->text(), "4");
    // No scope was picked, so this also checks that the current page is the initial scope.
    page->apply(); // the current page
    EXPECT_EQ(o.settings.get(ip::PAGE_PLACEMENTS_KEY).toObject(), json(R"({"7:4": "Left"})"));

    auto *range = new ip::PlacementDialog(nullptr, o.owner());
    range->scope_choice->setCurrentText("Page range");
    range->from_field->setText("5");
    range->to_field->setText("3");
    // The scripted boxes must be in place before apply, because the refusal opens an error box
    // during that call.
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Diagram placement");
    range->apply();
    EXPECT_EQ(boxes.calls().back().message, "Enter a valid page range.");
    EXPECT_EQ(o.settings.get(ip::PAGE_PLACEMENTS_KEY).toObject(), json(R"({"7:4": "Left"})"));
    EXPECT_FALSE(range->is_destroyed()); // the dialog stays
    // The same dialog is used again after the refusal, so a failed apply must leave it able to
    // work. The whole-book scope then also clears the entry 7:4 stored earlier.
    range->scope_choice->setCurrentText("Whole book");
    range->placement_choice->setCurrentText("Right");
    range->apply();
    EXPECT_EQ(o.settings.get(ip::BOOK_PLACEMENTS_KEY).toObject(), json(R"({"7": "Right"})"));
    EXPECT_TRUE(o.settings.get(ip::PAGE_PLACEMENTS_KEY).toObject().isEmpty());
    // Two of the three apply calls succeeded; the refused one must not trigger a rebuild.
    EXPECT_EQ(o.rebuilt, 2);
    delete range;
}

} // namespace
