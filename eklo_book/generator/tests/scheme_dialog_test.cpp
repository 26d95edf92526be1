/*
 * Drives the scheme dialog through its widgets and public methods, without a user. Message boxes
 * are answered by a script, and a saved scheme arrives through the callback given to the
 * constructor. The first test takes a scheme from balanced to refused and back to balanced, each
 * step building on the last. The second follows the continue box through presets and into the
 * scheme that the dialog builds.
 */
#include "eklo_book/editor/dgr/planning/page_cycle_scheme.h"
#include "eklo_book/generator/scheme_dialog.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace eklo::book::generator;
using eklo::toolkit::testing::DialogCall;
namespace pcs = eklo::book::editor::page_cycle_scheme;

namespace {

QStringList rows(const QTreeWidget &tree) {
    QStringList out;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        out << tree.topLevelItem(i)->text(0) + " | " + tree.topLevelItem(i)->text(1);
    return out;
}

} // namespace

TEST(SchemeDialog, PagesAreEditedAndOnlyAValidSchemeIsSaved) {
    eklo::toolkit::testing::ScriptedDialogs boxes;
    std::optional<QJsonObject> saved;
    // The QPointer becomes null if the dialog is deleted, which lets the test check that a refused
    // save leaves it alive.
    QPointer<SchemeDialog> dialog = new SchemeDialog(nullptr, std::nullopt, [&](const QJsonObject &s) { saved = s; });
    dialog->show();
    EXPECT_EQ(dialog->size(), QSize(780, 560));
    EXPECT_EQ(dialog->save_button->text(), "Сохранить схему");
    EXPECT_EQ(rows(*dialog->pages).size(), 4);
    EXPECT_EQ(rows(*dialog->pages)[0], "1. Задачи | 3 × 3");

    // Selecting a row loads its kind and numbers; a changed grid no longer balances the answers.
    dialog->pages->topLevelItem(1)->setSelected(true);
    EXPECT_EQ(dialog->kind_box->currentIndex(), 1);
    EXPECT_EQ(dialog->numbers_entry->text(), "3, 2, 3");
    dialog->pages->clearSelection();
    dialog->pages->topLevelItem(0)->setSelected(true);
    // The page drops from 3 × 3 = 9 tasks to 2 × 3 = 6, while the answer pages still hold 9
    // groups, so the save below must be refused.
    dialog->numbers_entry->setText("2, 3");
    dialog->change_page();
    EXPECT_EQ(rows(*dialog->pages)[0], "1. Задачи | 2 × 3");
    boxes.expect(DialogCall::Error, "Structured Text");
    dialog->save();
    EXPECT_EQ(boxes.calls().back().message, "В цикле 6 задач, но 9 групп ответов.");
    EXPECT_FALSE(saved);
    ASSERT_TRUE(dialog);

    // A bad entry is refused without a change.
    dialog->numbers_entry->setText("2");
    boxes.expect(DialogCall::Error, "Structured Text");
    dialog->add_page();
    EXPECT_EQ(rows(*dialog->pages).size(), 4);

    // The last answer page removed: 6 tasks, 6 answer groups.
    dialog->pages->clearSelection();
    dialog->pages->topLevelItem(3)->setSelected(true);
    dialog->remove_pages();
    dialog->save();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->value("pages").toArray().size(), 3);
}

TEST(SchemeDialog, PresetsSetTheContinueBox) {
    SchemeDialog dialog(nullptr, pcs::preset("1"), {}, true);
    EXPECT_EQ(dialog.save_button->text(), "Сохранить схему книги и диапазон главы");
    EXPECT_FALSE(dialog.continue_box->isChecked());
    dialog.use_preset("53");
    EXPECT_TRUE(dialog.continue_box->isChecked());
    EXPECT_EQ(QStringList{dialog.pages->topLevelItem(0)->text(0)}, QStringList{"1. Задача + ответы"});
    dialog.continue_box->setChecked(false);
    // An explicit "off" is stored as false, whereas the preset below leaves the key out
    // altogether. Code that reads a scheme must keep the two cases apart.
    EXPECT_EQ(dialog.scheme().value("continue_answers"), QJsonValue(false));
    dialog.use_preset("26");
    EXPECT_FALSE(dialog.scheme().contains("continue_answers"));
}
