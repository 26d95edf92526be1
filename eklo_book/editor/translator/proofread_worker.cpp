/*
 * Runs the proofreading of one page or of a batch and reports through a mutex-guarded queue that
 * another thread can empty. Each run obtains its agent from the given factory, has the text
 * proofread, writes the result to the book's batch file and posts events. Standard exceptions from
 * this work become message texts, and the stop event ends a run early.
 */
#include "eklo_book/editor/translator/proofread_worker.h"

#include "eklo_book/editor/translator/proofread_store.h"
#include "eklo_book/editor/translator/proofread_tools.h"
#include "eklo_book/editor/translator/translator_providers.h"
#include "eklo_core/errors.h"

namespace eklo::book::translator {

void ProofreadQueue::post(ProofreadEvent event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

// Copying and clearing happen under one lock, so an event posted meanwhile is neither lost nor
// delivered twice. Events come out in the order they were posted.
QList<ProofreadEvent> ProofreadQueue::take_all() {
    std::lock_guard lock(mutex_);
    QList<ProofreadEvent> out(events_.begin(), events_.end());
    events_.clear();
    return out;
}

// An error without a message falls back to its kind, and other exceptions to "Error", so that the
// user is not shown a blank.
QString failure_message(const std::exception &e) {
    if (const auto *error = dynamic_cast<const core::Error *>(&e))
        return error->message().isEmpty() ? QString::fromLatin1(error->kind()) : error->message();
    const QString what = QString::fromUtf8(e.what());
    return what.isEmpty() ? QStringLiteral("Error") : what;
}

void run_page(const PageRun &run, const ProofreaderFactory &make_agent, const std::shared_ptr<StopEvent> &stop,
              ProofreadQueue &queue) {
    try {
        if (stop && stop->is_set()) throw Cancelled();
        std::unique_ptr<EditorAgent> agent = make_agent();
        ProofreadResult result = agent->proofread(run.text, run.language, run.mode, run.options);
        // Stored before "done" is posted, so whoever receives the event finds the result already
        // in the file. A failed write therefore ends as an error event.
        BatchStore(run.batch_dir, run.book_id).put(run.page, run.language, run.mode, run.text, result, run.engine);
        queue.post({run.generation, QStringLiteral("done"), run.text, std::move(result)});
    } catch (const core::CancelledError &) {
        queue.post({run.generation, QStringLiteral("error"), QStringLiteral("Stopped."), std::nullopt});
    } catch (const std::exception &e) {
        queue.post({run.generation, QStringLiteral("error"), failure_message(e), std::nullopt});
    }
}

// One agent and one store serve all jobs. A failing page is noted and the batch goes on, a stop
// ends the loop, and a failure to make the agent becomes the only entry in the failures.
void run_batch_jobs(const BatchRun &run, const ProofreaderFactory &make_agent, const std::shared_ptr<StopEvent> &stop,
                    ProofreadQueue &queue) {
    int done = 0;
    QStringList failures;
    try {
        std::unique_ptr<EditorAgent> agent = make_agent();
        BatchStore store(run.batch_dir, run.book_id);
        const qsizetype total = run.jobs.size();
        for (qsizetype i = 0; i < total; ++i) {
            if (stop && stop->is_set()) break;
            const BatchJob &job = run.jobs[i];
            queue.post(
                {0, QStringLiteral("batch"),
                 QStringLiteral("Batch %1: page %2 (%3 of %4)…").arg(run.mode).arg(job.page).arg(i + 1).arg(total),
                 std::nullopt});
            try {
                // The job is read-only, so its options are copied before the image of this page is
                // added.
                ProofreadOptions options = job.options;
                if (run.use_pdf)
                    options.image = render_page_image(run.pdf_path, job.page, run.image_dir, run.passwords);
                const ProofreadResult result = agent->proofread(job.text, run.language, run.mode, options);
                // Each page is saved as soon as it is finished, so a later stop or failure does
                // not cost the earlier ones.
                store.put(job.page, run.language, run.mode, job.text, result, run.engine);
                ++done;
            } catch (const core::CancelledError &) {
                break;
            } catch (const std::exception &e) {
                failures << QStringLiteral("%1: %2").arg(job.page).arg(failure_message(e));
            }
        }
    } catch (const core::CancelledError &) {
    } catch (const std::exception &e) {
        failures << failure_message(e);
    }
    // Posted after a full run, a stop or a failure alike; the true flag marks it as the last event
    // of the batch.
    queue.post({0, QStringLiteral("batch"), batch_summary(run.mode, done, failures), std::nullopt, true});
}

} // namespace eklo::book::translator
