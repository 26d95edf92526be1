/*
 * Keeps the processor busy with endless shell loops that the constructor starts and the destructor
 * kills and reaps, so the load follows the object's scope.
 */
#include "eklo_core/toolkit/testing/cpu_load.h"

#include <QProcess>
#include <QThread>

#include <algorithm>

namespace eklo::toolkit::testing {

CpuLoad::CpuLoad(int processes) {
    const int count = processes > 0 ? processes : std::max(1, QThread::idealThreadCount());
    for (int i = 0; i < count; ++i) {
        auto *spinner = new QProcess;
        spinner->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        spinners_.append(spinner);
    }
    for (QProcess *spinner : spinners_) spinner->waitForStarted();
}

CpuLoad::~CpuLoad() {
    // All are killed before the first wait, so they end together rather than in turn.
    for (QProcess *spinner : spinners_) spinner->kill();
    for (QProcess *spinner : spinners_) {
        spinner->waitForFinished();
        delete spinner;
    }
}

} // namespace eklo::toolkit::testing
