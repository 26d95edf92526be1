#pragma once
// A network call of a dialog: `work` runs on a worker thread and gives a text; `done` gets
// (succeeded, text or the error's message) on the UI thread, unless the owner is gone by then.
#include "eklo_core/concurrency/worker.h"

#include <QString>
#include <utility>

namespace eklo::reader {

template <typename Work, typename Done>
void run_in_background(QObject *owner, Work work, Done done) {
    core::run_in_worker(
        owner, std::move(work),
        [done](const QString &text) {
            done(std::pair<bool, QString>{true, text});
        },
        [done](const core::Error &e) {
            done(std::pair<bool, QString>{false, e.message()});
        });
}

} // namespace eklo::reader
