/*
 * Runs the processing job queue against a real PostgreSQL base: enqueueing, claiming, finishing,
 * listing, and the runs recorded beside the jobs. A job is enqueued as pending, a claim turns it
 * to running, and finish_job or complete_job_and_run settles it; the tests follow that path
 * through the repository and read the tables with plain SQL where the repository gives no view.
 * Claims depend on what earlier steps left in the tables, so the order of calls inside a test
 * matters. Two tests bound the heap pages a call reads, and the last sets eight connections on one
 * queue.
 */
#include "eklo_knowledge/tests/error_text.h"
#include "eklo_knowledge/tests/knowledge_fixture.h"

#include "eklo_core/testing/qt_printers.h"

#include <mutex>
#include <set>
#include <thread>

using namespace eklo::knowledge;
using eklo::book::Transaction;
using eklo::knowledge::testing::error_text;
using eklo::knowledge::testing::KnowledgeDb;

namespace {

// Adds short readings of the queue to the database fixture. Both helpers work on the fixture's own
// connection, so they see the test's uncommitted changes as well.
class JobQueue : public KnowledgeDb {
protected:
    // Reads the status straight from the table, independently of list_jobs. The job must exist,
    // since the first row is taken without a check.
    QString status_of(qint64 job) {
        return conn->run("SELECT status FROM knowledge_sources.processing_jobs WHERE job_id = ?", {job})
            .rows.first()
            .value(0)
            .toString();
    }
    // Claims for real: the job it returns is running afterwards and has used an attempt. An empty
    // optional means nothing was claimable, which lets a test compare with an id or nullopt in one
    // line.
    std::optional<qint64> claim_id(const QString &worker = "w1") {
        const auto job = repo->claim_next_job(worker);
        return job ? std::optional<qint64>(job->job_id) : std::nullopt;
    }
};

// A claim reads the first claimable job along the claim index, not every pending job, whatever
// the server knows of the table: nothing on a freshly filled queue, or figures taken while every
// job was done. Counted as the heap pages the claim's transaction read.
TEST_F(JobQueue, AClaimReadsAFewPagesOfAFreshlyFilledQueue) {
    // Large enough to tell a scan from an index lookup: even at two hundred rows a page the table
    // would fill a hundred pages, well over the bound of 20 checked below.
    constexpr int JOBS = 20'000;
    for (const bool analysed_done : {false, true}) {
        SCOPED_TRACE(analysed_done ? "analysed while every job was done" : "never analysed");
        {
            Transaction t(*conn);
            // The first pass leaves its 20,000 jobs behind, so the table is emptied for the
            // second. CASCADE is there for tables that refer to the jobs, which PostgreSQL would
            // otherwise refuse to leave out of the truncation.
            conn->run("TRUNCATE knowledge_sources.processing_jobs CASCADE");
        }
        if (analysed_done) {
            Transaction t(*conn);
            // Fills the table with completed jobs before the statistics are taken, so the planner
            // is told that pending rows are practically absent. The 20,000 pending jobs added
            // afterwards make those figures badly wrong, which is the case under test.
            conn->run("INSERT INTO knowledge_sources.processing_jobs (job_type, status) "
                      "SELECT 'a', 'completed' FROM generate_series(1, ?)",
                      {JOBS});
            conn->run("ANALYZE knowledge_sources.processing_jobs");
        }
        {
            Transaction t(*conn);
            // Priorities cycle through 101, 102, 100: g = 1 gives 101, g = 2 gives 102 and g = 3
            // gives 100. The job due first is therefore not the first one inserted, and a claim
            // that went by id alone would return the wrong one.
            conn->run("INSERT INTO knowledge_sources.processing_jobs (job_type, priority) "
                      "SELECT 'a', 100 + g % 3 FROM generate_series(1, ?) g",
                      {JOBS});
        }
        const qint64 first = conn->run("SELECT min(job_id) FROM knowledge_sources.processing_jobs "
                                       "WHERE status = 'pending' AND priority = 100")
                                 .rows.first()
                                 .value(0)
                                 .toLongLong();
        // The page counter read below covers the current transaction, so both readings and the
        // claim between them have to share this one.
        Transaction t(*conn);
        const auto pages_read = [&] {
            return conn->run("SELECT pg_stat_get_xact_blocks_fetched('knowledge_sources.processing_jobs'::regclass)")
                .rows.first()
                .value(0)
                .toLongLong();
        };
        // The difference of two readings is what counts, so pages fetched earlier in the
        // transaction do not weigh on the claim.
        const qint64 before = pages_read();
        const auto job = repo->claim_next_job("w1");
        // The bound covers finding the job and also marking it as running, since both happen
        // inside the claim. It leaves room for a few extra pages but not for a pass over the
        // table.
        EXPECT_LT(pages_read() - before, 20);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->job_id, first);
    }
}

// A base made before the claim had its function gains it from the schema scripts, jobs intact.
TEST_F(JobQueue, AnOlderBaseGainsTheClaimFunction) {
    // Payload and priority are set to recognisable values so that the claim at the end can show
    // the row came through the schema scripts unchanged.
    const qint64 job = repo->enqueue_job("a", {.payload = {{"n", 1}}, .priority = 7});
    conn->run("DROP FUNCTION knowledge_sources.next_claimable_job()");
    // Ends the transaction holding the job and the drop, so ensure_schema starts from a committed
    // base that has the job but lacks the function.
    conn->commit();
    {
        Transaction t(*conn);
        repo->ensure_schema();
    }
    Transaction t(*conn);
    const auto claimed = repo->claim_next_job("w1");
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->job_id, job);
    EXPECT_EQ(claimed->priority, 7);
    EXPECT_EQ(claimed->payload, (QJsonObject{{"n", 1}}));
}

// A second enqueue of the same type and dedupe key updates the waiting job in place of adding one.
// The payload is replaced each time, ending at n = 3, while the priority does not slip back: the
// 90 of the third call leaves the 40 of the second, a lower number being claimed earlier.
TEST_F(JobQueue, DeduplicatedEnqueueKeepsOneJob) {
    const qint64 a = repo->enqueue_job("extract_document", {.payload = {{"n", 1}}, .dedupe_key = "doc:1"});
    const qint64 b = repo->enqueue_job("extract_document",
                                       {.payload = {{"n", 2}}, .priority = 40, .dedupe_key = "doc:1"});
    const qint64 c = repo->enqueue_job("extract_document",
                                       {.payload = {{"n", 3}}, .priority = 90, .dedupe_key = "doc:1"});
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    const auto jobs = repo->list_jobs();
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].priority, 40);
    EXPECT_EQ(jobs[0].payload, (QJsonObject{{"n", 3}}));
    // The key counts together with the job type, so the same key under another type is a separate
    // job. Without a key, as on the next check, two identical enqueues give two jobs.
    EXPECT_NE(repo->enqueue_job("extract_document", {.dedupe_key = "doc:1"}),
              repo->enqueue_job("hash", {.dedupe_key = "doc:1"}));
    EXPECT_NE(repo->enqueue_job("x"), repo->enqueue_job("x"));
}

// Walks one queue through claim, retry, final failure and completion. Lower priority numbers go
// first, so the job at 10 comes before the one at 200, and the steps build on each other: the
// attempts spent early decide which job is claimed later.
TEST_F(JobQueue, ClaimOrderAndStates) {
    const qint64 low = repo->enqueue_job("a", {.priority = 200});
    const qint64 high = repo->enqueue_job("a", {.priority = 10, .max_attempts = 2});
    const qint64 later = repo->enqueue_job("a", {.priority = 10});
    // Shares the best priority with high but becomes available in an hour, so it must stay out of
    // each claim in this test. It would be claimed ahead of low if the time were not looked at.
    conn->run("UPDATE knowledge_sources.processing_jobs SET available_at = now() + interval '1 hour' WHERE job_id = ?",
              {later});
    // The worker name is trimmed before it is checked, so blanks count as missing. The next claim
    // shows the same trimming on a good name, stored as w1.
    EXPECT_EQ(error_text([&] { repo->claim_next_job("  "); }), "ValueError: worker_id is required");

    const auto job = repo->claim_next_job("  w1 ");
    ASSERT_TRUE(job);
    EXPECT_EQ(job->job_id, high);
    EXPECT_EQ(job->status, "running");
    // The attempt is counted when the job is claimed, not when it ends, so a job still running has
    // already used one.
    EXPECT_EQ(job->attempts, 1);
    EXPECT_EQ(job->locked_by, "w1");

    // Failed with attempts left: back to pending, then failed at the maximum, and never claimed again.
    repo->finish_job(high, {}, "boom", true);
    EXPECT_EQ(status_of(high), "pending");
    EXPECT_EQ(claim_id(), high);
    repo->finish_job(high, {{"ignored", true}}, "boom again");
    EXPECT_EQ(status_of(high), "failed");
    const auto failed = repo->list_jobs(QString("failed"));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].error_message, "boom again");
    EXPECT_EQ(failed[0].attempts, 2);
    // Setting a job back to pending by hand does not reset its attempts. With 2 of 2 used, high is
    // passed over despite its priority of 10, and the claim falls to low at 200.
    repo->set_job_status(high, "pending");
    EXPECT_EQ(claim_id(), low); // the attempts are used up

    // Finishing without an error message completes the job, stores the result and clears the
    // worker that held it.
    repo->finish_job(low, {{"pages", 3}});
    const auto done = repo->list_jobs(QString("completed")).first();
    EXPECT_EQ(done.result, (QJsonObject{{"pages", 3}}));
    EXPECT_EQ(done.locked_by, "");
    // Two jobs are still pending here, yet neither can be claimed: high has no attempts left and
    // later is not available for an hour.
    EXPECT_EQ(claim_id(), std::nullopt);

    // Completion has to come through finish_job, so the manual setter refuses it and the status
    // stays as it was.
    EXPECT_EQ(error_text([&] { repo->set_job_status(low, "completed"); }),
              "ValueError: A job can only be manually set to pending or cancelled");
    EXPECT_EQ(status_of(low), "completed");
    EXPECT_EQ(error_text([&] { repo->set_job_status(low + 100, "cancelled"); }),
              QString("KeyError: Unknown processing job: %1").arg(low + 100));
    EXPECT_EQ(error_text([&] { repo->finish_job(low + 100); }),
              QString("KeyError: Unknown processing job: %1").arg(low + 100));
    EXPECT_EQ(error_text([&] { repo->list_jobs(QString("done")); }), "ValueError: Unknown processing job status: done");
}

// A job with a dependency becomes claimable when that dependency is completed, and no other state
// will do. The dependents have priority 1, better than their dependencies, so a claim that ignored
// the dependency would pick them first and fail the test.
TEST_F(JobQueue, DependenciesGateTheClaim) {
    const qint64 first = repo->enqueue_job("a", {.priority = 50});
    const qint64 after = repo->enqueue_job("b", {.depends_on_job_id = first, .priority = 1});
    // An id that belongs to no job is accepted at enqueue. The job then stays pending, as its
    // dependency can't be found completed.
    const qint64 orphan = repo->enqueue_job("c", {.depends_on_job_id = first + 1000, .priority = 1});
    const qint64 doomed = repo->enqueue_job("d", {.max_attempts = 1});
    const qint64 dead_end = repo->enqueue_job("e", {.depends_on_job_id = doomed, .priority = 1});

    EXPECT_EQ(claim_id(), first);
    EXPECT_EQ(claim_id(), doomed); // `after` waits for its running dependency
    // With a maximum of one attempt this error fails the job for good. The empty claim that
    // follows covers three waits at once: after on a running job, orphan on a missing one and
    // dead_end on a failed one.
    repo->finish_job(doomed, {}, "broken");
    EXPECT_EQ(claim_id(), std::nullopt);
    repo->finish_job(first, {});
    EXPECT_EQ(claim_id(), after);
    EXPECT_EQ(claim_id(), std::nullopt);
    EXPECT_EQ(status_of(orphan), "pending");
    EXPECT_EQ(status_of(dead_end), "pending");

    // A completed dependency set back to pending holds its dependents again.
    const qint64 base = repo->enqueue_job("f");
    EXPECT_EQ(claim_id(), base);
    repo->finish_job(base);
    const qint64 child = repo->enqueue_job("g", {.depends_on_job_id = base});
    // Moving the finished dependency to cancelled is enough to hold child back. Setting it to
    // pending then makes base itself claimable again, and child is released once base has been
    // completed a second time.
    repo->set_job_status(base, "cancelled");
    EXPECT_EQ(claim_id(), std::nullopt);
    repo->set_job_status(base, "pending");
    EXPECT_EQ(claim_id(), base);
    repo->finish_job(base);
    EXPECT_EQ(claim_id(), child);
}

// Newest jobs come first in the listing. Only the middle one of three gets a source, so the filter
// by source has one job to find and two to leave out.
TEST_F(JobQueue, ListingOrderAndLimits) {
    const auto s = repo->register_source("book", "B");
    for (int i = 0; i < 3; ++i)
        repo->enqueue_job("a", {.source_id = i == 1 ? std::optional<qint64>(s.source_id) : std::nullopt});
    const auto all = repo->list_jobs();
    ASSERT_EQ(all.size(), 3);
    EXPECT_GT(all[0].job_id, all[1].job_id);
    EXPECT_EQ(repo->list_jobs(std::nullopt, s.source_id).size(), 1);
    // The limit is brought into range instead of being refused: 0 becomes 1 here, and 10,000
    // becomes 5,000 in the last check, where the table holds 6,003 jobs.
    EXPECT_EQ(repo->list_jobs(std::nullopt, {}, 0).size(), 1);
    conn->run("INSERT INTO knowledge_sources.processing_jobs (job_type) SELECT 'bulk' FROM generate_series(1, 6000)");
    EXPECT_EQ(repo->list_jobs(std::nullopt, {}, 10'000).size(), 5'000);
}

TEST_F(JobQueue, ProcessingRuns) {
    const qint64 job = repo->enqueue_job("a");
    const qint64 run = repo->start_processing_run(job, "builtin", "a", "1");
    repo->finish_processing_run(run, "completed", {{"n", 1}});
    // The output is compared as text in the server's jsonb spelling, with a space after the colon.
    // A run completed without an error keeps a null message, not an empty string.
    EXPECT_EQ(conn->run("SELECT status, output::text, error_message, finished_at IS NOT NULL FROM "
                        "knowledge_sources.processing_runs")
                  .rows,
              (QList<QVariantList>{{"completed", R"({"n": 1})", QVariant(), true}}));
    EXPECT_EQ(error_text([&] { repo->finish_processing_run(run + 5, "failed"); }),
              QString("KeyError: Unknown processing run: %1").arg(run + 5));
}

// The claim with its run's start: the claimed job as claim_next_job gives it, and its running run;
// an empty queue writes neither. The statement is prepared once for the connection, not per claim.
TEST_F(JobQueue, AClaimStartsItsRunInTheSameStatement) {
    const auto runs = [&] {
        return conn
            ->run("SELECT job_id, processor_type, processor_name, processor_version, status, "
                  "configuration::text FROM knowledge_sources.processing_runs ORDER BY processing_run_id")
            .rows;
    };
    // Taken before the runs lambda is first called, because its query would add a statement of its
    // own. Two claims must then raise the count by exactly one: the first prepares the statement
    // and the second reuses it.
    const int kept_before = conn->statement_cache_size();
    EXPECT_FALSE(repo->claim_next_job_and_start_run("w1", "builtin", "1"));
    EXPECT_FALSE(repo->claim_next_job_and_start_run("w1", "builtin", "1"));
    EXPECT_EQ(conn->statement_cache_size(), kept_before + 1);
    EXPECT_TRUE(runs().isEmpty());
    EXPECT_EQ(error_text([&] { repo->claim_next_job_and_start_run(" ", "builtin", "1"); }),
              "ValueError: worker_id is required");
    const qint64 job = repo->enqueue_job("extract_pages", {.payload = {{"page", 3}}});
    // The call is given a processor type and a version but no name. The run's name is taken from
    // the job type, as the expected row with extract_pages shows.
    const auto claimed = repo->claim_next_job_and_start_run(" w2 ", "builtin", "1");
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->job.job_id, job);
    EXPECT_EQ(claimed->job.job_type, "extract_pages");
    EXPECT_EQ(claimed->job.status, "running");
    EXPECT_EQ(claimed->job.attempts, 1);
    EXPECT_EQ(claimed->job.locked_by, "w2");
    EXPECT_EQ(claimed->job.payload, (QJsonObject{{"page", 3}}));
    EXPECT_EQ(runs(), (QList<QVariantList>{{job, "builtin", "extract_pages", "1", "running", "{}"}}));
    EXPECT_EQ(conn->run("SELECT processing_run_id FROM knowledge_sources.processing_runs").rows.first().value(0),
              claimed->processing_run_id);
    // The single job is running by now, so a further claim finds nothing.
    EXPECT_FALSE(repo->claim_next_job_and_start_run("w1", "builtin", "1"));
}

// The run table grows by a row per job. A plan kept from when it held a page, analysed then, must
// not read the whole table for each run's end later.
TEST_F(JobQueue, TheEndOfARunReadsAFewPagesOfAGrownRunTable) {
    const qint64 job = repo->enqueue_job("a");
    {
        Transaction t(*conn);
        // Ten rows and an ANALYZE give the planner a table of about one page, for which reading
        // the whole table looks as cheap as using an index.
        conn->run("INSERT INTO knowledge_sources.processing_runs (job_id, processor_type, processor_name) "
                  "SELECT ?, 'builtin', 'a' FROM generate_series(1, 10)",
                  {job});
        conn->run("ANALYZE knowledge_sources.processing_runs");
    }
    // PostgreSQL plans a prepared statement afresh for its first five executions and may then keep
    // one generic plan. Ten rounds go past that point, so a plan chosen for the tiny table would
    // be in use below.
    for (int i = 0; i < 10; ++i) {
        Transaction t(*conn);
        repo->finish_processing_run(repo->start_processing_run(job, "builtin", "a", "1"), "completed");
    }
    {
        Transaction t(*conn);
        // The table grows by 20,000 rows with no ANALYZE in the test after it, so the earlier
        // figures are what the test leaves for planning.
        conn->run("INSERT INTO knowledge_sources.processing_runs (job_id, processor_type, processor_name) "
                  "SELECT ?, 'builtin', 'a' FROM generate_series(1, 20000)",
                  {job});
    }
    const qint64 run = repo->start_processing_run(job, "builtin", "a", "1");
    // Closes the transaction that started the run, so the page counter is read in a new one that
    // holds just the finishing of the run.
    conn->commit();
    Transaction t(*conn);
    const auto pages_read = [&] {
        return conn->run("SELECT pg_stat_get_xact_blocks_fetched('knowledge_sources.processing_runs'::regclass)")
            .rows.first()
            .value(0)
            .toLongLong();
    };
    const qint64 before = pages_read();
    repo->finish_processing_run(run, "failed", {}, {}, "boom");
    EXPECT_LT(pages_read() - before, 20);
    EXPECT_EQ(conn->run("SELECT status, error_message FROM knowledge_sources.processing_runs WHERE "
                        "processing_run_id = ?",
                        {run})
                  .rows.first(),
              (QVariantList{"failed", "boom"}));
}

// Pairs a good id with a wrong one, both ways round. An update of jobs and runs done independently
// would change the good half before noticing the other, so the states are checked after both
// refusals and must still be running for the two.
TEST_F(JobQueue, ACompletedJobAndItsRunChangeTogetherOrNotAtAll) {
    const qint64 job = repo->enqueue_job("a");
    ASSERT_EQ(claim_id(), job);
    const qint64 run = repo->start_processing_run(job, "builtin", "a", "1");
    const auto states = [&] {
        return conn
            ->run("SELECT j.status || ' ' || r.status FROM knowledge_sources.processing_jobs j "
                  "JOIN knowledge_sources.processing_runs r USING (job_id)")
            .rows.first()
            .value(0)
            .toString();
    };
    EXPECT_EQ(error_text([&] { repo->complete_job_and_run(job, run + 1, {}); }),
              QString("KeyError: Unknown processing job or run: %1, %2").arg(job).arg(run + 1));
    EXPECT_EQ(error_text([&] { repo->complete_job_and_run(job + 1, run, {}); }),
              QString("KeyError: Unknown processing job or run: %1, %2").arg(job + 1).arg(run));
    EXPECT_EQ(states(), "running running");
    repo->complete_job_and_run(job, run, {{"n", 2}});
    EXPECT_EQ(states(), "completed completed");
}

// Eight threads drain one queue over separate connections. The priorities repeat every seven jobs,
// so many jobs tie and the claimers compete for the same rows.
TEST_F(JobQueue, EightClaimersNeverTakeAJobTwice) {
    constexpr int JOBS = 400;
    {
        Transaction t(*conn);
        for (int i = 0; i < JOBS; ++i) repo->enqueue_job("a", {.priority = i % 7});
        // Two enqueues of one type and key from other connections below end as one row.
    }
    std::mutex m;
    // A multiset keeps repeats, so a job claimed twice makes it larger than the set of distinct
    // ids built from it at the end. The mutex guards it alone.
    std::multiset<qint64> taken;
    // Sized before the threads start, and each thread writes its own element, so no lock is needed
    // here.
    std::vector<qint64> dedupe_ids(8);
    std::vector<std::thread> threads;
    for (int w = 0; w < 8; ++w) {
        threads.emplace_back([&, w] {
            // The connection and repository belong to one thread, as transactions are tied to a
            // connection and the workers must be able to hold theirs at the same time.
            auto c = db.connect();
            GoKnowledgeRepository r(c);
            {
                Transaction t(*c);
                // All eight enqueue the same type and key and must get one id back. Priority 500
                // puts this job behind the others, which have 0 to 6.
                dedupe_ids[w] = r.enqueue_job("sync", {.priority = 500, .dedupe_key = "k"});
            }
            while (true) {
                std::optional<ProcessingJob> job;
                {
                    // The claim commits before the job is finished in a transaction of its own.
                    // For a while the job is thus visibly running to the other workers, as it
                    // would be during real work.
                    Transaction t(*c);
                    job = r.claim_next_job(QString("worker-%1").arg(w));
                }
                if (!job) break;
                {
                    std::lock_guard lock(m);
                    taken.insert(job->job_id);
                }
                Transaction t(*c);
                r.finish_job(job->job_id, {{"by", w}});
            }
            c->close();
        });
    }
    // The joins come before anything is read: the threads refer to locals of this test, and taken
    // is read below without the lock.
    for (auto &t : threads) t.join();
    EXPECT_EQ(taken.size(), static_cast<size_t>(JOBS + 1));
    EXPECT_EQ(std::set<qint64>(taken.begin(), taken.end()).size(), taken.size());
    for (qint64 id : dedupe_ids) EXPECT_EQ(id, dedupe_ids[0]);
    // The table has to agree with what the threads noted: 400 jobs plus the shared one make 401,
    // and an attempt sum of 401 means one claim per job.
    EXPECT_EQ(
        conn->run("SELECT count(*), sum(attempts) FROM knowledge_sources.processing_jobs WHERE status = 'completed'")
            .rows.first(),
        (QVariantList{JOBS + 1, JOBS + 1}));
}

} // namespace
