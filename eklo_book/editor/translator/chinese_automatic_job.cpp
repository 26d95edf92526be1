/*
 * Translates a Chinese book's pages and then edits the English and Ukrainian texts, unattended and
 * in batches. run() holds a lease for its whole length, loads keys and options, and calls the
 * phases in that order; each phase reads the book afresh, so editing sees what translation has
 * just written. Progress lives in the draft store: a digest kept for each handled page decides
 * what is still due, which lets a stopped run go on where it ended. The job record and the posted
 * events tell the window about state, errors and progress.
 */
#include "eklo_book/editor/translator/chinese_automatic_job.h"

#include "eklo_book/editor/translator/translator_codex_cli.h"
#include "eklo_book/editor/translator/translator_models.h"
#include "eklo_book/editor/translator/translator_secrets.h"
#include "eklo_core/error_text.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace eklo::book::workflows {

// The batch operations of the shared Chinese core, as the automatic job runs them.
class ChineseBatchRunner {
public:
    static QList<QList<PageItem>> batches(const QList<PageItem> &pages, int size, int max_chars) {
        return TranslationBatches::batches(pages, size, max_chars);
    }
    static BatchResult translate_batch(translator::EditorAgent &agent, const QList<PageItem> &batch,
                                       const QList<GlossaryEntry> &glossary) {
        return TranslationBatches::translate_batch(agent, batch, glossary);
    }
    static BatchResult edit_batch(translator::EditorAgent &agent, const QList<PageItem> &batch,
                                  const QList<GlossaryEntry> &glossary, const QStringList &languages) {
        return TranslationBatches::edit_batch(agent, batch, glossary, languages);
    }
};

} // namespace eklo::book::workflows

namespace eklo::book::translator {

using workflows::ChineseBatchRunner;
using workflows::LanguageTexts;
using workflows::PageItem;
using workflows::text_digest;

namespace {

// A second limit on a batch beside the number of pages taken from the options; both phases use it.
constexpr int MAX_BATCH_CHARS = 1600;
const QString BLOCKED = QStringLiteral("This book is already being processed in another window.");
const QString FAILED_PAGE = QStringLiteral(
    "A page failed validation; see the activity list. Enable skipping to continue past such pages.");

JsonRecord record(std::initializer_list<QPair<QString, QJsonValue>> members) {
    JsonRecord r;
    for (const auto &[k, v] : members) r.set(k, v);
    return r;
}

QJsonObject object_of(const JsonRecord &r) { return QJsonDocument::fromJson(r.to_json().toUtf8()).object(); }

QJsonObject issues_json(const workflows::Issues &issues) {
    QJsonObject o;
    for (const auto &[language, messages] : issues) o.insert(language, QJsonArray::fromStringList(messages));
    return o;
}

QJsonObject texts_json(const workflows::Texts &texts) {
    QJsonObject o;
    for (const auto &[language, text] : texts) o.insert(language, text);
    return o;
}

// Puts the messages of all languages on one line for the activity list, for example "en: too
// short, digits differ; uk: empty".
QString summary(const workflows::Issues &issues) {
    QStringList parts;
    for (const auto &[language, messages] : issues) parts << language + QStringLiteral(": ") + messages.join(", ");
    return parts.join(QStringLiteral("; "));
}

// The batch must hold at least one page, since its first and last are read unchecked. A batch of
// page 12 alone shows "12–12".
QString range_text(const QString &verb, const QList<PageItem> &batch) {
    return QStringLiteral("%1 pages %2–%3…").arg(verb).arg(batch.front().page).arg(batch.back().page);
}

QString kind_of(const std::exception &e) {
    const auto *known = dynamic_cast<const core::Error *>(&e);
    return known ? QString::fromLatin1(known->kind()) : QStringLiteral("RuntimeError");
}

TranslationUnit page_unit(int page) {
    TranslationUnit u;
    u.kind = QStringLiteral("Page");
    u.page = page;
    return u;
}

// Joins the texts in the order of the languages, so the digest depends on the selection as well as
// on the text. For "Kick" and "Удар" it covers "KickУдар" with both languages and "Удар" with
// Ukrainian alone; changing the selection therefore makes edited pages due again.
QString current_texts_digest(const workflows::SourceRecord &r, const QStringList &languages) {
    QString joined;
    for (const QString &language : languages)
        joined += language == u"en" ? r.previous_en : language == u"uk" ? r.previous_uk : QString();
    return text_digest(joined);
}

QString current_text(const workflows::SourceRecord &r, const QString &language) {
    return language == u"en" ? r.previous_en : language == u"uk" ? r.previous_uk : r.cn_raw;
}

} // namespace

// Needs at least one Chinese page text and not a single Russian one. GROUP BY returns no row for a
// language without texts, so its counter keeps the starting 0. The rollback ends the transaction
// of this plain read.
bool is_chinese_book(TranslationRepository &repository) {
    return repository.connection([&](BooksScope &scope) {
        int cn = 0, ru = 0;
        for (const Row &row :
             scope.connection
                 ->execute(QStringLiteral("SELECT t.language, COUNT(*) FROM %1page_translations t JOIN %1book_pages p "
                                          "ON p.page_id = t.page_id WHERE p.book_id = ? AND t.language IN ('cn', 'ru') "
                                          "GROUP BY t.language")
                               .arg(scope.prefix),
                           {repository.book_id()})
                 .fetchall())
            (row[0].toString() == u"cn" ? cn : ru) = row[1].toInt();
        scope.connection->rollback();
        return cn > 0 && ru == 0;
    });
}

const QStringList &ChineseAutomaticJob::ENGINES() {
    static const QStringList engines = {QStringLiteral("Agent API"), QStringLiteral("Gemini API"),
                                        QStringLiteral("Codex CLI"), QStringLiteral("Claude CLI")};
    return engines;
}

// The parameter repository is empty once repo is initialised, so the body works through repo. The
// status and clock functions hold a pointer to this object, which must therefore stay at its
// address while they are in use. Journal and lease are separate objects over the same draft store.
ChineseAutomaticJob::ChineseAutomaticJob(std::unique_ptr<TranslationRepository> repository, const QString &config,
                                         std::optional<workflows::BookDatabase> database)
    : repo(std::move(repository)), config_file(QFileInfo(config).absoluteFilePath()),
      status(QString(), [this](const QString &text) { events.post(QStringLiteral("status"), text); }) {
    db = database ? std::move(database) : std::optional(workflows::BookDatabase::from_repository(*repo));
    const QString folder = translation_sessions_dir(config_file);
    store = std::make_shared<DraftStore>(folder + QStringLiteral("/drafts.sqlite3"), repo->identity());
    // These options serve until run() reads them again; with nothing stored yet the record is
    // empty and the defaults apply.
    options = store->get(QStringLiteral("@options")).value_or(JsonRecord());
    secrets_path = folder + QStringLiteral("/api_keys.dpapi");
    journal = std::make_unique<HeldJournal>(store);
    lease = std::make_unique<GeminiJournal>(store);
    clock = [this] { return journal->clock(); };
    backup_path = workflows::work_dir(repo->book_id()) + QStringLiteral("/backups/automatic.jsonl");
}

ChineseAutomaticJob::~ChineseAutomaticJob() = default;

qint64 ChineseAutomaticJob::book_id() const { return repo->book_id(); }

JsonRecord ChineseAutomaticJob::state() const {
    return store->get(QStringLiteral("@standalone_job")).value_or(JsonRecord());
}

// Merges into the stored record: keys not named keep their old value, so update with only
// "completed" leaves state, phase and total as they were. A phase must reset whatever it does not
// want to inherit. Listeners receive the whole merged record, not just the change.
void ChineseAutomaticJob::update(const JsonRecord &values) {
    JsonRecord job = state();
    for (const auto &[key, value] : values.members()) job.set(key, value);
    job.set(QStringLiteral("updated_at"), clock());
    store->put(QStringLiteral("@standalone_job"), job);
    events.post(QStringLiteral("job"), object_of(job));
}

// A failure to read the stored keys is passed on as a RuntimeError with the same message, which
// run() turns into a paused job showing that message as its reason.
void ChineseAutomaticJob::load_keys() {
    QMap<QString, QString> stored;
    try {
        stored = SecretStore(secrets_path).load();
    } catch (const core::Error &e) {
        throw core::RuntimeError(e.message());
    }
    for (const char *name : {"deepl", "agent", "gemini"})
        keys.insert(QString::fromLatin1(name), provider_key(stored, QString::fromLatin1(name)));
}

JsonRecord ChineseAutomaticJob::pages() const { return store->get(PAGES_KEY).value_or(JsonRecord()); }

JsonRecord ChineseAutomaticJob::edits() const { return store->get(EDITS_KEY).value_or(JsonRecord()); }

QList<int> ChineseAutomaticJob::review_pages() const {
    QList<int> out;
    const JsonRecord records = pages();
    for (const auto &[page, r] : records.members())
        if (r.toObject().value(QStringLiteral("state")).toString() == u"review") out << page.toInt();
    // The keys are page numbers as text, where "10" sorts before "9", so the order is made on the
    // integers.
    std::sort(out.begin(), out.end());
    return out;
}

// Pages in review carry the digest of their Chinese text and are therefore passed over by later
// runs. Dropping their records makes them due again; records in other states stay, so finished
// pages are not translated a second time.
void ChineseAutomaticJob::retry_review() {
    JsonRecord kept;
    const JsonRecord records = pages();
    for (const auto &[page, r] : records.members())
        if (r.toObject().value(QStringLiteral("state")).toString() != u"review") kept.set(page, r);
    store->put(PAGES_KEY, kept);
    update(record({{QStringLiteral("errors"), QJsonArray()}}));
}

// Builds the client of one phase: the engine comes from the options, a blank one means Agent API,
// and an unknown name is refused before make_client sees it. The pacer is copied as it is at this
// moment, so run() has to set it before a phase asks for its client.
std::shared_ptr<EditorAgent> ChineseAutomaticJob::client(bool editing) {
    QString engine = options.text(editing ? QStringLiteral("auto_editor_engine") : QStringLiteral("auto_engine"));
    if (engine.trimmed().isEmpty()) engine = QStringLiteral("Agent API");
    if (!ENGINES().contains(engine))
        throw core::ValueError(engine + QStringLiteral(" cannot ") +
                               (editing ? QStringLiteral("edit") : QStringLiteral("translate")) +
                               QStringLiteral(" Chinese. Choose Agent API, Gemini API, Codex CLI or Claude CLI."));
    std::shared_ptr<EditorAgent> agent = make_client(engine, editing);
    agent->hooks.ca_bundle = client_hooks.ca_bundle;
    agent->hooks.wait = client_hooks.wait;
    agent->hooks.read_timeout = client_hooks.read_timeout;
    agent->hooks.request_pacer = request_pacer;
    // The report function keeps a bare pointer to the journal, so a client must not be used after
    // the job is gone.
    GeminiJournal *log = journal.get();
    agent->hooks.report = [log](const QVariantMap &fields) {
        log->report(JsonRecord::from_json(
            QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(fields)).toJson(QJsonDocument::Compact))));
    };
    return agent;
}

std::shared_ptr<EditorAgent> ChineseAutomaticJob::make_client(const QString &engine, bool editing) {
    // The editor's own model counts only when editing and when it is not blank; otherwise the
    // general one is used. With codex_editor_model empty and codex_model "m1", both phases run on
    // "m1".
    const auto model = [&](const QString &edit_key, const QString &key) {
        const QString m = options.text(edit_key).trimmed();
        return editing && !m.isEmpty() ? m : options.text(key).trimmed();
    };
    CliAgentOptions cli = cli_options;
    // Replaces whatever timeout the job's CLI options carry, for both command line engines.
    cli.timeout = 600;
    if (engine == u"Gemini API") {
        // Gemini has a single model option, so translation and editing share it.
        QString m = options.text(QStringLiteral("gemini_model")).trimmed();
        if (m.isEmpty()) m = QStringLiteral("gemini-3.5-flash-lite");
        return std::make_shared<GeminiAgent>(keys.value(QStringLiteral("gemini")), m, stop);
    }
    if (engine == u"Codex CLI")
        return std::make_shared<CodexCliAgent>(
            model(QStringLiteral("codex_editor_model"), QStringLiteral("codex_model")), stop, cli);
    if (engine == u"Claude CLI")
        return std::make_shared<ClaudeCliAgent>(
            model(QStringLiteral("claude_editor_model"), QStringLiteral("claude_model")), stop, cli);
    // Reached by every name not handled above; client() has already limited the names to the four
    // engines.
    QString m = model(QStringLiteral("editor_model"), QStringLiteral("model"));
    if (m.isEmpty()) m = DEFAULT_AGENT_MODEL;
    QString endpoint = options.text(QStringLiteral("endpoint")).trimmed();
    if (endpoint.isEmpty()) endpoint = OPENROUTER_URL();
    return std::make_shared<EditorAgent>(endpoint, keys.value(QStringLiteral("agent")).trimmed(), m);
}

void ChineseAutomaticJob::run() {
    // When the lease is taken, the job record is left alone, because it belongs to the run that is
    // under way; the window gets just the event.
    if (!lease->acquire()) {
        events.post(QStringLiteral("blocked"), BLOCKED);
        return;
    }
    // Gives the lease back on every way out, including an exception thrown by one of the handlers
    // below. It is declared after the successful acquire, so a blocked run never releases the
    // lease of another.
    struct Release {
        GeminiJournal &lease;
        ~Release() { lease.release(); }
    } release{*lease};
    try {
        load_keys();
        // The stored options may have changed since the job was constructed, and both phases and
        // client() read this member.
        if (const auto stored = store->get(QStringLiteral("@options"))) options = *stored;
        const AutomaticSettings settings = AutomaticSettings::from_options(options);
        // One pacer serves the clients of both phases, so the spacing between requests also holds
        // at the change from translating to editing. The function stored in the job shares
        // ownership and keeps it alive after this block.
        auto pacer = std::make_shared<RequestPacer>(settings.auto_request_seconds, stop);
        request_pacer = [pacer] { (*pacer)(); };
        const QString folder = translation_sessions_dir(config_file);
        const QList<workflows::GlossaryEntry> glossary = workflows::load_glossary(
            QFileInfo(config_file).absolutePath() + QStringLiteral("/book_six_language_thesaurus.json"),
            folder + QStringLiteral("/translation_corrections.sqlite3"), store->namespace_());
        const bool translate = settings.auto_translate, edit = settings.auto_edit;
        if (translate) translation_phase(glossary);
        if (edit) editing_phase(glossary);
        QStringList done;
        if (translate) done << QStringLiteral("translated");
        if (edit) done << QStringLiteral("edited");
        if (done.isEmpty()) done << QStringLiteral("checked");
        // The reason is put together from the phases that ran, such as "Validated pages were
        // translated and edited in the book."; with both switched off it says "checked".
        update(record(
            {{QStringLiteral("state"), QStringLiteral("completed")},
             {QStringLiteral("phase"), QJsonValue()},
             {QStringLiteral("reason"), QStringLiteral("Validated pages were ") + done.join(QStringLiteral(" and ")) +
                                            QStringLiteral(" in the book.")}}));
        journal->update(
            record({{QStringLiteral("paused"), true}, {QStringLiteral("pause_reason"), QStringLiteral("completed")}}));
    } catch (const GeminiQuotaError &e) {
        // The quota time and the server's delay go into the journal before it is asked for the
        // retry time below. Unlike the other endings this one leaves the journal unpaused, as the
        // job is waiting and not stopped.
        journal->update(record({{QStringLiteral("quota_at"), clock()},
                                {QStringLiteral("quota_server_delay"), e.server_delay()},
                                {QStringLiteral("paused"), false}}));
        update(record({{QStringLiteral("state"), QStringLiteral("waiting")},
                       {QStringLiteral("reason"), e.message()},
                       {QStringLiteral("retry_at"), journal->retry_time()}}));
    } catch (const core::CancelledError &) {
        update(record({{QStringLiteral("state"), QStringLiteral("paused")},
                       {QStringLiteral("reason"), QStringLiteral("Paused; saved pages were kept.")}}));
        journal->update(
            record({{QStringLiteral("paused"), true}, {QStringLiteral("pause_reason"), QStringLiteral("manual")}}));
    } catch (const std::exception &e) {
        // Recording the failure can itself fail, for instance when the draft store was the cause.
        // The original error is then posted as a status, so the user still sees why the run ended.
        try {
            update(record({{QStringLiteral("state"), QStringLiteral("paused")},
                           {QStringLiteral("reason"), core::error_text(e)}}));
            journal->update(record(
                {{QStringLiteral("paused"), true}, {QStringLiteral("pause_reason"), QStringLiteral("run_error")}}));
            // The log gets the kind of the error alone; its full text is in the job record.
            journal->log(QStringLiteral("standalone_error"), record({{QStringLiteral("reason"), kind_of(e)}}));
        } catch (const std::exception &) {
            events.post(QStringLiteral("status"), core::error_text(e));
        }
    }
}

// Sends the due pages to the agent batch by batch, writes those that pass and files the rest for
// review. Within a batch the order is backup, book, then page records. If the run breaks off
// between the last two, the pages are translated once more next time, whereas the reverse order
// could mark a page as saved that never reached the book.
void ChineseAutomaticJob::translation_phase(const QList<workflows::GlossaryEntry> &glossary) {
    const std::shared_ptr<EditorAgent> agent = client(false);
    const workflows::SourceRecords source = workflows::cleaned_source(db->read_pages(book_id()));
    QList<workflows::TocEntry> toc = db->read_toc(book_id());
    JsonRecord records = pages();
    QList<PageItem> todo;
    for (auto it = source.begin(); it != source.end(); ++it) {
        if (it->cn.trimmed().isEmpty() ||
            !automatic_task_enabled(page_unit(it.key()), options, QStringLiteral("translate")))
            continue;
        const QJsonObject r = records.value(QString::number(it.key())).toObject();
        // The state of the record is not looked at: saved and review pages are both passed over
        // while their Chinese text stays the same. A changed text gives another digest and makes
        // the page due again.
        if (r.value(QStringLiteral("cn_sha256")).toString() == text_digest(it->cn)) continue;
        todo << PageItem::of(it.key(), it->cn);
    }
    // Reads the stored records, not the local copy, so it shows a batch's failures only once that
    // batch has been put into the store.
    const auto errors = [this] {
        QJsonArray a;
        for (int p : review_pages()) a.append(p);
        return a;
    };
    update(record({{QStringLiteral("state"), QStringLiteral("running")},
                   {QStringLiteral("phase"), QStringLiteral("translation")},
                   {QStringLiteral("completed"), 0},
                   {QStringLiteral("total"), static_cast<int>(todo.size())},
                   {QStringLiteral("errors"), errors()},
                   {QStringLiteral("reason"), QString()}}));
    const bool skip = AutomaticSettings::from_options(options).auto_skip_page_errors;
    int completed = 0;
    // A setting of zero or less still gives batches of one page.
    const int size = std::max(1, AutomaticSettings::from_options(options).zh_batch_pages);
    for (const QList<PageItem> &batch : ChineseBatchRunner::batches(todo, size, MAX_BATCH_CHARS)) {
        // A pause is looked for between batches, when the records of the previous batch are
        // already stored.
        if (stop->is_set()) throw Cancelled();
        journal->update(record({{QStringLiteral("paused"), false}, {QStringLiteral("pause_reason"), QJsonValue()}}));
        update(record({{QStringLiteral("page"), batch.front().page}, {QStringLiteral("completed"), completed}}));
        status.set(range_text(QStringLiteral("Translating"), batch));
        const workflows::BatchResult result = ChineseBatchRunner::translate_batch(*agent, batch, glossary);

        // The pages that pass are written; the others go to review.
        QList<workflows::WriteItem> items;
        QMap<int, LanguageTexts> proposed, previous;
        QList<int> validated;
        bool reviewed = false;
        const QString now = workflows::local_time();
        for (const PageItem &item : batch) {
            const workflows::SourceRecord &r = source[item.page];
            const auto found = result.find(item.id);
            // A page fails in three ways: it is absent from the reply, it has no text, or its text
            // has issues. When no issue is listed, the general message below stands in, so a
            // review page always has a reason.
            if (found == result.end() || !found->text || !found->issues.isEmpty()) {
                reviewed = true;
                const workflows::Issues issues = found == result.end() || found->issues.isEmpty()
                                                     ? workflows::Issues{{QStringLiteral("en"),
                                                                          {QStringLiteral(
                                                                              "No usable translation returned")}}}
                                                     : found->issues;
                // The record keeps the rejected draft, if there is one, together with its issues.
                // The digest keeps later runs from sending the page again until retry_review drops
                // the record or the Chinese text changes.
                records.set(QString::number(item.page),
                            QJsonObject{{QStringLiteral("state"), QStringLiteral("review")},
                                        {QStringLiteral("cn_sha256"), text_digest(item.cn)},
                                        {QStringLiteral("issues"), issues_json(issues)},
                                        {QStringLiteral("draft"), found != result.end() && found->text
                                                                      ? QJsonValue(texts_json(*found->text))
                                                                      : QJsonValue()},
                                        {QStringLiteral("model"), agent->model},
                                        {QStringLiteral("saved_at"), now}});
                events.post(QStringLiteral("page_error"), QJsonArray{item.page, summary(issues)});
                journal->log(QStringLiteral("page_skipped"),
                             record({{QStringLiteral("page"), item.page}, {QStringLiteral("reason"), "validation"}}));
                continue;
            }
            validated << item.page;
            // The cleaned Chinese goes along with the translations, so it replaces the stored text
            // where cleaning changed something.
            const LanguageTexts texts = {
                {QStringLiteral("cn"), item.cn},
                {QStringLiteral("en"), workflows::text_of(*found->text, QStringLiteral("en"))},
                {QStringLiteral("uk"), workflows::text_of(*found->text, QStringLiteral("uk"))}};
            proposed.insert(item.page, texts);
            const LanguageTexts stored = {{QStringLiteral("cn"), r.cn_raw},
                                          {QStringLiteral("en"), r.previous_en},
                                          {QStringLiteral("uk"), r.previous_uk}};
            previous.insert(item.page, stored);
            // The digest taken when the page was read travels with the write; a page altered in
            // the book since then comes back as a conflict and is not overwritten.
            workflows::WriteItem write{item.page, r.page_id, {}, r.db_sha256};
            // Just the texts that differ are written. If the Chinese and Ukrainian match the
            // stored ones, the item holds English alone; if nothing differs there is no item, yet
            // the page still counts as validated and is recorded as saved.
            for (auto it = texts.begin(); it != texts.end(); ++it)
                if (it.value() != stored.value(it.key())) write.texts.insert(it.key(), it.value());
            if (!write.texts.isEmpty()) items << write;
        }
        const QList<workflows::TocChange> changes = workflows::toc_changes(toc, proposed);
        QList<int> conflicts;
        if (!items.isEmpty() || !changes.isEmpty()) {
            // Has to come before the write, while the stored texts and contents names are still
            // the old ones.
            workflows::backup_rows(backup_path, items, previous, changes);
            const workflows::WriteResult written = db->write(items, changes);
            conflicts = written.conflicts;
            // The next batch works out its contents changes from this list, so it must show the
            // names just written.
            if (written.toc_written > 0) toc = db->read_toc(book_id());
        }
        for (int page : validated) {
            // A conflicting page gets no new record and so stays due for the next run.
            if (conflicts.contains(page)) {
                events.post(
                    QStringLiteral("page_error"),
                    QJsonArray{page, QStringLiteral("Page text changed in the book during translation; skipped.")});
                continue;
            }
            records.set(QString::number(page), QJsonObject{{QStringLiteral("state"), QStringLiteral("saved")},
                                                           {QStringLiteral("cn_sha256"), text_digest(source[page].cn)},
                                                           {QStringLiteral("model"), agent->model},
                                                           {QStringLiteral("prompt_revision"),
                                                            QString::fromLatin1(workflows::PROMPT_REVISION)},
                                                           {QStringLiteral("saved_at"), now}});
            journal->log(QStringLiteral("page_saved"), record({{QStringLiteral("page"), page}}));
        }
        // Stored before the check below, so a run that stops on a failed page keeps both the pages
        // it saved and the review record explaining the stop.
        store->put(PAGES_KEY, records);
        // Without skipping, one failed page ends the run, but only after the good pages of its
        // batch are in the book. run() shows the message as the reason for the pause.
        if (reviewed && !skip) throw core::ValueError(FAILED_PAGE);
        // Counts the whole batch, failed and conflicting pages included: batches of 3 and 2 pages
        // give 3, then 5.
        completed += static_cast<int>(batch.size());
        update(record({{QStringLiteral("completed"), completed}, {QStringLiteral("errors"), errors()}}));
    }
}

// Has the agent revise existing translations in the selected languages. In contrast to the
// translation phase, a page that comes back without a usable text does not end the run; its
// present text is kept.
void ChineseAutomaticJob::editing_phase(const QList<workflows::GlossaryEntry> &glossary) {
    const QStringList languages = AutomaticSettings::from_options(options).zh_edit_languages;
    const std::shared_ptr<EditorAgent> agent = client(true);
    const workflows::SourceRecords source = workflows::cleaned_source(db->read_pages(book_id()));
    JsonRecord records = edits();
    QList<PageItem> todo;
    for (auto it = source.begin(); it != source.end(); ++it) {
        const workflows::SourceRecord &r = *it;
        // Chinese, English and Ukrainian must all be there, even when a single language is to be
        // edited, because the batch item carries the three of them.
        if (r.cn.trimmed().isEmpty() || r.previous_en.trimmed().isEmpty() || r.previous_uk.trimmed().isEmpty())
            continue;
        if (!automatic_task_enabled(page_unit(it.key()), options, QStringLiteral("edit"))) continue;
        const QJsonObject e = records.value(QString::number(it.key())).toObject();
        // The digest is that of the texts as the last edit left them. A page is due again when one
        // of the selected texts has been changed since, or when the selection itself has changed.
        if (e.value(QStringLiteral("text_sha256")).toString() == current_texts_digest(r, languages)) continue;
        // A translation that already fails the check is not sent for editing. No record is made,
        // so the page is looked at again in the next run and taken up once its text passes.
        if (std::any_of(languages.begin(), languages.end(), [&](const QString &language) {
                return !workflows::check_translation(r.cn, current_text(r, language), language).isEmpty();
            }))
            continue;
        PageItem item = PageItem::of(it.key(), r.cn);
        item.en = r.previous_en;
        item.uk = r.previous_uk;
        todo << item;
    }
    update(record({{QStringLiteral("state"), QStringLiteral("running")},
                   {QStringLiteral("phase"), QStringLiteral("editing")},
                   {QStringLiteral("completed"), 0},
                   {QStringLiteral("total"), static_cast<int>(todo.size())},
                   {QStringLiteral("reason"), QString()}}));
    int completed = 0;
    const int size = std::max(1, AutomaticSettings::from_options(options).zh_edit_batch_pages);
    for (const QList<PageItem> &batch : ChineseBatchRunner::batches(todo, size, MAX_BATCH_CHARS)) {
        if (stop->is_set()) throw Cancelled();
        update(record({{QStringLiteral("page"), batch.front().page}, {QStringLiteral("completed"), completed}}));
        status.set(range_text(QStringLiteral("Editing"), batch));
        const workflows::BatchResult result = ChineseBatchRunner::edit_batch(*agent, batch, glossary, languages);
        const QString now = workflows::local_time();
        QList<workflows::WriteItem> items;
        QMap<int, LanguageTexts> previous;
        for (const PageItem &item : batch) {
            const workflows::SourceRecord &r = source[item.page];
            // A page missing from the reply yields an empty result without text and is treated
            // like a rejected edit.
            const workflows::PageResult found = result.value(item.id);
            if (!found.text) {
                // The digest of the unchanged texts is stored, so a page the agent could not
                // improve is not sent again on every run.
                records.set(QString::number(item.page),
                            QJsonObject{{QStringLiteral("state"), QStringLiteral("kept")},
                                        {QStringLiteral("issues"), issues_json(found.issues)},
                                        {QStringLiteral("model"), agent->model},
                                        {QStringLiteral("edited_at"), now},
                                        {QStringLiteral("text_sha256"), current_texts_digest(r, languages)}});
                journal->log(QStringLiteral("editing_skipped"),
                             record({{QStringLiteral("page"), item.page}, {QStringLiteral("reason"), "validation"}}));
                continue;
            }
            workflows::WriteItem write{item.page, r.page_id, {}, r.db_sha256};
            // Collects the selected languages in the same order as current_texts_digest, unchanged
            // ones included. That makes the digest stored below equal to the one the next run
            // computes from the book, and the page is then passed over.
            QString after;
            for (const QString &language : languages) {
                const QString edited = workflows::text_of(*found.text, language);
                after += edited;
                if (edited != current_text(r, language)) write.texts.insert(language, edited);
            }
            // Set before the write on the expectation that it succeeds; for a conflict the record
            // is taken out again further down. None of this reaches the store until the batch has
            // been written.
            records.set(QString::number(item.page),
                        QJsonObject{{QStringLiteral("state"),
                                     write.texts.isEmpty() ? QStringLiteral("unchanged") : QStringLiteral("edited")},
                                    {QStringLiteral("model"), agent->model},
                                    {QStringLiteral("edited_at"), now},
                                    {QStringLiteral("prompt_revision"), QString::fromLatin1(workflows::EDIT_REVISION)},
                                    {QStringLiteral("text_sha256"), text_digest(after)}});
            if (!write.texts.isEmpty()) {
                items << write;
                previous.insert(item.page, {{QStringLiteral("cn"), r.cn_raw},
                                            {QStringLiteral("en"), r.previous_en},
                                            {QStringLiteral("uk"), r.previous_uk}});
            }
        }
        if (!items.isEmpty()) {
            workflows::backup_rows(backup_path, items, previous, {});
            const workflows::WriteResult written = db->write(items);
            for (int page : written.written)
                journal->log(QStringLiteral("editing_saved"), record({{QStringLiteral("page"), page}}));
            for (int page : written.conflicts) {
                // Removes an earlier record of the page as well, so the next run takes it up with
                // the text now in the book.
                records.remove(QString::number(page));
                events.post(QStringLiteral("page_error"),
                            QJsonArray{page, QStringLiteral("Page text changed in the book during editing; skipped.")});
            }
        }
        store->put(EDITS_KEY, records);
        completed += static_cast<int>(batch.size());
        update(record({{QStringLiteral("completed"), completed}}));
    }
}

} // namespace eklo::book::translator
