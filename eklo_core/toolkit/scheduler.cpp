/*
 * Keeps a table of pending one-shot calls and runs them from either a QTimer or a clock moved by
 * hand. Both routes end in fire(), which takes the entry out of the table before calling it. Each
 * erased entry is reported through on_removed(), where the QTimer side drops its timer. A
 * process-wide pointer selects the scheduler in use, and a set of live addresses lets the
 * debouncer test its remembered scheduler before using it.
 */
#include "eklo_core/toolkit/scheduler.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTimer>
#include <vector>

namespace eklo::toolkit {

namespace {
QSet<const Scheduler *> &live_schedulers() {
    // Built inside the first Scheduler constructor, so it is destroyed after the static
    // QtScheduler, whose destructor still removes itself from it.
    static QSet<const Scheduler *> live;
    return live;
}
} // namespace

Scheduler::Scheduler() { live_schedulers().insert(this); }
Scheduler::~Scheduler() { live_schedulers().remove(this); }
bool Scheduler::alive(const Scheduler *scheduler) { return scheduler && live_schedulers().contains(scheduler); }

namespace {
QtScheduler &qt_scheduler() {
    static QtScheduler instance;
    return instance;
}
Scheduler *current = nullptr;

qint64 monotonic_ms() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}
} // namespace

Scheduler &scheduler() { return current ? *current : qt_scheduler(); }

Scheduler *install_scheduler(Scheduler *s) {
    Scheduler *previous = current;
    current = s;
    return previous;
}

SchedulerBase::SchedulerBase() : watcher_(std::make_unique<QObject>()) {}
SchedulerBase::~SchedulerBase() = default;

bool SchedulerBase::is_below(const QObject *object, const QObject *ancestor) {
    for (const QObject *o = object; o; o = o->parent())
        if (o == ancestor) return true;
    return false;
}

void SchedulerBase::track(QObject *owner) {
    if (!owner || watched_.count(owner)) return;
    const QObject *key = owner;
    // QPointers to the owner are already null when destroyed() is emitted, so a null owner marks
    // the entries to drop, and the ownerless flag spares those that never had one. Forgetting the
    // key lets a later object at the same address be tracked anew.
    watched_[key] = QObject::connect(owner, &QObject::destroyed, watcher_.get(), [this, key] {
        watched_.erase(key);
        std::vector<TimerId> gone;
        for (const auto &[id, e] : entries_)
            if (e.owner.isNull() && !e.ownerless) gone.push_back(id);
        for (TimerId id : gone) {
            entries_.erase(id);
            on_removed(id);
        }
    });
}

TimerId SchedulerBase::add(QObject *owner, qint64 due, bool idle, std::function<void()> fn) {
    const TimerId id = next_id_++;
    track(owner);
    entries_[id] = Entry{owner, owner == nullptr, std::move(fn), due, idle, next_order_++};
    return id;
}

void SchedulerBase::fire(TimerId id) {
    auto it = entries_.find(id);
    if (it == entries_.end()) return;
    const bool alive = it->second.ownerless || !it->second.owner.isNull();
    // Taken out and erased first, so the callback can schedule or cancel freely and already sees
    // its own id as no longer pending.
    std::function<void()> fn = std::move(it->second.fn);
    entries_.erase(it);
    on_removed(id);
    if (alive && fn) fn();
}

void SchedulerBase::cancel(TimerId id) {
    if (entries_.erase(id)) on_removed(id);
}

int SchedulerBase::cancel_all(QObject *owner) {
    // Ids are collected first because cancel() erases from the map being walked. Ownerless entries
    // never match, and a null owner matches nothing.
    std::vector<TimerId> gone;
    for (const auto &[id, e] : entries_)
        if (!e.owner.isNull() && is_below(e.owner.data(), owner)) gone.push_back(id);
    for (TimerId id : gone) cancel(id);
    return int(gone.size());
}

bool SchedulerBase::is_pending(TimerId id) const { return entries_.count(id) > 0; }

int SchedulerBase::pending_count(QObject *owner) const {
    int n = 0;
    for (const auto &[id, e] : entries_)
        if (!e.owner.isNull() && is_below(e.owner.data(), owner)) ++n;
    return n;
}

// --- QtScheduler

QtScheduler::~QtScheduler() { timers_.clear(); }

TimerId QtScheduler::after(QObject *owner, int ms, std::function<void()> fn) {
    ms = std::max(ms, 0);
    const TimerId id = add(owner, monotonic_ms() + ms, false, std::move(fn));
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, id] { fire(id); });
    timer->start(ms);
    timers_[id] = std::move(timer);
    return id;
}

TimerId QtScheduler::after_idle(QObject *owner, std::function<void()> fn) { return after(owner, 0, std::move(fn)); }

void QtScheduler::on_removed(TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    // The timer may be the one whose timeout is being delivered: delete it once control is back
    // in the event loop.
    QObject *timer = it->second.release();
    timers_.erase(it);
    static_cast<QTimer *>(timer)->stop();
    timer->deleteLater();
}

// --- VirtualScheduler

VirtualScheduler::VirtualScheduler() { previous_ = install_scheduler(this); }
// Each clock puts back the scheduler it found, so nested clocks must be destroyed in reverse order
// of creation.
VirtualScheduler::~VirtualScheduler() { install_scheduler(previous_); }

TimerId VirtualScheduler::after(QObject *owner, int ms, std::function<void()> fn) {
    return add(owner, now_ + std::max(ms, 0), false, std::move(fn));
}

TimerId VirtualScheduler::after_idle(QObject *owner, std::function<void()> fn) {
    return add(owner, now_, true, std::move(fn));
}

void VirtualScheduler::advance(int ms) {
    const qint64 target = now_ + std::max(ms, 0);
    for (;;) {
        // Idle calls first, then the earliest due call; scheduling order breaks ties.
        TimerId best = 0;
        const Entry *best_entry = nullptr;
        // The search starts over after every call, since a callback may add or cancel entries.
        // From 0, advance(100) with calls due at 50 and 100 runs the first at 50; if that
        // schedules another 30 ms ahead, it is due at 80 and runs before the one at 100.
        for (const auto &[id, e] : entries_) {
            if (e.due > target) continue;
            auto key = [](const Entry &x) { return std::tuple(x.idle ? 0 : 1, x.due, x.order); };
            if (!best_entry || key(e) < key(*best_entry)) {
                best = id;
                best_entry = &e;
            }
        }
        if (!best) break;
        // The clock stands at the call's due time while it runs, so delays it asks for count from
        // there. This must precede fire(), which erases the entry best_entry points to.
        now_ = std::max(now_, best_entry->due);
        fire(best);
    }
    now_ = target;
}

// --- Debouncer

Debouncer::Debouncer(QObject *owner, int delay_ms, std::function<void()> fn)
    : owner_(owner), delay_ms_(delay_ms), fn_(std::move(fn)) {}

// The scheduled lambda captures this, so it must not outlive the debouncer.
Debouncer::~Debouncer() { cancel(); }

void Debouncer::trigger() {
    // Restarts the wait: with a delay of 500, triggers at 0 and 300 leave one call, due at 800.
    cancel();
    if (owner_.isNull()) return;
    scheduler_ = &scheduler();
    pending_ = scheduler_->after(owner_.data(), delay_ms_, [this] {
        // Cleared before fn_, which may call trigger() and store a new id here.
        pending_ = 0;
        fn_();
    });
}

void Debouncer::cancel() {
    if (given_to_live_scheduler()) scheduler_->cancel(pending_);
    pending_ = 0;
}

// A scheduler destroyed since (a test's virtual clock that went first) took the pending call with
// it; its address must not be used.
bool Debouncer::given_to_live_scheduler() const { return pending_ && Scheduler::alive(scheduler_); }

bool Debouncer::is_pending() const { return given_to_live_scheduler() && scheduler_->is_pending(pending_); }

void Debouncer::flush() {
    if (!is_pending()) return;
    // Withdraws the scheduled call first, so fn_ does not run a second time when the delay ends.
    cancel();
    fn_();
}

} // namespace eklo::toolkit
