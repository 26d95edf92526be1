// The corpus worker over a real queue: claims, runs, retries and rollbacks seen from a second
// connection, the built-in processors on small fixtures, and eight workers on one queue.
#include "eklo_knowledge/corpus_sync.h"
#include "eklo_knowledge/processing.h"
#include "eklo_knowledge/tests/knowledge_fixture.h"
#include "eklo_knowledge/tests/zip_writer.h"
#include "eklo_knowledge/web_sources.h"

#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/testing/qt_printers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

using namespace eklo;
using namespace eklo::knowledge;
using eklo::knowledge::testing::KnowledgeDb;

namespace {

QString make_pdf(const QString &path, int pages) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(300, 400), QPageSize::Point));
    // At 72 dots per inch one painter unit is one point, the unit of the page size.
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    for (int page = 1; page <= pages; ++page) {
        // The writer starts with its first page open, so a new one is asked for only from the
        // second page on.
        if (page > 1) writer.newPage();
        // Page 2 stays blank on purpose: it is the page without text that the extraction tests
        // count.
        if (page != 2) painter.drawText(QPointF(30, 60), QStringLiteral("Страница %1").arg(page));
    }
    painter.end();
    return path;
}

// The helpers write through conn, each in a transaction of its own, and committed() reads through
// another connection, so an assertion on it sees what the worker really committed and not what is
// still pending on conn.
class Worker : public KnowledgeDb {
protected:
    // Three attempts by default, so a failing job goes back to the queue; tests that want a
    // failure to be final pass 1.
    qint64 enqueue(const QString &type, const QJsonObject &payload = {}, std::optional<qint64> source = {},
                   int max_attempts = 3) {
        JobFields job;
        job.payload = payload;
        job.source_id = source;
        job.max_attempts = max_attempts;
        // The transaction ends when the function returns, after the job id has been computed, so
        // the worker finds conn free and other connections can see the job.
        book::Transaction t(*conn);
        return repo->enqueue_job(type, job);
    }
    qint64 source_with_file(const QString &path) {
        book::Transaction t(*conn);
        const qint64 id = repo->register_source("book", "Тесуджи").source_id;
        // The path is recorded whether or not a file is there; a later test registers one that
        // does not exist to reach the processors' own check.
        repo->add_source_file(id, path);
        return id;
    }
    QVariant committed(const QString &sql) const {
        auto other = db.connect();
        const auto rows = other->run(sql).rows;
        other->close();
        // No row gives an invalid variant, which reads as 0 or an empty string, so a missing row
        // and a zero look alike to a caller that converts the value.
        return rows.isEmpty() ? QVariant() : rows.first().value(0);
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(Worker, AnEmptyQueueGivesNothingAndAnUnknownTypeFailsAfterItsAttempts) {
    // The worker id is trimmed, and one that is blank after trimming is refused.
    GoKnowledgeWorker worker(*repo, " w1 ");
    EXPECT_EQ(worker.worker_id(), "w1");
    EXPECT_FALSE(worker.run_once().has_value());
    EXPECT_EQ(worker.run_until_empty(), 0);
    EXPECT_THROW(GoKnowledgeWorker(*repo, "  "), core::ValueError);

    const qint64 job = enqueue("no_such_type", {}, {}, 3);
    EXPECT_EQ(worker.run_until_empty(0), 0) << "a limit of 0 claims nothing";
    EXPECT_EQ(committed("SELECT status FROM knowledge_sources.processing_jobs").toString(), "pending");
    // The return value counts steps and not jobs: this single job is claimed three times.
    EXPECT_EQ(worker.run_until_empty(), 3) << "retried at once until its last attempt";
    EXPECT_EQ(committed("SELECT status || ' ' || attempts || ' ' || error_message FROM "
                        "knowledge_sources.processing_jobs WHERE job_id = " +
                        QString::number(job))
                  .toString(),
              "failed 3 KeyError: No processor is registered for job type 'no_such_type'");
    // Each attempt leaves a run row of its own, even when no processor was found to run.
    EXPECT_EQ(committed("SELECT count(*) FROM knowledge_sources.processing_runs WHERE status = 'failed' AND "
                        "processor_type = 'builtin' AND processor_name = 'no_such_type'")
                  .toLongLong(),
              3);
}

TEST_F(Worker, AFailingProcessorLeavesItsClaimAndRunButNoWriteOfItsOwn) {
    ProcessorRegistry registry;
    int calls = 0;
    // The name is trimmed on registration, so a job of type "flaky" finds this processor.
    registry.register_processor(" flaky ", [&](ProcessingContext &context, const ProcessingJob &) -> QJsonObject {
        // The write comes before the throw, so the first attempt has something to undo. The first
        // call raises calls to 1 and throws; the second raises it to 2 and returns.
        context.repository.upsert_concept("written-then-undone", "Undone");
        if (++calls < 2) throw core::RuntimeError("engine stopped");
        return {{"ok", true}};
    });
    EXPECT_THROW(registry.register_processor("  ", {}), core::ValueError);
    GoKnowledgeWorker worker(*repo, "w1", registry);
    const qint64 job = enqueue("flaky");
    // A step whose processor failed still returns its job; an empty result means that nothing
    // could be claimed.
    ASSERT_TRUE(worker.run_once().has_value());
    EXPECT_EQ(committed("SELECT count(*) FROM knowledge_core.concepts").toLongLong(), 0);
    // The attempt count and the error are committed although the processor's write is not, and the
    // job is pending again because one of three attempts is used.
    EXPECT_EQ(committed("SELECT status || ' ' || attempts || ' ' || error_message FROM "
                        "knowledge_sources.processing_jobs")
                  .toString(),
              "pending 1 RuntimeError: engine stopped");
    EXPECT_EQ(
        committed("SELECT error_message FROM knowledge_sources.processing_runs WHERE status = 'failed'").toString(),
        "RuntimeError: engine stopped");
    const std::optional<ProcessingJob> second = worker.run_once();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->job_id, job);
    // The second attempt wrote the same slug and was kept, so exactly one concept exists.
    EXPECT_EQ(committed("SELECT count(*) FROM knowledge_core.concepts").toLongLong(), 1);
    EXPECT_EQ(committed("SELECT result::text FROM knowledge_sources.processing_jobs").toString(), R"({"ok": true})");
    // The retry adds a run and leaves the failed one as it was, so the history reads in order of
    // run id.
    EXPECT_EQ(committed("SELECT string_agg(status, ',' ORDER BY processing_run_id) FROM "
                        "knowledge_sources.processing_runs")
                  .toString(),
              "failed,completed");
}

TEST_F(Worker, AStepLeavesItsConnectionAsItFoundIt) {
    GoKnowledgeWorker worker(*repo, "w1");
    // The idle step is checked first: a claim that finds nothing must not leave a transaction open
    // on the connection either.
    ASSERT_FALSE(worker.run_once().has_value());
    EXPECT_FALSE(conn->autocommit());
    EXPECT_FALSE(conn->in_transaction());
    // With a single attempt the failure is final, which takes the step through its error path to
    // the end.
    const qint64 job = enqueue("no_such_type", {}, {}, 1);
    ASSERT_TRUE(worker.run_once().has_value());
    EXPECT_FALSE(conn->autocommit());
    EXPECT_FALSE(conn->in_transaction());
    EXPECT_EQ(committed(QStringLiteral("SELECT status || ':' || attempts FROM knowledge_sources.processing_jobs "
                                       "WHERE job_id = %1")
                            .arg(job))
                  .toString(),
              "failed:1");
}

// A processor that writes nothing and one that writes: both end with the run and the job completed
// alike, and the job's dependent ready for the next step.
TEST_F(Worker, ACompletedStepEndsItsRunAndJobAlikeWhetherOrNotTheProcessorWrote) {
    // The order matters: both passes share one database, and a concept written in the first pass
    // would spoil the count of 0 expected from the pass that writes nothing.
    for (const bool writes : {false, true}) {
        SCOPED_TRACE(writes ? "the processor writes" : "the processor writes nothing");
        ProcessorRegistry registry;
        registry.register_processor("step", [&](ProcessingContext &context, const ProcessingJob &) {
            if (writes) context.repository.upsert_concept("kept", "Kept");
            return QJsonObject{{"done", true}};
        });
        registry.register_processor("next", [](ProcessingContext &, const ProcessingJob &) { return QJsonObject(); });
        const qint64 job = enqueue("step");
        qint64 next = 0;
        {
            // The block ends the transaction before the worker starts to use the same connection.
            book::Transaction t(*conn);
            next = repo->enqueue_job("next", {.depends_on_job_id = job, .priority = 1});
        }
        GoKnowledgeWorker worker(*repo, "w1", registry);
        // Both jobs are queued by now, yet the first step must take the one that the other depends
        // on; the dependent is expected from the next step, after this one has completed.
        ASSERT_EQ(worker.run_once()->job_id, job);
        EXPECT_FALSE(conn->in_transaction());
        EXPECT_FALSE(conn->autocommit());
        // concat_ws writes booleans as t and f and skips nulls, so a missing result shortens the
        // text and fails the comparison, where || would turn the whole value into null.
        EXPECT_EQ(committed(QStringLiteral("SELECT concat_ws(' ', status, result::text, error_message IS NULL, "
                                           "locked_by IS NULL, locked_at IS NULL, completed_at IS NOT NULL) "
                                           "FROM knowledge_sources.processing_jobs WHERE job_id = %1")
                                .arg(job))
                      .toString(),
                  R"(completed {"done": true} t t t t)");
        EXPECT_EQ(committed(QStringLiteral("SELECT concat_ws(' ', status, output::text, metrics::text, "
                                           "error_message IS NULL, finished_at IS NOT NULL) "
                                           "FROM knowledge_sources.processing_runs WHERE job_id = %1")
                                .arg(job))
                      .toString(),
                  R"(completed {"done": true} {} t t)");
        // The slug is looked up by name, so the count tells whether this pass's processor wrote,
        // whatever else the table holds.
        EXPECT_EQ(committed("SELECT count(*) FROM knowledge_core.concepts WHERE slug = 'kept'").toLongLong(),
                  writes ? 1 : 0);
        ASSERT_EQ(worker.run_once()->job_id, next);
    }
}

TEST_F(Worker, AFileOfSeveralChunksIsHashedWhole) {
    // Two full chunks and a part of a third, no byte pattern repeating at the chunk size.
    QByteArray bytes(5 * (1 << 19) + 123, Qt::Uninitialized);
    // A fixed seed gives the same bytes on each run. The array holds 5 * 524288 + 123 = 2621563
    // bytes.
    quint32 state = 7;
    for (char &c : bytes) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat quickly: the
        // lowest byte comes round every 256 steps, which would make chunks of a power-of-two size
        // equal and hide a swapped or repeated one.
        c = char(state >> 24);
    }
    const QString path = dir.filePath("big.bin");
    {
        // The inner block closes the file, so all bytes are written out before the worker reads
        // it.
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }
    // The source is registered and committed while the arguments are evaluated, before enqueue
    // opens its own transaction.
    enqueue("hash_source_file", {}, source_with_file(path));
    GoKnowledgeWorker worker(*repo, "w1");
    ASSERT_TRUE(worker.run_once().has_value());
    // Hashed in one call from memory, independently of how the worker reads the file.
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(committed("SELECT file_checksum FROM knowledge_sources.source_files").toString(), expected);
    // The checksum is kept in two places, the file's row and the job's result, and both must
    // agree.
    EXPECT_EQ(committed("SELECT result ->> 'sha256' FROM knowledge_sources.processing_jobs").toString(), expected);
    EXPECT_EQ(committed("SELECT file_size FROM knowledge_sources.source_files").toLongLong(), bytes.size());
}

TEST_F(Worker, SourceFilesAreHashedAndADocumentIsRegisteredThenExtractedPageByPage) {
    // Three pages, of which the second is blank.
    const QString pdf = make_pdf(dir.filePath("book.pdf"), 3);
    const qint64 source = source_with_file(pdf);
    enqueue("hash_source_file", {}, source);
    GoKnowledgeWorker worker(*repo, "w1");
    ASSERT_TRUE(worker.run_once().has_value());
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(committed("SELECT file_checksum FROM knowledge_sources.source_files").toString(),
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));

    enqueue("register_document", {}, source);
    EXPECT_EQ(worker.run_until_empty(), 2) << "the registration and the page extraction it queued";
    EXPECT_EQ(
        committed("SELECT count(*) FROM knowledge_sources.fragments WHERE fragment_kind = 'page_text'").toLongLong(),
        3);
    // Trimmed because text taken from a PDF may carry white space around the words; the match is
    // on what was drawn.
    EXPECT_EQ(committed("SELECT original_text FROM knowledge_sources.fragments WHERE fragment_key = 'page:3:text'")
                  .toString()
                  .trimmed(),
              "Страница 3");
    EXPECT_TRUE(
        committed("SELECT confidence FROM knowledge_sources.fragments WHERE fragment_key = 'page:2:text'").isNull())
        << "a blank page has no confidence";
    EXPECT_EQ(committed("SELECT workflow_status FROM knowledge_sources.sources").toString(), "structured");

    // A repeated registration of the unchanged file queues no second extraction.
    enqueue("register_document", {}, source);
    // One step is the registration alone; a second one would mean that the extraction had been
    // queued again.
    EXPECT_EQ(worker.run_until_empty(), 1);

    // The range is cut to the document: page_to 99 becomes 3, so pages 2 and 3 are extracted, and
    // page 2 is the one without text.
    enqueue("extract_pages", {{"page_from", 2}, {"page_to", 99}}, source);
    ASSERT_TRUE(worker.run_once().has_value());
    // The newest job is read, since earlier ones remain in the table. The keys come in jsonb
    // order, shorter ones first, so the expected text follows that and not the order of writing.
    EXPECT_EQ(
        committed("SELECT result::text FROM knowledge_sources.processing_jobs ORDER BY job_id DESC LIMIT 1").toString(),
        R"({"page_to": 3, "page_from": 2, "pages_extracted": 2, "pages_without_text": 1})");
}

// A scanned book: pages that are only pictures. Stored as pages, but the job says that they hold no
// text, and each page is marked for recognition.
TEST_F(Worker, APdfWithoutTextSaysItNeedsRecognition) {
    const QString pdf = dir.filePath("scan.pdf");
    {
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QSizeF(300, 400), QPageSize::Point));
        writer.setResolution(72);
        // The word is painted into a picture, so the PDF holds pixels and no characters that could
        // be extracted.
        QImage scan(200, 100, QImage::Format_Grayscale8);
        scan.fill(Qt::white);
        QPainter ink(&scan);
        ink.setFont(QFont(QStringLiteral("DejaVu Sans"), 20));
        ink.drawText(QPointF(10, 50), QStringLiteral("Scanned"));
        // Painting on the picture is finished before the picture is drawn into the PDF.
        ink.end();
        QPainter painter(&writer);
        painter.drawImage(QRectF(30, 30, 200, 100), scan);
        writer.newPage();
        painter.drawImage(QRectF(30, 30, 200, 100), scan);
    }
    const qint64 source = source_with_file(pdf);
    // The extraction is queued directly, without a registration before it: a source with a file is
    // enough.
    enqueue("extract_pages", {}, source);
    GoKnowledgeWorker worker(*repo, "w1");
    ASSERT_TRUE(worker.run_once().has_value());
    EXPECT_EQ(committed("SELECT result::text FROM knowledge_sources.processing_jobs").toString(),
              R"({"notice": "The PDF holds no text: its pages are pictures that need text recognition", "page_to": 2, )"
              R"("page_from": 1, "pages_extracted": 2, "pages_without_text": 2})");
    // Both pages are stored and both carry the mark, so the count equals the number of pages.
    EXPECT_EQ(committed("SELECT count(*) FROM knowledge_sources.fragments WHERE "
                        "(extracted_data->>'requires_text_recognition')::boolean")
                  .toLongLong(),
              2);
}

TEST_F(Worker, ProcessorsRefuseWhatTheirJobsLack) {
    // A source without a file. The lambda limits the transaction to the registration, so it is
    // committed before the jobs are queued.
    const qint64 bare = [&] {
        book::Transaction t(*conn);
        return repo->register_source("article", "Без файла").source_id;
    }();
    const qint64 missing = source_with_file(dir.filePath("gone.pdf"));
    // A real PDF of one page under a foreign suffix. extract_pages opens it all the same; its
    // range then ends at page 1, so page_from 4 gives the error about page order.
    const qint64 odd = source_with_file(make_pdf(dir.filePath("notes.xyz"), 1));
    struct Case {
        QString type;
        QJsonObject payload;
        std::optional<qint64> source;
        QString error;
    };
    // A value of the wrong kind is reported like a missing one: a blank sgf, a string for the
    // proposals list, position_id 0 and book_id "x" get the message that names what is required.
    const QList<Case> cases{
        {"hash_source_file", {}, std::nullopt, "ValueError: Job %1 has no source_id"},
        {"hash_source_file", {}, bare, "ValueError: Source " + QString::number(bare) + " has no registered file"},
        {"hash_source_file", {}, missing, "FileNotFoundError: Source file does not exist: " + dir.filePath("gone.pdf")},
        {"extract_pages", {}, missing, "FileNotFoundError: Source PDF does not exist: " + dir.filePath("gone.pdf")},
        {"extract_pages", {{"page_from", 4}}, odd, "ValueError: page_to cannot precede page_from"},
        {"match_positions",
         {{"sgf", "  "}},
         std::nullopt,
         "ValueError: match_position requires SGF in the job payload"},
        {"import_knowledge_proposals",
         {{"proposals", "one"}},
         std::nullopt,
         "ValueError: import_knowledge_proposals requires a proposals list"},
        {"analyze_position_with_katago",
         {{"position_id", 0}},
         std::nullopt,
         "ValueError: analyze_position_with_katago requires position_id"},
        {"import_eklo_book", {{"book_id", "x"}}, bare, "ValueError: import_eklo_book requires book_id"},
        {"sync_corpus_batch", {{"corpus_key", "tsumego"}}, std::nullopt, "ValueError: Unknown corpus: tsumego"},
    };
    GoKnowledgeWorker worker(*repo, "w1");
    for (const Case &c : cases) {
        // One attempt each, so a failed job is done with; a job returned to the queue could be
        // claimed in place of the next case's.
        const qint64 job = enqueue(c.type, c.payload, c.source, 1);
        ASSERT_TRUE(worker.run_once().has_value());
        EXPECT_EQ(committed("SELECT error_message FROM knowledge_sources.processing_jobs WHERE job_id = " +
                            QString::number(job))
                      .toString(),
                  c.error.contains("%1") ? c.error.arg(job) : c.error)
            << c.type.toStdString();
    }
    // An unsupported suffix gets the root node and no extraction.
    enqueue("register_document", {}, odd);
    ASSERT_TRUE(worker.run_once().has_value());
    EXPECT_EQ(committed("SELECT result->>'unsupported_suffix' FROM knowledge_sources.processing_jobs ORDER BY job_id "
                        "DESC LIMIT 1")
                  .toString(),
              ".xyz");
    // An empty queue after the registration shows that no extraction was queued for the unknown
    // suffix.
    EXPECT_FALSE(worker.run_once().has_value());
}

TEST_F(Worker, PositionsAndProposalsAreWrittenWholeOrNotAtAll) {
    GoKnowledgeWorker worker(*repo, "w1");
    // Three moves with a limit of 2: B[pp] is left out, so the reported move_count is 2.
    enqueue("match_positions", {{"sgf", "(;SZ[19];B[pd];W[dd];B[pp])"}, {"move_limit", 2}});
    ASSERT_TRUE(worker.run_once().has_value());
    EXPECT_EQ(committed("SELECT result->>'move_count' FROM knowledge_sources.processing_jobs").toString(), "2");
    EXPECT_EQ(committed("SELECT count(*) FROM knowledge_core.positions").toLongLong(), 1);

    enqueue("import_knowledge_proposals",
            {{"proposals", QJsonArray{QJsonObject{{"statement", "A"}, {"title", "A"}}, QJsonObject{{"statement", 5}}}}},
            {}, 1);
    // The first proposal is valid and the second has a number for its statement. The job fails as
    // a whole, so the count below is 0 and not 1.
    ASSERT_TRUE(worker.run_once().has_value());
    EXPECT_EQ(committed("SELECT count(*) FROM knowledge_core.knowledge_items").toLongLong(), 0);
    EXPECT_TRUE(committed("SELECT error_message FROM knowledge_sources.processing_jobs ORDER BY job_id DESC LIMIT 1")
                    .toString()
                    .startsWith("ValueError: Knowledge proposal"));
}

TEST_F(Worker, CorpusBatchesDrainThroughTheWorkerAndEightWorkersTakeEachJobOnce) {
    {
        book::Transaction t(*conn);
        // The corpus tables are created here with the columns the synchronisation reads from, and
        // filled with 450 problems numbered from 1.
        conn->execute("CREATE SCHEMA problems; CREATE TABLE problems.problem (problem_id bigint PRIMARY KEY, "
                      "canonical_sgf text, position_sha256 text, tree_sha256 text, region_kind text, board_width int, "
                      "board_height int, to_play text, problem_type text, problem_goal text, difficulty_group text, "
                      "rating numeric, rating_uncertain boolean, quality_status text, solution_variations_count int, "
                      "deleted_at timestamptz); CREATE TABLE problems.problem_text (problem_id bigint, language_code "
                      "text, title text, question text, hint text, explanation text); CREATE TABLE problems.tag "
                      "(tag_id int, code text, name jsonb); CREATE TABLE problems.problem_tag (problem_id bigint, "
                      "tag_id int); INSERT INTO problems.problem (problem_id, canonical_sgf) SELECT g, "
                      "'(;SZ[9]AB[cc])' FROM generate_series(1, 450) g;");
        ensure_corpus_sync(*repo);
        // Only the jobs of the problems corpus stay, so the step count below is that of its
        // batches alone.
        conn->execute("DELETE FROM knowledge_sources.processing_jobs WHERE payload->>'corpus_key' <> 'problems'");
    }
    GoKnowledgeWorker worker(*repo, "w1");
    // 200 + 200 + 50 = 450. The short last batch ends the series; a further, empty batch would
    // make this 4.
    EXPECT_EQ(worker.run_until_empty(), 3) << "batches of 200, 200 and 50";
    // The last external id is the highest problem_id taken over, which here equals the count
    // because the ids run from 1 to 450 without gaps.
    EXPECT_EQ(committed("SELECT sync_status || ' ' || indexed_count || ' ' || last_external_id FROM "
                        "knowledge_sources.corpus_sources WHERE corpus_key = 'problems'")
                  .toString(),
              "completed 450 450");

    // Eight workers, each with its own connection, on one queue of no-op jobs.
    for (int i = 0; i < 160; ++i) enqueue("noop", {{"n", i}});
    // Atomic because eight threads add to it.
    std::atomic<int> handled = 0;
    std::vector<std::thread> threads;
    for (int w = 0; w < 8; ++w)
        threads.emplace_back([&, w] {
            // Each thread needs its own connection: a transaction belongs to a connection, so
            // threads sharing one would mix their claims. w is captured by value because the loop
            // goes on changing it while the threads run.
            auto c = db.connect();
            GoKnowledgeRepository own(c);
            ProcessorRegistry registry;
            registry.register_processor("noop", [](ProcessingContext &, const ProcessingJob &job) {
                return QJsonObject{{"n", job.payload.value("n")}};
            });
            GoKnowledgeWorker each(own, QStringLiteral("w%1").arg(w), registry);
            // The limit of 1000 is above the 160 jobs, so no worker stops for that reason; one
            // stops when it finds nothing more to claim, and the shares may differ freely.
            handled += each.run_until_empty(1000);
            c->close();
        });
    // Joining comes before the total is read and before the locals that the threads refer to go
    // out of scope.
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(handled.load(), 160);
    // The total alone could hide one job taken twice and another missed; 160 completed jobs with
    // one attempt each rule that out.
    EXPECT_EQ(committed("SELECT count(*) FROM knowledge_sources.processing_jobs WHERE job_type = 'noop' AND status = "
                        "'completed' AND attempts = 1")
                  .toLongLong(),
              160);
    EXPECT_EQ(
        committed("SELECT count(*) FROM knowledge_sources.processing_runs r JOIN knowledge_sources.processing_jobs "
                  "j USING (job_id) WHERE j.job_type = 'noop'")
            .toLongLong(),
        160)
        << "each job ran once";
}

TEST_F(Worker, DocumentImagesGoUnderTheDataFolderOnceWithACheckedExtension) {
    const QByteArray saved_home = qgetenv(eklo::core::DATA_HOME_ENV);
    // The variable holds for the whole process, so it is set before the worker runs and its old
    // value is kept for putting back after the checks.
    qputenv(eklo::core::DATA_HOME_ENV, dir.filePath("data").toUtf8());
    // The document refers to pictures by id, and these entries map each id to a path relative to
    // the word folder of the archive.
    const QByteArray rels = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                            R"(<Relationship Id="rId1" Target="media/board1.png"/>)"
                            R"(<Relationship Id="rId2" Target="media/board2.toolongname"/></Relationships>)";
    const QByteArray body =
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
        R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><w:body>)"
        R"(<w:p><w:pPr><w:pStyle w:val="Heading2"/></w:pPr><w:r><w:t>Ko</w:t></w:r></w:p>)"
        R"(<w:p><w:r><w:drawing><a:blip r:embed="rId1"/></w:drawing></w:r></w:p>)"
        R"(<w:p><w:r><w:drawing><a:blip r:embed="rId2"/></w:drawing></w:r></w:p></w:body></w:document>)";
    const QString path = dir.filePath("lesson.docx");
    eklo::knowledge::testing::write_zip(path, {{"word/document.xml", body},
                                               {"word/_rels/document.xml.rels", rels},
                                               {"word/media/board1.png", "PNG"},
                                               {"word/media/board2.toolongname", "ODD"}});
    const qint64 source = source_with_file(path);
    GoKnowledgeWorker worker(*repo, "w1");
    enqueue("extract_document", {}, source);
    ASSERT_TRUE(worker.run_once().has_value());
    // Three paragraphs give three blocks: the heading is the one text block and the two drawings
    // are the diagrams.
    EXPECT_EQ(committed("SELECT result::text FROM knowledge_sources.processing_jobs").toString(),
              R"({"text_blocks": 1, "blocks_extracted": 3, "embedded_diagrams": 2})");
    // Pictures are kept in a folder for each source, so block numbers of different documents
    // cannot clash.
    const QString assets = QDir(document_asset_root()).filePath(QStringLiteral("source_%1").arg(source));
    EXPECT_TRUE(assets.startsWith(dir.filePath("data"))) << assets.toStdString();
    const QStringList files = QDir(assets).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    // The name starts with the block's number in five digits. The heading is block 1, so the
    // pictures are 00002 and 00003.
    EXPECT_TRUE(files[0].startsWith("00002-") && files[0].endsWith(".png"));
    // The suffix in the archive comes from the document, so an odd one such as "toolongname" is
    // not carried over to the disk; "bin" takes its place.
    EXPECT_TRUE(files[1].startsWith("00003-") && files[1].endsWith(".bin")) << "no extension of its own";
    EXPECT_EQ(committed("SELECT count(*) FROM knowledge_sources.artifacts WHERE artifact_type = 'embedded_image'")
                  .toLongLong(),
              2);

    // A second extraction writes no image again: a file under its name is left as it is.
    eklo::core::write_file_atomic(QDir(assets).filePath(files[0]), "kept");
    enqueue("extract_document", {}, source);
    ASSERT_TRUE(worker.run_once().has_value());
    QFile kept(QDir(assets).filePath(files[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));
    // The second extraction finds the same two artifacts and adds none.
    EXPECT_EQ(committed("SELECT count(*) FROM knowledge_sources.artifacts").toLongLong(), 2);
    qputenv(eklo::core::DATA_HOME_ENV, saved_home);
}

// A word processor's RTF, DOCX and ODT of one text reach the corpus with the same words; text
// with a NUL byte, or UTF-16 without its mark, is stored too.
TEST_F(Worker, DocumentsOfOtherProgramsAreStoredWithTheSameWords) {
    const QByteArray saved_home = qgetenv(eklo::core::DATA_HOME_ENV);
    qputenv(eklo::core::DATA_HOME_ENV, dir.filePath("data").toUtf8());
    GoKnowledgeWorker worker(*repo, "w1");
    // Takes a file through registration and extraction and returns its words in document order, so
    // that formats can be compared without regard to how each divides its text into blocks.
    const auto stored_words = [&](const QString &path) {
        const qint64 source = source_with_file(path);
        enqueue("extract_document", {}, source, 1);
        EXPECT_TRUE(worker.run_once().has_value());
        // coalesce puts the error message in place of the status, so a failed extraction shows its
        // reason in the test output.
        EXPECT_EQ(committed(QString("SELECT coalesce(error_message, status) FROM knowledge_sources.processing_jobs "
                                    "WHERE source_id = %1")
                                .arg(source))
                      .toString(),
                  "completed")
            << path.toStdString();
        // committed() returns a single value, while this needs all rows of the source, so it opens
        // its own second connection.
        auto other = db.connect();
        const auto rows = other
                              ->run("SELECT original_text FROM knowledge_sources.fragments WHERE source_id = ? "
                                    "ORDER BY ordinal",
                                    {source})
                              .rows;
        other->close();
        QStringList words;
        // Splitting at any run of white space makes line breaks and double spaces count alike.
        for (const auto &row : rows)
            words << row.value(0).toString().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        return words;
    };
    const QDir data(QStringLiteral(EKLO_KNOWLEDGE_TEST_DATA));
    const QStringList odt = stored_words(data.filePath("lesson.odt"));
    // Guards the comparisons below: two empty lists would be equal too.
    EXPECT_GT(odt.size(), 30);
    EXPECT_EQ(stored_words(data.filePath("lesson.docx")), odt);
    EXPECT_EQ(stored_words(data.filePath("lesson.rtf")), odt);

    // The length is given because the text would otherwise end at the NUL: 5 letters, the NUL and
    // 8 more characters make 14.
    eklo::core::write_file_atomic(dir.filePath("nul.txt"), QByteArray("Black\0 to play", 14));
    EXPECT_EQ(stored_words(dir.filePath("nul.txt")), (QStringList{"Black", "to", "play"}));
    // Five UTF-16 units of two bytes each make 10 bytes, without the terminator and without a byte
    // order mark.
    eklo::core::write_file_atomic(dir.filePath("wide.txt"), QByteArray(reinterpret_cast<const char *>(u"囲碁 go"), 10));
    EXPECT_FALSE(stored_words(dir.filePath("wide.txt")).isEmpty());
    qputenv(eklo::core::DATA_HOME_ENV, saved_home);
}

// A refusal the same file would only repeat (not of its format, damaged, too large) fails at once.
TEST_F(Worker, ARefusedDocumentIsNotRetried) {
    eklo::core::write_file_atomic(dir.filePath("noise.rtf"), QByteArray(4096, '\x9c'));
    // The body and document elements are never closed, so the archive opens but its XML ends too
    // early.
    eklo::knowledge::testing::write_zip(
        dir.filePath("cut.docx"), {{"word/document.xml", "<w:document xmlns:w=\"http://schemas.openxmlformats.org/"
                                                         "wordprocessingml/2006/main\"><w:body>"}});
    // The name decides which reader is used. That is why the EPUB copied to book.docx is a
    // readable archive and still fails for want of word/document.xml.
    const struct {
        const char *name;
        QString error;
    } cases[] = {
        {"noise.rtf", "ValueError: Not an RTF document: noise.rtf"},
        {"cut.docx", "ValueError: Malformed XML in word/document.xml: Premature end of document. (line 1)"},
        {"book.docx", "ValueError: book.docx has no part word/document.xml: it is not a document of the kind its "
                      "name says"},
    };
    // An EPUB (as LibreOffice writes one) under a Word document's name.
    ASSERT_TRUE(
        QFile::copy(QDir(QStringLiteral(EKLO_KNOWLEDGE_TEST_DATA)).filePath("lesson.epub"), dir.filePath("book.docx")));
    GoKnowledgeWorker worker(*repo, "w1");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 source = source_with_file(dir.filePath(c.name));
        // Three attempts are allowed, so ending after one is the worker's decision and not the
        // limit's; an unknown job type, in contrast, uses up its attempts.
        enqueue("extract_document", {}, source, 3);
        EXPECT_EQ(worker.run_until_empty(), 1);
        EXPECT_EQ(committed(QStringLiteral("SELECT status || ' ' || attempts || ' ' || error_message FROM "
                                           "knowledge_sources.processing_jobs WHERE source_id = %1")
                                .arg(source))
                      .toString(),
                  "failed 1 " + c.error);
    }
}

TEST_F(Worker, ARefusedWebFetchKeepsItsRecordAfterTheRollback) {
    // The address guard refuses the loopback address before any connection is made.
    const qint64 source = [&] {
        book::Transaction t(*conn);
        // Registering accepts the loopback address; the refusal comes only when the job tries to
        // fetch it.
        return WebArticleImporter(*repo, dir.path()).register_source("http://127.0.0.1:9/article");
    }();
    GoKnowledgeWorker worker(*repo, "w1");
    enqueue("fetch_web_article", {{"snapshot_root", dir.filePath("snapshots")}}, source, 1);
    ASSERT_TRUE(worker.run_once().has_value());
    const QString error = committed("SELECT error_message FROM knowledge_sources.processing_jobs").toString();
    EXPECT_EQ(error, "ValueError: Non-public web source address is not allowed: 127.0.0.1");
    // robots_allowed is still null because the refusal came before any robots rules were obtained.
    // coalesce is needed since || with a null would make the whole text null.
    EXPECT_EQ(
        committed(
            "SELECT fetch_status || ' ' || coalesce(robots_allowed::text, 'null') FROM knowledge_sources.web_resources")
            .toString(),
        "failed null")
        << "the importer's record of the failure, written again after the attempt's rollback";
}
