#pragma once
// Delayed and idle callbacks owned by a QObject (usually a window or one of its widgets).
//
// A callback never runs after its owner is destroyed: destroying the owner drops its pending calls.
// cancel_all(owner) drops the pending calls of the owner and of every object below it in the
// QObject tree. The process-wide scheduler is replaceable, so tests run on a virtual clock:
//
//     eklo::toolkit::VirtualScheduler clock;       // installs itself for its lifetime
//     window.start();                              // schedules after(window, 500, ...)
//     clock.advance(499);  ...  clock.advance(1);  // runs it
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>

namespace eklo::toolkit {

using TimerId = quint64; // 0 is never a valid id

class Scheduler {
public:
    Scheduler();
    virtual ~Scheduler();
    Scheduler(const Scheduler &) = delete;
    Scheduler &operator=(const Scheduler &) = delete;
    // Whether the scheduler at this address still exists (a test's clock may be gone).
    static bool alive(const Scheduler *scheduler);
    // Runs fn once, ms milliseconds from now (0: as soon as the event loop runs).
    virtual TimerId after(QObject *owner, int ms, std::function<void()> fn) = 0;
    // Runs fn once when the event loop is idle, before any timer that is due later.
    virtual TimerId after_idle(QObject *owner, std::function<void()> fn) = 0;
    // Unknown or already-run ids are ignored.
    virtual void cancel(TimerId id) = 0;
    // Cancels every pending call of owner and of the objects below it; returns how many.
    virtual int cancel_all(QObject *owner) = 0;
    virtual bool is_pending(TimerId id) const = 0;
    // Pending calls of owner and the objects below it.
    virtual int pending_count(QObject *owner) const = 0;
};

// The scheduler windows use: the Qt event loop unless a test installed another one.
Scheduler &scheduler();
// Installs s (not owned) and returns the previous one; nullptr restores the Qt scheduler.
Scheduler *install_scheduler(Scheduler *s);

// Common bookkeeping of both schedulers: the table of pending calls and owner tracking.
class SchedulerBase : public Scheduler {
public:
    SchedulerBase();
    ~SchedulerBase() override;
    void cancel(TimerId id) override;
    int cancel_all(QObject *owner) override;
    bool is_pending(TimerId id) const override;
    int pending_count(QObject *owner) const override;

protected:
    struct Entry {
        QPointer<QObject> owner;
        bool ownerless = false; // scheduled without an owner: runs unless cancelled
        std::function<void()> fn;
        qint64 due = 0; // virtual or monotonic milliseconds
        bool idle = false;
        quint64 order = 0; // ties run in the order they were scheduled
    };
    TimerId add(QObject *owner, qint64 due, bool idle, std::function<void()> fn);
    // Removes the entry and runs it when its owner still exists.
    void fire(TimerId id);
    virtual void on_removed(TimerId) {}
    std::map<TimerId, Entry> entries_;

private:
    static bool is_below(const QObject *object, const QObject *ancestor);
    void track(QObject *owner);
    TimerId next_id_ = 1;
    quint64 next_order_ = 0;
    std::unique_ptr<QObject> watcher_; // context of the owners' destroyed() connections
    std::map<const QObject *, QMetaObject::Connection> watched_;
};

// Production scheduler over QTimer.
class QtScheduler : public SchedulerBase {
public:
    TimerId after(QObject *owner, int ms, std::function<void()> fn) override;
    TimerId after_idle(QObject *owner, std::function<void()> fn) override;
    ~QtScheduler() override;

protected:
    void on_removed(TimerId id) override;

private:
    std::map<TimerId, std::unique_ptr<QObject>> timers_;
};

// Test scheduler: time only moves with advance(). Installs itself while it lives.
class VirtualScheduler : public SchedulerBase {
public:
    VirtualScheduler();
    ~VirtualScheduler() override;
    TimerId after(QObject *owner, int ms, std::function<void()> fn) override;
    TimerId after_idle(QObject *owner, std::function<void()> fn) override;
    // Moves the clock by ms, running idle calls first and then every call that falls due, in time
    // order (calls scheduled while advancing run too when they fall inside the step).
    // advance(0) runs the idle calls and the zero-delay calls.
    void advance(int ms);
    qint64 now() const { return now_; }
    int pending() const { return int(entries_.size()); }

private:
    qint64 now_ = 0;
    Scheduler *previous_ = nullptr;
};

// Runs fn once, delay_ms after the last call of trigger(): geometry saved 500 ms after the last
// move, resizes merged over 80 ms, ...
class Debouncer {
public:
    Debouncer(QObject *owner, int delay_ms, std::function<void()> fn);
    ~Debouncer();
    void trigger();
    void cancel();
    bool is_pending() const;
    // Runs a pending call now.
    void flush();

private:
    QPointer<QObject> owner_;
    int delay_ms_;
    std::function<void()> fn_;
    TimerId pending_ = 0;
    bool given_to_live_scheduler() const;
    Scheduler *scheduler_ = nullptr; // the one the pending call was given to
};

} // namespace eklo::toolkit
