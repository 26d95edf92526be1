// The fuseki tree's update run on the PostgreSQL test server, with a recording adder and the real
// tree builder.
#include "eklo_study/modes/fuseki_maintenance.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_games_db/core/fuseki_tables.h"
#include "eklo_games_db/core/tests/games_base_fixture.h"

#include <QSet>

#include <gtest/gtest.h>
#include <vector>

using eklo::study::FusekiRunEnd;
using eklo::study::FusekiUpdateRequest;

namespace {

// Log lines pile up in order, while progress, status, timer and result keep just the latest value.
// Tests can therefore compare the whole log, but see only the final state of the rest.
class LogView : public eklo::study::FusekiRunView {
public:
    // One entry per call: a text that begins with a line break stays a single entry, so expected
    // lines must include that "\n".
    QStringList lines;
    QString status_text, timer_text, result_text, result_color;
    double percent = 0;
    void log(const QString &line) override { lines << line; }
    void progress(double value) override { percent = value; }
    void status(const QString &text) override { status_text = text; }
    void timer(const QString &text) override { timer_text = text; }
    void result(const QString &text, const QString &color) override {
        result_text = text;
        result_color = color;
    }
};

// Flags each game as the tree builder does, fails the ids it is told to, and can raise the
// interrupt after a number of games.
class RecordingAdder : public eklo::study::FusekiGameAdder {
public:
    // Kept outside the adder because the run builds and owns its adder; the test can still read
    // the script once the run is over. The added ids pile up over several runs until a test clears
    // them.
    struct Script {
        QList<qint64> added;
        QSet<qint64> failing;
        bool fail_all = false;
        // The default of -1 can't equal a list size, so no interrupt is raised unless a test asks
        // for one.
        int interrupt_after = -1;
        std::atomic<bool> *interrupt = nullptr;
        // Points at the fixture's hand-driven time; each added game moves it on by
        // seconds_per_game, whether the game then fails or not.
        double *clock = nullptr;
        double seconds_per_game = 0.5;
    };
    explicit RecordingAdder(Script &script) : s_(script) {}
    // The id is noted before anything can fail, so the added list shows the games tried, not the
    // games stored.
    qint64 add(qint64 game_id, const QString &, const std::optional<QString> &, eklo::book::Connection &c) override {
        s_.added << game_id;
        if (s_.clock) *s_.clock += s_.seconds_per_game;
        // Raised while the game is still being added, so that game is finished and the run has to
        // stop before the next one. With 25, the 25th game still counts.
        if (s_.interrupt && s_.added.size() == s_.interrupt_after) *s_.interrupt = true;
        // Written before the throw below on purpose of the check: a failing game leaves a change
        // behind, and the flag is gone afterwards only if the run undoes that game.
        c.run("UPDATE gogames SET pattern_flags = pattern_flags | 1 WHERE game_id = ?", {game_id});
        if (s_.fail_all || s_.failing.contains(game_id)) throw eklo::core::RuntimeError("bad record");
        return game_id;
    }

private:
    Script &s_;
};

// A game of `moves` moves on distinct points, the first move telling the games apart.
QString record(int n, int moves = 25) {
    const QString letters = QStringLiteral("123456789ABCDEFGHIJ");
    // The first move counts through the board in base 19: n = 20 gives index 1 twice, "22". Games
    // repeat from n = 361 on.
    QString r = QString(letters[n % 19]) + letters[n / 19 % 19];
    // Two characters make a move, so 25 moves fill 50 characters. The filler runs along a row from
    // index 5, beginning with "16", "26", "36".
    for (int i = 0; r.size() < 2 * moves; ++i) {
        const QString move = QString(letters[i % 19]) + letters[(i / 19 + 5) % 19];
        bool used = false;
        // Steps by two to compare whole moves and not a pair that straddles two of them. For n =
        // 95 the first move is "16", the same as the first filler, which is then skipped and
        // replaced by a later point.
        for (qsizetype j = 0; j < r.size(); j += 2) used = used || r.mid(j, 2) == move;
        if (!used) r += move;
    }
    return r;
}

// Each test gets its own base, log, interrupt flag and clock. The context hands pointers to these
// members to the run, so the run has to end before the fixture does, which holds because the tests
// call it directly and wait for its outcome.
class UpdateRun : public ::testing::Test {
protected:
    eklo::games::testing::TestGamesBase base;
    LogView view;
    std::atomic<bool> interrupt{false};
    // Seconds as the run sees them. Time stands still unless the recording adder moves it, which
    // makes speeds and durations exact.
    double now = 0;
    RecordingAdder::Script script;
    // Game ids in the order of insertion; tests name games by their index here and not by a fixed
    // number.
    QList<qint64> ids;

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests need not check
        // the base again.
        ASSERT_TRUE(base.ok());
        eklo::games::recreate_fuseki_tree(base.conn_params());
        auto c = base.connect();
        // The games inserted below name their players as 1 and 2, so these two rows have to be the
        // first in the table.
        c->run("INSERT INTO players (Player_Name) VALUES ('Black'), ('White')");
        c->commit();
        script.interrupt = &interrupt;
        script.clock = &now;
    }
    // Appends to ids, but numbers the records from zero on each call, so a second call in one test
    // would repeat the same records.
    void add_games(int count) {
        auto c = base.connect();
        for (int n = 0; n < count; ++n) {
            ids << c->run("INSERT INTO gogames (Black_Player_ID, White_Player_ID, Num_Moves, Result, Game_Record) "
                          "VALUES (1, 2, 25, 'B+R', ?) RETURNING Game_ID",
                          {record(n)})
                       .rows.value(0)
                       .value(0)
                       .toLongLong();
        }
        // The run opens connections of its own from the parameters and would not see uncommitted
        // games.
        c->commit();
    }
    // Without the recording adder make_adder stays unset and the run falls back on the real tree
    // builder. The clock then does not move, since nothing adds to it.
    eklo::study::FusekiRunContext context(bool recording = true) {
        eklo::study::FusekiRunContext ctx;
        ctx.conn_params = base.conn_params();
        ctx.interrupt = &interrupt;
        ctx.view = &view;
        ctx.seconds = [this] { return now; };
        if (recording)
            ctx.make_adder = [this](const auto &, const auto &) { return std::make_unique<RecordingAdder>(script); };
        return ctx;
    }
    // Ids as text in ascending order, read through the base and not from the run's own report, so
    // it shows what was really stored.
    QStringList flagged() const {
        return base.rows("SELECT game_id FROM gogames WHERE pattern_flags & 1 = 1 ORDER BY 1");
    }
    int index_of(const QString &line) const { return static_cast<int>(view.lines.indexOf(line)); }
};

// Fractions are cut off, not rounded: 59.9 gives "59s". From an hour on the seconds are dropped,
// so 3725 = 3600 + 2 * 60 + 5 gives "1h 2m", and hours are not turned into days.
TEST(FusekiFormatTime, WholeUnitsByRange) {
    const std::vector<std::pair<double, QString>> cases = {{0, "0s"},       {59.9, "59s"},       {60, "1m 0s"},
                                                           {61, "1m 1s"},   {3599.9, "59m 59s"}, {3600, "1h 0m"},
                                                           {3725, "1h 2m"}, {90061, "25h 1m"}};
    for (const auto &[seconds, text] : cases) EXPECT_EQ(eklo::study::fuseki_format_time(seconds), text) << seconds;
}

// The request's fields are mode, first id, count and whether to take just the games missing from
// the tree. A fraction and an empty first id are refused in range mode just as letters are.
TEST_F(UpdateRun, EntriesThatAreNotWholeNumbersEndTheRunUntouched) {
    add_games(2);
    for (const auto &[from, count] :
         std::vector<std::pair<QString, QString>>{{"1", "abc"}, {"x", "10"}, {"", "10"}, {"1", "2.5"}}) {
        // The view is shared by the four cases; without clearing it the comparison with a single
        // line would fail from the second case on.
        view.lines.clear();
        const auto out = eklo::study::run_fuseki_update(context(), {"range", from, count, true});
        EXPECT_EQ(out.end, FusekiRunEnd::InvalidInput) << from.toStdString() << " " << count.toStdString();
        // Comparing the whole log also shows that the run ended before it announced any games.
        EXPECT_EQ(view.lines, QStringList{"❌ Error: Invalid ID or count"});
    }
    EXPECT_TRUE(script.added.isEmpty());
    EXPECT_TRUE(flagged().isEmpty());
}

TEST_F(UpdateRun, ARangeAlreadyInTheTreeCompletesWithNothingToCommit) {
    add_games(3);
    {
        auto c = base.connect();
        // Bit 0 of pattern_flags marks a game as being in the tree, which is what the "only
        // missing" choice looks at.
        c->run("UPDATE gogames SET pattern_flags = 1");
        c->commit();
    }
    const auto out = eklo::study::run_fuseki_update(context(), {"range", "1", "1000", true});
    EXPECT_EQ(out.end, FusekiRunEnd::Completed);
    const QString rule(50, '=');
    // The full log is compared to show that no commit line appears when there was no game to add.
    EXPECT_EQ(view.lines,
              (QStringList{"Found 0 games to process", "Starting update...", "", "", rule, "✅ Update completed!",
                           "Total time: 0s", "Total processed: 0/0", "✅ Success: 0", "❌ Errors: 0", rule}));
    EXPECT_EQ(view.timer_text, "✅ Completed in 0s");
}

TEST_F(UpdateRun, RangeStartsAtTheIdAndTakesCountGamesInIdOrder) {
    add_games(6);
    {
        auto c = base.connect();
        // A gap inside the range tells whether the count is taken before or after the flagged
        // games are left out.
        c->run("UPDATE gogames SET pattern_flags = 1 WHERE game_id = ?", {ids[2]});
        c->commit();
    }
    const auto out = eklo::study::run_fuseki_update(context(), {"range", QString::number(ids[1]), "3", true});
    EXPECT_EQ(out.total, 3);
    // The count covers selected games: three from ids[1] on, passing over the flagged ids[2],
    // reaches as far as ids[4].
    EXPECT_EQ(script.added, (QList<qint64>{ids[1], ids[3], ids[4]}));
    view.lines.clear();
    script.added.clear();
    // With the last field false the flags don't matter: ids[1], flagged by the first run, and
    // ids[2] are both taken again.
    eklo::study::run_fuseki_update(context(), {"range", QString::number(ids[1]), "2", false});
    EXPECT_EQ(script.added, (QList<qint64>{ids[1], ids[2]}));
}

// Runs each selection with several page sizes and expects the same games in the same order. A game
// lost or read twice where two pages meet would show up at the small sizes.
TEST_F(UpdateRun, TheSelectionReadInPagesIsTheSameGamesInTheSameOrder) {
    add_games(9);
    const auto flag_two = [&] { // the recording builder flags what it adds
        auto c = base.connect();
        c->run("UPDATE gogames SET pattern_flags = CASE WHEN game_id IN (?, ?) THEN 1 ELSE 0 END", {ids[1], ids[5]});
        c->commit();
    };
    struct Case {
        const char *mode;
        int from; // index into ids
        const char *count;
        bool only_missing;
        QList<int> expected; // indices into ids
    };
    // With ids[1] and ids[5] flagged, five missing games from ids[0] are 0, 2, 3, 4 and 6. Mode
    // "all" accepts an empty count, which range mode refuses, and a count of zero selects nothing.
    for (const Case &c : std::initializer_list<Case>{{"all", 0, "", true, {0, 2, 3, 4, 6, 7, 8}},
                                                     {"all", 0, "", false, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
                                                     {"range", 0, "5", true, {0, 2, 3, 4, 6}},
                                                     {"range", 2, "3", false, {2, 3, 4}},
                                                     {"range", 3, "2", true, {3, 4}},
                                                     {"range", 0, "0", true, {}}}) {
        // A page of 1 puts a boundary after each game, 2 and 3 put boundaries inside the gaps, and
        // 100000 holds the nine games at once.
        for (const int page : {1, 2, 3, 100000}) {
            // Has to be repeated for each run, because the run before it has flagged the games it
            // added.
            flag_two();
            script.added.clear();
            eklo::study::FusekiUpdateRequest request{c.mode, QString::number(ids[c.from]), c.count, c.only_missing};
            request.id_page = page;
            const auto out = eklo::study::run_fuseki_update(context(), request);
            QList<qint64> expected;
            for (int i : c.expected) expected << ids[i];
            // As vectors: Qt's QList == hands memcmp a null pointer for an empty list that never
            // held anything, which the sanitized build stops on.
            EXPECT_EQ(std::vector<qint64>(script.added.begin(), script.added.end()),
                      std::vector<qint64>(expected.begin(), expected.end()))
                << c.mode << " " << c.count << " page " << page;
            // The total is announced by a separate figure, so it is checked apart from the games
            // that were really added.
            EXPECT_EQ(out.total, expected.size()) << c.mode << " " << c.count << " page " << page;
        }
    }
}

TEST_F(UpdateRun, InterruptAfter25GamesCommitsTheSuccessesAndNamesTheNextGame) {
    add_games(30);
    // The five failures all lie among the first 25 games, so 25 processed games leave 20
    // successes.
    for (int k : {3, 7, 11, 15, 19}) script.failing.insert(ids[k]);
    // Raised inside the 25th game, ids[24]; the next one, ids[25], is the game to resume from.
    script.interrupt_after = 25;
    const auto out = eklo::study::run_fuseki_update(context(), {"all", "", "", true});
    EXPECT_EQ(out.end, FusekiRunEnd::Interrupted);
    EXPECT_EQ(out.successes, 20);
    const int at = index_of(QStringLiteral("\n⏸ Interrupted at game %1").arg(ids[25]));
    // A missing line gives -1, and the slice below would then start at the top of the log and fail
    // with a misleading difference.
    ASSERT_GE(at, 0) << view.lines.join('\n').toStdString();
    EXPECT_EQ(
        view.lines.mid(at + 1, 7),
        (QStringList{"Processed: 25/30", "✅ Success: 20", "❌ Errors: 5", "\n💾 Committing changes before exit...",
                     "✅ Changes saved!", QStringLiteral("\n💡 You can resume by starting from Game ID %1").arg(ids[25])}
         << QString()));
    EXPECT_FALSE(view.lines.contains("✅ Update completed!"));
    // An interrupted run still prints the totals, but without the line that says it completed.
    EXPECT_TRUE(view.lines.contains("Total processed: 25/30"));
    EXPECT_EQ(view.lines.mid(view.lines.size() - 2), (QStringList{"\n💾 Final commit...", "✅ All changes saved!"}));
    // Each failed game undid itself alone: the successes around it are stored, the failures are not.
    QStringList expected;
    // Games 25 to 29 were not reached, so the expected list stops at the 25th.
    for (int k = 0; k < 25; ++k)
        if (!script.failing.contains(ids[k])) expected << QString::number(ids[k]);
    EXPECT_EQ(flagged(), expected);
}

// The run gives up at 100 errors, so the last 5 of the 105 games are not tried and ids[99] is the
// last failure. With no success there is nothing to commit.
TEST_F(UpdateRun, HundredFailuresStopTheRunNamingTheLastFailedGame) {
    add_games(105);
    script.fail_all = true;
    const auto out = eklo::study::run_fuseki_update(context(), {"range", "1", "1000", true});
    EXPECT_EQ(out.end, FusekiRunEnd::StoppedForErrors);
    EXPECT_EQ(script.added.size(), 100);
    EXPECT_TRUE(view.lines.contains("\n⛔ Stopped: Too many errors (100)"));
    EXPECT_TRUE(
        view.lines.contains(QStringLiteral("\n💡 Fix the issue and retry. Last error was at game %1").arg(ids[99])));
    // The first ten errors are written out, and one further line stands for the other ninety.
    EXPECT_EQ(view.lines.filter("❌ Error in game").size(), 10);
    EXPECT_EQ(view.lines.count("... (suppressing further error messages)"), 1);
    EXPECT_FALSE(view.lines.contains("\n💾 Committing changes before exit..."));
    // Each failing game had set its flag before throwing, so an empty list shows that all hundred
    // were undone.
    EXPECT_TRUE(flagged().isEmpty());
}

TEST_F(UpdateRun, CommitsOnceAMinuteHasPassedAndShowsTheTimer) {
    add_games(30);
    // Twelve games take 12 * 5 = 60 s and trigger a commit; the minute then starts afresh, so the
    // next falls at game 24.
    script.seconds_per_game = 5; // the 12th game ends at 60 s
    eklo::study::run_fuseki_update(context(), {"all", "", "", false});
    EXPECT_TRUE(view.lines.contains("\n💾 Auto-commit at 12/30 games (12 successful)..."));
    EXPECT_TRUE(view.lines.contains("\n💾 Auto-commit at 24/30 games (24 successful)..."));
    EXPECT_TRUE(view.lines.contains(QStringLiteral("Processing game %1 (10/30)...").arg(ids[9])));
    // 30 games in 150 s give 0.20 a second, and the same 150 s read as "2m 30s" below.
    EXPECT_TRUE(view.lines.contains("Average speed: 0.20 games/sec"));
    // Games 25 to 30 came after the last timed commit and are stored by the final one.
    EXPECT_EQ(view.lines.mid(view.lines.size() - 2), (QStringList{"\n💾 Final commit...", "✅ All changes saved!"}));
    EXPECT_EQ(view.timer_text, "✅ Completed in 2m 30s");
    EXPECT_EQ(view.status_text, QStringLiteral("Processing game %1 (30/30)").arg(ids[29]));
    EXPECT_DOUBLE_EQ(view.percent, 100.0);
}

// Work is also stored after each ten games, without a log line. The clock stands still here
// because the recording adder is replaced, so the commits by the minute can't account for what is
// seen.
TEST_F(UpdateRun, EveryTenGamesAreCommittedWhileTheRunGoesOn) {
    add_games(25);
    // What another connection sees of the run's work as each game begins.
    struct Watching : eklo::study::FusekiGameAdder {
        const eklo::games::testing::TestGamesBase *base = nullptr;
        QStringList seen;
        qint64 add(qint64 game_id, const QString &, const std::optional<QString> &,
                   eklo::book::Connection &c) override {
            // Read through another connection, which sees committed rows only, and before this
            // game's own update: seen[k] is the number stored when game k + 1 begins.
            seen << base->rows("SELECT count(*) FROM gogames WHERE pattern_flags & 1 = 1").value(0);
            c.run("UPDATE gogames SET pattern_flags = pattern_flags | 1 WHERE game_id = ?", {game_id});
            return game_id;
        }
    };
    // The run destroys the adder it was given, so the observations live in a shared object that
    // the test still holds afterwards.
    auto watching = std::make_shared<Watching>();
    watching->base = &base;
    auto ctx = context();
    // A thin adder the run may own; it passes each call on to the shared watcher.
    struct Shared : eklo::study::FusekiGameAdder {
        std::shared_ptr<Watching> inner;
        qint64 add(qint64 id, const QString &r, const std::optional<QString> &res, eklo::book::Connection &c) override {
            return inner->add(id, r, res, c);
        }
    };
    ctx.make_adder = [watching](const auto &, const auto &) {
        auto adder = std::make_unique<Shared>();
        adder->inner = watching;
        return adder;
    };
    eklo::study::run_fuseki_update(ctx, {"all", "", "", true});
    ASSERT_EQ(watching->seen.size(), 25);
    // Nine games are done but not yet stored when the tenth begins.
    EXPECT_EQ(watching->seen[9], "0");
    EXPECT_EQ(watching->seen[10], "10") << "the first ten games are stored before the eleventh begins";
    EXPECT_EQ(watching->seen[20], "20");
    EXPECT_FALSE(view.lines.contains(QStringLiteral("\n💾 Auto-commit at 10/25 games (10 successful)...")))
        << "the silent commits add no line to the log";
    EXPECT_EQ(flagged().size(), 25);
}

TEST_F(UpdateRun, AllModeReadsPastOneRecordBatch) {
    // Inserts 2005 games in one statement instead of through add_games, so ids stays empty and the
    // ids are read back from the table.
    auto c = base.connect();
    c->run("INSERT INTO gogames (Black_Player_ID, White_Player_ID, Num_Moves, Game_Record) "
           "SELECT 1, 2, 1, 'AA' FROM generate_series(1, 2005)");
    c->commit();
    const QStringList all = base.rows("SELECT game_id FROM gogames ORDER BY game_id");
    const auto out = eklo::study::run_fuseki_update(context(), {"all", "", "", true});
    EXPECT_EQ(out.successes, 2005);
    QStringList seen;
    for (qint64 id : script.added) seen << QString::number(id);
    // Comparing the full lists in order shows a game skipped, repeated or moved at a batch
    // boundary, which the success count alone could hide.
    EXPECT_EQ(seen, all);
}

TEST_F(UpdateRun, RealBuilderAddsTheGamesToTheTree) {
    add_games(3);
    // The three records start with "11", "21" and "31", so the tree gets three moves under the
    // root with one game each. The sum over the root's children is then 3, and each game has one
    // link.
    const auto out = eklo::study::run_fuseki_update(context(false), {"range", "1", "10", true});
    EXPECT_EQ(out.end, FusekiRunEnd::Completed);
    EXPECT_EQ(out.successes, 3);
    EXPECT_EQ(flagged().size(), 3);
    EXPECT_EQ(base.count("fusekiingames"), 3);
    EXPECT_EQ(base.rows("SELECT sum(n_games) FROM fuseki WHERE parent_id = 0"), QStringList{"3"});
}

TEST_F(UpdateRun, AMissingGamesTableIsAFatalError) {
    auto ctx = context(false);
    // No table carries this prefix, so the first query on the games fails. The run has to turn
    // that into an outcome and one log line instead of letting the exception out.
    ctx.table_prefix = "nosuch_";
    const auto out = eklo::study::run_fuseki_update(ctx, {"range", "1", "10", true});
    EXPECT_EQ(out.end, FusekiRunEnd::Failed);
    ASSERT_FALSE(view.lines.isEmpty());
    EXPECT_TRUE(view.lines.filter("\n❌ Fatal error: ").size() == 1) << view.lines.join('\n').toStdString();
}

using Imports = UpdateRun;

// A start id of 0 asks for the first game without a link in the tree. After the full update there
// is none, so the import ends with a warning and not with an error.
TEST_F(Imports, NextGamesFromZeroWhenEveryGameIsLinkedReportsAllProcessed) {
    add_games(2);
    // Uses the real builder because the links count here; the recording adder sets the flag but
    // writes no link.
    ASSERT_EQ(eklo::study::run_fuseki_update(context(false), {"all", "", "", true}).successes, 2);
    view.lines.clear();
    const auto out = eklo::study::run_fuseki_import_n(context(false), 0, 10);
    EXPECT_EQ(view.lines, QStringList{"⚠️ All games already have fuseki entries"});
    EXPECT_EQ(view.result_text, "⚠️ All games already processed");
    EXPECT_EQ(view.result_color, "orange");
    EXPECT_EQ(out.successes, 0);
}

TEST_F(Imports, NextGamesAlreadyInTheTreeAreSkipped) {
    add_games(3);
    ASSERT_EQ(eklo::study::run_fuseki_update(context(false), {"all", "", "", true}).successes, 3);
    view.lines.clear();
    // With a start id given, games are taken from there even if they are linked already. Each is
    // then skipped and counts neither as a success nor as an error, hence 0/3.
    const auto out = eklo::study::run_fuseki_import_n(context(false), ids[0], 3);
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(view.lines.contains(
            QStringLiteral("[%1/3] ⊘ Game %2 skipped (already processed or empty)").arg(i).arg(ids[i - 1])));
    EXPECT_EQ(view.lines.first(), QStringLiteral("Starting from game_id=%1").arg(ids[0]));
    EXPECT_TRUE(view.lines.contains("Using tables: fuseki=fuseki, fusekiingames=fusekiingames"));
    EXPECT_EQ(view.result_text, "✅ Imported 0/3 games");
    EXPECT_EQ(out.errors, 0);
}

TEST_F(Imports, NextGamesFromZeroStartAtTheFirstUnlinkedGameAndKeepGoingPastAFailure) {
    add_games(6);
    script.failing.insert(ids[3]);
    {
        auto c = base.connect();
        // Links ids[0] by hand and leaves its flag unset: the start is found by the links and not
        // by pattern_flags.
        c->run("INSERT INTO fusekiingames (fuseki_id, game_id) VALUES (0, ?)", {ids[0]});
        c->commit();
    }
    const auto out = eklo::study::run_fuseki_import_n(context(), 0, 4);
    EXPECT_EQ(view.lines.first(), QStringLiteral("Starting from first game without fuseki: game_id=%1").arg(ids[1]));
    // Four games from ids[1] on; the failing ids[3] is the third and does not keep ids[4] from
    // being tried. ids[5] lies past the count.
    EXPECT_EQ(script.added, (QList<qint64>{ids[1], ids[2], ids[3], ids[4]}));
    EXPECT_EQ(out.successes, 3);
    EXPECT_EQ(out.errors, 1);
    EXPECT_TRUE(view.lines.contains(QStringLiteral("[3/4] ❌ Error on game %1: bad record").arg(ids[3])));
    EXPECT_EQ(flagged(), (QStringList{QString::number(ids[1]), QString::number(ids[2]), QString::number(ids[4])}));
    EXPECT_EQ(view.result_text, "✅ Imported 3/4 games");
}

TEST_F(Imports, AllGamesPageByIdAndAnInterruptInsideABatchCommitsThatBatch) {
    auto c = base.connect();
    c->run("INSERT INTO gogames (Black_Player_ID, White_Player_ID, Num_Moves, Game_Record) "
           "SELECT 1, 2, 11, repeat('AB', 11) FROM generate_series(1, 250)");
    // This one-move game is not counted in the total of 250, so very short games are left out of
    // the import.
    c->run("INSERT INTO gogames (Black_Player_ID, White_Player_ID, Num_Moves, Game_Record) VALUES (1, 2, 1, 'AB')");
    c->commit();
    script.interrupt_after = 150;
    const auto out = eklo::study::run_fuseki_import_all(context());
    EXPECT_EQ(view.lines.first(), "Total games to process: 250");
    EXPECT_TRUE(view.lines.contains("[100/250] Success: 100, Errors: 0, Speed: 2.0 g/s, ETA: 75s"));
    // The line speaks of position 200 although the interrupt came after 150 games. The speed is
    // taken from the successes, 150 / 75 s = 2.0, and the time left from the position, 50 / 2.0 =
    // 25 s.
    EXPECT_TRUE(view.lines.contains("[200/250] Success: 150, Errors: 0, Speed: 2.0 g/s, ETA: 25s"));
    EXPECT_TRUE(view.lines.contains("\n⚠️ Interrupted by user"));
    EXPECT_EQ(out.end, FusekiRunEnd::Interrupted);
    // The 50 games added in the second batch before the interrupt are stored along with the first
    // hundred.
    EXPECT_EQ(flagged().size(), 150);
    EXPECT_EQ(view.result_text, "✅ Imported 150/250 games") << view.lines.join("\n").toStdString();
}

TEST_F(Imports, OneGameByIdTable) {
    add_games(1);
    {
        auto c = base.connect();
        // A game that exists but has an empty record, to tell that answer apart from an id with no
        // game at all.
        ids << c->run("INSERT INTO gogames (Black_Player_ID, White_Player_ID, Num_Moves, Game_Record) VALUES (1, 2, 0, "
                      "'') "
                      "RETURNING Game_ID")
                   .rows.value(0)
                   .value(0)
                   .toLongLong();
        c->commit();
    }
    struct Case {
        qint64 id;
        QString result;
        QString color;
    };
    // One view serves the three cases: each import overwrites the result, while the log lines pile
    // up. ids[1] is the highest id, so adding 100 names no game.
    for (const auto &[id, result, color] :
         std::vector<Case>{{ids[1] + 100, QStringLiteral("❌ Game %1 not found").arg(ids[1] + 100), "red"},
                           {ids[1], QStringLiteral("❌ Game %1 has no record").arg(ids[1]), "red"},
                           {ids[0], "✅ Import completed!", "green"}}) {
        eklo::study::run_fuseki_import_one(context(false), id);
        EXPECT_EQ(view.result_text, result);
        EXPECT_EQ(view.result_color, color);
    }
    EXPECT_TRUE(view.lines.contains("✓ Game added successfully!"));
    // The two refused imports must leave no flag behind.
    EXPECT_EQ(flagged(), QStringList{QString::number(ids[0])});
}

} // namespace
