/*
 * Drives the rule editor and the content source dialog as a user would, by setting fields and
 * clicking buttons, and reads the outcome from the tables, the field texts and the objects handed
 * to the accept callbacks. Message boxes and text prompts are answered by ScriptedDialogs, so each
 * expectation is registered before the click that raises the box. Both windows delete themselves
 * once they are finished, so the tests hold them through QPointer and call settle before checking
 * whether they are gone.
 */
#include "eklo_book/layouts/widgets/content_source_dialog.h"
#include "eklo_book/layouts/widgets/selection_rule_editor.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace eklo::book::layouts;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

QJsonObject json(const char *text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// The page template ids matter here, because set_text can choose a template in the rule editor
// only if its id is in the list.
LayoutDefinition definition() {
    LayoutDefinition layout{.id = "L", .name = "L"};
    layout.page_templates = {PageTemplate{.id = "g23"}, PageTemplate{.id = "compact_problems_3x3"}};
    return layout;
}

// Sets a field whatever its widget type, as the forms mix line edits, combo boxes and text areas.
// A combo text that is not offered gives index -1 and so clears the choice instead of failing. A
// null or other widget is left alone.
void set_text(QWidget *field, const QString &text) {
    if (auto *line = qobject_cast<QLineEdit *>(field)) line->setText(text);
    else if (auto *combo = qobject_cast<QComboBox *>(field)) combo->setCurrentIndex(combo->findText(text));
    else if (auto *area = qobject_cast<QPlainTextEdit *>(field)) area->setPlainText(text);
}

// Delivers pending deleteLater requests, which would otherwise wait for an event loop that these
// tests do not run. Without it a closed window would still look alive through its QPointer.
void settle() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace

TEST(SelectionRuleEditor, EditsACopyAndHandsTheListOnUse) {
    QMainWindow parent;
    ScriptedDialogs boxes;
    // The first rule has an extra key the form does not know. The second lacks an id, a template
    // and a page side, so it exercises the texts shown for missing values.
    const QJsonArray given{json(R"({"id": "first", "min_items": 7, "page_side": "recto", "template_id": "g23",
                                    "custom": 1})"),
                           json(R"({"priority": 5, "content_kind": "problems"})")};
    // Stays empty until the callback runs, which tells "not called" apart from "called with an
    // empty list".
    std::optional<QJsonArray> accepted;
    QPointer<SelectionRuleEditor> editor = show_selection_rule_editor(
        &parent, definition(), given, [&](const QJsonArray &rules) { accepted = rules; });
    EXPECT_EQ(editor->windowTitle(), "Automatic Layout Rules");
    EXPECT_EQ(editor->size(), QSize(1050, 620));
    EXPECT_EQ(editor->minimumSize(), QSize(860, 520));
    eklo::toolkit::TreeTable *table = editor->rule_table();
    // The missing priority shows as 100 and the missing content kind as "any". In the next row the
    // missing id becomes "rule-2", from its position counted from one, and a rule without
    // conditions reads "always".
    EXPECT_EQ(table->values("0"), (QStringList{"first", "100", "any", "items>=7, recto", "g23"}));
    EXPECT_EQ(table->values("1"), (QStringList{"rule-2", "5", "problems", "always", ""}));
    EXPECT_EQ(table->selection(), QStringList{"0"});
    EXPECT_TRUE(editor->enabled_box()->isChecked());
    EXPECT_EQ(static_cast<QLineEdit *>(editor->field("min_items"))->text(), "7");
    EXPECT_EQ(static_cast<QComboBox *>(editor->field("page_side"))->currentText(), "recto");

    // Selecting the second rule loads it: no side means "any", no template an empty choice.
    table->selection_set({"1"});
    EXPECT_EQ(static_cast<QComboBox *>(editor->field("page_side"))->currentText(), "any");
    EXPECT_EQ(static_cast<QComboBox *>(editor->field("content_kind"))->currentText(), "problems");
    EXPECT_EQ(static_cast<QLineEdit *>(editor->field("priority"))->text(), "5");

    // A refused form leaves the rule as it was.
    boxes.expect(DialogCall::Error, "Layout Rule");
    editor->button("Apply Rule")->click();
    EXPECT_EQ(boxes.calls().back().message, "Select a target template");
    EXPECT_EQ(editor->rules().at(1).toObject(), given.at(1).toObject());
    // With a template chosen, the bad number is what stops the next attempt. The blanked priority
    // stays in the form and is applied together with the corrected maximum.
    set_text(editor->field("template_id"), "compact_problems_3x3");
    set_text(editor->field("priority"), "");
    set_text(editor->field("max_items"), "x");
    boxes.expect(DialogCall::Error, "Layout Rule");
    editor->button("Apply Rule")->click();
    EXPECT_EQ(boxes.calls().back().message, "invalid literal for int() with base 10: 'x'");
    set_text(editor->field("max_items"), "4");
    editor->enabled_box()->setChecked(false);
    editor->button("Apply Rule")->click();
    EXPECT_EQ(table->selection(), QStringList{"1"});
    // The id shown stays "rule-2" after applying. The priority cell is now empty, unlike the 100
    // shown for a rule that has no priority key.
    EXPECT_EQ(table->values("1"), (QStringList{"rule-2", "", "problems", "items<=4", "compact_problems_3x3"}));
    // isNull is false for an absent key, so this also proves that the blank priority was written
    // into the rule as null.
    EXPECT_TRUE(editor->rules().at(1).toObject().value("priority").isNull());
    EXPECT_FALSE(editor->rules().at(1).toObject().value("enabled").toBool());

    // Add (a blank answer adds nothing), Add Preset twice, Delete.
    boxes.expect(DialogCall::String, "Layout Rule").answer_with(QString("  "));
    editor->button("Add")->click();
    EXPECT_EQ(editor->rules().size(), 2);
    boxes.expect(DialogCall::String, "Layout Rule").answer_with(QString(" verso-rule "));
    editor->button("Add")->click();
    // The answer is trimmed before it becomes the id, and a new rule starts with these defaults
    // and without a template.
    EXPECT_EQ(editor->rules().at(2).toObject(),
              json(R"({"id": "verso-rule", "enabled": true, "priority": 100, "page_side": "any"})"));
    EXPECT_EQ(table->selection(), QStringList{"2"});

    // No preset has been chosen yet, so the click must warn and add nothing; the row numbers
    // checked below rely on that.
    boxes.expect(DialogCall::Warning, "Layout Rules");
    editor->button("Add Preset")->click();
    EXPECT_EQ(boxes.calls().back().message, "Select a preset first.");
    editor->preset_choice()->setCurrentText("Compact 3x3 problem pages");
    editor->button("Add Preset")->click();
    editor->button("Add Preset")->click();
    // Three rules exist by now, so the two preset copies land in rows 3 and 4. The second one gets
    // the "-2" suffix because its id is already in the list.
    EXPECT_EQ(table->value("3", "rule"), "compact-problems-3x3");
    EXPECT_EQ(table->value("4", "rule"), "compact-problems-3x3-2");
    EXPECT_EQ(table->selection(), QStringList{"4"});
    editor->button("Delete")->click();
    EXPECT_EQ(table->selection(), QStringList{"3"}); // the last row after deleting the last rule
    EXPECT_EQ(editor->rules().size(), 4);

    // Unapplied form edits are not part of the result.
    set_text(editor->field("min_items"), "99");
    editor->button("Use Rules")->click();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->size(), 4);
    EXPECT_EQ(accepted->at(0).toObject().value("custom"), 1); // keys outside the form carried along
    EXPECT_EQ(accepted->at(3).toObject().value("min_items"), 7);
    settle();
    EXPECT_FALSE(editor);
}

TEST(SelectionRuleEditor, DeletingTheOnlyRuleLeavesNoSelectionAndCancelCallsNothing) {
    bool called = false;
    // Created on the heap because the editor deletes itself when it closes; an object on the stack
    // would be destroyed twice.
    auto *editor = new SelectionRuleEditor(nullptr, definition(), QJsonArray{json(R"({"id": "only"})")},
                                           [&](const QJsonArray &) { called = true; });
    QPointer<SelectionRuleEditor> alive = editor;
    editor->button("Delete")->click();
    EXPECT_TRUE(editor->rule_table()->children().isEmpty());
    EXPECT_TRUE(editor->rule_table()->selection().isEmpty());
    editor->button("Delete")->click(); // nothing selected: nothing happens
    // With no rule left there is nothing to apply to. No message is scripted for this test, and
    // the list has to stay empty.
    editor->button("Apply Rule")->click();
    EXPECT_TRUE(editor->rules().isEmpty());
    editor->button("Cancel")->click();
    settle();
    EXPECT_FALSE(alive);
    EXPECT_FALSE(called);
}

TEST(ContentSourceDialog, FormsFollowTheTypeAndApplyBuildsTheSource) {
    QMainWindow parent;
    parent.show();
    ScriptedDialogs boxes;
    std::vector<QJsonObject> accepted;
    // Uses the "ids" key, an empty schema and no columns or board size, so that applying it
    // unchanged shows what the form fills in and what it drops.
    const QJsonObject games = json(R"({"type": "games_pg", "ids": [4, 9], "table": "games", "schema": "",
                                       "metadata_columns": ["event"], "limit": 20})");
    QPointer<ContentSourceDialog> dialog = show_content_source_dialog(
        &parent, games, [&](const QJsonObject &source) { accepted.push_back(source); });
    EXPECT_EQ(dialog->windowTitle(), "Configure Content Source");
    EXPECT_EQ(dialog->size(), QSize(650, 570));
    EXPECT_EQ(dialog->minimumSize(), QSize(560, 470));
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dialog->type_choice()->currentText(), "games_pg");
    EXPECT_EQ(dialog->field_text("game_ids"), "4, 9");
    EXPECT_EQ(dialog->field_text("board_size"), "19");
    EXPECT_EQ(dialog->field_text("schema"), "");

    // Nothing is edited, yet the source changes. The ids move from "ids" to "game_ids", the absent
    // keys receive the defaults shown in their fields, and the empty schema is left out.
    dialog->apply_button()->click();
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0], json(R"({"type": "games_pg", "preview_count": 1, "game_ids": [4, 9], "table": "games",
        "id_column": "game_id", "sgf_column": "game_record", "metadata_columns": ["event"], "limit": 20,
        "board_size": 19})"));
    settle();
    EXPECT_FALSE(dialog);

    // Switching to inline drops every games key; a failure keeps the dialog open.
    auto *again = new ContentSourceDialog(&parent, games,
                                          [&](const QJsonObject &source) { accepted.push_back(source); });
    QPointer<ContentSourceDialog> alive = again;
    // Changing the type replaces the fields, so they have to be looked up after this call;
    // pointers fetched earlier would belong to the old form.
    again->choose_type("inline");
    EXPECT_EQ(again->field("game_ids"), nullptr);
    ASSERT_TRUE(qobject_cast<QPlainTextEdit *>(again->field("text")));
    set_text(again->field("title"), "Opening");
    again->apply_button()->click();
    // The text and sgf fields were left empty and therefore add no keys. The preview count of 1
    // comes from the field's default.
    EXPECT_EQ(accepted.back(), json(R"({"type": "inline", "preview_count": 1, "title": "Opening"})"));
    settle();
    EXPECT_FALSE(alive);

    // The callback fails on purpose, to show that an error raised by the receiver is handled like
    // a bad field and does not escape the click.
    auto *snapshots = new ContentSourceDialog(
        &parent, json(R"({"type": "problem_snapshots", "problem_ids": [3, 5, 8]})"),
        [&](const QJsonObject &) { throw eklo::core::ValueError("Unit is locked"); });
    alive = snapshots;
    EXPECT_EQ(snapshots->field_text("problem_ids"), "3, 5, 8");
    EXPECT_EQ(snapshots->note()->text(), "Leave empty to use all problems supplied by the book generator.");
    // This text fails while the source is being built, so the callback is not reached and the
    // message is about the field.
    set_text(snapshots->field("problem_ids"), "3, x");
    boxes.expect(DialogCall::Error, "Content Source");
    snapshots->apply_button()->click();
    EXPECT_EQ(boxes.calls().back().message, "Problem IDs must contain comma-separated numbers");
    set_text(snapshots->field("problem_ids"), "3; 5,, 8");
    boxes.expect(DialogCall::Error, "Content Source");
    snapshots->apply_button()->click(); // the callback's own failure is shown too
    EXPECT_EQ(boxes.calls().back().message, "Unit is locked");
    // Any deletion requested by the failed attempts would take effect here, so the next check
    // really proves that the dialog stayed open.
    settle();
    ASSERT_TRUE(alive);
    snapshots->cancel_button()->click();
    settle();
    EXPECT_FALSE(alive);
}

TEST(ContentSourceDialog, AnUnknownTypeIsOfferedAtTheEndWithANote) {
    // The empty callback is fine here, since the test reads the form and does not click Apply.
    ContentSourceDialog dialog(nullptr, json(R"({"type": "custom_feed", "preview_count": 2})"), {});
    // The unknown type is added behind the six regular ones, so it has index 6 and the count is 7.
    EXPECT_EQ(dialog.type_choice()->count(), 7);
    EXPECT_EQ(dialog.type_choice()->itemText(6), "custom_feed");
    EXPECT_EQ(dialog.type_choice()->currentText(), "custom_feed");
    EXPECT_EQ(dialog.note()->text(), "This source type has no specialized form.");
    EXPECT_EQ(dialog.field_text("preview_count"), "2");
    // A source without a type opens as "inline" and adds no entry for the missing name.
    ContentSourceDialog untyped(nullptr, QJsonObject{}, {});
    EXPECT_EQ(untyped.type_choice()->currentText(), "inline");
}
