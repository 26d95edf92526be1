/*
 * Finds the open book's journal, stops when automatic runs are off or not due, and otherwise has
 * the host resume the run. The journal and repository are created afresh in each tick, so what
 * must last between ticks lives in the draft store. Exceptions after the book id is known go to
 * one handler, and the next tick is scheduled only after the current one has returned.
 */
#include "eklo_book/editor/translator/translator_startup.h"

#include "eklo_book/editor/translator/translator_auto.h"
#include "eklo_book/editor/translator/translator_drafts.h"
#include "eklo_book/editor/translator/translator_repository.h"
#include "eklo_core/errors.h"

#include <QFileInfo>

namespace eklo::book::translator {

namespace {

QString error_kind(const std::exception &e) {
    if (const auto *error = dynamic_cast<const core::Error *>(&e)) return QString::fromLatin1(error->kind());
    return QStringLiteral("RuntimeError");
}

} // namespace

void startup_tick(StartupHost &host) {
    if (!host.exists()) return;
    const std::optional<qint64> book = host.book_id();
    if (!book || *book <= 0) return;
    std::unique_ptr<GeminiJournal> journal;
    // Until the journal exists there is nowhere to record a failure, so an earlier one is dropped.
    // The inner catch keeps a second error, raised while recording the first, from leaving the
    // tick.
    const auto fail = [&](const QString &kind) {
        if (!journal) return;
        try {
            JsonRecord paused;
            paused.set(QStringLiteral("paused"), true);
            journal->update(paused);
            JsonRecord fields;
            fields.set(QStringLiteral("reason"), kind);
            journal->log(QStringLiteral("startup_error"), fields);
        } catch (...) {
        }
    };
    try {
        std::unique_ptr<TranslationRepository> repo;
        QString identity = active_book_identity(*book).value_or(QString());
        // The repository is opened only when the identity is not already known, and is then kept
        // for the reload below.
        if (identity.isEmpty()) {
            repo = std::make_unique<TranslationRepository>(TranslationViewer{*book});
            identity = repo->identity();
        }
        const QString config = host.config_file().isEmpty() ? QStringLiteral("book_editor_config.json")
                                                            : host.config_file();
        auto store = std::make_shared<DraftStore>(translation_sessions_dir(QFileInfo(config).absoluteFilePath()) +
                                                      QStringLiteral("/drafts.sqlite3"),
                                                  identity);
        journal = std::make_unique<GeminiJournal>(store);
        // The time is copied, so the journal sees one fixed moment for the whole tick.
        if (const std::optional<double> now = host.now()) journal->clock = [now] { return *now; };
        if (!AutomaticSettings::from_options(journal->options()).gemini_auto_resume) return;
        journal->recover_legacy_preflight();
        const QString reason = journal->state().text(QStringLiteral("pause_reason"));
        // For these two reasons the journal is handed freshly loaded data before due() is asked.
        if (reason == QLatin1String("source_changed") || reason == QLatin1String("preflight_error")) {
            if (!repo) repo = std::make_unique<TranslationRepository>(TranslationViewer{*book});
            journal->resume_after_source_refresh(repo->load());
        }
        if (!journal->due()) return;
        host.resume_automatic_run();
    } catch (const std::exception &e) {
        fail(error_kind(e));
    } catch (...) {
        fail(QStringLiteral("RuntimeError"));
    }
}

void startup(const std::shared_ptr<StartupHost> &host) {
    startup_tick(*host);
    // Asked again because the window may have gone during the tick. The callback's shared pointer
    // keeps the host alive until it runs.
    if (!host->exists()) return;
    host->schedule(STARTUP_TICK_MS, [host] { startup(host); });
}

} // namespace eklo::book::translator
