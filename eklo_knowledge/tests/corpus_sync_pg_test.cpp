// Corpus sync against outside tables made here: the problem tables in the corpus database, the
// games and tree tables in a second database.
#include "eklo_knowledge/corpus_sync.h"
#include "eklo_knowledge/tests/knowledge_fixture.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonDocument>

using namespace eklo;
using namespace eklo::knowledge;
using eklo::knowledge::testing::KnowledgeDb;
using eklo::knowledge::testing::KnowledgeTestDatabase;

namespace {

// A compact game record of n moves on distinct points (no captures).
QString record_of(int moves) {
    static const QString digits = QStringLiteral("123456789ABCDEFGHIJ");
    QString out;
    // The first coordinate runs through all 19 values, then the second goes up by two: move 0 is
    // "11", move 19 is "13" and move 20 is "23". The empty line left between two filled ones keeps
    // the stones' liberties at the lengths used here.
    for (int i = 0; i < moves; ++i) out += QString(digits[i % 19]) + digits[(i / 19) * 2 % 19];
    return out;
}

// Sets up both source databases and drives the synchronizer by hand, with no worker. A test writes
// source rows with corpus() or outside(), registers the corpora with ensure_corpus_sync, calls
// batch() for one step and reads the outcome through conn.
class CorpusSync : public KnowledgeDb {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(KnowledgeDb::SetUp());
        ASSERT_TRUE(games_db.ok());
        book::Transaction t(*conn);
        conn->execute(R"(CREATE SCHEMA problems;
            CREATE TABLE problems.problem (problem_id bigint PRIMARY KEY, canonical_sgf text, position_sha256 text,
              tree_sha256 text, region_kind text, board_width int, board_height int, to_play text, problem_type text,
              problem_goal text, difficulty_group text, rating numeric(6,1), rating_uncertain boolean,
              quality_status text, solution_variations_count int, deleted_at timestamptz);
            CREATE TABLE problems.problem_text (problem_id bigint, language_code text, title text, question text,
              hint text, explanation text);
            CREATE TABLE problems.tag (tag_id int PRIMARY KEY, code text, name jsonb);
            CREATE TABLE problems.problem_tag (problem_id bigint, tag_id int);)");
        auto g = games_db.connect();
        {
            book::Transaction gt(*g);
            // Of the tree tables only joseki is made, so registering the corpora has to work
            // without reading the others, such as joseki2. There are no foreign keys, so a node
            // may name a parent that has no row.
            g->execute(R"(CREATE TABLE public.players (player_id int PRIMARY KEY, player_name text);
                CREATE TABLE public.gogames (game_id bigint PRIMARY KEY, game_record text, board_size int,
                  komi numeric(4,1), result text, game_date date, num_moves int, rules text, handicap int,
                  black_rank text, white_rank text, black_player_id int, white_player_id int, black_rating int,
                  white_rating int);
                CREATE TABLE public.joseki (move_id bigint PRIMARY KEY, parent_id bigint, move_coord text,
                  position_hash text, n_games int, n_win int, move_quality text, position_eval real,
                  possible_tenuki boolean, shicho_breaker boolean, isbook boolean);
                CREATE TABLE public.josekiingames (move_id bigint, game_id bigint, n_move int);)");
        }
        g->close();
    }
    // Runs one batch in a transaction of its own. The transaction is declared after the
    // synchronizer, so it ends first, while the synchronizer still exists.
    CorpusBatchResult batch(const QString &key, qint64 after, int size) {
        CorpusSynchronizer sync(*repo, [this] { return games_db.connect(); });
        book::Transaction t(*conn);
        return sync.sync_batch(key, after, size);
    }
    // Opens a connection for each call; the inner scope ends the transaction before that
    // connection closes.
    void outside(const QString &sql) {
        auto g = games_db.connect();
        {
            book::Transaction t(*g);
            g->execute(sql);
        }
        g->close();
    }
    void corpus(const QString &sql) {
        book::Transaction t(*conn);
        conn->execute(sql);
    }
    // Takes the first column of the first row, so the query has to return a row. An aggregate such
    // as count(*) does so even when nothing matches.
    QVariant value(const QString &sql) { return conn->run(sql).rows.first().value(0); }
    qint64 number(const QString &sql) { return value(sql).toLongLong(); }

    // GoogleTest builds a new fixture object for each test, so this object is made before SetUp
    // runs and is not shared between tests.
    KnowledgeTestDatabase games_db;
};

} // namespace

TEST(CorpusSlugs, FamilyAndFoldedValueOrAShortDigest) {
    EXPECT_EQ(corpus_concept_slug("problem_tag", "ko"), "problem_tag-ko");
    // Case is folded and a run of other characters becomes one hyphen, dropped at the ends: " & "
    // gives the single hyphen in life-death.
    EXPECT_EQ(corpus_concept_slug("problem_type", "  Life & Death!! "), "problem_type-life-death");
    EXPECT_EQ(corpus_concept_slug("difficulty", QString(100, u'a')), "difficulty-" + QString(80, u'a'));
    // The Cyrillic letters leave nothing to build a readable slug from, so 16 characters of a
    // digest stand in: 13 for "problem_type-" and 16 make 29.
    const QString cyrillic = corpus_concept_slug("problem_type", "Жизнь и смерть");
    EXPECT_TRUE(cyrillic.startsWith("problem_type-"));
    EXPECT_EQ(cyrillic.size(), QString("problem_type-").size() + 16);
    EXPECT_EQ(normalize_sync_value(QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30))), QJsonValue("2024-05-01T10:20:30"));
    EXPECT_EQ(normalize_sync_value(QDate(2024, 5, 1)), QJsonValue("2024-05-01"));
}

TEST_F(CorpusSync, EnsureRegistersTheFiveCorporaOnceAndRequeuesTheSameJobs) {
    CorpusSyncCounts first, second;
    {
        book::Transaction t(*conn);
        first = ensure_corpus_sync(*repo);
    }
    EXPECT_EQ(first.sources_added, 5);
    EXPECT_EQ(first.batches_queued, 5);
    {
        book::Transaction t(*conn);
        second = ensure_corpus_sync(*repo);
    }
    // The second call adds no source but still counts its five requests. The queue keeps one job
    // per dedupe key while that job is pending, so the table holds five and not ten.
    EXPECT_EQ(second.sources_added, 0);
    EXPECT_EQ(second.batches_queued, 5);
    EXPECT_EQ(committed_count("knowledge_sources.processing_jobs"), 5) << "the queue merged the repeats";
    EXPECT_EQ(value("SELECT payload::text FROM knowledge_sources.processing_jobs WHERE dedupe_key = "
                    "'corpus:games:after:0'")
                  .toString(),
              R"({"after_id": 0, "batch_size": 100, "corpus_key": "games"})");
    EXPECT_EQ(value("SELECT sync_policy->>'game_checkpoints' FROM knowledge_sources.corpus_sources WHERE corpus_key "
                    "= 'games'")
                  .toString(),
              R"([10, 20, 40, "final"])");
    EXPECT_EQ(value("SELECT table_name FROM knowledge_sources.corpus_sources WHERE corpus_key = 'joseki2'").toString(),
              "joseki2");
    // A key that names no corpus is refused instead of giving an empty batch.
    EXPECT_THROW(batch("tsumego", 0, 10), core::ValueError);
}

TEST_F(CorpusSync, ProblemsGetReferencesPositionsAndConceptsAndAFullBatchQueuesTheNext) {
    // Problem 4 is complete, 7 has a record that cannot be parsed and no goal or difficulty, and 9
    // is marked deleted.
    corpus(R"(INSERT INTO problems.tag VALUES (1, 'ko', '{"en": "Ko fight", "ru": "Ко"}');
        INSERT INTO problems.problem VALUES
          (4, '(;SZ[9]AB[cc][dc]AW[cd];B[dd];W[ee])', 'p4', 't4', 'corner', 9, 9, 'B', 'Жизнь и смерть', 'live',
           'easy', 1500.5, false, 'ok', 2, NULL),
          (7, 'not sgf', 'p7', 't7', 'side', 19, 19, 'W', 'tesuji', '', '', NULL, NULL, 'draft', 0, NULL),
          (9, '(;SZ[9]AB[aa])', 'p9', 't9', 'corner', 9, 9, 'B', 'tesuji', '', '', NULL, NULL, 'ok', 0, now());
        INSERT INTO problems.problem_tag VALUES (4, 1);
        INSERT INTO problems.problem_text VALUES (4, 'ru', 'Задача', 'Чёрные живут', NULL, NULL);)");
    {
        book::Transaction t(*conn);
        ensure_corpus_sync(*repo);
    }
    // Problems 4 and 7 fill the batch of 2, so there may be more: the next job starts after 7 and
    // the corpus stays running.
    const CorpusBatchResult result = batch("problems", 0, 2);
    EXPECT_EQ(result.processed, 2);
    EXPECT_EQ(result.last_external_id, 7);
    EXPECT_EQ(result.positions, 2) << "both positions of problem 4";
    EXPECT_EQ(result.position_errors, 1) << "only the initial position of the broken one counts";
    // The same number can be an external_id in another corpus, so the query names the source
    // system too.
    const QJsonObject snapshot = QJsonDocument::fromJson(
                                     value(
                                         "SELECT metadata::text FROM knowledge_core.external_refs WHERE external_id = "
                                         "'4' AND source_system = 'problems'")
                                         .toString()
                                         .toUtf8())
                                     .object();
    EXPECT_EQ(snapshot.value("rating"), QJsonValue("1500.5")) << "an exact decimal as its text";
    EXPECT_EQ(snapshot.value("texts").toObject().value("ru").toObject().value("question"), QJsonValue("Чёрные живут"));
    EXPECT_EQ(snapshot.value("tags").toArray().first().toObject().value("code"), QJsonValue("ko"));
    // The tag's name column, a JSON object by language, becomes the aliases of its concept.
    EXPECT_EQ(value("SELECT aliases->>'en' FROM knowledge_core.concepts WHERE slug = 'problem_tag-ko'").toString(),
              "Ko fight");
    // Only the Cyrillic type ends in 16 hex digits; "tesuji" gives a readable slug that the
    // pattern does not match.
    EXPECT_EQ(number("SELECT count(*) FROM knowledge_core.concepts WHERE concept_type = 'problem_type' AND slug ~ "
                     "'^problem_type-[0-9a-f]{16}$'"),
              1);
    EXPECT_EQ(number("SELECT count(*) FROM knowledge_core.external_ref_concepts"), 5)
        << "problem 4: type, goal, difficulty, tag; problem 7: type only (empty goal and difficulty add nothing)";
    EXPECT_EQ(number("SELECT count(*) FROM knowledge_sources.processing_jobs WHERE dedupe_key = "
                     "'corpus:problems:after:7' AND status = 'pending'"),
              1);
    EXPECT_EQ(value("SELECT sync_status FROM knowledge_sources.corpus_sources WHERE corpus_key = 'problems'"),
              "running");

    // Only problem 9 lies after 7, and it is deleted. Zero rows are fewer than the batch size of
    // 2, so the corpus is completed.
    const CorpusBatchResult last = batch("problems", 7, 2);
    EXPECT_EQ(last.processed, 0) << "the deleted problem is left out";
    EXPECT_EQ(value("SELECT sync_status FROM knowledge_sources.corpus_sources WHERE corpus_key = 'problems'"),
              "completed");
    // An empty batch of problems leaves the cursor where it was.
    EXPECT_EQ(number("SELECT last_external_id FROM knowledge_sources.corpus_sources WHERE corpus_key = 'problems'"), 7);
    EXPECT_EQ(number("SELECT count(*) FROM knowledge_sources.processing_jobs WHERE dedupe_key = "
                     "'corpus:problems:after:7'"),
              1)
        << "a short batch queues nothing";
    EXPECT_EQ(value("SELECT s.workflow_status FROM knowledge_sources.sources s JOIN knowledge_sources.corpus_sources "
                    "c USING (source_id) WHERE c.corpus_key = 'problems'"),
              "structured");
}

TEST_F(CorpusSync, GamesGetPositionsAtTheirCheckpointsUnlessHandicapOrWithoutRecord) {
    // Game 1 has 25 moves and no handicap. Games 2 and 3 share one record of 40 moves, but 3 has a
    // handicap of 2. Game 4 has no record.
    outside(QStringLiteral("INSERT INTO public.players VALUES (1, 'Ли'), (2, 'Go');"
                           "INSERT INTO public.gogames VALUES "
                           "(1, '%1', 19, 6.5, 'B+R', '2020-02-03', 25, 'japanese', 0, '9d', '8d', 1, 2, 2800, NULL),"
                           "(2, '%2', 19, 0.5, 'W+1', NULL, 40, NULL, 0, NULL, NULL, 2, 1, NULL, NULL),"
                           "(3, '%2', 19, 0.5, 'W+1', NULL, 40, NULL, 2, NULL, NULL, NULL, NULL, NULL, NULL),"
                           "(4, NULL, 19, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);")
                .arg(record_of(25), record_of(40)));
    {
        book::Transaction t(*conn);
        ensure_corpus_sync(*repo);
    }
    const CorpusBatchResult result = batch("games", 0, 100);
    EXPECT_EQ(result.processed, 4);
    // Game 1 gives 10, 20 and its end at 25, as it does not reach 40. Game 2 gives 10, 20, 40 and
    // its end, which is also 40.
    EXPECT_EQ(result.positions, 3 + 4);
    EXPECT_EQ(result.position_errors, 0);
    // Counts the stored links of one game, which can be fewer than its share of result.positions:
    // game 2 adds 4 there and has 3 links here.
    const auto links = [&](const QString &game) {
        return conn
            ->run("SELECT l.move_number FROM knowledge_core.position_external_refs l JOIN knowledge_core.external_refs "
                  "r USING (external_ref_id) WHERE r.source_system = 'games' AND r.external_id = ? ORDER BY "
                  "l.move_number",
                  {game})
            .rows.size();
    };
    EXPECT_EQ(links("1"), 3u) << "moves 10, 20 and the final 25";
    EXPECT_EQ(links("2"), 3u) << "10, 20, and 40 twice as one position with one link per role";
    EXPECT_EQ(links("3"), 0u) << "handicap";
    EXPECT_EQ(links("4"), 0u) << "no record";
    const QJsonObject snapshot = QJsonDocument::fromJson(
                                     value(
                                         "SELECT metadata::text FROM knowledge_core.external_refs WHERE external_id = "
                                         "'1' AND source_system = 'games'")
                                         .toString()
                                         .toUtf8())
                                     .object();
    // The row holds only the player id 1; the snapshot has the name looked up in players.
    EXPECT_EQ(snapshot.value("black_player"), QJsonValue("Ли"));
    EXPECT_EQ(snapshot.value("komi"), QJsonValue("6.5"));
    EXPECT_EQ(snapshot.value("game_date"), QJsonValue("2020-02-03"));
    // The key is present with a JSON null. A missing key would read as Undefined, which does not
    // equal Null.
    EXPECT_EQ(snapshot.value("white_rating"), QJsonValue(QJsonValue::Null));
    // Four rows are fewer than the batch size of 100, so one batch completes the corpus.
    EXPECT_EQ(value("SELECT sync_status FROM knowledge_sources.corpus_sources WHERE corpus_key = 'games'"),
              "completed");
}

TEST_F(CorpusSync, TreeNodesGetRelationsPlaceholdersAndOccurrencePositions) {
    // Node 10 is a root (parent 0), 11 is its child, 12 is the child of a node 99 that has no row,
    // and 13 is a child of 10 with only 2 games. Node 11 occurs in game 50 at move 6.
    outside(QStringLiteral("INSERT INTO public.gogames (game_id, game_record, board_size, komi, num_moves) VALUES "
                           "(50, '%1', 19, 6.5, 30);"
                           "INSERT INTO public.joseki VALUES (10, 0, 'pd', 'h1', 40, 20, 'good', 0.5, false, false, "
                           "true), (11, 10, 'qc', 'h2', 12, 3, NULL, NULL, NULL, NULL, NULL), (12, 99, 'qd', 'h3', "
                           "10, 0, NULL, NULL, NULL, NULL, NULL), (13, 10, 'oc', 'h4', 2, 1, NULL, NULL, NULL, "
                           "NULL, NULL);"
                           "INSERT INTO public.josekiingames VALUES (11, 50, 6);")
                .arg(record_of(30)));
    {
        book::Transaction t(*conn);
        ensure_corpus_sync(*repo);
    }
    const CorpusBatchResult result = batch("joseki", 0, 300);
    EXPECT_EQ(result.processed, 3) << "node 13 has fewer than ten games";
    EXPECT_EQ(result.positions, 1);
    EXPECT_EQ(number("SELECT count(*) FROM knowledge_core.external_ref_relations WHERE relation_type = "
                     "'tree_child'"),
              2)
        << "10 -> 11 and the placeholder 99 -> 12; the root's child has none";
    // Game 50 has a row in gogames, but the games corpus has not been synced here, so its
    // reference is a placeholder as well.
    EXPECT_EQ(number("SELECT count(*) FROM knowledge_core.external_refs WHERE metadata ? 'catalogue_placeholder'"), 2)
        << "node 99 and game 50";
    EXPECT_EQ(value("SELECT r.metadata->>'move_number' FROM knowledge_core.external_ref_relations r WHERE "
                    "relation_type = 'observed_in_game'")
                  .toString(),
              "6");
    const QJsonObject snapshot = QJsonDocument::fromJson(
                                     value(
                                         "SELECT metadata::text FROM knowledge_core.external_refs WHERE external_id = "
                                         "'10' AND entity_type = 'joseki_node'")
                                         .toString()
                                         .toUtf8())
                                     .object();
    // The rate is n_win over n_games: 20 / 40 gives 0.5.
    EXPECT_EQ(snapshot.value("black_win_rate").toDouble(), 0.5);
    EXPECT_EQ(snapshot.value("isbook"), QJsonValue(true));

    // An empty batch moves the cursor to the highest node and completes the tree.
    const CorpusBatchResult empty = batch("joseki", 12, 300);
    EXPECT_EQ(empty.processed, 0);
    // Node 13 is left out for its 2 games, yet the cursor still moves past it, from 12 to 13.
    EXPECT_EQ(empty.last_external_id, 13);
    EXPECT_EQ(value("SELECT sync_status FROM knowledge_sources.corpus_sources WHERE corpus_key = 'joseki'"),
              "completed");
}

TEST_F(CorpusSync, ARestartOfACompletedCorpusQueuesABatchThatRuns) {
    corpus("INSERT INTO problems.problem (problem_id, canonical_sgf) VALUES (3, '(;SZ[9]AB[aa])')");
    {
        book::Transaction t(*conn);
        ensure_corpus_sync(*repo);
    }
    // Run and finish the queued problems job as a worker would.
    {
        book::Transaction t(*conn);
        // batch() calls the synchronizer directly and not through the queue, so the job's status
        // is set by hand.
        conn->execute("UPDATE knowledge_sources.processing_jobs SET status = 'completed' WHERE dedupe_key = "
                      "'corpus:problems:after:0'");
    }
    batch("problems", 0, 200);
    EXPECT_EQ(value("SELECT sync_status FROM knowledge_sources.corpus_sources WHERE corpus_key = 'problems'"),
              "completed");
    {
        book::Transaction t(*conn);
        conn->execute("UPDATE knowledge_sources.processing_jobs SET status = 'completed' WHERE dedupe_key = "
                      "'corpus:problems:after:3'");
        // Leaves a finished job under the key that a batch after 3 normally takes, so the restart
        // has to queue under another key to get a job that runs.
        conn->execute("INSERT INTO knowledge_sources.processing_jobs (job_type, status, dedupe_key) VALUES "
                      "('sync_corpus_batch', 'completed', 'corpus:problems:after:3')");
    }
    CorpusSyncCounts plain;
    {
        book::Transaction t(*conn);
        plain = ensure_corpus_sync(*repo);
    }
    EXPECT_EQ(plain.batches_queued, 4) << "the completed corpus is skipped";
    {
        book::Transaction t(*conn);
        ensure_corpus_sync(*repo, true);
    }
    // The restart goes on from the cursor at 3 and adds its number to the key, which keeps it
    // apart from the finished job. The number is the one stored in sync_policy.
    EXPECT_EQ(number("SELECT count(*) FROM knowledge_sources.processing_jobs WHERE dedupe_key = "
                     "'corpus:problems:after:3:restart:1' AND status = 'pending'"),
              1);
    EXPECT_EQ(value("SELECT sync_policy->>'restarts' FROM knowledge_sources.corpus_sources WHERE corpus_key = "
                    "'problems'")
                  .toString(),
              "1");
    EXPECT_EQ(value("SELECT sync_status FROM knowledge_sources.corpus_sources WHERE corpus_key = 'problems'"),
              "pending");
    EXPECT_EQ(number("SELECT count(*) FROM knowledge_sources.processing_jobs WHERE dedupe_key = "
                     "'corpus:games:after:0'"),
              1)
        << "a corpus whose job is still pending keeps its key, so the restart merges into it";
}

TEST_F(CorpusSync, ABatchHoldsItsCorpusLockUntilItsTransactionEnds) {
    {
        book::Transaction t(*conn);
        ensure_corpus_sync(*repo);
    }
    // A session can take an advisory lock again that it already holds, so the probe must come from
    // a connection other than conn.
    auto other = db.connect();
    // The text hashed here must equal the one sync_batch locks on, prefix included. The try form
    // returns at once instead of waiting, and a lock it gets is released when t ends, so one probe
    // does not affect the next.
    const auto try_lock = [&](const QString &key) {
        book::Transaction t(*other);
        return other->run("SELECT pg_try_advisory_xact_lock(hashtext(?))", {"eklo_knowledge.corpus_sync:" + key})
            .rows.first()
            .value(0)
            .toBool();
    };
    {
        CorpusSynchronizer sync(*repo, [this] { return games_db.connect(); });
        book::Transaction t(*conn);
        // The batch finds no problems but takes the lock all the same.
        sync.sync_batch("problems", 0, 10);
        EXPECT_FALSE(try_lock("problems")) << "a second batch of the corpus waits";
        EXPECT_TRUE(try_lock("games")) << "another corpus does not";
    }
    // The transaction on conn ended with the block above, and the lock with it.
    EXPECT_TRUE(try_lock("problems"));
    other->close();
}
