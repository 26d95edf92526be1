/*
 * These tests drive SubBaseManager through a JSON file in a temporary folder and compare three
 * things: the list in memory, the bytes on disk and the lines printed while loading. A change made
 * through the manager is saved at once, so a second manager built on the same path serves to check
 * what was really stored. EKLO_DATA_HOME points into the temporary folder for the length of each
 * test, which keeps the user's own file out of reach.
 */
#include "eklo_games_db/core/subbase_manager.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using eklo::core::OrderedJson;
using eklo::core::parse_ordered_json;
using eklo::games::SubBaseConfig;
using eklo::games::SubBaseManager;

namespace {

OrderedJson json(const char *text) { return parse_ordered_json(QByteArray(text)); }

class SubBaseFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Read while the fixture is constructed, which is before SetUp replaces the variable; TearDown
    // needs this value to put it back.
    QByteArray old_home = qgetenv("EKLO_DATA_HOME");
    QString path() const { return dir.filePath("subbases.json"); }
    // The "home" folder is only named here and not created, so each test starts with no user file.
    void SetUp() override { qputenv("EKLO_DATA_HOME", dir.filePath("home").toUtf8()); }
    void TearDown() override { qputenv("EKLO_DATA_HOME", old_home); }
    void write(const QByteArray &text) const {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray read() const {
        QFile f(path());
        // A file that cannot be opened reads as empty, the same as a file without content; tests
        // that care about the difference ask QFile::exists.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The manager built on the file, with what it printed.
    std::pair<std::unique_ptr<SubBaseManager>, std::string> load() const {
        ::testing::internal::CaptureStdout();
        // Loading happens inside the constructor, so the capture of standard output has to begin
        // before it.
        auto m = std::make_unique<SubBaseManager>(path());
        return {std::move(m), ::testing::internal::GetCapturedStdout()};
    }
};

TEST_F(SubBaseFile, IdsFromNamesAreFreeAndKeepLettersOfAnyScript) {
    SubBaseManager m(path());
    const std::pair<const char *, const char *> cases[] = {
        {"Pro games 2020-2024", "pro_games_2020_2024"},   {"Pro games 2020-2024", "pro_games_2020_2024_1"},
        {"Pro games 2020-2024", "pro_games_2020_2024_2"}, {"a.b/c", "abc"},
        {"Партии Мастеров", "партии_мастеров"},           {"x_y z", "x_y_z"},
    };
    // The cases share one manager and depend on their order: the repeated name finds its id taken
    // and gets _1, then _2. Spaces and hyphens turn into underscores, dots and slashes vanish, and
    // capitals are lowered in Cyrillic too.
    for (const auto &[name, id] : cases) {
        EXPECT_EQ(m.add(QString::fromUtf8(name), {}, "games", {}).id, QString::fromUtf8(id)) << name;
    }
    EXPECT_EQ(m.subbases.size(), 6);
}

TEST_F(SubBaseFile, FileHoldsTheEightKeysInOrderAndTheFourNotes) {
    {
        SubBaseManager m(path());
        const auto c = m.add("Титулы", "Title matches", "games_trees", "titles_", json(R"({"result": "B+R"})"));
        // The creation time comes from the clock, so only its shape is checked here. The update
        // then sets a fixed date so that the whole file can be compared byte for byte.
        EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)").match(c.created_date).hasMatch());
        // "colour" is not a key of the record, so it must be dropped without an error and must not
        // appear in the file.
        m.update("титулы", json(R"({"created_date": "2024-03-05 14:07:09", "colour": "red"})"));
    }
    EXPECT_EQ(read(), QByteArray(R"({
  "subbases": [
    {
      "id": "титулы",
      "name": "Титулы",
      "description": "Title matches",
      "db_type": "games_trees",
      "table_prefix": "titles_",
      "created_date": "2024-03-05 14:07:09",
      "filters": {
        "result": "B+R"
      },
      "stats": {
        "total_games": 0,
        "total_sequences": 0,
        "last_updated": null
      }
    }
  ],
  "notes": [
    "=== SUB-DATABASES ===",
    "",
    "SubBases are subsets of the main games database with custom filters.",
    "They use separate PostgreSQL schemas in the same database for isolation."
  ]
})"));
    // No temporary file may stay beside the config once a save has succeeded.
    EXPECT_FALSE(QFile::exists(path() + ".tmp"));

    const auto [m, printed] = load();
    EXPECT_EQ(printed, "");
    ASSERT_EQ(m->subbases.size(), 1);
    // Writing the loaded record out again has to give the same text as the file, so a load
    // followed by a save loses nothing.
    EXPECT_EQ(m->subbases[0].to_dict().to_text(), json(read()).value("subbases").items[0].to_text());
    EXPECT_EQ(m->get_by_id("титулы")->get_table_name("gogames"), "titles_gogames");
}

TEST_F(SubBaseFile, MissingKeysTakeTheirDefaultsAndOtherTopLevelKeysAreIgnored) {
    // Only the id is given. The missing db_type becomes "joseki", the other texts become empty,
    // and "extra" does not survive into to_dict().
    write(R"({"version": 3, "subbases": [{"id": "a", "extra": 1}]})");
    const auto [m, printed] = load();
    EXPECT_EQ(printed, "");
    ASSERT_EQ(m->subbases.size(), 1);
    const SubBaseConfig &c = m->subbases[0];
    EXPECT_EQ(c.db_type, "joseki");
    EXPECT_EQ(c.name, "");
    EXPECT_EQ(
        c.to_dict().to_text(-1),
        R"({"id":"a","name":"","description":"","db_type":"joseki","table_prefix":"","created_date":"","filters":{},"stats":{}})");
}

TEST_F(SubBaseFile, DamagedFilesGiveAnEmptyListWithOneLine) {
    const std::pair<const char *, const char *> cases[] = {
        {"{broken", "Error loading subbases config: "},
        {"[1, 2]", "Error loading subbases config: the file does not hold a JSON object\n"},
        {R"({"subbases": {"id": "a"}})", "Error loading subbases config: \"subbases\" is not a list\n"},
        {"", "Error loading subbases config: "},
    };
    for (const auto &[text, line] : cases) {
        write(text);
        const auto [m, printed] = load();
        EXPECT_TRUE(m->subbases.isEmpty()) << text;
        // rfind with position 0 tests for a prefix. The two parse errors end in the parser's own
        // wording, so just their beginning is fixed, while the other two cases spell out the full
        // line.
        EXPECT_EQ(printed.rfind(line, 0), 0u) << text << " printed " << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << text;
    }
    // A missing file is a normal first start and prints nothing, unlike the empty file above,
    // which is reported as damaged.
    QFile::remove(path());
    EXPECT_EQ(load().second, "");
}

TEST_F(SubBaseFile, DamagedRecordsAreLeftOutButWrittenBackUnchanged) {
    // One good record stands among four bad ones, each bad in a different way. The printed numbers
    // count from 1 over the whole list, so the bare 7 is record 2.
    write(R"({"subbases": [
        {"id": "ok", "table_prefix": "ok_"},
        7,
        {"id": "num", "name": 5},
        {"id": "inj", "table_prefix": "x; DROP TABLE gogames; --"},
        {"id": "flt", "filters": ["players"]}
    ]})");
    const auto [m, printed] = load();
    ASSERT_EQ(m->subbases.size(), 1);
    EXPECT_EQ(m->subbases[0].id, "ok");
    EXPECT_EQ(printed,
              "Skipped sub-base record 2 of the subbases config: Sub-base record is not an object\n"
              "Skipped sub-base record 3 of the subbases config: Sub-base field \"name\" is not a text\n"
              "Skipped sub-base record 4 of the subbases config: Invalid table prefix: x; DROP TABLE gogames; --\n"
              "Skipped sub-base record 5 of the subbases config: Sub-base field \"filters\" is not an object\n");
    // A refused prefix is treated like an id that is not listed.
    EXPECT_EQ(m->get_table_prefix("inj"), "");
    EXPECT_EQ(m->get_by_id("inj"), nullptr);

    // Removing the good record forces a save, and the four refused records must come through it.
    // They keep their order, so index 0 is the bare 7 and index 2 is the record with the refused
    // prefix.
    m->remove("ok");
    const OrderedJson kept = json(read()).value("subbases");
    ASSERT_EQ(kept.items.size(), 4);
    EXPECT_EQ(kept.items[0].scalar.toInt(), 7);
    EXPECT_EQ(kept.items[2].value("table_prefix").scalar.toString(), "x; DROP TABLE gogames; --");
}

TEST_F(SubBaseFile, PrefixesThatWouldNotGivePlainTableNamesAreRefused) {
    SubBaseManager m(path());
    // The prefixes fail for a space, a leading digit, a quote and a semicolon; the fifty letters
    // are plain, so they can fail on length alone.
    for (const QString &prefix : {QString("a b_"), QString("1x_"), QString("x\"_"), QString("p;"), QString(50, 'p')}) {
        EXPECT_THROW(m.add("S", {}, "games", prefix), eklo::core::ValueError) << prefix.toStdString();
    }
    EXPECT_TRUE(m.subbases.isEmpty());
    // The refusal comes before anything is saved, so not even an empty config file is created.
    EXPECT_FALSE(QFile::exists(path()));

    m.add("S", {}, "games", "s_");
    // A refused update must change nothing: the prefix is then checked in memory, and the name
    // through a new manager that reads the file.
    EXPECT_THROW(m.update("s", json(R"({"table_prefix": "s-"})")), eklo::core::ValueError);
    EXPECT_THROW(m.update("s", json(R"({"name": ["x"]})")), eklo::core::ValueError);
    EXPECT_EQ(m.get_table_prefix("s"), "s_");
    EXPECT_EQ(SubBaseManager(path()).get_by_id("s")->name, "S");

    SubBaseConfig loose;
    // Setting the field directly bypasses the check made by add(), so get_table_name() has to test
    // the prefix again before it builds a table name.
    loose.table_prefix = "a b";
    EXPECT_THROW(loose.get_table_name("gogames"), eklo::core::ValueError);
}

TEST_F(SubBaseFile, LookupsUpdatesAndRemovals) {
    SubBaseManager m(path());
    m.add("main", {}, "full", "m_");
    m.add("Fuseki", {}, "fuseki", "f_");
    m.add("Other fuseki", {}, "fuseki", "g_");
    // "main" was added with "m_", yet its prefix comes back empty: its tables are used under their
    // bare names. An unknown id gives the same empty text, so the result cannot tell the two
    // apart.
    EXPECT_EQ(m.get_table_prefix("main"), "");
    EXPECT_EQ(m.get_table_prefix("fuseki"), "f_");
    EXPECT_EQ(m.get_table_prefix("nobody"), "");
    const auto fuseki = m.get_by_type("fuseki");
    ASSERT_EQ(fuseki.size(), 2);
    EXPECT_EQ(fuseki[1].id, "other_fuseki");
    EXPECT_TRUE(m.get_by_type("games").isEmpty());

    const QByteArray before = read();
    // Updating an id that is not listed is no error and leaves the file's bytes as they were.
    m.update("nobody", json(R"({"name": "X"})"));
    EXPECT_EQ(read(), before);

    m.update("fuseki", json(R"({"name": "Openings", "stats": {"total_games": 12}})"));
    SubBaseManager other(path());
    EXPECT_EQ(other.get_by_id("fuseki")->name, "Openings");
    EXPECT_EQ(other.get_by_id("fuseki")->stats.value("total_games").scalar.toInt(), 12);

    // Another manager sees a change only once it loads again; the last writer wins.
    m.remove("main");
    EXPECT_NE(other.get_by_id("main"), nullptr);
    other.load();
    EXPECT_EQ(other.get_by_id("main"), nullptr);
    m.remove("nobody");
    EXPECT_EQ(SubBaseManager(path()).subbases.size(), 2);
}

TEST_F(SubBaseFile, FailedSaveKeepsTheChangesInMemory) {
    // A plain file stands where the config's folder would have to be, so nothing can be created
    // below it and the save is bound to fail.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SubBaseManager m(dir.filePath("blocker/subbases.json"));
    ::testing::internal::CaptureStdout();
    m.add("S", {}, "games", "s_");
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("Error saving subbases config: ", 0), 0u) << printed;
    // add() prints the failure instead of throwing, and the new sub-base stays usable for the
    // session.
    EXPECT_EQ(m.subbases.size(), 1);
}

TEST_F(SubBaseFile, FilterDescriptions) {
    SubBaseManager m(path());
    // Up to three players or two tournaments are listed by name, and beyond that only their number
    // is shown. Empty lists and empty texts count as no filter. The parts come in a fixed order,
    // whatever the order of the keys: "result" before "players" in the JSON still prints the
    // players first.
    const std::pair<const char *, const char *> cases[] = {
        {"{}", "All games"},
        {R"({"players": [], "result": ""})", "All games"},
        {R"({"players": ["A", "B", "C"]})", "Players: A, B, C"},
        {R"({"players": ["A", "B", "C", "D"]})", "Players: 4 selected"},
        {R"({"tournaments": ["X", "Y"]})", "Tournaments: X, Y"},
        {R"({"tournaments": ["X", "Y", "Z"]})", "Tournaments: 3 selected"},
        {R"({"date_to": "2020"})", "Dates: ... - 2020"},
        {R"({"date_from": "2001", "date_to": ""})", "Dates: 2001 - ..."},
        {R"({"ranks": "9p"})", "Ranks: 9p"},
        {R"({"ranks": ["8p", "9p"]})", R"(Ranks: ["8p","9p"])"},
        {R"({"players": "Lone"})", "Players: Lone"},
        {R"({"result": "W+R", "players": ["A", "B"]})", "Players: A, B; Result: W+R"},
        {R"({"result": "B+", "tournaments": ["T"], "date_from": "1990", "ranks": "9d", "players": ["P"]})",
         "Players: P; Ranks: 9d; Dates: 1990 - ...; Tournaments: T; Result: B+"},
    };
    for (const auto &[filters, text] : cases) {
        // Every case uses the same name, so the ids gain suffixes and the lookup must use the one
        // that add() returned.
        const QString id = m.add("Case", {}, "games", "c_", json(filters)).id;
        EXPECT_EQ(m.get_filter_description(id), QString::fromUtf8(text)) << filters;
    }
    EXPECT_EQ(m.get_filter_description("nobody"), "All games");
}

TEST_F(SubBaseFile, WithoutAPathTheUserFileIsUsedAndTheBundledOneReadWhileItIsMissing) {
    const QString user = eklo::games::user_subbases_path();
    EXPECT_EQ(user, QDir(dir.filePath("home")).filePath("eklo_games_db/subbases.json"));
    SubBaseManager first;
    EXPECT_EQ(first.config_file, user);
    // A bundled file may or may not be installed where the test runs, so the number of its records
    // is measured and not assumed.
    const bool bundled = QFile::exists(eklo::games::bundled_subbases_path());
    if (!bundled) {
        EXPECT_TRUE(first.subbases.isEmpty());
    }
    const qsizetype shipped = first.subbases.size();
    first.add("Mine", {}, "games", "mine_");
    ASSERT_TRUE(QFile::exists(user));
    SubBaseManager second;
    // The first save wrote the bundled records together with the new one into the user file. From
    // then on that file is read alone, so the count is shipped + 1 and a user's list does not lose
    // the bundled entries.
    EXPECT_EQ(second.subbases.size(), shipped + 1);
    EXPECT_NE(second.get_by_id("mine"), nullptr);
}

} // namespace
