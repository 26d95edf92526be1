/*
 * Prepares and runs the translation of a book's units. RunHost::translate collects units, drafts,
 * glossary pairs, phrase memory and provider clients into one Run, and launch then passes it to
 * run_jobs. That worker takes the jobs in order: it translates paragraph by paragraph, optionally
 * edits the result and, in a pipeline, applies the edit, writing the draft to the DraftStore along
 * the way so that a stopped run can go on from there. Progress and errors travel to the host
 * through the EventQueue, and a shared StopEvent is polled between steps. Units have to be loaded
 * before terms, and terms before memory, because the later steps read what the earlier ones set.
 */
#include "eklo_book/editor/translator/translator_run.h"

#include "eklo_book/editor/translator/translator_codex_cli.h"
#include "eklo_book/editor/translator/translator_core.h"
#include "eklo_book/editor/translator/translator_language.h"
#include "eklo_book/editor/translator/translator_response.h"
#include "eklo_book/editor/translator/translator_secrets.h"
#include "eklo_book/editor/translator/translator_style.h"
#include "eklo_book/editor/translator/translator_terminology.h"
#include "eklo_book/editor/translator/translator_terms.h"
#include "eklo_book/thesaurus/thesaurus_store.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/trace_points.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace eklo::book::translator {

namespace {

// The unit kind that selected_units and automatic runs keep; units of other kinds are passed over
// there.
const QString PAGE = QStringLiteral("Page");
// Engines an automatic run accepts as translator. "Codex files" is absent because it works through
// export and import, not through requests a worker could make.
const QStringList DIRECT_ENGINES = {QStringLiteral("DeepL"), QStringLiteral("Gemini API"), QStringLiteral("Agent API"),
                                    QStringLiteral("Codex CLI"), QStringLiteral("Claude CLI")};

// The locale is fixed to English so that 1234567 reads "1,234,567" whatever the system locale is.
QString grouped(qint64 n) { return QLocale(QLocale::English).toString(n); }

// The class name of an exception from outside the suite ("std::out_of_range").
QString error_kind_name(const std::exception &e) {
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, so the owner has to release it with std::free
    // and not with delete.
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                                     &std::free);
    // Status 0 means success; otherwise the raw mangled name is returned, so the caller gets some
    // name in both cases.
    return status == 0 && name ? QString::fromLatin1(name.get()) : QString::fromLatin1(typeid(e).name());
}

// Trimming makes an option of nothing but spaces count as empty, which lets engine_name and
// editor_engine_name fall back to their defaults.
QString option_text(const JsonRecord &options, const QString &key) { return options.text(key).trimmed(); }

// There is no conversion: a missing key, the string "true" or the number 1 gives the fallback, as
// only a JSON boolean counts.
bool option_flag(const JsonRecord &options, const QString &key, bool fallback) {
    const QJsonValue v = options.value(key);
    return v.isBool() ? v.toBool() : fallback;
}

// The text cut at each paragraph break (a line break, any white space, a line break); the breaks
// are elements of their own, so element indexes stay the same for the same source.
QStringList paragraph_elements(const QString &text) {
    // The greedy white-space run takes in further line breaks, so several blank lines make one
    // break: "A\n\n\nB" gives "A", "\n\n\n", "B". With Unicode properties on, a no-break space
    // between the line breaks counts as white space too.
    static const QRegularExpression brk(QStringLiteral("\\n\\s*\\n"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList out;
    qsizetype at = 0;
    for (auto it = brk.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Text and break are added in pairs, so text stands at even indexes and breaks at odd
        // ones. run_jobs uses these indexes as the keys of saved blocks.
        out << text.mid(at, m.capturedStart() - at) << m.captured();
        at = m.capturedEnd();
    }
    // The tail is added even when it is empty, so joining the elements gives the source back
    // exactly, and a text without breaks is one element.
    out << text.mid(at);
    return out;
}

QJsonArray strings(const QStringList &list) { return QJsonArray::fromStringList(list); }

JsonRecord record(std::initializer_list<QPair<QString, QJsonValue>> members) {
    JsonRecord r;
    for (const auto &[k, v] : members) r.set(k, v);
    return r;
}

// Payload of a "work_progress" event. `done` counts steps and may be fractional inside a
// translation; `waiting` is true when posted ahead of a step and false once the step is finished.
QJsonValue progress(double done, int total, const QString &label, bool waiting) {
    return QJsonArray{done, total, label, waiting};
}

// One job of a run: the unit and its working draft.
struct Job {
    TranslationUnit unit;
    JsonRecord draft;
    // A draft marked this way is translated without phrase memory, both when the work is measured
    // in translate and when it is done in run_jobs.
    bool fresh_request() const { return draft.text(QStringLiteral("pending_task")) == QLatin1String("translate"); }
};

// What the worker takes along: values fixed before it starts.
struct Run {
    QList<Job> jobs;
    // Engine, fingerprint and revision are compared with the values stored in a draft to decide
    // whether its saved blocks may be kept.
    QString engine, model, fingerprint, revision;
    QList<TermPair> pairs;
    // Stays empty when no job has text to send; run_jobs then labels the results "Memory draft".
    TranslatorClient client;
    // Null when the run does no editing, which also lowers the number of progress steps.
    std::shared_ptr<EditorAgent> editor;
    // Empty when phrase reuse is switched off.
    std::optional<PhraseMemory> memory;
    JsonRecord options;
    bool pipeline = false, automatic = false;
    // Upper bound of the characters to send, for the DeepL quota check. Blocks already saved in a
    // draft are counted as well, hence "up to" in the message.
    qint64 characters = 0;
};

MemoryMatcher matcher_of(const std::optional<PhraseMemory> &memory) {
    return memory ? memory->matcher() : MemoryMatcher();
}

} // namespace

// ---- events

void EventQueue::post(const QString &kind, const QJsonValue &payload) {
    // The lock lets one thread post while another drains.
    std::lock_guard lock(mutex_);
    events_.append({kind, payload});
}

QList<RunEvent> EventQueue::drain() {
    std::lock_guard lock(mutex_);
    // Takes the whole list and leaves an empty one in a single locked step, so an event is handed
    // out once, in posting order, and none posted meanwhile is lost.
    return std::exchange(events_, {});
}

// ---- shared operations

QString translator_fingerprint(const QString &engine, const QString &endpoint, const QString &model,
                               const QString &memory_revision) {
    // Any change of engine, endpoint, model or memory revision changes the result. STYLE_REVISION
    // is mixed in for engines other than DeepL, so raising it makes their saved blocks stale and
    // leaves DeepL's usable.
    const QString first = digest(engine + endpoint + model + memory_revision);
    if (engine == QLatin1String("DeepL")) return first;
    return digest(first + QString::fromLatin1(STYLE_REVISION));
}

QString edit_with_agent(EditorAgent &editor, const TranslationUnit &unit, const QString &draft,
                        const QList<TermPair> &terms) {
    // Source languages other than "uk" are passed to the editor as "ru".
    const QString proposal = editor.edit(unit.source, draft, terms,
                                         unit.source_language == QLatin1String("uk") ? QStringLiteral("uk")
                                                                                     : QStringLiteral("ru"));
    // The proposal passes through two filters, and the order matters: terms are enforced on the
    // text that preserve_ukrainian returns, so the glossary has the last word.
    const QString kept = preserve_ukrainian(unit.source, draft, proposal).first;
    return enforce_editor_terms(unit.source, kept, terms);
}

// ---- host defaults

RunHost::RunHost() = default;
RunHost::~RunHost() = default;

QString RunHost::engine_name() const {
    const QString e = option_text(options, QStringLiteral("engine"));
    return e.isEmpty() ? QStringLiteral("DeepL") : e;
}

QString RunHost::editor_engine_name() const {
    const QString e = option_text(options, QStringLiteral("editor_engine"));
    return e.isEmpty() ? QStringLiteral("Agent API") : e;
}

bool RunHost::auto_agent() const { return option_flag(options, QStringLiteral("auto_agent"), false); }
bool RunHost::reuse_phrases_on() const { return option_flag(options, QStringLiteral("reuse_phrases"), false); }
bool RunHost::shared_phrases_on() const { return option_flag(options, QStringLiteral("shared_phrases"), false); }
// Unlike the other switches here, this one is on until the option is set to false.
bool RunHost::track_repeats_on() const { return option_flag(options, QStringLiteral("track_repeats"), true); }
// This default answers yes, so prepare_translation_sources goes on to new drafts without a
// question being shown.
bool RunHost::ask_yes_no(const QString &, const QString &) { return true; }

// Rebuilds entries, pairs and revision together, so that they describe the same glossary.
// refresh_memory and translate read pairs afterwards, which is why translate calls this first.
void RunHost::refresh_terms() {
    EKLO_TRACE_POINT();
    entries = thesaurus_path.isEmpty() ? QList<thesaurus::ThesaurusEntry>() : thesaurus::load_thesaurus(thesaurus_path);
    QList<TermPair> overrides;
    const QJsonObject o = options.value(QStringLiteral("overrides")).toObject();
    // An override whose value is not a string enters the list with an empty target.
    for (auto it = o.begin(); it != o.end(); ++it) overrides.append({it.key(), it.value().toString()});
    pairs = glossary_pairs(entries, overrides, options.value(QStringLiteral("preserve_term_variants")).toBool());
    // The revision stands for this set of pairs; run_jobs drops the saved blocks of a draft that
    // carries another one.
    revision = remember_terms(*store, pairs);
}

// Follows `order`, so the result has the sequence in which the repository delivered the units.
QList<TranslationUnit> RunHost::selected_units() const {
    QList<TranslationUnit> out;
    for (const QString &key : order)
        if (units[key].kind == PAGE) out << units[key];
    return out;
}

// Returns the stored draft, or a new one if none exists. If the source has changed and the rebase
// is refused, the draft comes back with its old source, and translate reports it as stale.
JsonRecord RunHost::draft(const QString &key) {
    const TranslationUnit &unit = units[key];
    JsonRecord d = store->get(key).value_or(new_draft(unit));
    if (d.value(QStringLiteral("source")) != QJsonValue(unit.source)) {
        if (const auto rebased = rebase_source_layout(d, unit.source)) {
            d = *rebased;
            // Storing only saves the next rebase: the list and the display that read here must
            // not fail over it.
            try {
                std::optional<DraftWriteLock> lock;
                if (journal) lock.emplace(*journal);
                // Without a journal the rebased draft is stored directly. When the lock is not
                // obtained, the caller still gets the rebased draft, but the store keeps the old
                // one.
                if (!lock || lock->held()) store->put(key, d);
            } catch (const std::exception &) {
            }
        }
    }
    return d;
}

QList<JsonRecord> RunHost::correction_rules() const {
    if (!correction_store) return {};
    // The book's identity narrows the rules when a repository is set; without one, no identity is
    // passed.
    return correction_store->load(repo ? std::optional<QString>(repo->identity()) : std::nullopt, true);
}

// `force` overrides the reuse setting alone. The book's saved phrases are synced before the load,
// so the memory returned reflects the book as it is saved now.
std::optional<PhraseMemory> RunHost::refresh_memory(bool force) {
    EKLO_TRACE_POINT();
    if (!force && !reuse_phrases_on()) return std::nullopt;
    const QString ns = repo->identity();
    phrase_store->sync(ns, book_id(), saved_phrases(repo->load()));
    QList<MemoryEntry> entries = phrase_store->load(ns, shared_phrases_on());
    // With this option on, phrases that conflict with the current pairs are left out, so a reused
    // phrase cannot bring in a term the glossary rejects. It needs refresh_terms to have run
    // before.
    if (options.value(QStringLiteral("preserve_term_variants")).toBool())
        entries.removeIf(
            [this](const MemoryEntry &e) { return !terminology_issues(e.source, e.target, pairs).isEmpty(); });
    return PhraseMemory(entries);
}

// An empty client tells translate to build one from the engine name; a host that returns a filled
// client has it used in place of the built-in ones.
TranslatorClient RunHost::translation_client(const QString &) { return {}; }

std::shared_ptr<EditorAgent> RunHost::agent(bool editing) {
    EKLO_TRACE_POINT();
    QString model = options.text(QStringLiteral("model"));
    // The editor's own model applies only when editing and only if it is set; otherwise editing
    // shares the translator's model.
    if (editing && !options.text(QStringLiteral("editor_model")).isEmpty())
        model = options.text(QStringLiteral("editor_model"));
    auto client = with_hooks(std::make_shared<EditorAgent>(options.text(QStringLiteral("endpoint")),
                                                           keys.value(QStringLiteral("agent")).trimmed(), model));
    // The rules are read when the client is made, so a rule changed later reaches the next client,
    // not this one.
    client->hooks.corrections = correction_rules();
    return client;
}

// Serves translation and editing alike, with the same model for both.
std::shared_ptr<EditorAgent> RunHost::gemini() {
    EKLO_TRACE_POINT();
    QString model = options.text(QStringLiteral("gemini_model"));
    if (model.trimmed().isEmpty()) model = QStringLiteral("gemini-3.5-flash-lite");
    auto client = with_hooks(std::make_shared<GeminiAgent>(keys.value(QStringLiteral("gemini")), model, stop));
    client->hooks.corrections = correction_rules();
    return client;
}

// The role selects the model option, and an empty editor model is passed on as it is, without the
// fallback to the translator's model that agent has.
std::shared_ptr<EditorAgent> RunHost::codex(bool editing) {
    EKLO_TRACE_POINT();
    auto client = with_hooks(std::make_shared<CodexCliAgent>(
        options.text(editing ? QStringLiteral("codex_editor_model") : QStringLiteral("codex_model")), stop,
        cli_options));
    client->hooks.corrections = correction_rules();
    return client;
}

std::shared_ptr<EditorAgent> RunHost::claude(bool editing) {
    EKLO_TRACE_POINT();
    auto client = with_hooks(std::make_shared<ClaudeCliAgent>(
        options.text(editing ? QStringLiteral("claude_editor_model") : QStringLiteral("claude_model")), stop,
        cli_options));
    client->hooks.corrections = correction_rules();
    return client;
}

// Names not matched here end at the general agent client. The exception for "Codex files" is
// raised during translate's preparation and is reported from there.
std::shared_ptr<EditorAgent> RunHost::editor() {
    EKLO_TRACE_POINT();
    const QString name = editor_engine_name();
    if (name == QLatin1String("Codex CLI")) return codex(true);
    if (name == QLatin1String("Claude CLI")) return claude(true);
    if (name == QLatin1String("Gemini API")) return gemini();
    if (name == QLatin1String("Codex files"))
        throw core::ValueError(QStringLiteral(
            "For Codex editing, use Edit with agent to export a task; automatic API editing is unavailable."));
    return agent(true);
}

// Runs the function on the calling thread and returns when it is finished. `busy` makes a nested
// or repeated translate return at once.
void RunHost::launch(const std::function<void()> &function) {
    busy = true;
    // A stop left over from an earlier pause would otherwise cancel the new run at its first
    // check.
    stop->clear();
    work(function);
    busy = false;
}

// Turns the outcome of a run into events. The handlers go from specific to general because C++
// takes the first one that matches. A quota stop or a pause is posted as "message", a failure as
// "error".
void RunHost::work(const std::function<void()> &function) {
    try {
        function();
        events.post(QStringLiteral("work_finished"));
    } catch (const GeminiQuotaError &e) {
        events.post(QStringLiteral("message"), e.message());
    } catch (const Cancelled &) {
        events.post(QStringLiteral("message"), QStringLiteral("Paused. Saved blocks will be reused."));
    } catch (const AgentResponseError &e) {
        // The raw answer is kept under one fixed key for later diagnosis. A failure to store it is
        // swallowed when it is a core::Error.
        try {
            store->put(QStringLiteral("@last_agent_response_error"),
                       record({{QStringLiteral("response"), e.raw_text()}, {QStringLiteral("error"), e.message()}}));
        } catch (const core::Error &) {
            // the run's own error is the one to show
        }
        events.post(QStringLiteral("error"), e.message());
    } catch (const core::Error &e) {
        events.post(QStringLiteral("error"), e.message());
    } catch (const std::exception &e) {
        events.post(QStringLiteral("error"), QString::fromUtf8(e.what()));
    }
    // Posted after success and after each handled failure, so the host can rely on it to end its
    // waiting state; "work_finished" comes only with success.
    events.post(QStringLiteral("done"));
}

// Returns the error text, empty on success. If the store cannot be read, the three keys are still
// looked up, with an empty map in place of the stored values.
QString RunHost::load_keys(const QString &path) {
    QMap<QString, QString> stored;
    QString message;
    try {
        stored = SecretStore(path).load();
    } catch (const core::Error &e) {
        message = e.message();
    }
    for (const char *name : {"deepl", "agent", "gemini"})
        keys.insert(QString::fromLatin1(name), provider_key(stored, QString::fromLatin1(name)));
    return message;
}

// The journal is updated before the stop is set, so the reason "manual" is already recorded when
// the worker reacts. The stop is a request: run_jobs ends at its next check, not at once.
void RunHost::pause_translation() {
    journal->update(record({{QStringLiteral("paused"), true}, {QStringLiteral("pause_reason"), "manual"}}));
    journal->log(QStringLiteral("pause_requested"));
    stop->set();
}

void RunHost::reload_units() {
    EKLO_TRACE_POINT();
    // Loaded before the members are cleared, so a failing load leaves the present order and units
    // as they were.
    const QList<TranslationUnit> fresh = repo->load();
    order.clear();
    units.clear();
    for (const TranslationUnit &u : fresh) {
        order << u.key;
        units.insert(u.key, u);
    }
}

// Brings the units up to date and resets the drafts of selected texts whose wording changed. False
// means the user declined; in that case, as with the exceptions raised here, neither the units nor
// the drafts have been touched.
bool RunHost::prepare_translation_sources() {
    EKLO_TRACE_POINT();
    // Taken before `order` and `units` are rebuilt, since it reads both.
    const QList<TranslationUnit> selected = selected_units();
    const QList<TranslationUnit> fresh = repo->load();
    QMap<QString, TranslationUnit> by_key;
    for (const TranslationUnit &u : fresh) by_key.insert(u.key, u);
    QList<TranslationUnit> changed;
    for (const TranslationUnit &s : selected) {
        if (!by_key.contains(s.key))
            throw core::ValueError(QStringLiteral("A selected text was removed from the book. Reload the page list."));
        const TranslationUnit &u = by_key[s.key];
        const JsonRecord d = store->get(u.key).value_or(new_draft(u));
        // A difference that rebase_source_layout can carry over does not count as a change;
        // draft() performs that rebase later.
        if (d.value(QStringLiteral("source")) != QJsonValue(u.source) && !rebase_source_layout(d, u.source))
            changed << u;
    }
    if (!changed.isEmpty()) {
        QStringList pages;
        for (const TranslationUnit &u : changed) pages << QString::number(u.page);
        const QString question =
            QStringLiteral("The Russian source changed for %1 selected texts (pages: %2).\n\nStart new translation "
                           "drafts using the latest Russian text?\nPrevious drafts and editor proposals remain in "
                           "Draft → Saved versions. The saved book translation stays unchanged until Save.")
                .arg(changed.size())
                .arg(pages.join(QStringLiteral(", ")));
        if (!ask_yes_no(QStringLiteral("Russian source changed — translate again?"), question)) return false;
    }
    // The new drafts are written under the book lock, as the carried-over ones are: a job running in
    // another window may have finished some of these texts meanwhile.
    std::optional<DraftWriteLock> lock;
    // The lock is taken only if drafts will be written, and it is held to the end of the function
    // so that it covers the puts below.
    if (!changed.isEmpty() && journal) lock.emplace(*journal);
    if (lock && !lock->held())
        throw core::RuntimeError(
            QStringLiteral("This book is already being processed in another window. Please wait or pause that task."));
    order.clear();
    units.clear();
    for (const TranslationUnit &u : fresh) {
        order << u.key;
        units.insert(u.key, u);
    }
    // The emptied text makes translate see the unit as work to do.
    for (const TranslationUnit &u : changed) {
        JsonRecord d = new_draft(u);
        d.set(QStringLiteral("text"), QString());
        d.set(QStringLiteral("status"), QStringLiteral("Not translated"));
        store->put(u.key, d);
    }
    units_changed();
    return true;
}

// ---- the run

namespace {

// The worker's body; every value it reads was fixed before it started.
void run_jobs(Run &run, DraftStore &store, GeminiJournal &journal, EventQueue &events, const StopEvent &stop) {
    // A pipeline has three steps per job (translate, edit, apply), a run with an editor two, a
    // plain one one. Four jobs in a pipeline make a total of 12, and the third job starts at 6.
    const int steps = run.pipeline ? 3 : run.editor ? 2 : 1;
    const int n = static_cast<int>(run.jobs.size());
    const int total = n * steps;
    events.post(QStringLiteral("work_progress"),
                progress(0, total, QStringLiteral("Translation: preparing provider"), true));
    const bool provider = static_cast<bool>(run.client);
    std::optional<QString> glossary_id;
    if (run.client.deepl) {
        DeepL &deepl = *run.client.deepl;
        const QJsonObject usage = deepl.usage().toObject();
        // The check is skipped when the service reports no numeric limit. With a limit of 500000
        // and 480000 used, 20000 remain, so a run of 25000 characters ends here, before a text is
        // sent.
        if (usage.value(QStringLiteral("character_limit")).isDouble()) {
            const qint64 remaining = static_cast<qint64>(usage.value(QStringLiteral("character_limit")).toDouble()) -
                                     static_cast<qint64>(usage.value(QStringLiteral("character_count")).toDouble());
            if (run.characters > remaining)
                throw core::RuntimeError(
                    QStringLiteral("DeepL quota is too small: %1 characters remain; up to %2 selected.")
                        .arg(grouped(remaining), grouped(run.characters)));
        }
        // Ties the stored glossary to the service address, the account key and the set of pairs; a
        // change in one of them leads to a new glossary. Digests keep the key itself out of the
        // entry name.
        const QString entry_key = QStringLiteral("@glossary:") + digest(deepl.base) + digest(deepl.key) + run.revision;
        if (const auto entry = store.get(entry_key); entry && !entry->text(QStringLiteral("id")).isEmpty()) {
            glossary_id = entry->text(QStringLiteral("id"));
            // The stored id may no longer exist on the server. A 404 clears it, so that a new
            // glossary is created below; other errors end the run.
            try {
                deepl.request("GET", QStringLiteral("/v3/glossaries/") + *glossary_id);
            } catch (const core::Error &e) {
                if (!e.message().contains(QLatin1String("HTTP 404"))) throw;
                glossary_id.reset();
            }
        }
        if (!run.pairs.isEmpty() && !glossary_id) {
            glossary_id = deepl.glossary(run.pairs);
            QJsonArray pairs;
            for (const TermPair &p : run.pairs) pairs.append(QJsonArray{p.first, p.second});
            store.put(entry_key, record({{QStringLiteral("id"), glossary_id.value_or(QString())},
                                         {QStringLiteral("pairs"), pairs}}));
        }
    }
    for (int i = 1; i <= n; ++i) {
        Job &job = run.jobs[i - 1];
        const TranslationUnit &unit = job.unit;
        JsonRecord &d = job.draft;
        // The reference keeps the empty temporary alive for this pass of the loop. Since both
        // sides of the choice below are then lvalues of one type, run.memory is referred to and
        // not copied.
        const std::optional<PhraseMemory> &no_memory = std::nullopt;
        const std::optional<PhraseMemory> &memory = job.fresh_request() ? no_memory : run.memory;
        const MemoryMatcher matcher = matcher_of(memory);
        if (stop.is_set()) throw Cancelled();
        const int base = (i - 1) * steps;
        journal.set_context(QStringLiteral("page"), unit.page);
        journal.set_context(QStringLiteral("block"), 0);
        // Phase and model are set again for each job, because editing the previous one left its
        // own values in the context.
        journal.set_context(QStringLiteral("phase"), QStringLiteral("translation"));
        journal.set_context(QStringLiteral("model"), run.model);
        QJsonObject blocks = d.value(QStringLiteral("blocks")).toObject();
        journal.log(QStringLiteral("page_start"), record({{QStringLiteral("saved_blocks"), blocks.size()}}));
        // In a pipeline or automatic run, a draft that already has text skips translation and goes
        // straight to validation and editing. A plain run translates again, as translate lets such
        // a draft through only with a pending request.
        const bool reused = (run.pipeline || run.automatic) && !is_blank(d.text(QStringLiteral("text")));
        // Blocks made with another glossary, engine or fingerprint are dropped, so that one page
        // is not pieced together from different sources. If blocks 0 and 2 came from DeepL and the
        // run uses Gemini API, the page starts again at block 0. A draft without an engine or
        // fingerprint is not rejected for that.
        if (d.text(QStringLiteral("glossary")) != run.revision ||
            (d.contains(QStringLiteral("engine")) && d.text(QStringLiteral("engine")) != run.engine) ||
            (d.contains(QStringLiteral("translator_fingerprint")) &&
             d.text(QStringLiteral("translator_fingerprint")) != run.fingerprint)) {
            blocks = QJsonObject();
            d.set(QStringLiteral("blocks"), blocks);
        }
        // Set for reused text as well, since its term issues are worked out again below with this
        // run's pairs.
        d.set(QStringLiteral("glossary"), run.revision);
        if (!reused) {
            // Recorded only for text this run translates; reused text keeps the identity of the
            // engine that made it.
            d.set(QStringLiteral("engine"), run.engine);
            d.set(QStringLiteral("translator_model"), run.model);
            d.set(QStringLiteral("translator_fingerprint"), run.fingerprint);
            QStringList replacements;
            if (memory)
                for (const MemoryHit &hit : memory->matches(unit.source)) replacements << hit.replacement;
            d.set(QStringLiteral("memory_replacements"), strings(replacements));
            const QStringList elements = paragraph_elements(unit.source);
            int m = 0;
            // `m` counts the elements with text, and `k` numbers them from 1 for display, while
            // `e` is the storage key. For "A\n\nB" the blocks shown as 1 and 2 are stored as "0"
            // and "2".
            for (const QString &e : elements) m += is_blank(e) ? 0 : 1;
            int k = 0;
            for (qsizetype e = 0; e < elements.size(); ++e) {
                if (is_blank(elements[e])) continue;
                ++k;
                const QString index = QString::number(e);
                // This is how a paused page resumes: blocks from an earlier run are skipped,
                // though `k` has already counted them, so the numbering stays true.
                if (blocks.contains(index)) continue;
                if (stop.is_set()) throw Cancelled();
                // The fraction places the block within the translation step: with base 6, block 3
                // of 4 shows 6.5 before the request and 6.75 after it.
                events.post(QStringLiteral("work_progress"),
                            progress(base + double(k - 1) / m, total,
                                     QStringLiteral("Translation: page %1/%2, block %3/%4").arg(i).arg(n).arg(k).arg(m),
                                     true));
                journal.set_context(QStringLiteral("block"), k);
                const Spans spans = translation_spans(elements[e], matcher);
                QString result;
                // Stays 0 when no request is made, and for the agent clients, which return text
                // alone.
                qint64 billed = 0;
                try {
                    // Nothing is left to translate once the matched and fixed parts are taken out,
                    // so the block is put together without a request.
                    if (spans.texts.isEmpty()) {
                        result = assemble_spans(spans.parts, QStringList());
                    } else if (run.client.custom) {
                        std::tie(result, billed) = run.client.custom(elements[e], unit.source, matcher);
                    } else if (run.client.deepl) {
                        std::tie(result, billed) = run.client.deepl->translate(elements[e], unit.source, glossary_id,
                                                                               matcher);
                    } else {
                        result = run.client.agent->translate(elements[e], run.pairs, matcher);
                    }
                } catch (const ProtectedTranslationError &error) {
                    // The rejected answer is saved with the draft before the run ends. "block" is
                    // the element index here, while the message uses the displayed number: the
                    // third paragraph of a text that starts with a word is 4 here and 3 there.
                    d.set(QStringLiteral("failed_translation"),
                          QJsonObject{{QStringLiteral("page"), unit.page},
                                      {QStringLiteral("block"), static_cast<int>(e)},
                                      {QStringLiteral("source"), error.source},
                                      {QStringLiteral("candidate"), error.candidate},
                                      {QStringLiteral("issues"), strings(error.issues)},
                                      {QStringLiteral("model"), run.model}});
                    store.put(unit.key, d);
                    throw core::ValueError(QStringLiteral("Page %1, block %2: %3\nThe rejected response was saved "
                                                          "for diagnosis.")
                                               .arg(unit.page)
                                               .arg(k)
                                               .arg(error.message()));
                }
                blocks.insert(index, result);
                d.set(QStringLiteral("blocks"), blocks);
                // Adds to the amount from earlier runs, so a page finished in several sittings
                // shows the sum.
                d.set(QStringLiteral("billed"),
                      static_cast<double>(static_cast<qint64>(d.value(QStringLiteral("billed")).toDouble()) + billed));
                d.set(QStringLiteral("status"), QStringLiteral("In progress"));
                store.put(unit.key, d); // each block is kept before the next request
                events.post(QStringLiteral("work_progress"),
                            progress(base + double(k) / m, total,
                                     QStringLiteral("Translation: page %1/%2").arg(i).arg(n), false));
            }
            QString text;
            for (qsizetype e = 0; e < elements.size(); ++e) {
                const QString index = QString::number(e);
                // Breaks and blank elements have no saved block and are copied from the source,
                // which keeps the paragraph spacing exactly as it was.
                text += blocks.contains(index) ? blocks.value(index).toString() : elements[e];
            }
            text = preserve_term_initials(unit.source, text, run.pairs);
            // Keeps the translation apart from "text", which an applied edit replaces later.
            d.set(run.engine == QLatin1String("DeepL") ? QStringLiteral("deepl") : QStringLiteral("agent_translation"),
                  text);
            d.set(QStringLiteral("text"), text);
            // The mark is cleared once the whole page is assembled. If the run stops midway, the
            // page still counts as a fresh request next time and continues without phrase memory.
            if (job.fresh_request()) {
                d.remove(QStringLiteral("pending_task"));
                d.remove(QStringLiteral("task_started"));
            }
        }
        // Translated and reused text both pass through here, so issues are computed with the
        // current checks and pairs.
        const QString text = d.text(QStringLiteral("text"));
        const QStringList issues = validate(unit.source, text);
        d.set(QStringLiteral("issues"), strings(issues));
        d.set(QStringLiteral("term_issues"), strings(terminology_issues(unit.source, text, run.pairs)));
        // Issues outrank the origin of the text. "Memory draft" depends on the whole run having no
        // client; if one job needed a provider, a page filled purely from memory is also labelled
        // by engine, as in "DeepL draft".
        d.set(QStringLiteral("status"), !issues.isEmpty() ? QStringLiteral("Needs review")
                                        : !provider       ? QStringLiteral("Memory draft")
                                                          : run.engine + QStringLiteral(" draft"));
        store.put(unit.key, d);
        events.post(QStringLiteral("progress"), QStringLiteral("%1/%2 · page %3 saved").arg(i).arg(n).arg(unit.page));
        if (!reused)
            journal.log(QStringLiteral("page_saved"), record({{QStringLiteral("needs_review"), !issues.isEmpty()}}));
        // Pipeline and automatic runs end at the first page with issues, whose draft has just been
        // stored. A plain run goes on to the next page and merely skips editing this one.
        if ((run.pipeline || run.automatic) && !issues.isEmpty())
            throw core::ValueError(QStringLiteral("Page %1: ").arg(unit.page) + issues.join(QStringLiteral("; ")));

        // The editor was created if a single job wanted it, so an automatic run has to ask again
        // for this unit.
        const bool edit_here = run.editor && issues.isEmpty() && !stop.is_set() &&
                               (!run.automatic || automatic_task_enabled(unit, run.options, QStringLiteral("edit")));
        if (!edit_here) {
            if (run.pipeline && stop.is_set()) throw Cancelled(); // the pending edit is skipped by the pause
            continue;
        }
        journal.set_context(QStringLiteral("phase"), QStringLiteral("editing"));
        journal.set_context(QStringLiteral("model"), run.editor->model);
        journal.set_context(QStringLiteral("block"), 0);
        journal.log(QStringLiteral("editing_start"));
        events.post(QStringLiteral("work_progress"),
                    progress(base + 1, total, QStringLiteral("Editing: page %1/%2").arg(i).arg(n), true));
        const QString proposal = edit_with_agent(*run.editor, unit, text, run.pairs);
        // The proposal goes beside the translation and leaves "text" as it is; that changes only
        // in the pipeline part below.
        d.set(QStringLiteral("agent"), proposal);
        d.set(QStringLiteral("agent_glossary"), run.revision);
        d.set(QStringLiteral("agent_term_issues"), strings(terminology_issues(unit.source, proposal, run.pairs)));
        // A different pending task is left in place, as editing does not fulfil it.
        if (d.text(QStringLiteral("pending_task")) == QLatin1String("edit")) d.remove(QStringLiteral("pending_task"));
        d.set(QStringLiteral("editor_model"), run.editor->model);
        const QStringList agent_issues = validate(unit.source, proposal);
        d.set(QStringLiteral("agent_issues"), strings(agent_issues));
        d.set(QStringLiteral("status"), QStringLiteral("Agent review"));
        store.put(unit.key, d);
        journal.log(QStringLiteral("editing_saved"),
                    record({{QStringLiteral("needs_review"), !agent_issues.isEmpty()}}));
        // An automatic run ends here with the proposal stored. A pipeline goes on, because it
        // judges the normalized text below and not the raw proposal.
        if (run.automatic && !agent_issues.isEmpty())
            throw core::ValueError(QStringLiteral("Page %1: editor proposal saved for review. ").arg(unit.page) +
                                   agent_issues.join(QStringLiteral("; ")));
        events.post(QStringLiteral("work_progress"),
                    progress(base + 2, total, QStringLiteral("Editing: page %1/%2").arg(i).arg(n), false));
        if (!run.pipeline) continue;
        // Normalizing yields a new text, so it is validated by itself before it may replace the
        // draft's text.
        const QString applied = normalize_editor_text(unit.source, proposal, text);
        const QStringList apply_issues = validate(unit.source, applied);
        if (!apply_issues.isEmpty())
            throw core::ValueError(
                QStringLiteral("Page %1: editor proposal was kept for Review changes; not applied. ").arg(unit.page) +
                apply_issues.join(QStringLiteral("; ")));
        // Last check before "text" is overwritten; a pause up to this point leaves the translation
        // in place and the proposal saved.
        if (stop.is_set()) throw Cancelled();
        // Holds the text from before the first applied edit; a later pass does not replace it.
        if (!d.contains(QStringLiteral("repeat_base"))) d.set(QStringLiteral("repeat_base"), text);
        d.set(QStringLiteral("text"), applied);
        d.set(QStringLiteral("agent"), applied);
        d.set(QStringLiteral("status"), QStringLiteral("Edited"));
        // Both lists can be emptied because `applied` has just passed validation and now serves as
        // text and as proposal.
        d.set(QStringLiteral("issues"), QJsonArray());
        d.set(QStringLiteral("agent_issues"), QJsonArray());
        d.set(QStringLiteral("term_issues"), strings(terminology_issues(unit.source, applied, run.pairs)));
        QJsonArray still;
        // Reused phrases the editor reworded are taken off the list; those still found word for
        // word remain.
        for (const QJsonValue &r : d.value(QStringLiteral("memory_replacements")).toArray())
            if (applied.contains(r.toString())) still.append(r);
        d.set(QStringLiteral("memory_replacements"), still);
        store.put(unit.key, d);
        events.post(QStringLiteral("work_progress"),
                    progress(base + 3, total, QStringLiteral("Applied to draft: page %1/%2").arg(i).arg(n), false));
    }
    // Catches a stop that came during the last job, so the run ends as paused and not as finished.
    if (stop.is_set()) throw Cancelled();
}

} // namespace

// Does the preparation on the calling thread, then hands the finished Run to launch. It returns
// without effect while a run is busy, and a plain run with "Codex files" becomes an export. In
// both modes, std::exception failures during preparation are handled here and do not reach the
// caller.
void RunHost::translate(bool pipeline, bool automatic) {
    if (busy) return;
    if (!automatic && !pipeline && engine_name() == QLatin1String("Codex files")) {
        export_codex(QStringLiteral("translate"));
        return;
    }
    save_current();
    // Shared so that the function given to launch can own it: std::function has to be copyable,
    // and the Run must last as long as the worker.
    auto run = std::make_shared<Run>();
    run->pipeline = pipeline;
    run->automatic = automatic;
    QJsonArray where;
    try {
        where = error_location();
        // An automatic run cannot ask, so it reloads the units and leaves changed sources to the
        // stale check below. Otherwise a false result means the user declined, and the run ends
        // quietly.
        if (automatic) {
            reload_units();
        } else if (!prepare_translation_sources()) {
            return;
        }
        where = error_location();
        refresh_terms();
        where = error_location();
        run->memory = refresh_memory();
        run->options = options;

        where = error_location();
        QList<TranslationUnit> considered;
        for (const QString &key : order) {
            const TranslationUnit &u = units[key];
            // An automatic run considers the non-blank pages of the whole book. The others are cut
            // down to the selection below, and a plain run also leaves out Ukrainian sources,
            // which a pipeline keeps.
            if (automatic) {
                if (u.kind == PAGE && !is_blank(u.source)) considered << u;
            } else if (pipeline || u.source_language != QLatin1String("uk")) {
                considered << u;
            }
        }
        if (!automatic) {
            const QList<TranslationUnit> chosen = selected_units();
            QSet<QString> keys_chosen;
            for (const TranslationUnit &u : chosen) keys_chosen.insert(u.key);
            considered.removeIf([&](const TranslationUnit &u) { return !keys_chosen.contains(u.key); });
        } else {
            // Stable, so units on the same page keep their order in the book.
            std::stable_sort(considered.begin(), considered.end(),
                             [](const TranslationUnit &a, const TranslationUnit &b) { return a.page < b.page; });
        }
        for (const TranslationUnit &u : considered) {
            if (automatic && !automatic_job_needed(u, store->get(u.key), true, false, options)) continue;
            const JsonRecord d = prepare_requested_translation(u, draft(u.key));
            // A plain run leaves existing text alone unless a new translation was requested for
            // it.
            if (!automatic && !pipeline && !is_blank(d.text(QStringLiteral("text"))) &&
                d.text(QStringLiteral("pending_task")) != QLatin1String("translate"))
                continue;
            run->jobs.append({u, d});
        }
        if (run->jobs.isEmpty()) {
            if (automatic) {
                journal->update(record({{QStringLiteral("paused"), true}}));
                journal->log(QStringLiteral("nothing_to_process"));
            }
            set_status(QStringLiteral(
                "No pending tasks in the selected scope. Existing drafts and editor proposals were kept."));
            return;
        }
        // draft() has already rebased what it could, so a source that still differs could not be
        // carried over. The pages are collected first, so that one message names them together.
        QStringList stale;
        for (const Job &job : run->jobs)
            if (job.draft.value(QStringLiteral("source")) != QJsonValue(job.unit.source))
                stale << QString::number(job.unit.page);
        if (!stale.isEmpty()) {
            where = error_location();
            throw SourceChangedError(QStringLiteral("Source changed in unfinished drafts on pages: %1. Use Sync book "
                                                    "layout for formatting changes; review text changes separately.")
                                         .arg(stale.join(QStringLiteral(", "))));
        }

        where = error_location();
        const AutomaticSettings settings = AutomaticSettings::from_options(options);
        run->engine = automatic ? settings.auto_engine : engine_name();
        if (automatic && !DIRECT_ENGINES.contains(run->engine))
            throw core::ValueError(QStringLiteral("Select a direct translator in Automatic settings."));

        // A provider is needed only if a draft has no text and phrase memory does not cover its
        // source. If this stays false, no translation client is created and no key is used.
        bool needed = false;
        for (const Job &job : run->jobs)
            if (is_blank(job.draft.text(QStringLiteral("text"))) &&
                !translation_spans(job.unit.source, job.fresh_request() ? MemoryMatcher() : matcher_of(run->memory))
                     .texts.isEmpty())
                needed = true;
        if (pipeline && needed && run->engine == QLatin1String("Codex files"))
            throw core::ValueError(
                QStringLiteral("This automatic task needs an API translator. Codex files use export/import."));

        where = error_location();
        if (needed) {
            TranslatorClient client = translation_client(run->engine);
            if (!client) {
                if (run->engine == QLatin1String("DeepL")) {
                    client.deepl = with_hooks(std::make_shared<DeepL>(keys.value(QStringLiteral("deepl")), stop));
                    client.deepl->hooks.corrections = correction_rules();
                } else if (run->engine == QLatin1String("Gemini API")) {
                    client.agent = gemini();
                } else if (run->engine == QLatin1String("Codex CLI")) {
                    client.agent = codex();
                } else if (run->engine == QLatin1String("Claude CLI")) {
                    client.agent = claude();
                } else {
                    client.agent = agent();
                }
            }
            // The client gets the same pairs that run_jobs later uses for its term checks.
            if (client.deepl) client.deepl->term_pairs = pairs;
            if (client.agent) {
                // Both values go into the fingerprint below, so they have to be copied before it
                // is computed.
                client.model = client.agent->model;
                client.endpoint = client.agent->endpoint;
            }
            run->client = client;
        }

        where = error_location();
        bool editing = false;
        if (automatic) {
            for (const Job &job : run->jobs)
                editing = editing || automatic_task_enabled(job.unit, options, QStringLiteral("edit"));
        } else {
            editing = pipeline || auto_agent();
        }
        if (editing) {
            // Empty for other runs and when the option is unset; the editor chosen in the host's
            // general settings is then used.
            const QString by_name = automatic ? option_text(options, QStringLiteral("auto_editor_engine")) : QString();
            if (automatic && !by_name.isEmpty() && by_name != QLatin1String("Gemini API") &&
                by_name != QLatin1String("Agent API") && by_name != QLatin1String("Codex CLI") &&
                by_name != QLatin1String("Claude CLI"))
                throw core::ValueError(QStringLiteral("Select a direct editor in Automatic settings."));
            // After the check above, a name that is neither empty nor matched by the first three
            // branches can only be "Agent API".
            if (by_name == QLatin1String("Gemini API")) run->editor = gemini();
            else if (by_name == QLatin1String("Codex CLI")) run->editor = codex(true);
            else if (by_name == QLatin1String("Claude CLI")) run->editor = claude(true);
            else if (!by_name.isEmpty()) run->editor = agent(true);
            else run->editor = editor();
        }

        // The callback captures a plain pointer, so the host's journal has to outlive the clients
        // that report through it.
        GeminiJournal *log = journal.get();
        auto report = [log](const QVariantMap &fields) {
            log->report(JsonRecord::from_json(
                QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(fields)).toJson(QJsonDocument::Compact))));
        };
        std::function<void()> pacer;
        if (automatic) {
            // A pacer supplied by the host takes precedence over the one built from the settings.
            if (request_pacer) {
                pacer = request_pacer;
            } else {
                auto own = std::make_shared<RequestPacer>(AutomaticSettings::from_options(options).auto_request_seconds,
                                                          stop);
                // The copies of this function share one pacer, so translator and editor requests
                // are spaced together and not separately.
                pacer = [own] { (*own)(); };
            }
        }
        for (ProviderHooks *hooks :
             {run->client.deepl ? &run->client.deepl->hooks : nullptr,
              run->client.agent ? &run->client.agent->hooks : nullptr, run->editor ? &run->editor->hooks : nullptr}) {
            if (!hooks) continue;
            hooks->report = report;
            if (pacer) hooks->request_pacer = pacer;
        }

        // The DeepL client built above sets no model name, so the engine's name stands in for it.
        run->model = run->client.model.isEmpty() ? QStringLiteral("DeepL") : run->client.model;
        // Includes the memory revision: when the phrases change, blocks saved with the old ones
        // are not mixed with new ones.
        run->fingerprint = translator_fingerprint(run->engine, run->client.endpoint, run->model,
                                                  run->memory ? run->memory->revision() : QString());
        run->pairs = pairs;
        run->revision = revision;

        qint64 phrases = 0;
        for (const Job &job : run->jobs) {
            const MemoryMatcher m = job.fresh_request() ? MemoryMatcher() : matcher_of(run->memory);
            // Drafts that already have text add nothing to the character count, though their
            // phrases are still counted below for the status line.
            if (is_blank(job.draft.text(QStringLiteral("text"))))
                for (const QString &t : translation_spans(job.unit.source, m).texts) run->characters += t.size();
            if (!job.fresh_request() && run->memory) phrases += run->memory->matches(job.unit.source).size();
        }
        set_status(QStringLiteral("Preparing %1 texts, %2 editable characters; reusing %3 phrases…")
                       .arg(run->jobs.size())
                       .arg(grouped(run->characters))
                       .arg(phrases));
    } catch (const std::exception &e) {
        // Any failure of the preparation ends it here, not only the suite's own errors: nothing
        // may escape into the window's event handler. The step of this function that failed, then
        // the traced functions the failure came through.
        for (const QJsonValue &frame : core::failure_frames_json()) where.append(frame);
        // The suite's own errors carry a kind; for others the class name is used.
        const auto *known = dynamic_cast<const core::Error *>(&e);
        const QString message = core::error_text(e);
        // A plain run shows the error in a dialog. An automatic run records the pause, its reason
        // and the location in the journal and puts the message in the status line.
        if (!automatic) {
            show_error(QStringLiteral("Translator"), message);
            return;
        }
        const bool source = dynamic_cast<const SourceChangedError *>(&e) != nullptr;
        journal->update(record({{QStringLiteral("paused"), true},
                                {QStringLiteral("pause_reason"),
                                 source ? QStringLiteral("source_changed") : QStringLiteral("preflight_error")}}));
        journal->log(
            QStringLiteral("preflight_error"),
            record({{QStringLiteral("reason"), known ? QString::fromLatin1(known->kind()) : error_kind_name(e)},
                    {QStringLiteral("location"), where}}));
        set_status(message);
        return;
    }

    // Acquired after the preparation, so the early returns above have no hold on the journal to
    // give back.
    if (!journal->acquire()) {
        set_status(
            QStringLiteral("This book is already being processed in another window. Please wait or pause that task."));
        return;
    }
    // Starts from an empty context, so the page and block of an earlier run do not appear in this
    // run's entries.
    journal->context = JsonRecord();
    journal->context.set(QStringLiteral("book"), book_id());
    journal->context.set(QStringLiteral("model"), run->model);
    // The worker gets its own handles and does not go through the host's members. Store and stop
    // event are shared; journal and queue are plain pointers, so the host has to outlive the run.
    std::shared_ptr<DraftStore> drafts = store;
    GeminiJournal *log = journal.get();
    EventQueue *queue = &events;
    std::shared_ptr<const StopEvent> stop_event = stop;
    launch([run, drafts, log, queue, stop_event, automatic] {
        log->run([&] { run_jobs(*run, *drafts, *log, *queue, *stop_event); }, automatic);
    });
}

} // namespace eklo::book::translator
