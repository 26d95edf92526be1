// The editing and term-suggestion runs: one worker, the book lock for the whole run, each result
// stored before the next request, a draft re-read before it is written.
#include "eklo_book/editor/translator/translator_core.h"
#include "eklo_book/editor/translator/translator_run.h"
#include "eklo_book/editor/translator/translator_terms.h"
#include "eklo_core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace eklo::book::translator {

namespace {

struct AgentJob {
    TranslationUnit unit;
    JsonRecord draft;
};

QJsonValue progress(int done, int total, const QString &label, bool waiting) {
    return QJsonArray{done, total, label, waiting};
}

} // namespace

void RunHost::start_agent(const QString &action) {
    if (busy) return;
    const bool editing = action == QLatin1String("edit");
    if (editing && editor_engine_name() == QLatin1String("Codex files")) {
        export_codex(QStringLiteral("edit"));
        return;
    }
    save_current();
    QList<AgentJob> jobs;
    qsizetype selected = 0;
    std::shared_ptr<EditorAgent> client;
    try {
        QList<TranslationUnit> chosen;
        if (editing) {
            chosen = selected_units();
        } else if (const std::optional<TranslationUnit> unit = current_unit()) {
            chosen << *unit;
        }
        selected = chosen.size();
        refresh_terms();
        for (const TranslationUnit &unit : chosen) {
            const JsonRecord d = draft(unit.key);
            if (editing && is_blank(d.text(QStringLiteral("text")))) continue;
            jobs.append({unit, d});
        }
        if (jobs.isEmpty()) {
            set_status(QStringLiteral("No translated texts in the selected scope. Translate them first."));
            return;
        }
        QList<int> stale;
        bool all_uk = true;
        for (const AgentJob &job : jobs)
            if (job.draft.value(QStringLiteral("source")) != QJsonValue(job.unit.source)) {
                if (!stale.contains(job.unit.page)) stale << job.unit.page;
                all_uk = all_uk && job.unit.source_language == QLatin1String("uk");
            }
        if (!stale.isEmpty()) {
            std::sort(stale.begin(), stale.end());
            QStringList pages;
            for (int page : stale) pages << QString::number(page);
            throw SourceChangedError(
                QStringLiteral("Source changed beyond diagram layout on pages: %1. %2 Previous versions are kept.")
                    .arg(pages.join(QStringLiteral(", ")),
                         all_uk ? QStringLiteral("Use Draft → Edit saved book text to reload the Ukrainian text.")
                                : QStringLiteral(
                                      "Review these drafts, or use Translate / Continue to refresh Russian sources.")));
        }
        client = editor();
    } catch (const core::Error &e) {
        show_error(QStringLiteral("Agent"), e.message());
        return;
    }
    const QList<TermPair> run_pairs = pairs;
    const QString run_revision = revision;
    const qsizetype skipped = selected - jobs.size();

    if (!journal->acquire()) {
        set_status(QStringLiteral("This book is already being processed in another window."));
        return;
    }
    journal->context = JsonRecord();
    journal->context.set(QStringLiteral("book"), book_id());
    journal->context.set(QStringLiteral("phase"), QStringLiteral("editing"));
    journal->context.set(QStringLiteral("model"), client->model);
    GeminiJournal *log = journal.get();
    client->hooks.report = [log](const QVariantMap &fields) {
        log->report(JsonRecord::from_json(
            QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(fields)).toJson(QJsonDocument::Compact))));
    };
    std::shared_ptr<DraftStore> drafts = store;
    EventQueue *queue = &events;
    std::shared_ptr<const StopEvent> stop_event = stop;
    launch([=] {
        log->run([&] {
            const QString label = editing ? QStringLiteral("Editing") : QStringLiteral("Suggesting terms");
            const int n = static_cast<int>(jobs.size());
            for (int i = 1; i <= n; ++i) {
                const AgentJob &job = jobs[i - 1];
                if (stop_event->is_set()) throw Cancelled();
                queue->post(QStringLiteral("work_progress"),
                            progress(i - 1, n,
                                     QStringLiteral("%1: %2/%3 · page %4 — waiting for editor")
                                         .arg(label)
                                         .arg(i)
                                         .arg(n)
                                         .arg(job.unit.page),
                                     true));
                if (!editing) {
                    const QList<JsonRecord> items = client->terms(job.unit.source,
                                                                  job.draft.text(QStringLiteral("text")), run_pairs);
                    QJsonArray list;
                    for (const JsonRecord &item : items)
                        list.append(QJsonDocument::fromJson(item.to_json().toUtf8()).object());
                    JsonRecord stored;
                    stored.set(QStringLiteral("items"), list);
                    drafts->put(QStringLiteral("@suggestions:") + job.unit.key, stored);
                    queue->post(QStringLiteral("terms"), list);
                } else {
                    const QString proposal = edit_with_agent(*client, job.unit, job.draft.text(QStringLiteral("text")),
                                                             run_pairs);
                    // Read again right before writing: a change made meanwhile is refused, not overwritten.
                    JsonRecord d = drafts->get(job.unit.key).value_or(job.draft); // a new draft is not stored yet
                    for (const char *field : {"source", "text", "agent"})
                        if (d.value(QString::fromLatin1(field)) != job.draft.value(QString::fromLatin1(field)))
                            throw core::ValueError(QStringLiteral("Page %1: draft changed during editing. Saved edits "
                                                                  "were kept; retry after reviewing the page.")
                                                       .arg(job.unit.page));
                    d.set(QStringLiteral("agent"), proposal);
                    d.set(QStringLiteral("agent_glossary"), run_revision);
                    d.set(QStringLiteral("agent_term_issues"),
                          QJsonArray::fromStringList(terminology_issues(job.unit.source, proposal, run_pairs)));
                    if (d.text(QStringLiteral("pending_task")) == QLatin1String("edit"))
                        d.remove(QStringLiteral("pending_task"));
                    d.set(QStringLiteral("editor_model"), client->model);
                    d.set(QStringLiteral("agent_issues"),
                          QJsonArray::fromStringList(validate(job.unit.source, proposal)));
                    d.set(QStringLiteral("status"), QStringLiteral("Agent review"));
                    drafts->put(job.unit.key, d);
                }
                queue->post(QStringLiteral("work_progress"),
                            progress(i, n,
                                     QStringLiteral("%1: %2/%3 · page %4").arg(label).arg(i).arg(n).arg(job.unit.page),
                                     false));
                queue->post(QStringLiteral("progress"),
                            QStringLiteral("%1/%2 editor proposals saved. Untranslated texts skipped: %3.")
                                .arg(i)
                                .arg(n)
                                .arg(skipped));
            }
            if (stop_event->is_set()) throw Cancelled();
        });
    });
}

} // namespace eklo::book::translator
