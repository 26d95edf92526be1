// The "Remaining files" panel offscreen over a fake owner: its rows, the filter, and the hints
// its buttons hand to the owner.
#include "eklo_book/editor/dgr/mapping/dgr_file_hint_panel.h"
#include "eklo_core/testing/qt_printers.h"

#include <QLineEdit>
#include <QTest>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

namespace eklo::book::editor {
namespace {

// Stands in for the panel's owner and records what the panel asks of it. The hint, filter text,
// range text and review scores that the tests read are inherited from FileHintOwner, so panel and
// test share that state.
class Owner : public FileHintOwner {
public:
    // The keys are deliberately out of number order, so that a table listing k1 to k5 proves the
    // panel sorted them.
    dgr::CandidatePaths paths{{"k3", "/3"}, {"k1", "/1"}, {"k5", "/5"}, {"k2", "/2"}, {"k4", "/4"}};
    dgr::FileLabels labels{
        {"k1", "ch1_a.dgr"}, {"k2", "ch1_b.dgr"}, {"k3", "ch2_a.dgr"}, {"k4", "ch2_b.dgr"}, {"k5", "ch3_a.dgr"}};
    dgr::FileNumbers numbers{{"k1", 1}, {"k2", 2}, {"k3", 3}, {"k4", 4}, {"k5", 5}};
    // "used" has a number in the folder but no remaining path. Ranges may therefore go up to 9
    // although the table ends at 5.
    dgr::FileNumbers folder_numbers{{"k1", 1}, {"k2", 2}, {"k3", 3}, {"k4", 4}, {"k5", 5}, {"used", 9}};
    QStringList errors, saved_texts;
    int pauses = 0, compares = 0;
    HintDone last_done;

    // The panel refuses input by throwing. Collecting the message here lets a test check the
    // refusal and carry on with the same panel.
    void guard(const std::function<void()> &action) override {
        try {
            action();
        } catch (const std::exception &e) {
            errors << QString::fromUtf8(e.what());
        }
    }
    void quick_pause() override { ++pauses; }
    dgr::CandidatePaths remaining_file_paths() override { return paths; }
    dgr::FileLabels file_labels(const dgr::CandidatePaths &) override { return labels; }
    dgr::FileNumbers file_numbers_for(const dgr::CandidatePaths &) override { return numbers; }
    dgr::FileNumbers all_file_numbers() override { return folder_numbers; }
    void save_file_hint_state(const QString &text) override { saved_texts << text; }
    // Reports progress at once but does not call on_done, so a comparison stays open. Tests that
    // need results call the panel's done() themselves.
    void compare_hint_files(HintDone on_done, std::function<void(const QString &)> report) override {
        ++compares;
        last_done = on_done;
        report("Comparing…");
    }
};

class HintPanel : public ::testing::Test {
protected:
    // The panel works on this object by reference. As a fixture member it outlives the panels,
    // which are locals of the test bodies.
    Owner owner;
    int refreshes = 0;
    std::unique_ptr<FileHintPanel> open() {
        auto panel = std::make_unique<FileHintPanel>(nullptr, owner, [this] { ++refreshes; });
        panel->show();
        return panel;
    }
    // Filtering hides rows and does not remove them, so children() still lists them and the hidden
    // flag has to be asked for each row.
    static QStringList shown(FileHintPanel &p) {
        QStringList out;
        for (const QString &key : p.table().children())
            if (!p.table().row(key)->isHidden()) out << key;
        return out;
    }
};

TEST_F(HintPanel, ListsTheRemainingFilesByNumberAndFiltersThem) {
    // The scores have to be in place before open(), because the rows are checked without a later
    // refresh. 91.25 is a tie when cut to one decimal and is expected to round up to 91.3.
    owner.review_scores.insert("k3", {91.25, {}});
    owner.review_scores.insert("k4", {std::nullopt, QString("unreadable")});
    auto p = open();
    EXPECT_EQ(p->table().children(), (QStringList{"k1", "k2", "k3", "k4", "k5"}));
    EXPECT_EQ(p->table().values("k3"), (QStringList{"3", "ch2_a.dgr", "91.3"}));
    EXPECT_EQ(p->table().value("k4", "score"), "Error");
    EXPECT_EQ(p->table().value("k1", "score"), "—");
    // With no saved range text, the entry is filled from the remaining files' numbers, not from
    // the folder's, which would reach 9.
    EXPECT_EQ(p->range_entry()->text(), "1-5");
    EXPECT_EQ(p->status(), "5 remaining files.");
    EXPECT_EQ(p->filter_count(), "5 of 5 files shown.");

    p->table().selection_set({"k1", "k3"});
    // A file needs to match just one part: "ch2" admits k3 and k4, "*_b.dgr" admits k2 and k4, so
    // three rows stay and k1 loses its selection.
    p->filter_entry()->setText("ch2, *_b.dgr");
    EXPECT_EQ(shown(*p), (QStringList{"k2", "k3", "k4"}));
    EXPECT_EQ(p->table().selection(), QStringList{"k3"}) << "hidden rows are deselected";
    EXPECT_EQ(p->filter_count(), "3 of 5 files shown.");
    EXPECT_EQ(owner.file_filter, "ch2, *_b.dgr");
}

TEST_F(HintPanel, ButtonsTurnTheEntriesIntoHintsAndAskForAComparison) {
    // Saved text set before opening wins over the computed "1-5".
    owner.file_range_text = "2-3";
    auto p = open();
    EXPECT_EQ(p->range_entry()->text(), "2-3");
    // All: the filter, or every file for a filter of blanks
    p->filter_entry()->setText(" , ");
    owner.guard([&] { p->all(); });
    EXPECT_EQ(owner.file_hint.mode, "all");
    p->filter_entry()->setText("ch1");
    owner.guard([&] { p->all(); });
    EXPECT_EQ(owner.file_hint.mode, "filter");
    EXPECT_EQ(owner.file_hint.query, "ch1");
    EXPECT_TRUE(owner.hint_explicit);
    // Both accepted calls started a comparison, the one for all files and the one for the filter.
    EXPECT_EQ(owner.compares, 2);
    EXPECT_EQ(p->status(), "Comparing…");
    p->filter_entry()->setText("nothing");
    owner.guard([&] { p->all(); });
    EXPECT_EQ(owner.errors.last(), "No files match Filter. Change or clear the filter.");
    EXPECT_EQ(owner.file_hint.mode, "filter") << "a refusal keeps the hint";

    // Check selected
    p->filter_entry()->clear();
    // Clearing the filter brings the rows back but selects none, so the button has nothing to work
    // on and refuses.
    owner.guard([&] { p->selected(); });
    EXPECT_EQ(owner.errors.last(), "Select files to check.");
    p->table().selection_set({"k2", "k5"});
    owner.guard([&] { p->selected(); });
    EXPECT_EQ(owner.file_hint.selected, (QStringList{"k2", "k5"}));

    // Check range with Return: numbers of used files may be named, none beyond the folder's
    p->range_entry()->setText("5, 1-2, 9");
    QTest::keyClick(p->range_entry(), Qt::Key_Return);
    // The entry is parsed, sorted and widened to pairs: 5 becomes {5, 5}. The 9 is accepted
    // because the limit comes from all_file_numbers(). The text is saved as typed, not in sorted
    // form.
    EXPECT_EQ(owner.file_hint.ranges, (std::vector<dgr::NumberRange>{{1, 2}, {5, 5}, {9, 9}}));
    EXPECT_EQ(owner.saved_texts.last(), "5, 1-2, 9");
    p->range_entry()->setText("10");
    QTest::keyClick(p->range_entry(), Qt::Key_Return);
    EXPECT_EQ(owner.errors.last(), "Enter inclusive ranges within the displayed file numbers.");
    // Two calls of all(), one of selected() and one range make four. The three refusals must not
    // start a comparison.
    EXPECT_EQ(owner.compares, 4);
}

TEST_F(HintPanel, ResultsFillTheScoresAndAnEditedRangeIsTakenOver) {
    auto p = open();
    // A result holds either a score or an error text. The second argument says that the comparison
    // was widened to all files, which the status then mentions.
    p->done({{"k1", {97.54, {}}}, {"k2", {std::nullopt, QString("bad")}}}, true);
    EXPECT_EQ(p->table().value("k1", "score"), "97.5");
    EXPECT_EQ(p->table().value("k2", "score"), "Error");
    // The file that failed with "bad" counts as checked too.
    EXPECT_EQ(p->status(), "Checked 2 files — expanded to all.");
    EXPECT_EQ(refreshes, 1);
    p->done({}, false);
    EXPECT_EQ(p->status(), "Checked 0 files.");

    // The entry already shows "1-5" here, yet it must not become a hint until the user has edited
    // it.
    p->sync_edited_range();
    EXPECT_EQ(owner.file_hint.mode, "all") << "an untouched entry changes nothing";
    EXPECT_TRUE(owner.saved_texts.isEmpty());
    // The surrounding blanks are trimmed before the text is saved, so "3-4" is what is stored.
    p->range_entry()->setText(" 3-4 ");
    p->sync_edited_range();
    EXPECT_EQ(owner.file_hint.ranges, (std::vector<dgr::NumberRange>{{3, 4}}));
    EXPECT_TRUE(owner.hint_explicit);
    EXPECT_EQ(owner.saved_texts, QStringList{"3-4"});
}

} // namespace
} // namespace eklo::book::editor
