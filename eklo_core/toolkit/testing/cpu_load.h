#pragma once
// A loaded machine for the tests of window places: child processes that spin on the cores for as
// long as the object lives, so that a window manager answers late, as it does on a busy desktop.
#include <QList>

class QProcess;

namespace eklo::toolkit::testing {

class CpuLoad {
public:
    // One spinning process per core unless told otherwise.
    explicit CpuLoad(int processes = 0);
    ~CpuLoad();
    CpuLoad(const CpuLoad &) = delete;
    CpuLoad &operator=(const CpuLoad &) = delete;

private:
    QList<QProcess *> spinners_;
};

} // namespace eklo::toolkit::testing
