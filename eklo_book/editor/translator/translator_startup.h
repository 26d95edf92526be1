#pragma once
// The start-up tick of the book editor's main window: every 30 seconds it resumes an enabled
// automatic run of the open book, opening the window's translator when needed. A failure never
// reaches the user: it pauses automatic runs and leaves a "startup_error" record.
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace eklo::book::translator {

inline constexpr int STARTUP_TICK_MS = 30000;

// What the tick needs of the main window.
class StartupHost {
public:
    virtual ~StartupHost() = default;
    virtual bool exists() const = 0;
    virtual std::optional<qint64> book_id() const = 0;
    // The window's settings file; empty means "book_editor_config.json".
    virtual QString config_file() const = 0;
    // Takes the window's translator (a new one opened over the window when it has none) and,
    // unless it is busy, starts its translation in the automatic mode.
    virtual void resume_automatic_run() = 0;
    // Runs fn in ms milliseconds unless the window is gone by then.
    virtual void schedule(int ms, std::function<void()> fn) = 0;
    // Seconds since the epoch for the journal; tests move it.
    virtual std::optional<double> now() const { return std::nullopt; }
};

// One tick: resumes the open book's automatic run when it is enabled and due.
void startup_tick(StartupHost &host);
// Runs the tick now and then every 30 seconds while the window exists.
void startup(const std::shared_ptr<StartupHost> &host);

} // namespace eklo::book::translator
