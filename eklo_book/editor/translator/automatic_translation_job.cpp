/*
 * Translates the pending pages of one book in page order on the calling thread, recording progress
 * in the draft store as it goes. run() takes the lease, rereads keys and options, collects the
 * pages that need work and passes them one by one to the inherited translate(). The two are linked
 * by page_key: while it is set, reload_units() narrows the units to that page, and both the normal
 * end and the handlers clear it. Clients and phrase memory are cached for the batch and dropped
 * when the next one starts.
 */
#include "eklo_book/editor/translator/automatic_translation_job.h"

#include "eklo_book/editor/translator/translator_core.h"
#include "eklo_core/error_text.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace eklo::book::translator {

namespace {

const QString JOB_KEY = QStringLiteral("@standalone_job");
const QString BLOCKED = QStringLiteral("This book is already being processed in another window.");

JsonRecord record(std::initializer_list<QPair<QString, QJsonValue>> members) {
    JsonRecord r;
    for (const auto &[k, v] : members) r.set(k, v);
    return r;
}

// Goes through the JSON text; text that holds no object would give an empty QJsonObject, not an
// error.
QJsonObject object_of(const JsonRecord &r) { return QJsonDocument::fromJson(r.to_json().toUtf8()).object(); }

// The pointer form of dynamic_cast yields null for exceptions outside core::Error, and these get
// the generic name.
QString kind_of(const std::exception &e) {
    const auto *known = dynamic_cast<const core::Error *>(&e);
    return known ? QString::fromLatin1(known->kind()) : QStringLiteral("RuntimeError");
}

} // namespace

std::unique_ptr<TranslationRepository> repository_for_book(qint64 book_id) {
    return std::make_unique<TranslationRepository>(TranslationViewer{book_id});
}

AutomaticJob::AutomaticJob(std::unique_ptr<TranslationRepository> repository, const QString &config)
    : config_file(QFileInfo(config).absoluteFilePath()),
      status(QString(), [this](const QString &text) { events.post(QStringLiteral("status"), text); }),
      engine(QStringLiteral("Gemini API")), editor_engine(QStringLiteral("Agent API")), auto_agent_value(false) {
    // Set before the draft store is opened, which needs the identity of the repository.
    repo = std::move(repository);
    const QString folder = translation_sessions_dir(config_file);
    store = std::make_shared<DraftStore>(folder + QStringLiteral("/drafts.sqlite3"), repo->identity());
    options = store->get(QStringLiteral("@options")).value_or(JsonRecord());
    correction_store = std::make_shared<CorrectionStore>(folder + QStringLiteral("/translation_corrections.sqlite3"));
    thesaurus_path = QFileInfo(config_file).absolutePath() + QStringLiteral("/book_six_language_thesaurus.json");
    secrets_path = folder + QStringLiteral("/api_keys.dpapi");
    journal = std::make_unique<HeldJournal>(store);
    lease = std::make_unique<GeminiJournal>(store);
    // Only a default: update() stamps the record through this member, so replacing it moves the
    // recorded time.
    clock = [this] { return journal->clock(); };
    // Loads the whole book; page_key is still empty, so the override would end in the same call.
    RunHost::reload_units();
}

qint64 AutomaticJob::book_id() const { return repo->book_id(); }

// The title is dropped. The text stays readable in status, from where run() takes the message for
// a failed preparation.
void AutomaticJob::show_error(const QString &, const QString &text) { status.set(text); }

JsonRecord AutomaticJob::state() const { return store->get(JOB_KEY).value_or(JsonRecord()); }

// Callers pass only what changed: writing "completed" alone keeps the stored "total" and "errors".
// A value that must not survive from an earlier batch therefore has to be overwritten explicitly.
void AutomaticJob::update(const JsonRecord &values) {
    JsonRecord job = state();
    for (const auto &[key, value] : values.members()) job.set(key, value);
    job.set(QStringLiteral("updated_at"), clock());
    store->put(JOB_KEY, job);
    events.post(QStringLiteral("job"), object_of(job));
}

// Turns the message returned by the base class into an exception, so that run() stops before any
// page is started.
void AutomaticJob::load_keys() {
    const QString message = RunHost::load_keys(secrets_path);
    if (!message.isEmpty()) throw core::RuntimeError(message);
}

QList<TranslationUnit> AutomaticJob::load_page() {
    QList<TranslationUnit> page;
    for (const TranslationUnit &u : repo->load())
        if (u.key == page_key) page << u;
    return page;
}

// Without a page this is the whole book. With one, order and units are rebuilt from a fresh load,
// and both stay empty if the page no longer exists.
void AutomaticJob::reload_units() {
    if (page_key.isEmpty()) {
        RunHost::reload_units();
        return;
    }
    order.clear();
    units.clear();
    for (const TranslationUnit &u : load_page()) {
        order << u.key;
        units.insert(u.key, u);
    }
}

// force only overrides the switch for phrase reuse; it does not reload a memory already held. The
// separate flag is needed because memory_ may be empty after a successful load too. If the load
// throws, the flag stays false and the next call tries again.
std::optional<PhraseMemory> AutomaticJob::refresh_memory(bool force) {
    if (!force && !reuse_phrases_on()) return std::nullopt;
    if (!memory_loaded_) {
        memory_ = RunHost::refresh_memory(true);
        memory_loaded_ = true;
    }
    return memory_;
}

// A name that matches none of the branches, an empty one included, gets agent(). The client enters
// the cache only once it is fully set up, so an exception on the way leaves no half-built entry.
TranslatorClient AutomaticJob::translation_client(const QString &engine_name) {
    if (const auto cached = clients_.find(engine_name); cached != clients_.end()) return *cached;
    TranslatorClient client;
    if (engine_name == QLatin1String("DeepL")) {
        client.deepl = with_hooks(std::make_shared<DeepL>(keys.value(QStringLiteral("deepl")), stop));
        client.deepl->hooks.corrections = correction_rules();
        client.deepl->usage_once = true;
    } else if (engine_name == QLatin1String("Gemini API")) {
        client.agent = gemini();
    } else if (engine_name == QLatin1String("Codex CLI")) {
        client.agent = codex();
    } else if (engine_name == QLatin1String("Claude CLI")) {
        client.agent = claude();
    } else {
        client.agent = agent();
    }
    clients_.insert(engine_name, client);
    return client;
}

// Works from the stored draft, or from a new one if the page has none. The caller's errors array
// grows with each call and is written whole: after pages 4 and 9 fail, the record holds both
// numbers.
void AutomaticJob::skip_page(const TranslationUnit &unit, const core::Error &error, QJsonArray &errors) {
    JsonRecord d = store->get(unit.key).value_or(new_draft(unit));
    d.set(QStringLiteral("pending_task"), QStringLiteral("review"));
    store->put(unit.key, d);
    errors.append(unit.page);
    events.post(QStringLiteral("page_error"), QJsonArray{unit.page, error.message()});
    journal->log(QStringLiteral("page_skipped"),
                 record({{QStringLiteral("page"), unit.page}, {QStringLiteral("reason"), error.kind()}}));
    update(record({{QStringLiteral("errors"), errors}}));
}

void AutomaticJob::run() {
    // When the lock is taken, only an event is posted; the job record is left alone, since it may
    // describe the batch running elsewhere.
    if (!lease->acquire()) {
        events.post(QStringLiteral("blocked"), BLOCKED);
        return;
    }
    // Declared outside the try block, so the lock is still held while the handlers below write
    // their final state, and is released on every return or caught exception.
    struct Release {
        GeminiJournal &lease;
        ~Release() { lease.release(); }
    } release{*lease};
    try {
        page_key.clear();
        load_keys();
        // Options may have been changed since construction; if none are stored, the ones in memory
        // stay in force.
        if (const auto stored = store->get(QStringLiteral("@options"))) options = *stored;
        const AutomaticSettings settings = AutomaticSettings::from_options(options);
        const QString automatic_engine = options.text(QStringLiteral("auto_engine")).trimmed();
        engine.set(automatic_engine.isEmpty() ? QStringLiteral("Gemini API") : automatic_engine);
        // Falls back in two steps: the automatic editor, then the general editor engine, then
        // "Agent API".
        QString editor = options.text(QStringLiteral("auto_editor_engine")).trimmed();
        if (editor.isEmpty()) editor = options.text(QStringLiteral("editor_engine")).trimmed();
        editor_engine.set(editor.isEmpty() ? QStringLiteral("Agent API") : editor);
        pacer_ = std::make_shared<RequestPacer>(settings.auto_request_seconds, stop);
        // The lambda holds its own reference, so the pacer lives as long as the callback does.
        request_pacer = [pacer = pacer_] { (*pacer)(); };
        // Clients of an earlier batch were built with the keys of that time, so they must go after
        // the keys are reread.
        clients_.clear();
        memory_.reset();
        memory_loaded_ = false;
        reload_units();

        // Holds copies, not references: units is cleared and refilled for a single page during the
        // batch, which would leave references into it dangling.
        QList<TranslationUnit> todo;
        for (const QString &key : order) {
            const TranslationUnit &u = units[key];
            if (u.kind == QLatin1String("Page") && !is_blank(u.source) &&
                automatic_job_needed(u, draft(key), true, false, options))
                todo << u;
        }
        std::stable_sort(todo.begin(), todo.end(),
                         [](const TranslationUnit &a, const TranslationUnit &b) { return a.page < b.page; });
        QJsonArray errors;
        // Resets the count, errors and reason of the previous batch, which the merge in update()
        // would otherwise keep.
        update(record({{QStringLiteral("state"), QStringLiteral("running")},
                       {QStringLiteral("completed"), 0},
                       {QStringLiteral("total"), static_cast<int>(todo.size())},
                       {QStringLiteral("errors"), errors},
                       {QStringLiteral("reason"), QString()}}));
        for (qsizetype i = 0; i < todo.size(); ++i) {
            const TranslationUnit &unit = todo[i];
            if (stop->is_set()) throw Cancelled();
            page_key = unit.key;
            update(record({{QStringLiteral("page"), unit.page}, {QStringLiteral("completed"), static_cast<int>(i)}}));
            // Clears the pause reason left by the page before; otherwise the check after
            // translate() could blame this page for it.
            journal->update(
                record({{QStringLiteral("paused"), false}, {QStringLiteral("pause_reason"), QJsonValue()}}));
            try {
                translate(false, true);
                // A failed preparation is reported in the journal and the status line, not raised.
                const QString reason = journal->state().text(QStringLiteral("pause_reason"));
                // A changed source becomes a ValueError, which may be skipped like other page
                // errors. A failed preflight becomes a RuntimeError, which passes the inner
                // handler and ends the batch.
                if (reason == QLatin1String("source_changed")) throw core::ValueError(status.get());
                if (reason == QLatin1String("preflight_error")) throw core::RuntimeError(status.get());
            } catch (const core::ValueError &e) {
                if (!settings.auto_skip_page_errors) throw;
                skip_page(unit, e, errors);
            }
            // Counts pages dealt with, so a skipped page is included: after the third page (i = 2)
            // it reads 3.
            update(record({{QStringLiteral("completed"), static_cast<int>(i + 1)}}));
        }
        page_key.clear();
        update(record({{QStringLiteral("state"), QStringLiteral("completed")},
                       {QStringLiteral("reason"),
                        QStringLiteral("Drafts saved. Open in Translator for Review / Apply / Save.")}}));
        journal->update(
            record({{QStringLiteral("paused"), true}, {QStringLiteral("pause_reason"), QStringLiteral("completed")}}));
    } catch (const GeminiQuotaError &e) {
        // Out of quota, the batch waits instead of pausing: retry_at comes from the journal, which
        // is not marked as paused here.
        page_key.clear();
        update(record({{QStringLiteral("state"), QStringLiteral("waiting")},
                       {QStringLiteral("reason"), e.message()},
                       {QStringLiteral("retry_at"), journal->retry_time()}}));
    } catch (const core::CancelledError &) {
        page_key.clear();
        update(record({{QStringLiteral("state"), QStringLiteral("paused")},
                       {QStringLiteral("reason"), QStringLiteral("Paused; completed pages and blocks were kept.")}}));
        journal->update(
            record({{QStringLiteral("paused"), true}, {QStringLiteral("pause_reason"), QStringLiteral("manual")}}));
    } catch (const std::exception &e) {
        page_key.clear();
        // Recording the failure must not hide it, nor leave the lease held.
        try {
            update(record({{QStringLiteral("state"), QStringLiteral("paused")},
                           {QStringLiteral("reason"), core::error_text(e)}}));
            journal->update(record(
                {{QStringLiteral("paused"), true}, {QStringLiteral("pause_reason"), QStringLiteral("run_error")}}));
            journal->log(QStringLiteral("standalone_error"), record({{QStringLiteral("reason"), kind_of(e)}}));
        } catch (const std::exception &) {
            // If the store itself fails, the original error still reaches the driver as an event.
            events.post(QStringLiteral("status"), core::error_text(e));
        }
    }
}

} // namespace eklo::book::translator
