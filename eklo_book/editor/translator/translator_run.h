#pragma once
// Translation runs over a run host: the scope's texts turned into drafts block by block through one
// provider (plain, pipeline with an editing pass applied, automatic), each block stored before the
// next request; the provider clients built from the host's settings and keys; the phrase memory of
// the book's saved texts; the worker's event queue.
#include "eklo_book/editor/translator/translation_corrections.h"
#include "eklo_book/editor/translator/translation_memory.h"
#include "eklo_book/editor/translator/translator_auto.h"
#include "eklo_book/editor/translator/translator_claude_cli.h"
#include "eklo_book/editor/translator/translator_drafts.h"
#include "eklo_book/editor/translator/translator_providers.h"
#include "eklo_book/editor/translator/translator_repository.h"
#include "eklo_book/thesaurus/thesaurus_store.h"

#include <QJsonValue>
#include <QMap>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace eklo::book::translator {

// (kind, payload) from a run's worker to its host; "work_progress" carries
// [completed, total, label, waiting].
struct RunEvent {
    QString kind;
    QJsonValue payload;
};

class EventQueue {
public:
    void post(const QString &kind, const QJsonValue &payload = {});
    QList<RunEvent> drain();

private:
    std::mutex mutex_;
    QList<RunEvent> events_;
};

// The translator of one run: DeepL, an agent, or one the host supplies.
struct TranslatorClient {
    std::shared_ptr<DeepL> deepl;
    std::shared_ptr<EditorAgent> agent;
    // (element, unit source, phrase memory) -> (text, billed characters)
    std::function<QPair<QString, qint64>(const QString &, const QString &, const MemoryMatcher &)> custom;
    QString model; // the label the fingerprint and the journal use; empty: "DeepL"
    QString endpoint;
    explicit operator bool() const { return deepl || agent || custom; }
};

// SHA-256 of engine, endpoint, model label and phrase-memory revision; every engine but DeepL is
// hashed once more with the house-style revision.
QString translator_fingerprint(const QString &engine, const QString &endpoint, const QString &model,
                               const QString &memory_revision);

// The editor's revision of a draft: copied Russian lines restored from the draft, exact Russian
// term leftovers replaced.
QString edit_with_agent(EditorAgent &editor, const TranslationUnit &unit, const QString &draft,
                        const QList<TermPair> &terms);

// Holds the book lock for one batch of draft writes. Inside an outer hold of the same journal (the
// window's or a run's) it takes nothing and leaves the release to that one, since a second acquire
// is refused. held() is false when another journal has the book.
class DraftWriteLock {
public:
    explicit DraftWriteLock(GeminiJournal &journal)
        : journal_(journal), outer_(journal.holds_lock()), held_(outer_ || journal.acquire()) {}
    ~DraftWriteLock() {
        if (held_ && !outer_) journal_.release();
    }
    DraftWriteLock(const DraftWriteLock &) = delete;
    DraftWriteLock &operator=(const DraftWriteLock &) = delete;
    bool held() const { return held_; }

private:
    GeminiJournal &journal_;
    bool outer_;
    bool held_;
};

// What `translate` needs of the window or of a headless job.
class RunHost {
public:
    RunHost();
    virtual ~RunHost();
    RunHost(const RunHost &) = delete;
    RunHost &operator=(const RunHost &) = delete;

    bool busy = false;
    std::unique_ptr<TranslationRepository> repo;
    QString thesaurus_path;
    std::shared_ptr<DraftStore> store;
    std::unique_ptr<GeminiJournal> journal;
    std::shared_ptr<CorrectionStore> correction_store;
    std::shared_ptr<PhraseStore> phrase_store = default_phrase_store();
    JsonRecord options;
    QList<QString> order;
    QMap<QString, TranslationUnit> units;
    QList<thesaurus::ThesaurusEntry> entries; // as refresh_terms read them
    QList<TermPair> pairs;
    QString revision;
    QMap<QString, QString> keys; // "deepl", "agent", "gemini"
    EventQueue events;
    std::shared_ptr<StopEvent> stop = std::make_shared<StopEvent>();
    // Copied into every client built here (trusted roots, where waits go); the run adds its own.
    ProviderHooks client_hooks;
    CliAgentOptions cli_options;
    // The pacer every client of an automatic run shares, when the host keeps one.
    std::function<void()> request_pacer;

    virtual qint64 book_id() const = 0;
    virtual QString engine_name() const;        // the selected translator
    virtual QString editor_engine_name() const; // the selected editor
    virtual bool auto_agent() const;            // "Edit automatically after translation"
    virtual bool reuse_phrases_on() const;
    virtual bool shared_phrases_on() const;
    virtual bool track_repeats_on() const;
    virtual void set_status(const QString &text) = 0;
    virtual void show_error(const QString &title, const QString &text) = 0;
    virtual bool ask_yes_no(const QString &title, const QString &text);
    virtual std::optional<bool> save_current() { return true; }
    virtual void refresh_terms();
    // The unit list and the current text after the units changed.
    virtual void units_changed() {}
    virtual QList<TranslationUnit> selected_units() const; // every page

    // The stored draft (a new one when none is), rebased onto a changed layout of the unit's source;
    // the rebased draft is stored when the book lock can be had, else it is rebased again next time.
    virtual JsonRecord draft(const QString &key);
    virtual QList<JsonRecord> correction_rules() const;
    // Nothing unless forced or "Reuse accepted phrases" is on.
    virtual std::optional<PhraseMemory> refresh_memory(bool force = false);
    // The host's own translator for an engine, instead of the built-in choice.
    virtual TranslatorClient translation_client(const QString &engine);

    virtual std::shared_ptr<EditorAgent> agent(bool editing = false);
    virtual std::shared_ptr<EditorAgent> gemini();
    virtual std::shared_ptr<EditorAgent> codex(bool editing = false);
    virtual std::shared_ptr<EditorAgent> claude(bool editing = false);
    std::shared_ptr<EditorAgent> editor();

    // Marks the host busy and runs `function` through `work`; this one at once, on the calling thread.
    virtual void launch(const std::function<void()> &function);
    // The worker's wrapper: "work_finished", "message" or "error", then "done".
    void work(const std::function<void()> &function);

    // The three keys from the key store at `path`, else the environment; the store's message when
    // it cannot be unlocked (the keys then come from the environment), else empty.
    QString load_keys(const QString &path);
    // Records a manual pause in the journal and sets the stop event.
    void pause_translation();
    // Reloads the units; false when the user declined new drafts over changed sources.
    bool prepare_translation_sources();
    void translate(bool pipeline = false, bool automatic = false);
    // "edit": an editor proposal for every translated draft of the scope, stored for review;
    // "terms": term suggestions for the current text, stored and posted as "terms".
    void start_agent(const QString &action);
    // A task file for an outside agent ("translate" or "edit") and its "@codex:" record; the
    // instruction for the agent goes to the clipboard.
    void export_codex(const QString &action);
    // The agent's result file turned into "Agent review" proposals, every check before the first write.
    void import_codex();
    // The task file to write (empty: cancelled), proposed in `folder` under `name`.
    virtual QString ask_codex_save_path(const QString &folder, const QString &name) {
        (void)folder;
        (void)name;
        return {};
    }
    // The result file to import (empty: cancelled).
    virtual QString ask_codex_open_path() { return {}; }
    virtual void set_clipboard(const QString &text) { (void)text; }
    // The unit the terms are suggested for; none by default.
    virtual std::optional<TranslationUnit> current_unit() const { return std::nullopt; }

    // The units of a fresh load, in repository order.
    virtual void reload_units();

protected:
    // The built client with the host's hooks; the run adds pacer, report and corrections.
    template <class Client>
    std::shared_ptr<Client> with_hooks(std::shared_ptr<Client> client) const {
        client->hooks.ca_bundle = client_hooks.ca_bundle;
        client->hooks.wait = client_hooks.wait;
        client->hooks.read_timeout = client_hooks.read_timeout;
        return client;
    }
};

// The instruction text of a Codex task file for "translate" or "edit".
QString codex_instructions(const QString &action);
// The result file an agent is told to write: the task path with its last extension replaced.
QString codex_result_path(const QString &task_path);

} // namespace eklo::book::translator
