#pragma once
// An indeterminate activity bar: while started, a block runs to and fro along the bar one step per
// interval, on the toolkit's scheduler (a virtual clock in tests); stopped, the bar is empty.
#include "eklo_core/toolkit/scheduler.h"

#include <QProgressBar>

namespace eklo::toolkit {

class ActivityBar : public QProgressBar {
public:
    // `length`: the bar's width in pixels.
    explicit ActivityBar(int length, QWidget *parent = nullptr);
    ~ActivityBar() override;
    // Starts stepping every `step_ms` milliseconds (restarts when running).
    void start(int step_ms);
    void stop();
    bool running() const { return timer_ != 0; }
    int step_ms() const { return step_ms_; }

private:
    void step();
    TimerId timer_ = 0;
    int step_ms_ = 0;
    int direction_ = 1;
};

} // namespace eklo::toolkit
