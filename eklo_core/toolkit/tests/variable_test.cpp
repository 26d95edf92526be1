/*
 * Checks that a shared variable tells its traces about each set, and that widgets bound to it
 * follow it and write user input back. The first tests use the variable alone: shared copies,
 * trace lifetime, and removal during a notification. The later ones bind real widgets, drive them
 * with clicks, keys or setters, and read both sides, so a broken link shows in either direction.
 */
#include "eklo_core/toolkit/var_binders.h"
#include "eklo_core/toolkit/variable.h"

#include "eklo_core/toolkit/tests/qt_printers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace eklo::toolkit;

TEST(Var, EverySetNotifiesAndCopiesShareTheValue) {
    StringVar page("1");
    StringVar copy = page;
    QStringList seen;
    page.trace(nullptr, [&seen](const QString &v) { seen << v; });
    copy.set("2");
    copy.set("2"); // the same value again still notifies
    EXPECT_EQ(page.get(), "2");
    EXPECT_EQ(seen, (QStringList{"2", "2"}));
}

TEST(Var, TracesOfADestroyedOwnerAreDropped) {
    IntVar v(0);
    int calls = 0;
    auto owner = std::make_unique<QObject>();
    v.trace(owner.get(), [&calls](const int &) { ++calls; });
    // The two traces add different amounts so the total tells which one ran: 10 means only this
    // one, 11 would mean the destroyed owner's trace ran too.
    const TraceId kept = v.trace(nullptr, [&calls](const int &) { calls += 10; });
    owner.reset();
    EXPECT_EQ(v.trace_count(), 1);
    v.set(1);
    EXPECT_EQ(calls, 10);
    v.untrace(kept);
    v.set(2);
    EXPECT_EQ(calls, 10);
}

TEST(Var, ATraceMayRemoveTracesWhileNotified) {
    BoolVar v(false);
    int second = 0;
    TraceId b = 0;
    // Captures b by reference because its id is assigned only on the next statement; a copy would
    // hold 0 and remove nothing. The second trace is already registered when set() starts, yet
    // must not run once removed.
    v.trace(nullptr, [&](const bool &) { v.untrace(b); });
    b = v.trace(nullptr, [&](const bool &) { ++second; });
    v.set(true);
    EXPECT_EQ(second, 0);
}

TEST(Var, TryIntReadsWhatAUserTypes) {
    // Surrounding spaces and a sign are accepted; trailing letters, fractions, non-ASCII digits
    // and values beyond qlonglong give nullopt rather than a partial number.
    const std::vector<std::pair<QString, std::optional<qlonglong>>> cases = {
        {"12", 12},
        {" 7 ", 7},
        {"-3", -3},
        {"+4", 4},
        {"", std::nullopt},
        {"12a", std::nullopt},
        {"1.5", std::nullopt},
        {"١٢", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto &[text, want] : cases) EXPECT_EQ(try_int(text), want) << text.toStdString();
    EXPECT_EQ(try_double(" 2.5"), 2.5);
    EXPECT_FALSE(try_double("x"));
}

TEST(VarBinders, OneVarSharedByAnEntryALabelAndAComboBox) {
    StringVar v("a");
    QLineEdit edit;
    QLabel label;
    QComboBox combo;
    combo.addItems({"a", "b", "c"});
    bind(v, &edit);
    bind(v, &label);
    bind(v, &combo);
    v.set("b");
    EXPECT_EQ(edit.text(), "b");
    EXPECT_EQ(label.text(), "b");
    EXPECT_EQ(combo.currentText(), "b");
    QStringList seen;
    v.trace(nullptr, [&seen](const QString &s) { seen << s; });
    // Selecting the text first makes the keystroke replace "b"; otherwise the entry would hold
    // "bc", which is no item of the combo box.
    edit.selectAll();
    QTest::keyClicks(&edit, "c");
    EXPECT_EQ(v.get(), "c");
    EXPECT_EQ(combo.currentText(), "c");
    // One keystroke gives one notification, although the entry, label and combo box are all
    // updated from it; an echo from a widget would add a second "c".
    EXPECT_EQ(seen, QStringList{"c"});
    // setCurrentIndex() emits currentIndexChanged() but not activated(), so a binding listening
    // only to the latter would fail here.
    combo.setCurrentIndex(0); // the user's choice
    EXPECT_EQ(v.get(), "a");
    EXPECT_EQ(label.text(), "a");
}

TEST(VarBinders, RadioButtonsAndRadioMenuEntriesShareAChoice) {
    StringVar layout("book");
    QWidget box;
    auto *book = new QRadioButton("As in the book", &box);
    auto *stacked = new QRadioButton("One under another", &box);
    QAction book_entry("As in the book"), stacked_entry("One under another");
    bind_radio(layout, book, "book");
    bind_radio(layout, stacked, "stacked");
    bind_radio(layout, &book_entry, "book");
    bind_radio(layout, &stacked_entry, "stacked");
    EXPECT_TRUE(book->isChecked());
    EXPECT_TRUE(book_entry.isChecked());
    stacked->click();
    EXPECT_EQ(layout.get(), "stacked");
    EXPECT_TRUE(stacked_entry.isChecked());
    EXPECT_FALSE(book_entry.isChecked());
    stacked_entry.trigger(); // choosing the chosen entry keeps it
    EXPECT_TRUE(stacked_entry.isChecked());
    // Matches neither button's value, so both must clear. Qt ignores setChecked(false) on the
    // checked button of an auto-exclusive group, so the binding has to get past that.
    layout.set("neither");
    EXPECT_FALSE(book->isChecked());
    EXPECT_FALSE(stacked->isChecked());
}

TEST(VarBinders, FlagsAndNumbers) {
    BoolVar flag(true);
    QCheckBox check;
    QAction entry("Auto");
    bind(flag, &check);
    bind(flag, &entry);
    check.click();
    EXPECT_FALSE(flag.get());
    EXPECT_FALSE(entry.isChecked());
    IntVar n(5);
    QSpinBox spin;
    spin.setRange(0, 1000);
    bind(n, &spin);
    EXPECT_EQ(spin.value(), 5);
    spin.setValue(7);
    EXPECT_EQ(n.get(), 7);
    // A text kept as typed, read with try_int.
    StringVar typed("3");
    QSpinBox spin2;
    spin2.setRange(0, 1000);
    bind(typed, &spin2);
    EXPECT_EQ(spin2.value(), 3);
    spin2.setValue(12);
    EXPECT_EQ(typed.get(), "12");
}

TEST(VarBinders, TheLinkEndsWithTheWidget) {
    StringVar v("x");
    auto edit = std::make_unique<QLineEdit>();
    bind(v, edit.get());
    EXPECT_EQ(v.trace_count(), 1);
    edit.reset();
    // The count falls as soon as the widget is deleted, without waiting for the next set().
    EXPECT_EQ(v.trace_count(), 0);
    v.set("y"); // no crash, nobody told
}
