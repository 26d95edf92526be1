#pragma once
// The headless automatic job: the pending pages of one book translated (and edited) page by page
// through the translator's own automatic run, without a window, holding the book lock for the
// whole batch and keeping a progress record of its own ("@standalone_job") in the draft store.
// Its drafts are those of the translator window, reviewed and applied there afterwards.
#include "eklo_book/editor/translator/translator_run.h"

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace eklo::book::translator {

// One value a driver would show: set() stores it and then calls the callback with it.
template <class T>
class Value {
public:
    explicit Value(T value = {}, std::function<void(const T &)> callback = {})
        : value_(std::move(value)), callback_(std::move(callback)) {}
    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(const T &value) {
        {
            std::lock_guard lock(mutex_);
            value_ = value;
        }
        if (callback_) callback_(value);
    }

private:
    mutable std::mutex mutex_;
    T value_;
    std::function<void(const T &)> callback_;
};

// The run's journal inside a batch: the batch's lease holds the book lock, so the run's own
// acquire always succeeds and its release leaves the lock to the lease.
class HeldJournal : public GeminiJournal {
public:
    using GeminiJournal::GeminiJournal;
    bool acquire() override { return true; }
    void release() override {}
};

// The translation repository of a book over the active books database, without a window.
std::unique_ptr<TranslationRepository> repository_for_book(qint64 book_id);

class AutomaticJob : public RunHost {
public:
    // The stores live in "translation_sessions" beside `config_file`, the thesaurus beside it.
    AutomaticJob(std::unique_ptr<TranslationRepository> repository, const QString &config_file);

    QString config_file;
    QString secrets_path;
    // The whole book's repository (`repo`); while a page is processed the units are that page's.
    TranslationRepository &full_repo() const { return *repo; }
    Value<QString> status;
    Value<QString> engine;
    Value<QString> editor_engine;
    Value<bool> auto_agent_value;
    std::unique_ptr<GeminiJournal> lease;
    QString page_key;

    // One batch, blocking; meant for a worker thread of the driver, which drains `events` and sets
    // `stop` to pause (and clears it before the next batch).
    void run();
    // The job record; empty when the book was never processed.
    JsonRecord state() const;
    // Merges the values into the record, stamps `updated_at`, stores it and posts ("job", record).
    void update(const JsonRecord &values);
    // The provider keys; RuntimeError with the key store's message when it cannot be unlocked.
    void load_keys();
    using RunHost::load_keys;
    // The units of a fresh load whose key is `page_key`.
    QList<TranslationUnit> load_page();

    qint64 book_id() const override;
    QString engine_name() const override { return engine.get(); }
    QString editor_engine_name() const override { return editor_engine.get(); }
    bool auto_agent() const override { return auto_agent_value.get(); }
    void set_status(const QString &text) override { status.set(text); }
    void show_error(const QString &title, const QString &text) override;
    std::optional<bool> save_current() override { return true; }
    // Once per batch: synchronised with the knowledge corpus and kept; a failure is not kept.
    std::optional<PhraseMemory> refresh_memory(bool force = false) override;
    // One client per engine and batch; DeepL asks its usage once per batch.
    TranslatorClient translation_client(const QString &engine_name) override;
    // At once, on the calling thread: the run's errors reach the batch.
    void launch(const std::function<void()> &function) override { function(); }
    // While a page is processed, only that page's units.
    void reload_units() override;

    // Seconds since the epoch; tests move it.
    std::function<double()> clock;

private:
    // The page's draft kept for the user's review, so that no later batch takes it up again.
    void skip_page(const TranslationUnit &unit, const core::Error &error, QJsonArray &errors);

    QMap<QString, TranslatorClient> clients_;
    std::optional<PhraseMemory> memory_;
    bool memory_loaded_ = false;
    std::shared_ptr<RequestPacer> pacer_;
};

} // namespace eklo::book::translator
