// The save into an outside site's mirror table where no database answers: the missing context,
// the write confirmation and a refused connection (loopback).
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/input_problems/problem_editor.h"
#include "eklo_problems/input_problems/tests/editor_test_host.h"
#include "eklo_problems/input_window/outside_problem_tables.h"

#include <gtest/gtest.h>

namespace eklo::problems::input {
namespace {

using testing::ScriptedHost;

// A port nothing listens on: the connection is refused at once.
const QVariantMap REFUSING{
    {"host", "127.0.0.1"}, {"port", 1}, {"database", "mirror"}, {"user", "editor"}, {"password", "secret"}};

// A save needs both a key and a connection map. When either is missing it returns false with a
// single error that lists what was found, and the editor's change flag stays set.
TEST(OutsideProblemTables, AMissingKeyOrConnectionIsReportedAndNothingIsAsked) {
    struct Case {
        const char *name;
        const OutsideProblemTable &table;
        QVariantMap settings;
        QString title, text;
    };
    // The message shows the key after trimming, so " " appears as an empty problem_id, and it
    // shows the connection only as True or False. An empty map counts as no connection. Each table
    // looks only under its own setting name, which is why the other site's connection in the last
    // case still gives db_config=False.
    const Case cases[] = {
        {"101weiqi without connection",
         weiqi101_table(),
         {{"weiqi101_problem_id", 55}},
         "Save to 101weiqi",
         "No 101weiqi problem context\nproblem_id=55\ndb_config=False"},
        {"101weiqi with an empty connection map",
         weiqi101_table(),
         {{"weiqi101_problem_id", "55"}, {"weiqi101_db_config", QVariantMap{}}},
         "Save to 101weiqi",
         "No 101weiqi problem context\nproblem_id=55\ndb_config=False"},
        {"101weiqi with an empty key",
         weiqi101_table(),
         {{"weiqi101_problem_id", " "}, {"weiqi101_db_config", REFUSING}},
         "Save to 101weiqi",
         "No 101weiqi problem context\nproblem_id=\ndb_config=True"},
        {"goproblems without connection",
         goproblems_table(),
         {{"goproblems_source_id", "g1"}},
         "Save to goproblems",
         "No goproblems context\nsource_id=g1\ndb_config=False"},
        {"goproblems with the other site's connection",
         goproblems_table(),
         {{"goproblems_source_id", 9}, {"weiqi101_db_config", REFUSING}},
         "Save to goproblems",
         "No goproblems context\nsource_id=9\ndb_config=False"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHost host;
        QVariantMap settings = c.settings;
        // With the question switched off, the single entry in host.shown can only be the error
        // report.
        settings["confirm_game_save"] = false;
        ProblemEditor editor(settings, &host);
        editor.diagram_modified = true;
        EXPECT_FALSE(save_to_outside_table(editor, host, c.table));
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].kind, "error");
        EXPECT_EQ(host.shown[0].title, c.title);
        EXPECT_EQ(host.shown[0].text, c.text);
        EXPECT_TRUE(editor.diagram_modified);
    }
}

// The settings leave out confirm_game_save, so this also fixes the default: without the setting
// the user is asked before anything is written.
TEST(OutsideProblemTables, TheWriteConfirmationIsAskedWhenSwitchedOnAndARefusalStops) {
    ScriptedHost host;
    ProblemEditor editor({{"weiqi101_problem_id", 55}, {"weiqi101_db_config", REFUSING}}, &host);
    host.yes_no = {false};
    EXPECT_FALSE(save_to_outside_table(editor, host, weiqi101_table()));
    // The scripted host records questions in the same list as messages. Had the save gone on after
    // the "no", the refused connection would have added an error as a second entry, so a count of
    // one proves that it stopped before connecting.
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].text, "Записать партию в 101weiqi?");
}

// Here key and connection map are both present, so the save gets as far as opening the connection.
// The failure has to come back as a dialog and a false result, not as an exception that leaves
// save_to_outside_table.
TEST(OutsideProblemTables, ARefusedConnectionShowsTheErrorAndKeepsTheChanges) {
    for (const OutsideProblemTable *table : {&weiqi101_table(), &goproblems_table()}) {
        SCOPED_TRACE(table->table.toStdString());
        ScriptedHost host;
        ProblemEditor editor({{"confirm_game_save", false}, {table->key_setting, 7}, {table->config_setting, REFUSING}},
                             &host);
        editor.diagram_modified = editor.structure_modified = true;
        EXPECT_FALSE(save_to_outside_table(editor, host, *table));
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].kind, "error");
        EXPECT_EQ(host.shown[0].title, table->error_title);
        EXPECT_TRUE(host.shown[0].text.startsWith("Error: ")) << host.shown[0].text.toStdString();
        // "secret" is the password in REFUSING; finding it here would mean that the connection
        // parameters had leaked into the error text.
        EXPECT_FALSE(host.shown[0].text.contains("secret")) << "the password is never shown";
        // Both flags must survive, since the position is still stored nowhere and the editor would
        // otherwise treat it as saved.
        EXPECT_TRUE(editor.diagram_modified && editor.structure_modified);
    }
}

} // namespace
} // namespace eklo::problems::input
