#pragma once
// Automatic runs: the quota error a 429 reply raises, the stop event every wait watches, the pacer
// between requests, the tests of which pages still need work, and the per-book journal (state,
// activity log without book text, and the cross-process book lock).
#include "eklo_book/editor/translator/json_record.h"
#include "eklo_book/editor/translator/translation_unit.h"
#include "eklo_core/errors.h"
#include "eklo_core/http/response.h"

#include <QJsonArray>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace eklo::book::translator {

class GeminiQuotaError : public core::RuntimeError {
public:
    explicit GeminiQuotaError(double delay = 0.0, QString provider = QStringLiteral("Gemini"));
    static GeminiQuotaError from_response(const core::http::Response &response,
                                          const QString &provider = QStringLiteral("Gemini"));
    const char *kind() const noexcept override { return "GeminiQuotaError"; }
    const QString &provider() const { return provider_; }
    double server_delay() const { return server_delay_; }

private:
    QString provider_;
    double server_delay_;
};

// A run's stop event: set by the window to pause, checked by the run and its providers.
class StopEvent {
public:
    void set();
    void clear();
    bool is_set() const;
    // Waits up to `seconds`; true when the event was set (at once or during the wait).
    bool wait(double seconds) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool set_ = false;
};

// The unfinished drafts of a run no longer match the book.
class SourceChangedError : public core::ValueError {
public:
    using core::ValueError::ValueError;
    const char *kind() const noexcept override { return "SourceChangedError"; }
};

// `task` is "translate" or "edit"; the switch "auto_<task>" and its "Range" scope.
bool automatic_task_enabled(const TranslationUnit &unit, const JsonRecord &options, const QString &task);
// With `options`, the two flags come from automatic_task_enabled.
bool automatic_job_needed(const TranslationUnit &unit, const std::optional<JsonRecord> &draft, bool translate = true,
                          bool edit = false, const std::optional<JsonRecord> &options = std::nullopt);
JsonRecord prepare_requested_translation(const TranslationUnit &unit, const JsonRecord &draft);

// The book's automatic settings ("@options") with their defaults; the automatic editor falls
// back to the window's editor, then "Agent API".
struct AutomaticSettings {
    bool gemini_auto_resume = false;
    bool auto_translate = true, auto_edit = false;
    QString auto_translate_scope = QStringLiteral("Automatic"), auto_edit_scope = QStringLiteral("Automatic");
    int auto_translate_from = 1, auto_translate_to = 1, auto_edit_from = 1, auto_edit_to = 1;
    double auto_request_seconds = 0, auto_quota_minutes = 60;
    bool auto_quota_follow_server = false;
    QString auto_engine = QStringLiteral("Gemini API"), auto_editor_engine;
    bool auto_skip_page_errors = true;
    int zh_batch_pages = 8, zh_edit_batch_pages = 6;
    QStringList zh_edit_languages = {QStringLiteral("uk")};

    static AutomaticSettings from_options(const JsonRecord &options);
};

// Run before each request: the first call returns at once, each later one waits `seconds` on the
// stop event. Cancelled when the event is set before or during the wait.
class RequestPacer {
public:
    RequestPacer(double seconds, std::shared_ptr<StopEvent> stop);
    void operator()();

private:
    double seconds_;
    std::shared_ptr<StopEvent> stop_;
    bool first_ = true;
};

// Where an error arose, as the journal records it: [{"file", "function", "line"}]; the defaults
// name the caller (the compilers' built-ins, as std::source_location is missing from some).
QJsonArray error_location(const char *file = __builtin_FILE(), const char *function = __builtin_FUNCTION(),
                          int line = __builtin_LINE());

class DraftStore;

class GeminiJournal {
public:
    explicit GeminiJournal(std::shared_ptr<const DraftStore> store);
    virtual ~GeminiJournal();
    GeminiJournal(const GeminiJournal &) = delete;
    GeminiJournal &operator=(const GeminiJournal &) = delete;

    JsonRecord state() const;
    // Merges the values into the stored state in one write transaction.
    void update(const JsonRecord &values);
    void log(const QString &event, const JsonRecord &fields = {});
    // The settings dialog's record of whether the start-up tick may resume this book.
    void log_settings(bool auto_resume);
    // The providers' hook: {"http_status": n} or {"usage": {...}}.
    void report(const JsonRecord &fields);
    bool due(std::optional<double> now = std::nullopt) const;
    double retry_time(const std::optional<JsonRecord> &state = std::nullopt) const;
    void recover_legacy_preflight();
    bool resume_after_source_refresh(const QList<TranslationUnit> &units);
    // Never waits: false when any journal, this one included, here or in another process, holds
    // the book.
    virtual bool acquire();
    virtual void release();
    bool holds_lock() const { return lock_fd_ >= 0; }
    // The tracked run: state and records around `function`, errors recorded and passed on, the
    // book lock released on every path.
    void run(const std::function<void()> &function, bool automatic = false);

    JsonRecord options() const;
    std::shared_ptr<const DraftStore> store;
    QString path;      // the activity log
    QString lock_path; // the book lock
    JsonRecord context;
    JsonRecord totals;
    // A run's worker sets its context while the window may log a pause request.
    void set_context(const QString &key, const QJsonValue &value);

    // Seconds since the epoch; tests move it.
    std::function<double()> clock;

private:
    std::optional<JsonRecord> last_record() const;
    // The run's worker releases it while the window thread may ask whether it is held.
    std::atomic<int> lock_fd_{-1};
    std::recursive_mutex records_mutex_;
};

// The activity log window's rows and state line.
struct ActivityRow {
    QString time, event, page, block, requests, tokens, details;
    bool operator==(const ActivityRow &) const = default;
};
// "No Gemini runs yet." for an empty state; else "name: value" of every field joined by " | ",
// `retry_at` the computed retry time, the time fields as UTC when non-zero.
QString activity_state_line(const GeminiJournal &journal);
// The rows of the last complete lines within the log's last 300,000 bytes (at most 2,000 lines);
// lines that are not JSON objects are skipped.
QList<ActivityRow> activity_rows(const QString &log_path);

} // namespace eklo::book::translator
