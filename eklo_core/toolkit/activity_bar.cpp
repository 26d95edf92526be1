/*
 * Moves a progress bar's value to and fro by a chain of timers: start() resets everything through
 * stop() and schedules step(), and each step schedules the next, so cancelling timer_ ends the
 * chain.
 */
#include "eklo_core/toolkit/activity_bar.h"

namespace eklo::toolkit {

namespace {
constexpr int STEPS = 20; // one run along the bar
}

ActivityBar::ActivityBar(int length, QWidget *parent) : QProgressBar(parent) {
    setRange(0, STEPS);
    setValue(0);
    setTextVisible(false);
    setFixedWidth(length);
}

ActivityBar::~ActivityBar() { stop(); }

void ActivityBar::start(int step_ms) {
    stop();
    step_ms_ = step_ms;
    timer_ = scheduler().after(this, step_ms_, [this] { step(); });
}

void ActivityBar::stop() {
    if (timer_) scheduler().cancel(timer_);
    timer_ = 0;
    direction_ = 1;
    setValue(0);
}

void ActivityBar::step() {
    // At 20 going up the direction turns first, so the next value is 19.
    if ((direction_ > 0 && value() >= maximum()) || (direction_ < 0 && value() <= minimum())) direction_ = -direction_;
    setValue(value() + direction_);
    timer_ = scheduler().after(this, step_ms_, [this] { step(); });
}

} // namespace eklo::toolkit
