#pragma once
// The proofreading window's workers: one thread per single-page run or batch, talking to the
// window only through an event queue. Every result also goes into the book's batch file, so that
// a page shows its last result again while its text is unchanged.
#include "eklo_book/editor/translator/proofread_modes.h"
#include "eklo_book/editor/translator/proofread_run.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace eklo::book::translator {

class EditorAgent;
class StopEvent;

struct ProofreadEvent {
    int generation = 0; // 0 for batch events, which are never dropped
    QString kind;       // "done", "error" or "batch"
    QString text;       // the source text of a result, else the message
    std::optional<ProofreadResult> result;
    bool finished = false; // the last event of a batch
};

class ProofreadQueue {
public:
    void post(ProofreadEvent event);
    // Every waiting event, oldest first.
    QList<ProofreadEvent> take_all();

private:
    std::mutex mutex_;
    std::deque<ProofreadEvent> events_;
};

using ProofreaderFactory = std::function<std::unique_ptr<EditorAgent>()>;

struct PageRun {
    int generation = 0;
    int book_id = 0, page = 0;
    QString text, language, mode, engine;
    ProofreadOptions options;
    QString batch_dir;
};
// Posts (generation, "done", text, result), or (generation, "error", "Stopped.") after a stop, or
// (generation, "error", message) with the kind of a failure without a message.
void run_page(const PageRun &run, const ProofreaderFactory &make_agent, const std::shared_ptr<StopEvent> &stop,
              ProofreadQueue &queue);

struct BatchJob {
    int page = 0;
    QString text;
    ProofreadOptions options;
};
struct BatchRun {
    int book_id = 0;
    QString language, mode, engine;
    QList<BatchJob> jobs;
    bool use_pdf = false;
    QString pdf_path, image_dir;
    QStringList passwords;
    QString batch_dir;
};
// Builds the agent once and proofreads the jobs in order, checking the stop event between pages;
// a failed page is recorded and the batch goes on. Progress and the summary are batch events.
void run_batch_jobs(const BatchRun &run, const ProofreaderFactory &make_agent, const std::shared_ptr<StopEvent> &stop,
                    ProofreadQueue &queue);

// The message of a failure, or its kind when it has none.
QString failure_message(const std::exception &e);

} // namespace eklo::book::translator
