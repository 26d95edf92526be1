#pragma once
// A network call of a dialog: `work` runs on a worker thread and gives a text; `done` gets
// (succeeded, text or the error's message) on the UI thread, unless the owner is gone by then.
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QtConcurrent>
#include <utility>

namespace eklo::reader {

template <typename Work, typename Done>
void run_in_background(QObject *owner, Work work, Done done) {
    using Outcome = std::pair<bool, QString>;
    auto *watcher = new QFutureWatcher<Outcome>(owner);
    QObject::connect(watcher, &QFutureWatcher<Outcome>::finished, owner, [watcher, done] {
        done(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run([work]() -> Outcome {
        try {
            return {true, work()};
        } catch (const std::exception &e) {
            return {false, QString::fromUtf8(e.what())};
        }
    }));
}

} // namespace eklo::reader
